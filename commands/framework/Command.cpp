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
    const size_t index = (size - 1) / kStep;
    if (index < kClasses) {
      std::vector<void*>& list = mFree[index];
      if (!list.empty()) {
        void* block = list.back();
        list.pop_back();
        return block;
      }
      return ::operator new((index + 1) * kStep);
    }
#endif
    return ::operator new(size);
  }
  void Give(void* block, size_t size) {
    --mLive;
#ifndef PEL_COMMAND_BLOCKS_FROM_HEAP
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
void TCommand::operator delete(void* block, std::size_t size) { Blocks().Give(block, size); }

const TArgVariant* TCommand::Argument(size_t index) const {
  const TArgVariant* value = nullptr;
  return mParser.GetArgument(index, &value) ? value : nullptr;
}

const TArgVariant* TCommand::Flag(std::u16string_view name) const { return mParser.FindFlagArgument(name); }

int64_t LiveCommandCount() { return Blocks().Live(); }

void PushResult(lua_State* L) { PushArgVariant(L, CommandResult()); }

namespace command_entry {

TCall::TCall(TScriptHostState& state) : mState(state), mNested(state.callDepth > 0) {
  if (mNested) mOuterResult = std::move(state.result);
  state.result.Clear();
  ++state.callDepth;
}

TCall::~TCall() {
  --mState.callDepth;
  if (mNested) mState.result = std::move(mOuterResult);
}

int NoSyntax(std::string_view name) {
  if (gLogLevel.load(std::memory_order_relaxed) >= 0) {
    LogMessage(0, u"No syntax defined for command %s", FromUtf8(name).c_str());
  }
  return 0;
}

void RaiseInvalidSyntax(lua_State* L, const char* name) {
  luaL_error(L, "Invalid syntax for command %s", name);
  __builtin_unreachable();
}

void RaiseFailed(lua_State* L, const char* name) {
  luaL_error(L, "Failed to execute command %s", name);
  __builtin_unreachable();
}

void Finish(std::unique_ptr<TCommand> command) {
  if (TCommandHistory* history = CommandHistory()) history->Push(std::move(command));
}

}  // namespace command_entry

void LogMessageUtf8(int level, const char16_t* format, const char* text) {
  std::u16string wide;
  AssignFromUtf8(wide, text);
  LogMessage(level, format, wide.c_str());
}

int32_t MapBlendFactor(int32_t code) { return code >= 0 && code <= 10 ? code + 1 : 2; }
