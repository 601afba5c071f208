// peltool picture IN OUT [--mode 0|1|2] [--scale S] [--raw] [--name NAME]
//                [--package PACKAGE] [--password TEXT]
//
// Decodes a picture through the player's own picture classes: the format
// probe, the header and the image in the given transparency mode (default 2,
// as game sprites load), then scales it when asked (SVG pictures are
// rasterised at the scale, others go through ScaleFrom) and writes it as PNG
// with the player's PNG writer, or with --raw the texel bytes as held in
// memory (RGBA, top-down, premultiplied where the mode premultiplies).
// Prints "WIDTHxHEIGHT transparency=T format=F" for what was written.
//
// IN is a file, or with --package a container key or an entry index of the
// package; an index needs --name, the entry's file name (its extension picks
// the format when the signature does not, its base name keys an enciphered
// picture header). A picture that cannot be read exits 1 with the reader's
// log line on standard error and writes nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Command.h"
#include "foundation/File.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "media/pictures/PictureIO.h"
#include "storage/ComposedFile.h"
#include "storage/ComposedFileKey.h"
#include "storage/Containers.h"
#include "storage/File.h"

namespace {

bool IsIndex(const std::string& text) {
  if (text.empty() || text.size() > 5) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool ParseScale(const std::string& text, float& scale) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(value > 0) || value > 100) return false;
  scale = static_cast<float>(value);
  return true;
}

// The picture's path: the file, or the key of the package entry.
bool PicturePath(const std::string& in, const std::string& package, const std::string& password,
                 const std::string& name, std::u16string& path) {
  if (package.empty()) {
    path = EnginePathArgument(in);
    return true;
  }
  if (!OpenMainContainer(EnginePathArgument(package), FromUtf8(password))) {
    std::fprintf(stderr, "peltool: cannot open the package %s\n", package.c_str());
    return false;
  }
  ComposedFileKey key;
  if (ParseComposedFileKey(FromUtf8(in), key)) {
    path = FromUtf8(in);
    return true;
  }
  if (!IsIndex(in) || name.empty()) {
    std::fprintf(stderr, "peltool: with --package, IN is a key or an entry index with --name\n");
    return false;
  }
  std::u16string suffix;
  GetMainContainer().MakeKey(suffix, u"", std::atoi(in.c_str()));
  path = EnginePathArgument(name) + suffix;
  return true;
}

bool WriteRaw(const std::u16string& path, const TPictureMEM& picture) {
  wxFile file;
  if (!file.OpenWithMode(path, u"wb")) return false;
  for (int32_t y = 0; y < picture.GetPixelHeight(); ++y) {
    const uint32_t bytes = static_cast<uint32_t>(picture.GetRowBytes());
    if (file.Write(picture.GetRow(y), bytes) != bytes) return false;
  }
  return file.Flush();
}

int RunPicture(const PeltoolArgs& arguments) {
  PeltoolArgs args = arguments;
  std::string modeText = "2", scaleText = "1", name, password, package;
  TakeOption(args, "--mode", modeText);
  TakeOption(args, "--scale", scaleText);
  TakeOption(args, "--name", name);
  TakeOption(args, "--password", password);
  TakeOption(args, "--package", package);
  const bool raw = TakeFlag(args, "--raw");
  float scale = 1.0f;
  if (args.size() != 2 || modeText.size() != 1 || modeText[0] < '0' || modeText[0] > '2' ||
      !ParseScale(scaleText, scale)) {
    std::fprintf(stderr,
                 "usage: peltool picture IN OUT [--mode 0|1|2] [--scale S] [--raw] [--name NAME] "
                 "[--package PACKAGE] [--password TEXT]\n");
    return 2;
  }
  std::FILE* out = SeparateOutputStreamFromLog();
  if (!out) return 1;
  SetLogLevel(1);

  std::u16string path;
  if (!PicturePath(args[0], package, password, name, path)) return 1;
  TPictureIO picture;
  picture.SetPath(TCompactString(path));
  picture.SetTransparency(modeText[0] - '0', 0);
  TPictureKind kind = TPictureKind::kNone;
  {
    TFile probe;
    if (probe.Open(path)) kind = TPictureIO::ProbeKind(probe, GetFileExtension(path));
  }
  if (kind == TPictureKind::kSVG) picture.SetScale(scale);
  if (!picture.ReadImage()) return 1;

  TPictureIO* result = &picture;
  TPictureIO scaled;
  if (scale != 1.0f && kind != TPictureKind::kSVG) {
    const TSize size(std::max(1, static_cast<int32_t>(std::lround(picture.GetPixelWidth() * scale))),
                     std::max(1, static_cast<int32_t>(std::lround(picture.GetPixelHeight() * scale))));
    if (!scaled.ScaleFrom(picture, size, true, false)) return 1;
    result = &scaled;
  }
  const std::u16string target = EnginePathArgument(args[1]);
  const bool written = raw ? WriteRaw(target, *result) : result->SaveToFile(target, false);
  if (!written) {
    std::fprintf(stderr, "peltool: cannot write %s\n", args[1].c_str());
    return 1;
  }
  std::fprintf(out, "%dx%d transparency=%d format=%s\n", result->GetPixelWidth(),
               result->GetPixelHeight(), result->GetTransparency(), GetPictureKindName(kind));
  std::fflush(out);
  return 0;
}

PeltoolCommand pictureCommand{
    "picture",
    "IN OUT [--mode 0|1|2] [--scale S] [--raw] [--name NAME] [--package PACKAGE] [--password TEXT]",
    RunPicture};

}  // namespace
