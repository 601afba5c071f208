// Shader archives and blobs: the input read as an archive text and as a
// "PNCBIN" blob, and every language's records looked up in what came out.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "graphicslib/ShaderArchive.h"

namespace {

void ReadEveryRecord(std::string_view archive) {
  for (const char* language : {"glsl", "hlsl3", "hlsl4", "pssl"}) {
    for (const char* stage : {"vs", "ps"}) {
      ShaderProgramDesc program;
      if (!ReadShaderRecord(archive, "fuzz.bin", language, stage, program)) continue;
      fuzz::Check(program.payload.size() <= archive.size(), "a payload comes from the archive");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const std::string_view text = fuzz::Bytes(data, size);
  ReadEveryRecord(text);
  const std::string decoded = DecodeShaderBlob(text);
  if (!decoded.empty()) ReadEveryRecord(decoded);
  return 0;
}
