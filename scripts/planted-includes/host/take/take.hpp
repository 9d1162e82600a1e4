// What every reader fills: may use support.
#include "host/support/text.hpp"
