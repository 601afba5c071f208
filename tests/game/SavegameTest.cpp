// Savegames and bookmarks: file names, the listing, the stored name, the
// container (through peltool), a round trip of values, a character and a
// paused action, whole-or-nothing writing (a failing write and a process
// killed in the middle), bad files that change nothing, a crafted file that
// only sets data, and the bookmark parts of an action.
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "actions/character/Character.h"
#include "actions/runtime/ActionPartCommandTable.h"
#include "actions/runtime/ActionRuntimeService.h"
#include "actions/runtime/ActionShellService.h"
#include "actions/runtime/RunningActions.h"
#include "game/GameSceneHost.h"
#include "game/MessageBox.h"
#include "game/Savegame.h"
#include "game/SavegameState.h"
#include "game/ScriptEventHandlers.h"
#include "database/ActionPartCommands.h"
#include "database/FieldIds.h"
#include "database/PellucineGame.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "database/Texts.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/PathText.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "graphicslib/GraphicsInterface.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "scene/text/RunningText.h"
#include "scene/text/RunningTexts.h"
#include "storage/ComposedFile.h"
#include "storage/Containers.h"
#include "storage/MemoryFile.h"
#include "storage/StorageServices.h"
#include "tests/game/GameControlTestSupport.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/foundation/LogCapture.h"
#include "tests/graphicslib/RecordingBackend.h"

namespace {

using game_control_test::TTestGameControl;
namespace fs = std::filesystem;

const std::string kSmallProject = std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/small_project.ped";

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string OutputOf(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// The fixture writer of crafted state entries with its arguments.
std::string CraftCommand(const std::string& arguments) {
  return "\"" + std::string(PEL_PYTHON) + "\" \"" + PEL_TEST_SOURCE_DIR + "/tests/fixtures/make_crafted_savegame.py\" " +
         arguments;
}

// The bytes of container entry `index`, read with the savegame password.
std::string EntryBytes(const std::string& path, int index) {
  TComposedFile container;
  if (!container.Open(FromUtf8(path), kSavegamePassword, -1)) return {};
  TMemoryFile memory;
  if (!container.ReadEntry(memory, u"entry", index) || !memory.GetData()) return {};
  return std::string(reinterpret_cast<const char*>(memory.GetData()), static_cast<size_t>(memory.GetSize()));
}

// The message boxes shown while it lives, as "title: text".
class TShownMessages final : public TMessageBox {
 public:
  void Show(const std::u16string& title, const std::u16string& text) override {
    mTexts.push_back(ToUtf8(title) + ": " + ToUtf8(text));
  }
  const std::vector<std::string>& Texts() const { return mTexts; }

 private:
  std::vector<std::string> mTexts;
  TProcessWideScope<TMessageBox> mInstalled{static_cast<TMessageBox*>(this)};
};

class SavegameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteBytes(dir / "small.ped", ReadBytes(kSmallProject));
    std::u16string path = dir.Wide("small.ped");
    std::u16string password;
    ASSERT_TRUE(control->PreloadGame(path, password, false));
    actions = std::make_unique<TActionRuntimeService>(*control->GetGame());
    installed = std::make_unique<TProcessWideScope<TActionService>>(actions.get());
    ASSERT_TRUE(control->LoadGameData(path, password, u"", false));
    SetSavegameDirectory(FromUtf8(saves));
    hero = dynamic_cast<TGCharacter*>(control->GetCurrentCharacter());
    ASSERT_NE(hero, nullptr);
    value = Create(eValues, u"coins", HallScene(), fid::SceneValues);
    marker = Create(eValues, u"marker", HallScene(), fid::SceneValues);
  }
  void TearDown() override {
    SetSavegameWriteHook(nullptr);
    control.reset();
    installed.reset();
    ResetAllContainers();
  }
  TPelObjRef HallScene() const { return TPelObjRef::FromPointer(control->GetGame()->GetObject(TLink(1, eScenes))); }
  TPelObjRef Create(int32_t table, const std::u16string& name, const TPelObjRef& parent, int32_t field) {
    TPelObjRef object = control->GetGame()->CreateObject(table, parent, field, false);
    object.SetName(name);
    return object;
  }
  // Pause `ms`, then the marker becomes 1.
  TPelObjRef PauseThenMark(int32_t ms) {
    TPelObjRef action = Create(eActions, u"pause", control->GetGameObject(), fid::GameActions);
    auto part = [&](int32_t command, int32_t i, int32_t alt, const TPelObjRef& link) {
      TPelObjRef p = Create(eActionParts, u"", action, fid::ActionActionParts);
      p.SetInt(fid::ActionPartCommand, command, ENotifyMode::Never);
      p.SetInt(fid::ActionPartInt, i, ENotifyMode::Never);
      p.SetInt(fid::ActionPartAltInt, alt, ENotifyMode::Never);
      p.SetLink(fid::ActionPartLink, link, false);
    };
    part(acmd::MakePause, ms, 0, TPelObjRef());
    part(acmd::SetValue, 0, 1, marker);
    return action;
  }
  void Frame(int32_t dt) {
    RunningActions().ExecuteRunningActions(dt, false);
    RunningActions().RemoveFinishedActions();
  }
  void MoveHero(TPoint to) {
    TPelObjRef object = hero->GetCharacterObject();
    object.SetPoint(fid::CharacterPosition, to, ENotifyMode::Always);
  }
  int32_t Int(const TPelObjRef& object) const { return object.GetInt(fid::ValueInt); }
  std::string Bookmark(int32_t slot) const {
    return saves + "/bookmark" + (slot < 10 ? "0" : "") + std::to_string(slot) + ".dat";
  }
  // Bookmark 2 holds the value 5, the running game has 6.
  void SaveFiveThenSetSix() {
    value.SetInt(fid::ValueInt, 5, ENotifyMode::Always);
    ASSERT_TRUE(control->SaveSavegame(2));
    value.SetInt(fid::ValueInt, 6, ENotifyMode::Always);
  }
  // Only bookmark 2 is in the folder, and it loads the 5.
  void ExpectTheFiveBack() {
    EXPECT_EQ(FilesIn(saves), (std::vector<std::string>{"bookmark02.dat"}));
    ASSERT_TRUE(control->LoadSavegame(2));
    EXPECT_EQ(Int(value), 5);
  }
  static void CutInHalf(const std::u16string& path) {
    fs::resize_file(ToUtf8(path), fs::file_size(ToUtf8(path)) / 2);
  }
  // The hall on the screen: a scene view of its own, with a scroll record.
  RSceneScroll& ShowHall() {
    const TEntity entity = GetRegistry().CreateEntity();
    RSceneScroll& view = GetRegistry().Emplace<RSceneScroll>(entity);
    hallView = std::make_unique<game_control_test::TFakeScene>(HallScene(), static_cast<int32_t>(entity));
    control->GetSceneControl().SetScene(hallView.get());
    control->GetSceneControl().SetSceneObject(HallScene());
    return view;
  }
  std::vector<std::string> Events() const {
    std::vector<std::string> names;
    for (const auto& event : control->events) names.push_back(event.first);
    return names;
  }

