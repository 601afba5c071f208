// The plugin loader on plugin trees the tests write: the claims of custom
// action parts, the files a plugin folder must hold, the keys of its
// configuration, packed plugins, and what reaches the Lua host.
#include <gtest/gtest.h>

#include <filesystem>

#include "game/GameControl.h"
#include "game/Plugins.h"
#include "database/FieldIds.h"
#include "database/PellucineGame.h"
#include "database/TableIndex.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "scene/services/ScriptCommandService.h"
#include "tests/game/RecordingServices.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"

namespace {

namespace fs = std::filesystem;

std::string Config(const std::string& actionParts, const std::string& without = "") {
  std::string text;
  for (const char* key : {"Name", "Description", "Date", "Version", "Author"}) {
    if (key != without) text += std::string(key) + "=" + key + " of the plugin\n";
  }
  if (without != "ActionParts") text += "ActionParts=" + actionParts + "\n";
  return text;
}

class PluginsTest : public ::testing::Test {
 protected:
  // plugins/<name> with the three files, less `missing`.
  void WritePlugin(const std::string& name, const std::string& config, const std::string& missing = "") {
    fs::create_directories(dir / ("plugins/" + name));
    const std::pair<const char*, std::string> files[] = {
        {"config.ini", config}, {"editor.lua", "-- editor"}, {"player.lua", "-- " + name}};
    for (const auto& [file, text] : files) {
      if (file != missing) WriteBytes(dir / ("plugins/" + name + "/" + file), text);
    }
  }
  TPelObjRef Plugin(const std::u16string& directory, bool active = true) {
    TPelObjRef plugin = database.CreateObject(ePlugins, game, fid::GamePlugins, false);
    plugin.SetString(fid::PluginDirectory, directory, ENotifyMode::Never);
    plugin.SetBool(fid::PluginActive, active, ENotifyMode::Never);
    plugins.push_back(plugin);
    return plugin;
  }
  std::string PlayerScript(const std::string& name) const {
    return "lua.RunLuaFile " + ToUtf8(Folder()) + "\\" + name + "\\player.lua";
  }
  std::u16string Folder() const {
    std::u16string folder = dir.Wide("plugins");
    NormalizePath(folder);
    return folder;
  }
  std::vector<std::string> LuaCalls() const {
    std::vector<std::string> calls;
    for (const std::string& call : rec.log.Calls()) {
      if (call.starts_with("lua.")) calls.push_back(call);
    }
    return calls;
  }
  void LoadAll(std::vector<std::string> customParts = {}) {
    TPluginLoader loader(Folder(), std::move(customParts));
    loader.LoadAll(plugins);
    claimed = loader.GetClaimedActionParts();
  }

