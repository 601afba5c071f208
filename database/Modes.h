// The modes of the object database's operations that callers pass in.
#pragma once

#include <cstdint>

// How a field write treats an unchanged value and whether it tells the
// object's field-change handlers.
enum class ENotifyMode : int32_t {
  Always = 0,     // write and notify even when unchanged
  IfChanged = 1,  // write and notify only when different
  Never = 2,      // write only when different, never notify
};

// Where an object moves among its siblings.
enum class EMoveKind : int32_t {
  Up = 0,       // one place up
  Down = 1,     // one place down
  ToStart = 2,  // to the start
  ToEnd = 3,    // to the end
};
