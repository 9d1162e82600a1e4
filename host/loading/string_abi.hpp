// Which std::string a shared object was built with. libstdc++ has two:
// the C++11 one (std::__cxx11::basic_string, the default since GCC 5) and
// the classic reference-counted one (_GLIBCXX_USE_CXX11_ABI=0, which older
// toolchains and their hosts use). Strings cross the plug-in boundary, so
// host and plug-in must agree; the undefined symbols of the plug-in tell
// which one it calls into.
#ifndef TAKE_EXPORT_STRING_ABI_HPP
#define TAKE_EXPORT_STRING_ABI_HPP

#include <string>
#include <vector>

namespace take_export {

enum class string_abi {
    unknown, // the symbols name neither, or both
    cxx11,
    classic,
};

string_abi string_abi_of(std::vector<std::string> const& undefined_symbols);

// The one this program was compiled with.
constexpr string_abi own_string_abi = _GLIBCXX_USE_CXX11_ABI ? string_abi::cxx11 : string_abi::classic;

// "C++11 std::string (_GLIBCXX_USE_CXX11_ABI=1)" and its like.
std::string describe(string_abi abi);

} // namespace take_export

#endif
