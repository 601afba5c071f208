// TPictureIO: loading on demand, the texture entry and the sprite cache, the
// hit test, drawing and the preload steps (PictureIO.h).
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "devtools/DevTools.h"
#include "foundation/FileSystem.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/ProcessWide.h"
#include "foundation/Thread.h"
#include "graphicslib/GraphicsInterface.h"
#include "media/pictures/PictureIO.h"
#include "media/pictures/PicturePreload.h"
#include "storage/File.h"

namespace {

constexpr const char* kProfileCategory = "pictures";

// One mutex serves the states of all pictures; it is held just long enough to read or write one
// number.
TMutex& PictureStateMutex() {
  static TMutex mutex;
  return mutex;
}

// Pictures that LoadFromFile has read or tried to read, and those whose header failed on a
// preloader thread. ResetAll goes through them to allow another try.
struct TLivePictures {
  TMutex mutex;
  std::unordered_set<TPictureIO*> pictures;
};
TLivePictures& LivePictures() {
  static TLivePictures live;
  return live;
}

// The file-time switch of the cache key, in TProcessWide<TCacheKeySettings>:
// made by the first TPictureIO::SetFileTimeInCacheKey on the main thread;
// loader threads only read the slot (off while nothing set it).
struct TCacheKeySettings {
  std::atomic<bool> fileTime{false};
};
bool FileTimeInCacheKey() {
  const TCacheKeySettings* settings = TProcessWide<TCacheKeySettings>::Get();
  return settings && settings->fileTime.load(std::memory_order_relaxed);
}


// Drops one reference; the last one frees the entry.
void ReleaseEntry(TTextureEntry*& entry) {
  if (!entry) return;
  // Textures are shared by reference count between pictures. The last holder hands the entry to
  // the renderer's texture memory, or deletes it directly once the renderer is gone.
  if (entry->Release() == 0) {
    if (TGraphicsInterface* renderer = GetGraphicsInterface())
      renderer->GetTextureMemory().FreeTexture(entry);
    else
      delete entry;
  }
  entry = nullptr;
}

bool EndsWithSvg(const std::u16string& path) {
  const size_t at = path.find(u".svg");
  return at != std::u16string::npos && at + 4 == path.size();
}

uint32_t ElapsedMs(uint64_t since) { return static_cast<uint32_t>(SDL_GetTicks64() - since); }

}  // namespace

// The pixel block for pictures loaded outside the preloader threads; LoadFromFile assigns it to
// those that have no pixel memory yet.
TTextureMemoryBlock& GetMainPictureBlock() {
  static TTextureMemoryBlock block(TPicturePreloader::kDefaultBlockSize);
  return block;
}

// --- construction --------------------------------------------------------------

TPictureIO::TPictureIO(const TPictureIO& other)
    : TPictureMEM(other),
      mTexture(other.mTexture),
      mLoadFailed(other.mLoadFailed),
      mHitMaskWanted(other.mHitMaskWanted),
      mKeepWhole(other.mKeepWhole),
      mAdditive(other.mAdditive),
      mScale(other.mScale) {
  // The copy shares the texture entry and holds its own reference, so either picture may be
  // unloaded first.
  if (mTexture) mTexture->AddRef();
}

TPictureIO& TPictureIO::operator=(const TPictureIO& other) {
  if (this == &other) return *this;
  // Ends any job and drops the old texture and pixels. It must come before the assignments,
  // because it also resets the size, the failure mark and mKeepWhole.
  Unload();
  TPictureMEM::operator=(other);
  mTexture = other.mTexture;
  if (mTexture) mTexture->AddRef();
  mLoadFailed = other.mLoadFailed;
  mHitMaskWanted = other.mHitMaskWanted;
  mKeepWhole = other.mKeepWhole;
  mAdditive = other.mAdditive;
  mScale = other.mScale;
  return *this;
}

TPictureIO::~TPictureIO() {
  {
    // The lock ends with this scope, before Unload. Unload may wait for a preloader thread, and a
    // thread whose header read fails takes this same mutex; holding it here would block both.
    TLivePictures& live = LivePictures();
    TMutexLocker lock(live.mutex);
    live.pictures.erase(this);
  }
  // Goes before CloseFile: it waits until no thread is decoding the picture, and a decoding thread
  // uses the open file and format.
  Unload();
  CloseFile();
}