  TLogLevelScope level{0};
  TRecordingServices services;
  TServicesScope storage{[](TServices& s) { AddStorageServices(s); }};
  TProcessWideScope<ERegistry> registry;
  TProcessWideScope<TRunningAnimationList> animations;
  TProcessWideScope<TActionPartCommandTable> commands;
  TProcessWideScope<TRunningActions> running;
  TTestTempDir dir;
  const std::string saves = dir / "saves";
  TCurrentDirScope keepDirectory{fs::current_path().string()};
  std::unique_ptr<TActionRuntimeService> actions;
  std::unique_ptr<TProcessWideScope<TActionService>> installed;
  std::unique_ptr<game_control_test::TFakeScene> hallView;
  std::unique_ptr<TTestGameControl> control = std::make_unique<TTestGameControl>();
  TGCharacter* hero = nullptr;
  TPelObjRef value;
  TPelObjRef marker;
};

TEST(SavegameFiles, NamesCarryKindAndTwoDigitSlot) {
  SetSavegameDirectory(u"/saves");
  struct Case {
    bool bookmark;
    int32_t slot;
    const char16_t* path;
  };
  for (const Case& c : {Case{false, 3, u"/saves/savegame03.dat"}, Case{true, 3, u"/saves/bookmark03.dat"},
                        Case{false, 10, u"/saves/savegame10.dat"}, Case{true, 12, u"/saves/bookmark12.dat"},
                        Case{true, -2, u"/saves/bookmark0-2.dat"}}) {
    EXPECT_EQ(ToUtf8(TMSavegame(c.bookmark, c.slot, 0, 0, nullptr).GetFilePath()), ToUtf8(c.path));
  }
}

TEST(SavegameFiles, SlotsAreTheNumbersBeforeTheFirstDot) {
  TTestTempDir dir;
  for (const char* name : {"savegame2.dat", "savegame10.dat", "savegameAB.dat", "savegame.dat", "bookmark05.dat",
                           ".savegame07.dat.part"}) {
    WriteBytes(dir / name, "x");
  }
  SetSavegameDirectory(dir.Wide());
  std::vector<int32_t> slots{99};
  EXPECT_TRUE(ListSavegameSlots(slots));
  EXPECT_EQ(slots, (std::vector<int32_t>{0, 2, 10}));
  EXPECT_TRUE(AnySavegameExists());
  // The hidden temporary of an interrupted write went when the directory
  // was set.
  EXPECT_FALSE(fs::exists(dir / ".savegame07.dat.part"));

  TTestTempDir empty;
  SetSavegameDirectory(empty.Wide());
  EXPECT_FALSE(ListSavegameSlots(slots));
  EXPECT_TRUE(slots.empty());
  EXPECT_FALSE(AnySavegameExists());
}

