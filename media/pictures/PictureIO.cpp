#include "media/pictures/PictureIO.h"

#include <cstring>

#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "media/pictures/PictureGIF.h"
#include "media/pictures/PictureJPG.h"
#include "media/pictures/PicturePCX.h"
#include "media/pictures/PicturePNG.h"
#include "media/pictures/PictureSVG.h"
#include "media/pictures/PictureWebP.h"
#include "storage/File.h"

namespace {

char16_t UpperAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool ExtensionStartsWith(std::u16string_view extension, const char* prefix) {
  for (size_t i = 0; i < 3; ++i)
    if (i >= extension.size() || UpperAscii(extension[i]) != static_cast<char16_t>(prefix[i]))
      return false;
  return true;
}

}  // namespace

const char* GetPictureKindName(TPictureKind kind) {
  switch (kind) {
    case TPictureKind::kJPEG: return "JPEG";
    case TPictureKind::kPCX: return "PCX";
    case TPictureKind::kPNG: return "PNG";
    case TPictureKind::kGIF: return "GIF";
    case TPictureKind::kWebP: return "WebP";
    case TPictureKind::kSVG: return "SVG";
    case TPictureKind::kNone: break;
  }
  return "none";
}

bool TPictureFormat::ReadHeaderFromMemory(const uint8_t*, size_t, int32_t&, int32_t&) {
  return false;
}
bool TPictureFormat::DecodeFromMemory(TPictureMEM&) { return false; }
bool TPictureFormat::Save(const std::u16string&, const TPictureMEM&, int32_t, int32_t, int32_t,
                          bool) {
  return false;
}

std::unique_ptr<TPictureFormat> MakePictureFormat(TPictureKind kind) {
  switch (kind) {
    case TPictureKind::kJPEG: return std::make_unique<TPictureJPG>();
    case TPictureKind::kPCX: return std::make_unique<TPicturePCX>();
    case TPictureKind::kPNG: return std::make_unique<TPicturePNG>();
    case TPictureKind::kGIF: return std::make_unique<TPictureGIF>();
    case TPictureKind::kWebP: return std::make_unique<TPictureWebP>();
    case TPictureKind::kSVG: return std::make_unique<TPictureSVG>();
    case TPictureKind::kNone: break;
  }
  return nullptr;
}

bool TPictureIO::CreateFormat(TFile& file, std::u16string_view extension,
                              std::unique_ptr<TPictureFormat>& format) {
  format = MakePictureFormat(ProbeKind(file, extension));
  return format != nullptr;
}

TPictureKind TPictureIO::ProbeKind(TFile& file, std::u16string_view extension) {
  file.Seek(0, ESeekOrigin::Start);
  TPictureKind kind = TPictureKind::kNone;
  uint8_t magic[4] = {};
  if (file.GetLength() > 4 && file.Read(magic, 4) == 4) {
    if (std::memcmp(magic, "RIFF", 4) == 0)
      kind = TPictureKind::kWebP;
    else if (!(magic[0] == 'R' && magic[1] == 'I') && std::memcmp(magic + 1, "PNG", 3) == 0)
      kind = TPictureKind::kPNG;
  }
  if (kind == TPictureKind::kNone) {
    static const struct {
      const char* prefix;
      TPictureKind kind;
    } kExtensions[] = {{"PNG", TPictureKind::kPNG}, {"WEB", TPictureKind::kWebP},
                       {"JPG", TPictureKind::kJPEG}, {"GIF", TPictureKind::kGIF},
                       {"PCX", TPictureKind::kPCX}, {"SVG", TPictureKind::kSVG}};
    for (const auto& e : kExtensions) {
      if (ExtensionStartsWith(extension, e.prefix)) {
        kind = e.kind;
        break;
      }
    }
  }
  return kind;
}

bool TPictureIO::ReadHeader(TFile& file, std::unique_ptr<TPictureFormat>& format) {
  const std::u16string path = GetPath();
  if (!file.Open(path)) return false;
  if (!CreateFormat(file, GetFileExtension(path), format)) return false;
  int32_t width = 0;
  int32_t height = 0;
  if (!format->ReadHeader(file, width, height)) return false;
  SetAlpha(true);
  if (GetTransparency() == eTransparencyUndefined) SetTransparency(eTransparencyAlpha, 0);
  if (format->GetKind() == TPictureKind::kSVG && mScale != 1.0f) {
    width = static_cast<int32_t>(static_cast<float>(width) * mScale);
    height = static_cast<int32_t>(static_cast<float>(height) * mScale);
  }
  SetSize(width, height);
  return true;
}

bool TPictureIO::ReadImage() {
  TFile file;
  const std::u16string path = GetPath();
  if (!path.empty()) PEL_LOG_DEBUG(u"loading image '%s'", path.c_str());
  std::unique_ptr<TPictureFormat> format;
  bool ok = ReadHeader(file, format);
  if (!ok) {
    const std::u16string name = GetFileNameFromPath(path);
    PEL_LOG_WARNING(u"Error reading header from image %s", name.c_str());
  } else if (!Create(true)) {
    ok = false;
  } else if (!format->Load(file, *this)) {
    format->Close();
    const std::u16string name = GetFileNameFromPath(path);
    PEL_LOG_WARNING(u"Error reading data from image %s", name.c_str());
    ok = false;
  }
  if (format) format->Close();
  file.Close();
  return ok;
}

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
