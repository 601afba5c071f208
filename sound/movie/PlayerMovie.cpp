/*
 * Plays a movie by driving a TMoviePlayer, which exists from Init until the movie is released, and
 * offers one full-screen movie for the whole process on top of that. Open copies its options into
 * the shared movie settings and the player, then starts it. From there each Update or Draw runs
 * one pass, and the first pass that reports the end closes the movie. The TSoundInterface calls
 * keep their movie in a process-wide slot, which OpenVideo fills only once Open has succeeded.
 */
#include "sound/movie/PlayerMovie.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "graphicslib/FrameLock.h"
#include "graphicslib/GraphicsInterface.h"
#include "media/fonts/FontManager.h"
#include "sound/SoundInterface.h"
#include "sound/movie/MoviePlayer.h"
#include "sound/movie/MovieSettings.h"
#include "storage/Containers.h"
#include "storage/File.h"

extern "C" {
#include <libavutil/log.h>
}

TMovieSettings& MovieSettings() { return TProcessWide<TMovieSettings>::Instance(); }

// Runs Release, not Close, so destroying a movie paints no black frame and calls no end callback.
TPlayerMovie::~TPlayerMovie() { Release(); }

// Must come before Open, which returns false without a player. A repeated Init keeps the player it
// finds; after Close or a failed Open a new Init is needed.
bool TPlayerMovie::Init(bool /*withAudio*/) {
  if (!mPlayer) mPlayer = std::make_unique<TMoviePlayer>();
  return true;
}

bool TPlayerMovie::Open(const std::u16string& path, const TMovieOpenOptions& options) {
  if (!mPlayer) return false;
  TMoviePlayer& player = *mPlayer;
  player.output.drawInterfaces = interfaceCallback;
  player.output.updateDebugWindows = developerWindowCallback;
  player.loop = false;
  mBlackScreenAfter = options.blackScreenAfter;
  mOnEnd = options.onEnd;
  TMovieSettings& settings = MovieSettings();
  // The smaller volume wins: movie 80 and global 50 give 50. Without a sound interface the value
  // of the previous movie stays.
  if (options.sound) settings.volume = std::min(options.sound->GetMovieVolume(), options.sound->GetGlobalVolume());
  settings.fonts = options.fonts;
  settings.subtitleFont = options.subtitleFont;
  settings.drawPausePicture = options.drawPausePicture;
  settings.subtitleLanguage = options.subtitleLanguage;
  settings.subtitlePosition = options.subtitlePosition;
  settings.videoSize = options.videoSize;
  settings.audioLanguage = options.audioLanguage;
  player.audioLanguage = ToUtf8(options.audioLanguage);
  player.subtitleLanguage = ToUtf8(options.subtitleLanguage);
  av_log_set_flags(AV_LOG_SKIP_REPEATED);
  // Draw overwrites this rectangle; a movie advanced by Update alone keeps these starting values.
  player.drawX = player.drawY = -1.0f;
  player.drawWidth = player.drawHeight = -2.0f;
  player.blendMode = 0;

  // The part file of a packed game's movie, else the path itself. An
  // enciphered start is deciphered as it is read, never on disk.
  std::u16string normalized = path;
  // Only the copy is normalized; moviePath keeps the path as the caller gave it.
  NormalizePath(normalized);
  std::u16string file;
  if (!GetContainerFilePath(normalized, file)) file = normalized;
  // The password is set only when the lookup led to another file. A movie read from its own path
  // gets none, even with options.encrypted set.
  if (options.encrypted && file != normalized) player.headerPassword = settings.password;
  openedFile = file;
  moviePath = path;

  // Opened only to see whether the file can be read, before the SDL event states are touched, so a
  // first Open that fails here has only the player to drop.
  TFile probe;
  if (!probe.Open(file)) {
    PEL_LOG_WARNING(u"The movie '%s' cannot be played: the file '%s' cannot be opened; check that the game holds it",
                    path.c_str(), file.c_str());
    mPlayer.reset();
    return false;
  }
  probe.Close();

  if (!mEventStatesChanged) {
    // Only the first holder saves the states. With movies A and B, A raises the count from 0 to 1
    // and saves; B raises it to 2 and saves nothing, since it would record SDL_IGNORE as the state
    // to give back.
    if (settings.eventStateHolders++ == 0) {
      // SDL_EventState returns the state that was set before the call.
      settings.systemEventState = SDL_EventState(SDL_SYSWMEVENT, SDL_IGNORE);
      settings.userEventState = SDL_EventState(SDL_USEREVENT, SDL_IGNORE);
    }
    mEventStatesChanged = true;
  }
  if (!MoviePlayerStart(&player, ToUtf8(file).c_str())) {
    Release();
    return false;
  }
  player.width = options.videoSize.width;
  player.height = options.videoSize.height;
  return true;
}

