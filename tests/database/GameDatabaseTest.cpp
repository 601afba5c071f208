// The game database: the registry of the 44 tables, the empty game, the
// new-object and state callbacks of every table, schema rebuilds and the
// consistency pass after a load.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/SchemaBuild.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "database/internal/SchemaData.h"
#include "foundation/TextConvert.h"
#include "foundation/XmlNames.h"
#include "tests/database/DatabaseTestSupport.h"

namespace {


// Creates an object through the database and hands back the plain pointer behind the returned
// reference; the tests never delete it. Without further arguments the object has no parent, the
// link field is -1 and notification is on. With notify false the state values are not set, which
// the start-value test relies on.
TPellucineObject* New(TPellucineGame& db, int32_t table, TPellucineObject* parent = nullptr,
                      int32_t field = -1, bool notify = true) {
  return db.CreateObject(table, TPelObjRef::FromPointer(parent), field, notify).Get();
}

// Copies the links of one field into a vector so that tests can index them. With byOrder true they
// come sorted by order number, with false in list order; the two differ once order numbers no
// longer follow the list, as after the fix-up of outfit animations.
std::vector<TPellucineObject*> Linked(const TPellucineObject* holder, int32_t field, bool byOrder) {
  TPellucineObjectList list;
  holder->GetLinks(field, byOrder, list);
  return std::vector<TPellucineObject*>(list.begin(), list.end());
}

std::string Name(const TPellucineObject* o) { return ToUtf8(o->GetName().ToWString()); }

// Walks the schema rows and looks each table up by index and by its plural, singular and enum
// name. All of these must lead back to the same index, so a row registered under a wrong name or
// position shows up here.
TEST(GameDatabase, RegistryOfTheTables) {
  TPellucineGame db;
  ASSERT_EQ(db.GetTableCount(), 44);
  for (const TTableSpec& spec : GetTableSpecs()) {
    SCOPED_TRACE(spec.pluralName);
    TTable* table = db.GetTableByIndex(spec.index);
    // Stops the test on a null table, since the checks below call through the pointer.
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetIndex(), spec.index);
    EXPECT_EQ(table->GetNameId(), spec.pluralNameId);
    // The row keeps its ids signed while the type group returns them unsigned, hence the casts.
    EXPECT_EQ(table->GetTypeGroup()->GetObjectElementId(), static_cast<uint32_t>(spec.singularNameId));
    EXPECT_EQ(table->GetTypeGroup()->GetGroupId(), static_cast<uint32_t>(spec.index));
    EXPECT_EQ(table->GetActiveLinkField(), spec.activeLinkField);
    EXPECT_EQ(table->GetFlag(), spec.flag);
    EXPECT_EQ(db.GetTableIndexByPluralName(FromUtf8(spec.pluralName), false), spec.index);
    EXPECT_EQ(db.GetTableIndexBySingularName(FromUtf8(spec.singularName), false), spec.index);
    EXPECT_EQ(db.GetTableIndexByEnumName(FromUtf8(spec.enumName), false), spec.index);
    EXPECT_EQ(db.GetTableEnumName(spec.index, false), spec.enumName);
  }
  auto order = GetTableConstructionOrder();
  // The registered list follows the construction order, not the table index. The sizes must match
  // first, because the loop indexes both sequences with the same i.
  ASSERT_EQ(db.GetRegisteredTables().size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(db.GetRegisteredTables()[i]->GetIndex(), order[i]);
  EXPECT_EQ(db.GetTableByIndex(21)->GetFlag(), 1);
  EXPECT_EQ(db.GetTableByIndex(18)->GetFlag(), 1);
  EXPECT_EQ(db.GetTableByIndex(24)->GetActiveLinkField(), 624);
  // The Game has no place among tables 0 to 43; its group id is -1 held in an unsigned value, so
  // it reads back as 4294967295.
  EXPECT_EQ(db.GetGameTypeGroup()->GetGroupId(), static_cast<uint32_t>(-1));
  EXPECT_EQ(db.GetTableByIndex(34)->GetTypeGroup()->GetGroupId(), 34u);
  EXPECT_EQ(db.GetSchemaVersion(), 199);
  EXPECT_EQ(db.GetDataVersion(), 199);
}

TEST(GameDatabase, EmptyGameHasItsChildrenAndDefaults) {
  TPellucineGame db;
  TPellucineObject* game = db.GetGameObject();
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->GetObjectId(), 1);
  EXPECT_EQ(game->GetTableIndex(), -1);
  EXPECT_FALSE(db.IsModified());
  EXPECT_FALSE(db.HasFileName());

