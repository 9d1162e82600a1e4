// Planted: a reader that borrows another reader's helper.
#include <vector>

#include "host/formats/bvh/bvh_numbers.hpp"
#include "host/take/take.hpp"
