// The master control's full-screen videos: starting one through the sound
// interface's movie player with the game's video settings, the paint's
// video branch, pausing and resuming, and the events the movie player hands
// back, which go on down the input chain (controllers to the key handler, the
// rest to the script function "movieEvent").
#include <SDL2/SDL_events.h>

#include <array>
#include <utility>

#include "game/GameInput.h"
#include "game/MainLoopState.h"
#include "game/MasterControl.h"
#include "game/SceneControl.h"
#include "database/FieldIds.h"
#include "foundation/PathText.h"
#include "media/fonts/FontManager.h"

namespace {
// The sound modes of a video (the caller's kind).
enum : int32_t {
  kVideoPauseSounds = 0,
  kVideoPauseAndResumeSounds = 1,
  kVideoStopSounds = 3,
};

// The events the movie player leaves, turned into the game's own: a
// controller device through the key handler's bookkeeping (opened before it
// is reported, closed after), any other event handed to the scripts'
// "movieEvent" under its name with its argument.
enum class EDeviceStep { kOpen, kReport, kClose };
struct TVideoControllerRow {
  uint32_t type;
  int32_t kind;  // for KeyEventHandler
  EDeviceStep step;
};
constexpr TVideoControllerRow kVideoControllerEvents[] = {
    {SDL_CONTROLLERDEVICEADDED, kControllerAdded, EDeviceStep::kOpen},
    {SDL_CONTROLLERDEVICEREMOVED, kControllerRemoved, EDeviceStep::kClose},
    {SDL_CONTROLLERDEVICEREMAPPED, kControllerRemapped, EDeviceStep::kReport},
};

// The second argument of "movieEvent": a point in game pixels, or the
// controller button's key code (with the controller's instance id as a
// third argument for button events).
enum class EMovieArgument { kMousePoint, kTouchPoint, kButton, kButtonAndInstance };
struct TMovieEventRow {
  uint32_t type;
  const char16_t* name;
  EMovieArgument argument;
};
constexpr TMovieEventRow kMovieEvents[] = {
    {SDL_MOUSEBUTTONDOWN, u"mouseDown", EMovieArgument::kMousePoint},
    {SDL_MOUSEBUTTONUP, u"mouseUp", EMovieArgument::kMousePoint},
    {SDL_CONTROLLERBUTTONDOWN, u"controllerDown", EMovieArgument::kButtonAndInstance},
    {SDL_CONTROLLERBUTTONUP, u"controllerUp", EMovieArgument::kButtonAndInstance},
    {SDL_FINGERDOWN, u"touchDown", EMovieArgument::kTouchPoint},
    {SDL_FINGERUP, u"touchUp", EMovieArgument::kTouchPoint},
};
// Every other event: no name, the button key code.
constexpr TMovieEventRow kOtherMovieEvent{0, u"", EMovieArgument::kButton};

template <typename TRow, size_t N>
const TRow* FindRow(const TRow (&rows)[N], uint32_t type) {
  for (const TRow& row : rows)
    if (row.type == type) return &row;
  return nullptr;
}
}  // namespace

bool TMasterControl::HandleVideoEvent(const SDL_Event& event) {
  mVideoEventLeft = false;
  return mVideoPlaying && mSound->HandleMovieEvent(event);
}

void TMasterControl::OfferEventLeftByVideo(const SDL_Event& event) {
  if (std::exchange(mVideoEventLeft, false)) OnVideoEvent(event);
}

void TMasterControl::StopVideo() {
  if (mVideoPlaying) mSound->CloseMovie();
}

void TMasterControl::PauseVideo() {
  if (mVideoPlaying) mSound->PauseMovie();
}

void TMasterControl::ResumeVideo() {
  if (mVideoPlaying) mSound->ResumeMovie();
}

