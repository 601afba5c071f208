// The mixer-graph builders over real AudioBusses data objects, and the bus
// step of the project-data upgrade through the installed adapter.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/AudioBusUpgrade.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/upgrade/UpgradeProjectData.h"
#include "sound/graph/DatabaseBusAdapter.h"
#include "foundation/Services.h"
#include "tests/foundation/ServicesScope.h"

namespace {

using namespace soundengine;


// Runs the graph's adapter classes and the bus upgrade against a real in-memory game database. The
// fixture clears the database, fetches the bus and value tables, and AddBus puts objects into them
// under a parent's link field. The tests then wrap such an object and read it back through the
// adapter, rebuild its settings with the upgrader, or run the whole project upgrade. In each case
// the text stored in the data object is checked afterwards, since building a node can itself write
// to it.
class DatabaseBusAdapterTest : public ::testing::Test {
 protected:
  DatabaseBusAdapterTest() {
    db.Clear();
    db.GetTable(kAudioBussesTableIndex, buses);
    db.GetTable(kValuesTableIndex, values);
  }
  // With the default settings the text stays empty, which is what makes a later build store the
  // template of the bus type.
  TPellucineObject* AddBus(const char16_t* name, int32_t type, TPellucineObject* parent, int32_t field,
                           const char16_t* settings = u"") {
    TPellucineObject* bus = buses->CreateObject(parent, field, false, false);
    bus->SetName(std::u16string(name));
    bus->SetInt(fid::AudioBusType, type, ENotifyMode::Never);
    bus->SetString(fid::AudioBusSettings, std::u16string(settings), ENotifyMode::Never);
    return bus;
  }

  TPellucineGame db;
  TTable* buses = nullptr;
  TTable* values = nullptr;
};

TEST_F(DatabaseBusAdapterTest, BusObjectAnswersFromTheDataObject) {
  TPellucineObject* root = AddBus(u"Root", kAudioBusMix, db.GetGameObject(), fid::GameAudioMixLinks);
  TPellucineObject* second = AddBus(u"Second", kAudioBusSound, root, fid::AudioBusLinks);
  TPellucineObject* first = AddBus(u"First", kAudioBusSound, root, fid::AudioBusLinks);
  // The order numbers run against the order of creation, so the stored and the sorted list of
  // children must differ.
  second->SetOrder(5);
  first->SetOrder(1);
  TPellucineObject* value = values->CreateObject(nullptr, -1, false, false);
  root->SetLink(fid::AudioBusLinkedObjects, value->GetIdLink(), false);
  // The bus object holds a pointer to the graph. Declared first, the graph is destroyed last.
  DatabaseGraph graph(db);
  DatabaseBusObject object(root, &graph);
  EXPECT_EQ(object.GetIdLink(), root->GetIdLink());
  EXPECT_EQ(object.GetName(), "Root");
  EXPECT_EQ(object.GetBusType(), kAudioBusMix);
  EXPECT_EQ(object.GetLinkedObjects(), std::vector<TLink>{value->GetIdLink()});
  const auto stored = object.GetChildren(false);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]->GetName(), "Second");
  const auto ordered = object.GetChildren(true);
  ASSERT_EQ(ordered.size(), 2u);
  EXPECT_EQ(ordered[0]->GetName(), "First");
  object.SetSettings(u"[{'type':'mix'}]");
  // The text is read from the data object itself, so a wrapper that only kept its own copy would
  // fail.
  EXPECT_EQ(root->GetString(fid::AudioBusSettings), u"[{'type':'mix'}]");
  EXPECT_EQ(graph.FindObject(kValuesTableIndex, value->GetObjectId()), value->GetIdLink());
  EXPECT_TRUE(graph.FindObject(kValuesTableIndex, 4711).IsEmpty());
  value->SetFloat(fid::ValueFloat, 0.5f, ENotifyMode::Never);
  const TPelObjRef ref = graph.GetObjectRef(value->GetIdLink());
  EXPECT_EQ(ref.Get(), value);
  // The float is set before the reference is made and read through it, without going back to the
  // table.
  EXPECT_EQ(ref.GetFloat(fid::ValueFloat), 0.5f);
  EXPECT_EQ(graph.GetObjectRef(TLink()).Get(), nullptr);
  // An empty link and a link to an id that does not exist both give a reference without an object,
  // not an error.
  EXPECT_EQ(graph.GetObjectRef(TLink(4711, kValuesTableIndex)).Get(), nullptr);
}

TEST_F(DatabaseBusAdapterTest, UpgraderWritesTheDefaultAndTheRebuiltSettings) {
  TPellucineObject* mixer = AddBus(u"Master", kAudioBusMixer, db.GetGameObject(), fid::GameAudioMixLinks);
  TPellucineObject* branch = AddBus(u"Steps", kAudioBusRandom, db.GetGameObject(), fid::GameAudioMixLinks);
  TPellucineObject* broken = AddBus(u"Broken", kAudioBusMix, db.GetGameObject(), fid::GameAudioMixLinks, u"[oops");
  DatabaseBusUpgrader upgrader;
  std::string text;
  std::vector<TLink> objects;
  ASSERT_TRUE(upgrader.RebuildSettings(*mixer, text, objects));
  // rfind with position 0 can match only at the start, so this is a test for the prefix.
  EXPECT_EQ(text.rfind("[{'type':'mixer'", 0), 0u) << text;
  EXPECT_EQ(mixer->GetString(fid::AudioBusSettings), u"[{'type':'mixer'}]");  // the default, written by the build
  // Emptied so that the next prefix check can only see the result for the second bus.
  text.clear();
  ASSERT_TRUE(upgrader.RebuildSettings(*branch, text, objects));
  EXPECT_EQ(text.rfind("[{'type':'random'", 0), 0u) << text;
  EXPECT_FALSE(upgrader.RebuildSettings(*broken, text, objects));
  // The unparsable text must survive the failed rebuild; replacing it by a default would lose the
  // user's data.
  EXPECT_EQ(broken->GetString(fid::AudioBusSettings), u"[oops");
}

TEST_F(DatabaseBusAdapterTest, ProjectUpgradeRewritesEveryBusThroughTheGraph) {
  // The upgrade reaches the buses through the installed services, so they must be in place before
  // it runs and stay until the end of the test.
  TServicesScope services([](TServices& s) { AddSoundServices(s); });
  db.BuildSchema(193);
  db.GetGameObject()->AllocExternalFields();
  TPellucineObject* mixer = AddBus(u"Master", kAudioBusMixer, db.GetGameObject(), fid::GameAudioMixLinks);
  TPellucineObject* sound = AddBus(u"Step", kAudioBusSound, db.GetGameObject(), fid::GameAudioMixLinks);
  const bool ok = UpgradeProjectData(db, 193, false);
  ASSERT_TRUE(ok);
  EXPECT_EQ(mixer->GetString(fid::AudioBusSettings).rfind(u"[{'type':'mixer'", 0), 0u);
  const std::u16string soundText = sound->GetString(fid::AudioBusSettings);
  EXPECT_EQ(soundText.rfind(u"[{'type':'sound'", 0), 0u);
  // The bare template has the same prefix, so only this line shows that the rebuilt text was
  // stored and not just the default.
  EXPECT_NE(soundText, u"[{'type':'sound'}]");  // written back in full
}

}  // namespace
