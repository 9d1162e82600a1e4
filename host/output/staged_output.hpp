// Where an output goes, so that a failed export never leaves a half-written
// file nor replaces an existing one:
// - a regular file, or a new name, is written under a temporary name in
//   the target's directory and renamed over the target only once complete
//   (through a symbolic link, onto the file it leads to), keeping the
//   mode, and the owner and group when the program may set them;
// - a device, FIFO or other special file is never replaced: the output is
//   staged in the temporary directory and copied into it on commit, so
//   that whatever the writer meets there is reported in the system's
//   words;
// - "-", and a name of one of the program's own descriptors (/dev/stdout,
//   /dev/fd/N, /proc/self/fd/N, as process substitution gives), is staged
//   the same way and copied into that descriptor as it stands.
// A stream cannot be taken back: when the copy fails part-way, the error
// says so.
// Temporary files are removed when a signal ends the program (see
// signal_cleanup.hpp).
#ifndef TAKE_EXPORT_STAGED_OUTPUT_HPP
#define TAKE_EXPORT_STAGED_OUTPUT_HPP

#include <optional>
#include <stdexcept>
#include <string>

#include <sys/types.h>

namespace take_export {

class output_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class staged_output {
public:
    // Checks the target and creates the empty temporary file; output_error,
    // naming the target, when it cannot be written or replaced.
    explicit staged_output(std::string target);
    // The name messages give the target: "standard output" for "-".
    static std::string shown_name(std::string const& target);
    staged_output(staged_output const&) = delete;
    staged_output& operator=(staged_output const&) = delete;
    // Removes the temporary file unless it was committed.
    ~staged_output();

    // What to write to.
    std::string const& temporary_path() const { return temporary_; }

    // After a writer failed on the temporary file: why, in the system's
    // words (tried again at the same place, which still holds the file even
    // if the writer removed it: a full disk, a file-size limit); empty when
    // the system sees no error there.
    std::string write_failure() const;

    // Gives the temporary file its final mode (and owner) and renames it
    // over the target (atomic on one file system), or copies it into the
    // special file.
    void commit();

private:
    void copy_into_special_file();

    std::string target_;
    std::string resolved_; // the target after symbolic links
    std::string temporary_;
    bool special_ = false; // the target is a device, FIFO, ... or a descriptor
    int descriptor_ = -1; // the program's own descriptor the target names
    bool committed_ = false;
    int fd_ = -1; // the temporary file, kept open
    int cleanup_slot_ = -1;
    mode_t mode_ = 0;
    std::optional<std::pair<uid_t, gid_t>> owner_;
};

} // namespace take_export

#endif
