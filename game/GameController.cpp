/*
 * Keeps the list of opened SDL game controllers and plays force feedback on them. The Create
 * methods fill an SDL effect from script integers and hand it to AddEffect, which uploads it to
 * the capable devices and records one registry entry per success. Starting and stopping an effect
 * goes back through that registry, matched to the open controllers by joystick instance id, so an
 * effect reaches just the devices that were listed when it was created. The stick methods write
 * straight into the shared main loop state.
 */
#include "game/GameController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/Haptics.h"
#include "game/MainLoopState.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "storage/StandardPaths.h"

// The static is built on the first call and then shared, so the reference a manager keeps from the
// default constructor stays valid until program exit.
THapticDevices& SystemHapticDevices() {
  static THapticDevices devices;
  return devices;
}

namespace {

std::u16string ControllerName(SDL_GameController* controller) {
  const char* name = SDL_GameControllerName(controller);
  return FromUtf8(name ? name : "");
}

void LogControllerName(const char16_t* format, SDL_GameController* controller) {
  if (gLogLevel <= 1) return;
  LogMessage(2, format, ControllerName(controller).c_str());
}

// Script arguments: -1 leaves the field zero; 16-bit fields keep the low
// 16 bits of any other value.
template <typename Field>
void Store(Field& field, int32_t value) {
  // Example for a 16-bit unsigned field: 70000 is stored as 4464 (70000 - 65536).
  if (value != -1) field = static_cast<Field>(value);
}

void FillDirection(SDL_HapticDirection& direction, int32_t type, int32_t dir0, int32_t dir1, int32_t dir2) {
  switch (type) {
    case kHapticDirectionNone:
      break;
    case kHapticDirectionPolar:
      direction.type = SDL_HAPTIC_POLAR;
      if (dir0 != 0) direction.dir[0] = dir0;
      break;
    case kHapticDirectionCartesian:
      direction.type = SDL_HAPTIC_CARTESIAN;
      direction.dir[0] = dir0;
      direction.dir[1] = dir1;
      if (dir2 != 0) direction.dir[2] = dir2;
      break;
    case kHapticDirectionSpherical:
      direction.type = SDL_HAPTIC_SPHERICAL;
      direction.dir[0] = dir0;
      direction.dir[1] = dir1;
      break;
    default:
      // 255 is none of SDL's direction types, so an unknown script value cannot pass for polar,
      // cartesian or spherical.
      direction.type = 255;
      break;
  }
}

// The kinds are numbered so that the shift gives SDL's own type bit: sine (1) gives 2, ramp (6)
// gives 64, friction (10) gives 1024. The range is tested first because shifting by a negative or
// too large count is undefined.
uint16_t EffectType(int32_t kind) {
  return kind >= kHapticConstant && kind <= kHapticFriction ? static_cast<uint16_t>(1u << kind) : 0xFFFF;
}

// The fields the directed effects (constant, periodic, ramp) share.
template <typename Effect>
void FillDirected(Effect& effect, int32_t kind, int32_t directionType, int32_t dir0, int32_t dir1, int32_t dir2,
                  int32_t length, int32_t delay) {
  // SDL's effect structs have no common base but use the same field names, so a template can fill
  // them.
  effect.type = EffectType(kind);
  FillDirection(effect.direction, directionType, dir0, dir1, dir2);
  Store(effect.length, length);
  Store(effect.delay, delay);
}

template <typename Effect>
void FillEnvelope(Effect& effect, int32_t attackLength, int32_t attackLevel, int32_t fadeLength, int32_t fadeLevel) {
  Store(effect.attack_length, attackLength);
  Store(effect.attack_level, attackLevel);
  Store(effect.fade_length, fadeLength);
  Store(effect.fade_level, fadeLevel);
}

// One text for every creation operation: scripts see the same warning.
bool CheckKind(int32_t kind, int32_t first, int32_t last) {
  if (kind >= first && kind <= last) return true;
  PEL_LOG_WARNING(u"Unsupported property for haptic constant effect");
  return false;
}

// A rumble strength 0..1 as an SDL magnitude; anything outside (or not a
// number) is held to the range, so the conversion always fits.
Uint16 RumbleMagnitude(float strength) {
  // NaN fails the comparison and gives 0. Strength 0.5 gives 32500; 1.0 and above give 65000,
  // which fits 16 bits.
  const float held = strength > 0.0f ? std::min(strength, 1.0f) : 0.0f;
  return static_cast<Uint16>(std::trunc(held * 65000.0f));
}

// A cursor delta of one axis: 0 inside the threshold and when the divisor
// would be zero.
int32_t AxisDelta(int32_t position, int32_t threshold, int32_t acceleration) {
  // Widened to 64 bits because the absolute value of the smallest 32-bit integer does not fit 32
  // bits. A position exactly at the threshold still counts as inside.
  if (std::abs(static_cast<int64_t>(position)) <= threshold) return 0;
  // Example: position 10000, threshold 8000, acceleration 7000 gives divisor 1000 and delta 10;
  // position -10000 gives -10.
  const int64_t divisor = static_cast<int64_t>(threshold) - acceleration;
  if (divisor == 0) return 0;
  return static_cast<int32_t>(position / divisor);
}

}  // namespace

