// The seam of the developer tools as the scene runtime, the actions and the
// shell call it: profiler samples, the name of the running engine callback,
// the console's and developer windows' first look at every event and key,
// the physics debug-drawing option and the overlay's unreachable walk
// target. The console's trace switches are a process-wide word kept here. The developer windows, console and link (not built yet) fill the
// `developerTools` slot of the services record (foundation/Services.h);
// DeveloperTools() answers it or, while there is none, the neutral one: no
// developer tools, every event goes on to the game.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/Geometry.h"
#include "foundation/ProcessWide.h"

union SDL_Event;

class TDeveloperToolsService {
 public:
  virtual ~TDeveloperToolsService() = default;
  virtual void ProfilerBeginSample(int32_t category, std::string_view name) = 0;
  virtual void ProfilerEndSample(int32_t category) = 0;
  // False while no profiler takes samples: per-entry samples of a hot loop
  // (one per running action) are then not even named.
  virtual bool IsProfilerRecording() const { return true; }
  virtual void SetActiveHookName(std::string_view name) = 0;
  // Control came back from Lua: the Lua profiler stops timing the function it
  // was timing and adds the time since its last tick; nothing while it times
  // none.
  virtual void LuaProfilerPause() {}
  // Every event goes to the developer windows first; true when one took it.
  virtual bool OfferEvent(const SDL_Event& /*event*/) { return false; }
  // The debug console sees every key event first; true when it took it.
  virtual bool OfferConsoleKey(int32_t /*kind*/, const std::u16string& /*text*/, int32_t /*code*/,
                               int32_t /*modifiers*/) {
    return false;
  }
  // Once per main-loop iteration: the input step of the console and the
  // developer windows at its start, the developer link's flush and the
  // profiler's frame end at its end.
  virtual void UpdateDeveloperInput() {}
  virtual void EndFrame() {}
  // The developer link's handshake after the script start (announces the
  // player, starts remote script debugging), only when a host was given; and
  // the developer tools' last data at shutdown.
  virtual void SendInit() {}
  virtual void ShutdownDebuggerLink() {}
  // The developer windows' "show box2d debug" option.
  virtual bool IsPhysicsDebugDrawOn() { return false; }
  // The last walk target that could not be reached; (-1, -1) for none. The
  // overlay draws a blinking cross there.
  virtual void SetUnreachableWalkTarget(TPoint /*target*/) {}
  // The debug console lays itself out for the game resolution (game set-up).
  virtual void AdaptConsoleToResolution(TSize /*resolution*/) {}
};

// TraceFlags: set and cleared by the console command "SET TRACE
// [ANIMATION|ACTION] [ON|OFF]"; the running-animation list and the running
// actions write their informational lines only while their bit is set.
struct TTraceFlags {
  static constexpr uint32_t kAnimation = 1u << 0;
  static constexpr uint32_t kAction = 1u << 1;
  uint32_t bits = 0;
};
inline TTraceFlags& TraceFlags() { return TProcessWide<TTraceFlags>::Instance(); }
inline bool IsTraceOn(uint32_t bit) { return (TraceFlags().bits & bit) != 0; }

TDeveloperToolsService& NeutralDeveloperTools();
// The installed developer tools, else the neutral ones.
TDeveloperToolsService& DeveloperTools();
