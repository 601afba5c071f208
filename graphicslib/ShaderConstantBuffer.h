// The shader state shared by the Direct3D back ends: uniform values live in
// shadow copies of the two stages' constant blocks, found by name through
// tables filled from the archive records, and are uploaded by the back end
// only after a real change (the dirty flags).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/XmlNames.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "graphicslib/ShaderArchive.h"
#include "graphicslib/ShaderSampler.h"

class TShaderConstantBuffer : public TShader {
 public:
  TShaderConstantBuffer();
  ~TShaderConstantBuffer() override;
  TShaderConstantBuffer(const TShaderConstantBuffer&) = delete;
  TShaderConstantBuffer& operator=(const TShaderConstantBuffer&) = delete;

  void UseWithSamplers() override;

  void SetInt(const char* name, int32_t value) override;
  void SetIntAt(int32_t, int32_t) override {}
  void SetFloat(const char* name, float value) override;
  void SetVec2(const char* name, const float* values) override;
  void SetVec2(const char* name, float x, float y) override;
  void SetVec3(const char* name, const float* values) override;
  void SetVec3(const char* name, float x, float y, float z) override;
  void SetVec4(const char* name, const float* values) override;
  void SetVec4(const char* name, float x, float y, float z, float w) override;
  void SetMat3(const char* name, const TMatrix3& matrix) override;
  void SetMat3(const char* name, const float* values) override;
  void SetMat4(const char* name, const TMatrix4& matrix) override;
  void SetMat4Array(const char* name, int32_t count, const float* matrices) override;
  void SetMat4(const char* name, const float* values) override;

  void SetFramebufferSampler(const char* name, TFramebuffer* framebuffer) override;
  void SetPictureSampler(const char* name, const char* path) override;
  void SetSamplerOptions(const char* name, int32_t wrapMode, float r, float g, float b, float a) override;

  // The byte offset of the name in the pixel block; -1 when absent.
  int32_t GetUniformLocation(const char* name) override;
  int32_t GetAttributeLocation(const char*) override { return 0; }

  const std::vector<uint8_t>& PixelConstants() const { return mPixelConstants; }
  const std::vector<uint8_t>& VertexConstants() const { return mVertexConstants; }
  bool IsPixelDirty() const { return mPixelDirty; }
  bool IsVertexDirty() const { return mVertexDirty; }
  void ClearDirty() { mPixelDirty = mVertexDirty = false; }

 protected:
  // Fills both tables and allocates both blocks from the records of the
  // back end's language (the loaders of the subclasses call it).
  void FillTables(const ShaderProgramDesc& pixel, const ShaderProgramDesc& vertex);

 private:
  // Writes `count` 32-bit words into each stage that knows the name.
  // `floats`: compare as floats (NaN always differs), else by the bits.
  void Store(const char* name, const uint32_t* words, int32_t count, bool floats);
  static bool StoreInto(std::vector<uint8_t>& block, int64_t offset, const uint32_t* words, int32_t count,
                        bool floats);
  TShaderSampler* SamplerAt(int32_t reg);
  int32_t SamplerRegister(const char* name);

  std::map<int32_t, TSamplerOptions> mSamplerOptions;
  std::vector<TShaderSampler> mSamplers;
  StringIdMap mVertexUniforms;
  StringIdMap mPixelUniforms;
  std::vector<uint8_t> mPixelConstants;
  std::vector<uint8_t> mVertexConstants;
  bool mPixelDirty = true;
  bool mVertexDirty = true;
  std::string mScratchName;
};
