// Standard-library helpers; planted: one that reaches up into the take.
#include <string>

#include "host/take/take.hpp"
