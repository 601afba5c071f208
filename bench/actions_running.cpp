// The per-frame pass of the running actions:
//  - PauseRatio: one ExecuteRunningActions pass over 100 running actions
//    that wait in a MakePause, against a plain loop over the same 100 pause
//    counters (started flag, elapsed time, duration) doing the same
//    arithmetic (goal: ratio <= 20). The actions keep their ordered part
//    lists between frames, so a pass reads no list and sorts nothing.
// ratio = engine time / reference time.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>

#include "actions/runtime/RunningActions.h"
#include "bench/BenchRatio.h"
#include "database/ActionPartCommands.h"
#include "database/FieldIds.h"
#include "database/PellucineGame.h"
#include "database/TableIndex.h"
#include "foundation/ProcessWide.h"

namespace {

constexpr int32_t kActions = 100;
constexpr int32_t kLongPause = 1000000000;  // never ends while measured

class TPausedActions {
 public:
  TPausedActions() {
    TPelObjRef game = mGame->GetGame();
    for (int32_t i = 0; i < kActions; ++i) {
      TPelObjRef action = mGame->CreateObject(eActions, game, fid::GameActions, false);
      action.SetName(u"waiting");
      TPelObjRef part = mGame->CreateObject(eActionParts, action, fid::ActionActionParts, false);
      part.SetInt(fid::ActionPartCommand, acmd::MakePause, ENotifyMode::Never);
      part.SetInt(fid::ActionPartInt, kLongPause, ENotifyMode::Never);
      mList->StartAction(action);
    }
    mList->ExecuteRunningActions(1, false);  // the pauses start
  }
  void operator()() { benchmark::DoNotOptimize(mList->ExecuteRunningActions(1, false)); }

 private:
  std::unique_ptr<TPellucineGame> mGame = std::make_unique<TPellucineGame>();
  TProcessWideScope<TRunningActions> mList;  // its runs go before the game
};

// The same pauses as plain counters.
class TPlainCounters {
 public:
  TPlainCounters() {
    for (TCounter& c : mCounters) c = {true, 0, kLongPause};
  }
  void operator()() {
    int32_t visited = 0;
    for (TCounter& c : mCounters) {
      ++visited;
      if (!c.started) {
        c.started = true;
        c.elapsed = 0;
        continue;
      }
      c.elapsed += 1;
      if (c.elapsed > c.duration) c.started = false;
    }
    benchmark::DoNotOptimize(mCounters);
    benchmark::DoNotOptimize(visited);
  }

 private:
  struct TCounter {
    bool started;
    int32_t elapsed;
    int32_t duration;
  };
  std::array<TCounter, kActions> mCounters;
};

}  // namespace

PEL_BENCH_RATIO(PauseRatio, 20.0, TPausedActions, TPlainCounters);
