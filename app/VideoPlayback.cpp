// The master control's video playback as the main loop sees it: while a video
// plays, SDL events go to the movie player first, and quitting closes it;
// and starting one.
#include "app/MasterControl.h"

bool TMasterControl::HandleVideoEvent(const SDL_Event& event) {
  return mVideoPlaying && mSound->HandleMovieEvent(event);
}

void TMasterControl::StopVideo() {
  if (mVideoPlaying) mSound->CloseMovie();
}

bool TMasterControl::PlayVideo(const std::u16string& path, int32_t soundMode) {
  if (!mVideosEnabled || path.empty()) return false;
  if (soundMode == 0 || soundMode == 1) mSound->PauseAll();
  if (soundMode == 3) mSound->StopAndDeleteAll();
  const bool opened = mSound->OpenMovie(path);
  mVideoPlaying = true;
  mVideoSoundMode = soundMode;
  return opened;
}