std::u16string ControllerMappingsPath() {
  std::u16string path = TStandardPaths().GetConfigDir() + u"gamecontrollerdb.txt";
  NormalizePath(path);
  return path;
}

bool AddControllerMappingsFile(const std::u16string& path) {
  if (!DiskFileExists(path)) return false;
  // The final 1 makes SDL close the file stream after reading, so nothing is left to close here.
  SDL_GameControllerAddMappingsFromRW(SDL_RWFromFile(ToSystemPath(path).c_str(), "rb"), 1);
  PEL_LOG_INFO(u"Added Controller mappings from File %s", ShownPath(path).c_str());
  return true;
}

TGameController::TGameController() : mHaptics(SystemHapticDevices()) {}

bool TGameController::HasController(int32_t instance) const {
  return std::any_of(mControllers.begin(), mControllers.end(),
                     [&](const TControllerRecord& record) { return record.instance == instance; });
}

SDL_GameController* TGameController::FindController(int32_t instance) const {
  for (const TControllerRecord& record : mControllers)
    if (record.instance == instance) return record.controller;
  return nullptr;
}

int32_t TGameController::GetLargestInstance() const {
  int32_t largest = -1;
  for (const TControllerRecord& record : mControllers) largest = std::max(largest, record.instance);
  return largest;
}

// Takes SDL's device index, which can shift as devices come and go, and returns the instance id,
// which stays with the device while it is connected. RemoveController and the effect registry work
// with the instance id.
int32_t TGameController::AddController(int32_t deviceIndex) {
  if (SDL_IsGameController(deviceIndex) != SDL_TRUE) return -1;
  SDL_GameController* controller = SDL_GameControllerOpen(deviceIndex);
  if (!controller) return -1;
  SDL_Joystick* joystick = SDL_GameControllerGetJoystick(controller);
  const int32_t instance = SDL_JoystickInstanceID(joystick);
  if (HasController(instance)) {
    // SDL counts the opens of one device: this one is given back.
    SDL_GameControllerClose(controller);
    return instance;
  }
  TControllerRecord record;
  record.controller = controller;
  record.instance = instance;
  LogControllerName(u"Added controller: %s", controller);
  // A joystick without haptics, or one whose haptic device fails to open, is still listed; its
  // haptic pointer stays null and the effect methods pass over it.
  if (mHaptics.JoystickIsHaptic(joystick)) record.haptic = mHaptics.OpenFromJoystick(joystick);
  if (record.haptic) {
    PEL_LOG_INFO(u"Haptic Effects: %d", mHaptics.NumEffects(record.haptic));
    PEL_LOG_INFO(u"Haptic Query: %d", static_cast<int32_t>(mHaptics.Query(record.haptic)));
    // Uploaded once as a placeholder; StartRumble later updates this same effect instead of
    // creating one for each rumble.
    SDL_HapticEffect rumble{};
    rumble.type = SDL_HAPTIC_LEFTRIGHT;
    record.rumbleEffect = mHaptics.NewEffect(record.haptic, &rumble);
    // Any negative result is folded to -1, the one value StartRumble and StopRumble test for.
    if (record.rumbleEffect < 0) record.rumbleEffect = -1;
  }
  mControllers.push_back(record);
  return instance;
}

int32_t TGameController::RemoveController(int32_t instance) {
  const auto found = std::find_if(mControllers.begin(), mControllers.end(),
                                  [&](const TControllerRecord& record) { return record.instance == instance; });
  if (found == mControllers.end()) return instance;
  // The haptic device was opened from the joystick, so it has to be closed before the controller
  // that holds that joystick.
  if (found->haptic) mHaptics.Close(found->haptic);
  // The name is read now because the controller pointer is no longer valid after the close.
  LogControllerName(u"Closed controller: %s", found->controller);
  SDL_GameControllerClose(found->controller);
  // The registry entries of this device stay in mEffects. They match no listed controller any
  // more, so RunOnEffect passes over them.
  mControllers.erase(found);
  return instance;
}

