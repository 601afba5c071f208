// The savegame slots of a menu scene over savegame files in a temporary
// folder: the listing, the first page shown, scrolling, the point tests,
// saving into an empty slot and deleting the selected savegame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/Modes.h"
#include "foundation/VectorMath.h"
#include "scene/scene/SavegameSlots.h"
#include "scene/services/SceneSavegames.h"
#include "scene/services/SceneShellService.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/support/TestWorld.h"

namespace {

// Records what the slots do to it into the shell's log.
class TLoggedSavegame final : public TSceneSavegame {
 public:
  // The reference goes to the log of the shell that makes the savegame, so that shell must live as
  // long as the savegame writes to it. The offset of 5 stands in for a measured name and turns up
  // in the x of the drawn names.
  TLoggedSavegame(int32_t number, std::vector<std::string>& log) : TSceneSavegame(number), mLog(log) {
    mNameOffset = 5;
  }
  void SetShown(bool shown) override {
    // The comparison has to come before the base call, which changes what IsShown gives. Only real
    // changes are logged.
    if (shown != IsShown()) mLog.push_back((shown ? "show " : "hide ") + std::to_string(GetNumber()));
    TSceneSavegame::SetShown(shown);
  }
  // Draws nothing; it logs the position the slots have set, which is what the placement test
  // compares.
  void DrawSnapshot(const TMatrix3&) override {
    const TPoint at = GetPicturePosition();
    mLog.push_back("picture " + std::to_string(GetNumber()) + " at " + std::to_string(at.x) + "," +
                   std::to_string(at.y));
  }
  void DrawName(const TMatrix3&) override {
    const TPoint at = GetNamePosition();
    mLog.push_back("name " + std::to_string(GetNumber()) + " at " + std::to_string(at.x) + "," + std::to_string(at.y));
  }

 private:
  std::vector<std::string>& mLog;
};

// The game control's side: the savegames of its savegame directory.
class TFolderShell final : public TSceneShellService {
 public:
  explicit TFolderShell(std::u16string directory) : mDirectory(std::move(directory)) {}
  bool ListSavegameNumbers(std::vector<int32_t>& numbers) override {
    return ListSavegameNumbersIn(mDirectory, numbers);
  }
  // Keeps the size each savegame was asked for, so a test can check it against the areas.
  std::unique_ptr<TSceneSavegame> MakeSlotSavegame(int32_t number, TSize snapshot, TPellucine*) override {
    snapshots.push_back(snapshot);
    return std::make_unique<TLoggedSavegame>(number, log);
  }
  std::vector<std::string> log;
  std::vector<TSize> snapshots;

 private:
  std::u16string mDirectory;
};

// A menu scene with four areas and a scroll step of 4, so that one scroll moves by a full page.
// Tests write their savegame files first and then call LoadSavegames, which reads the folder
// through the shell.
class SavegameSlots : public ::testing::Test {
 protected:
  SavegameSlots() {
    world.menu.SetBool(fid::SceneIsMenu, true, ENotifyMode::Never);
    SetAreas(4);
    world.menu.SetInt(fid::SceneSavegameScrollStep, 4, ENotifyMode::Never);
  }
  // Areas of 40 x 30, side by side 50 apart.
  void SetAreas(int32_t count) {
    TRectList areas;
    // Left edges at 10, 60, 110 and 160, with gaps between the areas that belong to no slot.
    for (int32_t k = 0; k < count; ++k) areas.push_back(TRect(10 + 50 * k, 20, 40, 30));
    world.menu.SetRectList(fid::SceneSavegameAreas, areas, ENotifyMode::Never);
  }
  void WriteSavegames(int32_t count, int32_t firstNumber = 0) {
    for (int32_t i = 0; i < count; ++i) {
      const int32_t number = firstNumber + i;
      // Pads to two digits, so number 4 becomes savegame04.dat.
      WriteBytes(folder / ("savegame" + std::string(number < 10 ? "0" : "") + std::to_string(number) + ".dat"), "x");
    }
  }
  std::vector<int32_t> Numbers() const {
    std::vector<int32_t> numbers;
    for (const auto& savegame : slots.GetSavegames()) numbers.push_back(savegame->GetNumber());
    return numbers;
  }
  std::vector<int32_t> ShownNumbers() const {
    std::vector<int32_t> numbers;
    for (const auto& savegame : slots.GetSavegames())
      if (savegame->IsShown()) numbers.push_back(savegame->GetNumber());
    return numbers;
  }

