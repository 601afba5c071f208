/*
 * Fills a game database with a small fixed world and keeps a handle to each object that tests
 * need. Both constructors end in Build, which runs once from top to bottom: an object is created
 * under its parent first, then given its fields, then linked to others, so each link target must
 * already exist at that point. The helpers above it cover the repeated steps of creating a named
 * object, setting a text, describing a picture and completing a set of animations. Tests reach the
 * database itself through Game(), whether the world owns it or borrows it.
 */
#include "tests/support/TestWorld.h"

#include <string>

#include "database/ActionPartCommands.h"
#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/PellucineObject.h"
#include "database/RuntimeHelpers.h"
#include "database/TableIndex.h"
#include "database/Texts.h"
#include "foundation/Sprite.h"

namespace {

// Goes with the step of 90 in DirectionAnimations: four animations give 0, 90, 180 and 270.
constexpr size_t kDirections = 4;

// The new object is attached to `parent` through its list field `field`. An object without a
// parent is made with an empty reference and -1, as the door picture is.
TPelObjRef Create(TPellucineGame& game, int32_t table, const std::u16string& name, const TPelObjRef& parent,
                  int32_t field) {
  TPelObjRef object = game.CreateObject(table, parent, field, false);
  object.SetName(name);
  return object;
}

// The current-language text of the Texts object that `field` of the object
// links to.
void SetText(const TPelObjRef& object, int32_t field, const std::u16string& text) {
  // When the field links to no Texts object, nothing is set and no error is raised, so a missing
  // text shows up only in the test that reads it.
  TPelObjRef texts = object.GetLinkedObject(field);
  if (!texts.IsEmpty()) GetOrAddTextEntryForLanguage(texts.Get(), GetCurrentTextLanguageId()).text = TCompactString(text);
}

// Sprite paths as the project holds them (the reader keeps them with "/").
TSprite Picture(const char* path, int32_t width, int32_t height) {
  // The size is stated by the caller and not measured from a file, so tests can rely on these
  // numbers.
  TSprite sprite;
  sprite.SetPath(TCompactString(path));
  sprite.SetSize(width, height);
  return sprite;
}

// The animations of a list field of the outfit (the outfit made some of
// them itself), made up to one per direction and named after it.
std::vector<TPelObjRef> DirectionAnimations(TPellucineGame& game, TPelObjRef& outfit, int32_t field,
                                            const std::u16string& kind) {
  TPellucineObjectList list;
  outfit.GetLinks(field, true, list);
  std::vector<TPelObjRef> animations;
  // The existing animations come first and keep their order; new ones are added behind them only
  // until there are four.
  for (size_t i = 0; i < list.Size(); ++i) animations.push_back(TPelObjRef::FromPointer(list.At(i)));
  while (animations.size() < kDirections) animations.push_back(Create(game, eAnimations, u"", outfit, field));
  // Renames and turns the existing animations as well as the new ones, so index i always means
  // direction i * 90: for the kind "walk", index 2 becomes "walk 2" at 180. The name has room for
  // one digit only, which holds for indices up to 9.
  for (size_t i = 0; i < animations.size(); ++i) {
    animations[i].SetName(kind + u" " + std::u16string(1, static_cast<char16_t>(u'0' + i)));
    animations[i].SetInt(fid::AnimationDirection, static_cast<int32_t>(i) * 90, ENotifyMode::Never);
  }
  return animations;
}

}  // namespace

TSpriteList FramePictures(int32_t count, int32_t width, int32_t height) {
  TSpriteList sprites;
  // A count of 2 gives f0.png and f1.png; zero or less gives an empty list.
  for (int32_t i = 0; i < count; ++i) {
    TSprite sprite;
    sprite.SetPath(TCompactString(("pelpath:frames/f" + std::to_string(i) + ".png").c_str()));
    sprite.SetSize(width, height);
    sprites.push_back(sprite);
  }
  return sprites;
}

TTestWorld::TTestWorld() : mGame(std::make_unique<TPellucineGame>()) {
  Build(*mGame);
}

// Only a pointer to the database is kept and mGame stays null, so the caller's database must
// outlive the use of Game().
TTestWorld::TTestWorld(TPellucineGame& database) { Build(database); }

