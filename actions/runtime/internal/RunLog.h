// The log lines of the running actions: the names and ids a line gives for a
// run, and the action trace that informational lines wait for.
#pragma once

#include <cstdint>
#include <string>

#include "actions/runtime/RunningActions.h"
#include "devtools/DeveloperToolsService.h"
#include "foundation/Log.h"

inline bool IsActionTraceOn() { return IsTraceOn(TTraceFlags::kAction); }

// An informational line of the running actions: only while the console's
// action trace is on and the log level allows it.
#define PEL_ACTION_TRACE(...)                                                          \
  do {                                                                                 \
    if (IsActionTraceOn() && gLogLevel.load(std::memory_order_relaxed) >= 2) LogMessage(2, __VA_ARGS__); \
  } while (0)

// "\"%s\" (active id: %d, data id: %d)" and its relatives name a run by these.
struct TRunNames {
  explicit TRunNames(const TGAction& action)
      : activeName(action.GetActiveAction().GetName().ToWString()),
        actionName(action.GetAction().GetName().ToWString()),
        activeId(action.GetActiveAction().GetIdLink().objectId),
        actionId(action.GetAction().GetIdLink().objectId) {}
  std::u16string activeName;
  std::u16string actionName;
  int32_t activeId;
  int32_t actionId;
};
