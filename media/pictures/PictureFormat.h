// TPictureFormat: the interface every picture file format implements. One
// object decodes one picture: ReadHeader (which may keep state such as a
// palette, a parsed document or the libpng structures), then Load into a
// picture whose buffer was created for the header's size, then Close. The
// object is used by one thread from creation to deletion and shares nothing
// with other objects, so preloader threads decode in parallel.
//
// Every format also reads from a memory block (ReadHeaderFromMemory, then
// DecodeFromMemory): the Lua host loads PNG and WebP that way, and the
// fuzzing drivers feed every format through it. A decoder refuses in its
// header step any size beyond the picture-memory limit (PictureMem.h) and
// never writes outside the picture it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TFile;
class TPictureMEM;

enum class TPictureKind : int32_t {
  kNone = 0,
  kJPEG = 1,
  kPCX = 2,
  kPNG = 3,
  kGIF = 4,
  kWebP = 5,
  kSVG = 6,
};

// The kind's name for tools and messages ("PNG", "WebP", ...).
const char* GetPictureKindName(TPictureKind kind);

class TPictureFormat {
 public:
  explicit TPictureFormat(TPictureKind kind) : mKind(kind) {}
  virtual ~TPictureFormat() = default;
  TPictureFormat(const TPictureFormat&) = delete;
  TPictureFormat& operator=(const TPictureFormat&) = delete;

  // Reads the size of the open file's picture (positioning the file
  // itself); true when the header was understood.
  [[nodiscard]] virtual bool ReadHeader(TFile& file, int32_t& width, int32_t& height) = 0;
  // The same over a block that stays valid until DecodeFromMemory ends.
  [[nodiscard]] virtual bool ReadHeaderFromMemory(const uint8_t* data, size_t size, int32_t& width,
                                                  int32_t& height);
  [[nodiscard]] virtual bool DecodeFromMemory(TPictureMEM& picture);
  // Decodes into the picture's buffer (created for the header's size) after
  // ReadHeader on the same file.
  [[nodiscard]] virtual bool Load(TFile& file, TPictureMEM& picture) = 0;
  // Releases what the decoder still holds.
  virtual bool Close() = 0;
  // Writes the picture; only PNG and WebP save.
  [[nodiscard]] virtual bool Save(const std::u16string& path, const TPictureMEM& picture,
                                  int32_t width, int32_t height, int32_t bytesPerTexel,
                                  bool hasAlpha);

  TPictureKind GetKind() const { return mKind; }

 private:
  TPictureKind mKind;
};
