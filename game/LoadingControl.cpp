#include "game/LoadingControl.h"

#include "game/services/AppServices.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"

LoadingSettings LoadingSettings::ReadFromLoading(const TPelObjRef& loading) {
  LoadingSettings settings;
  if (const TSprite* status = loading.GetSprite(fid::LoadingStatusSprite)) {
    settings.status = *status;
    settings.statusPosition = status->GetPosition();
  }
  if (const TSprite* background = loading.GetSprite(fid::LoadingSprite)) settings.background = *background;
  settings.reveal = !loading.GetBool(fid::LoadingStatusCover);
  settings.music = loading.GetPath(fid::LoadingMusic);
  return settings;
}

TLoadingControl::TLoadingControl()
    : mStatus(AppServices().renderer->CreatePicture()), mBackground(AppServices().renderer->CreatePicture()) {}

TLoadingControl::~TLoadingControl() = default;

void TLoadingControl::Setup(const LoadingSettings& settings, TSoundInterface* sound) {
  mBackground->LoadFromFile(settings.background.GetPath());
  // An arithmetic shift: a picture larger than the screen gets a negative
  // offset rounded towards minus infinity.
  const TPoint offset((settings.screenWidth - mBackground->GetWidth()) >> 1,
                      (settings.screenHeight - mBackground->GetHeight()) >> 1);
  mBackground->SetPosition(offset);

  if (sound) {
    mMusic = settings.music;
    if (!mMusic.empty()) sound->StartSound(mMusic, TPelObjRef(), 100, 0, true, 0, 0, 0);
  }
  mReveal = settings.reveal;

  mStatus->LoadFromFile(settings.status.GetPath());
  mStatusArea = TRect(settings.statusPosition.x, settings.statusPosition.y, mStatus->GetWidth(),
                      mStatus->GetHeight());
  mStatusPosition = TPoint(offset.x + mStatusArea.x, offset.y + mStatusArea.y);
  mStatus->SetPosition(mStatusPosition);
  mClip = TRect(0, 0, mReveal ? 0 : mStatusArea.width, mStatusArea.height);
}

void TLoadingControl::SetProgress(int32_t done, int32_t total) {
  // A total of 0 would divide by zero; no reader sends it, and showing the
  // start state is the harmless answer.
  if (total <= 0) {
    done = 0;
    total = 1;
  }
  const float t = static_cast<float>(total);
  const float width = static_cast<float>(mStatusArea.width);
  if (mReveal) {
    mClip.width = static_cast<int32_t>(width / t * static_cast<float>(done));
    return;
  }
  const int32_t shift = static_cast<int32_t>(width / t * static_cast<float>(done));
  mStatus->SetPosition(TPoint(mStatusPosition.x + shift, mStatusPosition.y));
  mClip.width = static_cast<int32_t>(width / t * static_cast<float>(total - done));
}

void TLoadingControl::Paint() {
  mBackground->Draw(1.0);
  mStatus->DrawPart(mClip, 1.0);
}

void TLoadingControl::StopMusic(TSoundInterface* sound) {
  // As the current music, so a first scene with the same music starts it.
  if (sound && !mMusic.empty()) sound->StopMusic(false);
}