void TPictureIO::Assign(const TSprite& other) {
  // An equal sprite changes nothing, so the loaded texture is kept.
  if (Equals(other)) return;
  Unload();
  TSprite::Assign(other);
}

void TPictureIO::AddToLivePictures() {
  TLivePictures& live = LivePictures();
  TMutexLocker lock(live.mutex);
  live.pictures.insert(this);
}

// --- preload state -------------------------------------------------------------

int32_t TPictureIO::GetPreloadState() const {
  TMutexLocker lock(PictureStateMutex());
  return mPreloadState;
}

void TPictureIO::SetPreloadState(int32_t state) {
  TMutexLocker lock(PictureStateMutex());
  mPreloadState = state;
}

// --- loading -------------------------------------------------------------------

bool TPictureIO::LoadFromFile(const std::u16string& path, int32_t mode) {
  // Mode 0 uploads and drops the pixels, mode 1 uploads and keeps them, mode 2 only reads them.
  uint64_t start = SDL_GetTicks64();
  SetPath(TCompactString(path));
  // An earlier failure is final until Unload, ResetAll or a texture found in the cache clears the
  // mark, so a broken file is not read again at each draw.
  if (mLoadFailed || path.empty()) return false;
  if (!GetPixelMemory()) SetPixelMemory(&GetMainPictureBlock());
  // Only mode 0 may stop at the cache; the other modes need the pixels, which a cached texture
  // does not bring.
  if (mode == 0 && TryCachedTexture()) return true;
  bool ok = false;
  uint32_t readMs = 0;
  if (ReadImage()) {
    if (mode == 2) {
      ok = true;
    } else {
      // The clock restarts here, so the log shows the upload time and the read time apart. After a
      // failed read or in mode 2 the read time stays 0 and the first number covers everything.
      readMs = ElapsedMs(start);
      start = SDL_GetTicks64();
      ok = UploadTexture(mode == 1);
    }
  } else {
    FreePixels();
  }
  PEL_LOG_DEBUG(u"%dms for %s %dms to read", static_cast<int32_t>(ElapsedMs(start)), path.c_str(),
                static_cast<int32_t>(readMs));
  mLoadFailed = ok ? 0 : 1;
  AddToLivePictures();
  return ok;
}

bool TPictureIO::EnsureLoaded(int32_t mode) {
  if (mTexture) return true;
  TPreloadQueue* queue = GetPreloadQueue();
  const std::u16string path = GetPath();
  // Loads at once on this thread when there is no job, or when the job is still pending and can be
  // withdrawn. RemoveIfPending stands last because it changes the queue. What is left is a job a
  // thread has begun or one that is over.
  if (!queue || GetPreloadState() == 0 || path.empty() || queue->RemoveIfPending(this)) {
    if (mLoadFailed || path.empty()) return false;
    // Without a job state, UploadTexture will not try to end a job in the queue.
    SetPreloadState(0);
    ProfilerBeginSample(kProfileCategory, GetPathUtf8().CStr(), -1);
    LoadFromFile(path, mode);
    ProfilerEndSample(kProfileCategory, -1);
    // Answers whether there is a texture, so mode 2, which uploads nothing, gives false here even
    // after a good read.
    return mTexture != nullptr;
  }
  const std::string name = std::string("wait for thread:") + GetPathUtf8().CStr();
  ProfilerBeginSample(kProfileCategory, name.c_str(), -1);
  queue->Prioritise(this);
  std::vector<TPictureIO*> finished;
  for (;;) {
    const int32_t state = GetPreloadState();
    // A job that is over without a texture, because it failed or was cancelled, leaves here at
    // once and the answer is false.
    if (state == 5) break;
    if (state == 4) {
      // Taken from the finished list by an upload that has not reached it
      // yet: no thread will touch it again, so it is uploaded here.
      UploadTexture(false);
      continue;
    }
    queue->TakeFinished(finished);
    // Uploads everything that has finished, not just this picture. That ends the other jobs too
    // and lets the threads reuse their blocks while this one is awaited.
    for (TPictureIO* picture : finished) picture->UploadTexture(false);
    if (GetPreloadState() != 5) SDL_Delay(5);
  }
  ProfilerEndSample(kProfileCategory, -1);
  return mTexture != nullptr;
}

