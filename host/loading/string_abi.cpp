#include "host/loading/string_abi.hpp"

namespace take_export {

namespace {

bool starts_with(std::string const& text, char const* prefix) { return text.rfind(prefix, 0) == 0; }

// Every C++11 string and string stream lives in the inline namespace
// std::__cxx11, mangled "St7__cxx11".
bool names_cxx11_string(std::string const& symbol) { return symbol.find("St7__cxx11") != std::string::npos; }

// The classic std::string is mangled "Ss": its members are _ZNSs... and
// _ZNKSs...; the classic string streams are std::basic_ostringstream and
// its like outside std::__cxx11.
bool names_classic_string(std::string const& symbol) {
    if (starts_with(symbol, "_ZNSs") || starts_with(symbol, "_ZNKSs"))
        return true;
    for (char const* stream : {"St15basic_stringbuf", "St18basic_stringstream", "St19basic_istringstream",
                               "St19basic_ostringstream"})
        if (symbol.find(stream) != std::string::npos)
            return true;
    return false;
}

} // namespace

string_abi string_abi_of(std::vector<std::string> const& undefined_symbols) {
    bool cxx11 = false;
    bool classic = false;
    for (auto const& symbol : undefined_symbols) {
        cxx11 = cxx11 || names_cxx11_string(symbol);
        classic = classic || names_classic_string(symbol);
    }
    if (cxx11 == classic)
        return string_abi::unknown;
    return cxx11 ? string_abi::cxx11 : string_abi::classic;
}

std::string describe(string_abi abi) {
    switch (abi) {
    case string_abi::cxx11:
        return "C++11 std::string (_GLIBCXX_USE_CXX11_ABI=1)";
    case string_abi::classic:
        return "classic std::string (_GLIBCXX_USE_CXX11_ABI=0)";
    case string_abi::unknown:
        break;
    }
    return "not told by its symbols";
}

} // namespace take_export