bool TGameController::StartRumble(float strength, float smallStrength, int32_t length) {
  bool addressed = false;
  for (const TControllerRecord& record : mControllers) {
    if (!record.haptic || record.rumbleEffect == -1) continue;
    SDL_HapticEffect rumble{};
    rumble.type = SDL_HAPTIC_LEFTRIGHT;
    rumble.leftright.length = static_cast<Uint32>(length);  // -1 is SDL's endless length
    rumble.leftright.large_magnitude = RumbleMagnitude(strength);
    rumble.leftright.small_magnitude = RumbleMagnitude(smallStrength);
    // The new length and strengths must be uploaded before the run, since the device plays its
    // stored effect. The 1 in the run plays it once.
    mHaptics.UpdateEffect(record.haptic, record.rumbleEffect, &rumble);
    mHaptics.RunEffect(record.haptic, record.rumbleEffect, 1);
    addressed = true;
  }
  return addressed;
}

bool TGameController::StopRumble() {
  bool addressed = false;
  for (const TControllerRecord& record : mControllers) {
    if (!record.haptic || record.rumbleEffect == -1) continue;
    // This stops everything on the device, so script effects running there end together with the
    // rumble.
    mHaptics.StopAll(record.haptic);
    addressed = true;
  }
  return addressed;
}

int32_t TGameController::CreateConstantEffect(int32_t kind, int32_t directionType, int32_t dir0, int32_t dir1,
                                              int32_t dir2, int32_t length, int32_t delay, int32_t level,
                                              int32_t attackLength, int32_t attackLevel, int32_t fadeLength,
                                              int32_t fadeLevel) {
  if (!CheckKind(kind, kHapticConstant, kHapticConstant)) return -1;
  SDL_HapticEffect effect{};
  // SDL_HapticEffect is a union: the type written by FillDirected tells SDL which member to read.
  SDL_HapticConstant& c = effect.constant;
  FillDirected(c, kind, directionType, dir0, dir1, dir2, length, delay);
  Store(c.level, level);
  FillEnvelope(c, attackLength, attackLevel, fadeLength, fadeLevel);
  return AddEffect(effect, kind);
}

int32_t TGameController::CreatePeriodicEffect(int32_t kind, int32_t directionType, int32_t dir0, int32_t dir1,
                                              int32_t dir2, int32_t length, int32_t delay, int32_t period,
                                              int32_t magnitude, int32_t offset, int32_t phase,
                                              int32_t attackLength, int32_t attackLevel, int32_t fadeLength,
                                              int32_t fadeLevel) {
  if (!CheckKind(kind, kHapticSine, kHapticSawtoothDown)) return -1;
  SDL_HapticEffect effect{};
  SDL_HapticPeriodic& p = effect.periodic;
  FillDirected(p, kind, directionType, dir0, dir1, dir2, length, delay);
  Store(p.period, period);
  Store(p.magnitude, magnitude);
  Store(p.offset, offset);
  Store(p.phase, phase);
  FillEnvelope(p, attackLength, attackLevel, fadeLength, fadeLevel);
  return AddEffect(effect, kind);
}

int32_t TGameController::CreateRampEffect(int32_t kind, int32_t directionType, int32_t dir0, int32_t dir1,
                                          int32_t dir2, int32_t length, int32_t delay, int32_t start, int32_t end,
                                          int32_t attackLength, int32_t attackLevel, int32_t fadeLength,
                                          int32_t fadeLevel) {
  if (!CheckKind(kind, kHapticRamp, kHapticRamp)) return -1;
  SDL_HapticEffect effect{};
  SDL_HapticRamp& r = effect.ramp;
  FillDirected(r, kind, directionType, dir0, dir1, dir2, length, delay);
  Store(r.start, start);
  Store(r.end, end);
  FillEnvelope(r, attackLength, attackLevel, fadeLength, fadeLevel);
  return AddEffect(effect, kind);
}

int32_t TGameController::CreateLeftRightEffect(int32_t kind, int32_t length, int32_t largeMagnitude,
                                               int32_t smallMagnitude) {
  if (!CheckKind(kind, kHapticLeftRight, kHapticLeftRight)) return -1;
  SDL_HapticEffect effect{};
  SDL_HapticLeftRight& l = effect.leftright;
  // SDL's left-right effect has no direction, delay or envelope, so the shared fill helpers do not
  // fit and the type is set directly.
  l.type = EffectType(kind);
  Store(l.length, length);
  Store(l.large_magnitude, largeMagnitude);
  Store(l.small_magnitude, smallMagnitude);
  return AddEffect(effect, kind);
}

