// Shader archives and blobs: the input read as an archive text and as a
// "PNCBIN" blob, every language's records looked up in what came out, and the
// Direct3D records' uniform tables and constant blocks built and written.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "graphicslib/ShaderArchive.h"
#include "graphicslib/ShaderConstantBuffer.h"

namespace {

// The constant blocks of a Direct3D shader, filled from one language's records.
class TFuzzConstantShader final : public TShaderConstantBuffer {
 public:
  explicit TFuzzConstantShader(const char* language) : mLanguage(language) {}
  bool LoadByName(const char*) override { return false; }
  bool LoadFromArchive(const std::string& archive, const char* name) override {
    ShaderProgramDesc pixel;
    ShaderProgramDesc vertex;
    if (!ReadShaderRecord(archive, name, mLanguage, "ps", pixel) ||
        !ReadShaderRecord(archive, name, mLanguage, "vs", vertex))
      return false;
    FillTables(pixel, vertex);
    fuzz::Check(PixelConstants().size() <= 65536 && VertexConstants().size() <= 65536, "blocks are held to 64 KiB");
    float matrices[16 * 4] = {1.0f};
    for (const TShaderUniformDesc& u : pixel.uniforms) SetVec4(u.name.c_str(), 1.0f, 2.0f, 3.0f, 4.0f);
    for (const TShaderUniformDesc& u : vertex.uniforms) {
      SetMat4(u.name.c_str(), matrices);
      const size_t bracket = u.name.find('[');
      if (bracket != std::string::npos) SetMat4Array(u.name.substr(0, bracket).c_str(), 4, matrices);
    }
    return true;
  }
  void Use() override {}
  bool IsLoaded() const override { return false; }

 private:
  const char* mLanguage;
};

void ReadEveryRecord(std::string_view archive) {
  for (const char* language : {"glsl", "hlsl3", "hlsl4", "pssl"}) {
    for (const char* stage : {"vs", "ps"}) {
      ShaderProgramDesc program;
      if (!ReadShaderRecord(archive, "fuzz.bin", language, stage, program)) continue;
      fuzz::Check(program.payload.size() <= archive.size(), "a payload comes from the archive");
    }
  }
  for (const char* language : {"hlsl3", "hlsl4"}) {
    TFuzzConstantShader shader(language);
    static_cast<void>(shader.LoadFromArchive(std::string(archive), "fuzz.bin"));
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
