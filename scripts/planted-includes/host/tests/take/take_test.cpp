// A test may include what the folder it tests may; planted: more.
#include "host/formats/json/json_reader.hpp"
#include "host/take/take.hpp"