TEST(SavegameFiles, TheNameIsTheSceneNameWithDayMonthYearAndTime) {
  TPellucineGame game;
  TPelObjRef scene = game.CreateObject(eScenes, TPelObjRef::FromPointer(game.GetGameObject()), fid::GameSceneLinks, false);
  TPelObjRef text = scene.GetLinkedObject(fid::SceneName);
  if (text.IsEmpty()) {
    text = game.CreateObject(eTexts, scene, fid::SceneName, false);
  }
  GetOrAddTextEntryForLanguage(text.Get(), GetCurrentTextLanguageId()).text = TCompactString("Kitchen");
  std::tm at{};
  at.tm_year = 2024 - 1900;
  at.tm_mon = 2;
  at.tm_mday = 5;
  at.tm_hour = 14;
  at.tm_min = 7;
  EXPECT_EQ(ToUtf8(BuildSavegameName(scene, &at)), "Kitchen 5.3.2024, 14:07h");
  at.tm_hour = 9;
  at.tm_min = 30;
  at.tm_mday = 25;
  at.tm_mon = 11;
  EXPECT_EQ(ToUtf8(BuildSavegameName(scene, &at)), "Kitchen 25.12.2024, 9:30h");
  EXPECT_EQ(ToUtf8(BuildSavegameName(scene, nullptr)), "Kitchen");
}

TEST_F(SavegameTest, ABookmarkIsOneStateEntryInTheBinaryProjectForm) {
  ASSERT_TRUE(control->SaveSavegame(3));
  ASSERT_EQ(FilesIn(saves), (std::vector<std::string>{"bookmark03.dat"})) << "the directory was made";
  const std::string listing =
      OutputOf("\"" + std::string(PEL_PELTOOL) + "\" list \"" + Bookmark(3) + "\" --password " +
          ToUtf8(std::u16string(kSavegamePassword)) + " 2>/dev/null");
  EXPECT_NE(listing.find("\n1 entries\n"), std::string::npos) << listing;
  // Entry 0 starts at the offset the listing gives.
  unsigned offset = 0;
  ASSERT_EQ(std::sscanf(listing.c_str(), "0 %u", &offset), 1) << listing;
  EXPECT_EQ(ReadBytes(Bookmark(3)).substr(offset, 4), "PBIN");
  // The scene and the stored name are read back from the file.
  TMSavegame info(true, 3, 0, 0, control->GetGame());
  info.ReadInfo();
  EXPECT_FALSE(info.GetName().empty());
  EXPECT_EQ(info.GetName(), control->GetGameObject().GetString(fid::GameSaveGameName));
}

// The open descriptors of this process that name `path`.
int OpenDescriptorsOf(const std::string& path) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
    std::error_code unreadable;
    if (fs::read_symlink(entry.path(), unreadable) == fs::path(path)) ++count;
  }
  return count;
}

TEST_F(SavegameTest, AnEmptySlotIsProbedWithoutALogLine) {
  TLogCapture log(3);
  TMSavegame empty(false, 9, 32, 24, control->GetGame());
  empty.ReadInfo();
  empty.SetShown(true);
  empty.SetShown(false);
  TMSavegame bookmark(true, 9, 0, 0, control->GetGame());
  bookmark.ReadInfo();
  EXPECT_EQ(log.Text(), "");
  EXPECT_TRUE(empty.GetName().empty());
}

TEST_F(SavegameTest, ALoadedSavegamesFileIsClosedAfterTheLoad) {
  ASSERT_TRUE(control->SaveSavegame(3));
  ASSERT_TRUE(control->LoadSavegame(3));
  EXPECT_EQ(OpenDescriptorsOf(fs::canonical(Bookmark(3)).string()), 0);
  EXPECT_TRUE(GetSavegameContainer().GetPath().empty());
  // A load that fails closes it too.
  std::ofstream(Bookmark(3), std::ios::binary | std::ios::trunc) << "not a savegame";
  EXPECT_FALSE(control->LoadSavegame(3));
  EXPECT_EQ(OpenDescriptorsOf(fs::canonical(Bookmark(3)).string()), 0);
  EXPECT_TRUE(GetSavegameContainer().GetPath().empty());
}

TEST_F(SavegameTest, AMenuSavegameCarriesTheScreenAsWebPInItsSecondEntry) {
  TMSavegame savegame(false, 4, 32, 24, control->GetGame());
  TMemoryBuffer state;
  state.AppendBytes("PBIN", 4);
  // Without a screen picture nothing is written.
  EXPECT_FALSE(savegame.Write(state));
  EXPECT_FALSE(fs::exists(saves + "/savegame04.dat"));

  TRecordingBackendScope backend;
  backend->readPixelsValue = 200;
  TGraphicsInterface renderer(false, 1, false, false, false, TSize(800, 600));
  TSize render(64, 48);
  TRect viewport;
  ASSERT_TRUE(renderer.Init(TSize(64, 48), render, viewport));
  TProcessWideScope<TGraphicsInterface> installedRenderer(&renderer);
  renderer.CaptureScreen(true);
  ASSERT_TRUE(savegame.Write(state));
  EXPECT_EQ(EntryBytes(saves + "/savegame04.dat", 0), "PBIN");
  const std::string webp = EntryBytes(saves + "/savegame04.dat", 1);
  ASSERT_GE(webp.size(), 12u);
  EXPECT_EQ(webp.substr(0, 4), "RIFF");
  EXPECT_EQ(webp.substr(8, 4), "WEBP");
  int width = 0, height = 0;
  ASSERT_TRUE(WebPGetInfo(reinterpret_cast<const uint8_t*>(webp.data()), webp.size(), &width, &height));
  EXPECT_EQ(width, 32) << "scaled to the snapshot size";
  EXPECT_EQ(height, 24);
  uint8_t* pixels = WebPDecodeRGB(reinterpret_cast<const uint8_t*>(webp.data()), webp.size(), &width, &height);
  ASSERT_NE(pixels, nullptr);
  EXPECT_NEAR(pixels[0], 200, 8) << "the screen's grey";
  WebPFree(pixels);
  // Written, the savegame shows its new snapshot: a texture of the renderer,
  // which goes before the renderer does.
  EXPECT_TRUE(savegame.IsShown());
  savegame.SetShown(false);
}