  TTestWorld world;
  TTestTempDir folder;
  // The order of the members counts: the shell needs the folder's path, the services point at the
  // shell, and slots, declared last, is destroyed first, while the log its savegames refer to
  // still exists.
  TFolderShell shell{folder.Wide()};
  TServicesScope services{[this](TServices& s) { s.sceneShell = &shell; }};
  TSavegameSlots slots;
};

TEST_F(SavegameSlots, TheListingTakesTheNumberBeforeTheFirstDot) {
  // 3 comes from two files and is listed once; 12 stops at the first of two dots, and the
  // extension plays no part. Left out are names without digits or with other characters before the
  // dot, a number too large for 32 bits, another prefix and a capital S.
  for (const char* name : {"savegame07.dat", "savegame3.dat", "savegame12.tar.gz", "savegame03.png", "savegame.dat",
                           "savegame_old.dat", "savegame99999999999.dat", "bookmark01.dat", "Savegame05.dat"})
    WriteBytes(folder / name, "x");
  std::filesystem::create_directories(folder / "savegame40.dir");
  std::vector<int32_t> numbers;
  ASSERT_TRUE(ListSavegameNumbersIn(folder.Wide(), numbers));
  EXPECT_EQ(numbers, (std::vector<int32_t>{3, 7, 12})) << "sorted, each number once, files only";

  TTestTempDir empty;
  // numbers still holds 3, 7 and 12 from the call above. A listing that finds nothing returns
  // false and also empties the vector.
  EXPECT_FALSE(ListSavegameNumbersIn(empty.Wide(), numbers));
  EXPECT_TRUE(numbers.empty());
  EXPECT_FALSE(ListSavegameNumbersIn(folder.Wide("missing"), numbers));
}

// The window starts at 0 and moves on by the size of the step until the savegames left fit into
// the areas. With 10 savegames, 4 areas and step 4, 10 and 6 are too many and 2 fit, so it starts
// at 8.
TEST_F(SavegameSlots, TheWindowStartsOnTheLastPage) {
  struct Case {
    int32_t savegames, areas, step, firstShown;
    std::vector<int32_t> shown;
  } const cases[] = {
      {10, 4, 4, 8, {8, 9}},          // the last page holds the last two
      {10, 4, -4, 8, {8, 9}},         // a negative step places by its size
      {10, 4, 0, 0, {0, 1, 2, 3}},    // no step: the first page
      {10, 4, 3, 6, {6, 7, 8, 9}},    // 10 - 3 - 3 = 4 left
      {3, 4, 4, 0, {0, 1, 2}},        // everything fits
      {0, 4, 4, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.savegames) + " savegames, step " + std::to_string(c.step));
    TTestTempDir own;
    TFolderShell ownShell(own.Wide());
    // Covers the fixture's services for one round of the loop, so each case sees only the files in
    // its own folder.
    TServicesScope scope([&](TServices& s) { s.sceneShell = &ownShell; });
    for (int32_t i = 0; i < c.savegames; ++i) WriteBytes(own / ("savegame" + std::to_string(i) + ".dat"), "x");
    SetAreas(c.areas);
    world.menu.SetInt(fid::SceneSavegameScrollStep, c.step, ENotifyMode::Never);
    slots.LoadSavegames(world.menu);
    EXPECT_EQ(slots.GetFirstShown(), c.firstShown);
    EXPECT_EQ(ShownNumbers(), c.shown);
    EXPECT_EQ(slots.GetSelected(), -1);
    for (const TSize& snapshot : ownShell.snapshots) EXPECT_EQ(snapshot, TSize(40, 30)) << "the first area's size";
  }
}

