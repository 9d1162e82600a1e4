/*
 * Assembles one JSON value from a parser's events. place puts each value into the innermost open
 * container, or makes it the root, and stack_ holds the containers still open with their paths for
 * messages. In an object, key must come before each value, since place stores under the last key
 * given.
 */
#include "host/formats/json/json_document.hpp"

#include <utility>

#include "host/support/quoted_text.hpp"
#include "host/take/take_error.hpp"

namespace take_export {

std::string json_kind(json const& value) {
    if (value.is_null())
        return "null";
    if (value.is_boolean())
        return "a boolean";
    if (value.is_number())
        return "a number";
    if (value.is_string())
        return "a string";
    if (value.is_array())
        return "an array";
    return "an object";
}

void json_document_builder::start(json container) {
    // Taken before place, which advances next_index: the third element of "joints" is "joints[2]",
    // not "joints[3]".
    std::string path = next_path();
    json* placed = place(std::move(container));
    stack_.push_back({placed, std::move(path), 0, {}});
}

void json_document_builder::key(std::string const& name) {
    level& top = stack_.back();
    if (top.value->contains(name))
        throw take_error("the key " + in_quotes(name) + " appears twice in " + top.path);
    top.key = name;
}

std::string json_document_builder::next_path() const {
    if (stack_.empty())
        return path_;
    level const& top = stack_.back();
    if (top.value->is_array())
        return top.path + "[" + std::to_string(top.next_index) + "]";
    return top.path + "." + shown_text(top.key);
}

json* json_document_builder::place(json v) {
    if (stack_.empty()) {
        root_ = std::move(v);
        started_ = true;
        return &root_;
    }
    level& top = stack_.back();
    if (top.value->is_array()) {
        // Growth may move the array's elements, but no pointer in stack_ refers to one of them:
        // only the innermost container receives values, so its children are closed by then.
        top.value->push_back(std::move(v));
        ++top.next_index;
        return &top.value->back();
    }
    json& slot = (*top.value)[top.key];
    slot = std::move(v);
    return &slot;
}

} // namespace take_export