TEST_F(SavegameTest, ValuesTheCharacterAndAPausedActionComeBack) {
  value.SetInt(fid::ValueInt, 5, ENotifyMode::Always);
  marker.SetInt(fid::ValueInt, 0, ENotifyMode::Always);
  MoveHero(TPoint(40, 60));
  const TPelObjRef action = PauseThenMark(1000);
  StartAction(action);
  Frame(16);   // the pause starts
  Frame(400);  // 600 ms of it are left
  ASSERT_TRUE(control->SaveSavegame(7));

  value.SetInt(fid::ValueInt, 9, ENotifyMode::Always);
  MoveHero(TPoint(300, 200));
  Frame(700);
  ASSERT_EQ(Int(marker), 1) << "the action ran on to its end";
  ASSERT_FALSE(IsActionRunning(action));

  ASSERT_TRUE(control->LoadSavegame(7));
  EXPECT_EQ(Events(), (std::vector<std::string>{"LoadingSavegameSuccess"}));
  std::u16string file = FromUtf8(Bookmark(7));
  NormalizePath(file);
  EXPECT_EQ(control->events.back().second, ToUtf8(file)) << "the engine path of the file";
  EXPECT_EQ(Int(value), 5);
  EXPECT_EQ(Int(marker), 0);
  EXPECT_EQ(*hero->GetCharacterObject().GetPoint(fid::CharacterPosition), TPoint(40, 60));
  EXPECT_EQ(hero->GetPosition(), TPoint(40, 60));
  ASSERT_TRUE(IsActionRunning(action)) << "the action resumes at its pause";
  Frame(590);
  EXPECT_EQ(Int(marker), 0);
  Frame(20);
  EXPECT_EQ(Int(marker), 1);
}

// The scenes made by the scene runtime as the player installs it.
class SavegameSceneTest : public SavegameTest {
 protected:
  void Show(const TPelObjRef& scene) {
    control->GetSceneControl().ChangeScene(scene, false, false);
    control->GetSceneControl().CompleteSceneChange();
    ASSERT_NE(control->GetCurrentScene(), nullptr);
    ASSERT_EQ(control->GetCurrentScene()->GetSceneObject(), scene);
  }
  // The hall, 600 by 200 pixels of scrollable area, shown with its view at
  // (300, 20).
  void ShowHallScrolled() {
    TPelObjRef hall = HallScene();
    hall.SetRect(fid::SceneScrollableArea, TRect(0, 0, 600, 200), ENotifyMode::Never);
    Show(hall);
    control->SetScrollPosition(300, 20);
  }
  // After a load: the hall shown with its view at (300, 20).
  void ExpectTheHallScrolledBack() {
    control->GetSceneControl().CompleteSceneChange();
    TGScene* scene = control->GetCurrentScene();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->GetSceneObject(), HallScene());
    EXPECT_EQ(scene->GetScrollPosition(), TPoint(300, 20));
    EXPECT_EQ(control->GetScroll().GetScrollX(), 300.0f);
    EXPECT_EQ(control->GetScroll().GetScrollY(), 20.0f);
  }

  TGameSceneHost host;
  std::unique_ptr<TSceneRuntimeService> runtime = MakeSceneSystemsRuntime(host);
  TProcessWideScope<TSceneRuntimeService> scenes{runtime.get()};
};

// A load enters the saved scene with the saved view: it does not centre the
// view on the current character instead.
TEST_F(SavegameSceneTest, TheLoadedSceneShowsTheSavedView) {
  ShowHallScrolled();
  ASSERT_TRUE(control->SaveSavegame(4));
  control->SetScrollPosition(0, 0);
  ASSERT_TRUE(control->LoadSavegame(4));
  ExpectTheHallScrolledBack();
}

// Saved while a menu is shown, the savegame holds the scene under the menu
// and its view: the load returns to the game, not to the menu.
TEST_F(SavegameSceneTest, SavedFromAMenuTheLoadReturnsToTheSceneUnderIt) {
  ShowHallScrolled();
  const TPelObjRef garden = TPelObjRef::FromPointer(control->GetGame()->GetObject(TLink(2, eScenes)));
  ASSERT_TRUE(garden.GetBool(fid::SceneIsMenu));
  Show(garden);
  ASSERT_TRUE(control->SaveSavegame(5));
  EXPECT_EQ(control->GetGameObject().GetLinkedObject(fid::GameCurrentScene), garden)
      << "the running game still shows the menu";
  ASSERT_TRUE(control->LoadSavegame(5));
  ExpectTheHallScrolledBack();
}