bool TPictureIO::ReadSize() {
  // A width of 0 means the size is not known yet. Only the header is read, through a file of its
  // own, and no pixels are made.
  if (GetWidth() == 0 && !IsEmpty() && !mLoadFailed) {
    const uint64_t start = SDL_GetTicks64();
    TFile file;
    std::unique_ptr<TPictureFormat> format;
    (void)ReadHeader(file, format);
    if (format) format->Close();
    file.Close();
    if (GetWidth() == 0) mLoadFailed = 1;
    const std::u16string path = GetPath();
    PEL_LOG_DEBUG(u"size valid '%s', %dms", path.c_str(), static_cast<int32_t>(ElapsedMs(start)));
  }
  // The answer is true even after a failure, which shows in the width still being 0 and in
  // mLoadFailed.
  return true;
}

// --- texture memory --------------------------------------------------------------

std::u16string TPictureIO::GetCacheKey() const {
  const std::u16string path = GetPathUtf8().GetWString();
  const int32_t transparency = GetTransparency();
  // The key colour counts only in colour-key mode, so pictures that differ merely in an unused
  // colour share one texture.
  const int32_t color = transparency == eTransparencyColorKey ? GetTransparentColor() : 0;
  // Both loading flags change the texels: a picture loaded the other way
  // must not come back from the cache.
  const int32_t keepWhole = mKeepWhole ? 1 : 0;
  const int32_t premultiply = GetPremultiply() ? 1 : 0;
  // The file time goes into the key only at scale 1, and only its low 32 bits are used. A changed
  // file then gets a new key and is not answered with the old texture.
  if (FileTimeInCacheKey() && mScale == 1.0f) {
    int64_t modified = 0;
    GetFileTimes(GetPath(), nullptr, &modified, nullptr);
    return FormatString(u"%s_%d_%d_%d_%d_%d_%d_%.2f", path.c_str(), 0, transparency, color, keepWhole, premultiply,
                        static_cast<int32_t>(static_cast<uint32_t>(modified)), static_cast<double>(mScale));
  }
  // For example, a.png with transparency 2, premultiplied and at scale 1 gives
  // a.png_0_2_0_0_1_1.00.
  return FormatString(u"%s_%d_%d_%d_%d_%d_%.2f", path.c_str(), 0, transparency, color, keepWhole, premultiply,
                      static_cast<double>(mScale));
}

void TPictureIO::SetFileTimeInCacheKey(bool on) {
  TProcessWide<TCacheKeySettings>::Instance().fileTime.store(on, std::memory_order_relaxed);
}

bool TPictureIO::TryCachedTexture() {
  TGraphicsInterface* renderer = GetGraphicsInterface();
  if (!renderer) return false;
  TTextureEntry* entry = renderer->FindCachedTexture(GetCacheKey());
  if (!entry) return false;
  // The new reference is taken before the old one is released: both may be the same entry, which
  // could otherwise be freed in between.
  entry->AddRef();
  ReleaseEntry(mTexture);
  mTexture = entry;
  mLoadFailed = 0;
  FreePixels();
  // The size comes from the entry, since the file's header may not have been read at all.
  SetSize(entry->width, entry->height);
  return true;
}

void TPictureIO::DropPixels() {
  FreePixels();
  SetPixelMemory(nullptr);
}

