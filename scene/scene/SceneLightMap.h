// The light map of a running scene: a picture (the scene's SceneLightMap)
// whose colour under an object's or a character's position tints it. A new
// light map may cross-fade from the old one over a time the action part
// SetLightmap gives; a game script may replace the colour through the Lua
// callback that `lightmapCallback` names.
//
// Ownership: the running scene owns one TSceneLightMap; it owns the current
// and the previous (fading-out) picture, pixels only (no texture), and the
// two pixel blocks they are read into, reused across light-map changes. The
// callback name and the tick of the last fade step are process-wide
// (TLightMapShared), shared by all scenes: only the scene being drawn steps
// its fade.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/Geometry.h"
#include "media/pictures/PictureMem.h"

class TPelObjRef;
class TPictureIO;

struct TLightMapShared {
  std::string callbackName;  // UTF-8; empty: no callback
  int64_t lastFadeTick = -1;  // SDL ticks of the last fade step; -1 before the first
};
TLightMapShared& LightMapShared();
// What the Lua function `lightmapCallback` stores (its first argument); an
// empty name switches the callback off.
void SetLightmapCallback(std::string name);

class TSceneLightMap {
 public:
  TSceneLightMap();
  ~TSceneLightMap();
  TSceneLightMap(const TSceneLightMap&) = delete;
  TSceneLightMap& operator=(const TSceneLightMap&) = delete;

  // Loads the scene's SceneLightMap for a background of `background` pixels
  // (at the scene's start and on every change of the field). With a fade
  // set and a light map shown, the shown one becomes the previous picture
  // and fades out; otherwise the new one replaces it at once. An empty path
  // removes the tint at once; a file that does not load drops both pictures.
  void Load(const TPelObjRef& scene, TSize background);
  // The cross-fade time of the next Load, in ms (its elapsed time zeroed).
  void SetFade(int32_t duration);
  // One step of a running cross-fade (once per drawn frame) at the SDL tick
  // count `now`: the time since the last step, 0 on the first, at most 50 ms.
  void StepFade(uint32_t now);
  // Frees both pictures' pixels (the scene is left).
  void Unload();

  // The tint (0x00BBGGRR) at a scene point for an object, at the scene's
  // brightness: grey of the brightness without a light map, else the light
  // map's pixel under the point (blended with the previous map during a
  // fade), or what the Lua callback answers.
  uint32_t GetColor(const TPelObjRef& object, TPoint point, float brightness) const;

  bool HasLightMap() const;
  bool IsFading() const { return mFadeDuration != 0; }
  int32_t GetFadeDuration() const { return mFadeDuration; }
  int32_t GetFadeElapsed() const { return mFadeElapsed; }
  const TPictureIO* GetCurrent() const { return mCurrent.get(); }
  const TPictureIO* GetPrevious() const { return mPrevious.get(); }

 private:
  uint32_t CallScript(const TPelObjRef& object, uint32_t color) const;

  // The current picture's block and the previous one's; they trade places
  // when a cross-fade begins. A block grows to the largest light map read
  // into it and is never shrunk. Declared first: they outlive the pictures
  // whose pixels they hold.
  TTextureMemoryBlock mBlocks[2];
  int32_t mCurrentBlock = 0;
  std::unique_ptr<TPictureIO> mCurrent;
  std::unique_ptr<TPictureIO> mPrevious;
  float mScaleX = 0.0f;
  float mScaleY = 0.0f;
  float mPreviousScaleX = 0.0f;
  float mPreviousScaleY = 0.0f;
  int32_t mFadeDuration = 0;
  int32_t mFadeElapsed = 0;
};
