// Planted: a new folder that has no line in the rules yet.
#include "host/take/take.hpp"
