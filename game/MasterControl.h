// TMasterControl: the base of the game control. It holds the player's
// services (cursor control, game-controller manager, loading screen, sound
// interface, store clients) and the state that input, painting and the
// per-frame update share (game resolution, mouse position, script handler
// lists, interface lists, loading-screen settings, scroll and shake state),
// receives messages through TSignalSlot and is the game's paint control:
// the frame paint (game/FramePaint.cpp) and the full-screen videos
// (game/VideoPlayback.cpp) are its own.
//
// One instance exists, as the base of the single game control; main thread
// only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/CursorControl.h"
#include "game/GameController.h"
#include "game/LoadingControl.h"
#include "game/PaintControl.h"
#include "game/StoreClients.h"
#include "game/services/AppServices.h"
#include "scene/interaction/InteractionState.h"
#include "database/PellucineGame.h"
#include "storage/ProjectXmlReader.h"

class TFontManager;
class TSceneControl;
class TextScrollPane;

// Profiler categories of the per-frame update.
inline constexpr int32_t kProfileGameControl = 4;

class TMasterControl : public TSignalSlot, public TPaintControl, public TLoadScreenTarget {
 public:
  TMasterControl();
  ~TMasterControl() override;

  // 256 loading progress, 4113 the per-frame update, 8193 the displayed
  // interfaces, 8194 a frame painted without presenting; others nothing.
  void HandleSignal(const TSignalMessage& message, int32_t& result) override;
  // The project readers' repaint: the loading-progress message.
  void ShowLoadProgress(int32_t done, int32_t total) override;

  virtual void MainLoop() = 0;
  // True while a dialog runs.
  virtual bool DrawDialog() = 0;
  // Removes the finished texts and draws the running ones; true while the
  // speech text shows (the action text then stays away).
  virtual bool DrawTexts() = 0;
  virtual void UpdateDebug() {}
  virtual void DrawDebug() {}
  virtual void Hover(TPoint position) = 0;
  virtual void Click(int32_t mouseCode) = 0;
  virtual void Holding() = 0;

  // The game frame (game/FramePaint.cpp): while a video plays with `present`
  // set, the video; once the game shows a scene, the frame in its layers,
  // ended and (with `present`) presented; before that only the
  // suspended-until-painted flag is cleared.
  void Paint() override { PaintFrame(true); }
  void PaintFrame(bool present);
  // The displayed interfaces (also alone for message 8193 and under a
  // video).
  virtual void DrawInterfaces() {}
  // A scene is current and no video plays: the paint draws and presents
  // whole frames.
  bool IsGameShown() const;
  // SDL_GetTicks of the last presented frame.
  uint32_t GetLastPresentTicks() const { return mLastPresentTicks; }