  ASSERT_EQ(db.GetObjectCount(eLanguages), 1);
  std::vector<TPellucineObject*> languages = Linked(game, fid::GameLanguages, false);
  ASSERT_EQ(languages.size(), 1u);
  EXPECT_EQ(game->GetLinkedObject(fid::GameStandardLanguage), languages[0]);
  // The standard language is a plain reference to the object that the GameLanguages list already
  // holds, so this link must not be a child link. The loading object has no such list and hangs on
  // its own link as a child.
  EXPECT_FALSE(game->GetLink(fid::GameStandardLanguage).IsChild());
  EXPECT_TRUE(game->GetLink(fid::GameLoading).IsChild());
  EXPECT_EQ(db.GetObjectCount(eLoadings), 1);
  EXPECT_EQ(game->GetLinkedObject(fid::GameLoading)->GetTableIndex(), eLoadings);

  std::vector<TPellucineObject*> classes = Linked(game, fid::GameInterfaceClasses, true);
  const char* expected[] = {"MainInterface", "Inventory", "SecondaryInterface", "OptionsInterface",
                            "Miscellaneous"};
  ASSERT_EQ(classes.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(ToUtf8(classes[i]->GetString(fid::InterfaceClassName)), expected[i]);
    // Order numbers must rise strictly. Sorting alone would also accept two classes with the same
    // number, which would leave their sequence undecided.
    if (i > 0) {
      EXPECT_GT(classes[i]->GetOrder(), classes[i - 1]->GetOrder());
    }
  }
  EXPECT_EQ(db.GetObjectCount(eInterfaceClasses), 5);

  // GameId: the decimal text of a non-negative number.
  const std::string id = ToUtf8(game->GetString(fid::GameId));
  ASSERT_FALSE(id.empty());
  // A minus sign or a space fails here as well, as only the ten digits are accepted.
  EXPECT_EQ(id.find_first_not_of("0123456789"), std::string::npos);
  // A leading zero is accepted for the single digit alone: "0" and "17" pass, "017" does not.
  EXPECT_TRUE(id == "0" || id[0] != '0');

  // The new-object values; the state values are not applied to the Game.
  EXPECT_EQ(game->GetInt(fid::GameCursorHorizontalScrollDistance), 5);
  EXPECT_EQ(game->GetInt(fid::GameMovieComposedFiles), 2);
  EXPECT_EQ(game->GetInt(fid::GameLeftClickBehaviour), 1);
  EXPECT_EQ(*game->GetPoint(fid::GameWindowResolution), TPoint(640, 480));
  EXPECT_EQ(game->GetInt(fid::GameTextSpeed), -1);
}

