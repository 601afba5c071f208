// Video output: the main thread's pass over one player (events, frame timing,
// drawing through the 2D renderer), subtitles and the player's SDL events.
#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "foundation/SignalSlot.h"
#include "foundation/TextConvert.h"
#include "graphicslib/FrameLock.h"
#include "graphicslib/GraphicsInterface.h"
#include "sound/movie/MoviePlayer.h"
#include "sound/movie/MovieSettings.h"

namespace {

// TargetDelay clamps a frame's delay into these bounds to get the drift it tolerates: a 60 fps
// delay of 0.0167 s tolerates 0.04 s, a delay of 0.2 s tolerates 0.1 s. The upper bound also
// limits how far frameTimer may lag in MovieVideoRefresh.
constexpr double kSyncThresholdMin = 0.04;
constexpr double kSyncThresholdMax = 0.1;
constexpr double kFrameDuplicationThreshold = 0.1;

void SetBlend(int32_t source, int32_t destination) {
  // Without a graphics subsystem the request is dropped and drawing goes on.
  if (TGraphicsSubSystem* backend = GetGraphicsSubSystem()) backend->SetBlendFunc(source, destination, 0, 0);
}

void SetBlendForMode(int mode) {
  switch (mode) {
    case 0:
      SetBlend(kBlendOne, kBlendZero);
      break;
    case 1:
      SetBlend(kBlendOne, kBlendOne);
      break;
    case 2:
      SetBlend(kBlendOne, kBlendSrcColor);
      break;
    // Another mode keeps the blend already in force, which in MovieVideoDisplay is the opaque one
    // set just before.
    default:
      break;
  }
}

TColorBytes Tint(const TMoviePlayer* player) {
  return TColorBytes{player->color[0], player->color[1], player->color[2], player->color[3]};
}

// The due subtitles against a picture's time.
void DrawSubtitles(TMoviePlayer* player, double picturePts) {
  if (player->subtitleStreamIndex < 0 || player->subtitleQueue.Remaining() <= 0) return;
  TMovieFrame* sub = player->subtitleQueue.Peek();
  // Display times are milliseconds counted from the subtitle's pts: pts 12.0 with a start of 500
  // is due at 12.5. The test is negated so that a NaN picture time returns here too;
  // MovieUpdatePass passes NaN when no picture is waiting.
  if (!(picturePts >= sub->pts + sub->subtitle.start_display_time / 1000.0)) return;
  for (unsigned i = 0; i < sub->subtitle.num_rects; ++i) MovieShowSubtitle(player, sub->subtitle.rects[i]);
}

void HandleAllocation(TMoviePlayer* player, const TMovieEvent& event) {
  // Sound is held back until the first picture asks for its buffer, so that both begin together.
  // Movies without video get theirs started in MovieUpdatePass.
  if (!player->audioOutputStarted && player->audioStreamIndex >= 0) MovieStartAudioOutput(player);
  if (event.player != player || player->quitRequested) return;
  // This answers the video thread, which waits in MovieQueuePicture until its slot is marked
  // allocated or the queue is aborted.
  MovieAllocPicture(player);
  TMovieFrame* slot = player->pictureQueue.WriteSlot();
  TGraphicsInterface* renderer = GetGraphicsInterface();
  // The surface takes the size of the picture at hand. If creation fails, textureCreated stays
  // false and a later allocation event tries again.
  if (!player->textureCreated && renderer && slot->picture) {
    player->surface = renderer->CreateVideoSurface(slot->width, slot->height, true);
    player->textureCreated = player->surface != nullptr;
  }
}

void ExpireSubtitles(TMoviePlayer* player) {
  TMovieFrameQueue& subtitles = player->subtitleQueue;
  const double videoPts = player->videoClock.Get();
  // Works from the front of the queue and stops at the first subtitle that is still valid, so
  // later ones wait behind it.
  while (subtitles.Remaining() > 0) {
    TMovieFrame* sub = subtitles.Peek();
    TMovieFrame* next = subtitles.Remaining() > 1 ? subtitles.PeekNext() : nullptr;
    // A serial unlike the packet queue's means the subtitle was decoded before the latest flush,
    // for example before a seek.
    const bool stale = sub->serial != player->subtitlePackets.Serial();
    // With pts 10.0 and an end of 3000 ms the subtitle goes once the video clock passes 13.0. A
    // NaN clock makes this and the next comparison false, so then staleness alone removes it.
    const bool over = videoPts > sub->pts + sub->subtitle.end_display_time / 1000.0;
    const bool superseded = next && videoPts > next->pts + next->subtitle.start_display_time / 1000.0;
    if (!stale && !over && !superseded) break;
    subtitles.Next();
  }
}

void AdjustExternalClockSpeed(TMoviePlayer* player) {
  if (!player->realTime || MovieMasterSyncType(player) != EMovieSync::External || player->paused) return;
  const bool video = player->videoStreamIndex >= 0;
  const bool audio = player->audioStreamIndex >= 0;
  const int videoCount = player->videoPackets.Count();
  const int audioCount = player->audioPackets.Count();
  // The speed is read back through a clock set at speed 1 (see TMovieClock).
  static thread_local double speed = 1.0;
  // Ten packets or fewer in a present stream slow the clock by 0.001 a call, down to 0.9, so the
  // input can catch up; more than 40 in the present streams speed it up, to 1.01 at most. In
  // between the speed creeps back to 1: 0.95 becomes 0.951. The test against 1.0 keeps the last
  // formula from dividing by zero.
  if ((video && videoCount <= 10) || (audio && audioCount <= 10))
    speed = std::max(0.9, speed - 0.001);
  else if ((!video || videoCount > 40) && (!audio || audioCount > 40))
    speed = std::min(1.01, speed + 0.001);
  else if (speed != 1.0)
    speed += 0.001 * (1.0 - speed) / std::fabs(1.0 - speed);
  player->externalClock.SetSpeed(speed);
}

double TargetDelay(const TMoviePlayer* player, double delay) {
  // When video is the master there is nothing to correct against.
  if (MovieMasterSyncType(player) == EMovieSync::Video) return delay;
  const double diff = player->videoClock.Get() - MovieMasterClock(player);
  const double threshold = std::clamp(delay, kSyncThresholdMin, kSyncThresholdMax);
  // The difference is NaN while a clock's serial is outdated, and one as large as maxFrameDuration
  // is taken as a jump in time, not as drift. Neither is corrected.
  if (std::isnan(diff) || std::fabs(diff) >= player->maxFrameDuration) return delay;
  // Video is behind, so the wait shrinks but not below zero: delay 0.2 and diff -0.15 give 0.05,
  // delay 0.04 and diff -0.06 give 0.
  if (diff <= -threshold) return std::max(0.0, delay + diff);
  // Video is ahead. A long frame is held for the exact excess (0.2 with diff 0.12 gives 0.32),
  // while a short one is shown for twice its time (0.04 with diff 0.05 gives 0.08).
  if (diff >= threshold && delay > kFrameDuplicationThreshold) return delay + diff;
  if (diff >= threshold) return 2 * delay;
  return delay;
}

}  // namespace

