// Project-data upgrade, the steps for data versions 107 to 113: dialog-part
// names, sound parameters, pause units, standing animations, animation
// replay modes, and the interface classes that replaced character-owned
// interfaces.
#include <string>

#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/RuntimeHelpers.h"
#include "database/internal/UpgradeSteps.h"

namespace pel_upgrade {
namespace {

void Step108(TPellucine& db) {
  ForEachObject(db, eDialogParts, [](TObj& p) { p.SetName(GetDialogPartLabel(TPelObjRef::FromObject(&p))); });
  // This pass must follow the renaming of the parts, because a dialog below a part takes over the
  // part's new name. Dialogs with another kind of parent keep theirs.
  ForEachObject(db, eDialogs, [](TObj& d) {
    TObj* parent = Parent(&d);
    if (IsLive(parent) && TableOf(parent) == eDialogParts) d.SetName(parent->GetName());
  });
}

void Step109(TPellucine& db) {
  ForEachObject(db, eActionParts, [](TObj& p) {
    switch (Command(p)) {
      case acmd::PlaySound:
      case acmd::SetMusic:
      case acmd::PlayLoopedSound:
      case acmd::ChangeSoundSettings: {
        // The old value is saved because the two fields are swapped. Running the step twice would
        // swap them back, so it depends on the version test in RunSteps108To114.
        const int32_t oldInt = p.GetInt(fid::ActionPartInt);
        p.SetInt(fid::ActionPartInt, p.GetInt(fid::ActionPartAltInt), kQuiet);
        p.SetInt(fid::ActionPartAltInt, oldInt, kQuiet);
        break;
      }
      case acmd::SetCondition:
      case acmd::IfCondition:
        // The meaning of 0 and 1 is inverted, which includes the values Step101 wrote: old command
        // 1 stored 1 there and ends with 0 here.
        p.SetInt(fid::ActionPartInt, p.GetInt(fid::ActionPartInt) == 0 ? 1 : 0, kQuiet);
        break;
      default: break;
    }
  });
}

void Step110(TPellucine& db) {
  ForEachObject(db, eActionParts, [](TObj& p) {
    if (Command(p) != acmd::MakePause) return;
    // If the part has a link, its number is left alone and only the unit is set to 0.
    if (LinkedObject(&p, fid::ActionPartLink)) {
      p.SetInt(fid::ActionPartAltInt, 0, kQuiet);
      return;
    }
    const int32_t pause = p.GetInt(fid::ActionPartInt);
    // The larger divisor has to be tried first, since each multiple of 60000 is also one of 1000.
    // 120000 becomes 2 with unit 2, 90000 becomes 90 with unit 1, and 1500 stays 1500 with unit 0.
    // A pause of 0 passes this first test and gets unit 2.
    if (pause % 60000 == 0) {
      p.SetInt(fid::ActionPartInt, pause / 60000, kQuiet);
      p.SetInt(fid::ActionPartAltInt, 2, kQuiet);
    } else if (pause % 1000 == 0) {
      p.SetInt(fid::ActionPartInt, pause / 1000, kQuiet);
      p.SetInt(fid::ActionPartAltInt, 1, kQuiet);
    } else {
      p.SetInt(fid::ActionPartAltInt, 0, kQuiet);
    }
  });
}

bool HasDirection(const TObjList& animations, int32_t direction) {
  for (TObj* a : animations)
    if (a->GetInt(fid::AnimationDirection) == direction) return true;
  return false;
}

// Works in three passes over one list of walk animations: build standing animations from their
// standing sprites, add mirrored ones that refer to these, then delete walks left without content.
// The order matters, as each pass relies on what the earlier ones read or made.
void AddStandingAnimations(TPellucine& db, TObj& outfit) {
  const TObjList walks = GetLinks(&outfit, fid::OutfitWalkAnimations, false);
  for (TObj* walk : walks) {
    if (walk->GetSprite(fid::AnimationStandingSprite)->IsEmpty()) continue;
    // A mirrored walk is left to the second pass, which links to a standing animation instead of
    // copying a sprite.
    if (LinkedObject(walk, fid::AnimationMirror)) continue;
    const int32_t direction = walk->GetInt(fid::AnimationDirection);
    // The standing list is fetched anew for each walk, so animations created in earlier turns
    // count. Two walks with the same direction yield only one standing animation.
    if (HasDirection(GetLinks(&outfit, fid::OutfitStandingAnimations, false), direction)) continue;
    TObj* standing = CreateObject(db, eAnimations, &outfit, fid::OutfitStandingAnimations);
    if (!standing) continue;
    standing->SetName(walk->GetName());
    // The single standing sprite becomes a list of one frame.
    standing->SetSpriteList(fid::AnimationSprites, TSpriteList{*walk->GetSprite(fid::AnimationStandingSprite)},
                            kQuiet);
    standing->SetPoint(fid::AnimationCenter, *walk->GetPoint(fid::AnimationCenter), kQuiet);
    standing->SetInt(fid::AnimationDirection, direction, kQuiet);
    standing->SetInt(fid::AnimationNumberOfLoops, 0, kQuiet);
    standing->SetOrder(direction);
  }
  // If a walk with direction 3 mirrors one with direction 6, and a standing animation exists for 6
  // but not for 3, a new one is made for 3 that mirrors it. The first pass must be complete,
  // because it may have created the one for 6.
  for (TObj* walk : walks) {
    TObj* mirror = LinkedObject(walk, fid::AnimationMirror);
    if (!IsLive(mirror) || mirror->GetSprite(fid::AnimationStandingSprite)->IsEmpty()) continue;
    const int32_t direction = walk->GetInt(fid::AnimationDirection);
    const int32_t mirrorDirection = mirror->GetInt(fid::AnimationDirection);
    bool found = false;
    TObj* target = nullptr;
    for (TObj* standing : GetLinks(&outfit, fid::OutfitStandingAnimations, false)) {
      const int32_t d = standing->GetInt(fid::AnimationDirection);
      // An animation that already has the walk's direction makes a new one needless, even if a
      // mirror target is found as well.
      if (d == direction) found = true;
      else if (d == mirrorDirection) target = standing;
    }
    if (found || !target) continue;
    TObj* standing = CreateObject(db, eAnimations, &outfit, fid::OutfitStandingAnimations);
    if (!standing) continue;
    standing->SetName(walk->GetName());
    standing->SetInt(fid::AnimationDirection, direction, kQuiet);
    SetLink(standing, fid::AnimationMirror, target, ENotifyMode::Always);
    standing->SetOrder(direction);
  }
  // Deletion comes last because a walk without frames can still carry a standing sprite that the
  // passes above need.
  for (TObj* walk : walks)
    if (walk->GetListCount(fid::AnimationSprites) == 0 && !LinkedObject(walk, fid::AnimationMirror))
      DeleteObject(walk);
}

bool IsSceneObjectOrButtonAnimation(const TObj& animation) {
  TObj* parent = Parent(&animation);
  if (!IsLive(parent)) return false;
  if (TableOf(parent) == eButtons) return true;
  // For objects the grandparent decides: only those placed directly in a scene count, not objects
  // stored elsewhere.
  return TableOf(parent) == eObjects && TableOf(Parent(parent)) == eScenes;
}

// An animation that ends away from its start gets a first action part that
// puts it back where its last frame left it.
void AddEndPosition(TPellucine& db, TObj& animation) {
  TSpriteList sprites;
  animation.GetSpriteList(fid::AnimationSprites, sprites);
  if (sprites.empty()) return;
  const TPoint position = sprites.back().GetPosition();
  // A last frame at (0, 0) ends where it started, so no action part is needed.
  if (position.Equals(TPoint{0, 0})) return;
  // Frame indices start at 0: with 8 sprites the last frame has index 7.
  const int32_t last = static_cast<int32_t>(sprites.size()) - 1;
  TObj* frame = nullptr;
  // An existing frame entry for the last sprite is reused, and so is its action further down. What
  // is already attached to that frame is kept and the new part joins it.
  for (TObj* f : GetLinks(&animation, fid::AnimationPropertyFrames, false))
    if (f->GetInt(fid::AnimationFrameIndex) == last) {
      frame = f;
      break;
    }
  if (!frame) {
    frame = CreateObject(db, eAnimationFrames, &animation, fid::AnimationPropertyFrames);
    if (!frame) return;
    frame->SetInt(fid::AnimationFrameIndex, last, kQuiet);
  }
  TObj* action = LinkedObject(frame, fid::AnimationFrameAction);
  if (!action) action = CreateObject(db, eActions, frame, fid::AnimationFrameAction);
  if (!action) return;
  TObj* part = CreateObject(db, eActionParts, action, fid::ActionActionParts);
  if (!part) return;
  SetCommand(*part, acmd::SetAnimationPosition);
  part->SetInt(fid::ActionPartInt, position.x, kQuiet);
  part->SetInt(fid::ActionPartAltInt, position.y, kQuiet);
  part->SetInt(fid::ActionPartAltInt2, 1, kQuiet);
  // Siblings that share an order number could keep a move from ever
  // reaching the start: one move per sibling is enough.
  const size_t siblings = static_cast<size_t>(action->GetListCount(fid::ActionActionParts));
  // The body is empty because the move happens in the condition. The loop ends when the part can
  // go no higher or the count is used up. The count includes the part itself, so with three parts
  // two moves reach the top and the third is spare.
  for (size_t i = 0; i < siblings && MoveObject(part, EMoveKind::Up); ++i) {
  }
}

void Step111(TPellucine& db) {
  ForEachObject(db, eOutfits, [&](TObj& o) { AddStandingAnimations(db, o); });
  // The standing animations created just before are visited here too, but their parent is an
  // outfit, so the test below passes over them.
  ForEachObject(db, eAnimations, [&](TObj& a) {
    if (!IsSceneObjectOrButtonAnimation(a)) return;
    if (a.GetBool(fid::AnimationResetPosition) || a.GetInt(fid::AnimationNumberOfLoops) == 1) return;
    AddEndPosition(db, a);
  });
  TObj* game = Game(db);
  // The cast turns a negative value into a very large one, so a single comparison catches both
  // ends: -1 becomes 4294967295 and is reset to 0, while 0, 1 and 2 stay.
  if (static_cast<uint32_t>(game->GetInt(fid::GameDrawActionText)) > 2)
    game->SetInt(fid::GameDrawActionText, 0, kQuiet);
}

void Step112(TPellucine& db) {
  ForEachObject(db, eAnimations, [](TObj& a) {
    // Two flags fold into one mode. Random order wins if both are set, giving 2; the opposite
    // direction alone gives 1.
    const int32_t replay = a.GetBool(fid::AnimationRandomOrder) ? 2 : a.GetBool(fid::AnimationOppositeDirection) ? 1 : 0;
    a.SetInt(fid::AnimationReplay, replay, kQuiet);
  });
}

void Step113(TPellucine& db) {
  ForEachObject(db, eAnimations, [](TObj& a) {
    const int32_t parentTable = TableOf(Parent(&a));
    // Outfit and cursor animations keep their centre, among them the standing animations to which
    // Step111 copied the centre of the walk.
    if (parentTable != eOutfits && parentTable != eCursors)
      a.SetPoint(fid::AnimationCenter, TPoint{0, 0}, kQuiet);
  });
}

// ---- the step 114 ----

enum TClassIndex { kMainInterface, kInventory, kSecondaryInterface, kOptionsInterface, kMiscellaneous };
// The entries stand in the order of TClassIndex. Step114 uses the same index for the name and the
// created class, so a change to one list needs the same change in the other and in the loop count
// of 5.
constexpr const char16_t* kClassNames[] = {u"MainInterface", u"Inventory", u"SecondaryInterface",
                                           u"OptionsInterface", u"Miscellaneous"};

// An interface and its copy, with the lists through which references into
// the old one are re-pointed at the same place of the copy.
struct TInterfaceCopy {
  // The lists are paired by position, which requires the copy to list its children in the same
  // order as the original.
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
    // If the list of the copy is too short, the holder's field is not written.
    if (i < to.Size()) SetLink(&holder, field, to.At(i), ENotifyMode::Always);
    return;
  }
}

void RepointReferences(TPellucine& db, const TInterfaceCopy& c) {
  const TObjList parts = AllObjects(db, eActionParts);
  for (TObj* p : parts) {
    // The command tells what the link refers to. Interface commands are compared with the
    // interface itself, button commands with its buttons.
    switch (Command(*p)) {
      case acmd::ShowHideInterface:
      case acmd::ChangeInterface:
      case acmd::FadeInterface:
        if (IsSame(LinkedObject(p, fid::ActionPartLink), c.original))
          SetLink(p, fid::ActionPartLink, c.copy, ENotifyMode::Always);
        break;
      case acmd::SetCommand:
      case acmd::IfCommand:
      case acmd::SetActiveSprite:
        RepointByPosition(*p, fid::ActionPartLink, LinkedObject(p, fid::ActionPartLink), c.originalButtons,
                          c.copyButtons);
        break;
      default: break;
    }
  }
  ForEachObject(db, eActions, [&](TObj& a) {
    RepointByPosition(a, fid::ActionCommand, LinkedObject(&a, fid::ActionCommand), c.originalButtons, c.copyButtons);
  });
  ForEachObject(db, eInterfaces, [&](TObj& i) {
    RepointByPosition(i, fid::InterfaceStandardCommand, LinkedObject(&i, fid::InterfaceStandardCommand),
                      c.originalButtons, c.copyButtons);
  });
  for (TObj* p : parts) {
    for (int32_t field : {fid::ActionPartLink, fid::ActionPartAltLink}) {
      // The link is read once for both calls. Each compares the object from before the change, so
      // a link just moved to the copy is not looked up again.
      TObj* before = LinkedObject(p, field);
      RepointByPosition(*p, field, before, c.originalConditions, c.copyConditions);
      RepointByPosition(*p, field, before, c.originalValues, c.copyValues);
    }
  }
  ForEachObject(db, eObjects, [&](TObj& o) {
    RepointByPosition(o, fid::ObjectCondition, LinkedObject(&o, fid::ObjectCondition), c.originalConditions,
                      c.copyConditions);
  });
  ForEachObject(db, eButtons, [&](TObj& b) {
    RepointByPosition(b, fid::ButtonCondition, LinkedObject(&b, fid::ButtonCondition), c.originalConditions,
                      c.copyConditions);
  });
  ForEachObject(db, eButtons, [&](TObj& b) {
    // The group is rebuilt in its old order. If the second of three members belongs to the
    // original, it is replaced by the copy's button at the same position and the other two stay.
    const TObjList group = GetLinks(&b, fid::ButtonGroup, true);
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
      // A button with no counterpart in the copy drops out of the group.
      if (i < c.copyButtons.Size()) newGroup.Add(c.copyButtons.At(i));
    }
    if (found) SetLinks(&b, fid::ButtonGroup, newGroup, ENotifyMode::Always);
  });
}

