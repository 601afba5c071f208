/*
 * Gives an action service whose required calls do nothing and whose others keep their base
 * answers, as one shared static object.
 */
#include "actions/ActionService.h"

namespace {
class TNeutralActions final : public TActionService {
 public:
  void ExecuteRunningActions(int32_t, bool) override {}
  void RemoveFinishedActions() override {}
  void DeleteAllRunningActions() override {}
  void StartAction(const TPelObjRef&) override {}
};
}  // namespace

TActionService& NeutralActions() {
  static TNeutralActions actions;
  return actions;
}