double MovieFrameDuration(const TMoviePlayer* player, const TMovieFrame* picture, const TMovieFrame* next) {
  // Across a seek the two times are unrelated, so the new picture is due at once.
  if (picture->serial != next->serial) return 0.0;
  const double duration = next->pts - picture->pts;
  // A gap that is missing, backwards or too long says nothing about the frame rate; the duration
  // stored with the picture is used instead.
  if (std::isnan(duration) || duration <= 0 || duration > player->maxFrameDuration) return picture->duration;
  return duration;
}

void MovieVideoDisplay(TMoviePlayer* player) {
  TMovieFrame* picture = player->pictureQueue.Peek();
  // Leaving here keeps drawnThisPass false, so MovieUpdatePass either redraws the surface for the
  // client or goes round again.
  if (!picture->picture || !picture->picture->data[0]) return;
  TGraphicsInterface* renderer = GetGraphicsInterface();
  const bool selfPainting = !player->drawnByClient;
  // Declared outside the branch so that the frame lock, once taken, is held until the function
  // returns, past EndFrame.
  std::unique_lock<std::recursive_mutex> frame;
  if (selfPainting && renderer) {
    frame = std::unique_lock(FrameLock());
    renderer->BeginFrame(true, 0);
  }
  player->drawnThisPass = true;
  SetBlend(kBlendOne, kBlendZero);
  if (TGraphicsSubSystem* backend = GetGraphicsSubSystem()) backend->DisableScissor();
  // Each picture as what it holds: the decoder may be at a frame of another
  // kind already.
  const bool converted = picture->picture->format == AV_PIX_FMT_BGRA;
  // A converted picture is copied to the surface first; DrawVideoFrame below then gets no pixel
  // data and draws what the surface holds.
  if (renderer && converted) renderer->DrawVideoFrameBGRA(player->surface, picture->picture->data[0]);
  SetBlendForMode(player->blendMode);
  if (renderer)
    renderer->DrawVideoFrame(player->surface, converted ? nullptr : picture->picture->data[0], player->drawX,
                             player->drawY, player->drawWidth, player->drawHeight, Tint(player));
  // Interface and subtitles are laid over the picture by their alpha, so this must come after the
  // picture is drawn.
  SetBlend(kBlendOne, kBlendInvSrcAlpha);
  if (player->output.drawInterfaces) player->output.drawInterfaces();
  if (player->output.updateDebugWindows) player->output.updateDebugWindows();
  TMovieSettings& settings = MovieSettings();
  if (player->paused && settings.drawPausePicture) settings.drawPausePicture();
  DrawSubtitles(player, picture->pts);
  if (selfPainting && renderer) {
    renderer->EndFrame(true, false);
    SetLastPresentTicks(SDL_GetTicks());
  }
}

