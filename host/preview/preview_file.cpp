/*
 * Carries a preview from its name to the finished file. The constructor settles the kind and
 * refuses a bad name before anything is staged, render fills the temporary file, and commit puts
 * it in place, so the calls must come in that order. If render throws and commit is never called,
 * destroying the object removes the temporary file.
 */
#include "host/preview/preview_file.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/preview/preview_page.hpp"
#include "host/preview/preview_poses.hpp"
#include "host/preview/preview_svg.hpp"
#include "host/rotation/forward_kinematics.hpp"
#include "host/support/counted.hpp"

namespace take_export {

namespace {

std::string lower_extension(std::string const& path) {
    // "walk.SVG" gives ".svg"; a name without an extension, "-" included, gives an empty string
    // and is refused by the constructor.
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool same_file(std::string const& a, std::string const& b) {
    std::error_code error;
    // Sees through links, but cannot match files that do not exist yet; for those the normalised
    // names are compared, so that "out/../walk.svg" equals "walk.svg".
    if (std::filesystem::equivalent(a, b, error))
        return true;
    auto const absolute_a = std::filesystem::absolute(a, error).lexically_normal();
    auto const absolute_b = std::filesystem::absolute(b, error).lexically_normal();
    return !error && absolute_a == absolute_b;
}

} // namespace

preview_file::preview_file(preview_request request, std::vector<std::string> const& other_files)
    : request_(std::move(request)) {
    // The parameter has been moved from; only request_ holds the path now.
    std::string const extension = lower_extension(request_.path);
    if (extension == ".svg")
        contact_sheet_ = true;
    else if (extension == ".html" || extension == ".htm")
        contact_sheet_ = false;
    else
        throw output_error(request_.path + ": a preview is an .svg contact sheet or an .html player; " +
                           (extension.empty() ? std::string("this name has no extension")
                                              : "\"" + extension + "\" is neither"));
    for (auto const& other : other_files)
        if (!other.empty() && same_file(request_.path, other))
            throw output_error(request_.path + ": the preview would overwrite " + other +
                               ", which this run reads or writes");
    // Last, so that a refused name leaves no temporary file behind.
    output_ = std::make_unique<staged_output>(request_.path);
}

void preview_file::render(ZUV::imu::export_data const& take) {
    forward_kinematics const poses(take);
    if (poses.joint_count() == 0 || take.frame_count == 0)
        throw output_error(request_.path + ": the take has no joints or no frames to show");
    // Cleared so that the message below gives no reason left over from earlier calls.
    errno = 0;
    std::ofstream out(output_->temporary_path(), std::ios::binary | std::ios::trunc);
    try {
        if (contact_sheet_) {
            write_contact_sheet(take, poses, request_, out);
            // The number of poses is held between 1 and the frame count: 8 asked of a 5-frame take
            // are reported as 5, and 0 as 1.
            summary_ =
                "contact sheet of " +
                counted(std::min<std::uint32_t>(std::max<std::uint32_t>(request_.poses, 1), take.frame_count),
                        "pose");
        } else {
            std::uint32_t const step = write_player_page(take, poses, request_, out);
            summary_ = "player page of " + counted(take.frame_count, "frame") +
                       (step > 1 ? ", keeping one frame in " + std::to_string(step) : std::string());
        }
    } catch (output_error const& error) {
        // Puts the file's name before the writer's message; other exceptions pass unchanged.
        throw output_error(request_.path + ": " + error.what());
    }
    // Closing flushes what is still buffered, so a full disk may show only here; the stream is
    // checked afterwards.
    out.close();
    if (!out)
        throw output_error(request_.path + ": writing the preview failed" +
                           (errno ? std::string(": ") + std::strerror(errno) : std::string()));
}

void preview_file::commit() { output_->commit(); }

} // namespace take_export