TEST_F(SavegameTest, TheScriptRegistrationsComeBackAsTheyWereSaved) {
  control->GetEventHandlers().mainLoop = {"tick", "tock"};
  control->GetEventHandlers().actionArea = {"onArea"};
  ASSERT_TRUE(control->SaveSavegame(1));
  control->GetEventHandlers().mainLoop = {"other"};
  control->GetEventHandlers().actionArea.clear();
  ASSERT_TRUE(control->LoadSavegame(1));
  EXPECT_EQ(control->GetEventHandlers().mainLoop, (std::vector<std::string>{"tick", "tock"}));
  EXPECT_EQ(control->GetEventHandlers().actionArea, (std::vector<std::string>{"onArea"}));
}

TEST_F(SavegameTest, LoadingEntersTheSavedSceneWithAFadeAndTakesUpTheGamesSettings) {
  RSceneScroll& view = ShowHall();
  // The Game object's changes reach the game control, as in the player.
  control->AttachToGameObject();
  TPelObjRef game = control->GetGameObject();
  // No fade effect: the scene runtime is asked for the scene at once, with
  // the request's flags.
  game.SetInt(fid::GameFadeEffect, 0, ENotifyMode::Never);
  game.SetInt(fid::GameScrollSpeed, 3000, ENotifyMode::Never);
  TPelObjRef language = Create(eLanguages, u"English", game, fid::GameLanguages);
  game.SetLink(fid::GameStandardLanguage, language, false);
  const int32_t languageBefore = GetCurrentTextLanguageId();
  bool busyAtChange = true;
  services.scene.onChangeScene = [&] { busyAtChange = control->IsBusy(); };

  struct Case {
    bool scrollTo;
    bool sceneScrollsOnEdges;
    bool quake;
    bool edgeScrollAfter;
  };
  for (const Case& c : {Case{false, true, true, true}, Case{true, true, false, false},
                        Case{false, false, true, false}}) {
    SCOPED_TRACE(testing::Message() << "scroll-to " << c.scrollTo << ", scene edges " << c.sceneScrollsOnEdges
                                    << ", quake " << c.quake);
    game.SetBool(fid::GameScrollTo, c.scrollTo, ENotifyMode::Never);
    HallScene().SetBool(fid::SceneScrollOnEdges, c.sceneScrollsOnEdges, ENotifyMode::Never);
    game.SetBool(fid::GameQuake, c.quake, ENotifyMode::Never);
    game.SetInt(fid::GameQuakeForce, 6, ENotifyMode::Never);
    game.SetInt(fid::GameQuakeSpeed, 40, ENotifyMode::Never);
    control->GetScroll().SetScrollTarget(12.0f, 4.0f);
    ASSERT_TRUE(control->SaveSavegame(1));

    // The run-time state drifts from what the data say.
    control->GetScroll().SetScrollSpeed(0.25f);
    control->GetScroll().SetScrollTarget(90.0f, 70.0f);
    if (c.quake) control->StopShake();
    else control->StartShake(3, 10);
    control->GetCharacterList().SetScroll(nullptr);
    view.scrollOnEdges = !c.edgeScrollAfter;
    SetCurrentTextLanguageId(-1);
    control->SetHoverPosition(TPoint(50, 60));
    control->GetMousePosition() = TPoint(1, 1);
    services.log.Clear();
    busyAtChange = true;

    ASSERT_TRUE(control->LoadSavegame(1));
    EXPECT_TRUE(services.log.Contains("scene.ChangeScene 1 fade keepMusic")) << "the saved scene, faded in";
    EXPECT_FALSE(busyAtChange) << "no longer busy when the scene changes";
    EXPECT_FLOAT_EQ(control->GetScroll().GetScrollSpeed(), 3.0f) << "GameScrollSpeed / 1000";
    EXPECT_EQ(*game.GetPoint(fid::GameScrollPosition), TPoint(12, 4));
    EXPECT_FLOAT_EQ(control->GetScroll().GetScrollX(), 12.0f) << "the view heads for the saved position";
    EXPECT_FLOAT_EQ(control->GetScroll().GetScrollY(), 4.0f);
    EXPECT_EQ(view.scrollOnEdges, c.edgeScrollAfter);
    EXPECT_EQ(control->IsShakeActive(), c.quake);
    EXPECT_EQ(control->GetCharacterList().GetScroll(), hero) << "GameScrollCharacter";
    EXPECT_EQ(GetCurrentTextLanguageId(), language.GetIdLink().objectId) << "the language is set again";
    EXPECT_EQ(control->GetMousePosition(), TPoint(50, 60)) << "the hover is replayed";
  }
  SetCurrentTextLanguageId(languageBefore);
}

// The state besides the database, in the order it is written and read,
// with the data version that brought it.
TEST(SavegameComponents, TheRowsInTableOrderWithTheirVersions) {
  std::vector<std::pair<std::string, int32_t>> rows;
  for (const TSavegameComponent& row : SavegameComponents()) {
    rows.emplace_back(row.name, row.since);
    EXPECT_NE(row.prepare, nullptr) << row.name;
    EXPECT_NE(row.restore, nullptr) << row.name;
  }
  EXPECT_EQ(rows, (std::vector<std::pair<std::string, int32_t>>{{"game control", 0},
                                                                 {"texts", 0},
                                                                 {"running actions", 0},
                                                                 {"running animations", 0},
                                                                 {"characters", 0},
                                                                 {"event handlers", 166},
                                                                 {"script variables", 0}}));
}

