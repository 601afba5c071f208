/*
 * Fills a progress event with a table's index and flag and posts it to the given sink.
 */
#include "storage/internal/ProjectBinaryProgress.h"

#include "database/LoadProgressEvent.h"

void PostBinaryProgress(EventHandler* sink, const char16_t* text, int32_t tableIndex, bool tableFlag) {
  if (!sink) return;
  LoadSaveProgressEvent event(text);
  event.tableIndex = tableIndex;
  event.tableFlag = tableFlag ? 1 : 0;
  PostEvent(sink, &event);
}
