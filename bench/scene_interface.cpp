// The refresh of an interface when one value its buttons are bound to
// changes: N buttons show while the value is 1, and every iteration writes
// the value (0, then 1) with notification. The interface watches the value
// once for all its buttons, so a change costs one refresh of N buttons:
// linear in N. RefreshRatio compares 500 buttons with 50 (goal under 15; a
// refresh per bound button, each of all N buttons, would give about 100).
// PerButtonRatio shows that other way, the interface refreshed once per
// bound button, for comparison.
#include <memory>
#include <vector>

#include "bench/BenchRatio.h"
#include "database/FieldIds.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/RuntimeHelpers.h"
#include "database/TableIndex.h"
#include "database/TypeGroup.h"
#include "scene/interface/Interface.h"

namespace {

void GiveStartState(const TPelObjRef& object) {
  if (TPellucineObject* raw = object.Get()) raw->GetTypeGroup()->RunStateCallback(raw);
}

// An interface of N command buttons, all bound to one value.
struct TBoundInterface {
  explicit TBoundInterface(int32_t buttons) {
    TPelObjRef game = db.GetGame();
    TPelObjRef interface = db.CreateObject(eInterfaces, game, fid::GameInterfaces, false);
    GiveStartState(interface);
    value = db.CreateObject(eValues, TPelObjRef(), -1, false);
    value.SetInt(fid::ValueInt, 1, ENotifyMode::Never);
    for (int32_t i = 0; i < buttons; ++i) {
      TPelObjRef button = db.CreateObject(eButtons, interface, fid::InterfaceButtons, false);
      GiveStartState(button);
      button.SetInt(fid::ButtonType, eButtonCommand, ENotifyMode::Never);
      button.SetLink(fid::ButtonValue, value, false);
      button.SetInt(fid::ButtonValueInt, 1, ENotifyMode::Never);
      button.SetInt(fid::ButtonValueOperator, 0, ENotifyMode::Never);
      button.SetPointList(fid::ButtonPolygon, {TPoint(0, 0), TPoint(10, 0), TPoint(10, 10)}, ENotifyMode::Never);
    }
    runtime = std::make_unique<TGInterface>(interface);
  }
  void Change() {
    value.SetInt(fid::ValueInt, 0, ENotifyMode::IfChanged);
    value.SetInt(fid::ValueInt, 1, ENotifyMode::IfChanged);
  }
  // What a refresh per bound button costs: N refreshes for each write.
  void ChangePerButton() {
    for (int write = 0; write < 2; ++write) {
      value.SetInt(fid::ValueInt, write == 0 ? 0 : 1, ENotifyMode::Never);
      for (size_t i = 0; i < runtime->GetButtons().size(); ++i) runtime->Refresh(true);
    }
  }

  TPellucineGame db;
  TPelObjRef value;
  std::unique_ptr<TGInterface> runtime;
};

template <int32_t N>
struct TChange {
  void operator()() {
    world.Change();
    benchmark::DoNotOptimize(world.runtime->GetSlotCount());
  }
  TBoundInterface world{N};
};

template <int32_t N>
struct TChangePerButton {
  void operator()() { world.ChangePerButton(); }
  TBoundInterface world{N};
};

}  // namespace

PEL_BENCH_RATIO(RefreshRatio, 15.0, TChange<500>, TChange<50>)->Unit(benchmark::kMicrosecond);
PEL_BENCH_RATIO(PerButtonRatio, 0.0, TChangePerButton<500>, TChangePerButton<50>)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