// The save action asks through the action shell: a write that fails
// answers false there, and the slot's savegame before still loads.
TEST_F(SavegameTest, ASaveIntoAReadOnlyFolderFailsAndThePreviousSavegameStillLoads) {
  SaveFiveThenSetSix();
  ASSERT_EQ(::chmod(saves.c_str(), 0555), 0);
  if (::access(saves.c_str(), W_OK) == 0) {
    ::chmod(saves.c_str(), 0755);
    GTEST_SKIP() << "running with rights that ignore folder permissions; the write-hook test covers this";
  }
  const TResult<void> saved = ActionShell().SaveSavegame(2);
  ::chmod(saves.c_str(), 0755);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.Error().Code(), EErrorCode::WriteFailed);
  EXPECT_NE(ToUtf8(saved.Error().Detail()).find("is not writable"), std::string::npos) << ToUtf8(saved.Error().Detail());
  ExpectTheFiveBack();
}

TEST_F(SavegameTest, AFailedWriteIsAnsweredToTheSaveActionAndThePreviousSavegameStillLoads) {
  SaveFiveThenSetSix();
  EXPECT_TRUE(ActionShell().SaveSavegame(3)) << "a write that succeeds";
  fs::remove(Bookmark(3));
  SetSavegameWriteHook([](const std::u16string&) { return false; });
  {
    TShownMessages shown;
    const TResult<void> saved = ActionShell().SaveSavegame(2);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.Error().Code(), EErrorCode::WriteFailed);
    EXPECT_NE(saved.Error().Detail().find(u"bookmark02.dat could not be written"), std::u16string::npos);
    // The player reads it in a box: the file, the reason, the game going on.
    ASSERT_EQ(shown.Texts().size(), 1u);
    EXPECT_EQ(shown.Texts()[0], "The game was not saved: " + ToUtf8(saved.Error().Detail()) +
                                    "\nThe savegame saved there before is kept. The game goes on.");
    EXPECT_EQ(control->SaveSavegame(2).Error().Code(), EErrorCode::WriteFailed);
    EXPECT_EQ(shown.Texts().size(), 1u) << "the game control alone shows nothing: its caller does";
  }
  SetSavegameWriteHook(nullptr);
  ExpectTheFiveBack();
}

// A load the player asked for that fails: its code, and the box when the
// game's scripts do not hear the engine event; nothing for a slot with no
// file.
TEST_F(SavegameTest, AFailedLoadIsShownWhenTheScriptsDoNotHearIt) {
  SaveFiveThenSetSix();
  WriteBytes(Bookmark(3), "");
  TShownMessages shown;
  const TResult<void> empty = ActionShell().LoadSavegame(3);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.Error().Code(), EErrorCode::CannotOpen);
  ASSERT_EQ(shown.Texts().size(), 1u);
  EXPECT_EQ(shown.Texts()[0], "The savegame was not loaded: The savegame " + ToUtf8(ShownPath(FromUtf8(Bookmark(3)))) +
                                  " could not be opened: it is empty, damaged or not of this game.\nThe game goes on "
                                  "where it was.");
  EXPECT_EQ(Int(value), 6);
  EXPECT_EQ(ActionShell().LoadSavegame(4).Error().Code(), EErrorCode::NotFound);
  EXPECT_EQ(shown.Texts().size(), 1u) << "no file, nothing asked of one";
  control->GetEventHandlers().engine = {"onEngineEvent"};
  EXPECT_EQ(ActionShell().LoadSavegame(3).Error().Code(), EErrorCode::CannotOpen);
  EXPECT_EQ(shown.Texts().size(), 1u) << "the scripts hear LoadingSavegameFailed";
}

TEST_F(SavegameTest, AFailingWriteKeepsThePreviousSavegameAndLeavesNoTemporary) {
  SaveFiveThenSetSix();
  const std::string before = ReadBytes(Bookmark(2));
  // The disk fills up half way: the temporary is cut and the write fails.
  SetSavegameWriteHook([](const std::u16string& temporary) {
    CutInHalf(temporary);
    return false;
  });
  EXPECT_EQ(control->SaveSavegame(2).Error().Code(), EErrorCode::WriteFailed);
  SetSavegameWriteHook(nullptr);
  EXPECT_EQ(ReadBytes(Bookmark(2)), before);
  ExpectTheFiveBack();
}

TEST_F(SavegameTest, AProcessKilledInTheMiddleOfWritingLeavesThePreviousSavegame) {
  SaveFiveThenSetSix();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Half of the new savegame is on disk when the process dies.
    SetSavegameWriteHook([&](const std::u16string& temporary) {
      CutInHalf(temporary);
      const char byte = 1;
      static_cast<void>(::write(ready[1], &byte, 1));
      for (;;) ::pause();
      return true;
    });
    static_cast<void>(control->SaveSavegame(2));
    ::_exit(3);
  }
  char byte = 0;
  EXPECT_EQ(::read(ready[0], &byte, 1), 1);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(FilesIn(saves), (std::vector<std::string>{".bookmark02.dat.part", "bookmark02.dat"}));

  // The next start sets the directory again: the temporary goes.
  SetSavegameDirectory(FromUtf8(saves));
  ExpectTheFiveBack();
}