// Goes through the queue until one picture is shown or the next is not yet due: outdated pictures
// are discarded, late ones dropped, and at most one is displayed a call.
void MovieVideoRefresh(TMoviePlayer* player, double* remainingTime) {
  // What the read thread learns of the input (real time, the longest frame
  // duration) is read only once it has opened the streams.
  if (!player->streamsOpened) return;
  AdjustExternalClockSpeed(player);
  if (player->videoStreamIndex < 0) {
    player->forceRefresh = 0;
    return;
  }
  TMovieFrameQueue& pictures = player->pictureQueue;
  bool redisplay = false;
  // Rewind makes the kept picture current again and tells whether there was one. A redisplay skips
  // the waiting and leaves the clocks alone.
  if (player->forceRefresh) redisplay = pictures.Rewind();
  while (pictures.Remaining() > 0) {
    TMovieFrame* last = pictures.PeekLast();
    TMovieFrame* head = pictures.Peek();
    if (head->serial != player->videoPackets.Serial()) {
      pictures.Next();
      continue;
    }
    // The first picture after a seek restarts the timing from now, because the old timer belongs
    // to the previous position.
    if (last->serial != head->serial && !redisplay) player->frameTimer = MovieNow();
    if (!player->paused) {
      const double delay = redisplay ? 0.0 : TargetDelay(player, MovieFrameDuration(player, last, head));
      const double time = MovieNow();
      // Not due yet. Returning here leaves forceRefresh set, so the request lasts until a picture
      // has been handled.
      if (time < player->frameTimer + delay && !redisplay) {
        *remainingTime = std::min(*remainingTime, player->frameTimer + delay - time);
        return;
      }
      // The timer moves by the planned delay and not to the current time, so small delays in
      // calling do not add up. If it still lags by over 0.1 s it is reset: timer 5.00, delay 0.04
      // and time 5.20 leave a lag of 0.16, so it becomes 5.20.
      player->frameTimer = player->frameTimer + delay;
      if (delay > 0 && time - player->frameTimer > kSyncThresholdMax) player->frameTimer = time;
      {
        std::lock_guard lock(pictures.Lock());
        if (!redisplay && !std::isnan(head->pts)) {
          player->videoClock.Set(head->pts, head->serial);
          SyncClockToSlave(player->externalClock, player->videoClock);
        }
      }
      // The duration needs the following picture, so the last one queued is not dropped. Single
      // stepping must not skip pictures either.
      if (pictures.Remaining() > 1 && !player->singleStep) {
        const double duration = MovieFrameDuration(player, head, pictures.PeekNext());
        const bool dropping = MovieMasterSyncType(player) != EMovieSync::Video;
        // The picture's time is already over: shown from 5.00 for 0.04 s, it is dropped at 5.05.
        // Dropping a redisplayed picture is not counted as late, and the next one is then timed
        // normally.
        if ((redisplay || dropping) && time > player->frameTimer + duration) {
          if (!redisplay) ++player->lateDrops;
          pictures.Next();
          redisplay = false;
          continue;
        }
      }
      // Runs after the video clock is set, so subtitles are judged by the time of the picture
      // about to be drawn.
      ExpireSubtitles(player);
    }
    // Display.
    if (player->displayMode == 0) MovieVideoDisplay(player);
    // The queue keeps its last picture: this releases the one shown before, if there was one, and
    // marks the current one as shown, ready for a redisplay.
    pictures.Next();
    if (player->singleStep && !player->paused) MovieTogglePause(player);
    break;
  }
  player->forceRefresh = 0;
}