bool TPictureIO::UploadTexture(bool keepPixels) {
  bool ok = false;
  // Pictures without a path (from memory, captures) are no one else's: they
  // never come from the cache nor go into it.
  const bool cached = GetPathUtf8().IsSet();
  if (GetPixels()) {
    // Another picture with the same key may have been uploaded since this one was read; its
    // texture is then shared and these pixels are dropped. A caller that keeps its pixels skips
    // this and gets a new texture.
    if (!keepPixels && cached && TryCachedTexture()) {
      ok = true;
    } else if (TGraphicsInterface* renderer = GetGraphicsInterface()) {
      TTextureEntry* entry = nullptr;
      // SVG pictures were already rendered at their scale, so scaling them here would apply it
      // twice.
      if (mScale != 1.0f && !EndsWithSvg(GetPathUtf8().GetWString())) {
        ok = renderer->QueueScaledTexture(entry, GetPixels(), GetPixelWidth(), GetPixelHeight(), GetBytesPerTexel(),
                                          GetRowBytes(), mScale);
      } else {
        ok = renderer->GetTextureMemory().CreateTexture(entry, GetPixels(), GetPixelWidth(), GetPixelHeight(),
                                                        GetBytesPerTexel(), GetRowBytes(), mKeepWhole != 0);
      }
      ReleaseEntry(mTexture);
      // Replaces the old texture even when the upload failed; the picture is then left with
      // whatever entry the failed call gave, possibly none.
      mTexture = entry;
      if (ok && mTexture) {
        const int32_t transparency = GetTransparency();
        if (mHitMaskWanted && (transparency == eTransparencyColorKey || transparency == eTransparencyAlpha)) {
          std::vector<uint8_t> mask;
          int32_t rowBytes = 0;
          // Without a mask IsTransparentAt answers false everywhere.
          if (BuildHitMask(static_cast<uint32_t>(GetTransparentColor()), transparency, mask, rowBytes) &&
              !mask.empty()) {
            mTexture->hitMask = std::make_unique<uint8_t[]>(mask.size());
            std::copy(mask.begin(), mask.end(), mTexture->hitMask.get());
            mTexture->hitMaskRowBytes = rowBytes;
          }
        }
        // The cache gets the entry with its hit mask, so pictures that find it there share the
        // mask too.
        if (cached) renderer->AddCachedTexture(GetCacheKey(), mTexture);
      }
    }
    if (!keepPixels) DropPixels();
  }
  // Runs for failed pictures as well, as each job has to end. It comes after the upload because
  // Done takes the picture off the thread's block list, and from then on the thread may overwrite
  // the pixels.
  if (GetPreloadState() != 0) {
    if (TPreloadQueue* queue = GetPreloadQueue()) queue->Done(this);
    else SetPreloadState(5);
    // A picture without pixels must not keep pointing at a thread's block.
    if (!GetPixels()) SetPixelMemory(nullptr);
  }
  return ok;
}

bool TPictureIO::UploadBuffer(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerTexel) {
  // The picture's block is kept aside and put back at the end; its transparency and colour are set
  // again right after Attach.
  TTextureMemoryBlock* block = GetPixelMemory();
  const int32_t transparency = GetTransparency();
  const uint32_t color = static_cast<uint32_t>(GetTransparentColor());
  // The caller's pixels, shown for this upload without being owned.
  TTextureMemoryBlock foreign;
  SetPixelMemory(&foreign);
  Attach(pixels, width, height, bytesPerTexel == 4, true, false);
  SetTransparency(transparency, color);
  // Keeping the pixels also skips the cache lookup, so the buffer's present contents are uploaded
  // and not an older texture with the same key.
  const bool ok = UploadTexture(true);
  SetPixelMemory(&foreign);
  FreePixels();
  SetPixelMemory(block);
  return ok;
}

bool TPictureIO::AttachFramebuffer(TFramebuffer* framebuffer) {
  if (!framebuffer) return false;
  ReleaseEntry(mTexture);
  auto* entry = new TTextureEntry();
  const int32_t width = framebuffer->GetWidth();
  const int32_t height = framebuffer->GetHeight();
  // A single piece maps the whole framebuffer one to one. It refers to the framebuffer itself and
  // has no page, hence the index -1.
  TTexturePiece piece;
  piece.sourceX1 = width;
  piece.sourceY1 = height;
  piece.pageX1 = width;
  piece.pageY1 = height;
  piece.pageIndex = -1;
  piece.framebuffer = framebuffer;
  entry->AddPiece(piece);
  entry->width = width;
  entry->height = height;
  mTexture = entry;
  const int32_t transparency = GetTransparency();
  const uint32_t color = static_cast<uint32_t>(GetTransparentColor());
  // Null pixels: the picture takes over only the framebuffer's size, and its transparency is set
  // again afterwards.
  Attach(nullptr, width, height, true, true, false);
  SetTransparency(transparency, color);
  return true;
}

