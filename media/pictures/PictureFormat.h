// TPictureFormat: the interface every picture file format implements: a
// header read and a decode over the picture's stream (PictureStream.h), which
// covers files, package entries and memory blocks alike. One object decodes
// one picture: ReadHeader (which may keep state such as a palette, a parsed
// document or the libpng structures), then Load into a picture whose buffer
// was created for the header's size, then Close. The object owns the stream
// from the header read to Close; it is used by one thread from creation to
// deletion and shares nothing with other objects, so preloader threads
// decode in parallel.
//
// Memory blocks go through the same two operations (ReadHeaderFromMemory,
// then DecodeFromMemory): the Lua host loads PNG and WebP that way, and the
// fuzzing drivers feed every format through it. A decoder refuses in its
// header step any size beyond the picture-memory limit (PictureMem.h) and
// never writes outside the picture it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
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

class TPictureFormat;
class TPictureStream;

// One row per format: the table of PictureIO.cpp is the one place that
// lists the formats, their names, how the probe knows them and what they
// can do.
struct TPictureFormatRow {
  TPictureKind kind;
  const char* name;       // "PNG", "WebP", ... for tools and messages
  const char* extension;  // the first three letters of the extension, upper case
  // True for a file whose first four bytes are the format's signature;
  // null for formats probed by extension alone.
  bool (*hasSignature)(const uint8_t* magic);
  std::unique_ptr<TPictureFormat> (*make)();
  // Package entries marked header-enciphered are deciphered for this format.
  bool decipherHeader;
  bool saves;
};

// The rows in probe order (the extension comparison goes down the table).
const TPictureFormatRow* PictureFormatRows(size_t& count);
// The row of a kind; null for kNone.
const TPictureFormatRow* FindPictureFormatRow(TPictureKind kind);

class TPictureFormat {
 public:
  explicit TPictureFormat(TPictureKind kind);
  virtual ~TPictureFormat();
  TPictureFormat(const TPictureFormat&) = delete;
  TPictureFormat& operator=(const TPictureFormat&) = delete;

  // What a format implements: the header read over the picture's stream
  // (from its first byte; true when the header was understood), and the
  // decode into a picture whose buffer was created for the header's size,
  // over the same stream after the header read. A decoder may tell a memory
  // block (the Lua host's bytes) from a file by the stream.
  [[nodiscard]] virtual bool ReadStreamHeader(TPictureStream& stream, int32_t& width, int32_t& height) = 0;
  [[nodiscard]] virtual bool DecodeStream(TPictureStream& stream, TPictureMEM& picture) = 0;
  // Releases what the decoder still holds, the stream too. A format that
  // holds more calls this base after releasing its own.
  virtual bool Close();
  // Writes the picture; only PNG and WebP save.
  [[nodiscard]] virtual bool Save(const std::u16string& path, const TPictureMEM& picture,
                                  int32_t width, int32_t height, int32_t bytesPerTexel,
                                  bool hasAlpha);

  // The entry points, the same for every format: each makes the stream (over
  // the open file, deciphering the header where the format's row says so,
  // or over a block that stays valid until the decode ends) and runs the two
  // operations above on it.
  [[nodiscard]] bool ReadHeader(TFile& file, int32_t& width, int32_t& height);
  [[nodiscard]] bool ReadHeaderFromMemory(const uint8_t* data, size_t size, int32_t& width,
                                          int32_t& height);
  // After ReadHeader on the same file.
  [[nodiscard]] bool Load(TFile& file, TPictureMEM& picture);
  // After ReadHeaderFromMemory.
  [[nodiscard]] bool DecodeFromMemory(TPictureMEM& picture);

  TPictureKind GetKind() const { return mKind; }

 private:
  TPictureKind mKind;
  std::unique_ptr<TPictureStream> mStream;
};
