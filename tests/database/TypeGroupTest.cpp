/*
 * Checks how a type group lays out the fields of a table for a given version and finds them again.
 * A group is reset for a pair of versions and then given its fields one by one; each is dropped,
 * kept inline or put into an external block. Positions are recorded in a field map that belongs to
 * the database and is shared by its groups, so a lookup has to tell a group's own fields from
 * those of another group or an earlier build. Collecting and shuffling work on the list once it
 * has been filled.
 */
#include "database/TypeGroup.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/database/DatabaseTestSupport.h"

using namespace pel_test;

namespace {

// Both version ranges include their start and exclude their end, and -1 leaves a side open.
// Storage class 0 is project data, 1 savegame data and 2 both. The closing -2 is the link table a
// fresh descriptor reports, so no table is named.
TFieldDescriptor Full(int32_t id, int32_t kind, int32_t storageClass, int32_t first, int32_t end,
                      int32_t firstSave, int32_t endSave) {
  TFieldDescriptor d;
  d.InitFull(id, kind, storageClass, first, end, firstSave, endSave, -2);
  return d;
}

}  // namespace

TEST(TypeGroup, DescriptorInitialisers) {
  TFieldDescriptor d;
  EXPECT_EQ(d.GetId(), -1);
  EXPECT_EQ(d.GetKind(), -1);
  EXPECT_EQ(d.GetLinkTable(), -2);
  EXPECT_EQ(d.GetOffset(), -1);
  // The short form leaves the savegame range open and the storage class at 0, which means project
  // data only.
  d.Init(300, eFieldInt, 5, 10);
  EXPECT_EQ(d.GetLinkTable(), -2);
  EXPECT_EQ(d.GetFirstSaveVersion(), -1);
  EXPECT_EQ(d.GetStorageClass(), 0);
  EXPECT_TRUE(d.IsStorageClass(false));
  EXPECT_FALSE(d.IsStorageClass(true));
  d.InitLink(301, eFieldLink, 4, -1, -1);
  EXPECT_EQ(d.GetLinkTable(), 4);
  d.InitFull(302, eFieldBool, 2, 1, 2, 3, 4, -2);
  EXPECT_TRUE(d.IsStorageClass(false) && d.IsStorageClass(true));
}

TEST(TypeGroup, AddFieldVersionRanges) {
  struct Row {
    const char* what;
    TFieldDescriptor d;
    int32_t build;
    bool added;
    bool external;
    bool present;
  };
  // A field that exists in version 199 goes inline, even if the build lacks it; one that only the
  // build has goes external; one in neither is dropped. Class 0 goes by the first range. In the
  // last row, [30, -1) leaves out 20 and [-1, 40) leaves out 199, yet the field counts as present
  // and inline: an open savegame start lifts both limits there.
  const Row rows[] = {
      {"class 2 checked against [100, -1) at 50", Full(600, eFieldInt, 2, 23, -1, 100, -1), 50, true,
       false, false},
      {"class 2 [100, 114) at 199", Full(601, eFieldInt, 2, 99, 114, 100, 114), 199, false, false, false},
      {"class 2 [100, 114) at 110", Full(602, eFieldInt, 2, 99, 114, 100, 114), 110, true, true, true},
      {"class 1 savegame [-1, 124) at 199", Full(603, eFieldInt, 1, 1, -1, -1, 124), 199, false, false,
       false},
      {"class 0 always", Full(604, eFieldInt, 0, -1, -1, 500, 501), 50, true, false, true},
      {"class 0 gone since 60, build 40", Full(605, eFieldInt, 0, 1, 60, -1, -1), 40, true, true, true},
      {"class 2 open savegame start", Full(606, eFieldInt, 2, 30, -1, -1, 40), 20, true, false, true},
  };
  for (const Row& r : rows) {
    TTestDatabase db;
    TTypeGroup group(&db, 327, 20, 2, -1, -1, -1, -1);
    group.ResetForVersion(r.build, 199);
    group.AddField(r.d);
    const TFieldDescriptor* found = group.FindField(r.d.GetId());
    ASSERT_EQ(found != nullptr, r.added) << r.what;
    // The map has an entry for a dropped field too, with present at 0, so the entry can be read
    // before the field is known to exist.
    const TFieldMapEntry* entry = db.GetFieldMap().Find(r.d.GetId());
    EXPECT_EQ(entry->present != 0, r.added) << r.what;
    if (!found) continue;
    EXPECT_EQ(found->IsExternal(), r.external) << r.what;
    EXPECT_EQ(found->IsPresent(), r.present) << r.what;
    // An int takes 4 bytes and lies in exactly one of the two blocks.
    EXPECT_EQ(group.GetInlineSize(), r.external ? 0u : 4u) << r.what;
    EXPECT_EQ(group.GetExternalSize(), r.external ? 4u : 0u) << r.what;
  }
}