TEST(GameDatabase, SecondGameDatabaseSharesTheNamesAndHasTheSameSchema) {
  TPellucineGame first;
  // Counted after the first database has registered its names, so any name added by the second
  // constructor would change the number.
  const int32_t names = GetXMLNameCount();
  TPellucineGame second;
  EXPECT_EQ(GetXMLNameCount(), names);
  EXPECT_EQ(names, 910);
  EXPECT_NE(first.GetInstanceNumber(), second.GetInstanceNumber());
  // Index -1 is the Game's own group and 0 to 43 are the tables, which makes 45 groups to compare.
  for (int32_t index = -1; index < 44; ++index) {
    const TTypeGroup* a = first.GetTableTypeGroup(index);
    const TTypeGroup* b = second.GetTableTypeGroup(index);
    // Must hold before the inner loop, which uses one index for the field lists of both groups.
    ASSERT_EQ(a->GetFields().size(), b->GetFields().size()) << index;
    for (size_t i = 0; i < a->GetFields().size(); ++i) {
      EXPECT_EQ(a->GetFields()[i]->GetId(), b->GetFields()[i]->GetId());
      EXPECT_EQ(a->GetFields()[i]->GetOffset(), b->GetFields()[i]->GetOffset());
    }
    EXPECT_EQ(a->GetInlineSize(), b->GetInlineSize());
  }
}

// A snapshot of the whole schema that can be compared with ==. Each group adds one vector to
// fields, with three numbers per descriptor (id, offset, flags), and two entries to sizes, inline
// before external. Being plain values, a snapshot stays valid after BuildSchema replaces the
// descriptors.
struct TLayout {
  std::vector<std::vector<int32_t>> fields;
  std::vector<uint32_t> sizes;
  bool operator==(const TLayout&) const = default;
};

TLayout LayoutOf(const TPellucineGame& db) {
  TLayout layout;
  for (int32_t index = -1; index < 44; ++index) {
    const TTypeGroup* g = db.GetTableTypeGroup(index);
    std::vector<int32_t> fields;
    for (const auto& d : g->GetFields()) {
      fields.push_back(d->GetId());
      fields.push_back(d->GetOffset());
      // Packs both flags into one number: 0 is inline and absent, 1 inline and present, 2 external
      // and absent, 3 external and present. A field that only changes its storage therefore still
      // makes two layouts differ.
      fields.push_back(d->IsExternal() * 2 + d->IsPresent());
    }
    layout.fields.push_back(fields);
    layout.sizes.push_back(g->GetInlineSize());
    layout.sizes.push_back(g->GetExternalSize());
  }
  return layout;
}

TEST(GameDatabase, SchemaRebuildsForAnOlderVersionAndBack) {
  TPellucineGame db;
  // Taken from the schema the constructor built, so the rebuilds below are measured against a
  // fresh database and not against another rebuild.
  const TLayout built = LayoutOf(db);
  db.BuildSchema(199);
  EXPECT_TRUE(LayoutOf(db) == built);

  db.BuildSchema(150);
  EXPECT_EQ(db.GetSchemaVersion(), 150);
  const TFieldDescriptor* retired = db.GetGameTypeGroup()->FindField(fid::GameRightMouseClick);
  ASSERT_NE(retired, nullptr);
  EXPECT_TRUE(retired->IsExternal());
  EXPECT_TRUE(retired->IsPresent());
  // A field newer than the build version keeps its descriptor and is merely marked as not present.
  // A retired field behaves differently: at 199 it has no descriptor at all, which the last check
  // of this test confirms.
  EXPECT_FALSE(db.GetGameTypeGroup()->FindField(fid::GameLeftClickBehaviour)->IsPresent());
  EXPECT_FALSE(LayoutOf(db) == built);

  db.BuildSchema(199);
  EXPECT_TRUE(LayoutOf(db) == built);
  EXPECT_EQ(db.GetGameTypeGroup()->FindField(fid::GameRightMouseClick), nullptr);
}

