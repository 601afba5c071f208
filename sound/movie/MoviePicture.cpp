// Pictures: the video thread converts each decoded frame into the picture
// buffer of its slot; the main thread allocates the buffers when an
// allocation event asks for one.
#include "sound/movie/MoviePlayer.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <chrono>

#include "foundation/Log.h"
#include "graphicslib/GraphicsInterface.h"

namespace {

// The kind of picture a frame becomes. Planar YUV 4:2:0 is converted here
// into the colours the renderer's YUV conversion gives, 4 bytes a pixel,
// ready to be copied to the screen (on the decoder thread, not the main
// thread); every other format, and frames too small for chroma planes, go
// through the scaler to 24-bit RGB.
AVPixelFormat PictureFormat(int format, int width, int height) {
  const bool yuv420 = format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P;
  return yuv420 && width >= 2 && height >= 2 ? AV_PIX_FMT_BGRA : AV_PIX_FMT_RGB24;
}

// Frees the slot's picture and takes its buffer out of the player's list.
void FreeSlotPicture(TMoviePlayer* player, TMovieFrame& slot) {
  if (!slot.picture) return;
  uint8_t* buffer = slot.picture->data[0];
  for (int i = 0; i < player->pictureBufferCount; ++i) {
    if (player->pictureBuffers[i] != buffer) continue;
    av_freep(&player->pictureBuffers[i]);
    for (int j = i + 1; j < player->pictureBufferCount; ++j) player->pictureBuffers[j - 1] = player->pictureBuffers[j];
    player->pictureBuffers[--player->pictureBufferCount] = nullptr;
    break;
  }
  av_frame_free(&slot.picture);
}

}  // namespace

int MovieQueuePicture(TMoviePlayer* player, AVFrame* frame, double pts, double duration, int64_t position, int serial) {
  TMovieFrameQueue& queue = player->pictureQueue;
  TMovieFrame* slot = queue.PeekWritable();
  if (!slot) return -1;
  slot->sampleAspectRatio = frame->sample_aspect_ratio;
  bool allocate;
  {
    std::lock_guard lock(queue.Lock());
    allocate = !slot->picture || slot->reallocate || !slot->allocated || slot->width != frame->width ||
               slot->height != frame->height || slot->pictureFormat != frame->format;
    if (allocate) {
      slot->allocated = 0;
      slot->reallocate = 0;
      slot->width = frame->width;
      slot->height = frame->height;
      slot->pictureFormat = frame->format;
    }
  }
  if (allocate) {
    player->width = frame->width;
    player->height = frame->height;
    if (!MoviePushEvent(player, TMovieEvent{kMovieEventAllocate, player})) return -1;
    std::unique_lock lock(queue.Lock());
    while (!slot->allocated && !queue.Packets()->Aborted())
      queue.Condition().wait_for(lock, std::chrono::milliseconds(10));
    if (queue.Packets()->Aborted()) return -1;
  }
  AVFrame* picture = slot->picture;
  if (!picture) return 0;
  // The buffer's own kind says what goes into it (MovieAllocPicture chose it).
  if (picture->format != AV_PIX_FMT_BGRA) {
    const int flags = player->renderWidth > frame->width ? SWS_BICUBIC : SWS_BILINEAR;
    player->conversion =
        sws_getCachedContext(player->conversion, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                             frame->width, frame->height, AV_PIX_FMT_RGB24, flags, nullptr, nullptr, nullptr);
    if (!player->conversion) {
      PEL_LOG_ERROR(u"Cannot initialize the conversion context");
      player->quitRequested = true;
      return -1;
    }
    sws_scale(player->conversion, frame->data, frame->linesize, 0, frame->height, picture->data, picture->linesize);
  } else if (frame->data[0] && frame->data[1] && frame->data[2] && picture->data[0]) {
    ConvertVideoPlanesToBgra(frame->data[0], frame->linesize[0], frame->data[1], frame->linesize[1], frame->data[2],
                             frame->linesize[2], frame->width, frame->height, picture->data[0]);
  }
  slot->pts = pts;
  slot->duration = duration;
  slot->position = position;
  slot->serial = serial;
  queue.Push();
  return 0;
}

void MovieAllocPicture(TMoviePlayer* player) {
  if (player->quitRequested) return;
  TMovieFrameQueue& queue = player->pictureQueue;
  TMovieFrame* slot = queue.WriteSlot();
  int width;
  int height;
  int format;
  {
    std::lock_guard lock(queue.Lock());
    if (slot->allocated) return;
    width = slot->width;
    height = slot->height;
    format = slot->pictureFormat;
  }
  // A slot whose picture has another size or kind (the frame size or format
  // changed inside the file) gets a new buffer instead of waiting for one
  // forever.
  const AVPixelFormat kind = PictureFormat(format, width, height);
  if (slot->picture &&
      (slot->picture->width != width || slot->picture->height != height || slot->picture->format != kind))
    FreeSlotPicture(player, *slot);
  if (!slot->picture) {
    // No buffer to be had: the slot is answered without a picture and the
    // decoder drops the frame rather than wait.
    const int size = player->pictureBufferCount < kMovieMaxPictureBuffers && width > 0 && height > 0
                         ? av_image_get_buffer_size(kind, width, height, 1)
                         : 0;
    AVFrame* picture = size > 0 ? av_frame_alloc() : nullptr;
    // The rows stay packed, with room behind them for the scaler's overshoot.
    uint8_t* buffer = picture ? static_cast<uint8_t*>(av_mallocz(size_t(size) + kMoviePictureOvershoot)) : nullptr;
    if (buffer) {
      av_image_fill_arrays(picture->data, picture->linesize, buffer, kind, width, height, 1);
      picture->width = width;
      picture->height = height;
      picture->format = kind;
      player->pictureBuffers[player->pictureBufferCount++] = buffer;
      slot->picture = picture;
    } else {
      av_frame_free(&picture);
    }
  }
  std::lock_guard lock(queue.Lock());
  slot->pictureFormat = format;
  slot->allocated = 1;
  queue.Condition().notify_all();
}
