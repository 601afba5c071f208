// The game's plugins at load: every active GamePlugins object, by order, is
// read from its folder under "plugins" of the current directory (an
// unpacked plugin: "config.ini", "editor.lua", "player.lua") or from a key
// of the game's containers (a packed plugin, whose PluginDirectory ends
// with '#' and whose Lua code is PluginData). A plugin claims the custom
// action parts its configuration lists; a name another plugin claimed
// first skips the rest of the plugin, its code included. Before a plugin's
// code runs, the Lua host gets the names of that plugin that the game
// lists in GameCustomActionParts, each with its command id (1000 + its
// place there), so that the code can attach functions to them.
//
// A plugin error never stops the load: the plugin is skipped with a logged
// line. The Lua host (scene/services/LuaHostService.h) runs the code and
// reports its own errors.
//
// Main thread only, once per game set-up.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "database/ObjRef.h"

// The command id of the first custom action part.
inline constexpr int32_t kCustomActionPartBase = 1000;

class TPluginLoader {
 public:
  // `customActionParts`: GameCustomActionParts in its order (UTF-8).
  TPluginLoader(std::u16string pluginFolder, std::vector<std::string> customActionParts)
      : mPluginFolder(std::move(pluginFolder)), mCustomActionParts(std::move(customActionParts)) {}

  // Loads the plugins of the list, in order.
  void LoadAll(const std::vector<TPelObjRef>& plugins);
  // One plugin; false when it was skipped (inactive, missing, incomplete,
  // or claiming a claimed action part).
  bool Load(const TPelObjRef& plugin);

  const std::vector<std::string>& GetClaimedActionParts() const { return mClaimed; }
  // The names of the plugin loaded last, with their command ids.
  const std::map<std::string, int32_t>& GetRegisteredActionParts() const { return mRegistered; }

 private:
  std::u16string mPluginFolder;
  std::vector<std::string> mCustomActionParts;
  std::vector<std::string> mClaimed;
  std::map<std::string, int32_t> mRegistered;
};
