/*
 * Loads plugins: it checks a plugin's configuration, claims its action part names, gives their
 * numbers to the Lua host and runs its player script. LoadAll takes the plugins in order, and one
 * that fails does not stop the next. mClaimed carries over from one Load to the next, which is how
 * a clash between plugins is noticed, while mRegistered is rebuilt for each plugin that gets that
 * far.
 */
#include "game/Plugins.h"

#include <algorithm>

#include "database/FieldIds.h"
#include "foundation/FileSystem.h"
#include "foundation/KeyValueFile.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/ScriptCommandService.h"
#include "storage/MemoryFile.h"

namespace {
// The keys every plugin configuration has, in the order they are checked.
constexpr const char16_t* kInfoKeys[] = {u"Name", u"Description", u"Date", u"Version", u"Author", u"ActionParts"};

std::u16string Joined(const std::u16string& folder, const char16_t* name) {
  std::u16string path = folder + u"/" + name;
  NormalizePath(path);
  return path;
}

// The names of a comma-separated list; empty pieces name nothing.
std::vector<std::string> SplitNames(const std::u16string& list) {
  std::vector<std::string> names;
  size_t begin = 0;
  // With "a,,b" the passes give "a", nothing and "b"; begin then becomes 5, past the size of 4,
  // and the loop ends. Spaces are kept, so "a, b" yields " b" as its second name.
  while (begin <= list.size()) {
    size_t end = list.find(u',', begin);
    if (end == std::u16string::npos) end = list.size();
    if (end > begin) names.push_back(ToUtf8(std::u16string_view(list).substr(begin, end - begin)));
    begin = end + 1;
  }
  return names;
}
}  // namespace

void TPluginLoader::LoadAll(const std::vector<TPelObjRef>& plugins) {
  // Done before the loop because Load already runs plugin scripts.
  LuaHost().RegisterActionPartFunction();
  for (const TPelObjRef& plugin : plugins) static_cast<void>(Load(plugin));
}

bool TPluginLoader::Load(const TPelObjRef& plugin) {
  if (!plugin.GetBool(fid::PluginActive)) return false;
  const std::u16string directory = plugin.GetString(fid::PluginDirectory);
  // A directory ending in '#' marks a packed plugin: its configuration is read through TMemoryFile
  // and its script comes from PluginData, so no plugin folder is checked.
  const bool packed = !directory.empty() && directory.back() == u'#';

  KeyValueTable config;
  std::u16string folder;
  if (packed) {
    // A key that cannot be read leaves the configuration empty: its first
    // key is then reported missing.
    TMemoryFile file;
    if (file.LoadFromPath(directory) && file.GetSize() > 0) {
      config = ReadKeyValueBuffer(reinterpret_cast<const char*>(file.GetData()), size_t(file.GetSize()), true);
    }
  } else {
    folder = mPluginFolder + u"/" + directory;
    NormalizePath(folder);
    // An empty name is refused first, since the path would then be the plugin folder itself. The
    // editor.lua file must exist too, although only player.lua is run here.
    if (directory.empty() || !DirExists(folder) || !FileExists(Joined(folder, u"config.ini")) ||
        !FileExists(Joined(folder, u"editor.lua")) || !FileExists(Joined(folder, u"player.lua"))) {
      PEL_LOG_ERROR(u"plugin directory '%s' or files missing", directory.c_str());
      return false;
    }
    config = ReadKeyValueFile(Joined(folder, u"config.ini"), true);
  }

  std::u16string actionParts;
  for (const char16_t* key : kInfoKeys) {
    std::u16string value;
    if (!config.GetString(key, value)) {
      PEL_LOG_ERROR(u"plugin info '%s' missing", directory.c_str());
      return false;
    }
    actionParts = value;  // the last key read is ActionParts
  }

  const std::vector<std::string> names = SplitNames(actionParts);
  for (const std::string& name : names) {
    // Names are added as the loop goes, so a name repeated within one plugin's own list is refused
    // as well.
    if (std::find(mClaimed.begin(), mClaimed.end(), name) != mClaimed.end()) {
      PEL_LOG_ERROR(u"tried to register a claimed action part");
      return false;
    }
    mClaimed.push_back(name);
  }

  mRegistered.clear();
  for (const std::string& name : names) {
    const auto found = std::find(mCustomActionParts.begin(), mCustomActionParts.end(), name);
    // A name absent from mCustomActionParts gets no number, but it stays claimed and the plugin
    // still loads.
    if (found == mCustomActionParts.end()) continue;
    // The number follows the position in mCustomActionParts, not in the plugin's list: the third
    // entry there gets kCustomActionPartBase + 2.
    mRegistered[name] = kCustomActionPartBase + static_cast<int32_t>(found - mCustomActionParts.begin());
  }

  TLuaHostService& lua = LuaHost();
  // Set before the script runs, so that the host already has this plugin's numbers.
  lua.SetRegisteredActionParts(mRegistered);
  if (packed) {
    static_cast<void>(lua.RunLuaStringNamed(ToUtf8(plugin.GetString(fid::PluginData)),
                                            LinkToTextUtf8(plugin.GetIdLink())));
  } else {
    static_cast<void>(lua.RunLuaFile(Joined(folder, u"player.lua")));
  }
  // The script's own result is discarded, so true means that the checks passed and the script was
  // handed to Lua.
  return true;
}
