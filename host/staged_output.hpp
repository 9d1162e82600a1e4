// An output file written under a temporary name in the target's directory
// and renamed over the target only once complete, so that a failed export
// never leaves a half-written file, nor replaces an existing one.
#ifndef TAKE_EXPORT_STAGED_OUTPUT_HPP
#define TAKE_EXPORT_STAGED_OUTPUT_HPP

#include <stdexcept>
#include <string>

namespace take_export {

class output_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class staged_output {
public:
    // Creates the empty temporary file; output_error when the directory
    // does not allow it.
    explicit staged_output(std::string target);
    staged_output(staged_output const&) = delete;
    staged_output& operator=(staged_output const&) = delete;
    // Removes the temporary file unless it was committed.
    ~staged_output();

    std::string const& temporary_path() const { return temporary_; }

    // Renames the temporary file over the target (atomic on one file system).
    void commit();

private:
    std::string target_;
    std::string temporary_;
    bool committed_ = false;
};

} // namespace take_export

#endif