TEST(TypeGroup, RebuildForCurrentVersionHasNoExternalBlock) {
  TTestDatabase db;
  TTypeGroup group(&db, 327, 20, 2, -1, -1, -1, -1);
  auto define = [&group](int32_t build) {
    group.ResetForVersion(build, 199);
    group.AddField(Full(600, eFieldString, 0, -1, -1, -1, -1));
    group.AddField(Full(601, eFieldIntList, 0, 1, 100, -1, -1));  // gone since 100
    group.AddField(Full(602, eFieldBool, 0, -1, -1, -1, -1));
    group.AddField(Full(603, eFieldSprite, 0, 50, -1, -1, -1));
  };
  // At 60, field 601 still exists but is gone by 199, so it is the one that fills the external
  // block.
  define(60);
  EXPECT_GT(group.GetExternalSize(), 0u);
  std::map<int32_t, int32_t> inlineAt60;
  for (const auto& d : group.GetFields())
    if (!d->IsExternal()) inlineAt60[d->GetId()] = d->GetOffset();
  const uint32_t inlineSize60 = group.GetInlineSize();

  define(199);
  EXPECT_EQ(group.GetExternalSize(), 0u);
  // The map still holds 601 from the first build; it must not find 602.
  EXPECT_EQ(group.FindField(601), nullptr);
  EXPECT_EQ(group.GetInlineSize(), inlineSize60);
  // The inline block holds the fields of version 199 whatever the build, so offsets taken from one
  // build stay valid in the next.
  for (const auto& d : group.GetFields()) EXPECT_EQ(inlineAt60[d->GetId()], d->GetOffset());
}

TEST(TypeGroup, SlotsAreAlignedForTheirType) {
  TTestDatabase db;
  std::unique_ptr<TTypeGroup> group(MakeAllKindsGroup(&db));
  uint32_t end = 0;
  for (const auto& d : group->GetFields()) {
    EXPECT_EQ(d->GetOffset() % FieldValueAlignment(d->GetKind()), 0) << "field " << d->GetId();
    // Gaps for alignment are allowed, overlaps are not. The check relies on the fields being
    // listed by rising offset.
    EXPECT_GE(static_cast<uint32_t>(d->GetOffset()), end) << "overlap at field " << d->GetId();
    end = static_cast<uint32_t>(d->GetOffset() + FieldValueSize(d->GetKind()));
  }
  // The size ends right after the last field, with no padding added behind it.
  EXPECT_EQ(group->GetInlineSize(), end);
  // A bool followed by a string: the string starts on its own alignment.
  EXPECT_EQ(group->FindField(kFieldBase + eFieldBool)->GetOffset(), 0);
  EXPECT_EQ(group->FindField(kFieldBase + eFieldString)->GetOffset(), 8);
}

