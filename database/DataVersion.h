// The data version this build reads and writes natively; older project and
// savegame data are upgraded to it after loading.
#pragma once

#include <cstdint>

inline constexpr int32_t kCurrentDataVersion = 199;
