/*
 * Exercises how the game control loads, changes and sets up a game, using a small fixture project
 * that is copied, edited or packed into a temporary folder. A load takes two calls: PreloadGame,
 * which may rewrite the path and password passed to it, then LoadGameData with those same
 * variables. The tests judge the outcome by table counts, links on the game object, captured log
 * text and, where the action runtime is installed between the two calls, by the run-time
 * characters in the registry. Services, action runtime, registry and scene runtime are
 * process-wide, so the order in which their scopes begin and end matters throughout.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "actions/character/Character.h"
#include "actions/runtime/ActionRuntimeService.h"
#include "actions/runtime/ActionShellService.h"
#include "game/GameControl.h"
#include "game/StartupSettings.h"
#include "game/SceneControl.h"
#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/FileSystem.h"
#include "foundation/PathText.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "media/fonts/FontManager.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/registry/Registry.h"
#include "storage/Containers.h"
#include "storage/StorageServices.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/game/RecordingServices.h"

namespace {

const std::string kProject = std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/small_project.ped";

class GameLoadTest : public ::testing::Test {
 protected:
  // The control goes here and not with the other members: TearDown runs before members are
  // destroyed, so the services and the action runtime are still installed while the control shuts
  // down. The containers are reset only once it no longer exists.
  void TearDown() override {
    control.reset();
    ResetAllContainers();
  }
  // Asks the control's own database, so a test can tell what each phase has brought in: after a
  // preload the fixture shows one loading screen and no characters, after the full load one
  // character and two scenes.
  size_t Count(int32_t table) {
    TPellucineObjectList list;
    control->GetGame()->GetAllObjects(table, list, false);
    return list.Size();
  }
  // The fixture project, copied into the folder and loaded both phases; its
  // path, empty when a phase failed.
  std::u16string LoadSmallProject() {
    WriteBytes(dir / "small.ped", ReadBytes(kProject));
    std::u16string path = dir.Wide("small.ped");
    std::u16string password;
    // Both calls share `path` and `password` because the preload may change them, as it does for a
    // packed game. A failed preload skips the second phase.
    if (!control->PreloadGame(path, password, false) || !control->LoadGameData(path, password, u"", false)) return {};
    return path;
  }
  // The fixture project preloaded, with the action runtime installed over
  // the game control's database for the rest of the test.
  void PreloadWithActionRuntime(std::u16string& path, std::u16string& password) {
    WriteBytes(dir / "small.ped", ReadBytes(kProject));
    path = dir.Wide("small.ped");
    // ASSERT leaves only this helper, which is why it returns void and hands its results back by
    // reference. Callers wrap it in ASSERT_NO_FATAL_FAILURE so that a failure here ends the test
    // too.
    ASSERT_TRUE(control->PreloadGame(path, password, false));
    // Made between the two phases: the preload comes first, and LoadGameData must find the runtime
    // already installed, since its set-up is what makes the run-time characters.
    actionRuntime = std::make_unique<TActionRuntimeService>(*control->GetGame());
    actionScope = std::make_unique<TProcessWideScope<TActionService>>(actionRuntime.get());
  }
  // Packs the project with the fixture writer under `name`.
  std::string Pack(const std::string& name) {
    const std::string out = dir / name;
    // Paths and password are quoted so that spaces in them survive the shell. The package gets the
    // default password, the one the preload is later expected to report back.
    const std::string command = std::string("\"") + PEL_PYTHON + "\" \"" + PEL_TEST_SOURCE_DIR +
                                "/tests/fixtures/make_pel3.py\" --pack \"" + out + "\" --password \"" +
                                ToUtf8(std::u16string(kDefaultPackagePassword)) + "\" \"" + kProject + "\"";
    // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. After a
    // failed pack the test carries on and fails again at its preload.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return out;
  }

  // Declared first, so the services are in place before the game control below is constructed and
  // outlast it.
  TServicesScope services{[](TServices& s) {
    AddStorageServices(s);
    AddAppServices(s);
  }};
  TTestTempDir dir;
  // A preload moves the current folder to the game's folder. This member is declared after `dir`
  // and so is destroyed before it, ending its hold on the current folder before the temporary one
  // goes.
  TCurrentDirScope keepDirectory{std::filesystem::current_path().string()};
  std::unique_ptr<THGameControl> control = std::make_unique<THGameControl>();
  // Must stay above `actionScope`, which holds a plain pointer to it: members are destroyed in
  // reverse order, so the scope ends while the runtime still exists.
  std::unique_ptr<TActionRuntimeService> actionRuntime;
  std::unique_ptr<TProcessWideScope<TActionService>> actionScope;
};

TEST_F(GameLoadTest, UnpackedProjectPreloadsOnlyTheGameAndItsLoadingScreen) {
  WriteBytes(dir / "small.ped", ReadBytes(kProject));
  std::u16string path = dir.Wide("small.ped");
  // Starts non-empty to show that the preload writes to it: an unpacked project leaves the
  // password empty.
  std::u16string password = u"untouched";
  ASSERT_TRUE(control->PreloadGame(path, password, true));
  EXPECT_EQ(path, control->GetGamePath());
  EXPECT_EQ(password, u"");
  EXPECT_EQ(Count(eLoadings), 1u);
  EXPECT_EQ(Count(eCharacters), 0u);
  EXPECT_EQ(Count(eScenes), 0u);
  // The background is there because the last argument of PreloadGame was true; the relative path
  // test passes false and finds it empty.
  EXPECT_FALSE(control->GetLoadingSettings().background.IsEmpty());
  EXPECT_EQ(std::filesystem::current_path().string(), dir.Path());

  // Capturing starts after the preload, so the check at the end covers the full load alone.
  TLogCapture log;
  ASSERT_TRUE(control->LoadGameData(path, password, u"", true));
  EXPECT_EQ(Count(eCharacters), 1u);
  EXPECT_EQ(Count(eScenes), 2u);
  int32_t width = 0;
  int32_t height = 0;
  control->GetResolution(width, height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  EXPECT_FALSE(log.Contains("cannot be set up")) << log.Text();
}

TEST_F(GameLoadTest, RelativePathBecomesAbsoluteWithALogLine) {
  WriteBytes(dir / "small.ped", ReadBytes(kProject));
  // Makes the bare file name below resolve to the copied project.
  TCurrentDirScope inside(dir.Path());
  TLogCapture log(2);
  std::u16string path = u"small.ped";
  std::u16string password;
  ASSERT_TRUE(control->PreloadGame(path, password, false));
  EXPECT_TRUE(IsAbsolutePath(control->GetGamePath()));
  EXPECT_TRUE(log.Contains("m_gamePath: "));
  EXPECT_TRUE(control->GetLoadingSettings().background.IsEmpty());  // not asked for
}

TEST_F(GameLoadTest, PackedGameInCapitalsGivesTheMainEntryKey) {
  Pack("GAME.PEL");
  std::u16string path = dir.Wide("GAME.PEL");
  std::u16string password;
  ASSERT_TRUE(control->PreloadGame(path, password, true));
  EXPECT_EQ(password, kDefaultPackagePassword);
  // The path now names an entry inside the package instead of the file, and the full load below is
  // given this rewritten path together with the password found.
  EXPECT_TRUE(path.ends_with(u".PEL#p#-01#00000#")) << ToUtf8(path);
  EXPECT_EQ(Count(eLoadings), 1u);
  EXPECT_EQ(Count(eCharacters), 0u);
  ASSERT_TRUE(control->LoadGameData(path, password, u"", false));
  EXPECT_EQ(Count(eCharacters), 1u);
}

TEST_F(GameLoadTest, PackedByContentWhateverTheExtension) {
  const std::string packed = Pack("game.pel");
  // Renamed after packing, so the contents are all that marks it as a package; the rewritten path
  // shows it was taken for one.
  std::filesystem::rename(packed, dir / "game.bin");
  std::u16string path = dir.Wide("game.bin");
  std::u16string password;
  ASSERT_TRUE(control->PreloadGame(path, password, false));
  EXPECT_TRUE(path.ends_with(u"#p#-01#00000#"));
}

TEST_F(GameLoadTest, XmlTextUnderAnotherExtensionIsReadAsProjectText) {
  WriteBytes(dir / "game.dat", ReadBytes(kProject));
  std::u16string path = dir.Wide("game.dat");
  std::u16string password;
  ASSERT_TRUE(control->PreloadGame(path, password, false));
  // Read as plain project text, the path stays as it was, without the entry suffix a package gets.
  EXPECT_EQ(path, control->GetGamePath());
  EXPECT_EQ(Count(eLoadings), 1u);
}

TEST_F(GameLoadTest, MissingOrEmptyGameFails) {
  std::u16string path = dir.Wide("absent.ped");
  std::u16string password;
  EXPECT_FALSE(control->PreloadGame(path, password, true));
  std::u16string empty;
  EXPECT_FALSE(control->PreloadGame(empty, password, true));
}

TEST_F(GameLoadTest, ChangeToAMissingGameChangesNothing) {
  const std::u16string path = LoadSmallProject();
  ASSERT_FALSE(path.empty());
  TLogCapture log;
  EXPECT_FALSE(control->ChangeGame(u"missing.pel", true));
  EXPECT_TRUE(log.Contains("game file does not exists "));
  EXPECT_TRUE(log.Contains("missing.pel"));
  // The character and the old path are still there, so a change must find the new file before it
  // lets go of the loaded game.
  EXPECT_EQ(Count(eCharacters), 1u);
  EXPECT_EQ(control->GetGamePath(), path);
}

TEST_F(GameLoadTest, ChangeGameLoadsTheOtherFileOfTheDirectory) {
  // Placed beside the project that gets loaded, because ChangeGame is given only a bare name.
  WriteBytes(dir / "other.ped", ReadBytes(kProject));
  ASSERT_FALSE(LoadSmallProject().empty());
  ASSERT_TRUE(control->ChangeGame(u"other.ped", false));
  EXPECT_TRUE(control->GetGamePath().ends_with(u"other.ped"));
  EXPECT_EQ(Count(eCharacters), 1u);
}

// The set-up refuses a game that has no character, or no first character
// among its characters, and the full load fails with its own line; a game
// with scenes whose first character is not set at all is already refused by
// the load's data check.
TEST_F(GameLoadTest, AGameWithoutCharactersOrWithoutAFirstCharacterIsRefused) {
  const std::string project = ReadBytes(kProject);
  const std::string firstCharacter = "<GameFirstCharacter parentLink=\"F\" id=\"1\" tableId=\"0\" LinkAny=\"F\"/>";
  const std::string firstIsAScene = "<GameFirstCharacter parentLink=\"F\" id=\"1\" tableId=\"4\" LinkAny=\"F\"/>";
  const size_t charactersBegin = project.find("<Characters ");
  // Points just past the closing tag, so that the erase below removes the whole element.
  const size_t charactersEnd = project.find("</Characters>") + std::string("</Characters>").size();
  ASSERT_NE(project.find(firstCharacter), std::string::npos);
  ASSERT_NE(charactersBegin, std::string::npos);
  std::string firstIsNoCharacter = project;
  // The link keeps id 1 but its table goes from 0 to 4, so it names a scene. Both strings have the
  // same length, which keeps the lengths measured in the original text valid for the edited copy.
  firstIsNoCharacter.replace(firstIsNoCharacter.find(firstCharacter), firstCharacter.size(), firstIsAScene);
  // Built on the scene-linked text, so this case breaks both rules; the expected message shows
  // that the missing characters are reported.
  std::string noCharacters = firstIsNoCharacter;
  noCharacters.erase(noCharacters.find("<Characters "), charactersEnd - charactersBegin);
  std::string noFirst = project;
  noFirst.erase(noFirst.find(firstCharacter), firstCharacter.size());
  // `message` is the specific reason in the log and `then` the line that must come after it.
  const struct {
    const char* name;
    std::string text;
    const char* message;
    const char* then;
  } cases[] = {
      {"no characters", noCharacters, "There must be at least one character for a valid game.",
       "Failed to initialize game."},
      {"first character is a scene", firstIsNoCharacter, "An active character must be defined for a valid game.",
       "Failed to initialize game."},
      {"no first character", noFirst, "The game must have one character activated as first character",
       "Error loading game data from file '"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(dir / "game.ped", c.text);
    // A fresh control for each case, so nothing loaded by the case before can affect the result.
    control = std::make_unique<THGameControl>();
    std::u16string path = dir.Wide("game.ped");
    std::u16string password;
    // The preload accepts all three broken projects; the refusal belongs to the full load.
    ASSERT_TRUE(control->PreloadGame(path, password, false));
    TLogCapture log;
    EXPECT_FALSE(control->LoadGameData(path, password, u"", false));
    const std::string text = log.Text();
    const size_t message = text.find(c.message);
    EXPECT_NE(message, std::string::npos) << text;
    // The search starts at the reason's position, which checks the order as well as the presence.
    // If the reason was not found, the start is npos and this check fails too.
    EXPECT_NE(text.find(c.then, message), std::string::npos) << text;
  }
}

TEST_F(GameLoadTest, TheSetUpMakesTheFirstCharacterCurrentInTheGameData) {
  ASSERT_FALSE(LoadSmallProject().empty());
  const TPelObjRef game = control->GetGameObject();
  EXPECT_EQ(game.GetLinkedObject(fid::GameCurrentCharacter).GetIdLink().objectId, 1);
  EXPECT_EQ(game.GetLinkedObject(fid::GameScrollCharacter).GetIdLink().objectId, 1);
  EXPECT_EQ(game.GetLinkedObject(fid::GameCurrentScene).GetIdLink().objectId, 1);
  // The scene control and the game data must agree: the scene on show is the one the game links as
  // its first.
  EXPECT_EQ(control->GetSceneControl().GetSceneObject(), game.GetLinkedObject(fid::GameFirstScene));
  EXPECT_TRUE(game.GetBool(fid::GameScrollCenterCharacter));
}

// With the action runtime installed, the set-up makes a run-time character
// of each character: an entity of the registry, found by the game control,
// and gone with the game control.
TEST_F(GameLoadTest, TheSetUpMakesARunTimeCharacterOfEachCharacter) {
  // These two scopes end with the test body, before TearDown. The control is therefore reset by
  // hand further down, while the registry is still there to be counted.
  TProcessWideScope<ERegistry> registry;
  TProcessWideScope<TRunningAnimationList> animations;
  std::u16string path;
  std::u16string password;
  ASSERT_NO_FATAL_FAILURE(PreloadWithActionRuntime(path, password));
  ASSERT_TRUE(control->LoadGameData(path, password, u"", false));

  ASSERT_EQ(control->GetCharacters().size(), 1u);
  const auto* hero = dynamic_cast<const TGCharacter*>(control->GetCurrentCharacter());
  ASSERT_NE(hero, nullptr);
  const TPelObjRef object = control->GetGameObject().GetLinkedObject(fid::GameCurrentCharacter);
  EXPECT_TRUE(hero->GetCharacterObject() == object);
  EXPECT_EQ(control->FindEntity(object), hero->GetEntity());
  EXPECT_TRUE(GetRegistry().Has<TGCharacter*>(hero->entity));
  // The actions find it through the game control.
  EXPECT_EQ(ActionShell().FindCharacterOrCurrent(TPelObjRef()), hero);
  // An empty reference falls back to the current character, while this one names the character by
  // its object; with a single character both give the hero.
  EXPECT_EQ(ActionShell().FindCharacterOrCurrent(object), hero);
  EXPECT_TRUE(ActionShell().IsTextAndDialogIdle());
  EXPECT_FALSE(ActionShell().IsVideoPlaying());
  // The action runtime stays installed after this, so the shell can still be asked; with the
  // control gone it has no character to give.
  control.reset();
  EXPECT_EQ(ActionShell().FindCharacterOrCurrent(TPelObjRef()), nullptr);
  EXPECT_EQ(GetRegistry().GetPool<TGCharacter*>().Count(), 0u);
}

// A change of game with the action runtime installed: the old game's
// run-time characters go, the new game's take their place.
TEST_F(GameLoadTest, AChangedGameHasOnlyItsOwnRunTimeCharacters) {
  TProcessWideScope<ERegistry> registry;
  TProcessWideScope<TRunningAnimationList> animations;
  WriteBytes(dir / "other.ped", ReadBytes(kProject));
  std::u16string path;
  std::u16string password;
  ASSERT_NO_FATAL_FAILURE(PreloadWithActionRuntime(path, password));
  ASSERT_TRUE(control->LoadGameData(path, password, u"", false));
  ASSERT_EQ(GetRegistry().GetPool<TGCharacter*>().Count(), 1u);

  ASSERT_TRUE(control->ChangeGame(u"other.ped", false));
  ASSERT_EQ(control->GetCharacters().size(), 1u);
  // One and not two: a character left over from the old game would still have its entry in the
  // pool.
  EXPECT_EQ(GetRegistry().GetPool<TGCharacter*>().Count(), 1u);
  EXPECT_TRUE(control->GetCurrentCharacter()->GetCharacterObject() ==
              control->GetGameObject().GetLinkedObject(fid::GameCurrentCharacter));
  control.reset();
  EXPECT_EQ(GetRegistry().GetPool<TGCharacter*>().Count(), 0u);
}

// The small project with two fonts, "Speech" (id 1) and "Menu" (id 2), of
// the given order numbers, loaded with a font manager installed.
void LoadWithFonts(TGameControl& control, const TTestTempDir& dir, int32_t speechOrder, int32_t menuOrder) {
  std::string project = ReadBytes(kProject);
  // The table goes in just before the scenes. Should that marker vanish from the fixture, find
  // returns npos and insert throws std::out_of_range.
  project.insert(project.find("\t<Scenes "),
                 "\t<Fonts newId=\"3\" versionedId=\"-1\" tableId=\"3\">\n"
                 "\t\t<Font name=\"Speech\" id=\"1\" order=\"" + std::to_string(speechOrder) +
                     "\" lastModified=\"1\"/>\n"
                     "\t\t<Font name=\"Menu\" id=\"2\" order=\"" + std::to_string(menuOrder) +
                     "\" lastModified=\"1\"/>\n"
                     "\t</Fonts>\n");
  WriteBytes(dir / "fonts.ped", project);
  // Installed before the load, because the set-up passes the fonts to whichever manager is there
  // at that time.
  control.SetFontManager(std::make_unique<TFontManager>());
  std::u16string path = dir.Wide("fonts.ped");
  std::u16string password;
  ASSERT_TRUE(control.PreloadGame(path, password, false));
  ASSERT_TRUE(control.LoadGameData(path, password, u"", false));
}

// The set-up hands the game's fonts to the font manager the start-up
// installed.
TEST_F(GameLoadTest, TheSetUpLoadsTheGameFontsIntoTheFontManager) {
  LoadWithFonts(*control, dir, 1, 2);
  ASSERT_NE(control->GetFontManager(), nullptr);
  EXPECT_EQ(control->GetFontManager()->GetFontCount(), 2);
  // Loading the fonts selects none of them; the next test has to select one before it can read it.
  EXPECT_EQ(control->GetFontManager()->GetCurrentFont(), nullptr);
}

// ReloadFonts hands the Fonts objects over by their order numbers, not by
// their place in the table.
TEST_F(GameLoadTest, ReloadFontsTakesTheFontsByOrderNumber) {
  // The orders run against the table: "Speech" stands first with order 2, "Menu" second with order
  // 1. Index 0 therefore gives id 2 by order number but would give id 1 by place.
  LoadWithFonts(*control, dir, 2, 1);
  control->ReloadFonts();
  TFontManager& fonts = *control->GetFontManager();
  ASSERT_EQ(fonts.GetFontCount(), 2);
  int32_t index = 0;
  fonts.SelectFontByIndex(index);
  ASSERT_NE(fonts.GetCurrentFont(), nullptr);
  EXPECT_EQ(fonts.GetCurrentFont()->GetFontObject().GetIdLink().objectId, 2);  // "Menu", order 1
}

TEST_F(GameLoadTest, TheFullLoadBuildsTheScenesActionAreasOnce) {
  TCallLog log;
  TRecordingScene scene(log);
  // Installed before the load so that the recorder sees the calls the set-up makes.
  TProcessWideScope<TSceneRuntimeService> withScene(&scene);
  ASSERT_FALSE(LoadSmallProject().empty());
  int builds = 0;
  // The comparison adds 1 for a matching call and 0 otherwise. The fixture has two scenes, yet a
  // single build is expected for the whole load.
  for (const std::string& call : log.Calls()) builds += call == "scene.BuildActionAreas";
  EXPECT_EQ(builds, 1);
}

}  // namespace