// Objects that live across a rebuild get an external block of the new
// layout, and the values of the old one are destroyed with the descriptors
// that placed them (the leak checker sees any string or list left behind).
TEST(GameDatabase, ObjectsKeepUsableExternalBlocksAcrossRebuilds) {
  TPellucineGame db;
  TPellucineObject* game = db.GetGameObject();
  // Made before the rebuild to 150, while text is made after it. The test so covers objects that
  // live through a schema change and objects created under the older schema.
  TPellucineObject* other = New(db, eTexts);
  db.BuildSchema(150);
  ASSERT_TRUE(game->HasExternalFields());
  EXPECT_TRUE(game->SetInt(fid::GameRightMouseClick, 3, ENotifyMode::Never));
  EXPECT_EQ(game->GetInt(fid::GameRightMouseClick), 3);
  // TextAll (a link list up to 167) lives in the external block at 150.
  TPellucineObject* text = New(db, eTexts);
  ASSERT_TRUE(text->HasExternalFields());
  EXPECT_TRUE(text->SetLink(fid::TextAll, other->GetIdLink(), false));
  EXPECT_EQ(text->GetLinkCount(fid::TextAll), 1);
  db.BuildSchema(160);
  EXPECT_EQ(text->GetLinkCount(fid::TextAll), 0);  // a fresh block
  // Links again at 160, where TextAll is still external, so that the step to 199 has a filled list
  // to destroy and not just an empty one.
  EXPECT_TRUE(text->SetLink(fid::TextAll, other->GetIdLink(), false));
  db.BuildSchema(199);
  EXPECT_FALSE(game->HasExternalFields());
  EXPECT_FALSE(text->HasExternalFields());
  // By now game and text have lost their external blocks, so this call has to cope with objects
  // that own none.
  db.FreeAllExternalFields();
}

TEST(GameDatabase, GamesMadeWithinOneSecondShareTheirId) {
  // Making two games can take most of a second on a loaded machine under the
  // sanitizers; enough attempts that one falls within a second.
  for (int attempt = 0; attempt < 20; ++attempt) {
    // Read before both games are made and compared again afterwards. If the second is unchanged,
    // both constructors ran inside it and their ids must be equal; otherwise the attempt proves
    // nothing and is repeated.
    const std::time_t before = std::time(nullptr);
    TPellucineGame first;
    TPellucineGame second;
    if (std::time(nullptr) != before) continue;  // a second boundary passed
    EXPECT_EQ(first.GetGameObject()->GetString(fid::GameId), second.GetGameObject()->GetString(fid::GameId));
    return;
  }
  // Running out of attempts says nothing about the ids, so the test is skipped instead of failed.
  GTEST_SKIP() << "every attempt crossed a second boundary";
}

TEST(GameDatabase, AskingForAForeignFieldLogsIt) {
  TPellucineGame db;
  TPellucineObject* variable = New(db, eScriptVariables);
  ASSERT_NE(variable, nullptr);
  // The log level and the capture have to be in place before the lookup, because the message is
  // written while GetFieldKind runs.
  TLogLevelScope level(2);
  TLogCapture log;
  // A field of another table yields kind -1 as well as the log line; the caller gets an ordinary
  // return value.
  EXPECT_EQ(variable->GetFieldKind(fid::ScriptScript), -1);
  EXPECT_TRUE(log.Contains("Tried to access invalid field. Field ScriptScript (id: 652) does not exist in "
                           "table ScriptVariable (id: 693)."))
      << log.Text();
}

// Reads a field as the text form the schema tables use for plain values.
std::string ValueText(const TPellucineObject* o, const TFieldSpec& f) {
  switch (f.kind) {
    case eSpecBool: return o->GetBool(f.fieldId) ? "true" : "false";
    case eSpecInt: return std::to_string(o->GetInt(f.fieldId));
    case eSpecString: return ToUtf8(o->GetString(f.fieldId));
    case eSpecPoint: {
      const TPoint* p = o->GetPoint(f.fieldId);
      // The text is compared exactly with the schema's default, so the blank after the comma
      // matters: a point of 640 and 480 must read "(640, 480)".
      return "(" + std::to_string(p->x) + ", " + std::to_string(p->y) + ")";
    }
    // Floats end here too. The start-value test compares them as numbers before it would call this
    // function, since their text form need not match the schema's.
    default: return "?";
  }
}

