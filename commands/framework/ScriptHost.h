// The process-wide state of the script-command layer and its life: the
// registry of command syntaxes by name (`CommandSyntaxMap`, 128 buckets, the
// name's UTF-8 bytes), the result of the command call in progress
// (`CommandResult`), the command history with undo, redo and groups, the
// command-string runner, and the start and end of the script host.
//
// The script start (ScriptStart.h) calls InitScriptHost and registers every
// command; each command's Lua entry (Command.h) looks its syntax up here,
// clears the result and hands a finished undoable command to the history
// (no command of the player is undoable, so the history stays empty);
// ShutdownScriptHost releases commands and syntaxes, then closes the Lua
// state.
//
// Everything lives in one TProcessWide record. Main thread only, inside the
// one Lua state's calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/framework/ArgSyntax.h"
#include "commands/framework/ChainedMap.h"
#include "scene/services/ArgVariant.h"

class TCommand;
class TPellucine;

using TCommandSyntaxMap = TChainedMap<std::string, std::unique_ptr<TArgSyntax>, 128>;

class TCommandHistory {
 public:
  TCommandHistory();
  ~TCommandHistory();
  TCommandHistory(const TCommandHistory&) = delete;
  TCommandHistory& operator=(const TCommandHistory&) = delete;

  void Push(std::unique_ptr<TCommand> command);
  void DropRedoTail();
  bool RemoveAt(size_t position);
  void Clear();
  size_t GetCount() const { return mCommands.size(); }
  int32_t CurrentIndex() const { return mCurrent; }
  TCommand* At(size_t position) const { return position < mCommands.size() ? mCommands[position].get() : nullptr; }
  std::u16string GetCommandString(size_t position) const;
  bool Undo();
  bool Redo();
  int32_t CloseGroup();
  TCommand* GetOpenGroup() const;

 private:
  int32_t mCurrent = -1;
  std::vector<std::unique_ptr<TCommand>> mCommands;
};

struct TScriptHostState {
  TCommandSyntaxMap syntaxes;
  TArgVariant result;
  std::unique_ptr<TCommandHistory> history;
  void (*historyNotify)() = nullptr;
  // Command entries running now, one inside another's Lua.
  int32_t callDepth = 0;
};

TScriptHostState& ScriptHostState();
TCommandSyntaxMap& CommandSyntaxMap();
TArgVariant& CommandResult();
// Null outside the script host's life.
TCommandHistory* CommandHistory();

// 1 when registered; 0 for a null syntax or a name already defined (logged;
// the refused syntax is deleted on return).
int32_t RegisterCommandSyntax(const std::u16string& name, std::unique_ptr<TArgSyntax> syntax);
void ClearCommandSyntaxes();
// The syntax under the name's bytes; `bucket` is the name's bucket.
const TArgSyntax* FindCommandSyntax(std::string_view name, uint32_t bucket);
inline const TArgSyntax* FindCommandSyntax(std::string_view name) {
  return FindCommandSyntax(name, TCommandSyntaxMap::BucketOf(name));
}

// Runs the text as a Lua chunk without a message handler. True on success,
// with `result` (when given) pointing at CommandResult; a command the run
// pushed onto the history gets the group marker, the text and the label.
bool RunCommandString(const std::u16string& text, const TArgVariant** result, int32_t group,
                      const std::u16string& label);

// Stores the database root for the scripts, starts the Lua state over it
// (which registers getObject and getTime) and makes the empty history. The
// fourth text is not used.
void InitScriptHost(TPellucine* database, const std::u16string& configDir, const std::u16string& dataDir,
                    const std::u16string& unused);
// Clears the result, discards and deletes the history's commands (newest
// first) and the history, deletes every syntax, then closes the Lua state.
void ShutdownScriptHost();
// The part of ShutdownScriptHost before the state closes.
void ReleaseScriptHost();
// The part of InitScriptHost after the state was made (the database for the
// object paths, the history).
void AttachScriptHost(TPellucine* database);
