// The loading screen: a background picture centred on the screen and a
// status picture that is revealed from the left (reveal mode) or uncovered by
// a cover sliding away to the right (cover mode) as loading proceeds, with
// optional background music. Painted by the master control on each loading
// progress message while the game loads; main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "game/PaintControl.h"
#include "foundation/Sprite.h"

class TPicture;
class TSoundInterface;
class TPelObjRef;

struct LoadingSettings {
  TSprite background;   // the Loading object's LoadingSprite
  TSprite status;       // LoadingStatusSprite
  bool reveal = true;   // not LoadingStatusCover
  std::u16string music; // LoadingMusic
  TPoint statusPosition;
  int32_t screenWidth = 0;
  int32_t screenHeight = 0;

  // Fills the record from a Loading object.
  static LoadingSettings ReadFromLoading(const TPelObjRef& loading);
};

class TLoadingControl : public TPaintControl {
 public:
  TLoadingControl();
  ~TLoadingControl() override;

  // Loads and places both pictures and starts the music (kind 0, volume 100,
  // balance 0, looping) when a sound interface is given.
  void Setup(const LoadingSettings& settings, TSoundInterface* sound);
  // Reveal mode: the clip grows from the left to status width / total x
  // done. Cover mode: the picture moves right by that much and the clip is
  // what remains. A total of 0 or less counts as nothing done yet.
  void SetProgress(int32_t done, int32_t total);
  void Paint() override;
  // Stops the loading music, when there is one.
  void StopMusic(TSoundInterface* sound);

  const TRect& GetStatusArea() const { return mStatusArea; }
  const TRect& GetClip() const { return mClip; }
  TPoint GetStatusPicturePosition() const { return mStatusPosition; }
  const TPicture* GetBackgroundPicture() const { return mBackground.get(); }
  const TPicture* GetStatusPicture() const { return mStatus.get(); }
  bool IsRevealMode() const { return mReveal; }

 private:
  TRect mStatusArea;
  TRect mClip;
  TPoint mStatusPosition;
  bool mReveal = true;
  std::unique_ptr<TPicture> mStatus;
  std::unique_ptr<TPicture> mBackground;
  std::u16string mMusic;
};
