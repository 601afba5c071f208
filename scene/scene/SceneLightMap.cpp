#include "scene/scene/SceneLightMap.h"

#include <algorithm>
#include <array>
#include <utility>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "foundation/ProcessWide.h"
#include "media/pictures/PictureIO.h"
#include "scene/services/ArgVariant.h"
#include "scene/services/LuaHostService.h"

namespace {

constexpr int32_t kLongestFadeStep = 50;  // ms

bool HasPixels(const TPictureIO* picture) { return picture && picture->GetPixels(); }

// The point scaled onto the picture and clamped to it.
uint32_t ColorUnder(const TPictureIO& picture, float scaleX, float scaleY, TPoint point, float brightness) {
  const int32_t width = picture.GetPixelWidth();
  const int32_t height = picture.GetPixelHeight();
  if (width <= 0 || height <= 0) return 0xFFFFFF;
  // Clamped as floats first: a point far outside must not overflow the cast.
  const float x = std::clamp(static_cast<float>(point.x) * scaleX, 0.0f, static_cast<float>(width - 1));
  const float y = std::clamp(static_cast<float>(point.y) * scaleY, 0.0f, static_cast<float>(height - 1));
  return picture.GetColorAt(TPoint(static_cast<int32_t>(x), static_cast<int32_t>(y)), brightness);
}

// Per byte: a × (1 - t) + b × t, truncated.
uint32_t LerpColorArgb(uint32_t a, uint32_t b, float t) {
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float from = static_cast<float>((a >> shift) & 0xFF);
    const float to = static_cast<float>((b >> shift) & 0xFF);
    const float mixed = std::clamp(from * (1.0f - t) + to * t, 0.0f, 255.0f);
    result |= static_cast<uint32_t>(mixed) << shift;
  }
  return result;
}

// A script's channel in 0..1 as a byte (values outside are held at the ends).
uint32_t ChannelByte(double value) { return static_cast<uint32_t>(std::clamp(value * 255.0, 0.0, 255.0)); }

float Scale(int32_t lightMap, int32_t background) {
  // A scene without a background size reads the light map as scene pixels.
  return background > 0 ? static_cast<float>(lightMap) / static_cast<float>(background) : 1.0f;
}

// The callback's arguments, kept from call to call: the object's handle is
// then assigned in place instead of made for every tinted object and frame.
// Between calls it holds no object.
struct TLightMapCallArguments {
  std::array<TArgVariant, 4> arguments;
};

}  // namespace

TLightMapShared& LightMapShared() { return TProcessWide<TLightMapShared>::Instance(); }

void SetLightmapCallback(std::string name) { LightMapShared().callbackName = std::move(name); }

TSceneLightMap::TSceneLightMap() = default;
TSceneLightMap::~TSceneLightMap() = default;

bool TSceneLightMap::HasLightMap() const { return HasPixels(mCurrent.get()); }

void TSceneLightMap::Load(const TPelObjRef& scene, TSize background) {
  if (!mCurrent) mCurrent = std::make_unique<TPictureIO>();
  if (mFadeDuration <= 0 || !HasPixels(mCurrent.get())) {
    mCurrent = std::make_unique<TPictureIO>();
    mFadeDuration = 0;
    mFadeElapsed = 0;
  } else {
    // The shown map fades out from its own block; the new one takes the
    // other.
    mPrevious = std::move(mCurrent);
    mPreviousScaleX = mScaleX;
    mPreviousScaleY = mScaleY;
    mCurrent = std::make_unique<TPictureIO>();
    mCurrentBlock = 1 - mCurrentBlock;
  }
  const std::u16string path = scene.GetPath(fid::SceneLightMap);
  if (path.empty()) {
    mCurrent.reset();
    return;
  }
  TTextureMemoryBlock& block = mBlocks[mCurrentBlock];
  block.used = 0;
  mCurrent->SetPixelMemory(&block);
  if (!mCurrent->LoadFromFile(path, 2)) {
    mCurrent.reset();
    mPrevious.reset();
    return;
  }
  mScaleX = Scale(mCurrent->GetPixelWidth(), background.width);
  mScaleY = Scale(mCurrent->GetPixelHeight(), background.height);
}

void TSceneLightMap::SetFade(int32_t duration) {
  mFadeDuration = duration;
  mFadeElapsed = 0;
}

void TSceneLightMap::StepFade(uint32_t now) {
  if (mFadeDuration <= 0) return;
  TLightMapShared& shared = LightMapShared();
  int32_t step = 0;
  if (shared.lastFadeTick >= 0) {
    const uint32_t since = now - static_cast<uint32_t>(shared.lastFadeTick);
    step = static_cast<int32_t>(std::min<uint32_t>(since, kLongestFadeStep));
  }
  shared.lastFadeTick = now;
  mFadeElapsed += step;
  if (mFadeElapsed <= mFadeDuration) return;
  mFadeDuration = 0;
  mFadeElapsed = 0;
  if (mPrevious) mPrevious->Unload();
  mPrevious.reset();
  mPreviousScaleX = 0.0f;
  shared.lastFadeTick = -1;
}

void TSceneLightMap::Unload() {
  if (mCurrent) mCurrent->Unload();
  if (mPrevious) mPrevious->Unload();
}

uint32_t TSceneLightMap::GetColor(const TPelObjRef& object, TPoint point, float brightness) const {
  uint32_t color = 0;
  if (!HasPixels(mCurrent.get())) {
    // Brightness beyond 0..1 (a SceneBrightness written before the scene
    // clamps it) stays white or black instead of wrapping around.
    const uint32_t grey = static_cast<uint32_t>(std::clamp(brightness, 0.0f, 1.0f) * 255.0f);
    color = 0xFF000000u + grey * 0x010101u;
  } else {
    color = ColorUnder(*mCurrent, mScaleX, mScaleY, point, brightness);
    if (mFadeDuration != 0 && HasPixels(mPrevious.get())) {
      const uint32_t previous = ColorUnder(*mPrevious, mPreviousScaleX, mPreviousScaleY, point, brightness);
      const float t = static_cast<float>(mFadeElapsed) / static_cast<float>(mFadeDuration);
      color = LerpColorArgb(previous, color, std::clamp(t, 0.0f, 1.0f));
    }
  }
  return LightMapShared().callbackName.empty() ? color : CallScript(object, color);
}

uint32_t TSceneLightMap::CallScript(const TPelObjRef& object, uint32_t color) const {
  // A callback that tints another object from inside the call takes the
  // same arguments over: this call's are pushed by then.
  std::array<TArgVariant, 4>& arguments = TProcessWide<TLightMapCallArguments>::Instance().arguments;
  arguments[0].SetObjectPtr(object);
  for (int i = 0; i < 3; ++i) arguments[size_t(i) + 1].SetFloat(static_cast<double>((color >> (8 * i)) & 0xFF) / 255.0);
  std::array<TArgVariant, 3> results;
  for (TArgVariant& result : results) result.Reset(TArgVariant::kFloat);
  const bool called = LuaHost().CallLuaFunction(LightMapShared().callbackName, arguments, results);
  arguments[0].SetObjectPtr(TPelObjRef());
  if (!called) return color;
  return ChannelByte(results[0].GetFloat()) | ChannelByte(results[1].GetFloat()) << 8 |
         ChannelByte(results[2].GetFloat()) << 16;
}
