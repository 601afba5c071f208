// Progress of the project-data readers and writers, posted to a listener.
#pragma once

#include <cstdint>

class EventHandler;

// Posts one load/save progress event (nothing without a sink). The text is
// posted as it stands; `tableFlag` marks an event about one table.
void PostBinaryProgress(EventHandler* sink, const char16_t* text, int32_t tableIndex, bool tableFlag);
