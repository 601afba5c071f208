/*
 * Holds the static schema data to fixed expectations: the id-to-name dictionary, the table
 * registry, the field rows of each table and the default shader texts. The dictionary is checked
 * first on its own, and the later tests use GetFieldNameById to prove that tables and fields carry
 * the names registered for their ids. General rules are run over all rows, while hand-written
 * samples pin exact values, so a deliberate schema change usually means updating counts and
 * samples here too. Tables are numbered 0 to 43, and the Game table stands apart at index -1.
 */
#include "database/internal/SchemaData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The accepted kinds are 0 to 20 with gaps at 5 and 19, which no field row may use.
bool IsKnownKind(int kind) {
  return kind >= 0 && kind <= 20 && kind != 5 && kind != 19;
}

bool IsLinkKind(int kind) { return kind == eSpecLink || kind == eSpecLinkList; }

// Searches one table's rows in order and reports the 1-based place, so the first row gives 1. When
// nothing matches, position keeps its old value. The result points into the data behind
// GetTableFieldSpecs, so that call has to hand out a view of lasting storage and not a copy.
const TFieldSpec* FindSpec(int tableIndex, int fieldId, int* position = nullptr) {
  auto specs = GetTableFieldSpecs(tableIndex);
  for (size_t i = 0; i < specs.size(); ++i) {
    if (specs[i].fieldId == fieldId) {
      if (position) *position = static_cast<int>(i) + 1;
      return &specs[i];
    }
  }
  return nullptr;
}

// Building a std::string from a null pointer is undefined, so null becomes a visible marker. It
// also keeps null distinct from an empty text in comparisons.
std::string OrEmpty(const char* text) { return text ? text : "<null>"; }

// ---------------------------------------------------------------- dictionary

TEST(SchemaDataFieldNames, ConsecutiveIdsAndUniqueNames) {
  auto entries = GetFieldNameEntries();
  ASSERT_EQ(entries.size(), 811u);
  std::set<std::string> names;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Ids run without gaps from 100: entry 0 has id 100 and entry 810, the last of 811, has id
    // 910.
    EXPECT_EQ(entries[i].id, static_cast<int>(100 + i));
    // ASSERT ends the test here, before strlen and the character loop could follow a null pointer.
    ASSERT_NE(entries[i].name, nullptr);
    ASSERT_GT(std::strlen(entries[i].name), 0u) << entries[i].id;
    for (const char* p = entries[i].name; *p; ++p) {
      // Explicit ASCII ranges keep the result independent of the locale, which isalnum would not.
      bool ok = (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9');
      EXPECT_TRUE(ok) << "id " << entries[i].id << " name " << entries[i].name;
    }
    EXPECT_TRUE(names.insert(entries[i].name).second) << "duplicate " << entries[i].name;
  }
}