// Undoes whatever Open got done, so it also serves an Open that failed halfway. A second call
// finds no player and a cleared flag, and does nothing.
void TPlayerMovie::Release() {
  if (mPlayer) {
    // The player has to stop before its surface is freed and its state destroyed.
    MoviePlayerStop(mPlayer.get());
    if (TGraphicsInterface* renderer = GetGraphicsInterface(); renderer && mPlayer->surface)
      renderer->FreeVideoSurface(mPlayer->surface);
    mPlayer->surface = nullptr;
    mPlayer.reset();
  }
  if (mEventStatesChanged) {
    TMovieSettings& settings = MovieSettings();
    // With two holders the first release goes from 2 to 1 and changes nothing; the second reaches
    // 0 and restores the states.
    if (--settings.eventStateHolders == 0) {
      SDL_EventState(SDL_SYSWMEVENT, settings.systemEventState);
      SDL_EventState(SDL_USEREVENT, settings.userEventState);
    }
    mEventStatesChanged = false;
  }
}

void TPlayerMovie::Close() {
  LeaveMovieOpenList(this);
  Release();
  if (mBlackScreenAfter) {
    // Cleared first, so a further Close paints nothing.
    mBlackScreenAfter = false;
    if (TGraphicsInterface* renderer = GetGraphicsInterface()) {
      // Held across BeginFrame and EndFrame, so no other holder of the frame lock gets in between.
      std::lock_guard lock(FrameLock());
      renderer->BeginFrame(true, 0);
      renderer->EndFrame(true, false);
      SetLastPresentTicks(SDL_GetTicks());
    }
  }
}

// False means the movie is over and already closed. Close runs before mOnEnd, so the callback
// finds no player; a Close by the caller never reaches mOnEnd.
bool TPlayerMovie::Pass(bool draw) {
  if (!mPlayer) return false;
  if (MovieUpdatePass(mPlayer.get(), draw)) return true;
  Close();
  if (mOnEnd) mOnEnd();
  return false;
}

// The rectangle is stored before the pass so that this pass can already use it.
bool TPlayerMovie::Draw(float x, float y, float width, float height) {
  if (!mPlayer) return false;
  mPlayer->drawX = x;
  mPlayer->drawY = y;
  mPlayer->drawWidth = width;
  mPlayer->drawHeight = height;
  return Pass(true);
}

bool TPlayerMovie::Update() { return Pass(false); }

bool TPlayerMovie::HandleEvent(const SDL_Event& event) { return mPlayer && MovieHandleEvent(mPlayer.get(), event); }

void TPlayerMovie::Pause() {
  // MovieTogglePause flips the state, so without this check a second Pause would resume the movie.
  if (!mPlayer || mPlayer->paused) return;
  MovieTogglePause(mPlayer.get());
  mPlayer->singleStep = 0;
}

void TPlayerMovie::Resume() {
  if (!mPlayer || !mPlayer->paused) return;
  MovieTogglePause(mPlayer.get());
  mPlayer->singleStep = 0;
}

// Ignored while an earlier seek is pending. Seconds are cut to whole milliseconds, then scaled to
// microseconds: 1.5 becomes 1500, then 1500000.
void TPlayerMovie::Seek(float seconds) {
  if (!mPlayer || mPlayer->seekRequest) return;
  MovieRequestSeek(mPlayer.get(), static_cast<int64_t>(seconds * 1000.0f) * 1000, 0, false);
}

// Read from the audio clock, yet 0 when the movie has no video stream.
float TPlayerMovie::GetTime() const {
  if (!mPlayer || mPlayer->videoStreamIndex < 0) return 0.0f;
  return static_cast<float>(mPlayer->audioClock.Get());
}

// Gives 0 for an unknown duration and once the end of the file is reached. The first division
// drops the part below a millisecond: 12345678 becomes 12345, then 12.345 seconds.
float TPlayerMovie::GetDuration() const {
  if (!mPlayer || mPlayer->endOfFile) return 0.0f;
  const int64_t duration = mPlayer->duration;
  if (duration == AV_NOPTS_VALUE || duration <= 0) return 0.0f;
  return static_cast<float>(duration / 1000 / 1000.0);
}

