// THapticDevices: the haptic (force-feedback) calls of the game-controller
// manager, one small seam over SDL's haptic API. The manager owns none of it:
// the default object calls SDL; tests hand the manager a fake so effects,
// rumble and the effect registry can be checked without force-feedback
// hardware (SDL's virtual joysticks have no haptic device).
//
// Main thread only.
#pragma once

#include <SDL.h>

class THapticDevices {
 public:
  virtual ~THapticDevices() = default;
  virtual bool JoystickIsHaptic(SDL_Joystick* joystick) { return SDL_JoystickIsHaptic(joystick) == SDL_TRUE; }
  virtual SDL_Haptic* OpenFromJoystick(SDL_Joystick* joystick) { return SDL_HapticOpenFromJoystick(joystick); }
  virtual void Close(SDL_Haptic* haptic) { SDL_HapticClose(haptic); }
  virtual int NumEffects(SDL_Haptic* haptic) { return SDL_HapticNumEffects(haptic); }
  virtual unsigned int Query(SDL_Haptic* haptic) { return SDL_HapticQuery(haptic); }
  virtual int NumAxes(SDL_Haptic* haptic) { return SDL_HapticNumAxes(haptic); }
  virtual int NewEffect(SDL_Haptic* haptic, SDL_HapticEffect* effect) { return SDL_HapticNewEffect(haptic, effect); }
  virtual int UpdateEffect(SDL_Haptic* haptic, int effect, SDL_HapticEffect* data) {
    return SDL_HapticUpdateEffect(haptic, effect, data);
  }
  virtual int RunEffect(SDL_Haptic* haptic, int effect, Uint32 iterations) {
    return SDL_HapticRunEffect(haptic, effect, iterations);
  }
  virtual int StopEffect(SDL_Haptic* haptic, int effect) { return SDL_HapticStopEffect(haptic, effect); }
  virtual int StopAll(SDL_Haptic* haptic) { return SDL_HapticStopAll(haptic); }
};

// The SDL-backed instance that every manager uses unless given another.
THapticDevices& SystemHapticDevices();
