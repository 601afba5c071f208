// The master control's full-screen videos: starting one through the sound
// interface's movie player with the game's video settings, the paint's
// video branch, pausing and resuming, and the events the movie player hands
// back (controllers to the key handler, the rest to the script function
// "movieEvent").
#include <SDL2/SDL_events.h>

#include <array>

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

// What "movieEvent" is told an event is.
const char16_t* MovieEventName(uint32_t type) {
  switch (type) {
    case SDL_MOUSEBUTTONDOWN:
      return u"mouseDown";
    case SDL_MOUSEBUTTONUP:
      return u"mouseUp";
    case SDL_CONTROLLERBUTTONDOWN:
      return u"controllerDown";
    case SDL_CONTROLLERBUTTONUP:
      return u"controllerUp";
    case SDL_FINGERDOWN:
      return u"touchDown";
    case SDL_FINGERUP:
      return u"touchUp";
    default:
      return u"";
  }
}
}  // namespace

bool TMasterControl::HandleVideoEvent(const SDL_Event& event) {
  return mVideoPlaying && mSound->HandleMovieEvent(event);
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
  options.onEvent = [this](const SDL_Event& event) { OnVideoEvent(event); };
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
  switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED:
      VideoControllerEvent(kControllerAdded, mGameController->AddController(event.cdevice.which));
      return;
    case SDL_CONTROLLERDEVICEREMOVED:
      VideoControllerEvent(kControllerRemoved, event.cdevice.which);
      mGameController->RemoveController(event.cdevice.which);
      return;
    case SDL_CONTROLLERDEVICEREMAPPED:
      VideoControllerEvent(kControllerRemapped, event.cdevice.which);
      return;
    default:
      break;
  }
  TLuaHostService& lua = *AppServices().lua;
  if (!lua.IsGlobalFunction("movieEvent")) return;
  std::array<TArgVariant, 3> arguments;
  arguments[0].SetString(MovieEventName(event.type));
  size_t count = 2;
  if (event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) {
    arguments[1].SetPoint(TPoint(event.button.x, event.button.y));
  } else if (event.type == SDL_FINGERDOWN || event.type == SDL_FINGERUP) {
    // Touch positions come as fractions of the window: in game pixels.
    arguments[1].SetPoint(TPoint(static_cast<int32_t>(event.tfinger.x * static_cast<float>(mGameWidth)),
                                 static_cast<int32_t>(event.tfinger.y * static_cast<float>(mGameHeight))));
  } else {
    arguments[1].SetInt(ControllerButtonKeyCode(event.cbutton));
    if (event.type == SDL_CONTROLLERBUTTONDOWN || event.type == SDL_CONTROLLERBUTTONUP) {
      arguments[2].SetInt(event.cbutton.which);
      count = 3;
    }
  }
  lua.CallLuaFunction("movieEvent", std::span<const TArgVariant>(arguments.data(), count), {});
}
