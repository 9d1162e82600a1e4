// What is wrong with a take, in words for the person who wrote it. The
// caller adds the file name.
#ifndef TAKE_EXPORT_TAKE_ERROR_HPP
#define TAKE_EXPORT_TAKE_ERROR_HPP

#include <stdexcept>

namespace take_export {

class take_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace take_export

#endif
