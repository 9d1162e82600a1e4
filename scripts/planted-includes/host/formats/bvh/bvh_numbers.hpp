// One reader's helper.
#include "host/support/text.hpp"
