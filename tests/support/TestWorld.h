// The test world of the scene, action and shell tests: a small game made
// through the database API, with handles to every object a test arranges.
//
//   Game        first scene "Street", first character "Hero", the items,
//               the interfaces and a game action
//   Scenes      "Street" (objects "Door" with a picture and an action of
//               two parts, and "Lamp"), "Menu" (a menu scene, no objects)
//   Characters  "Hero" on "Street" at (320, 400), one outfit whose walk,
//               standing and talk animations are one per direction (four),
//               the interface, a dialog of two parts
//   Interfaces  "Inventory" at the bottom: command buttons "Look" and "Use",
//               a placeholder slot and the scroll buttons
//   Items       "Key" and "Coin" (Objects of the game's items)
//   Commands    an interface of command buttons "Walk" (its standard
//               command), "Use" (combined, conjunction "with") and "Give"
//               (conjunction "to"), shown for nobody
//   Sailor      a second character at (900, 420), on no scene
//   Actions     "Door: Look" on the door (command "Look"; parts ShowText and
//               MakePause), "Start" on the game
//
// Each test makes its own world; nothing is process-wide except what the
// database makes (its tables belong to this world's TPellucineGame, or to
// the one a test lends it).
#pragma once

#include <memory>
#include <vector>

#include "database/FieldValue.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"

// `count` frame pictures of width x height for an animation's
// AnimationSprites, named "pelpath:frames/f<i>.png".
TSpriteList FramePictures(int32_t count, int32_t width, int32_t height);

class TTestWorld {
 public:
  TTestWorld();
  // The world made in a database the caller keeps (the game control's).
  explicit TTestWorld(TPellucineGame& database);
  TTestWorld(const TTestWorld&) = delete;
  TTestWorld& operator=(const TTestWorld&) = delete;

  // The world's database (its Game object is `gameObject`).
  TPellucineGame& Game() { return *mDatabase; }

  TPelObjRef gameObject;
  TPelObjRef street;  // first scene
  TPelObjRef menu;    // a menu scene
  TPelObjRef door;    // objects of the street
  TPelObjRef doorSprite;  // the door's Sprites object (SpriteSprite 80 x 160)
  TPelObjRef lamp;
  TPelObjRef hero;
  TPelObjRef outfit;
  // The outfit's animations, one per direction.
  std::vector<TPelObjRef> walkAnimations;
  std::vector<TPelObjRef> standingAnimations;
  std::vector<TPelObjRef> talkAnimations;
  TPelObjRef inventory;
  TPelObjRef lookButton;
  TPelObjRef useButton;
  TPelObjRef slotButton;
  TPelObjRef scrollUpButton;
  TPelObjRef scrollDownButton;
  std::vector<TPelObjRef> items;  // key, coin
  TPelObjRef doorAction;
  std::vector<TPelObjRef> doorActionParts;
  TPelObjRef startAction;
  TPelObjRef dialog;
  std::vector<TPelObjRef> dialogParts;
  TPelObjRef commands;  // the command interface
  TPelObjRef walkButton;
  TPelObjRef useWithButton;
  TPelObjRef giveButton;
  TPelObjRef sailor;

 private:
  void Build(TPellucineGame& game);

  std::unique_ptr<TPellucineGame> mGame;  // null when the database is borrowed
  TPellucineGame* mDatabase = nullptr;
};