  TCursorControl* GetCursorControl() const { return mCursorControl.get(); }
  TGameController* GetGameController() const { return mGameController.get(); }
  TLoadingControl* GetLoadingControl() const { return mLoadingControl.get(); }
  TSoundInterface* GetSoundInterface() const { return mSound; }
  // The game's fonts; start-up installs the manager, the game set-up fills
  // it. Null in a control without one.
  TFontManager* GetFontManager() const { return mFontManager.get(); }
  void SetFontManager(std::unique_ptr<TFontManager> fonts);
  TGameClientSDK* GetGameClientSDK() const { return mGameClientSDK.get(); }
  TPoint& GetMousePosition() { return mMousePosition; }
  // The input consumers (text scroll panes), offered the mouse in order.
  std::vector<TextScrollPane*>& GetInputConsumers() { return mInputConsumers; }
  void GetResolution(int32_t& width, int32_t& height) const {
    width = mGameWidth;
    height = mGameHeight;
  }
  bool IsVideoPlaying() const { return mVideoPlaying; }
  // While a video plays: the movie player takes the event first (true when
  // it consumed it); StopVideo closes the video, which ends at the next
  // paint. Nothing without a video.
  bool HandleVideoEvent(const SDL_Event& event);
  void StopVideo();
  // Plays a full-screen video; false, with no effect, when videos are off or
  // the path is empty, otherwise what opening the movie answered (the
  // playing state is set either way and ends at the next paint when the
  // movie did not open). Sound modes: 0 pause all sounds, 1 pause them and
  // resume them after the video, 3 stop and delete all, others leave them.
  bool PlayVideo(const std::u16string& path, int32_t soundMode);
  void PauseVideo();
  void ResumeVideo();
  // The input chain's consumer below the movie player (kInputVideoEvents):
  // an event the movie player left (it hands those back through its event
  // callback) goes on to OnVideoEvent; it never consumes.
  void OfferEventLeftByVideo(const SDL_Event& event);
  // An event the movie player left: controllers added, removed or remapped
  // reach the key handler; other events the script function "movieEvent",
  // when there is one.
  void OnVideoEvent(const SDL_Event& event);
  void SetVideosEnabled(bool enabled) { mVideosEnabled = enabled; }
  bool AreVideosEnabled() const { return mVideosEnabled; }
  void RequestQuit() { mQuitRequested = true; }
  bool IsQuitRequested() const { return mQuitRequested; }
  void DiscardPendingMouseEvent() { mDiscardPendingMouseEvent = true; }
  bool TakeDiscardPendingMouseEvent() {
    const bool discard = mDiscardPendingMouseEvent;
    mDiscardPendingMouseEvent = false;
    return discard;
  }
  void SetLoadingSettings(const LoadingSettings& settings) { mLoadingSettings = settings; }
  const LoadingSettings& GetLoadingSettings() const { return mLoadingSettings; }
  // Gives the loading control the settings with the game resolution as its
  // screen size.
  void StartLoadingScreen();
  bool IsSuspendedUntilPainted() const { return mSuspendedUntilPainted; }

 protected:
  // The action text at its place, in the selected font.
  virtual void DrawActionText(const std::u16string& text, TPoint position);
  // The key handler of the game control for the controller events during a
  // video (kinds 7, 8, 9 with the controller's id).
  virtual void VideoControllerEvent(int32_t /*kind*/, int32_t /*instance*/) {}
  // Deletes the loading control (the game control does this first when it
  // is destroyed).
  void DeleteLoadingControl() { mLoadingControl.reset(); }

 private:
  // The video branch of the paint: the movie's step, and its end.
  void PaintVideo();

 protected:
  std::vector<TextScrollPane*> mInputConsumers;
  std::vector<TScriptObject*> mGameBehaviours;
  int32_t mVideoSoundMode = 0;
  bool mVideoPlaying = false;
  bool mVideoEventLeft = false;  // the movie player left the event being offered
  std::unique_ptr<TPicture> mPausePicture;
  std::unique_ptr<TPellucineGame> mGame;
  TInteractionState mCommandState;  // the interaction with the object under the cursor
  int32_t mGameWidth = 0;
  int32_t mGameHeight = 0;
  TSceneControl* mScreenControl = nullptr;
  std::unique_ptr<TCursorControl> mCursorControl;
  std::unique_ptr<TGameController> mGameController;
  std::unique_ptr<TLoadingControl> mLoadingControl;
  TSoundInterface* mSound = nullptr;  // the installed sound service
  std::unique_ptr<TGameClientSDK> mGameClientSDK;
  std::unique_ptr<TFontManager> mFontManager;
  LoadingSettings mLoadingSettings;
  bool mSuspendedUntilPainted = false;
  int32_t mShakeTimer = 0;
  bool mShakeActive = false;
  int32_t mShakeStrength = 0;
  int32_t mShakeInterval = 1;
  TPoint mShakeOffset;
  bool mQuitRequested = false;
  bool mDiscardPendingMouseEvent = false;
  TPoint mMousePosition;
  bool mVideosEnabled = true;
  uint32_t mLastPresentTicks = 0;
};
