// The master control's video playback as the main loop sees it: while a video
// plays, SDL events go to the movie player first, and quitting closes it.
#include "app/MasterControl.h"

bool TMasterControl::HandleVideoEvent(const SDL_Event& event) {
  return mVideoPlaying && mSound->HandleMovieEvent(event);
}

void TMasterControl::StopVideo() {
  if (mVideoPlaying) mSound->CloseMovie();
}
