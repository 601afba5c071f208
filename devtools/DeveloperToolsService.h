// The seam of the developer tools as the scene runtime, the actions and the
// shell call it: profiler samples, the name of the running engine callback,
// and the console's and developer windows' first look at every event and
// key. The developer windows, console and link (not built yet) fill the
// `developerTools` slot of the services record (foundation/Services.h);
// DeveloperTools() answers it or, while there is none, the neutral one: no
// developer tools, every event goes on to the game.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

union SDL_Event;

class TDeveloperToolsService {
 public:
  virtual ~TDeveloperToolsService() = default;
  virtual void ProfilerBeginSample(int32_t category, std::string_view name) = 0;
  virtual void ProfilerEndSample(int32_t category) = 0;
  virtual void SetActiveHookName(std::string_view name) = 0;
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
  virtual void DebuggerHandshake() {}
  virtual void ShutdownDebuggerLink() {}
};

TDeveloperToolsService& NeutralDeveloperTools();
// The installed developer tools, else the neutral ones.
TDeveloperToolsService& DeveloperTools();