// Repeats until something counts as drawn, and returns false once the movie should end. With draw
// set, the surface is redrawn when no new picture came, so the pass need not wait for one.
bool MovieUpdatePass(TMoviePlayer* player, bool draw) {
  if (!player) return false;
  player->drawnByClient = draw;
  TGraphicsInterface* renderer = GetGraphicsInterface();
  const int renderWidth = renderer ? renderer->GetRenderWidth() : 0;
  const int renderHeight = renderer ? renderer->GetRenderHeight() : 0;
  if (renderWidth != player->lastRenderWidth || renderHeight != player->lastRenderHeight) {
    player->lastRenderWidth = renderWidth;
    player->lastRenderHeight = renderHeight;
    player->renderWidth = renderWidth;
    player->renderHeight = renderHeight;
    player->forceRefresh = 1;
  }
  // An audio-only movie starts its sound at once: no picture allocation will.
  player->drawnThisPass = false;
  do {
    if (player->quitRequested) break;
    const bool audioOnly = player->streamsOpened && player->videoStreamIndex < 0;
    if (audioOnly && player->audioStreamIndex >= 0 && !player->audioOutputStarted) MovieStartAudioOutput(player);
    if (player->paused) player->forceRefresh = 1;
    // Events come off a stack, so this refresh is handled before an allocation that was already
    // waiting.
    MoviePushEvent(player, TMovieEvent{kMovieEventRefresh, player});
    TMovieEvent event;
    while (MoviePopEvent(player, &event)) {
      switch (event.type) {
        case kMovieEventAllocate:
          HandleAllocation(player, event);
          break;
        case kMovieEventRefresh:
          if (player->quitRequested) return false;
          if (!player->paused || player->forceRefresh) {
            // The wait time written back is not used here; the loop polls every 2 ms instead.
            double remaining = 0.01;
            MovieVideoRefresh(player, &remaining);
          }
          break;
        case kMovieEventQuit:
          MoviePlayerStop(player);
          player->quitRequested = true;
          break;
        default:
          break;
      }
    }
    if (!player->drawnThisPass && draw) {
      SetBlendForMode(player->blendMode);
      if (renderer)
        renderer->DrawVideoFrame(player->surface, nullptr, player->drawX, player->drawY, player->drawWidth,
                                 player->drawHeight, Tint(player));
      SetBlend(kBlendOne, kBlendInvSrcAlpha);
      DrawSubtitles(player, player->pictureQueue.Remaining() > 0 ? player->pictureQueue.Peek()->pts : NAN);
      player->drawnThisPass = true;
    }
    // A movie without pictures never shows one: its pass never waits.
    if (audioOnly) player->drawnThisPass = true;
    if (!player->drawnThisPass && !player->quitRequested) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const bool ended = player->endOfFile || (audioOnly && player->audioDrained);
    if (ended && !player->loop) {
      player->quitRequested = true;
      break;
    }
  } while (!player->drawnThisPass);
  return !player->quitRequested;
}

