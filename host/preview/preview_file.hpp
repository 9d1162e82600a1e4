// take_export --preview FILE: the contact sheet (FILE.svg) or the player
// page (FILE.html) of a take, staged like the BVH output so that a failure
// leaves no half-written file.
#ifndef TAKE_EXPORT_PREVIEW_FILE_HPP
#define TAKE_EXPORT_PREVIEW_FILE_HPP

#include <memory>
#include <string>
#include <vector>

#include "host/output/staged_output.hpp"
#include "host/preview/preview_request.hpp"
#include "imu/export_data.hpp"

namespace take_export {

class preview_file {
public:
    // Checks the kind (by extension) and that the preview is none of
    // `other_files` (the take's input and outputs), and stages the file.
    // Throws output_error naming the file.
    preview_file(preview_request request, std::vector<std::string> const& other_files);

    // Writes the preview of `take` into the staged file.
    void render(ZUV::imu::export_data const& take);

    // Puts the file in place.
    void commit();

    // "wrote walk.svg: contact sheet of 8 poses" (after commit).
    std::string const& summary() const { return summary_; }

private:
    preview_request request_;
    bool contact_sheet_ = true; // else the player page
    std::unique_ptr<staged_output> output_;
    std::string summary_;
};

} // namespace take_export

#endif
