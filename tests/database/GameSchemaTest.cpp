// The schema build from the schema tables: every table's descriptors with
// their kinds, versions and storage classes, the version-range rule for an
// older build version, and the field-name dictionary in the XML name table.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "database/internal/FieldDictionary.h"
#include "database/SchemaBuild.h"
#include "database/internal/SchemaData.h"
#include "foundation/XmlNames.h"
#include "tests/database/DatabaseTestSupport.h"

namespace {

using pel_test::TTestDatabase;

// The Game table (-1) and the 44 tables, each with a group of its own, all
// built through the field map of one database.
class TSchemaDatabase : public TTestDatabase {
 public:
  TSchemaDatabase() {
    for (int32_t index = -1; index < kGameTableCount; ++index)
      mGroups[index] = CreateTableTypeGroup(this, index);
  }
  void Build(int32_t version) {
    GetFieldMap().Reset(TFieldMap::kGameFieldCount);
    DefineTableSchema(*mGroups[-1], -1, version, kCurrentDataVersion);
    for (int8_t index : GetTableConstructionOrder())
      DefineTableSchema(*mGroups[index], index, version, kCurrentDataVersion);
  }
  TTypeGroup& Group(int32_t index) { return *mGroups[index]; }

 private:
  std::map<int32_t, std::unique_ptr<TTypeGroup>> mGroups;
};

// The range a descriptor is admitted by (class 2 takes the wider bounds).
bool Admits(const TFieldSpec& f, int32_t version) {
  int32_t first = f.firstVersion, end = f.endVersion;
  if (f.storageClass == 1) {
    first = f.firstSaveVersion;
    end = f.endSaveVersion;
  } else if (f.storageClass == 2) {
    first = (f.firstVersion == -1 || f.firstSaveVersion == -1) ? -1 : std::max(f.firstVersion, f.firstSaveVersion);
    end = (f.endVersion == -1 || f.endSaveVersion == -1) ? -1 : std::max(f.endVersion, f.endSaveVersion);
  }
  return version >= first && (end == -1 || version < end);
}

TEST(GameDictionary, RegistersTheNamesOnce) {
  BuildFieldNameDictionary();
  ASSERT_TRUE(IsFieldNameDictionaryBuilt());
  EXPECT_EQ(GetXMLNameCount(), 910);
  EXPECT_STREQ(GetXMLName(100), "PellucineAdventure");
  EXPECT_STREQ(GetXMLName(910), "PellucineAdventureMax");
  EXPECT_STREQ(GetXMLName(911), "");
  EXPECT_STREQ(GetXMLName(58), "Text");
  EXPECT_STREQ(GetXMLName(209), "Text");
  // The name map keeps the latest id of a name.
  EXPECT_EQ(GetXMLNameId("Text"), 209);
  EXPECT_EQ(GetXMLNameId("DSunused"), 99);
  for (const TFieldNameEntry& entry : GetFieldNameEntries()) {
    ASSERT_STREQ(GetXMLName(entry.id), entry.name);
    if (entry.id != 209) {
      ASSERT_EQ(GetXMLNameId(entry.name), entry.id) << entry.name;
    }
  }
  BuildFieldNameDictionary();
  EXPECT_EQ(GetXMLNameCount(), 910);
  EXPECT_STREQ(GetXMLName(910), "PellucineAdventureMax");
}

TEST(GameSchema, GroupsCarryTheRegistryParameters) {
  TSchemaDatabase db;
  for (int32_t index = -1; index < kGameTableCount; ++index) {
    const TTableSpec* spec = GetTableSpec(index);
    TTypeGroup& g = db.Group(index);
    SCOPED_TRACE(spec->singularName);
    EXPECT_EQ(static_cast<int32_t>(g.GetGroupId()), index);
    EXPECT_EQ(static_cast<int32_t>(g.GetObjectElementId()), spec->singularNameId);
    EXPECT_EQ(static_cast<int32_t>(g.GetStorageClass()), spec->storageClass);
    EXPECT_EQ(g.GetFirstVersion(), spec->firstVersion);
    EXPECT_EQ(g.GetEndVersion(), spec->endVersion);
    EXPECT_EQ(g.GetFirstSaveVersion(), spec->firstSaveVersion);
    EXPECT_EQ(g.GetEndSaveVersion(), spec->endSaveVersion);
    EXPECT_EQ(g.GetDatabase(), &db);
  }
  EXPECT_EQ(CreateTableTypeGroup(&db, 44), nullptr);
  EXPECT_EQ(CreateTableTypeGroup(&db, -2), nullptr);
  EXPECT_EQ(db.Group(34).GetGroupId(), 34u);
  EXPECT_EQ(db.Group(-1).GetObjectElementId(), 116u);
}

// Every row of a table is defined: over all data versions the group holds
// each field at some build, so the union of the descriptors has the count of
// the table's header.
TEST(GameSchema, EveryDescriptorCountOfTheHeaders) {
  const std::map<int32_t, size_t> headers = {
      {-1, 158}, {0, 57}, {1, 28}, {2, 31}, {3, 19}, {4, 30}, {5, 3},  {6, 37},  {7, 4},
      {8, 9},    {9, 24}, {10, 10}, {11, 2}, {12, 16}, {13, 1}, {14, 2}, {15, 5}, {16, 2},
      {17, 36},  {18, 0}, {19, 3},  {20, 7}, {21, 4},  {22, 56}, {23, 6}, {24, 13}, {25, 7},
      {26, 16},  {27, 2}, {28, 5},  {29, 2}, {30, 2},  {31, 1},  {32, 2}, {33, 3},  {34, 5},
      {35, 2},   {36, 3}, {37, 7},  {38, 3}, {39, 3},  {40, 3},  {41, 6}, {42, 2},  {43, 3},
  };
  TSchemaDatabase db;
  std::map<int32_t, std::set<int32_t>> seen;
  for (int32_t version = 0; version <= kCurrentDataVersion; ++version) {
    db.Build(version);
    for (const auto& [index, count] : headers)
      for (const auto& d : db.Group(index).GetFields()) seen[index].insert(d->GetId());
  }
  size_t total = 0;
  for (const auto& [index, count] : headers) {
    EXPECT_EQ(seen[index].size(), count) << "table " << index;
    total += seen[index].size();
  }
  EXPECT_EQ(total, 640u);
}

// At the current version each group holds exactly the rows that version
// admits, in row order, all inline, with the row's values.
TEST(GameSchema, CurrentVersionHoldsTheAdmittedRowsInOrder) {
  TSchemaDatabase db;
  db.Build(kCurrentDataVersion);
  for (int32_t index = -1; index < kGameTableCount; ++index) {
    TTypeGroup& g = db.Group(index);
    SCOPED_TRACE(GetTableSpec(index)->singularName);
    std::vector<const TFieldSpec*> admitted;
    for (const TFieldSpec& f : GetTableFieldSpecs(index))
      if (Admits(f, kCurrentDataVersion)) admitted.push_back(&f);
    ASSERT_EQ(g.GetFields().size(), admitted.size());
    EXPECT_EQ(g.GetExternalSize(), 0u);
    for (size_t i = 0; i < admitted.size(); ++i) {
      const TFieldDescriptor& d = *g.GetFields()[i];
      const TFieldSpec& f = *admitted[i];
      EXPECT_EQ(d.GetId(), f.fieldId);
      EXPECT_EQ(d.GetKind(), f.kind) << f.name;
      EXPECT_EQ(d.GetLinkTable(), f.linkTable) << f.name;
      EXPECT_EQ(d.GetFirstVersion(), f.firstVersion) << f.name;
      EXPECT_EQ(d.GetEndVersion(), f.endVersion) << f.name;
      EXPECT_EQ(d.GetFirstSaveVersion(), f.firstSaveVersion) << f.name;
      EXPECT_EQ(d.GetEndSaveVersion(), f.endSaveVersion) << f.name;
      EXPECT_EQ(d.GetStorageClass(), f.storageClass) << f.name;
      EXPECT_FALSE(d.IsExternal()) << f.name;
      EXPECT_TRUE(d.IsPresent()) << f.name;
      EXPECT_EQ(g.FindField(f.fieldId), &d) << f.name;
    }
  }
  // The root element and the end marker are names, not fields.
  for (int32_t index = -1; index < kGameTableCount; ++index) {
    EXPECT_EQ(db.Group(index).FindField(fid::PellucineAdventure), nullptr);
    EXPECT_EQ(db.Group(index).FindField(fid::PellucineAdventureMax), nullptr);
  }
}

struct TSchemaLayout {
  std::vector<std::vector<int32_t>> ids, offsets;
  std::vector<uint32_t> inlineSizes, externalSizes;
  bool operator==(const TSchemaLayout&) const = default;
};

TSchemaLayout LayoutOf(TSchemaDatabase& db) {
  TSchemaLayout layout;
  for (int32_t index = -1; index < kGameTableCount; ++index) {
    TTypeGroup& g = db.Group(index);
    std::vector<int32_t> ids, offsets;
    for (const auto& d : g.GetFields()) {
      ids.push_back(d->GetId());
      offsets.push_back(d->GetOffset() * (d->IsExternal() ? -1 : 1));
    }
    layout.ids.push_back(ids);
    layout.offsets.push_back(offsets);
    layout.inlineSizes.push_back(g.GetInlineSize());
    layout.externalSizes.push_back(g.GetExternalSize());
  }
  return layout;
}

TEST(GameSchema, OlderBuildKeepsTheInlineLayoutAndRebuildRestoresIt) {
  TSchemaDatabase db;
  db.Build(kCurrentDataVersion);
  const TSchemaLayout current = LayoutOf(db);

  db.Build(150);
  const TTypeGroup& game = db.Group(-1);
  // GameRightMouseClick was retired at 171: external, and read from data of 150.
  const TFieldDescriptor* retired = game.FindField(fid::GameRightMouseClick);
  ASSERT_NE(retired, nullptr);
  EXPECT_TRUE(retired->IsExternal());
  EXPECT_TRUE(retired->IsPresent());
  // GameLeftClickBehaviour came with 196: inline but not in data of 150.
  const TFieldDescriptor* newer = game.FindField(fid::GameLeftClickBehaviour);
  ASSERT_NE(newer, nullptr);
  EXPECT_FALSE(newer->IsExternal());
  EXPECT_FALSE(newer->IsPresent());
  // A field that ended before 150 is not there at all (GameModelLinks, 141 to 144).
  EXPECT_EQ(game.FindField(fid::GameModelLinks), nullptr);
  EXPECT_GT(game.GetExternalSize(), 0u);
  for (int32_t index = -1; index < kGameTableCount; ++index)
    EXPECT_EQ(db.Group(index).GetInlineSize(), current.inlineSizes[static_cast<size_t>(index + 1)]);

  db.Build(kCurrentDataVersion);
  EXPECT_TRUE(LayoutOf(db) == current);
  EXPECT_EQ(game.FindField(fid::GameRightMouseClick), nullptr);
}

TEST(GameSchema, ForeignFieldLogsTheInvalidFieldLine) {
  BuildFieldNameDictionary();
  TSchemaDatabase db;
  db.Build(kCurrentDataVersion);
  TLogLevelScope level(2);
  TLogCapture log;
  // ScriptScript belongs to the Scripts table, not to ScriptVariables.
  EXPECT_EQ(db.Group(eScriptVariables).GetFieldDescriptor(fid::ScriptScript).GetId(), -1);
  EXPECT_TRUE(log.Contains(
      "Tried to access invalid field. Field ScriptScript (id: 652) does not exist in table ScriptVariable "
      "(id: 693)."))
      << log.Text();
  EXPECT_EQ(db.Group(eScripts).GetFieldDescriptor(fid::ScriptScript).GetId(), fid::ScriptScript);
}

TEST(GameSchema, CallbacksOfTheDefinitions) {
  TSchemaDatabase db;
  db.Build(kCurrentDataVersion);
  // Tables with children or defaults get a new-object callback; the Texts
  // table only its description.
  for (int32_t index : {-1, 0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 12, 15, 17, 23, 24, 25, 26, 27, 28, 30, 33,
                        36, 41, 42, 43})
    EXPECT_NE(GetTableCallbacks(index).newObject, nullptr) << index;
  for (int32_t index : {5, 11, 13, 14, 16, 18, 19, 20, 21, 22, 29, 31, 32, 34, 35, 37, 38, 39, 40})
    EXPECT_EQ(GetTableCallbacks(index).newObject, nullptr) << index;
  EXPECT_NE(GetTableCallbacks(14).description, nullptr);
  // A state callback comes with the table of the values it sets, which the
  // binary reader puts into new objects itself, and the group has both.
  for (int32_t index = -1; index < kGameTableCount; ++index) {
    SCOPED_TRACE(index);
    const TTableCallbacks callbacks = GetTableCallbacks(index);
    EXPECT_EQ(callbacks.state != nullptr, !callbacks.stateValues.empty());
    EXPECT_EQ(db.Group(index).GetStateValues().data(), callbacks.stateValues.data());
    EXPECT_EQ(db.Group(index).GetStateValues().size(), callbacks.stateValues.size());
  }
  std::u16string text;
  EXPECT_FALSE(db.Group(13).GetDescription(nullptr, text));

  // An installed description survives later builds.
  static bool called = false;
  SetTableDescriptionCallback(8, [](TPellucineObject*, std::u16string& out) {
    called = true;
    out = u"part";
  });
  db.Build(150);
  db.Build(kCurrentDataVersion);
  EXPECT_TRUE(db.Group(8).GetDescription(nullptr, text));
  EXPECT_TRUE(called);
  EXPECT_EQ(text, u"part");
  SetTableDescriptionCallback(8, nullptr);
}

}  // namespace
