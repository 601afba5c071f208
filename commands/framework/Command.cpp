/*
 * Keeps the storage behind heap-made command objects, the undo and redo history, the runner of
 * command strings, and the log lines and Lua errors of a command's entry. An undoable command goes
 * from its entry through Finish into Push, and the history owns it from then on. The history's
 * mCurrent is the index of the last command in effect, -1 for none, and whatever stands after it
 * can be redone. RunCommandString compares that index before and after its chunk to see whether a
 * command was pushed, then marks the newest one with group, text and label.
 */
#include "commands/framework/Command.h"

#include <lua.hpp>

#include <array>
#include <new>
#include <vector>

#include "commands/framework/ScriptHost.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "lua/host/LuaRunners.h"
#include "lua/host/LuaState.h"

#if defined(__SANITIZE_ADDRESS__)
#define PEL_COMMAND_BLOCKS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PEL_COMMAND_BLOCKS_FROM_HEAP 1
#endif
#endif

namespace {

// Freed command objects kept for the next call, by size in 64-byte steps;
// larger ones come from the heap each time.
class TCommandBlocks {
 public:
  static constexpr size_t kStep = 64;
  static constexpr size_t kClasses = 8;

  ~TCommandBlocks() {
    for (std::vector<void*>& list : mFree) {
      for (void* block : list) ::operator delete(block);
    }
  }
  void* Take(size_t size) {
    ++mLive;
#ifndef PEL_COMMAND_BLOCKS_FROM_HEAP
    // Sizes 1 to 64 fall in class 0, 65 to 128 in class 1, up to 512 in class 7. A 100-byte
    // command gives 99 / 64 = 1.
    const size_t index = (size - 1) / kStep;
    if (index < kClasses) {
      std::vector<void*>& list = mFree[index];
      if (!list.empty()) {
        void* block = list.back();
        list.pop_back();
        return block;
      }
      // Allocates the full class size, not the asked size, because the block may later serve any
      // command of the same class: 100 bytes asked gives 128.
      return ::operator new((index + 1) * kStep);
    }
#endif
    return ::operator new(size);
  }
  void Give(void* block, size_t size) {
    --mLive;
#ifndef PEL_COMMAND_BLOCKS_FROM_HEAP
    // Must work out the class just as Take does, or a block would land in a list whose commands
    // are larger than it.
    const size_t index = (size - 1) / kStep;
    if (index < kClasses) {
      mFree[index].push_back(block);
      return;
    }
#endif
    static_cast<void>(size);
    ::operator delete(block);
  }
  int64_t Live() const { return mLive; }

 private:
  std::array<std::vector<void*>, kClasses> mFree;
  int64_t mLive = 0;
};

TCommandBlocks& Blocks() { return TProcessWide<TCommandBlocks>::Instance(); }

}  // namespace

void* TCommand::operator new(std::size_t size) { return Blocks().Take(size); }
// The virtual destructor makes the size that of the actual class even when deleting through a
// TCommand pointer, so Give finds the list Take used.
void TCommand::operator delete(void* block, std::size_t size) { Blocks().Give(block, size); }

namespace {

// A static, because the text getters return references and need something that outlives the call
// when no strings were set.
const std::u16string& NoText() {
  static const std::u16string empty;
  return empty;
}

}  // namespace

const std::u16string& TCommand::CommandText() const { return mStrings ? mStrings->command : NoText(); }
const std::u16string& TCommand::LabelText() const { return mStrings ? mStrings->label : NoText(); }

// Two empty texts on a command without strings allocate nothing; strings already held are
// overwritten, even by empty ones.
void TCommand::SetCommandStrings(const std::u16string& text, const std::u16string& label) {
  if (mStrings)
    *mStrings = TStrings{text, label};
  else if (!text.empty() || !label.empty())
    mStrings = std::make_unique<TStrings>(TStrings{text, label});
}

const TArgVariant* TCommand::Argument(size_t index) const {
  const TArgVariant* value = nullptr;
  return mParser.GetArgument(index, &value) ? value : nullptr;
}

const TArgVariant* TCommand::Flag(std::u16string_view name) const { return mParser.FindFlagArgument(name); }

int64_t LiveCommandCount() { return Blocks().Live(); }

namespace {

void Notify() {
  if (void (*notify)() = ScriptHostState().historyNotify) notify();
}

}  // namespace

TCommandHistory* CommandHistory() { return TProcessWide<TCommandHistory>::Get(); }

TCommandHistory::TCommandHistory() = default;
TCommandHistory::~TCommandHistory() { Clear(); }

// Discards from the back until mCurrent is the last index: with five commands and mCurrent 2,
// index 4 goes first, then 3.
void TCommandHistory::DropRedoTail() {
  while (static_cast<int32_t>(mCommands.size()) > mCurrent + 1) {
    mCommands.back()->Discard();
    mCommands.pop_back();
  }
}