TEST(TypeGroup, LookupsAndWarnings) {
  TLogLevelScope level(2);
  TTestDatabase db;
  std::unique_ptr<TTypeGroup> group(MakeAllKindsGroup(&db));
  // Belongs to the same database, so its field 700 has an entry in the map that the first group
  // also looks in.
  TTypeGroup other(&db, 148, 0, 2, -1, -1, -1, -1);
  other.ResetForVersion(199, 199);
  TFieldDescriptor link;
  link.InitLink(700, eFieldLink, 4, -1, -1);
  other.AddField(link);

  EXPECT_EQ(group->GetFieldKind(kFieldBase + eFieldRect, true), eFieldRect);
  EXPECT_EQ(other.GetLinkTable(700), 4);
  {
    // These lookups report a missing field by their result alone. The ids -5 and 5000 lie outside
    // what was registered and must give null.
    TLogCapture log;
    EXPECT_EQ(group->GetLinkTable(700), -2);  // held by the other group
    EXPECT_EQ(group->GetFieldKind(700, false), -1);
    EXPECT_EQ(group->FindField(700), nullptr);
    EXPECT_EQ(group->FindField(-5), nullptr);
    EXPECT_EQ(group->FindField(5000), nullptr);
    EXPECT_TRUE(log.Text().empty());
  }
  TLogCapture log;
  // Returns a reference and so cannot answer with null: an unknown id gives an empty descriptor
  // plus a warning. GetFieldKind warns as well when its flag is true.
  const TFieldDescriptor& empty = group->GetFieldDescriptor(700);
  EXPECT_EQ(empty.GetId(), -1);
  EXPECT_EQ(empty.GetKind(), -1);
  EXPECT_EQ(empty.GetOffset(), -1);
  EXPECT_EQ(group->GetFieldKind(99999, true), -1);
  EXPECT_TRUE(log.Contains("Tried to access invalid field. Field "));
  EXPECT_TRUE(log.Contains("(id: 700) does not exist in table "));
  EXPECT_TRUE(log.Contains("(id: 99999)"));
}

TEST(TypeGroup, CollectStoredFields) {
  TTestDatabase db;
  TTypeGroup group(&db, 327, 20, 2, -1, -1, -1, -1);
  group.ResetForVersion(60, 199);
  group.AddField(Full(600, eFieldInt, 0, -1, -1, -1, -1));       // project, inline
  group.AddField(Full(601, eFieldLink, 1, -1, -1, -1, -1));      // savegame, inline
  group.AddField(Full(602, eFieldLinkList, 2, -1, -1, -1, -1));  // both
  group.AddField(Full(603, eFieldInt, 0, 1, 100, -1, -1));       // external
  group.AddField(Full(604, eFieldInt, 0, 100, -1, -1, -1));      // inline, absent at 60

  auto ids = [&group] {
    std::vector<int32_t> out;
    for (const TFieldDescriptor* d : group.GetStoredFields()) out.push_back(d->GetId());
    return out;
  };
  // The flags choose savegame instead of project data, link kinds only, and leaving out external
  // fields. Field 604 appears in no result, because it has a slot but does not exist at 60.
  group.CollectStoredFields(false, false, false);
  EXPECT_EQ(ids(), (std::vector<int32_t>{600, 602, 603}));
  group.CollectStoredFields(false, false, true);
  EXPECT_EQ(ids(), (std::vector<int32_t>{600, 602}));
  group.CollectStoredFields(true, false, false);
  EXPECT_EQ(ids(), (std::vector<int32_t>{601, 602}));
  group.CollectStoredFields(false, true, false);
  EXPECT_EQ(ids(), (std::vector<int32_t>{602}));

  TTypeGroup projectOnly(&db, 152, 2, 0, -1, -1, -1, -1);
  projectOnly.ResetForVersion(199, 199);
  projectOnly.AddField(Full(610, eFieldInt, 2, -1, -1, -1, -1));
  // The field is of class 2, but its group holds project data only, and that decides: nothing is
  // collected for a savegame.
  projectOnly.CollectStoredFields(true, false, false);
  EXPECT_TRUE(projectOnly.GetStoredFields().empty());
}