void TPictureIO::ReleaseTexture() {
  // May block until a preloader thread has let go of the picture, so the caller must not hold a
  // lock that thread needs.
  if (TPreloadQueue* queue = GetPreloadQueue()) queue->Cancel(this);
  if (mTexture) {
    ReleaseEntry(mTexture);
    SetPreloadState(0);
  } else if (GetPreloadState() == 5) {
    // A cancelled job is over: the picture may be queued or loaded again.
    SetPreloadState(0);
  }
}

void TPictureIO::Unload() {
  // Comes first because it cancels the job; until then a thread may still be writing the pixels
  // freed below.
  ReleaseTexture();
  mLoadFailed = 0;
  SetSize(0, 0);
  // The wish to keep the texture whole is dropped here, while the hit mask wish, the additive flag
  // and the scale survive; set mKeepWhole again after unloading.
  mKeepWhole = 0;
  DropPixels();
}

uint32_t TPictureIO::GetTextureBytes() const { return mTexture ? mTexture->GetByteSize() : 0; }

// --- hit test and drawing ----------------------------------------------------------

bool TPictureIO::IsTransparentAt(const TPoint& point) const {
  // Without a mask no point counts as transparent, so the whole picture can be hit; the same
  // answer is given for points outside it.
  if (!mTexture || !mTexture->hitMask) return false;
  int32_t x = point.x;
  const int32_t y = point.y;
  // The mask is stored unmirrored: in a mirrored picture 100 wide, x = 10 looks up 89.
  if (IsMirrored()) x = mTexture->width - 1 - x;
  if (x < 0 || y < 0 || x >= mTexture->width || y >= mTexture->height) return false;
  // One bit stands for 4x4 texels, so a mask byte spans 32 texels of a row. The point (70, 9) is
  // in mask row 2, byte 2, and bit 17 % 8 = 1.
  const uint8_t byte =
      mTexture->hitMask[static_cast<size_t>(y / 4) * static_cast<size_t>(mTexture->hitMaskRowBytes) +
                        static_cast<size_t>(x / 32)];
  return ((byte >> ((x / 4) % 8)) & 1) != 0;
}

void TPictureIO::Draw(const TMatrix3& matrix, float alpha, const TColorBytes& color, float scale, TShader* shader) {
  TGraphicsInterface* renderer = GetGraphicsInterface();
  // The first draw loads the picture, which can mean reading the file here or waiting for a
  // preloader thread.
  if (!renderer || !EnsureLoaded(0)) return;
  const TPoint position = GetPosition();
  renderer->DrawScaledTexture(mTexture, matrix, static_cast<float>(position.x), static_cast<float>(position.y),
                              static_cast<float>(GetWidth()), scale, alpha, IsMirrored(), color, shader,
                              mAdditive != 0);
}

void TPictureIO::DrawToRect(const TRect& target, float alpha, const TColorBytes& color) {
  TGraphicsInterface* renderer = GetGraphicsInterface();
  if (!renderer || !EnsureLoaded(0)) return;
  // Stretches the whole picture to the target; the picture's own position plays no part.
  renderer->DrawTexture(mTexture, TMatrix3(), TRect(0, 0, GetWidth(), GetHeight()), static_cast<float>(target.x),
                        static_cast<float>(target.y), static_cast<float>(target.width),
                        static_cast<float>(target.height), alpha, IsMirrored(), color, nullptr, false);
}

void TPictureIO::DrawPart(const TRect& source, float alpha, const TColorBytes& color) {
  TGraphicsInterface* renderer = GetGraphicsInterface();
  if (!renderer || !EnsureLoaded(0)) return;
  const TPoint position = GetPosition();
  // Draws the part at its own size, with its top left corner at the picture's position.
  renderer->DrawTexture(mTexture, TMatrix3(), source, static_cast<float>(position.x),
                        static_cast<float>(position.y), static_cast<float>(source.width),
                        static_cast<float>(source.height), alpha, IsMirrored(), color, nullptr, false);
}

