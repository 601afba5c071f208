// The action-text state that the master control holds (the shell passes it
// to the scene runtime to ask about the cursor target): the entity under the
// cursor and the entity the game saved (GameSavedObject). The scene runtime
// fills in the rest of it (the selected command, the used item, entering and
// leaving objects); the shell reads only the entities here.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

class CommandState {
 public:
  // -1 when nothing is under the cursor.
  int32_t GetCurrentEntity() const { return mCurrentEntity; }
  void SetCurrentEntity(int32_t entity) { mCurrentEntity = entity; }
  void ClearCurrentObject() { mCurrentEntity = -1; }
  bool HasNoObject() const { return mCurrentEntity < 0; }
  // -1 when none is saved.
  int32_t GetSavedEntity() const { return mSavedEntity; }
  void SetSavedEntity(int32_t entity) { mSavedEntity = entity; }
  // The action text the frame paint shows (the command and the object
  // under the cursor); empty for none.
  const std::u16string& GetActionText() const { return mActionText; }
  void SetActionText(std::u16string text) { mActionText = std::move(text); }

 private:
  int32_t mCurrentEntity = -1;
  int32_t mSavedEntity = -1;
  std::u16string mActionText;
};