// Every plain start value of the schema tables, read back from a new object
// of each table: an independent check of every callback's kinds and values.
TEST(GameDatabase, NewObjectsHaveTheStartValuesOfTheirTables) {
  TPellucineGame db;
  for (int32_t index = 0; index < 44; ++index) {
    if (index == eActions) continue;  // depends on the parent
    const TTableSpec* spec = GetTableSpec(index);
    SCOPED_TRACE(spec->pluralName);
    // Two objects of the same table, one made with notification and one without. Comparing them
    // separates the values set at creation from those that the state callback adds.
    TPellucineObject* full = New(db, index, nullptr, -1, true);
    TPellucineObject* bare = New(db, index, nullptr, -1, false);
    ASSERT_NE(full, nullptr);
    for (const TFieldSpec& f : spec->Fields()) {
      // Rows without a plain default have nothing to compare.
      if (!f.defaultValue || f.defaultSource == eSpecNoDefault) continue;
      if (f.kind == eSpecFloat) {
        // The default is stored as text and parsed here; the comparison allows the small rounding
        // differences of float values.
        EXPECT_FLOAT_EQ(full->GetFloat(f.fieldId), std::strtof(f.defaultValue, nullptr)) << f.name;
        continue;
      }
      EXPECT_EQ(ValueText(full, f), f.defaultValue) << f.name;
      // Without notification only the new-object values are set; the
      // state fields keep the kind's initial value.
      if (f.defaultSource == eSpecState && f.fieldId != fid::InterfaceVisible) {
        // Integers start at -1 and points at (0, 0); anything else is taken to be a bool. A state
        // default of another kind, such as a string, would need its own case here.
        // InterfaceVisible is exempt from this check.
        const char* initial = f.kind == eSpecInt ? "-1" : f.kind == eSpecPoint ? "(0, 0)" : "false";
        EXPECT_EQ(ValueText(bare, f), initial) << f.name;
      }
    }
  }
  TPellucineObject* container = New(db, eParticleContainers);
  EXPECT_EQ(container->GetFloat(fid::ParticleContainerCameraZoom), 2.0f / 3.0f);
  TPellucineObject* shader = New(db, eShaders);
  // rfind with start position 0 can match at the very beginning only, so the result 0 means that
  // the text starts with this prefix. A shader with even one character before it gives npos.
  EXPECT_EQ(ToUtf8(shader->GetString(fid::ShaderFS)).rfind("#ifdef GL_ES", 0), 0u);
  EXPECT_EQ(ToUtf8(shader->GetString(fid::ShaderVS)).rfind("#ifdef GL_ES", 0), 0u);
  // This counts the bytes of the UTF-8 text, so a letter outside ASCII would add more than one.
  EXPECT_EQ(ToUtf8(New(db, eFonts)->GetString(fid::FontAlphabet)).size(), 62u);
}

TEST(GameDatabase, NewCharacterOwnsATextAndAnOutfitWithEightAnimations) {
  TPellucineGame db;
  TPellucineObject* character = New(db, eCharacters, db.GetGameObject(), fid::GameCharacterLinks);
  ASSERT_NE(character, nullptr);
  TPellucineObject* name = character->GetLinkedObject(fid::CharacterName);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->GetTableIndex(), eTexts);
  std::vector<TPellucineObject*> outfits = Linked(character, fid::CharacterOutfits, false);
  ASSERT_EQ(outfits.size(), 1u);
  // The current outfit must be the very object in the outfit list, not a second outfit made for
  // the link.
  EXPECT_EQ(character->GetLinkedObject(fid::CharacterCurrentOutfit), outfits[0]);
  EXPECT_TRUE(character->GetBool(fid::CharacterScale));
  // Four directions for walking and four for standing make eight; the talk list stays empty, as
  // checked below.
  EXPECT_EQ(db.GetObjectCount(eAnimations), 8);

  const TPellucineObject* outfit = outfits[0];
  EXPECT_EQ(outfit->GetLinkCount(fid::OutfitTalkAnimations), 0);
  // Direction and name of each animation in the sequence of their order numbers, which at creation
  // is front, back, left, right and not ascending by direction.
  const std::pair<int32_t, const char*> expected[] = {{270, "front"}, {90, "back"}, {180, "left"}, {0, "right"}};
  for (int32_t field : {fid::OutfitWalkAnimations, fid::OutfitStandingAnimations}) {
    std::vector<TPellucineObject*> animations = Linked(outfit, field, true);
    ASSERT_EQ(animations.size(), 4u) << field;
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(animations[i]->GetInt(fid::AnimationDirection), expected[i].first);
      EXPECT_EQ(Name(animations[i]), expected[i].second);
      EXPECT_EQ(animations[i]->GetInt(fid::AnimationPause), 20);
      EXPECT_EQ(animations[i]->GetParent(), outfit);
    }
  }
  // The state callback ran for the character (notify set), not for its children.
  EXPECT_TRUE(character->GetBool(fid::CharacterActive));
}

