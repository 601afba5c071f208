// The progress event that loading and saving of game data post to a
// listener: a stage ("ProgressLoad", "ProgressUpdateVersion",
// "ProgressLoadFinalizing", "ProgressSave") or one table being read or
// written ("ProgressLoad%s", "ProgressSave%s" with the table flag set).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Event.h"

class LoadSaveProgressEvent : public Event {
 public:
  LoadSaveProgressEvent() : Event(EventType::LoadSaveProgress, nullptr) {}
  // A stage event: value 0, no table.
  explicit LoadSaveProgressEvent(std::u16string key) : LoadSaveProgressEvent() { progressText = std::move(key); }
  // A table event.
  LoadSaveProgressEvent(std::u16string key, int32_t table) : LoadSaveProgressEvent(std::move(key)) {
    tableIndex = table;
    tableFlag = 1;
  }

  std::unique_ptr<Event> Clone() const override { return std::make_unique<LoadSaveProgressEvent>(*this); }

  int32_t value = 0;
  // The progress key (kept apart from the base's text pointer, which this
  // event does not use).
  std::u16string progressText;
  int32_t tableIndex = -1;  // meaningful when tableFlag is 1; -1 the Game
  uint8_t tableFlag = 0;
};