// Probes both ends of the range and a few ids between. Ids 99 and 911 lie just outside 100 to 910
// and must give an empty string, not null, since EXPECT_STREQ tells the two apart.
TEST(SchemaDataFieldNames, LookUpById) {
  struct Case {
    int id;
    const char* name;
  };
  const Case cases[] = {
      {99, ""},
      {100, "PellucineAdventure"},
      {101, "Scenes"},
      {116, "Game"},
      {122, "FixtureScreen"},
      {209, "Text"},
      {389, "InterfaceTextOnScreen"},
      {500, "AnimationWaiting"},
      {540, "VerticalLetterSpacing"},
      {761, "TextTextLanguages"},
      {827, "AudioBus"},
      {828, "AudioBusses"},
      {909, "ActionPartDisabled"},
      {910, "PellucineAdventureMax"},
      {911, ""},
      {-1, ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(GetFieldNameById(c.id), c.name) << c.id;
}

// ------------------------------------------------------------------ registry

TEST(SchemaDataRegistry, TablesAgreeWithDictionary) {
  auto tables = GetTableSpecs();
  ASSERT_EQ(tables.size(), 44u);
  for (size_t i = 0; i < tables.size(); ++i) {
    const TTableSpec& t = tables[i];
    EXPECT_EQ(t.index, static_cast<int>(i));
    // Compares addresses: looking a table up by index must return the very row of the registry,
    // not an equal copy.
    EXPECT_EQ(GetTableSpec(static_cast<int>(i)), &t);
    ASSERT_NE(t.pluralName, nullptr);
    EXPECT_STREQ(GetFieldNameById(t.pluralNameId), t.pluralName);
    EXPECT_STREQ(GetFieldNameById(t.singularNameId), t.singularName);
    // The enumerator name is the plural with an "e" in front, so "Scenes" needs "eScenes". OrEmpty
    // turns a null name into a failed comparison.
    EXPECT_EQ(OrEmpty(t.enumName), std::string("e") + t.pluralName);
    EXPECT_LE(t.storageClass, 2);
    // Only five tables have their singular name registered one id below the plural.
    const bool singularBelow = i == 24 || i == 25 || i == 26 || i == 37 || i == 38;
    if (singularBelow) {
      // For example, ActiveTexts has plural id 532 and singular id 531.
      EXPECT_EQ(t.singularNameId, t.pluralNameId - 1) << t.pluralName;
    } else {
      // Elsewhere the singular id is higher, though not always by one: Scenes has 101 and 129.
      EXPECT_GT(t.singularNameId, t.pluralNameId) << t.pluralName;
    }
    EXPECT_EQ(t.flag, (i == 18 || i == 21) ? 1 : 0) << t.pluralName;
  }
  // Index 44 is one past the last table and -2 is one below the Game table. Both lookups must
  // return null, and asking for the fields of table 44 must give an empty range.
  EXPECT_EQ(GetTableSpec(44), nullptr);
  EXPECT_EQ(GetTableSpec(-2), nullptr);
  EXPECT_TRUE(GetTableFieldSpecs(44).empty());
}

// The Game table is reached through index -1 and isn't part of GetTableSpecs. It has a singular
// name only, so its plural and enumerator names are null.
TEST(SchemaDataRegistry, GameTable) {
  const TTableSpec* game = GetTableSpec(-1);
  ASSERT_NE(game, nullptr);
  EXPECT_EQ(game->index, -1);
  EXPECT_EQ(game->singularNameId, 116);
  EXPECT_STREQ(game->singularName, "Game");
  EXPECT_EQ(game->pluralName, nullptr);
  EXPECT_EQ(game->enumName, nullptr);
  EXPECT_EQ(game->storageClass, 2);
  EXPECT_EQ(game->firstVersion, -1);
  EXPECT_EQ(game->endVersion, -1);
  EXPECT_EQ(game->firstSaveVersion, -1);
  EXPECT_EQ(game->endSaveVersion, -1);
  EXPECT_EQ(game->activeLinkField, -1);
}

TEST(SchemaDataRegistry, SampleRows) {
  struct Case {
    int index;
    const char* plural;
    int pluralId;
    int singularId;
    int storageClass;
    int first, end, saveFirst, saveEnd;
    int activeLink;
  };
  // The numbers after the storage class are the first and end version, then the first and end
  // savegame version, then the active link field. A value of -1 means that none is set.
  const Case cases[] = {
      {0, "Characters", 105, 148, 2, -1, -1, -1, -1, -1},
      {1, "Interfaces", 102, 137, 2, 1, -1, 100, -1, -1},
      {4, "Scenes", 101, 129, 2, 1, -1, 43, -1, -1},
      {15, "Cursors", 225, 226, 0, 15, -1, -1, -1, -1},
      {19, "TextLanguages", 254, 255, 0, 23, 165, -1, -1, -1},
      {21, "Loadings", 351, 352, 0, 26, -1, -1, -1, -1},
      {24, "ActiveTexts", 532, 531, 1, -1, -1, -1, -1, 624},
      {25, "ActiveActions", 534, 533, 1, -1, -1, -1, -1, 625},
      {26, "ActiveAnimations", 536, 535, 1, -1, -1, -1, -1, 626},
      {34, "ScriptVariables", 692, 693, 1, -1, -1, 133, -1, -1},
      {35, "Models", 704, 705, 2, 140, 143, 140, 145, -1},
      {37, "AudioBusses", 828, 827, 2, 184, -1, -1, -1, -1},
      {43, "Components", 897, 898, 2, 197, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    const TTableSpec* t = GetTableSpec(c.index);
    ASSERT_NE(t, nullptr);
    SCOPED_TRACE(c.plural);
    EXPECT_STREQ(t->pluralName, c.plural);
    EXPECT_EQ(t->pluralNameId, c.pluralId);
    EXPECT_EQ(t->singularNameId, c.singularId);
    EXPECT_EQ(t->storageClass, c.storageClass);
    EXPECT_EQ(t->firstVersion, c.first);
    EXPECT_EQ(t->endVersion, c.end);
    EXPECT_EQ(t->firstSaveVersion, c.saveFirst);
    EXPECT_EQ(t->endSaveVersion, c.saveEnd);
    EXPECT_EQ(t->activeLinkField, c.activeLink);
  }
  // Covers the tables not sampled above: only 24, 25 and 26 may name an active link field.
  for (const TTableSpec& t : GetTableSpecs()) {
    if (t.index < 24 || t.index > 26) {
      EXPECT_EQ(t.activeLinkField, -1) << t.pluralName;
    }
  }
}

TEST(SchemaDataRegistry, ConstructionOrderStartsWithLoadings) {
  auto order = GetTableConstructionOrder();
  ASSERT_EQ(order.size(), 44u);
  // The expected order is 21, then 0 to 20, then 22 to 43. Table 21 is left out of the loop so
  // that it doesn't appear twice.
  std::vector<int> expected = {21};
  for (int i = 0; i < 44; ++i) {
    if (i != 21) expected.push_back(i);
  }
  EXPECT_EQ(std::vector<int>(order.begin(), order.end()), expected);
}

// ------------------------------------------------------------- field specs

TEST(SchemaDataFields, CountsPerTable) {
  // Adding or removing a field row means changing both the table's count here and the total below,
  // as well as the 640 in EveryRowIsConsistent.
  const std::map<int, size_t> counts = {
      {-1, 158}, {0, 57}, {1, 28}, {2, 31}, {3, 19}, {4, 30}, {5, 3},  {6, 37},  {7, 4},
      {8, 9},    {9, 24}, {10, 10}, {11, 2}, {12, 16}, {13, 1}, {14, 2}, {15, 5}, {16, 2},
      {17, 36},  {18, 0}, {19, 3},  {20, 7}, {21, 4},  {22, 56}, {23, 6}, {24, 13}, {25, 7},
      {26, 16},  {27, 2}, {28, 5},  {29, 2}, {30, 2},  {31, 1},  {32, 2}, {33, 3},  {34, 5},
      {35, 2},   {36, 3}, {37, 7},  {38, 3}, {39, 3},  {40, 3},  {41, 6}, {42, 2},  {43, 3},
  };
  // 44 tables plus the Game table. A std::map silently drops a repeated key, so this size check
  // catches a table listed twice above.
  ASSERT_EQ(counts.size(), 45u);
  size_t total = 0;
  for (const auto& [index, count] : counts) {
    EXPECT_EQ(GetTableFieldSpecs(index).size(), count) << "table " << index;
    total += GetTableFieldSpecs(index).size();
  }
  EXPECT_EQ(total, 640u);
}

TEST(SchemaDataFields, EveryRowIsConsistent) {
  // Ids 100 and 910 are the first and last dictionary entries. They name neither a table nor a
  // field, so they are reserved here along with the table names.
  std::set<int> tableNameIds = {100, 910};
  for (int i = -1; i < 44; ++i) {
    const TTableSpec* t = GetTableSpec(i);
    tableNameIds.insert(t->singularNameId);
    // A table without a plural name must not add its negative id, which would push the count above
    // 91.
    if (t->pluralNameId >= 0) tableNameIds.insert(t->pluralNameId);
  }
  // Two reserved ids, two names for each of the 44 tables and one for the Game table: 2 + 88 + 1 =
  // 91. A smaller size means that two tables share a name id.
  EXPECT_EQ(tableNameIds.size(), 91u);

  std::map<int, int> owner;
  for (int i = -1; i < 44; ++i) {
    for (const TFieldSpec& f : GetTableFieldSpecs(i)) {
      SCOPED_TRACE(OrEmpty(f.name));
      EXPECT_STREQ(GetFieldNameById(f.fieldId), f.name);
      // The range leaves out the reserved ids 100 and 910 at either end of the dictionary.
      EXPECT_GE(f.fieldId, 101);
      EXPECT_LE(f.fieldId, 909);
      // A comment set lists its entries under the entry table's own name.
      const bool tableNameAsField = i == 16 && f.fieldId == 557;
      // count on a set gives 0 or 1, so this demands that the one exception really is a table name
      // and that no other field id is.
      EXPECT_EQ(tableNameIds.count(f.fieldId), tableNameAsField ? 1u : 0u);
      // Each field id belongs to exactly one table.
      auto [it, inserted] = owner.emplace(f.fieldId, i);
      // emplace keeps the first owner when the id is already present, so the message can name the
      // table that had it before.
      EXPECT_TRUE(inserted) << "also in table " << it->second;
      EXPECT_TRUE(IsKnownKind(f.kind));
      if (IsLinkKind(f.kind)) {
        // A link may leave its target table open with -2, as CharacterInterfaceWithItems does, but
        // it can't name the Game table, -1. Kinds that aren't links must carry -2.
        EXPECT_TRUE(f.linkTable == -2 || (f.linkTable >= 0 && f.linkTable < 44));
      } else {
        EXPECT_EQ(f.linkTable, -2);
      }
      EXPECT_LE(f.storageClass, 2);
      EXPECT_GE(f.firstVersion, -1);
      EXPECT_GE(f.firstSaveVersion, -1);
      // Only a range with both ends set can be compared. ButtonAction, with first -1 and end 100,
      // is skipped, while GameRightMouseClick must satisfy 23 < 171.
      if (f.firstVersion != -1 && f.endVersion != -1) {
        EXPECT_LT(f.firstVersion, f.endVersion);
      }
      if (f.firstSaveVersion != -1 && f.endSaveVersion != -1) {
        EXPECT_LT(f.firstSaveVersion, f.endSaveVersion);
      }
      // Without a default source, both texts must be null. With one, the note is required even
      // when there is no plain value: GameId has a null value and a note describing how its text
      // is made.
      if (f.defaultSource == eSpecNoDefault) {
        EXPECT_EQ(f.defaultValue, nullptr);
        EXPECT_EQ(f.newObjectNote, nullptr);
      } else {
        EXPECT_NE(f.newObjectNote, nullptr);
      }
      if (f.defaultValue != nullptr) {
        const std::string v = f.defaultValue;
        char* end = nullptr;
        switch (f.kind) {
          case eSpecBool:
            EXPECT_TRUE(v == "true" || v == "false") << v;
            break;
          case eSpecInt:
            // strtol leaves end at the first character it can't use, so "-4" reaches the
            // terminator while a text such as "100 px" stops early and fails.
            std::strtol(v.c_str(), &end, 10);
            EXPECT_EQ(*end, '\0') << v;
            break;
          case eSpecFloat:
            std::strtod(v.c_str(), &end);
            EXPECT_EQ(*end, '\0') << v;
            // Float defaults must be written with a decimal point, "100.0" rather than "100".
            EXPECT_NE(v.find('.'), std::string::npos) << v;
            break;
          case eSpecPoint:
            EXPECT_EQ(v.front(), '(') << v;
            EXPECT_EQ(v.back(), ')') << v;
            // Points are written like "(640, 480)", with both brackets and a comma followed by a
            // space.
            EXPECT_NE(v.find(", "), std::string::npos) << v;
            break;
          case eSpecString:
            break;
          default:
            // Other kinds, such as links, lists and sprites, have no plain text form here. Their
            // default may only be described in the note, as GameLanguages does with "one new
            // Languages object".
            ADD_FAILURE() << "plain default on kind " << int(f.kind);
        }
      }
    }
  }
  // Repeated ids don't add to the map, so 640 entries confirm that the 640 rows counted in
  // CountsPerTable all have different ids.
  EXPECT_EQ(owner.size(), 640u);
}

// The rule runs one way only. Fields of storage class 1 also occur in other tables, for example
// SceneBrightness in table 4.
TEST(SchemaDataFields, SavegameOnlyTablesHoldSavegameFields) {
  for (int index : {24, 25, 26, 34}) {
    EXPECT_EQ(GetTableSpec(index)->storageClass, 1);
    for (const TFieldSpec& f : GetTableFieldSpecs(index)) {
      EXPECT_EQ(f.storageClass, 1) << f.name;
    }
  }
}

// A row as it stands in the table of its Part.
struct SampleRow {
  int table;
  int position;  // 1-based
  int fieldId;
  const char* name;
  ESpecKind kind;
  // -2 when the field isn't a link or its target table is left open.
  int linkTable;
  int first, end, saveFirst, saveEnd;
  int storageClass;
  ESpecDefault source;
  // Null when the default can't be given as plain text; the note then describes it.
  const char* value;
  const char* note;
};

// Compares whole rows, including their place in the table. Inserting a row ahead of a sampled one
// shifts its position and fails the test, so the samples that sit last, such as position 158 of
// the Game table's 158 rows, guard the order of the entire table.
TEST(SchemaDataFields, SampleRowsOfEveryArea) {
  const SampleRow rows[] = {
      // the Game table
      {-1, 1, 370, "GameId", eSpecString, -2, 35, -1, -1, -1, 0, eSpecNewObject, nullptr,
       "decimal text of a pseudo-random number"},
      {-1, 7, 259, "GameLanguages", eSpecLinkList, 18, 23, -1, -1, -1, 0, eSpecNewObject, nullptr,
       "one new Languages object"},
      {-1, 13, 126, "GameWindowResolution", eSpecPoint, -2, 1, -1, -1, -1, 0, eSpecNewObject,
       "(640, 480)", "(640, 480)"},
      {-1, 21, 304, "GameRightMouseClick", eSpecInt, -2, 23, 171, 100, 171, 2, eSpecNoDefault,
       nullptr, nullptr},
      {-1, 46, 475, "GameWaitForDialogSelection", eSpecBool, -2, -1, -1, -1, 99, 1,
       eSpecNoDefault, nullptr, nullptr},
      {-1, 91, 646, "GameTextSpeed", eSpecInt, -2, -1, -1, 99, -1, 1, eSpecState, "100", "100"},
      {-1, 116, 736, "GameVideoSubtitlePosition", eSpecPoint, -2, 151, -1, 150, 151, 2,
       eSpecState, "(-1, -1)", "(-1, -1)"},
      {-1, 158, 891, "GameLeftClickBehaviour", eSpecInt, -2, 196, -1, -1, -1, 0, eSpecNewObject,
       "1", "1"},
      // scenes, objects and places
      {4, 21, 594, "SceneBrightness", eSpecInt, -2, -1, -1, 100, -1, 1, eSpecState, "100", "100"},
      {4, 29, 892, "SceneCurves", eSpecLinkList, 42, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr,
       nullptr},
      {6, 17, 467, "ObjectParticleSystem", eSpecLink, 23, 41, 198, -1, -1, 0, eSpecNoDefault,
       nullptr, nullptr},
      {6, 26, 783, "ObjectRotation", eSpecFloat, -2, -1, -1, 174, -1, 1, eSpecState, "0.0", "0.0"},
      {33, 1, 678, "AreaActionCharacter", eSpecLink, 0, 120, -1, -1, -1, 0, eSpecNewObject,
       nullptr, "the any link"},
      {21, 3, 355, "LoadingStatusSprite", eSpecSprite, -2, 99, -1, -1, -1, 0, eSpecNoDefault,
       nullptr, nullptr},
      // characters, outfits and animations
      {0, 39, 598, "CharacterInterfaceWithItems", eSpecLink, -2, -1, -1, 100, 114, 1,
       eSpecNoDefault, nullptr, nullptr},
      {0, 51, 749, "CharacterSize", eSpecFloat, -2, -1, -1, 158, -1, 1, eSpecState, "100.0",
       "100.0"},
      {17, 15, 716, "OutfitLightColor", eSpecInt, -2, 140, -1, 144, -1, 2, eSpecNewObject,
       "9345433", "9345433 (0x8E9999)"},
      {17, 17, 719, "OutfitModelShowShadow", eSpecBool, -2, 142, 160, 144, 160, 2, eSpecNoDefault,
       nullptr, nullptr},
      {9, 13, 360, "AnimationStandingSprite", eSpecSprite, -2, 27, 111, -1, -1, 0,
       eSpecNoDefault, nullptr, nullptr},
      {16, 1, 264, "CommentSetElements", eSpecLinkList, 14, -1, 48, -1, -1, 0, eSpecNoDefault,
       nullptr, nullptr},
      // actions, conditions, values, dialogs and scripts
      {7, 1, 159, "ActionExecutionType", eSpecInt, -2, 1, -1, -1, -1, 0, eSpecNewObject, nullptr,
       "6 when the parent is an Objects object"},
      {10, 10, 845, "ConditionConditionsNegate", eSpecBoolList, -2, 187, -1, -1, -1, 0,
       eSpecNoDefault, nullptr, nullptr},
      {20, 6, 376, "ValueCurrent", eSpecInt, -2, -1, -1, 37, 43, 1, eSpecNoDefault, nullptr,
       nullptr},
      {12, 13, 317, "DialogPartAvailable", eSpecBool, -2, -1, -1, 23, -1, 1, eSpecState, "true",
       "true"},
      {34, 5, 698, "ScriptVariableItems", eSpecLinkList, 34, -1, -1, 133, -1, 1, eSpecNoDefault,
       nullptr, nullptr},
      // interfaces, buttons, cursors, fonts, texts and languages
      {1, 17, 586, "InterfaceActive", eSpecBool, -2, 99, 114, 100, 114, 2, eSpecNoDefault,
       nullptr, nullptr},
      {2, 1, 153, "ButtonAction", eSpecInt, -2, -1, 100, -1, -1, 0, eSpecNoDefault, nullptr,
       nullptr},
      {3, 3, 249, "FontAlphabet", eSpecString, -2, 23, -1, -1, -1, 0, eSpecNewObject,
       "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
       "\"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\""},
      {3, 4, 250, "FontLetterSpacing", eSpecInt, -2, 23, -1, -1, -1, 0, eSpecNewObject, "-4",
       "-4"},
      {14, 1, 253, "TextAll", eSpecLinkList, -2, 23, 167, -1, -1, 0, eSpecNoDefault, nullptr,
       nullptr},
      {14, 2, 761, "TextTextLanguages", eSpecTextLanguageList, -2, 167, -1, -1, -1, 0,
       eSpecNoDefault, nullptr, nullptr},
      // particles, shaders, audio buses, events, plugins, blocks and components
      {22, 56, 748, "ParticleEmitterSizeZ", eSpecInt, -2, 157, -1, -1, -1, 0, eSpecNoDefault,
       nullptr, nullptr},
      {23, 3, 447, "ParticleContainerCameraZoom", eSpecFloat, -2, 41, -1, -1, -1, 0,
       eSpecNewObject, "0.6666667", "0.6666667 (2/3)"},
      {36, 1, 821, "ShaderFS", eSpecString, -2, 181, -1, -1, -1, 0, eSpecNewObject, nullptr,
       "default fragment shader text"},
      {37, 6, 850, "AudioBusOutputBus", eSpecLink, 37, 187, -1, -1, -1, 0, eSpecNoDefault,
       nullptr, nullptr},
      {41, 5, 878, "BlockActive", eSpecBool, -2, 192, -1, -1, -1, 0, eSpecNewObject, "true",
       "true"},
      // active objects
      {24, 9, 528, "TextSpeaker", eSpecLink, -2, -1, -1, -1, 124, 1, eSpecNoDefault, nullptr,
       nullptr},
      {26, 3, 541, "PlayOppositeDirection", eSpecBool, -2, -1, -1, 42, -1, 1, eSpecNewObject,
       "false", "false"},
      {26, 8, 499, "AnimationSize", eSpecFloat, -2, 1, -1, -1, -1, 1, eSpecNewObject, "-1.0",
       "-1.0"},
  };
  for (const SampleRow& r : rows) {
    SCOPED_TRACE(r.name);
    int position = 0;
    const TFieldSpec* f = FindSpec(r.table, r.fieldId, &position);
    // A missing field ends the whole test, because the checks below dereference the pointer. The
    // rows after it are then not examined.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(position, r.position);
    EXPECT_STREQ(f->name, r.name);
    EXPECT_EQ(f->kind, r.kind);
    EXPECT_EQ(f->linkTable, r.linkTable);
    EXPECT_EQ(f->firstVersion, r.first);
    EXPECT_EQ(f->endVersion, r.end);
    EXPECT_EQ(f->firstSaveVersion, r.saveFirst);
    EXPECT_EQ(f->endSaveVersion, r.saveEnd);
    EXPECT_EQ(f->storageClass, r.storageClass);
    EXPECT_EQ(f->defaultSource, r.source);
    // Comparing through strings checks the content, where EXPECT_EQ on two char pointers would
    // compare addresses. Null matches only null.
    EXPECT_EQ(OrEmpty(f->defaultValue), OrEmpty(r.value));
    EXPECT_EQ(OrEmpty(f->newObjectNote), OrEmpty(r.note));
  }
}

// The fields marked as set by the state callback are exactly the ones the
// callback's description lists.
TEST(SchemaDataFields, StateDefaultsMatchStateCallbacks) {
  // Only the tables listed here are visited, so a table that gets its first eSpecState field needs
  // an entry of its own.
  const std::map<int, std::set<int>> stateFields = {
      {-1, {583, 702, 480, 479, 629, 646, 736, 787, 840, 841}},
      {0, {502, 564, 595, 596, 597, 599, 507, 664, 749, 793, 795, 801}},
      {2, {888, 796, 797, 798, 799, 814, 815, 800}},
      {4, {594, 794}},
      {6, {600, 601, 779, 783, 784, 785, 786, 812, 813, 792}},
      {12, {317}},
  };
  for (const auto& [table, expected] : stateFields) {
    std::set<int> actual;
    for (const TFieldSpec& f : GetTableFieldSpecs(table)) {
      if (f.defaultSource == eSpecState) actual.insert(f.fieldId);
    }
    // Set equality works in both directions: a field marked eSpecState but not listed fails, and
    // so does a listed field that isn't marked. The order of the ids doesn't matter.
    EXPECT_EQ(actual, expected) << "table " << table;
  }
}

TEST(SchemaDataShaders, DefaultTextsAreCompleteLines) {
  for (const char* text : {kDefaultFragmentShaderText, kDefaultVertexShaderText}) {
    const std::string s = text;
    // rfind with start position 0 can only match at the very beginning, which makes this a prefix
    // test.
    EXPECT_EQ(s.rfind("#ifdef GL_ES\n", 0), 0u);
    EXPECT_EQ(s.back(), '\n');
    // Both texts must mention the varying that links the two shader stages and declare the same
    // sampler. The checks after the loop cover what only one stage needs: the color in the
    // fragment text, the matrix and position in the vertex text.
    EXPECT_NE(s.find("uvVarying"), std::string::npos);
    EXPECT_NE(s.find("uniform sampler2D texel;"), std::string::npos);
  }
  EXPECT_NE(std::string(kDefaultFragmentShaderText).find("uniform vec4 color;"), std::string::npos);
  EXPECT_NE(std::string(kDefaultVertexShaderText).find("uniform mat4 mvp_mat;"), std::string::npos);
  EXPECT_NE(std::string(kDefaultVertexShaderText).find("attribute vec2 position;"),
            std::string::npos);
}

}  // namespace
