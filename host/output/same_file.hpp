// Whether two paths name one file: the same device and inode when both
// exist, else the same path once made absolute and normal.
#ifndef TAKE_EXPORT_SAME_FILE_HPP
#define TAKE_EXPORT_SAME_FILE_HPP

#include <string>

namespace take_export {

bool same_file(std::string const& a, std::string const& b);

} // namespace take_export

#endif