// The folder holds three savegames, so an empty list can come only from the scene: the street has
// an area but is no menu, and the menu then has no areas.
TEST_F(SavegameSlots, OnlyAMenuSceneWithAreasListsSavegames) {
  WriteSavegames(3);
  world.street.SetRectList(fid::SceneSavegameAreas, {TRect(0, 0, 10, 10)}, ENotifyMode::Never);
  slots.LoadSavegames(world.street);
  EXPECT_TRUE(slots.GetSavegames().empty()) << "not a menu";
  SetAreas(0);
  slots.LoadSavegames(world.menu);
  EXPECT_TRUE(slots.GetSavegames().empty()) << "no areas";
  EXPECT_TRUE(shell.log.empty());
}

TEST_F(SavegameSlots, ScrollingStaysInsideTheListOrOnePageAfterIt) {
  WriteSavegames(8);
  slots.LoadSavegames(world.menu);
  // From 0, eight are too many for four areas; from 4, the last four fit.
  ASSERT_EQ(slots.GetFirstShown(), 4);
  EXPECT_EQ(ShownNumbers(), (std::vector<int32_t>{4, 5, 6, 7}));
  // false scrolls towards the end and true towards the beginning. The empty page at 8 is allowed,
  // and gives free slots to save into; 12 would lie beyond it and is refused.
  slots.ScrollSavegames(false);
  EXPECT_EQ(slots.GetFirstShown(), 8) << "an empty page just after the last savegame";
  EXPECT_TRUE(ShownNumbers().empty());
  slots.ScrollSavegames(false);
  EXPECT_EQ(slots.GetFirstShown(), 8) << "no further";
  slots.ScrollSavegames(true);
  slots.ScrollSavegames(true);
  EXPECT_EQ(slots.GetFirstShown(), 0);
  EXPECT_EQ(ShownNumbers(), (std::vector<int32_t>{0, 1, 2, 3}));
  slots.ScrollSavegames(true);
  EXPECT_EQ(slots.GetFirstShown(), 0) << "not below the first";

  // The step is read from the scene at each scroll, so no reload is needed. Scrolling back
  // subtracts it: 0 - (-3) = 3.
  world.menu.SetInt(fid::SceneSavegameScrollStep, -3, ENotifyMode::Never);
  slots.ScrollSavegames(true);
  EXPECT_EQ(slots.GetFirstShown(), 3) << "a negative step turns the direction round";
  EXPECT_EQ(ShownNumbers(), (std::vector<int32_t>{3, 4, 5, 6}));
}

TEST_F(SavegameSlots, SavingIntoAnEmptySlotNumbersAfterTheHighest) {
  WriteSavegames(10);
  slots.LoadSavegames(world.menu);
  ASSERT_EQ(slots.GetFirstShown(), 8);
  // x 120 lies in the third area, 110 to 150. With the window at 8 that is index 8 + 2 = 10, one
  // past the last savegame.
  EXPECT_EQ(slots.GetSavegameAt(TPoint(120, 40)), nullptr) << "the third area is empty";
  slots.SelectSavegameAt(TPoint(5, 5));
  EXPECT_EQ(slots.GetSelected(), -1) << "outside every area";
  // An empty slot can be selected, so the selected index may lie past the end of the list.
  slots.SelectSavegameAt(TPoint(120, 40));
  EXPECT_EQ(slots.GetSelected(), 10);
  // false only looks the savegame up. true creates it for an empty slot, numbered one above the
  // highest: 9 + 1 = 10.
  EXPECT_EQ(slots.GetSavegame(false), nullptr);
  TSceneSavegame* made = slots.GetSavegame(true);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetNumber(), 10);
  EXPECT_EQ(slots.GetSavegames().size(), 11u);
  EXPECT_EQ(slots.GetSavegame(false), made) << "the slot holds it now";

  // Both edges belong to the area: the second (60, 20, 40, 30) holds x
  // 60..100 and y 20..50.
  EXPECT_EQ(slots.GetSavegameAt(TPoint(60, 20))->GetNumber(), 9);
  EXPECT_EQ(slots.GetSavegameAt(TPoint(100, 50))->GetNumber(), 9);
  // One past the right edge, in the gap before the next area at 110; the next check is one below
  // the bottom edge.
  EXPECT_EQ(slots.GetSavegameAt(TPoint(101, 50)), nullptr);
  EXPECT_EQ(slots.GetSavegameAt(TPoint(100, 51)), nullptr);
  slots.SetSelectedSavegame(-1);
  EXPECT_EQ(slots.GetSavegame(true), nullptr) << "no slot selected";
}

