// The dispatcher may include every reader; planted: a folder of no rule.
#include "host/formats/bvh/bvh_numbers.hpp"
#include "host/formats/fbx/fbx_reader.hpp"
#include "host/formats/json/json_reader.hpp"