  TRecordingServices rec;
  TTestTempDir dir;
  TPellucineGame database;
  TPelObjRef game = database.GetGame();
  std::vector<TPelObjRef> plugins;
  std::vector<std::string> claimed;
};

// Two plugins claim "X": the second is refused before its code runs, and the
// first keeps its claim.
TEST_F(PluginsTest, ASecondClaimOfAnActionPartSkipsThatPluginsCode) {
  WritePlugin("A", Config("X,W"));
  WritePlugin("B", Config("Y,X,Z"));
  Plugin(u"A");
  Plugin(u"B");
  TLogCapture log;
  LoadAll({"W", "X", "Y"});
  EXPECT_TRUE(log.Contains("tried to register a claimed action part")) << log.Text();
  EXPECT_EQ(LuaCalls(), (std::vector<std::string>{"lua.RegisterActionPartFunction",
                                                  "lua.SetRegisteredActionParts W=1000 X=1001",
                                                  PlayerScript("A")}));
  // B's names before the clash are claimed, the rest is not.
  EXPECT_EQ(claimed, (std::vector<std::string>{"X", "W", "Y"}));
}

TEST_F(PluginsTest, APluginFolderWithoutOneOfItsFilesIsSkipped) {
  for (const char* missing : {"config.ini", "editor.lua", "player.lua"}) {
    SCOPED_TRACE(missing);
    rec.log.Clear();
    plugins.clear();
    fs::remove_all(dir / "plugins");
    WritePlugin("C", Config("Q"), missing);
    Plugin(u"C");
    TLogCapture log;
    LoadAll();
    EXPECT_TRUE(log.Contains("plugin directory 'C' or files missing")) << log.Text();
    EXPECT_EQ(LuaCalls(), std::vector<std::string>{"lua.RegisterActionPartFunction"});
  }
}

TEST_F(PluginsTest, AConfigurationWithoutOneOfItsKeysIsSkipped) {
  for (const char* missing : {"Name", "Description", "Date", "Version", "Author", "ActionParts"}) {
    SCOPED_TRACE(missing);
    rec.log.Clear();
    plugins.clear();
    WritePlugin("D", Config("Q", missing));
    Plugin(u"D");
    TLogCapture log;
    LoadAll({"Q"});
    EXPECT_TRUE(log.Contains("plugin info 'D' missing")) << log.Text();
    EXPECT_EQ(LuaCalls(), std::vector<std::string>{"lua.RegisterActionPartFunction"});
    EXPECT_TRUE(claimed.empty());
  }
}

// An inactive plugin is not looked for; a name the game does not list is
// claimed but gets no command id; a plugin without action parts runs.
TEST_F(PluginsTest, InactivePluginsAreQuietAndUnlistedNamesGetNoId) {
  Plugin(u"Gone", false);
  WritePlugin("E", Config("Unlisted,Listed"));
  WritePlugin("F", Config(""));
  Plugin(u"E");
  Plugin(u"F");
  TLogCapture log;
  LoadAll({"Other", "Listed"});
  EXPECT_FALSE(log.Contains("plugin")) << log.Text();
  EXPECT_EQ(LuaCalls(),
            (std::vector<std::string>{"lua.RegisterActionPartFunction", "lua.SetRegisteredActionParts Listed=1001",
                                      PlayerScript("E"), "lua.SetRegisteredActionParts", PlayerScript("F")}));
  EXPECT_EQ(claimed, (std::vector<std::string>{"Unlisted", "Listed"}));
}

// A packed plugin: the configuration from its key, the code from
// PluginData, run under the plugin object's chunk name.
TEST_F(PluginsTest, APackedPluginRunsItsDataUnderItsObjectName) {
  WriteBytes(dir / "packed.ini#", Config("P"));
  std::u16string key = dir.Wide("packed.ini#");
  TPelObjRef packed = Plugin(key);
  packed.SetString(fid::PluginData, u"registerActionPart('P', function() end)", ENotifyMode::Never);
  TPelObjRef broken = Plugin(dir.Wide("absent.ini#"));
  TLogCapture log;
  LoadAll({"P"});
  EXPECT_EQ(LuaCalls(), (std::vector<std::string>{
                            "lua.RegisterActionPartFunction", "lua.SetRegisteredActionParts P=1000",
                            "lua.RunLuaStringNamed " + LinkToTextUtf8(packed.GetIdLink()) +
                                " registerActionPart('P', function() end)"}));
  // A key that cannot be read has no configuration.
  EXPECT_TRUE(log.Contains("plugin info '" + ToUtf8(broken.GetString(fid::PluginDirectory)) + "' missing"))
      << log.Text();
}

// Through the game set-up: the plugins of GamePlugins under the current
// directory's "plugins", with GameCustomActionParts.
TEST_F(PluginsTest, TheSetUpLoadsTheGamesPluginsFromTheCurrentDirectory) {
  rec.actions.makeCharacters = true;
  auto control = std::make_unique<THGameControl>();
  TPellucineGame& db = *control->GetGame();
  TPelObjRef setUpGame = db.GetGame();
  TPelObjRef scene = db.CreateObject(eScenes, setUpGame, fid::GameSceneLinks, false);
  TPelObjRef hero = db.CreateObject(eCharacters, setUpGame, fid::GameCharacterLinks, false);
  setUpGame.SetLink(fid::GameFirstScene, scene, false);
  setUpGame.SetLink(fid::GameFirstCharacter, hero, false);
  setUpGame.SetStringList(fid::GameCustomActionParts, TStringList{TCompactString(u"Jump"), TCompactString(u"Fly")},
                          ENotifyMode::Never);
  TPelObjRef plugin = db.CreateObject(ePlugins, setUpGame, fid::GamePlugins, false);
  plugin.SetString(fid::PluginDirectory, u"G", ENotifyMode::Never);
  plugin.SetBool(fid::PluginActive, true, ENotifyMode::Never);
  WritePlugin("G", Config("Fly"));
  TCurrentDirScope inside(dir.Path());
  ASSERT_TRUE(control->SetUpGame());
  EXPECT_TRUE(rec.log.Contains("lua.SetRegisteredActionParts Fly=1001"));
  EXPECT_TRUE(rec.log.Contains(PlayerScript("G")));
}

}  // namespace
