// Planted: an include written relative to its own folder.
#include "take.hpp"
