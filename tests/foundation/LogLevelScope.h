// Test helper: sets the log level for one scope, so a test that looks for a
// log line does not depend on the level an earlier test left behind.
#pragma once

#include <cstdint>

#include "foundation/Log.h"

class TLogLevelScope {
 public:
  explicit TLogLevelScope(int32_t level) : mSaved(gLogLevel) { SetLogLevel(level); }
  ~TLogLevelScope() { SetLogLevel(mSaved); }
  TLogLevelScope(const TLogLevelScope&) = delete;
  TLogLevelScope& operator=(const TLogLevelScope&) = delete;

 private:
  int32_t mSaved;
};