TEST_F(SavegameTest, ABadSavegameRaisesTheFailureAndChangesNothing) {
  value.SetInt(fid::ValueInt, 5, ENotifyMode::Always);
  ASSERT_TRUE(control->SaveSavegame(4));
  const std::string good = ReadBytes(Bookmark(4));
  value.SetInt(fid::ValueInt, 8, ENotifyMode::Always);
  control->GetEventHandlers().mainLoop = {"running"};

  // Another password: the directory does not decipher.
  {
    TMemoryBuffer state;
    state.AppendBytes(good.data(), good.size());
    TComposedFile container;
    container.ResetForBuild(-1, 'g', true);
    std::u16string key;
    container.AddBuffer(state, u"", key, 0);
    ASSERT_TRUE(container.BuildTo(FromUtf8(Bookmark(5)), u"Another-Pass1", nullptr, nullptr));
  }
  // A container cut short, and state data whose records are garbage.
  WriteBytes(Bookmark(6), good.substr(0, good.size() / 3));
  {
    TMSavegame bad(true, 8, 0, 0, nullptr);
    TMemoryBuffer state;
    std::string bytes = EntryBytes(Bookmark(4), 0);
    for (size_t i = 24; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
    state.AppendBytes(bytes.data(), bytes.size());
    ASSERT_TRUE(bad.WriteWith(state, nullptr));
  }
  // Records that unpack but end in the middle: the Game's fields come
  // before the cut, the tables after it.
  {
    const std::string whole = dir / "whole.pbin", cut = dir / "cut.pbin";
    WriteBytes(whole, EntryBytes(Bookmark(4), 0));
    ASSERT_EQ(std::system(CraftCommand("--cut \"" + whole + "\" \"" + cut + "\"").c_str()), 0);
    const std::string bytes = ReadBytes(cut);
    TMemoryBuffer state;
    state.AppendBytes(bytes.data(), bytes.size());
    ASSERT_TRUE(TMSavegame(true, 10, 0, 0, nullptr).WriteWith(state, nullptr));
  }
  control->GetGameObject().SetString(fid::GameSaveGameName, u"running", ENotifyMode::Never);
  for (int32_t slot : {5, 6, 8, 9, 10}) {
    control->events.clear();
    const TResult<void> loaded = control->LoadSavegame(slot);
    ASSERT_FALSE(loaded) << slot;
    const EErrorCode code = slot == 9 ? EErrorCode::NotFound : slot == 5 ? EErrorCode::CannotOpen : EErrorCode::Corrupt;
    EXPECT_EQ(loaded.Error().Code(), code) << slot;
    EXPECT_EQ(Events(), (std::vector<std::string>{"LoadingSavegameFailed"})) << slot;
    EXPECT_EQ(Int(value), 8) << slot;
    EXPECT_EQ(control->GetEventHandlers().mainLoop, (std::vector<std::string>{"running"})) << slot;
    EXPECT_EQ(ToUtf8(control->GetGameObject().GetString(fid::GameSaveGameName)), "running") << slot;
  }
  EXPECT_EQ(ReadBytes(Bookmark(4)), good);
}

TEST_F(SavegameTest, ACraftedSavegameOnlySetsData) {
  TPelObjRef script = Create(eScripts, u"main", control->GetGameObject(), fid::GameScriptLinks);
  script.SetString(fid::ScriptScript, u"print('game')", ENotifyMode::Never);
  control->GetEventHandlers().mainLoop = {"gameLoop"};
  const std::string state = dir / "crafted.pbin";
  ASSERT_EQ(std::system(CraftCommand("\"" + state + "\" " + std::to_string(value.GetIdLink().objectId) + " " +
                                     std::to_string(script.GetIdLink().objectId))
                            .c_str()),
            0);
  const std::string bytes = ReadBytes(state);
  TMemoryBuffer entry;
  entry.AppendBytes(bytes.data(), bytes.size());
  ASSERT_TRUE(TMSavegame(true, 11, 0, 0, nullptr).WriteWith(entry, nullptr));
  services.log.Clear();

  ASSERT_TRUE(control->LoadSavegame(11));
  EXPECT_EQ(Int(value), 77) << "data are set";
  EXPECT_EQ(ToUtf8(control->GetGameObject().GetString(fid::GameSaveGameName)), "crafted");
  EXPECT_EQ(ToUtf8(script.GetString(fid::ScriptScript)), "print('game')") << "the game's code stays";
  TPellucineObjectList scripts;
  control->GetGame()->GetAllObjects(eScripts, scripts, false);
  EXPECT_EQ(scripts.Size(), 1u) << "no script is added";
  // The handler text is taken as names, which are only ever looked up among
  // the script's globals: a "name" that is code stays a name nothing answers.
  EXPECT_EQ(control->GetEventHandlers().mainLoop, (std::vector<std::string>{"os.execute('touch /tmp/pwned')", "tick"}));
  EXPECT_EQ(ToUtf8(GetAnimationStartedHook()), "print(io.open('/etc/passwd'))");
  for (const std::string& call : services.log.Calls()) EXPECT_NE(call.rfind("lua.", 0), 0u) << call;
}

// LoadSaveBookmark parts through the game control's action shell: the save
// writes the bookmark with the game control's savegame functions, the load
// brings the value back that was changed since.
TEST_F(SavegameTest, BookmarkPartsSaveAndLoadThroughTheGameControl) {
  ASSERT_EQ(GetServices().actionShell, &GameControlActionShell());
  // One LoadSaveBookmark part on slot 6: Int 1 saves, 0 loads.
  auto bookmark = [&](int32_t save) {
    TPelObjRef action = Create(eActions, save ? u"save" : u"load", control->GetGameObject(), fid::GameActions);
    TPelObjRef part = Create(eActionParts, u"", action, fid::ActionActionParts);
    part.SetInt(fid::ActionPartCommand, acmd::LoadSaveBookmark, ENotifyMode::Never);
    part.SetInt(fid::ActionPartInt, save, ENotifyMode::Never);
    part.SetInt(fid::ActionPartAltInt, 6, ENotifyMode::Never);
    return action;
  };
  value.SetInt(fid::ValueInt, 5, ENotifyMode::Always);
  StartAction(bookmark(1));
  Frame(16);
  EXPECT_EQ(FilesIn(saves), (std::vector<std::string>{"bookmark06.dat"}));
  value.SetInt(fid::ValueInt, 9, ENotifyMode::Always);
  const TPelObjRef load = bookmark(0);
  StartAction(load);
  Frame(16);
  EXPECT_EQ(Events(), (std::vector<std::string>{"LoadingSavegameSuccess"}));
  EXPECT_EQ(Int(value), 5);
  EXPECT_FALSE(IsActionRunning(load));
}

}  // namespace

