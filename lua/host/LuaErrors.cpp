/*
 * Keeps a bounded queue of error messages in one process-wide object shared by its functions.
 */
#include "lua/host/LuaErrors.h"

#include "foundation/ProcessWide.h"

namespace {
struct TLuaErrorList {
  std::deque<std::string> messages;
};
TLuaErrorList& ErrorList() { return TProcessWide<TLuaErrorList>::Instance(); }
}  // namespace

void RecordLuaError(const std::string& message) {
  std::deque<std::string>& messages = ErrorList().messages;
  // Dropping the oldest first keeps the size at 256 or below.
  if (messages.size() == kLuaErrorListCapacity) messages.pop_front();
  messages.push_back(message);
}

// A live reference: later records and clears show through it.
const std::deque<std::string>& RecentLuaErrors() { return ErrorList().messages; }

void ClearLuaErrors() { ErrorList().messages.clear(); }