TEST(GameDatabase, NewObjectsOwnTheirChildren) {
  TPellucineGame db;
  TPellucineObject* part = New(db, eDialogParts);
  const int32_t fields[] = {fid::DialogPartText, fid::DialogPartAnswerText, fid::DialogPartAltText};
  std::vector<const TPellucineObject*> texts;
  for (int32_t field : fields) {
    const TPellucineObject* text = part->GetLinkedObject(field);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetTableIndex(), eTexts);
    EXPECT_TRUE(part->GetLink(field).IsChild());
    // Compares each text with those found before it, so that no two of the three links share an
    // object.
    for (const TPellucineObject* other : texts) EXPECT_NE(other, text);
    texts.push_back(text);
  }
  EXPECT_TRUE(part->GetBool(fid::DialogPartAvailable));
  EXPECT_EQ(part->GetInt(fid::DialogPartReturn), 0);

  TPellucineObject* areaAction = New(db, eAreaActions);
  TPellucineObject* action = areaAction->GetLinkedObject(fid::AreaActionAction);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->GetTableIndex(), eActions);
  // The execution type of a new action depends on where it is made: 29 under an area action, 6 in
  // the action list of an object, and -1 without a parent.
  EXPECT_EQ(action->GetInt(fid::ActionExecutionType), 29);
  EXPECT_TRUE(areaAction->GetLink(fid::AreaActionCharacter).IsAny());

  TPellucineObject* button = New(db, eButtons);
  EXPECT_EQ(button->GetLinkedObject(fid::ButtonName)->GetTableIndex(), eTexts);
  EXPECT_EQ(button->GetLinkedObject(fid::ButtonConjunction)->GetTableIndex(), eTexts);
  EXPECT_EQ(button->GetLinkedObject(fid::ButtonActiveSprite)->GetTableIndex(), eSprites);
  EXPECT_EQ(button->GetLinkedObject(fid::ButtonInactiveSprite)->GetTableIndex(), eSprites);
  EXPECT_EQ(button->GetInt(fid::ButtonType), 4);

  TPellucineObject* cursor = New(db, eCursors);
  for (int32_t field : {fid::CursorActiveAnimation, fid::CursorInactiveAnimation}) {
    const TPellucineObject* animation = cursor->GetLinkedObject(field);
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->GetInt(fid::AnimationNumberOfLoops), 1);
  }
  for (int32_t table : {eScenes, eObjects}) {
    const TPellucineObject* owner = New(db, table);
    // The two tables keep their name text under different fields, so the field is chosen by the
    // owner's table.
    const TPellucineObject* text = owner->GetLinkedObject(table == eScenes ? fid::SceneName : fid::ObjectName);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetTableIndex(), eTexts);
  }
  EXPECT_EQ(New(db, eCommentSetEntries)->GetLinkedObject(fid::CommentSetEntryText)->GetTableIndex(), eTexts);
  // A new scene made without notification keeps the kind defaults of its
  // state fields.
  EXPECT_EQ(New(db, eScenes, nullptr, -1, false)->GetInt(fid::SceneBrightness), -1);
}