// --- reset -------------------------------------------------------------------------

void TPictureIO::ResetAll() {
  TLivePictures& live = LivePictures();
  TMutexLocker lock(live.mutex);
  const TPreloadQueue* queue = GetPreloadQueue();
  const bool resetStates = !GetGraphicsInterface() || (queue && queue->GetThreadCount() > 0);
  for (TPictureIO* picture : live.pictures) {
    // Lets pictures that failed be tried again at their next use.
    picture->mLoadFailed = 0;
    // EnsureLoaded gives up on a finished job that left no texture; back in state 0 the picture
    // can be loaded or queued again.
    if (resetStates && picture->GetPreloadState() == 5) {
      picture->SetPreloadState(0);
      picture->SetPixelMemory(nullptr);
    }
  }
  live.pictures.clear();
}

void ResetFailedPictures() { TPictureIO::ResetAll(); }

// --- screen captures -----------------------------------------------------------------

bool FillCapturedPicture(TPictureIO& picture, const uint8_t* rgb, int32_t width, int32_t height) {
  // The size is checked before the byte count is computed and reserved.
  if (!rgb || width <= 0 || height <= 0 || !IsPictureSizeAllowed(width, height, 3)) return false;
  const size_t row = static_cast<size_t>(width) * 3;
  auto* copy = static_cast<uint8_t*>(std::malloc(row * static_cast<size_t>(height)));
  if (!copy) {
    PEL_LOG_ERROR(u"Could not reserve memory (%d KB) for a screen capture.",
                  static_cast<int32_t>(row * static_cast<size_t>(height) / 1024));
    return false;
  }
  // The capture's rows come bottom row first; the picture keeps them in the
  // order every upload and writer takes.
  for (int32_t y = 0; y < height; ++y) {
    // With a height of 3, row 0 is copied from source row 2, row 1 from 1 and row 2 from 0.
    std::memcpy(copy + static_cast<size_t>(y) * row, rgb + static_cast<size_t>(height - 1 - y) * row, row);
  }
  // Must come before Attach, since it drops the pixels and resets the size.
  picture.Unload();
  picture.Attach(copy, width, height, false, true, false);
  return true;
}

// --- preload steps (preloader thread) --------------------------------------------------

TSize TPictureIO::ReadHeaderForPreload(const std::u16string& path) {
  if (GetPath() != path) SetPath(TCompactString(path));
  // Sides of -1 report a failure; 0 is a valid size and goes on to decoding.
  if (mLoadFailed || path.empty()) return TSize(-1, -1);
  // An open file means that the header was read before, so its result still holds.
  if (mFile) return TSize(GetWidth(), GetHeight());
  mFile = std::make_unique<TFile>();
  PEL_LOG_DEBUG(u"loading image '%s'", path.c_str());
  // On success the file and the format stay open, and ReadDataForPreload goes on with them.
  if (ReadHeader(*mFile, mFormat)) return TSize(GetWidth(), GetHeight());
  CloseFile();
  // The mark keeps later loads from trying the file again, and the live list lets ResetAll clear
  // it.
  mLoadFailed = 1;
  AddToLivePictures();
  return TSize(-1, -1);
}

bool TPictureIO::ReadDataForPreload(int32_t) {
  bool ok = false;
  // Needs the header step's open file and format, and the size it found, to create the pixels.
  if (mFormat && mFile && Create(true)) {
    ok = mFormat->Load(*mFile, *this);
    if (!ok) {
      mFormat->Close();
      LogError(DataError(), 1);
    }
  }
  // Closes the file after success and failure alike; after a failure the calling thread frees the
  // pixels.
  CloseFile();
  return ok;
}

void TPictureIO::CloseFile() {
  // The format is closed before the file it reads from. Both are reset, so further calls do
  // nothing.
  if (mFormat) {
    mFormat->Close();
    mFormat.reset();
  }
  if (mFile) {
    mFile->Close();
    mFile.reset();
  }
}
