// Character items, interface commands, buttons, display texts, animations
// and action parts.
#include <string>

#include "database/Conditions.h"
#include "database/RuntimeHelpers.h"
#include "database/TableRefs.h"
#include "foundation/Sprite.h"
#include "tests/database/DatabaseTestSupport.h"
#include "tests/database/RuntimeTestSupport.h"

namespace {

using pel_runtime_test::RuntimeTest;
using pel_runtime_test::TCountingHandler;

// Builds the small object graphs the helpers walk. Fields are set with ENotifyMode::Never, so
// preparing a graph raises no notifications of its own.
class RuntimeHelpersTest : public RuntimeTest {
 protected:
  // A character with `items` items and one interface holding `slots` item
  // slots (and a command button, which is no slot).
  struct Inventory {
    TPelObjRef character;
    TPelObjRef interface;
  };
  // Links the interface to the character before adding items, but adds them with scrolling off, so
  // the scroll position passed in is still in place when the test makes its own add. Each item is
  // a new object, because an item already held would be refused and the count would fall short.
  Inventory MakeInventory(int items, int slots, int32_t step, int32_t position) {
    Inventory inv;
    inv.character = Create(eCharacters, u"hero");
    inv.interface = MakeInterface(slots, step, position);
    TPellucineObjectList interfaces;
    interfaces.Add(inv.interface.Get());
    inv.character.SetLinks(fid::CharacterInterfaces, interfaces, false);
    for (int i = 0; i < items; ++i)
      EXPECT_TRUE(AddCharacterItem(inv.character, Create(eObjects, u"item"), false));
    return inv;
  }
  // The command button comes first, so a helper that counted all buttons as slots would see one
  // too many. With `slots` at 0 the interface has only that button.
  TPelObjRef MakeInterface(int slots, int32_t step, int32_t position) {
    TPelObjRef interface = Create(eInterfaces, u"inventory");
    interface.SetInt(fid::InterfaceScrollStepSize, step, ENotifyMode::Never);
    interface.SetInt(fid::InterfaceItemsScrollPosition, position, ENotifyMode::Never);
    Button(interface, eButtonCommand);
    for (int i = 0; i < slots; ++i) Button(interface, eButtonPlaceholder);
    return interface;
  }
  // Buttons hang below their interface through InterfaceButtons, in the order of the calls; the
  // command cycling test relies on that order.
  TPelObjRef Button(const TPelObjRef& interface, int32_t type) {
    TPelObjRef b = Create(eButtons, u"button", interface, fid::InterfaceButtons);
    b.SetInt(fid::ButtonType, type, ENotifyMode::Never);
    return b;
  }
  // Parts keep the order in which they are created, and GetLinksOrdered returns them that way, so
  // a sequence of calls reads like the action itself.
  TPelObjRef Part(const TPelObjRef& action, int32_t command, const std::u16string& name) {
    TPelObjRef p = Create(eActionParts, name, action, fid::ActionActionParts);
    p.SetInt(fid::ActionPartCommand, command, ENotifyMode::Never);
    return p;
  }
};

TEST_F(RuntimeHelpersTest, ItemsAreHeldOnce) {
  TPelObjRef character = Create(eCharacters, u"hero");
  TPelObjRef key = Create(eObjects, u"key");
  TPelObjRef coin = Create(eObjects, u"coin");
  EXPECT_TRUE(AddCharacterItem(character, key, false));
  TCountingHandler handler;
  // Attached after the first add, so the zero counts cover just the refused add and the failed
  // removal. Both must leave the field unwritten, not store the same list again.
  character.AttachScriptObject(&handler, false);
  EXPECT_FALSE(AddCharacterItem(character, key, true));
  EXPECT_EQ(handler.Count(fid::CharacterItems), 0) << "nothing stored for a held item";
  EXPECT_TRUE(HasCharacterItem(character, key));
  EXPECT_FALSE(HasCharacterItem(character, coin));
  EXPECT_FALSE(RemoveCharacterItem(character, coin));
  EXPECT_EQ(handler.Count(fid::CharacterItems), 0);
  EXPECT_TRUE(RemoveCharacterItem(character, key));
  EXPECT_FALSE(HasCharacterItem(character, key));
  EXPECT_FALSE(AddCharacterItem(character, TPelObjRef(), false));

  TPellucineObjectList batch;
  batch.Add(coin.Get());
  batch.Add(key.Get());
  batch.Add(coin.Get());
  // With key already held, the batch coin, key, coin adds a single entry: key is skipped as held
  // and the second coin as a repeat. The list ends as key, coin, so existing items keep their
  // place in front.
  AddCharacterItem(character, key, false);
  AddCharacterItems(character, batch);
  TPellucineObjectList items;
  character.GetLinks(fid::CharacterItems, false, items);
  ASSERT_EQ(items.Size(), 2u);
  EXPECT_EQ(items.At(0), key.Get());
  EXPECT_EQ(items.At(1), coin.Get());
}

TEST_F(RuntimeHelpersTest, AddingAnItemScrollsTheFirstInterfaceWithSlots) {
  struct Case {
    int32_t step;
    bool scroll;
    int32_t expected;
  };
  // 10 items, 4 slots at position 0; the eleventh item needs 0 + 4 >= 11.
  for (const Case& c : {Case{3, true, 9}, Case{-3, true, 9}, Case{0, true, 0}, Case{3, false, 0},
                        Case{7, true, 7}, Case{20, true, 20}}) {
    // The position moves in whole steps until position + 4 reaches 11. Step 3 goes 0, 3, 6, 9, as
    // 6 + 4 is still 10; step 7 stops at 7, which gives exactly 11; step 20 overshoots in one
    // move. The sign of the step is ignored, so -3 also ends at 9. Step 0 could never get there
    // and leaves the position alone, as does a call with scrolling off.
    Inventory inv = MakeInventory(10, 4, c.step, 0);
    EXPECT_TRUE(AddCharacterItem(inv.character, Create(eObjects, u"new"), c.scroll));
    EXPECT_EQ(inv.interface.GetInt(fid::InterfaceItemsScrollPosition), c.expected) << c.step;
  }
  // Already in view: nothing moves.
  Inventory inv = MakeInventory(2, 4, 3, 0);
  // The third item fits, since 0 + 4 already covers 3.
  EXPECT_TRUE(AddCharacterItem(inv.character, Create(eObjects, u"new"), true));
  EXPECT_EQ(inv.interface.GetInt(fid::InterfaceItemsScrollPosition), 0);
}

TEST_F(RuntimeHelpersTest, OnlyTheFirstInterfaceWithSlotsScrolls) {
  Inventory inv = MakeInventory(10, 4, 3, 0);
  TPelObjRef noSlots = MakeInterface(0, 3, 0);
  TPelObjRef later = MakeInterface(2, 3, 0);
  // The interface without slots is put first to show that it is passed over, not taken as the one
  // to scroll. The last one has two slots and would need scrolling too, so its unchanged 0 shows
  // that the search ends at the first match.
  TPellucineObjectList interfaces;
  interfaces.Add(noSlots.Get());
  interfaces.Add(inv.interface.Get());
  interfaces.Add(later.Get());
  inv.character.SetLinks(fid::CharacterInterfaces, interfaces, false);
  EXPECT_TRUE(AddCharacterItem(inv.character, Create(eObjects, u"new"), true));
  EXPECT_EQ(noSlots.GetInt(fid::InterfaceItemsScrollPosition), 0);
  EXPECT_EQ(inv.interface.GetInt(fid::InterfaceItemsScrollPosition), 9);
  EXPECT_EQ(later.GetInt(fid::InterfaceItemsScrollPosition), 0);
}

TEST_F(RuntimeHelpersTest, ButtonActivityFollowsConditionAndNegate) {
  TPelObjRef interface = Create(eInterfaces, u"ui");
  TPelObjRef b = Button(interface, eButtonCommand);
  // A button without a condition counts as met, so negate alone switches it off. With a condition
  // that is false the results swap: active while negate is set, inactive once it is cleared.
  EXPECT_TRUE(IsButtonActive(b));
  b.SetBool(fid::ButtonConditionNegate, true, ENotifyMode::Never);
  EXPECT_FALSE(IsButtonActive(b));
  b.SetLink(fid::ButtonCondition, Variable(u"off", false), false);
  EXPECT_TRUE(IsButtonActive(b));
  b.SetBool(fid::ButtonConditionNegate, false, ENotifyMode::Never);
  EXPECT_FALSE(IsButtonActive(b));

  // Walks the stored type values as plain numbers; of 0 to 6, just 3 and 6 count as command
  // buttons.
  for (int32_t type = 0; type <= 6; ++type) {
    b.SetInt(fid::ButtonType, type, ENotifyMode::Never);
    EXPECT_EQ(IsCommandButton(b), type == 3 || type == 6) << type;
  }
}

TEST_F(RuntimeHelpersTest, NextInterfaceCommandSkipsInactiveAndWraps) {
  TPelObjRef interface = Create(eInterfaces, u"ui");
  TPelObjRef look = Button(interface, eButtonCommand);
  TPelObjRef slot = Button(interface, eButtonPlaceholder);
  TPelObjRef locked = Button(interface, eButtonCommand);
  locked.SetLink(fid::ButtonCondition, Variable(u"off", false), false);
  TPelObjRef take = Button(interface, eButtonCommandInGroup);

  interface.SetLink(fid::InterfaceActiveCommand, look, false);
  // Starting after look, the search passes slot, which is no command, and locked, whose condition
  // is false, and stops at take. The next call runs off the end of the list and wraps round to
  // look.
  SelectNextInterfaceCommand(interface);
  EXPECT_EQ(interface.GetLinkedObject(fid::InterfaceActiveCommand).Get(), take.Get());
  SelectNextInterfaceCommand(interface);
  EXPECT_EQ(interface.GetLinkedObject(fid::InterfaceActiveCommand).Get(), look.Get());

  // The only usable command stays.
  take.SetInt(fid::ButtonType, eButtonActionArea, ENotifyMode::Never);
  // With take no longer a command, the search goes all the way round and comes back to look.
  SelectNextInterfaceCommand(interface);
  EXPECT_EQ(interface.GetLinkedObject(fid::InterfaceActiveCommand).Get(), look.Get());

  // An active command that is not among the buttons changes nothing.
  TPelObjRef elsewhere = Button(Create(eInterfaces, u"other"), eButtonCommand);
  interface.SetLink(fid::InterfaceActiveCommand, elsewhere, false);
  // Makes take usable again, so the interface does have a command to move to. The unchanged link
  // then comes from the active command not being found, not from a lack of candidates.
  take.SetInt(fid::ButtonType, eButtonCommand, ENotifyMode::Never);
  SelectNextInterfaceCommand(interface);
  EXPECT_EQ(interface.GetLinkedObject(fid::InterfaceActiveCommand).Get(), elsewhere.Get());
  (void)slot;
}

TEST_F(RuntimeHelpersTest, StandardCommandButton) {
  TPelObjRef interface = Create(eInterfaces, u"ui");
  TPelObjRef a = Button(interface, eButtonCommand);
  TPelObjRef b = Button(interface, eButtonCommand);
  // The helper is given only the button, so the answer depends on the interface the button belongs
  // to. Both buttons share one interface and have the same type; the link alone sets them apart.
  interface.SetLink(fid::InterfaceStandardCommand, b, false);
  EXPECT_FALSE(IsStandardCommandButton(a));
  EXPECT_TRUE(IsStandardCommandButton(b));
  EXPECT_FALSE(IsStandardCommandButton(TPelObjRef()));
}

TEST_F(RuntimeHelpersTest, DisplayTexts) {
  TPelObjRef scene = Create(eScenes, u"scene");
  scene.SetLink(fid::SceneName, Text(u"The Hall"), false);
  EXPECT_EQ(GetSceneDisplayName(scene), u"The Hall");
  EXPECT_EQ(GetSceneDisplayName(TPelObjRef()), u"");

  TPelObjRef object = Create(eObjects, u"door_01");
  // A linked but empty text counts as no display name, and the object's own name, door_01, is used
  // in its place. Once the same text object is filled, it wins without the link being set again.
  TPelObjRef name = Text(u"");
  object.SetLink(fid::ObjectName, name, false);
  EXPECT_EQ(GetObjectDisplayName(object), u"door_01");
  SetText(name, u"Old door");
  EXPECT_EQ(GetObjectDisplayName(object), u"Old door");
  EXPECT_EQ(GetObjectDisplayName(TPelObjRef()), u"");

  TPelObjRef button = Button(Create(eInterfaces, u"ui"), eButtonCommand);
  button.SetLink(fid::ButtonName, Text(u"Use"), false);
  button.SetLink(fid::ButtonConjunction, Text(u"with"), false);
  EXPECT_EQ(GetButtonNameText(button), u"Use");
  EXPECT_EQ(GetButtonConjunctionText(button), u"with");
  // A null handle gives an empty string, as with the scene and object helpers, so callers need no
  // check beforehand.
  EXPECT_EQ(GetButtonNameText(TPelObjRef()), u"");
}

TEST_F(RuntimeHelpersTest, DialogPartLabelNumbersEachEnclosingDialog) {
  TPelObjRef outer = Create(eDialogs, u"outer");
  TPelObjRef first = Create(eDialogParts, u"p1", outer, fid::DialogDialogParts);
  Create(eDialogParts, u"p2", outer, fid::DialogDialogParts);
  // The inner dialog hangs below the first part of the outer one, which makes the chain for q2:
  // part 1 of outer, then part 2 of inner. Numbers run from the outermost dialog inwards, each
  // followed by a dot, hence 1.2. before the text. The part p2 is a sibling that must not affect
  // the result.
  TPelObjRef inner = Create(eDialogs, u"inner", first, fid::DialogPartNextDialog);
  Create(eDialogParts, u"q1", inner, fid::DialogDialogParts);
  TPelObjRef second = Create(eDialogParts, u"q2", inner, fid::DialogDialogParts);
  second.SetLink(fid::DialogPartText, Text(u"Who are you?"), false);
  EXPECT_EQ(GetDialogPartLabel(second), u"1.2. Who are you?");

  // A part outside any dialog has no numbers, and no text gives just a blank.
  TPelObjRef loose = Create(eDialogParts, u"loose");
  loose.ClearLink(fid::DialogPartText, false);
  EXPECT_EQ(GetDialogPartLabel(loose), u" ");
}

TEST_F(RuntimeHelpersTest, LongDialogPartTextIsCut) {
  TPelObjRef dialog = Create(eDialogs, u"d");
  TPelObjRef part = Create(eDialogParts, u"p", dialog, fid::DialogDialogParts);
  // Eighty characters is the longest text kept whole. The second text has 77 + 4 = 81, so it is
  // cut to 77 and three dots, which makes 80 again. The number in front is not counted towards the
  // limit.
  const std::u16string exact(80, u'a');
  part.SetLink(fid::DialogPartText, Text(exact), false);
  EXPECT_EQ(GetDialogPartLabel(part), u"1. " + exact);
  std::u16string longer = std::u16string(77, u'b') + u"cdef";
  part.SetLink(fid::DialogPartText, Text(longer), false);
  EXPECT_EQ(GetDialogPartLabel(part), u"1. " + std::u16string(77, u'b') + u"...");
}

TEST_F(RuntimeHelpersTest, SkeletonAndModelTests) {
  struct Case {
    const char16_t* model;
    bool expected;
  };
  // The ending of the model path decides, and case matters: hero.JSON fails where hero.json
  // passes. A bare .json fails as well, since there is no name before the ending. These animations
  // belong to an object, so the outfit test stays false whatever the path.
  for (const Case& c : {Case{u"models\\hero.json", true}, Case{u"hero.JSON", false}, Case{u".json", false},
                        Case{u"hero.spine-json", true}, Case{u"hero.png", false}, Case{u"", false}}) {
    TPelObjRef object = Create(eObjects, u"o");
    object.SetPath(fid::ObjectModel, c.model, ENotifyMode::Never);
    TPelObjRef animation = Create(eAnimations, u"a", object, fid::ObjectAnimations);
    // Narrowing each char16_t to char is enough for the failure message, because the paths in the
    // table are plain ASCII.
    EXPECT_EQ(AnimationHasSkeleton(animation), c.expected) << std::string(c.model, c.model + std::char_traits<char16_t>::length(c.model));
    EXPECT_FALSE(AnimationHasOutfitModel(animation));
  }
  TPelObjRef outfit = Create(eOutfits, u"outfit");
  // An animation below an outfit is judged by the outfit's fields, not by ObjectModel. Both
  // answers are false while those fields are empty and turn true once they are filled.
  TPelObjRef walk = Create(eAnimations, u"walk", outfit, fid::OutfitTalkAnimations);
  EXPECT_FALSE(AnimationHasSkeleton(walk));
  EXPECT_FALSE(AnimationHasOutfitModel(walk));
  TStringList files;
  files.emplace_back("hero.skel");
  outfit.SetPathList(fid::OutfitModelFiles, files, ENotifyMode::Never);
  outfit.SetPath(fid::OutfitModel, u"models\\hero.glb", ENotifyMode::Never);
  EXPECT_TRUE(AnimationHasSkeleton(walk));
  EXPECT_TRUE(AnimationHasOutfitModel(walk));
  // An animation with no owner has no model to look at, so the answer is false.
  EXPECT_FALSE(AnimationHasSkeleton(Create(eAnimations, u"loose")));
}

TEST_F(RuntimeHelpersTest, SpritesMirroredAndPositioned) {
  TPelObjRef animation = Create(eAnimations, u"a");
  TSpriteList sprites(3);
  animation.SetSpriteList(fid::AnimationSprites, sprites, ENotifyMode::Never);
  SetAnimationSpritesMirrored(animation, true);
  TSpriteList back;
  // Asserts the count first, because the loop over an empty list would pass without checking a
  // single sprite.
  ASSERT_EQ(animation.GetSpriteList(fid::AnimationSprites, back), 3);
  for (const TSprite& s : back) EXPECT_TRUE(s.IsMirrored());
  // Clearing after setting shows that the flag is assigned, not toggled, and that the changed list
  // is written back to the field.
  SetAnimationSpritesMirrored(animation, false);
  animation.GetSpriteList(fid::AnimationSprites, back);
  for (const TSprite& s : back) EXPECT_FALSE(s.IsMirrored());

  TPelObjRef sprite = Create(eSprites, u"s");
  // The negative y shows that coordinates are stored as given, with no clamping at zero.
  SetSpriteObjectPosition(sprite, TPoint(12, -4));
  EXPECT_EQ(sprite.GetSprite(fid::SpriteSprite)->GetPosition().x, 12);
  EXPECT_EQ(sprite.GetSprite(fid::SpriteSprite)->GetPosition().y, -4);
}

TEST_F(RuntimeHelpersTest, CommandPredicates) {
  // Runs from -1 to a little past the highest listed value, so an unset type and the gaps between
  // the listed ones are checked as well as the hits.
  for (int32_t t = -1; t <= 40; ++t) {
    const bool direct = t == 1 || t == 2 || t == 7 || t == 13 || t == 15 || t == 16 || t == 18 ||
                        t == 19 || t == 20 || t == 22 || t == 24 || t == 26 || t == 28 || t == 34 ||
                        t == 35 || t == 36;
    EXPECT_EQ(IsDirectExecutionType(t), direct) << t;
  }
  // The two sets have no value in common: no command in this range is both an if and a sound
  // command. The range goes on past 166, the highest value listed, to catch a test that is open at
  // the top.
  for (int32_t c = -1; c <= 200; ++c) {
    const bool isIf = c == 69 || c == 79 || c == 84 || c == 92 || c == 95 || c == 103 || c == 122 ||
                      c == 123 || c == 140 || c == 160 || c == 161 || c == 163;
    EXPECT_EQ(IsIfCommand(c), isIf) << c;
    EXPECT_EQ(IsSoundCommand(c), c == 24 || c == 59 || c == 72 || c == 166) << c;
  }
}

TEST_F(RuntimeHelpersTest, ActionAccessors) {
  TPelObjRef action = Create(eActions, u"act");
  TPelObjRef command = Button(Create(eInterfaces, u"ui"), eButtonCommand);
  TPelObjRef fixture = Create(eObjects, u"key");
  action.SetLink(fid::ActionCommand, command, false);
  action.SetLink(fid::ActionFixture, fixture, false);
  // The stored number comes back unchanged. A null action gives -1, which IsDirectExecutionType
  // answers with false, so the two calls can be chained without a separate null check.
  action.SetInt(fid::ActionExecutionType, 21, ENotifyMode::Never);
  EXPECT_EQ(GetActionCommand(action).Get(), command.Get());
  EXPECT_EQ(GetActionFixture(action).Get(), fixture.Get());
  EXPECT_EQ(GetActionExecutionType(action), 21);
  EXPECT_EQ(GetActionExecutionType(TPelObjRef()), -1);
}

TEST_F(RuntimeHelpersTest, GameActionPartsDescribeThemselvesWithTheirCommandText) {
  // Passing false starts the list of names afresh and true appends to it. The position in the list
  // is the command number, so Nothing is 0 and Say is 1, and names left by an earlier test are
  // dropped.
  AddActionPartCommandName(false, u"Nothing");
  AddActionPartCommandName(true, u"Say");
  TPelObjRef part = Part(Create(eActions, u"act"), 1, u"p");
  part.SetLink(fid::ActionPartLink, Create(eObjects, u"key"), false);
  // Asked through the object itself, a part gives its command's name followed by the linked
  // object's name in quotes.
  EXPECT_EQ(part.Get()->GetDescriptionText(), u"Say 'key'");
}

TEST_F(RuntimeHelpersTest, ActionPartTexts) {
  AddActionPartCommandName(false, u"Nothing");
  AddActionPartCommandName(true, u"Say");
  AddActionPartCommandName(true, u"Give");
  TPelObjRef action = Create(eActions, u"act");
  TPelObjRef part = Part(action, 2, u"p");
  part.SetLink(fid::ActionPartLink, Create(eObjects, u"key"), false);
  part.SetLink(fid::ActionPartAltLink, Create(eCharacters, u"Bob"), false);
  // Only the piece after the last separator goes into the text, and both the backslash here and
  // the forward slash below count as one.
  part.SetString(fid::ActionPartPath, u"sounds\\door.ogg", ENotifyMode::Never);
  EXPECT_EQ(GetActionPartText(part), u"Give 'key' 'Bob' 'door.ogg'");
  part.SetString(fid::ActionPartPath, u"sounds/music/theme.ogg", ENotifyMode::Never);
  EXPECT_EQ(GetActionPartText(part), u"Give 'key' 'Bob' 'theme.ogg'");

  // Three names are registered, 0 to 2, so command 3 has none. The command part of the text is
  // then empty, but the blank and the quoted link still follow. A negative command is handled the
  // same way and must not be used as an index.
  TPelObjRef beyond = Part(action, 3, u"q");
  beyond.SetLink(fid::ActionPartLink, Create(eObjects, u"lamp"), false);
  EXPECT_EQ(GetActionPartText(beyond), u" 'lamp'");
  beyond.SetInt(fid::ActionPartCommand, -7, ENotifyMode::Never);
  EXPECT_EQ(GetActionPartText(beyond), u" 'lamp'");

  SetActionPartNameToText(part);
  EXPECT_EQ(part.GetName().ToWString(), u"Give 'key' 'Bob' 'theme.ogg'");
  std::u16string described;
  ActionPartDescriptionCallback(beyond.Get(), described);
  EXPECT_EQ(described, u" 'lamp'");

  EXPECT_EQ(ActionPartQuotedLink(beyond, u"Take", u"now"), u"Take 'lamp' now");
  // Without a link the quotes stay and enclose nothing, so the sentence keeps its shape.
  EXPECT_EQ(ActionPartQuotedLink(Part(action, 1, u"r"), u"Take", u"now"), u"Take '' now");
  // Unlike GetActionPartText, this helper quotes the whole path, folders included.
  EXPECT_EQ(ActionPartQuotedPath(part, u"Play"), u"Play 'sounds/music/theme.ogg'");

  // Starting the list again leaves one name, so command 1, which was Say a moment ago, now gives
  // an empty text.
  AddActionPartCommandName(false, u"Only");
  EXPECT_EQ(GetActionPartText(Part(action, 0, u"s")), u"Only");
  EXPECT_EQ(GetActionPartText(Part(action, 1, u"t")), u"");
}

TEST_F(RuntimeHelpersTest, NumberActionPartsIndentsBlocksAndIsRepeatable) {
  TPelObjRef action = Create(eActions, u"act");
  // If starts a block and the parts after it are indented by two blanks. Else itself steps back to
  // the level of If, and what follows is indented again. Endif still carries the indent of the
  // block, which ends only after it, so the last part is back at the margin.
  Part(action, acmd::IfCondition, u"If");
  Part(action, 1, u"Set");
  Part(action, acmd::Else, u"Else");
  Part(action, 1, u"Set");
  Part(action, acmd::Endif, u"Endif");
  // The blanks and digits in front stand for a number from an earlier pass; they are stripped
  // before the new one is added, which gives 6 After and not 6 12 After.
  Part(action, 1, u"  12 After");
  const std::vector<std::u16string> expected = {u" 1 If",      u" 2   Set",  u" 3 Else",
                                                u" 4   Set",   u" 5   Endif", u" 6 After"};
  // The second run starts from names that already have numbers and indents, and has to give the
  // same result. If the old prefix were not removed first, it would grow with each call.
  for (int run = 0; run < 2; ++run) {
    NumberActionParts(action, true);
    TPellucineObjectList parts;
    action.GetLinksOrdered(fid::ActionActionParts, parts);
    ASSERT_EQ(parts.Size(), expected.size());
    for (size_t i = 0; i < parts.Size(); ++i) EXPECT_EQ(parts.At(i)->GetName().ToWString(), expected[i]) << run;
  }
  // Passing false takes the numbers off but keeps the indent, so Set has two blanks in front and
  // no digits.
  NumberActionParts(action, false);
  TPellucineObjectList parts;
  action.GetLinksOrdered(fid::ActionActionParts, parts);
  EXPECT_EQ(parts.At(0)->GetName().ToWString(), u"If");
  EXPECT_EQ(parts.At(1)->GetName().ToWString(), u"  Set");
  EXPECT_EQ(parts.At(4)->GetName().ToWString(), u"  Endif");
}

TEST_F(RuntimeHelpersTest, NumberActionPartsKeepsNamesOfOnlyDigits) {
  TPelObjRef action = Create(eActions, u"act");
  // Stripping the digits as an old number would leave no name at all, so a name made up only of
  // digits is kept and numbered like any other.
  Part(action, 1, u"42");
  NumberActionParts(action, true);
  TPellucineObjectList parts;
  action.GetLinksOrdered(fid::ActionActionParts, parts);
  EXPECT_EQ(parts.At(0)->GetName().ToWString(), u" 1 42");
}

TEST_F(RuntimeHelpersTest, TableHandleOperationsBehaveLikeHandleCopies) {
  TPelObjRef scene = Create(eScenes, u"s");
  // Taken as a baseline, because handles and links elsewhere may hold references of their own.
  const int32_t before = scene.Get()->GetRefCount();
  {
    TPelObjRef copy = CopyAsScenesRef(scene);
    EXPECT_EQ(copy.Get(), scene.Get());
    EXPECT_EQ(scene.Get()->GetRefCount(), before + 1);
    // The release drops the reference and sets the handle to null, so the end of the scope has
    // nothing left to give back and the count returns to its baseline instead of falling one below
    // it. The helpers are named after tables but work on any handle: here one named for action
    // parts releases a scene.
    ReleaseActionPartsRef(copy);
    EXPECT_EQ(copy.Get(), nullptr);
  }
  EXPECT_EQ(scene.Get()->GetRefCount(), before);
  EXPECT_EQ(InitEmptyClipboardRef().Get(), nullptr);
  EXPECT_EQ(CopyAsComponentsRef(TPelObjRef()).Get(), nullptr);
}

}  // namespace
