/*
 * Loads a picture file into pixels and saves pixels back, choosing the decoder from one constant
 * table. A load opens the file, probes its kind, makes the format object, reads the header, sizes
 * the sprite, creates the pixel buffer and then decodes into it. This order is fixed, because the
 * buffer takes its size from the header and the decoder writes into the buffer. The format entry
 * points wrap a file or a memory block in a stream, so a decoder implements its two operations
 * only once.
 */
#include "media/pictures/PictureIO.h"

#include <cstring>
#include <iterator>

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "media/pictures/PictureGIF.h"
#include "media/pictures/PictureJPG.h"
#include "media/pictures/PicturePCX.h"
#include "media/pictures/PicturePNG.h"
#include "media/pictures/PictureSVG.h"
#include "media/pictures/PictureStream.h"
#include "media/pictures/PictureWebP.h"
#include "storage/File.h"
#include "storage/UnreadableGameFiles.h"

namespace {

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

// Only three letters count, so "webp" matches WEB, while "jpeg" does not match JPG. An extension
// shorter than three letters matches nothing.
bool ExtensionStartsWith(std::u16string_view extension, const char* prefix) {
  for (size_t i = 0; i < 3; ++i)
    if (i >= extension.size() || UpperAscii(extension[i]) != static_cast<char16_t>(prefix[i]))
      return false;
  return true;
}

bool IsWebPSignature(const uint8_t* magic) { return std::memcmp(magic, "RIFF", 4) == 0; }
// "\x89PNG": the three letters decide.
bool IsPngSignature(const uint8_t* magic) { return std::memcmp(magic + 1, "PNG", 3) == 0; }

// Gives each format class a plain function with the same signature, so that a table row can hold
// its address.
template <typename T>
std::unique_ptr<TPictureFormat> Make() {
  return std::make_unique<T>();
}

// The formats, in the order the probe compares extensions. Signatures are
// tested first (they exclude each other); only PNG and WebP decipher the
// header words of marked package entries, and only they save.
constexpr TPictureFormatRow kFormats[] = {
    {TPictureKind::kPNG, "PNG", "PNG", IsPngSignature, Make<TPicturePNG>, true, true},
    {TPictureKind::kWebP, "WebP", "WEB", IsWebPSignature, Make<TPictureWebP>, true, true},
    {TPictureKind::kJPEG, "JPEG", "JPG", nullptr, Make<TPictureJPG>, false, false},
    {TPictureKind::kGIF, "GIF", "GIF", nullptr, Make<TPictureGIF>, false, false},
    {TPictureKind::kPCX, "PCX", "PCX", nullptr, Make<TPicturePCX>, false, false},
    {TPictureKind::kSVG, "SVG", "SVG", nullptr, Make<TPictureSVG>, false, false},
};

}  // namespace

// The rows are static constants, so the pointer stays valid for the whole run.
const TPictureFormatRow* PictureFormatRows(size_t& count) {
  count = std::size(kFormats);
  return kFormats;
}

const TPictureFormatRow* FindPictureFormatRow(TPictureKind kind) {
  for (const TPictureFormatRow& row : kFormats)
    if (row.kind == kind) return &row;
  return nullptr;
}

const char* GetPictureKindName(TPictureKind kind) {
  const TPictureFormatRow* row = FindPictureFormatRow(kind);
  return row ? row->name : "none";
}

std::unique_ptr<TPictureFormat> MakePictureFormat(TPictureKind kind) {
  const TPictureFormatRow* row = FindPictureFormatRow(kind);
  return row ? row->make() : nullptr;
}

// ---- the format interface over the picture stream ----

TPictureFormat::TPictureFormat(TPictureKind kind) : mKind(kind) {}
// Defined here because the header only declares TPictureStream, and deleting the owned stream
// needs the complete type.
TPictureFormat::~TPictureFormat() = default;

bool TPictureFormat::Close() {
  mStream.reset();
  return true;
}

// The default for formats that cannot save.
bool TPictureFormat::Save(const std::u16string&, const TPictureMEM&, int32_t, int32_t, int32_t,
                          bool) {
  return false;
}

// Deciphering needs both the format's row and the file's own mark. The stream is stored before the
// virtual call, because a decoder may keep a pointer to it for the decode; it stays until Close
// even when the header is refused.
bool TPictureFormat::ReadHeader(TFile& file, int32_t& width, int32_t& height) {
  const TPictureFormatRow* row = FindPictureFormatRow(mKind);
  mStream = std::make_unique<TPictureStream>(file, row && row->decipherHeader && file.IsHeaderEnciphered());
  return ReadStreamHeader(*mStream, width, height);
}

bool TPictureFormat::ReadHeaderFromMemory(const uint8_t* data, size_t size, int32_t& width,
                                          int32_t& height) {
  mStream = std::make_unique<TPictureStream>(data, size, u"memory");
  return ReadStreamHeader(*mStream, width, height);
}

bool TPictureFormat::Load(TFile& file, TPictureMEM& picture) {
  // The header's stream is reused when it reads this same file. Otherwise a new one is made with
  // the same deciphering rule, so a decoder must seek to its data rather than rely on the position
  // the header read left.
  if (!mStream || !mStream->Reads(file)) {
    const TPictureFormatRow* row = FindPictureFormatRow(mKind);
    mStream = std::make_unique<TPictureStream>(file, row && row->decipherHeader && file.IsHeaderEnciphered());
  }
  return DecodeStream(*mStream, picture);
}

