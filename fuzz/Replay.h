// The table of fuzz targets in the replay program (generated per build:
// FuzzTargets.cpp in the build folder).
#pragma once

#include <cstddef>
#include <cstdint>

struct TFuzzTarget {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};

// Ends with a null name.
extern const TFuzzTarget kFuzzTargets[];
