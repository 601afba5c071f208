// TCharacterList: the run-time characters of the running game, with an
// index from the character's data-object id to its place in the list, the
// current character (the one the player controls) and the one the view
// scrolls with.
//
// Owned by the game control, which fills it at game set-up (the actions
// service makes the characters) and empties it when the game goes; the list
// owns the characters, the current and scroll characters point into it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/IntHashMap.h"

class TShellCharacter;
class TGScene;

class TCharacterList {
 public:
  TCharacterList();
  ~TCharacterList();
  TCharacterList(const TCharacterList&) = delete;
  TCharacterList& operator=(const TCharacterList&) = delete;

  const std::vector<std::unique_ptr<TShellCharacter>>& GetAll() const { return mCharacters; }
  // Appends and indexes a character; nothing for null.
  void Add(std::unique_ptr<TShellCharacter> character);
  // Null for an empty handle or an id the index does not hold.
  TShellCharacter* Find(const TPelObjRef& character) const;
  // The current character for an empty handle or an unknown id.
  TShellCharacter* FindOrCurrent(const TPelObjRef& character) const;

  TShellCharacter* GetCurrent() const { return mCurrent; }
  void SetCurrent(TShellCharacter* character) { mCurrent = character; }
  TShellCharacter* GetScroll() const { return mScroll; }
  void SetScroll(TShellCharacter* character) { mScroll = character; }

  // The per-frame update of every character, unless `scene` is a menu.
  void Update(const TGScene* scene, int32_t dt);
  // Appends the normalised CharacterWalkingSound of every character on
  // `scene` whose sound is set; nothing without a scene.
  void CollectWalkingSounds(const TGScene* scene, std::vector<std::u16string>& out) const;
  // Forgets the current and scroll characters, then deletes every character.
  void Clear();

 private:
  TShellCharacter* mCurrent = nullptr;
  TShellCharacter* mScroll = nullptr;
  std::vector<std::unique_ptr<TShellCharacter>> mCharacters;
  IntHashMap mIndex{128};
};
