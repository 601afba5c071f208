/*
 * Stores characters in a vector and finds them through a map from object id to vector position.
 * Add keeps the two in step, Find goes from handle to id to position to pointer, and nothing
 * removes a single entry, so stored positions stay valid until Clear.
 */
#include "game/CharacterList.h"

#include "actions/ActionService.h"
#include "database/FieldIds.h"
#include "foundation/PathText.h"
#include "scene/SceneRuntimeService.h"

namespace {
// The table index is left out of the key, so callers must pass handles to character objects.
uint32_t CharacterKey(const TPelObjRef& character) {
  return static_cast<uint32_t>(character.GetIdLink().objectId);
}
}  // namespace

TCharacterList::TCharacterList() = default;

// Defined here because destroying the unique_ptrs needs the complete TShellCharacter, which the
// header only forward-declares.
TCharacterList::~TCharacterList() = default;

void TCharacterList::Add(std::unique_ptr<TShellCharacter> character) {
  if (!character) return;
  // The size before the push is the new character's position: 0 for the first.
  mIndex.Insert(CharacterKey(character->GetCharacterObject()), static_cast<int32_t>(mCharacters.size()));
  mCharacters.push_back(std::move(character));
}

TShellCharacter* TCharacterList::Find(const TPelObjRef& character) const {
  if (character.IsEmpty()) return nullptr;
  int32_t position = -1;
  if (!mIndex.Find(CharacterKey(character), position)) return nullptr;
  if (position < 0 || static_cast<size_t>(position) >= mCharacters.size()) return nullptr;
  return mCharacters[static_cast<size_t>(position)].get();
}

TShellCharacter* TCharacterList::FindOrCurrent(const TPelObjRef& character) const {
  TShellCharacter* found = Find(character);
  return found ? found : mCurrent;
}

void TCharacterList::Update(const TGScene* scene, int32_t dt) {
  // A null scene does not stop the updates.
  if (scene && scene->IsMenu()) return;
  for (const std::unique_ptr<TShellCharacter>& character : mCharacters) character->Update(dt);
}

void TCharacterList::CollectWalkingSounds(const TGScene* scene, std::vector<std::u16string>& out) const {
  if (!scene) return;
  for (const std::unique_ptr<TShellCharacter>& character : mCharacters) {
    const TPelObjRef& object = character->GetCharacterObject();
    if (!(object.GetLinkedObject(fid::CharacterScene) == scene->GetSceneObject())) continue;
    std::u16string sound = object.GetPath(fid::CharacterWalkingSound);
    if (sound.empty()) continue;
    NormalizePath(sound);
    out.push_back(std::move(sound));
  }
}

void TCharacterList::Clear() {
  mCurrent = nullptr;
  mScroll = nullptr;
  mCharacters.clear();
  mIndex.Clear();
}