bool TPictureFormat::DecodeFromMemory(TPictureMEM& picture) {
  // Refuses when no header was read, or when the last one came from a file.
  if (!mStream || !mStream->IsMemory()) return false;
  return DecodeStream(*mStream, picture);
}

// ---- the probe ----

bool TPictureIO::CreateFormat(TFile& file, std::u16string_view extension,
                              std::unique_ptr<TPictureFormat>& format) {
  // When no kind fits, this resets the caller's pointer to null.
  format = MakePictureFormat(ProbeKind(file, extension));
  return format != nullptr;
}

TPictureKind TPictureIO::ProbeKind(TFile& file, std::u16string_view extension) {
  file.Seek(0, ESeekOrigin::Start);
  uint8_t magic[4] = {};
  if (file.GetLength() > 4 && file.Read(magic, 4) == 4) {
    // Content wins over the name: a PNG file called "a.jpg" is decoded as PNG. The extension
    // decides only when no signature matches.
    for (const TPictureFormatRow& row : kFormats)
      if (row.hasSignature && row.hasSignature(magic)) return row.kind;
  }
  for (const TPictureFormatRow& row : kFormats)
    if (ExtensionStartsWith(extension, row.extension)) return row.kind;
  return TPictureKind::kNone;
}

TError TPictureIO::HeaderError(EErrorCode code) const {
  return TError(code, FormatString(u"Error reading header from image %s", GetFileNameFromPath(GetPath()).c_str()));
}

TError TPictureIO::DataError() const {
  return TError(EErrorCode::Corrupt,
                FormatString(u"Error reading data from image %s", GetFileNameFromPath(GetPath()).c_str()));
}

TResult<void> TPictureIO::TryReadHeader(TFile& file, std::unique_ptr<TPictureFormat>& format) {
  const std::u16string path = GetPath();
  // Each failure goes through here, so the path is reported as unreadable before the error is
  // returned. The file and the format are left as they are for the caller to close.
  const auto unreadable = [&](EErrorCode code) {
    ReportUnreadableGameFile(path);
    return HeaderError(code);
  };
  // The file layer logs a file it cannot open.
  if (!file.Open(path)) return unreadable(EErrorCode::NotFound);
  if (!CreateFormat(file, GetFileExtension(path), format)) return unreadable(EErrorCode::Unsupported);
  int32_t width = 0;
  int32_t height = 0;
  // The format logs what it did not understand.
  if (!format->ReadHeader(file, width, height)) return unreadable(EErrorCode::BadFormat);
  SetAlpha(true);
  // A transparency mode set before loading, such as a colour key, is kept.
  if (GetTransparency() == eTransparencyUndefined) SetTransparency(eTransparencyAlpha, 0);
  // The scaled size is truncated: 101 at scale 0.5 gives 50. Other formats must keep the header's
  // size, since a decoder may refuse a picture of any other size, as the GIF decoder does.
  if (format->GetKind() == TPictureKind::kSVG && mScale != 1.0f) {
    width = static_cast<int32_t>(static_cast<float>(width) * mScale);
    height = static_cast<int32_t>(static_cast<float>(height) * mScale);
  }
  SetSize(width, height);
  return Success();
}

bool TPictureIO::ReadHeader(TFile& file, std::unique_ptr<TPictureFormat>& format) {
  return TryReadHeader(file, format).Ok();
}

TResult<void> TPictureIO::TryReadImage() {
  TFile file;
  const std::u16string path = GetPath();
  if (!path.empty()) PEL_LOG_DEBUG(u"loading image '%s'", path.c_str());
  std::unique_ptr<TPictureFormat> format;
  TResult<void> result = TryReadHeader(file, format);
  // Create relies on the size that TryReadHeader has just set. A failure here is not reported as
  // an unreadable file, as the fault is not in the file.
  if (result && !Create(true)) {
    // Picture memory said why (a size beyond its limit).
    result = TError(EErrorCode::TooLarge, u"");
  } else if (result && !format->Load(file, *this)) {
    // The format is closed again below, so a format's Close must bear a second call.
    format->Close();
    ReportUnreadableGameFile(path);
    result = DataError();
  }
  // The format is null when the open or the probe failed. It is closed before the file because its
  // stream reads from that file.
  if (format) format->Close();
  file.Close();
  return result;
}

bool TPictureIO::ReadImage() {
  TResult<void> result = TryReadImage();
  if (!result) LogError(result.Error(), 1);
  return result.Ok();
}

// Works on a fresh format object without any header read, so a format's Save must not depend on
// decoding state.
bool TPictureIO::SaveToFile(const std::u16string& path, bool asWebP) {
  std::unique_ptr<TPictureFormat> format =
      MakePictureFormat(asWebP ? TPictureKind::kWebP : TPictureKind::kPNG);
  if (!format) return false;
  const bool saved = SaveWithFormat(*format, path);
  format->Close();
  return saved;
}

bool TPictureIO::SaveWithFormat(TPictureFormat& format, const std::u16string& path) {
  return format.Save(path, *this, GetPixelWidth(), GetPixelHeight(), GetBytesPerTexel(), HasAlpha());
}