TEST_F(SavegameSlots, AnEmptyFolderSavesAsNumberZero) {
  slots.LoadSavegames(world.menu);
  // The top left corner of the first area. An empty folder makes the listing return false, yet the
  // areas are loaded and the slot can be used; with no highest number to follow, the first one is
  // 0.
  slots.SelectSavegameAt(TPoint(10, 20));
  ASSERT_NE(slots.GetSavegame(true), nullptr);
  EXPECT_EQ(slots.GetSavegames().front()->GetNumber(), 0);
}

TEST_F(SavegameSlots, AfterDeletingTheSelectedSavegameNoSlotIsSelected) {
  WriteSavegames(3, 4);
  slots.LoadSavegames(world.menu);
  // The second area, so index 1 of the savegames 4, 5 and 6.
  slots.SelectSavegameAt(TPoint(70, 30));
  ASSERT_EQ(slots.GetSavegame(false)->GetNumber(), 5);
  slots.DeleteSelectedSavegame();
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{4, 6}));
  // Index 1 now holds savegame 6. Had the selection been kept, the next delete would remove a
  // savegame the player never picked.
  EXPECT_EQ(slots.GetSelected(), -1);
  EXPECT_EQ(slots.GetSavegame(false), nullptr) << "the savegame that moved up was not chosen";
  slots.DeleteSelectedSavegame();
  EXPECT_EQ(Numbers(), (std::vector<int32_t>{4, 6})) << "a second delete removes nothing";
}

TEST_F(SavegameSlots, DeletingShowsTheSavegameThatMovesIntoTheWindow) {
  WriteSavegames(6);
  // Without a step the window stays on the first page, which leaves savegames 4 and 5 behind it.
  world.menu.SetInt(fid::SceneSavegameScrollStep, 0, ENotifyMode::Never);
  slots.LoadSavegames(world.menu);
  ASSERT_EQ(ShownNumbers(), (std::vector<int32_t>{0, 1, 2, 3}));
  // Takes an index into the list, not a savegame number; here both are 1. After the delete,
  // savegame 4 moves from index 4 to 3 and so into the window.
  slots.SetSelectedSavegame(1);
  slots.DeleteSelectedSavegame();
  EXPECT_EQ(ShownNumbers(), (std::vector<int32_t>{0, 2, 3, 4}));
}

TEST_F(SavegameSlots, PicturesAndNamesArePlacedAtTheirAreas) {
  world.gameObject.SetInt(fid::GameSaveNameOffsetY, 6, ENotifyMode::Never);
  WriteSavegames(6);
  slots.LoadSavegames(world.menu);
  ASSERT_EQ(slots.GetFirstShown(), 4);
  // Loading has already logged the show calls; only the drawing is to be compared.
  shell.log.clear();
  slots.DrawPictures(TMatrix3());
  slots.DrawNames(TMatrix3());
  // Names at the area's x + the centring offset, below its bottom row (49).
  EXPECT_EQ(shell.log, (std::vector<std::string>{"picture 4 at 10,20", "picture 5 at 60,20", "name 4 at 15,55",
                                                 "name 5 at 65,55"}));
}

TEST_F(SavegameSlots, ClearingDeletesTheSavegamesAndTheAreas) {
  WriteSavegames(2);
  slots.LoadSavegames(world.menu);
  ASSERT_EQ(slots.GetSavegames().size(), 2u);
  slots.Clear();
  EXPECT_TRUE(slots.GetSavegames().empty());
  EXPECT_TRUE(slots.GetAreas().empty());
  // The point lies inside what was the first area, so null shows that the point test no longer
  // sees the old areas.
  EXPECT_EQ(slots.GetSavegameAt(TPoint(20, 30)), nullptr);
}

}  // namespace
