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

class TGCharacter;
class TGScene;

class TCharacterList {
 public:
  TCharacterList();
  ~TCharacterList();
  TCharacterList(const TCharacterList&) = delete;
  TCharacterList& operator=(const TCharacterList&) = delete;

  const std::vector<std::unique_ptr<TGCharacter>>& GetAll() const { return mCharacters; }
  // Appends and indexes a character; nothing for null.
  void Add(std::unique_ptr<TGCharacter> character);
  // Null for an empty handle or an id the index does not hold.
  TGCharacter* Find(const TPelObjRef& character) const;
  // The current character for an empty handle or an unknown id.
  TGCharacter* FindOrCurrent(const TPelObjRef& character) const;

  TGCharacter* GetCurrent() const { return mCurrent; }
  void SetCurrent(TGCharacter* character) { mCurrent = character; }
  TGCharacter* GetScroll() const { return mScroll; }
  void SetScroll(TGCharacter* character) { mScroll = character; }

  // The per-frame update of every character, unless `scene` is a menu.
  void Update(const TGScene* scene, int32_t dt);
  // Appends the normalised CharacterWalkingSound of every character on
  // `scene` whose sound is set; nothing without a scene.
  void CollectWalkingSounds(const TGScene* scene, std::vector<std::u16string>& out) const;
  // Forgets the current and scroll characters, then deletes every character.
  void Clear();

 private:
  TGCharacter* mCurrent = nullptr;
  TGCharacter* mScroll = nullptr;
  std::vector<std::unique_ptr<TGCharacter>> mCharacters;
  IntHashMap mIndex{128};
};
