// What the user asked of a preview.
#ifndef TAKE_EXPORT_PREVIEW_REQUEST_HPP
#define TAKE_EXPORT_PREVIEW_REQUEST_HPP

#include <cstdint>
#include <optional>
#include <string>

#include "host/preview/preview_poses.hpp"

namespace take_export {

struct preview_request {
    std::string path; // FILE.svg or FILE.html; empty: no preview
    std::string title; // what the take is: its BVH file, its JSON file, the built-in walk
    std::uint32_t poses = 8; // poses on a contact sheet
    std::optional<up_axis> up = up_axis::y; // none: detect
};

} // namespace take_export

#endif