namespace {

// The savegame fixture with the player's scene runtime: the shown scene is
// built, its objects have entities.
class SavegameTextsTest : public SavegameTest {
 protected:
  TPelObjRef Door() const { return TPelObjRef::FromPointer(control->GetGame()->GetObject(TLink(1, eObjects))); }
  TPelObjRef Text(const std::u16string& words) { return MakeTextObject(*control->GetGame(), words); }

  TProcessWideScope<TRunningTextList> runningTexts;
  TGameSceneHost host;
  std::unique_ptr<TSceneRuntimeService> runtime = MakeSceneSystemsRuntime(host);
  TProcessWideScope<TSceneRuntimeService> scenes{runtime.get()};
};

// The hero's speech text, at its second part, and the door's caption are
// saved; the running game then ends the one and removes the other and
// starts a text of its own. After the load the speech text is the current
// text again at its part, spoken by the hero, the caption is on the door's
// entity of the scene built again, and the running game's own text is gone.
TEST_F(SavegameTextsTest, ASpeechTextIsCurrentAgainAndACaptionIsOnItsObjectAfterALoad) {
  control->StartGame();
  ASSERT_NE(control->GetCurrentScene(), nullptr);
  ASSERT_GE(control->FindEntity(Door()), 0);
  const TPelObjRef speech = Text(u"Hello<p>there<p>");
  control->ShowSpeechText(speech, hero->GetCharacterObject(), 0, TPelObjRef(), TPoint());
  control->SkipText();
  const TPelObjRef caption = Text(u"A door<p>");
  control->AddObjectText(caption, Door(), 0, TPelObjRef(), TPoint(0, -20));
  ASSERT_TRUE(control->SaveSavegame(4));

  control->SkipText();
  control->RemoveObjectTextOf(Door());
  control->ShowBackgroundText(Text(u"aside<p>"), TPelObjRef(), 0, TPelObjRef(), TPoint());
  ASSERT_EQ(control->GetCurrentText(), nullptr);
  ASSERT_TRUE(control->GetRunningTexts().GetObjectTexts().empty());

  ASSERT_TRUE(control->LoadSavegame(4));
  const TGText* current = control->GetCurrentText();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->GetText(), speech);
  EXPECT_EQ(control->GetGameObject().GetLinkedObject(fid::GameCurrentText), current->GetTextObject());
  EXPECT_EQ(current->GetTextObject().GetString(fid::TextCurrentText), u"there");
  EXPECT_TRUE(current->IsSpokenBy(hero->GetCharacterObject()));
  EXPECT_EQ(current->GetCharacter(), hero->GetSpeaker());
  EXPECT_TRUE(control->GetRunningTexts().GetBackgroundTexts().empty()) << "the running game's own text went";

  const auto& captions = control->GetRunningTexts().GetObjectTexts();
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(captions[0]->GetText(), caption);
  const int32_t door = control->FindEntity(Door());
  ASSERT_GE(door, 0);
  EXPECT_EQ(captions[0]->GetRenderEntity(), static_cast<TEntity>(door));
  ASSERT_TRUE(GetRegistry().Has<RText>(static_cast<TEntity>(door)));
  EXPECT_EQ(GetRegistry().Get<RText>(static_cast<TEntity>(door)).text, captions[0].get());
  TTable* activeTexts = nullptr;
  ASSERT_TRUE(control->GetGame()->GetTable(eActiveTexts, activeTexts));
  EXPECT_EQ(activeTexts->GetObjectCount(), 2) << "one ActiveText for each running text";

  // It goes on as a speech text: the next skip ends it.
  control->SkipText();
  EXPECT_EQ(control->GetCurrentText(), nullptr);
  EXPECT_TRUE(control->GetGameObject().GetLinkedObject(fid::GameCurrentText).IsEmpty());
}

}  // namespace
