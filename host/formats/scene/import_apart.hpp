// Runs an importer in a child process: assimp, as Debian builds it, stops
// the whole process with abort() when one of its own checks fails on a
// broken file. In a child that becomes a message, and the importer's scene
// is freed with the child once the model has come back.
#ifndef TAKE_EXPORT_IMPORT_APART_HPP
#define TAKE_EXPORT_IMPORT_APART_HPP

#include <functional>

#include "host/formats/scene/scene_model.hpp"

namespace take_export {

// `read` runs in the child; its take_error comes back as one. Throws
// take_error when the child dies, naming how.
scene_model import_apart(std::function<scene_model()> const& read);

} // namespace take_export

#endif