TEST(GameDatabase, NewActionFollowsItsParent) {
  TPellucineGame db;
  TPellucineObject* game = db.GetGameObject();
  TPellucineObject* character = New(db, eCharacters);
  TPellucineObject* object = New(db, eObjects);

  // The outcome depends on the parent's table and also on the link field. A character's action
  // gets the name "Action", an object's action gets an execution type instead, and under the Game
  // the field decides.
  TPellucineObject* ofCharacter = New(db, eActions, character, fid::CharacterActions);
  EXPECT_EQ(Name(ofCharacter), "Action");
  TPellucineObject* ofObject = New(db, eActions, object, fid::ObjectActions);
  EXPECT_EQ(ofObject->GetInt(fid::ActionExecutionType), 6);
  EXPECT_NE(Name(ofObject), "Action");
  // The same parent as GameActions below, but the start and right-click links name their action
  // while the list does not.
  EXPECT_EQ(Name(New(db, eActions, game, fid::GameStartAction)), "Action");
  EXPECT_EQ(Name(New(db, eActions, game, fid::GameRightClickAction)), "Action");
  TPellucineObject* ofGame = New(db, eActions, game, fid::GameActions);
  EXPECT_NE(Name(ofGame), "Action");
  EXPECT_EQ(ofGame->GetInt(fid::ActionExecutionType), -1);
  // Without a parent nothing is set: the kind default stays.
  TPellucineObject* loose = New(db, eActions);
  EXPECT_NE(Name(loose), "Action");
  EXPECT_EQ(loose->GetInt(fid::ActionExecutionType), -1);
}

TEST(GameDatabase, NewInterfaceTakesTheFirstInterfaceClass) {
  TPellucineGame db;
  TPellucineObject* game = db.GetGameObject();
  std::vector<TPellucineObject*> classes = Linked(game, fid::GameInterfaceClasses, true);
  ASSERT_EQ(classes.size(), 5u);
  // Move the last class to the front: the first by order number is taken.
  ASSERT_TRUE(db.MoveObject(TPelObjRef::FromPointer(classes[4]), EMoveKind::ToStart));
  // Made after the move, so the class must be picked by the current order numbers; the list
  // position at creation would give classes[0].
  TPellucineObject* iface = New(db, eInterfaces, game, fid::GameInterfaces);
  EXPECT_EQ(iface->GetLinkedObject(fid::InterfaceInterfaceClass), classes[4]);
  // The interface only refers to its class, which still belongs to the Game's list.
  EXPECT_FALSE(iface->GetLink(fid::InterfaceInterfaceClass).IsChild());
  EXPECT_TRUE(iface->GetBool(fid::InterfaceVisible));

  // Clearing the list also removes the class objects themselves, as the count of 0 shows. The next
  // interface then finds no class to take, and its link stays empty.
  game->ClearLinkList(fid::GameInterfaceClasses);
  EXPECT_EQ(db.GetObjectCount(eInterfaceClasses), 0);
  EXPECT_TRUE(New(db, eInterfaces)->GetLink(fid::InterfaceInterfaceClass).IsEmpty());
}

