// How a fuzz target reports a property that failed: a message on stderr
// and abort(), which libFuzzer takes as a crash and keeps the input of.
#ifndef ZUV_FUZZ_FUZZ_PROPERTY_HPP
#define ZUV_FUZZ_FUZZ_PROPERTY_HPP

#include <cstdio>
#include <cstdlib>

namespace fuzz_property {

[[noreturn]] inline void violated(char const* what) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

inline void require(bool condition, char const* what) {
    if (!condition)
        violated(what);
}

} // namespace fuzz_property

#endif
