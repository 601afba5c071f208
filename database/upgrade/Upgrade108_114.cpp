// Project-data upgrade, the steps for data versions 107 to 113: dialog-part
// names, sound parameters, pause units, standing animations, animation
// replay modes, and the interface classes that replaced character-owned
// interfaces.
#include <string>

#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/RuntimeHelpers.h"
#include "database/upgrade/UpgradeSteps.h"

namespace pel_upgrade {
namespace {

void Step108(TPellucine& db) {
  ForEachObject(db, kDialogParts, [](TObj& p) { p.SetName(GetDialogPartLabel(TPelObjRef::FromObject(&p))); });
  ForEachObject(db, kDialogs, [](TObj& d) {
    TObj* parent = Parent(&d);
    if (IsLive(parent) && TableOf(parent) == kDialogParts) d.SetName(parent->GetName());
  });
}

void Step109(TPellucine& db) {
  ForEachObject(db, kActionParts, [](TObj& p) {
    switch (Command(p)) {
      case kPlaySound:
      case kSetMusic:
      case kPlayLoopedSound:
      case kChangeSoundSettings: {
        const int32_t oldInt = p.GetInt(fActionPartInt);
        p.SetInt(fActionPartInt, p.GetInt(fActionPartAltInt), kQuiet);
        p.SetInt(fActionPartAltInt, oldInt, kQuiet);
        break;
      }
      case kSetCondition:
      case kIfCondition:
        p.SetInt(fActionPartInt, p.GetInt(fActionPartInt) == 0 ? 1 : 0, kQuiet);
        break;
      default: break;
    }
  });
}

void Step110(TPellucine& db) {
  ForEachObject(db, kActionParts, [](TObj& p) {
    if (Command(p) != kMakePause) return;
    if (LinkedObject(&p, fActionPartLink)) {
      p.SetInt(fActionPartAltInt, 0, kQuiet);
      return;
    }
    const int32_t pause = p.GetInt(fActionPartInt);
    if (pause % 60000 == 0) {
      p.SetInt(fActionPartInt, pause / 60000, kQuiet);
      p.SetInt(fActionPartAltInt, 2, kQuiet);
    } else if (pause % 1000 == 0) {
      p.SetInt(fActionPartInt, pause / 1000, kQuiet);
      p.SetInt(fActionPartAltInt, 1, kQuiet);
    } else {
      p.SetInt(fActionPartAltInt, 0, kQuiet);
    }
  });
}

bool HasDirection(const TObjList& animations, int32_t direction) {
  for (TObj* a : animations)
    if (a->GetInt(fAnimationDirection) == direction) return true;
  return false;
}

void AddStandingAnimations(TPellucine& db, TObj& outfit) {
  const TObjList walks = GetLinks(&outfit, fOutfitWalkAnimations, false);
  for (TObj* walk : walks) {
    if (walk->GetSprite(fAnimationStandingSprite)->IsEmpty()) continue;
    if (LinkedObject(walk, fAnimationMirror)) continue;
    const int32_t direction = walk->GetInt(fAnimationDirection);
    if (HasDirection(GetLinks(&outfit, fOutfitStandingAnimations, false), direction)) continue;
    TObj* standing = CreateObject(db, kAnimations, &outfit, fOutfitStandingAnimations);
    if (!standing) continue;
    standing->SetName(walk->GetName());
    standing->SetSpriteList(fAnimationSprites, TSpriteList{*walk->GetSprite(fAnimationStandingSprite)},
                            kQuiet);
    standing->SetPoint(fAnimationCenter, *walk->GetPoint(fAnimationCenter), kQuiet);
    standing->SetInt(fAnimationDirection, direction, kQuiet);
    standing->SetInt(fAnimationNumberOfLoops, 0, kQuiet);
    standing->SetOrder(direction);
  }
  for (TObj* walk : walks) {
    TObj* mirror = LinkedObject(walk, fAnimationMirror);
    if (!IsLive(mirror) || mirror->GetSprite(fAnimationStandingSprite)->IsEmpty()) continue;
    const int32_t direction = walk->GetInt(fAnimationDirection);
    const int32_t mirrorDirection = mirror->GetInt(fAnimationDirection);
    bool found = false;
    TObj* target = nullptr;
    for (TObj* standing : GetLinks(&outfit, fOutfitStandingAnimations, false)) {
      const int32_t d = standing->GetInt(fAnimationDirection);
      if (d == direction) found = true;
      else if (d == mirrorDirection) target = standing;
    }
    if (found || !target) continue;
    TObj* standing = CreateObject(db, kAnimations, &outfit, fOutfitStandingAnimations);
    if (!standing) continue;
    standing->SetName(walk->GetName());
    standing->SetInt(fAnimationDirection, direction, kQuiet);
    SetLink(standing, fAnimationMirror, target, kNotifyAlways);
    standing->SetOrder(direction);
  }
  for (TObj* walk : walks)
    if (walk->GetListCount(fAnimationSprites) == 0 && !LinkedObject(walk, fAnimationMirror))
      DeleteObject(walk);
}

bool IsSceneObjectOrButtonAnimation(const TObj& animation) {
  TObj* parent = Parent(&animation);
  if (!IsLive(parent)) return false;
  if (TableOf(parent) == kButtons) return true;
  return TableOf(parent) == kObjects && TableOf(Parent(parent)) == kScenes;
}

// An animation that ends away from its start gets a first action part that
// puts it back where its last frame left it.
void AddEndPosition(TPellucine& db, TObj& animation) {
  TSpriteList sprites;
  animation.GetSpriteList(fAnimationSprites, sprites);
  if (sprites.empty()) return;
  const TPoint position = sprites.back().GetPosition();
  if (position.Equals(TPoint{0, 0})) return;
  const int32_t last = static_cast<int32_t>(sprites.size()) - 1;
  TObj* frame = nullptr;
  for (TObj* f : GetLinks(&animation, fAnimationPropertyFrames, false))
    if (f->GetInt(fAnimationFrameIndex) == last) {
      frame = f;
      break;
    }
  if (!frame) {
    frame = CreateObject(db, kAnimationFrames, &animation, fAnimationPropertyFrames);
    if (!frame) return;
    frame->SetInt(fAnimationFrameIndex, last, kQuiet);
  }
  TObj* action = LinkedObject(frame, fAnimationFrameAction);
  if (!action) action = CreateObject(db, kActions, frame, fAnimationFrameAction);
  if (!action) return;
  TObj* part = CreateObject(db, kActionParts, action, fActionActionParts);
  if (!part) return;
  SetCommand(*part, kSetAnimationPosition);
  part->SetInt(fActionPartInt, position.x, kQuiet);
  part->SetInt(fActionPartAltInt, position.y, kQuiet);
  part->SetInt(fActionPartAltInt2, 1, kQuiet);
  // Siblings that share an order number could keep a move from ever
  // reaching the start: one move per sibling is enough.
  const size_t siblings = static_cast<size_t>(action->GetListCount(fActionActionParts));
  for (size_t i = 0; i < siblings && MoveObject(part, 0); ++i) {
  }
}

void Step111(TPellucine& db) {
  ForEachObject(db, kOutfits, [&](TObj& o) { AddStandingAnimations(db, o); });
  ForEachObject(db, kAnimations, [&](TObj& a) {
    if (!IsSceneObjectOrButtonAnimation(a)) return;
    if (a.GetBool(fAnimationResetPosition) || a.GetInt(fAnimationNumberOfLoops) == 1) return;
    AddEndPosition(db, a);
  });
  TObj* game = Game(db);
  if (static_cast<uint32_t>(game->GetInt(fGameDrawActionText)) > 2)
    game->SetInt(fGameDrawActionText, 0, kQuiet);
}

void Step112(TPellucine& db) {
  ForEachObject(db, kAnimations, [](TObj& a) {
    const int32_t replay = a.GetBool(fAnimationRandomOrder) ? 2 : a.GetBool(fAnimationOppositeDirection) ? 1 : 0;
    a.SetInt(fAnimationReplay, replay, kQuiet);
  });
}

void Step113(TPellucine& db) {
  ForEachObject(db, kAnimations, [](TObj& a) {
    const int32_t parentTable = TableOf(Parent(&a));
    if (parentTable != kOutfits && parentTable != kCursors)
      a.SetPoint(fAnimationCenter, TPoint{0, 0}, kQuiet);
  });
}

// ---- the step 114 ----

enum TClassIndex { kMainInterface, kInventory, kSecondaryInterface, kOptionsInterface, kMiscellaneous };
constexpr const char16_t* kClassNames[] = {u"MainInterface", u"Inventory", u"SecondaryInterface",
                                           u"OptionsInterface", u"Miscellaneous"};

// An interface and its copy, with the lists through which references into
// the old one are re-pointed at the same place of the copy.
struct TInterfaceCopy {
  TObj* original;
  TObj* copy;
  TObjList originalButtons, copyButtons;
  TObjList originalConditions, copyConditions;
  TObjList originalValues, copyValues;
};

// When `current` is the object at position i of `from`, the holder's field
// takes the object at position i of `to`.
void RepointByPosition(TObj& holder, int32_t field, const TObj* current, const TObjList& from,
                       const TObjList& to) {
  if (!current) return;
  for (size_t i = 0; i < from.Size(); ++i) {
    if (!IsSame(from.At(i), current)) continue;
    if (i < to.Size()) SetLink(&holder, field, to.At(i), kNotifyAlways);
    return;
  }
}

void RepointReferences(TPellucine& db, const TInterfaceCopy& c) {
  const TObjList parts = AllObjects(db, kActionParts);
  for (TObj* p : parts) {
    switch (Command(*p)) {
      case kShowHideInterface:
      case kChangeInterface:
      case kFadeInterface:
        if (IsSame(LinkedObject(p, fActionPartLink), c.original))
          SetLink(p, fActionPartLink, c.copy, kNotifyAlways);
        break;
      case kSetCommand:
      case kIfCommand:
      case kSetActiveSprite:
        RepointByPosition(*p, fActionPartLink, LinkedObject(p, fActionPartLink), c.originalButtons,
                          c.copyButtons);
        break;
      default: break;
    }
  }
  ForEachObject(db, kActions, [&](TObj& a) {
    RepointByPosition(a, fActionCommand, LinkedObject(&a, fActionCommand), c.originalButtons, c.copyButtons);
  });
  ForEachObject(db, kInterfaces, [&](TObj& i) {
    RepointByPosition(i, fInterfaceStandardCommand, LinkedObject(&i, fInterfaceStandardCommand),
                      c.originalButtons, c.copyButtons);
  });
  for (TObj* p : parts) {
    for (int32_t field : {fActionPartLink, fActionPartAltLink}) {
      TObj* before = LinkedObject(p, field);
      RepointByPosition(*p, field, before, c.originalConditions, c.copyConditions);
      RepointByPosition(*p, field, before, c.originalValues, c.copyValues);
    }
  }
  ForEachObject(db, kObjects, [&](TObj& o) {
    RepointByPosition(o, fObjectCondition, LinkedObject(&o, fObjectCondition), c.originalConditions,
                      c.copyConditions);
  });
  ForEachObject(db, kButtons, [&](TObj& b) {
    RepointByPosition(b, fButtonCondition, LinkedObject(&b, fButtonCondition), c.originalConditions,
                      c.copyConditions);
  });
  ForEachObject(db, kButtons, [&](TObj& b) {
    const TObjList group = GetLinks(&b, fButtonGroup, true);
    if (group.IsEmpty()) return;
    TObjList newGroup;
    bool found = false;
    for (TObj* member : group) {
      size_t i = 0;
      while (i < c.originalButtons.Size() && !IsSame(c.originalButtons.At(i), member)) ++i;
      if (i == c.originalButtons.Size()) {
        newGroup.Add(member);
        continue;
      }
      found = true;
      if (i < c.copyButtons.Size()) newGroup.Add(c.copyButtons.At(i));
    }
    if (found) SetLinks(&b, fButtonGroup, newGroup, kNotifyAlways);
  });
}

void Step114(TPellucine& db) {
  TObj* game = Game(db);
  TObj* classes[5] = {};
  for (int i = 0; i < 5; ++i) {
    classes[i] = CreateObject(db, kInterfaceClasses, game, fGameInterfaceClasses);
    if (classes[i]) classes[i]->SetString(fInterfaceClassName, std::u16string(kClassNames[i]), kNotifyIfChanged);
  }
  ForEachObject(db, kCharacters, [&](TObj& character) {
    const TObjList interfaces = GetLinks(&character, fCharacterInterfaces, true);
    TObjList newList;
    for (size_t k = 0; k < interfaces.Size(); ++k) {
      TObj* original = interfaces.At(k);
      const bool owned = TableOf(Parent(original)) == kCharacters;
      TObj* copy = owned ? CopyObjectTree(db, original, game, fGameInterfaces) : original;
      if (!copy) continue;
      newList.Add(copy);
      const TClassIndex cls = k == 0 ? kMainInterface : k == 1 ? kInventory : kMiscellaneous;
      SetLink(copy, fInterfaceInterfaceClass, classes[cls], kNotifyAlways);
      if (!owned) continue;
      TInterfaceCopy c{original, copy, GetLinks(original, fInterfaceButtons, true),
                       GetLinks(copy, fInterfaceButtons, true), GetLinks(original, fInterfaceConditions, true),
                       GetLinks(copy, fInterfaceConditions, true), GetLinks(original, fInterfaceValues, true),
                       GetLinks(copy, fInterfaceValues, true)};
      RepointReferences(db, c);
      DeleteObject(original);
    }
    SetLinks(&character, fCharacterInterfaces, newList, kNotifyAlways);
  });
  ForEachObject(db, kActionParts, [&](TObj& p) {
    const int32_t command = Command(p);
    if (command == kShowHideInterface || command == kFadeInterface) {
      TObj* target = LinkedObject(&p, fActionPartLink);
      TObj* cls;
      if (!target) {
        const int32_t which = p.GetInt(fActionPartInt);
        cls = classes[which == 1 ? kMainInterface : which == 2 ? kInventory : kMiscellaneous];
      } else {
        cls = LinkedObject(target, fInterfaceInterfaceClass);
        if (!cls) cls = classes[kMiscellaneous];
      }
      SetLink(&p, fActionPartLink, cls, kNotifyAlways);
      const int32_t oldAltInt = p.GetInt(fActionPartAltInt);
      const int32_t oldAltInt2 = p.GetInt(fActionPartAltInt2);
      p.SetInt(fActionPartInt, oldAltInt, kQuiet);
      p.SetInt(fActionPartAltInt, command == kFadeInterface ? oldAltInt2 : 0, kQuiet);
      p.SetInt(fActionPartAltInt2, 0, kQuiet);
    } else if (command == kChangeInterface) {
      ClearLink(&p, fActionPartAltLink);
      p.SetInt(fActionPartInt, 0, kQuiet);
    }
  });
}

}  // namespace

void RunSteps108To114(TPellucine& db, int32_t version) {
  if (version < 108) Step108(db);
  if (version < 109) Step109(db);
  if (version < 110) Step110(db);
  if (version < 111) Step111(db);
  if (version < 112) Step112(db);
  if (version < 113) Step113(db);
  if (version < 114) Step114(db);
}

}  // namespace pel_upgrade