void TTestWorld::Build(TPellucineGame& game) {
  // Set for an owned and a borrowed database alike, so Game() need not tell them apart.
  mDatabase = &game;
  gameObject = game.GetGame();

  // Scenes and their objects.
  street = Create(game, eScenes, u"Street", gameObject, fid::GameSceneLinks);
  street.SetSprite(fid::SceneSprite, Picture("pelpath:scenes/street.png", 1280, 480), ENotifyMode::Never);
  menu = Create(game, eScenes, u"Menu", gameObject, fid::GameSceneLinks);
  menu.SetBool(fid::SceneIsMenu, true, ENotifyMode::Never);
  door = Create(game, eObjects, u"Door", street, fid::SceneObjects);
  door.SetPoint(fid::ObjectPosition, TPoint(600, 380), ENotifyMode::Never);
  // Equal to the y of the position, as it is for the lamp (300). When moving one of them, change
  // both numbers to keep this.
  door.SetInt(fid::ObjectCenter, 380, ENotifyMode::Never);
  // Made without a parent; the door reaches it only through the link set below.
  doorSprite = Create(game, eSprites, u"Door picture", TPelObjRef(), -1);
  doorSprite.SetSprite(fid::SpriteSprite, Picture("pelpath:objects/door.png", 80, 160), ENotifyMode::Never);
  door.SetLink(fid::ObjectSprite, doorSprite, false);
  SetText(street, fid::SceneName, u"A street");
  SetText(door, fid::ObjectName, u"Door");
  lamp = Create(game, eObjects, u"Lamp", street, fid::SceneObjects);
  lamp.SetPoint(fid::ObjectPosition, TPoint(200, 300), ENotifyMode::Never);
  lamp.SetInt(fid::ObjectCenter, 300, ENotifyMode::Never);
  gameObject.SetLink(fid::GameFirstScene, street, false);

  // The door's action with two parts; the game's start action.
  doorAction = Create(game, eActions, u"Door: Look", door, fid::ObjectActions);
  // The order fixes the indices in doorActionParts: 0 is ShowText, 1 is MakePause. Both get the
  // same integer, 500.
  for (int32_t command : {acmd::ShowText, acmd::MakePause}) {
    TPelObjRef part = Create(game, eActionParts, u"", doorAction, fid::ActionActionParts);
    part.SetInt(fid::ActionPartCommand, command, ENotifyMode::Never);
    part.SetInt(fid::ActionPartInt, 500, ENotifyMode::Never);
    doorActionParts.push_back(part);
  }
  // Only the ShowText part links to the door; the pause gets no link here.
  doorActionParts[0].SetLink(fid::ActionPartLink, door, false);
  startAction = Create(game, eActions, u"Start", gameObject, fid::GameActions);
  // The start action gets no parts, so a test that needs some adds its own.
  gameObject.SetLink(fid::GameStartAction, startAction, false);

  // Items.
  for (const char16_t* name : {u"Key", u"Coin"}) {
    // Both items share one picture path and size and differ only in name; items[0] is the key and
    // items[1] the coin.
    TPelObjRef item = Create(game, eObjects, name, gameObject, fid::GameItems);
    item.SetSprite(fid::ObjectSprite, Picture("pelpath:items/item.png", 40, 40), ENotifyMode::Never);
    items.push_back(item);
  }

  // The interface and its buttons.
  inventory = Create(game, eInterfaces, u"Inventory", gameObject, fid::GameInterfaces);
  inventory.SetSprite(fid::InterfaceSprite, Picture("pelpath:interface/bar.png", 640, 80), ENotifyMode::Never);
  inventory.SetInt(fid::InterfaceDisplacement, 1, ENotifyMode::Never);
  // The name serves both as the object's name and as its visible text. The panel is a parameter
  // because the command interface further down makes its buttons with this too.
  auto button = [&](const char16_t* name, int32_t kind, const TPelObjRef& panel) {
    TPelObjRef b = Create(game, eButtons, name, panel, fid::InterfaceButtons);
    b.SetInt(fid::ButtonType, kind, ENotifyMode::Never);
    SetText(b, fid::ButtonName, name);
    return b;
  };
  lookButton = button(u"Look", eButtonCommand, inventory);
  useButton = button(u"Use", eButtonCommand, inventory);
  slotButton = button(u"Slot", eButtonPlaceholder, inventory);
  scrollUpButton = button(u"Up", eButtonScrollUp, inventory);
  scrollDownButton = button(u"Down", eButtonScrollDown, inventory);
  inventory.SetLink(fid::InterfaceStandardCommand, lookButton, false);
  // Linked here and not where the action is made, because the "Look" button did not exist yet.
  doorAction.SetLink(fid::ActionCommand, lookButton, false);

  // The character, its outfit (made with it) and its dialog.
  hero = Create(game, eCharacters, u"Hero", gameObject, fid::GameCharacterLinks);
  hero.SetLink(fid::CharacterScene, street, false);
  SetText(hero, fid::CharacterName, u"Hero");
  hero.SetPoint(fid::CharacterPosition, TPoint(320, 400), ENotifyMode::Never);
  TPellucineObjectList interfaces;
  interfaces.Add(inventory.Get());
  hero.SetLinks(fid::CharacterInterfaces, interfaces, false);
  gameObject.SetLink(fid::GameFirstCharacter, hero, false);
  TPellucineObjectList outfits;
  hero.GetLinks(fid::CharacterOutfits, true, outfits);
  // Takes the first outfit the character already has and makes one only if there is none, so the
  // hero does not end up with a second.
  outfit = outfits.Size() > 0 ? TPelObjRef::FromPointer(outfits.At(0))
                              : Create(game, eOutfits, u"", hero, fid::CharacterOutfits);
  outfit.SetName(u"Hero outfit");
  hero.SetLink(fid::CharacterCurrentOutfit, outfit, false);
  walkAnimations = DirectionAnimations(game, outfit, fid::OutfitWalkAnimations, u"walk");
  standingAnimations = DirectionAnimations(game, outfit, fid::OutfitStandingAnimations, u"stand");
  talkAnimations = DirectionAnimations(game, outfit, fid::OutfitTalkAnimations, u"talk");

  dialog = Create(game, eDialogs, u"Greeting", hero, fid::CharacterDialogs);
  for (const char16_t* name : {u"Hello", u"Bye"}) {
    // SetText on the next line works on the element just pushed, so the two lines must stay in
    // this order.
    dialogParts.push_back(Create(game, eDialogParts, name, dialog, fid::DialogDialogParts));
    SetText(dialogParts.back(), fid::DialogPartText, name);
  }
  // Only "Bye" gets this value; "Hello" keeps what the database gave it.
  dialogParts[1].SetInt(fid::DialogPartReturn, 1, ENotifyMode::Never);

  // The command interface: Walk (standard), Use (combined, "with"), Give.
  commands = Create(game, eInterfaces, u"Commands", gameObject, fid::GameInterfaces);
  // Builds on `button` and adds the command type: 0 for Walk, 1 for Use, 2 for Give.
  auto command = [&](const char16_t* name, int32_t commandType) {
    TPelObjRef b = button(name, eButtonCommand, commands);
    b.SetInt(fid::ButtonCommandType, commandType, ENotifyMode::Never);
    return b;
  };
  walkButton = command(u"Walk", 0);
  // The inventory has a button named "Use" as well, so tests should go by the handles useButton
  // and useWithButton and not by name.
  useWithButton = command(u"Use", 1);
  SetText(useWithButton, fid::ButtonConjunction, u"with");
  giveButton = command(u"Give", 2);
  SetText(giveButton, fid::ButtonConjunction, u"to");
  commands.SetLink(fid::InterfaceStandardCommand, walkButton, false);

  // A second character, to talk to and give things to (its scene is
  // run-time state, as the hero's is not kept by the project either).
  sailor = Create(game, eCharacters, u"Sailor", gameObject, fid::GameCharacterLinks);
  SetText(sailor, fid::CharacterName, u"Sailor");
  sailor.SetPoint(fid::CharacterPosition, TPoint(900, 420), ENotifyMode::Never);
  // Has to stay last, so that the changes made while building do not leave the database marked as
  // modified. On a borrowed database this also clears a mark the caller had set before.
  game.SetModified(false);
}