TEST(GameDatabase, FixUpOrdersOutfitAnimationsByDirection) {
  TPellucineGame db;
  TPellucineObject* outfit = New(db, eOutfits);
  // A new outfit comes with four walk animations; they are removed so that just the three rows
  // below are sorted.
  outfit->ClearLinkList(fid::OutfitWalkAnimations);
  struct Row {
    int32_t direction, order;
  };
  // The pass sorts by direction first and by old order second. Old order alone would give 2, 5, 7
  // and put direction 90 in the middle; the expected result has both animations of direction 0 in
  // front, with 2 before 7.
  const Row rows[] = {{90, 5}, {0, 7}, {0, 2}};
  std::vector<TPellucineObject*> walk;
  for (const Row& r : rows) {
    TPellucineObject* a = New(db, eAnimations, outfit, fid::OutfitWalkAnimations);
    a->SetInt(fid::AnimationDirection, r.direction, ENotifyMode::Never);
    // Replaces the order number given at creation, so the sequence in the list and the order
    // numbers disagree before the pass.
    a->SetOrder(r.order);
    walk.push_back(a);
  }
  EXPECT_TRUE(db.FixUpAfterLoad());
  EXPECT_EQ(walk[2]->GetOrder(), 0);  // direction 0, old order 2
  EXPECT_EQ(walk[1]->GetOrder(), 1);  // direction 0, old order 7
  EXPECT_EQ(walk[0]->GetOrder(), 2);  // direction 90

  // The standing list is numbered on its own: right 0, back 1, left 2, front 3.
  std::vector<TPellucineObject*> standing = Linked(outfit, fid::OutfitStandingAnimations, false);
  ASSERT_EQ(standing.size(), 4u);
  // The list was read without sorting, so the indices still follow creation: front 270, back 90,
  // left 180, right 0. Ranked by direction they get 3, 1, 2 and 0.
  EXPECT_EQ(standing[0]->GetOrder(), 3);
  EXPECT_EQ(standing[1]->GetOrder(), 1);
  EXPECT_EQ(standing[2]->GetOrder(), 2);
  EXPECT_EQ(standing[3]->GetOrder(), 0);
}

TEST(GameDatabase, FixUpNamesItemAnimationsAfterTheirItems) {
  TPellucineGame db;
  TPellucineObject* game = db.GetGameObject();
  // An item without an animation, which the pass has to step over without failing.
  TPellucineObject* plain = New(db, eObjects, game, fid::GameItems);
  plain->SetName(std::u16string(u"Key"));
  TPellucineObject* named = New(db, eObjects, game, fid::GameItems);
  named->SetName(std::u16string(u"Lamp"));
  TPellucineObject* lampAnimation = New(db, eAnimations, named, fid::ObjectAnimation);
  lampAnimation->SetName(std::u16string(u"Lamp"));

  // The flag is cleared after the setup, so that its value afterwards tells about the pass alone.
  db.SetModified(false);
  EXPECT_TRUE(db.FixUpAfterLoad());
  EXPECT_FALSE(db.IsModified());  // nothing to rename, the item without animation skipped

  // Now the names differ, so the pass must copy the item's name to the animation and mark the game
  // as modified. The flag is cleared once more so that this rename does not count.
  lampAnimation->SetName(std::u16string(u"old"));
  db.SetModified(false);
  EXPECT_TRUE(db.FixUpAfterLoad());
  EXPECT_EQ(Name(lampAnimation), "Lamp");
  EXPECT_TRUE(db.IsModified());
}

TEST(GameDatabase, InitEmptyGameStartsOver) {
  TPellucineGame db;
  // A new scene brings its own name text, so the check for zero texts below also covers children
  // of removed objects.
  New(db, eScenes, db.GetGameObject(), fid::GameSceneLinks);
  db.GetGameObject()->SetName(std::u16string(u"Demo"));
  ASSERT_TRUE(db.InitEmptyGame());
  EXPECT_EQ(db.GetObjectCount(eScenes), 0);
  EXPECT_EQ(db.GetObjectCount(eTexts), 0);
  EXPECT_EQ(db.GetObjectCount(eLanguages), 1);
  EXPECT_EQ(db.GetObjectCount(eInterfaceClasses), 5);
  // The Game object is fetched again after the reset; a pointer kept from before is not relied on.
  EXPECT_EQ(db.GetGameObject()->GetLinkCount(fid::GameSceneLinks), 0);
  // Both the table and the link list must hold five classes. Leftovers of the first game would
  // raise the table count, and missing links would lower this one.
  EXPECT_EQ(db.GetGameObject()->GetLinkCount(fid::GameInterfaceClasses), 5);
  EXPECT_FALSE(db.IsModified());
}

}  // namespace
