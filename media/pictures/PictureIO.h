// TPictureIO: the picture of the engine, a sprite description with decoded
// pixels and a texture entry. PictureIO.cpp holds the file side: the format
// probe, reading a picture's header (its size), decoding it in one go on the
// calling thread, and saving the pixels as PNG or WebP. PictureTexture.cpp
// holds loading on demand, the texture (shared through the sprite cache by
// the cache key), the hit test and drawing; PicturePreload.cpp the
// background decoding.
//
// Threads: main thread, except the two preload steps and the preload state
// (read and written under one process-wide picture-state mutex), which a
// preloader thread uses on a picture it has taken.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/Error.h"
#include "foundation/VectorMath.h"

#include "media/pictures/PictureFormat.h"
#include "media/pictures/PictureMem.h"
#include "storage/File.h"

class TFramebuffer;
class TPicturePreloader;
class TShader;
class TTextureEntry;
struct TColorBytes;

// A new format object of the kind; null for kNone.
std::unique_ptr<TPictureFormat> MakePictureFormat(TPictureKind kind);

class TPictureIO : public TPictureMEM {
 public:
  TPictureIO() = default;
  explicit TPictureIO(const TSprite& sprite, bool hitMask = false)
      : TPictureMEM(sprite), mHitMaskWanted(hitMask ? 1 : 0) {}
  // A copy takes the description, its own copy of the pixels and one more
  // reference to the texture entry; never a file, format or preload job.
  TPictureIO(const TPictureIO& other);
  TPictureIO& operator=(const TPictureIO& other);
  ~TPictureIO() override;

  // Nothing happens for an equal description; otherwise Unload, then copy.
  void Assign(const TSprite& other) override;

  // Loading on the calling thread. Mode 0 reads and uploads (a cached
  // texture is reused), 1 also keeps the pixels, 2 only reads the pixels
  // (in the main block, valid until the next main-thread decode).
  bool LoadFromFile(const std::u16string& path, int32_t mode);
  // Makes sure the picture has a texture: loads it now, or waits for the
  // preloader that has it (uploading every finished picture meanwhile).
  bool EnsureLoaded(int32_t mode);
  bool ReadSize();

  // Texture memory.
  bool TryCachedTexture();
  bool UploadTexture(bool keepPixels);
  bool UploadBuffer(uint8_t* pixels, int32_t width, int32_t height, int32_t bytesPerTexel);
  bool AttachFramebuffer(TFramebuffer* framebuffer);
  void Unload();
  void ReleaseTexture();
  TTextureEntry* GetTextureEntry() const { return mTexture; }
  // Asks for what a draw reads (position, size, flags, texture) to be
  // brought into the cache before it is drawn: a hint that changes nothing.
  void PrefetchForDraw() const {
    __builtin_prefetch(this);
    __builtin_prefetch(reinterpret_cast<const char*>(this) + 64);
    __builtin_prefetch(&mTexture);
    __builtin_prefetch(&mAdditive);
  }
  uint32_t GetTextureBytes() const;
  std::u16string GetCacheKey() const;
  static void SetFileTimeInCacheKey(bool on);

  // True where the hit mask marks the point transparent (mirrored pictures
  // test width - 1 - x); false without a texture or a mask.
  bool IsTransparentAt(const TPoint& point) const;

  // Drawing; each loads the picture first and draws nothing without a
  // texture.
  void Draw(const TMatrix3& matrix, float alpha, const TColorBytes& color, float scale, TShader* shader);
  void DrawToRect(const TRect& target, float alpha, const TColorBytes& color);
  void DrawPart(const TRect& source, float alpha, const TColorBytes& color);

  // Failed pictures may be tried again; finished preload states go back to
  // 0. Called, through ResetFailedPictures, when a package container that
  // had failed can be read again.
  static void ResetAll();

  // Background preloading (the preloader threads call the three steps).
  // Width and height -1 when there is no header.
  TSize ReadHeaderForPreload(const std::u16string& path);
  bool ReadDataForPreload(int32_t profilerId);
  void CloseFile();
  int32_t GetPreloadState() const;
  void SetPreloadState(int32_t state);
  TPicturePreloader* GetPreloader() const { return mPreloader; }
  void SetPreloader(TPicturePreloader* preloader) { mPreloader = preloader; }
  int32_t GetPreloadPriority() const { return mPreloadPriority; }
  void SetPreloadPriority(int32_t priority) { mPreloadPriority = priority; }
  bool IsCancelRequested() const { return mCancelRequested.load(std::memory_order_acquire) != 0; }
  void RequestCancel() { mCancelRequested.store(1, std::memory_order_release); }