void Step114(TPellucine& db) {
  TObj* game = Game(db);
  // The classes must exist before the loops below, which link interfaces and action parts to them.
  // An entry stays null if its creation failed.
  TObj* classes[5] = {};
  for (int i = 0; i < 5; ++i) {
    classes[i] = CreateObject(db, eInterfaceClasses, game, fid::GameInterfaceClasses);
    if (classes[i]) classes[i]->SetString(fid::InterfaceClassName, std::u16string(kClassNames[i]), ENotifyMode::IfChanged);
  }
  ForEachObject(db, eCharacters, [&](TObj& character) {
    const TObjList interfaces = GetLinks(&character, fid::CharacterInterfaces, true);
    TObjList newList;
    for (size_t k = 0; k < interfaces.Size(); ++k) {
      TObj* original = interfaces.At(k);
      // Only interfaces owned by a character are copied to the game. Others stay in place and just
      // receive a class.
      const bool owned = TableOf(Parent(original)) == eCharacters;
      TObj* copy = owned ? CopyObjectTree(db, original, game, fid::GameInterfaces) : original;
      if (!copy) continue;
      newList.Add(copy);
      // The position in the character's list picks the class: the first is the main interface, the
      // second the inventory, and later ones are miscellaneous.
      const TClassIndex cls = k == 0 ? kMainInterface : k == 1 ? kInventory : kMiscellaneous;
      SetLink(copy, fid::InterfaceInterfaceClass, classes[cls], ENotifyMode::Always);
      if (!owned) continue;
      TInterfaceCopy c{original, copy, GetLinks(original, fid::InterfaceButtons, true),
                       GetLinks(copy, fid::InterfaceButtons, true), GetLinks(original, fid::InterfaceConditions, true),
                       GetLinks(copy, fid::InterfaceConditions, true), GetLinks(original, fid::InterfaceValues, true),
                       GetLinks(copy, fid::InterfaceValues, true)};
      RepointReferences(db, c);
      // The original may go only after RepointReferences, which finds the old references by
      // comparing them with the original and its children.
      DeleteObject(original);
    }
    SetLinks(&character, fid::CharacterInterfaces, newList, ENotifyMode::Always);
  });
  // This pass must follow the character loop, since it replaces a link to an interface by a link
  // to the class assigned there. An interface that got none counts as miscellaneous.
  ForEachObject(db, eActionParts, [&](TObj& p) {
    const int32_t command = Command(p);
    if (command == acmd::ShowHideInterface || command == acmd::FadeInterface) {
      TObj* target = LinkedObject(&p, fid::ActionPartLink);
      TObj* cls;
      if (!target) {
        // Without a link the number chooses the class, so it has to be read before ActionPartInt
        // is overwritten below.
        const int32_t which = p.GetInt(fid::ActionPartInt);
        cls = classes[which == 1 ? kMainInterface : which == 2 ? kInventory : kMiscellaneous];
      } else {
        cls = LinkedObject(target, fid::InterfaceInterfaceClass);
        if (!cls) cls = classes[kMiscellaneous];
      }
      SetLink(&p, fid::ActionPartLink, cls, ENotifyMode::Always);
      const int32_t oldAltInt = p.GetInt(fid::ActionPartAltInt);
      const int32_t oldAltInt2 = p.GetInt(fid::ActionPartAltInt2);
      p.SetInt(fid::ActionPartInt, oldAltInt, kQuiet);
      // The values move up one field, as the class link makes the first one needless. A
      // FadeInterface part with 2, 10, 500 ends with 10, 500, 0; a ShowHideInterface part keeps
      // only its second value.
      p.SetInt(fid::ActionPartAltInt, command == acmd::FadeInterface ? oldAltInt2 : 0, kQuiet);
      p.SetInt(fid::ActionPartAltInt2, 0, kQuiet);
    } else if (command == acmd::ChangeInterface) {
      ClearLink(&p, fid::ActionPartAltLink);
      p.SetInt(fid::ActionPartInt, 0, kQuiet);
    }
  });
}

}  // namespace

// Data at 110 runs Step111 to Step114. Step114 expects the value order that Step107 leaves behind,
// so the earlier steps must already be done.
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
