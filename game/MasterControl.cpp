/*
 * Creates and tears down the player's controls and routes message codes to loading progress, the
 * per-frame update or drawing. For loading, StartLoadingScreen first passes the settings on, then
 * each ShowLoadProgress call goes through HandleSignal, which draws a complete frame before it
 * returns. Both do nothing once the loading control is gone.
 */
#include "game/MasterControl.h"

#include "media/fonts/FontManager.h"

TMasterControl::TMasterControl()
    : mCursorControl(std::make_unique<TCursorControl>()),
      mGameController(std::make_unique<TGameController>()),
      mLoadingControl(std::make_unique<TLoadingControl>()),
      mSound(AppServices().sound),
      mGameClientSDK(std::make_unique<TGameClientSDK>()) {}

TMasterControl::~TMasterControl() {
  // The fonts listen to their data objects: they go before the database.
  mFontManager.reset();
  // The explicit resets set the order; left to the language, members go in reverse order of
  // declaration, and mGameClientSDK would be deleted before these three controls.
  mCursorControl.reset();
  mGameController.reset();
  mLoadingControl.reset();
  // The sound interface is borrowed from AppServices, so the pointer is dropped and nothing is
  // deleted.
  mSound = nullptr;
  mGameClientSDK.reset();
}

void TMasterControl::HandleSignal(const TSignalMessage& message, int32_t& result) {
  result = 0;
  switch (message.code) {
    case kMessageLoadingProgress:
      if (!mLoadingControl) return;
      mLoadingControl->SetProgress(message.values[0], message.values[1]);
      AppServices().renderer->BeginFrame(true, 0);
      mLoadingControl->Paint();
      AppServices().renderer->EndFrame(true, true);
      return;
    case kMessageMainLoop:
      MainLoop();
      return;
    case kMessageDrawInterfaces:
      DrawInterfaces();
      return;
    case kMessagePaintWithoutPresent:
      PaintFrame(false);
      return;
    default:
      return;
  }
}

void TMasterControl::SetFontManager(std::unique_ptr<TFontManager> fonts) { mFontManager = std::move(fonts); }

void TMasterControl::StartLoadingScreen() {
  if (!mLoadingControl) return;
  // The size is copied now, so the game resolution must be known before this call; Setup centres
  // the background with it.
  mLoadingSettings.screenWidth = mGameWidth;
  mLoadingSettings.screenHeight = mGameHeight;
  mLoadingControl->Setup(mLoadingSettings, mSound);
}

void TMasterControl::ShowLoadProgress(int32_t done, int32_t total) {
  int32_t result = 0;
  HandleSignal(TSignalMessage{kMessageLoadingProgress, {done, total}}, result);
}
