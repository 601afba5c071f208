// What the interaction with the object under the cursor (InteractionState.h)
// asks of a run-time character: TInteractionCharacter, implemented by the
// character runtime's TGCharacter, which lives above the scene runtime. A
// character puts a TInteractionCharacter* record on its entity; the
// interaction finds the acting character through the scene shell's current
// character entity and a target character through the entity under the
// cursor.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "database/ObjRef.h"

struct TScriptObject;

class TInteractionCharacter {
 public:
  // The Characters object.
  virtual const TPelObjRef& GetCharacterObject() const = 0;
  virtual int32_t GetEntity() const = 0;
  // Its CharacterState value (5: turning).
  virtual int32_t GetState() const = 0;
  // This character stands near `other` (a Characters object): with follow
  // reach (CharacterFollowReachDistance) or with interaction reach.
  virtual bool IsNear(const TPelObjRef& other, bool followReach) const = 0;
  virtual void StopWalking() = 0;
  // The stored destination command waits for the end of a turn.
  virtual void SetDestinationPending(bool pending) = 0;
  // Walks up to `other` (a Characters object) and stores the destination
  // command with the event.
  virtual void WalkToCharacter(const TPelObjRef& other, int32_t event) = 0;
  // The item leaves this character's CharacterItems and is appended to the
  // other's.
  virtual bool GiveItemTo(const TPelObjRef& other, const TPelObjRef& item) = 0;
  // Says one of its comments for the command.
  virtual void SayComment(const TPelObjRef& command) = 0;
  // Its script behaviours, in attachment order.
  virtual const std::vector<TScriptObject*>& GetBehaviours() const = 0;

 protected:
  ~TInteractionCharacter() = default;
};
