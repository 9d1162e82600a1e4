// tinygltf's code, compiled once, with the settings every user of its
// header gets from the build (no image decoders: images are not needed;
// a namespace of its own, see CMakeLists.txt). Debian's shared library is
// not used: it would meet the same clash of names.
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
