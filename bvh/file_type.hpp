// Whether a path names a regular file, asked of the C library in a way that
// the plug-in still loads on systems whose C library predates 2.33.
#ifndef ZUV_BVH_FILE_TYPE_HPP
#define ZUV_BVH_FILE_TYPE_HPP

namespace ZUV {
namespace bvh {

// True when path itself (a final symbolic link is not followed) is a
// regular file. Allocates nothing and never throws.
bool is_regular_file_itself(char const* path) noexcept;

} // namespace bvh
} // namespace ZUV

#endif
