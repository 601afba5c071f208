// The neutral developer tools: nothing is recorded, every event goes on.
#include "devtools/DeveloperToolsService.h"
#include "foundation/Services.h"

namespace {
class TNeutralDevtools final : public TDeveloperToolsService {
 public:
  void ProfilerBeginSample(int32_t, std::string_view) override {}
  void ProfilerEndSample(int32_t) override {}
  // Overrides the base answer of true, so callers can skip naming samples that would be dropped.
  bool IsProfilerRecording() const override { return false; }
  void SetActiveHookName(std::string_view) override {}
};
}  // namespace

TDeveloperToolsService& NeutralDeveloperTools() {
  static TNeutralDevtools devtools;
  return devtools;
}
TDeveloperToolsService& DeveloperTools() {
  // The slot is read on each call, so tools installed later take over from the neutral ones at
  // once.
  TDeveloperToolsService* tools = GetServices().developerTools;
  return tools ? *tools : NeutralDeveloperTools();
}