int32_t TPlayerMovie::GetWidth() const { return mPlayer ? mPlayer->width.load() : 0; }
int32_t TPlayerMovie::GetHeight() const { return mPlayer ? mPlayer->height.load() : 0; }

void TPlayerMovie::SetBlendMode(int32_t mode) {
  if (mPlayer) mPlayer->blendMode = mode;
}

void TPlayerMovie::SetLoop(bool loop) {
  if (mPlayer) mPlayer->loop = loop;
}

void TPlayerMovie::SetColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  if (!mPlayer) return;
  mPlayer->color[0] = r;
  mPlayer->color[1] = g;
  mPlayer->color[2] = b;
  mPlayer->color[3] = a;
}

// The pointer leads into the player and is valid only until the player is released.
const uint8_t* TPlayerMovie::GetColor() const { return mPlayer ? mPlayer->color : TMovie::GetColor(); }
bool TPlayerMovie::GetBlendFlag() const { return mPlayer && mPlayer->blendMode != 0; }
bool TPlayerMovie::IsLooping() const { return mPlayer && mPlayer->loop; }

// The sound interface's movie calls: one full-screen movie at a time.
namespace {

struct TFullScreenMovie {
  std::unique_ptr<TMovie> movie;
};

// Returns the slot itself, so callers can fill or empty it; null means no full-screen movie is
// open.
std::unique_ptr<TMovie>& FullScreen() { return TProcessWide<TFullScreenMovie>::Instance().movie; }

void CloseFullScreen() {
  if (std::unique_ptr<TMovie>& movie = FullScreen()) {
    // Close before reset, as the destructor alone would skip the black frame.
    movie->Close();
    movie.reset();
  }
}

}  // namespace

std::unique_ptr<TMovie> TSoundInterface::CreateMovie() { return std::make_unique<TPlayerMovie>(); }

bool TSoundInterface::OpenMovie(const std::u16string& path) { return OpenVideo(path, TVideoOpenOptions{}); }

bool TSoundInterface::OpenVideo(const std::u16string& path, const TVideoOpenOptions& options) {
  // The old movie goes first, before the new one writes the shared settings; if the new one then
  // fails, no movie is open.
  CloseFullScreen();
  std::unique_ptr<TMovie> movie = CreateMovie();
  if (!movie || !movie->Init(true)) return false;
  movie->interfaceCallback = options.drawInterfaces;
  movie->developerWindowCallback = options.updateDebugWindows;
  movie->eventCallback = options.onEvent;
  TMovieOpenOptions open;
  open.fonts = options.fonts;
  open.subtitlePosition = options.subtitlePosition;
  open.subtitleLanguage = options.subtitleLanguage;
  open.audioLanguage = options.audioLanguage;
  open.subtitleFont = options.subtitleFont;
  open.sound = this;
  open.encrypted = options.encrypted;
  open.videoSize = TSize(options.resolution.x, options.resolution.y);
  open.blackScreenAfter = options.blackScreenAfter;
  open.drawPausePicture = options.drawPausePicture;
  const bool opened = movie->Open(path, open);
  if (!opened) {
    // Open stores blackScreenAfter before it can fail on the file, so this Close may still paint
    // the black frame.
    movie->Close();
    return false;
  }
  FullScreen() = std::move(movie);
  return true;
}

bool TSoundInterface::UpdateMovie() {
  std::unique_ptr<TMovie>& movie = FullScreen();
  if (!movie) return false;
  if (movie->Update()) return true;
  movie.reset();  // it closed itself
  return false;
}

// True only when the movie took the event. Otherwise eventCallback sees it, and the result stays
// false whatever the callback did.
bool TSoundInterface::HandleMovieEvent(const SDL_Event& event) {
  std::unique_ptr<TMovie>& movie = FullScreen();
  if (!movie) return false;
  if (movie->HandleEvent(event)) return true;
  if (movie->eventCallback) movie->eventCallback(event);
  return false;
}

void TSoundInterface::CloseMovie() { CloseFullScreen(); }

void TSoundInterface::PauseMovie() {
  if (FullScreen()) FullScreen()->Pause();
}

void TSoundInterface::ResumeMovie() {
  if (FullScreen()) FullScreen()->Resume();
}