int32_t TGameController::CreateConditionEffect(int32_t kind, int32_t length, int32_t delay, int32_t rightSaturation,
                                               int32_t leftSaturation, int32_t rightCoefficient,
                                               int32_t leftCoefficient, int32_t deadBand, int32_t centre) {
  if (!CheckKind(kind, kHapticSpring, kHapticFriction)) return -1;
  SDL_HapticEffect effect{};
  SDL_HapticCondition& c = effect.condition;
  c.type = EffectType(kind);
  Store(c.length, length);
  Store(c.delay, delay);
  // Every axis the devices have gets the same values (the effect holds three).
  int axes = 0;
  // The largest axis count wins because one effect goes to all devices: counts of 2 and 3 give 3.
  // Without a haptic device it stays 0, the loop below is skipped and AddEffect returns -1.
  for (const TControllerRecord& record : mControllers) {
    if (record.haptic) axes = std::max(axes, mHaptics.NumAxes(record.haptic));
  }
  for (int axis = 0; axis < std::min(axes, 3); ++axis) {
    Store(c.right_sat[axis], rightSaturation);
    Store(c.left_sat[axis], leftSaturation);
    Store(c.right_coeff[axis], rightCoefficient);
    Store(c.left_coeff[axis], leftCoefficient);
    Store(c.deadband[axis], deadBand);
    Store(c.center[axis], centre);
  }
  return AddEffect(effect, kind);
}

int32_t TGameController::AddEffect(SDL_HapticEffect& effect, int32_t kind) {
  // Ids start at 1 and follow the registry size. An effect made on two devices adds two entries,
  // so after id 1 the next is 3: ids may skip numbers but do not repeat, as long as the registry
  // never shrinks.
  const int32_t id = static_cast<int32_t>(mEffects.size()) + 1;
  const unsigned int type = EffectType(kind);
  bool created = false;
  for (const TControllerRecord& record : mControllers) {
    if (!record.haptic) continue;
    if ((mHaptics.Query(record.haptic) & type) == 0) {
      if (gLogLevel >= 1) {
        LogMessage(1, u"controller: %s does not support this effect", ControllerName(record.controller).c_str());
      }
      continue;
    }
    const int sdlId = mHaptics.NewEffect(record.haptic, &effect);
    // A device that refuses the effect is skipped while the others still get it.
    if (sdlId < 0) continue;
    mEffects.push_back(THapticEffectPair{id, sdlId, record.instance});
    created = true;
  }
  return created ? id : -1;
}

// Joins the registry with the open controllers: the effect id selects the entries, then the
// instance id finds the device each SDL index belongs to. An unknown effect id gives false, and so
// does an effect whose devices have all been removed.
bool TGameController::RunOnEffect(int32_t effectId, bool start) {
  bool succeeded = false;
  for (const THapticEffectPair& pair : mEffects) {
    if (pair.effectId != effectId) continue;
    for (const TControllerRecord& record : mControllers) {
      if (!record.haptic || record.instance != pair.instance) continue;
      const int result = start ? mHaptics.RunEffect(record.haptic, pair.sdlIndex, 1)
                               : mHaptics.StopEffect(record.haptic, pair.sdlIndex);
      if (result == 0) succeeded = true;
    }
  }
  return succeeded;
}

bool TGameController::StartEffect(int32_t effectId) { return RunOnEffect(effectId, true); }

bool TGameController::StopEffect(int32_t effectId) { return RunOnEffect(effectId, false); }

bool TGameController::StopAllEffects() {
  bool addressed = false;
  for (const TControllerRecord& record : mControllers) {
    // Unlike StopRumble, this also covers haptic devices whose rumble effect could not be created.
    if (!record.haptic) continue;
    mHaptics.StopAll(record.haptic);
    addressed = true;
  }
  return addressed;
}

void TGameController::SetMouseMoveAxis(TPoint position, int32_t threshold, int32_t acceleration) {
  // A reference into the shared state: each call replaces the previous delta instead of adding to
  // it.
  TPoint& delta = MainLoopState().cursorDelta;
  delta.x = AxisDelta(position.x, threshold, acceleration);
  delta.y = AxisDelta(position.y, threshold, acceleration);
}

void TGameController::SetCharacterMoveAxis(TPoint position, int32_t threshold) {
  TMainLoopState& state = MainLoopState();
  // A copy, because the direction is overwritten axis by axis below while the tests still need the
  // old values.
  const TPoint old = state.direction;
  int32_t x = 0;
  if (std::abs(static_cast<int64_t>(position.x)) > threshold) {
    state.direction.x = position.x;
    x = position.x;
  } else {
    state.direction.x = 0;
    if (old.x != 0 || old.y != 0) {
      // With y at rest the old movement was along x alone, so its release is a stop. If y was
      // moving too, the y part below decides.
      if (old.y == 0) state.directionStopPending = true;
    }
  }
  if (std::abs(static_cast<int64_t>(position.y)) > threshold) {
    state.direction.y = position.y;
  } else {
    state.direction.y = 0;
    // Here x is the new horizontal position, 0 when inside the threshold. With threshold 10, going
    // from (50, 50) to (20, 0) still moves along x and raises nothing; going from (50, 50) to (0,
    // 0) raises stop pending. This method sets the flag but does not clear it.
    if ((old.y != 0 || x != 0) && x == 0) state.directionStopPending = true;
  }
}
