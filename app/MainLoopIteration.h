// One iteration of the player's main loop: pumps the SDL events and turns
// them into the engine's input (key and controller events, one pending mouse
// code per iteration, the mouse position in game coordinates), keeps the
// window state and the focus pause flags, dispatches the mouse, runs the
// per-frame update and the paint, and ends the program once the running flag
// has fallen.
//
// Everything the iteration calls outside itself goes through one
// TMainLoopTarget that the player installs (the game control, the window and
// back end, sound, developer tools); tests install a recording fake.
//
// Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

#include "game/KeyBindings.h"  // KeyEventKind, the kinds handed to KeyEventHandler
#include "foundation/Geometry.h"
#include "foundation/ProcessWide.h"
#include "game/InputChain.h"
#include "game/MainLoopState.h"

// A second left release within this time of the first is a double click.
inline constexpr uint32_t kDoubleClickMs = 450;
// A minimised window sleeps this long per iteration.
inline constexpr uint32_t kMinimizedDelayMs = 50;
// The frame period (ms) when the display's refresh rate is unknown (60 Hz).
inline constexpr uint32_t kDefaultFramePeriodMs = 1000 / 60;


// What the iteration drives. Defaults do nothing, so a target overrides only
// what exists.
class TMainLoopTarget {
 public:
  virtual ~TMainLoopTarget() = default;
  // Milliseconds since program start.
  virtual uint32_t Ticks() { return SDL_GetTicks(); }

  // The Lua stack is emptied, the developer input and the fonts' frame step
  // run.
  virtual void BeginIteration() {}
  // The developer windows, then (while a movie plays) the video playback,
  // ahead of the game in the loop's input chain; true when the event is
  // consumed.
  virtual bool OfferEventToDeveloperWindows(const SDL_Event&) { return false; }
  virtual bool IsVideoPlaying() { return false; }
  virtual bool OfferEventToVideo(const SDL_Event&) { return false; }
  // An event the movie player left while a video plays: the video's own
  // controller bookkeeping and the scripts' "movieEvent". It goes on to the
  // game's input afterwards.
  virtual void OnVideoEvent(const SDL_Event&) {}
  virtual void StopVideo() {}

  virtual void KeyEventHandler(int32_t /*kind*/, const std::u16string& /*text*/, int32_t /*keyCode*/,
                               int32_t /*modifiers*/, bool /*repeat*/) {}
  virtual void MouseMoveHandler(int32_t /*code*/, TPoint /*position*/) {}
  virtual void OnControllerAxis(int32_t /*axis*/, int32_t /*value*/, int32_t /*instance*/) {}
  virtual void OnControllerButtonDown(const SDL_ControllerButtonEvent&, int32_t /*instance*/) {}
  virtual void OnControllerButtonUp(const SDL_ControllerButtonEvent&, int32_t /*instance*/) {}
  // The game-controller manager; the open returns what the key handler gets.
  virtual int32_t OpenController(int32_t /*deviceIndex*/) { return 0; }
  virtual void CloseController(int32_t /*instance*/) {}

  // Game resolution, and the viewport the game is drawn into (window
  // pixels).
  virtual TSize GameSize() = 0;
  virtual TRect Viewport() = 0;
  // Puts the system cursor at a point of the window.
  virtual void WarpMouse(TPoint /*windowPoint*/) {}
  virtual void ToggleFullscreen() {}
  // A resized window: the back end's new size, the viewport for the drawable
  // size and the game resolution read again, the game control's resolution.
  virtual void WindowResized() {}
  // The window lost what it showed: the next frames are drawn and presented.
  virtual void WindowExposed() {}
  // SDL_GetWindowFlags of the game window.
  virtual uint32_t WindowFlags() { return 0; }
  // The shortest time (ms) one shown iteration takes: an iteration that
  // ends sooner (a buffer swap that does not wait for the display, as under
  // Xvfb or with vsync off) sleeps the rest, so the idle loop does not spin.
  // Whole milliseconds below the display's period, so a swap that does wait
  // is never held up further. 0: no pacing.
  virtual uint32_t FramePeriodMs() { return 0; }
  // Sleeps (the minimised window's wait and the pacing).
  virtual void Delay(uint32_t ms) { SDL_Delay(ms); }

  virtual void PauseAllSounds() {}
  virtual void ResumeAllSounds() {}

  // The game's hold time (ms).
  virtual int32_t HoldTime() = 0;

  // Direct control of the current character by the stick: a cutscene stops
  // it; the character's position, outfit speed and size, false when there
  // is no current character; the walk of a directly controlled character.
  virtual bool IsCutsceneRunning() { return false; }
  virtual bool GetCurrentCharacterMotion(TPoint& /*position*/, int32_t& /*speed*/, float& /*size*/) { return false; }
  virtual void WalkCurrentCharacterDirectly(TPoint /*target*/) {}
  virtual bool TakeDiscardPendingMouseEvent() { return false; }
  // The game's update of one frame; `pauseEngineUpdate`: the engine's own
  // work pauses for this frame only (the window has no focus), whatever the
  // scripts' pause says.
  virtual void MainLoop(bool /*pauseEngineUpdate*/) {}
  virtual void Paint() {}
  // Voices updated, the developer link's frame end, finished voices retired.
  virtual void EndIteration() {}
  virtual bool IsQuitRequested() { return false; }
  // ShutdownPlayer(true) and SDL_Quit.
  virtual void Shutdown() = 0;
};

// The main loop: its target (not owned), its input state and its input
// chain, one process-wide object, TProcessWide<TMainLoop>. Start-up installs
// one for the player's target before the loop runs (tests use a
// TProcessWideScope). The loop's input state is the process-wide
// TMainLoopState for the loop's lifetime; the state installed before it
// comes back when the loop ends, so loops end in the reverse order of their
// start.
struct TMainLoop {
  // A fresh input state with the stopwatches started now; pauseOnFocusLost,
  // a setting of the game's scripts (TGameControl::SetPauseOnFocusLost), is
  // taken over from the state installed before. The chain holds the
  // target's developer windows (kInputDeveloperWindows), its video while one
  // plays (kInputMovie, then kInputVideoEvents for what the movie player
  // left, taking nothing) and the game's input (kInputGame: the window, key,
  // mouse and controller events, each taken).
  explicit TMainLoop(TMainLoopTarget* loopTarget = nullptr);

  TMainLoopTarget* target = nullptr;
  TProcessWideScope<TMainLoopState> state;
  TInputChain input;
};

void MainLoopIteration();

// The single steps, for the iteration and its tests: one event offered to
// the loop's input chain.
void HandleMainLoopEvent(const SDL_Event& event);