bool TMasterControl::PlayVideo(const std::u16string& path, int32_t soundMode) {
  if (!mVideosEnabled || path.empty()) return false;
  if (mScreenControl) mScreenControl->CompleteSceneChange();
  // The game's picture under the video, drawn once without presenting.
  if (IsGameShown()) {
    AppServices().renderer->BeginFrame(true, 0);
    mScreenControl->Draw();
    DrawInterfaces();
  }
  const TPelObjRef game = mGame ? TPelObjRef::FromPointer(mGame->GetGameObject()) : TPelObjRef();
  TPelObjRef font = game.GetLinkedObject(fid::GameVideoSubtitleFont);
  if (font.IsEmpty()) font = game.GetLinkedObject(fid::GameActionTextFont);

  TVideoOpenOptions options;
  options.fonts = mFontManager.get();
  if (const TPoint* position = game.GetPoint(fid::GameVideoSubtitlePosition)) options.subtitlePosition = *position;
  options.subtitleLanguage = game.GetString(fid::GameVideoSubtitleLanguage);
  options.audioLanguage = game.GetString(fid::GameVideoAudioLanguage);
  if (soundMode == kVideoPauseSounds || soundMode == kVideoPauseAndResumeSounds) mSound->PauseAllSounds();
  if (soundMode == kVideoStopSounds) mSound->RemoveAllSounds();
  options.encrypted = game.GetBool(fid::GameVideosEncrypted);
  if (const TPoint* resolution = game.GetPoint(fid::GameWindowResolution)) options.resolution = *resolution;

  mPausePicture.reset();
  std::u16string pauseScreen = game.GetPath(fid::GameVideoPauseScreen);
  if (!pauseScreen.empty()) {
    mPausePicture = AppServices().renderer->CreatePicture();
    NormalizePath(pauseScreen);
    if (mPausePicture) mPausePicture->LoadFromFile(pauseScreen);
  }
  options.subtitleFont = font.IsEmpty() ? -1 : font.GetIdLink().objectId;
  options.blackScreenAfter = game.GetBool(fid::GameShowBlackScreenAfterVideo);
  if (mPausePicture) {
    options.drawPausePicture = [this] {
      if (mPausePicture) mPausePicture->Draw(1.0);
    };
  }
  options.drawInterfaces = [this] { DrawInterfaces(); };
  options.updateDebugWindows = [this] { UpdateDebug(); };
  // The movie player hands back the events it leaves: they go on down the
  // input chain to OfferEventLeftByVideo.
  options.onEvent = [this](const SDL_Event&) { mVideoEventLeft = true; };
  const bool opened = mSound->OpenVideo(path, options);
  // A video that did not open ends at the next paint.
  mVideoPlaying = true;
  mVideoSoundMode = soundMode;
  return opened;
}

void TMasterControl::PaintVideo() {
  if (mSound->UpdateMovie()) return;
  mVideoPlaying = false;
  mPausePicture.reset();
  if (mVideoSoundMode == kVideoPauseAndResumeSounds) mSound->ResumeAllSounds();
}

void TMasterControl::OnVideoEvent(const SDL_Event& event) {
  if (const TVideoControllerRow* device = FindRow(kVideoControllerEvents, event.type)) {
    int32_t id = event.cdevice.which;
    if (device->step == EDeviceStep::kOpen) id = mGameController->AddController(event.cdevice.which);
    VideoControllerEvent(device->kind, id);
    if (device->step == EDeviceStep::kClose) mGameController->RemoveController(event.cdevice.which);
    return;
  }
  TLuaHostService& lua = *AppServices().lua;
  if (!lua.IsGlobalFunction("movieEvent")) return;
  const TMovieEventRow* row = FindRow(kMovieEvents, event.type);
  if (!row) row = &kOtherMovieEvent;
  std::array<TArgVariant, 3> arguments;
  arguments[0].SetString(row->name);
  size_t count = 2;
  switch (row->argument) {
    case EMovieArgument::kMousePoint:
      arguments[1].SetPoint(TPoint(event.button.x, event.button.y));
      break;
    case EMovieArgument::kTouchPoint:
      // Touch positions come as fractions of the window: in game pixels.
      arguments[1].SetPoint(TPoint(static_cast<int32_t>(event.tfinger.x * static_cast<float>(mGameWidth)),
                                   static_cast<int32_t>(event.tfinger.y * static_cast<float>(mGameHeight))));
      break;
    case EMovieArgument::kButtonAndInstance:
      arguments[2].SetInt(event.cbutton.which);
      count = 3;
      [[fallthrough]];
    case EMovieArgument::kButton:
      arguments[1].SetInt(ControllerButtonKeyCode(event.cbutton));
      break;
  }
  lua.CallLuaFunction("movieEvent", std::span<const TArgVariant>(arguments.data(), count), {});
}