TEST(TypeGroup, IsStoredBy) {
  TTestDatabase db;
  // Project versions from 24 on and savegame versions 100 to 149. The writer's savegame flag
  // selects the range, and 150 is already outside.
  TTypeGroup group(&db, 327, 20, 2, 24, -1, 100, 150);
  TRecordingWriter writer;
  writer.SetDataVersion(30);
  EXPECT_TRUE(group.IsStoredBy(writer));
  writer.SetDataVersion(20);
  EXPECT_FALSE(group.IsStoredBy(writer));
  writer.SetSavegame(true);
  writer.SetDataVersion(120);
  EXPECT_TRUE(group.IsStoredBy(writer));
  writer.SetDataVersion(150);
  EXPECT_FALSE(group.IsStoredBy(writer));
  TTypeGroup project(&db, 152, 2, 0, -1, -1, -1, -1);
  // Its ranges are open, so it is the group's storage class that keeps it out of the savegame.
  EXPECT_FALSE(project.IsStoredBy(writer));
}

TEST(TypeGroup, ShuffleFields) {
  TTestDatabase db;
  TTypeGroup two(&db, 327, 20, 2, -1, -1, -1, -1);
  two.ResetForVersion(199, 199);
  two.AddField(Full(600, eFieldInt, 0, -1, -1, -1, -1));
  two.AddField(Full(601, eFieldInt, 0, -1, -1, -1, -1));
  // With two fields the target is (id + 7) % 1 + 1 = 1 for any id, so only position 0 can swap.
  two.ShuffleFields(7);
  ASSERT_EQ(two.GetFields().size(), 2u);
  EXPECT_EQ(two.GetFields()[0]->GetId(), 601);  // swapped once, at i = 0
  EXPECT_EQ(two.GetFields()[1]->GetId(), 600);
  EXPECT_EQ(two.FindField(600)->GetId(), 600);  // the map follows the move
  EXPECT_EQ(db.GetFieldMap().Find(601)->position, 0);
  EXPECT_TRUE(two.IsShuffled());
  // Another pass would swap the pair back, so repeated calls must leave the order alone.
  two.ShuffleFields(7);  // only once per rebuild
  EXPECT_EQ(two.GetFields()[0]->GetId(), 601);

  // Five fields, seed 3: follow the rule by hand.
  TTypeGroup five(&db, 148, 0, 2, -1, -1, -1, -1);
  five.ResetForVersion(199, 199);
  std::vector<int32_t> order = {700, 701, 702, 703, 704};
  for (int32_t id : order) five.AddField(Full(id, eFieldInt, 0, -1, -1, -1, -1));
  five.ShuffleFields(3);
  for (int32_t i = 0; i < 5; ++i) {
    // For each position in turn, the id now standing there picks the target, and a swap only goes
    // forward. Here 700 gives 703 % 4 + 1 = 4, so 700 and 704 change places; the other ids point
    // at their own position, which leaves 704, 701, 702, 703, 700.
    const int32_t j = (order[i] + 3) % 4 + 1;
    if (i < j && j < 5) std::swap(order[i], order[j]);
  }
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(five.GetFields()[i]->GetId(), order[i]);
    EXPECT_EQ(five.FindField(order[i])->GetId(), order[i]);
  }
  five.ResetForVersion(199, 199);
  EXPECT_FALSE(five.IsShuffled());
}

TEST(TypeGroup, Callbacks) {
  TTestDatabase db;
  TTypeGroup group(&db, 327, 20, 2, -1, -1, -1, -1);
  std::u16string text;
  EXPECT_FALSE(group.GetDescription(nullptr, text));
  group.RunNewObjectCallback(nullptr);  // none installed: nothing happens
  // Static, so the lambdas can reach it without capturing anything.
  static int calls = 0;
  group.SetNewObjectCallback([](TPellucineObject*) { ++calls; });
  group.SetStateCallback([](TPellucineObject*) { calls += 10; });
  group.SetDescriptionCallback([](TPellucineObject*, std::u16string& out) { out = u"desc"; });
  group.RunNewObjectCallback(nullptr);
  group.RunStateCallback(nullptr);
  // One call adds 1 and the other 10, so 11 shows that each callback ran exactly once.
  EXPECT_EQ(calls, 11);
  EXPECT_TRUE(group.GetDescription(nullptr, text));
  EXPECT_EQ(text, u"desc");
}
