#include "commands/framework/ScriptHost.h"

#include <lua.hpp>

#include "commands/framework/Command.h"
#include "commands/framework/ObjectPaths.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "lua/host/LuaState.h"

namespace {

void Notify() {
  if (void (*notify)() = ScriptHostState().historyNotify) notify();
}

}  // namespace

TScriptHostState& ScriptHostState() { return TProcessWide<TScriptHostState>::Instance(); }
TCommandSyntaxMap& CommandSyntaxMap() { return ScriptHostState().syntaxes; }
TArgVariant& CommandResult() { return ScriptHostState().result; }
TCommandHistory* CommandHistory() { return ScriptHostState().history.get(); }

int32_t RegisterCommandSyntax(const std::u16string& name, std::unique_ptr<TArgSyntax> syntax) {
  if (!syntax) return 0;
  const std::string key = ToUtf8(name);
  TCommandSyntaxMap& map = CommandSyntaxMap();
  if (map.Find(key)) {
    PEL_LOG_ERROR(u"Command \"%s\" already defined.", name.c_str());
    return 0;
  }
  map.Append(key, std::move(syntax));
  return 1;
}

void ClearCommandSyntaxes() { CommandSyntaxMap().Clear(); }

const TArgSyntax* FindCommandSyntax(std::string_view name, uint32_t bucket) {
  const std::unique_ptr<TArgSyntax>* syntax = CommandSyntaxMap().FindIn(bucket, name);
  return syntax ? syntax->get() : nullptr;
}

TCommandHistory::TCommandHistory() = default;
TCommandHistory::~TCommandHistory() { Clear(); }

void TCommandHistory::DropRedoTail() {
  while (static_cast<int32_t>(mCommands.size()) > mCurrent + 1) {
    mCommands.back()->Discard();
    mCommands.pop_back();
  }
}

void TCommandHistory::Push(std::unique_ptr<TCommand> command) {
  DropRedoTail();
  mCommands.push_back(std::move(command));
  ++mCurrent;
}

bool TCommandHistory::RemoveAt(size_t position) {
  if (position >= mCommands.size()) return false;
  mCommands[position]->Discard();
  mCommands.erase(mCommands.begin() + static_cast<std::ptrdiff_t>(position));
  if (mCurrent >= static_cast<int32_t>(position)) --mCurrent;
  return true;
}

void TCommandHistory::Clear() {
  while (!mCommands.empty()) {
    mCommands.back()->Discard();
    mCommands.pop_back();
  }
  mCurrent = -1;
}

std::u16string TCommandHistory::GetCommandString(size_t position) const {
  if (position >= mCommands.size()) {
    PEL_LOG_WARNING(u"Command-queue index out of bounds");
    return u"NA";
  }
  return mCommands[position]->commandText;
}

bool TCommandHistory::Undo() {
  if (mCurrent == -1) {
    PEL_LOG_INFO(u"No command to undo in queue.");
    return false;
  }
  bool result = true;
  if (mCommands[mCurrent]->groupMarker == 2) {
    for (;;) {
      TCommand& command = *mCommands[mCurrent];
      if (!command.Undo()) result = false;
      --mCurrent;
      if (command.groupMarker == 1 || mCurrent < 0) break;
    }
  } else {
    result = mCommands[mCurrent]->Undo();
    --mCurrent;
  }
  Notify();
  return result;
}

bool TCommandHistory::Redo() {
  if (mCurrent + 1 >= static_cast<int32_t>(mCommands.size())) {
    PEL_LOG_INFO(u"No command to redo in queue.");
    return false;
  }
  lua_State* L = GetLuaState();
  bool result = true;
  if (mCommands[mCurrent + 1]->groupMarker == 1) {
    for (;;) {
      TCommand& command = *mCommands[mCurrent + 1];
      if (!command.Execute(L)) result = false;
      ++mCurrent;
      if (command.groupMarker == 2 || mCurrent + 1 >= static_cast<int32_t>(mCommands.size())) break;
    }
  } else {
    ++mCurrent;
    result = mCommands[mCurrent]->Execute(L);
  }
  Notify();
  return result;
}

int32_t TCommandHistory::CloseGroup() {
  if (mCurrent == -1) return 0;
  TCommand& current = *mCommands[mCurrent];
  if (current.groupMarker == 1) {
    current.groupMarker = 0;
    return mCurrent + 1;
  }
  for (int32_t p = mCurrent - 1; p >= 0; --p) {
    if (mCommands[p]->groupMarker == 1) {
      current.groupMarker = 2;
      return p;
    }
  }
  return -1;
}

TCommand* TCommandHistory::GetOpenGroup() const {
  for (size_t i = mCommands.size(); i-- > 0;) {
    if (mCommands[i]->groupMarker != 0) return mCommands[i]->groupMarker == 1 ? mCommands[i].get() : nullptr;
  }
  return nullptr;
}

bool RunCommandString(const std::u16string& text, const TArgVariant** result, int32_t group,
                      const std::u16string& label) {
  lua_State* L = GetLuaState();
  if (!L) return false;
  TCommandHistory* history = CommandHistory();
  const int32_t before = history ? history->CurrentIndex() : -1;
  const std::string code = ToUtf8(text);
  bool ok = luaL_loadstring(L, code.c_str()) == LUA_OK && lua_pcall(L, 0, 0, 0) == LUA_OK;
  if (!ok) {
    const char* message = lua_tostring(L, -1);
    PEL_LOG_ERROR(u"%s", FromUtf8(message ? message : "(error object is not a string)").c_str());
    PEL_LOG_ERROR(u"Command string: %s", text.c_str());
    lua_pop(L, 1);
  } else {
    if (result) *result = &CommandResult();
    history = CommandHistory();
    if (history && history->CurrentIndex() > before && history->GetCount() > 0) {
      TCommand& last = *history->At(history->GetCount() - 1);
      last.groupMarker = group;
      last.commandText = text;
      last.labelText = label;
    }
  }
  Notify();
  return ok;
}

void AttachScriptHost(TPellucine* database) {
  SetScriptHostDatabase(database);
  ScriptHostState().history = std::make_unique<TCommandHistory>();
}

void InitScriptHost(TPellucine* database, const std::u16string& configDir, const std::u16string& dataDir,
                    const std::u16string& /*unused*/) {
  SetScriptHostDatabase(database);
  InitLuaState(database, configDir, dataDir);
  AttachScriptHost(database);
}

void ReleaseScriptHost() {
  TScriptHostState& state = ScriptHostState();
  state.result.Clear();
  state.history.reset();
  ClearCommandSyntaxes();
  SetScriptHostDatabase(nullptr);
}

void ShutdownScriptHost() {
  ReleaseScriptHost();
  CloseLuaState();
}