// The redo tail must go first: only then does the appended command sit at mCurrent + 1, where the
// increment points.
void TCommandHistory::Push(std::unique_ptr<TCommand> command) {
  DropRedoTail();
  mCommands.push_back(std::move(command));
  ++mCurrent;
}

bool TCommandHistory::RemoveAt(size_t position) {
  if (position >= mCommands.size()) return false;
  mCommands[position]->Discard();
  mCommands.erase(mCommands.begin() + static_cast<std::ptrdiff_t>(position));
  // Keeps mCurrent on the same command when an earlier one goes: with mCurrent 3, removing 1 gives
  // 2, while removing 4 leaves 3. Removing the current one steps back to its predecessor.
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
  return mCommands[position]->CommandText();
}

bool TCommandHistory::Undo() {
  if (mCurrent == -1) {
    PEL_LOG_INFO(u"No command to undo in queue.");
    return false;
  }
  bool result = true;
  // A group is undone from its closing marker back to its opening one. A failed member makes the
  // result false but does not stop the rest.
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
  // Mirrors Undo: runs forward from the opening marker through the closing one, or to the end of
  // the list when none follows.
  if (mCommands[mCurrent + 1]->groupMarker == 1) {
    for (;;) {
      TCommand& command = *mCommands[mCurrent + 1];
      if (!command.Execute(L)) result = false;
      ++mCurrent;
      if (command.groupMarker == 2 || mCurrent + 1 >= static_cast<int32_t>(mCommands.size())) break;
    }
  } else {
    ++mCurrent;
    // Redo calls Execute rather than Run, so the arguments are not read from the parser again; the
    // command must still hold what it needs.
    result = mCommands[mCurrent]->Execute(L);
  }
  Notify();
  return result;
}

int32_t TCommandHistory::CloseGroup() {
  if (mCurrent == -1) return 0;
  TCommand& current = *mCommands[mCurrent];
  // A group holding just its opening command needs no markers, so the marker is taken back.
  if (current.groupMarker == 1) {
    current.groupMarker = 0;
    return mCurrent + 1;
  }
  // Searches back for the nearest opener, marks the current command as the closer and answers the
  // opener's index; -1 means no opener was found.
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
    // The newest marked command decides: an opener means the group is still open, a closer means
    // none is.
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
  // Zero results are asked for, so success leaves nothing on the stack, while a failed load or
  // call leaves one error value, popped below.
  bool ok = luaL_loadstring(L, code.c_str()) == LUA_OK && lua_pcall(L, 0, 0, 0) == LUA_OK;
  if (!ok) {
    const char* message = lua_tostring(L, -1);
    PEL_LOG_ERROR(u"%s", FromUtf8(message ? message : "(error object is not a string)").c_str());
    PEL_LOG_ERROR(u"Command string: %s", text.c_str());
    lua_pop(L, 1);
  } else {
    // Points at the process-wide result, so the caller must read it before another command changes
    // it.
    if (result) *result = &CommandResult();
    history = CommandHistory();
    if (history && history->CurrentIndex() > before && history->GetCount() > 0) {
      // Only the newest command is marked, even when the chunk pushed several.
      TCommand& last = *history->At(history->GetCount() - 1);
      last.groupMarker = group;
      last.SetCommandStrings(text, label);
    }
  }
  Notify();
  return ok;
}

void command_entry::PushValue(lua_State* L, const TArgVariant& result) { PushArgVariant(L, result); }

namespace command_entry {

int NoSyntax(std::string_view name) {
  // Tested before the call so that the name is not converted for a message the level would drop.
  if (gLogLevel.load(std::memory_order_relaxed) >= 0) {
    LogMessage(0, u"No syntax defined for command %s", FromUtf8(name).c_str());
  }
  return 0;
}

void RaiseInvalidSyntax(lua_State* L, const char* name) {
  luaL_error(L, "Invalid syntax for command %s", name);
  // luaL_error does not return, but its declaration yields an int; this lets the function keep its
  // noreturn promise.
  __builtin_unreachable();
}

void RaiseFailed(lua_State* L, const char* name) {
  luaL_error(L, "Failed to execute command %s", name);
  __builtin_unreachable();
}

void Finish(std::unique_ptr<TCommand> command) {
  // Without a history the command is simply deleted when the parameter goes out of scope.
  if (TCommandHistory* history = CommandHistory()) history->Push(std::move(command));
}

}  // namespace command_entry

void LogMessageUtf8(int level, const char16_t* format, const char* text) {
  std::u16string wide;
  AssignFromUtf8(wide, text);
  LogMessage(level, format, wide.c_str());
}

// Code 0 gives 1 and 10 gives 11; -1 or 11 gives 2, the same answer as code 1.
int32_t MapBlendFactor(int32_t code) { return code >= 0 && code <= 10 ? code + 1 : 2; }