  bool HasFailed() const { return mLoadFailed != 0; }
  void SetFailed(bool failed) { mLoadFailed = failed ? 1 : 0; }
  bool GetKeepWhole() const { return mKeepWhole != 0; }
  void SetKeepWhole(bool keep) { mKeepWhole = keep ? 1 : 0; }
  bool GetAdditive() const { return mAdditive != 0; }
  void SetAdditive(bool additive) { mAdditive = additive ? 1 : 0; }
  bool GetHitMaskWanted() const { return mHitMaskWanted != 0; }

  // The format for an open file: "RIFF" at the start gives WebP, "PNG" in
  // bytes 1..3 gives PNG (files longer than 4 bytes only); otherwise the
  // first three letters of the extension, in any case: PNG, WEB, JPG, GIF,
  // PCX, SVG. False when none fits. The file is left where the probe
  // stopped.
  static bool CreateFormat(TFile& file, std::u16string_view extension,
                           std::unique_ptr<TPictureFormat>& format);
  // The kind CreateFormat chooses (kNone when no format fits).
  static TPictureKind ProbeKind(TFile& file, std::u16string_view extension);

  // Opens the sprite's path (a file on disk or a package key), probes it and
  // reads the size into the sprite; sets the alpha bit and turns transparency
  // -1 into 2. SVG sizes are multiplied by the scale. The caller keeps the
  // file and the format (Close it before deleting). The error is "Error
  // reading header from image %s" with the file name, coded NotFound (the
  // file did not open), Unsupported (no format claims it) or BadFormat (the
  // format refused the header); it is not logged here.
  [[nodiscard]] TResult<void> TryReadHeader(TFile& file, std::unique_ptr<TPictureFormat>& format);
  [[nodiscard]] bool ReadHeader(TFile& file, std::unique_ptr<TPictureFormat>& format);
  // Header and pixels on the calling thread, 4 bytes per texel. Errors: those
  // of TryReadHeader, TooLarge (no text: picture memory logs its refusal) and
  // Corrupt "Error reading data from image %s" (the decoder failed).
  [[nodiscard]] TResult<void> TryReadImage();
  // TryReadImage with its error logged as a warning; false on failure.
  [[nodiscard]] bool ReadImage();

  // Saves as WebP when asked, else as PNG, with the pixel size, texel size
  // and the alpha bit of the flags.
  [[nodiscard]] bool SaveToFile(const std::u16string& path, bool asWebP);
  [[nodiscard]] bool SaveWithFormat(TPictureFormat& format, const std::u16string& path);

  // SVG pictures are rasterised at this scale; other pictures are scaled
  // when they are drawn.
  float GetScale() const { return mScale; }
  void SetScale(float scale) { mScale = scale; }

 private:
  TError HeaderError(EErrorCode code) const;
  TError DataError() const;
  void DropPixels();
  void AddToLivePictures();

  std::unique_ptr<TFile> mFile;
  std::unique_ptr<TPictureFormat> mFormat;
  TTextureEntry* mTexture = nullptr;
  uint8_t mLoadFailed = 0;
  uint8_t mHitMaskWanted = 0;
  int32_t mPreloadPriority = -1;
  int32_t mPreloadState = 0;  // under the picture-state mutex
  TPicturePreloader* mPreloader = nullptr;
  uint8_t mKeepWhole = 0;
  std::atomic<uint8_t> mCancelRequested{0};
  uint8_t mAdditive = 0;
  float mScale = 1.0f;
};

// The container layer's recovered hook (installed in the services record by
// the shell): every picture whose load failed is loaded again when asked.
void ResetFailedPictures();

// The renderer's capture hook (installed in the services record by the
// shell): the picture is unloaded and takes a copy of a screen capture of
// width x height (`rgb`: 3 bytes per pixel, red first, rows from the bottom
// row up), stored top-down in memory of its own, without alpha. False, the
// picture untouched, for an empty capture or when the memory cannot be had.
bool FillCapturedPicture(TPictureIO& picture, const uint8_t* rgb, int32_t width, int32_t height);

// The main thread's pixel block: main-thread decodes go to its offset 0.
TTextureMemoryBlock& GetMainPictureBlock();

