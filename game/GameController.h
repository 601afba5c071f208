// TGameController: the game-controller manager of the master control. It
// opens the SDL game controllers (start-up and the main loop's device-added
// events) with their haptic devices and closes them when they are removed,
// plays the simple rumble, creates and runs the haptic effects that game
// scripts define (an effect id of the scripts stands for one SDL effect per
// device it was created on), turns the stick positions scripts send into the
// main loop's cursor delta and character direction, and writes the
// controller diagnostics report.
//
// The manager owns its controller list and effect registry; the stick state
// it writes is the main loop's input state (MainLoopState()). The haptic
// calls go through a THapticDevices the manager does not own (SDL's by
// default).
//
// Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Geometry.h"

class THapticDevices;

// The effect kinds scripts pass; the SDL effect type is 1 << kind.
enum HapticEffectKind : int32_t {
  kHapticConstant = 0,
  kHapticSine = 1,
  kHapticLeftRight = 2,
  kHapticTriangle = 3,
  kHapticSawtoothUp = 4,
  kHapticSawtoothDown = 5,
  kHapticRamp = 6,
  kHapticSpring = 7,
  kHapticDamper = 8,
  kHapticInertia = 9,
  kHapticFriction = 10,
};

// The direction types of constant, periodic and ramp effects.
enum HapticDirectionType : int32_t {
  kHapticDirectionNone = 0,
  kHapticDirectionPolar = 1,
  kHapticDirectionCartesian = 2,
  kHapticDirectionSpherical = 3,
};

// The report's file name, in the log directory.
inline constexpr char16_t kControllerDiagnosticsFile[] = u"controllerdiag.log";

// "gamecontrollerdb.txt" in the per-user configuration directory, and the
// addition of its mappings to SDL's (logged); false when the file is not
// there.
std::u16string ControllerMappingsPath();
bool AddControllerMappingsFile(const std::u16string& path);

class TGameController {
 public:
  TGameController();
  explicit TGameController(THapticDevices& haptics) : mHaptics(haptics) {}
  virtual ~TGameController() = default;
  TGameController(const TGameController&) = delete;
  TGameController& operator=(const TGameController&) = delete;

  // Opens the device of SDL's device index; its joystick instance id, or -1
  // when SDL does not take it as a game controller or cannot open it. A
  // device already listed is not listed twice (its id is returned).
  int32_t AddController(int32_t deviceIndex);
  // Closes the controller of a joystick instance id and its haptic device;
  // the id. An id not listed changes nothing.
  int32_t RemoveController(int32_t instance);

  size_t GetControllerCount() const { return mControllers.size(); }
  bool HasController(int32_t instance) const;
  // The SDL controller of a joystick instance id; null when not listed.
  SDL_GameController* FindController(int32_t instance) const;
  // The largest joystick instance id listed; -1 when none.
  int32_t GetLargestInstance() const;

  // Rumble on every controller with a haptic device: strengths 0..1, length
  // in ms (-1 endless). True when at least one controller was addressed.
  bool StartRumble(float strength, float smallStrength, int32_t length);
  bool StopRumble();

  // The effect creations: the new effect id, or -1 (a kind the operation
  // does not make, or no device made it). An argument of -1 leaves its
  // field zero.
  int32_t CreateConstantEffect(int32_t kind, int32_t directionType, int32_t dir0, int32_t dir1, int32_t dir2,
                               int32_t length, int32_t delay, int32_t level, int32_t attackLength,
                               int32_t attackLevel, int32_t fadeLength, int32_t fadeLevel);
  int32_t CreatePeriodicEffect(int32_t kind, int32_t directionType, int32_t dir0, int32_t dir1, int32_t dir2,
                               int32_t length, int32_t delay, int32_t period, int32_t magnitude, int32_t offset,
                               int32_t phase, int32_t attackLength, int32_t attackLevel, int32_t fadeLength,
                               int32_t fadeLevel);
  int32_t CreateRampEffect(int32_t kind, int32_t directionType, int32_t dir0, int32_t dir1, int32_t dir2,
                           int32_t length, int32_t delay, int32_t start, int32_t end, int32_t attackLength,
                           int32_t attackLevel, int32_t fadeLength, int32_t fadeLevel);
  int32_t CreateLeftRightEffect(int32_t kind, int32_t length, int32_t largeMagnitude, int32_t smallMagnitude);
  int32_t CreateConditionEffect(int32_t kind, int32_t length, int32_t delay, int32_t rightSaturation,
                                int32_t leftSaturation, int32_t rightCoefficient, int32_t leftCoefficient,
                                int32_t deadBand, int32_t centre);
  // Runs (stops) the effect on each device it was created on, with that
  // device's own SDL index; true when at least one run (stop) succeeded.
  bool StartEffect(int32_t effectId);
  bool StopEffect(int32_t effectId);
  // Stops everything on every haptic device; true when there was one.
  bool StopAllEffects();

  // One entry per device an effect was created on, in creation order: the
  // scripts' effect id, the SDL effect index on that device and the device's
  // joystick instance id. An SDL index means something on its own device
  // only, so an effect runs and stops there alone.
  struct THapticEffectPair {
    int32_t effectId = -1;
    int32_t sdlIndex = -1;
    int32_t instance = -1;
    bool operator==(const THapticEffectPair&) const = default;
  };
  const std::vector<THapticEffectPair>& GetEffectRegistry() const { return mEffects; }

  // Stick positions sent by scripts. The cursor delta is position /
  // (threshold - acceleration) per axis beyond the threshold, truncated; 0
  // when threshold and acceleration are equal.
  void SetMouseMoveAxis(TPoint position, int32_t threshold, int32_t acceleration);
  // The character direction is the position per axis beyond the threshold;
  // releasing the stick inside it after a movement raises stop pending.
  void SetCharacterMoveAxis(TPoint position, int32_t threshold);

  // Writes the controller report to "controllerdiag.log" in the log
  // directory and opens it with the desktop's program.
  void WriteDiagnostics();
  // The report to `path`, opened afterwards when asked. False when the file
  // cannot be written (logged).
  bool WriteDiagnostics(const std::u16string& path, bool openWhenDone);

 private:
  struct TControllerRecord {
    SDL_GameController* controller = nullptr;
    SDL_Haptic* haptic = nullptr;  // null when the joystick has none
    int32_t rumbleEffect = -1;      // SDL effect id of the left-right rumble
    int32_t instance = -1;
  };

  // Registers the effect on every haptic device that supports its type.
  int32_t AddEffect(SDL_HapticEffect& effect, int32_t kind);
  bool RunOnEffect(int32_t effectId, bool start);
  void DiagnoseDevice(int32_t index);

  THapticDevices& mHaptics;
  std::vector<TControllerRecord> mControllers;      // in opening order
  std::vector<THapticEffectPair> mEffects;          // only grows
};
