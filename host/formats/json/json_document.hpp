// Small JSON documents built from parser events, for the parts of a take
// file that are read whole (joints, frame time, options). Unlike a plain
// document, a key that appears twice in an object is refused instead of
// silently keeping the last one.
#ifndef TAKE_EXPORT_JSON_DOCUMENT_HPP
#define TAKE_EXPORT_JSON_DOCUMENT_HPP

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace take_export {

typedef nlohmann::json json;

// "null", "a number", "an array", ...: a value's kind, for messages.
std::string json_kind(json const& value);

class json_document_builder {
public:
    // `path` names the document in messages ("joints", "\"options\"").
    explicit json_document_builder(std::string path) : path_(std::move(path)) {}

    bool complete() const { return started_ && stack_.empty(); }
    // Arrays and objects open at this point.
    std::size_t depth() const { return stack_.size(); }
    json& result() { return root_; }

    void value(json v) { place(std::move(v)); }
    void start(json container);
    void end() { stack_.pop_back(); }
    // take_error when the object already has the key.
    void key(std::string const& name);

private:
    struct level {
        json* value;
        std::string path;
        std::size_t next_index;
        std::string key;
    };

    std::string next_path() const;
    json* place(json v);

    std::string path_;
    json root_;
    std::vector<level> stack_;
    bool started_ = false;
};

} // namespace take_export

#endif