bool MovieSubtitleText(std::string_view ass, std::string& text) {
  static constexpr std::string_view kDialogue = "Dialogue:";
  std::string result;
  bool found = false;
  size_t at = ass.find(kDialogue);
  while (at != std::string_view::npos) {
    size_t i = at + kDialogue.size();
    int commas = 0;
    while (i < ass.size() && commas < 9 && ass[i] != '\n') commas += ass[i++] == ',';
    // The text follows the ninth comma, so commas inside it survive: in "Dialogue:
    // 0,0:00:01.00,0:00:03.00,Default,,0,0,0,,Hi, you" it is "Hi, you". A line with too few fields
    // fails the whole call and leaves the output untouched.
    if (commas < 9) return false;
    std::string line;
    int depth = 0;
    for (; i < ass.size() && ass[i] != '\n'; ++i) {
      const char c = ass[i];
      // Style overrides in braces are skipped, nested ones included: "{\i1}Hi{\i0}" gives "Hi".
      if (c == '{') {
        ++depth;
      } else if (c == '}') {
        if (depth > 0) --depth;
      } else if (depth > 0) {
      } else if (c == '\\') {
        if (i + 1 >= ass.size() || ass[i + 1] == '\n') continue;
        // The character after the backslash is consumed with it. N and n break the line, h gives a
        // space, and others vanish together with their backslash.
        const char next = ass[++i];
        if (next == 'N' || next == 'n')
          line += '\n';
        else if (next == 'h')
          line += ' ';
      } else {
        line += c;
      }
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (found) result += '\n';
    result += line;
    found = true;
    // The search resumes at the end of this line, so the keyword inside spoken text does not start
    // another entry.
    at = ass.find(kDialogue, i);
  }
  if (found) text = std::move(result);
  return found;
}

void MovieShowSubtitle(TMoviePlayer* player, const AVSubtitleRect* rectangle) {
  std::string utf8;
  if (rectangle->text && *rectangle->text)
    utf8 = rectangle->text;
  else if (!rectangle->ass || !MovieSubtitleText(rectangle->ass, utf8))
    return;
  TMovieSettings& settings = MovieSettings();
  if (utf8.empty() || !settings.fonts) return;
  TPoint at = settings.subtitlePosition;
  // A position of (-1, -1) selects the default, centred and 100 above the bottom edge: 1280 x 720
  // gives (640, 620).
  if (at.x == -1 && at.y == -1) at = TPoint(player->renderWidth / 2, player->renderHeight - 100);
  TSubtitleSignal signal(FromUtf8(utf8), at.x, at.y, settings.subtitleFont);
  int32_t result = 0;
  settings.fonts->HandleSignal(signal, result);
}

// Returns true when the event was used up, which is so for the release of Escape or Space.
bool MovieHandleEvent(TMoviePlayer* player, const SDL_Event& event) {
  if (!player) return false;
  if (event.type == SDL_WINDOWEVENT) {
    const bool gained = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
    const bool lost = event.window.event == SDL_WINDOWEVENT_FOCUS_LOST;
    // The pause state is checked because MovieTogglePause merely flips it: gaining focus must not
    // pause a running movie, nor losing it resume a paused one.
    if ((gained && player->paused) || (lost && !player->paused)) {
      MovieTogglePause(player);
      player->singleStep = 0;
    }
    return false;
  }
  // Acting on the release means that key repeat while Space is held does not toggle the pause
  // again and again.
  if (event.type != SDL_KEYUP) return false;
  if (event.key.keysym.sym == SDLK_ESCAPE) {
    MoviePlayerStop(player);
    player->quitRequested = true;
    return true;
  }
  if (event.key.keysym.sym == SDLK_SPACE) {
    if (MovieSettings().pauseAllowed) {
      MovieTogglePause(player);
      player->singleStep = 0;
    }
    return true;
  }
  return false;
}
