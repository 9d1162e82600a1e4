// plugin/plugin.hpp compiles as the first and only header of a host file; the
// second inclusion shows its include guard.
#include "plugin/plugin.hpp"
