// The OpenGL shader program: compiled from the "glsl" records of a shader
// archive or from source, with cached uniform and attribute locations and
// the sampler list that UseWithSamplers binds to texture units 2, 3, ...
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/XmlNames.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "graphicslib/ShaderSampler.h"

class GLShader final : public TShader {
 public:
  GLShader();
  ~GLShader() override;
  GLShader(const GLShader&) = delete;
  GLShader& operator=(const GLShader&) = delete;

  bool LoadByName(const char* name) override;
  bool LoadFromArchive(const std::string& archive, const char* name) override;
  bool Compile(const char* fragment, const char* vertex, const char* geometry,
               const char* const* feedbackVaryings) override;
  void Use() override;
  void UseWithSamplers() override;
  bool IsLoaded() const override { return mProgram != kNoProgram; }

  void SetInt(const char* name, int32_t value) override;
  void SetIntAt(int32_t location, int32_t value) override;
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

  int32_t GetUniformLocation(const char* name) override;
  int32_t GetAttributeLocation(const char* name) override;

  uint32_t GetProgram() const { return mProgram; }

 private:
  static constexpr uint32_t kNoProgram = 0xFFFFFFFFu;

  // Use() and the location of a named uniform; -1 when absent.
  int32_t Prepare(const char* name);
  // Deletes the program and its shader objects.
  void Release();
  TShaderSampler& SamplerAt(int32_t location);
  int32_t SamplerLocation(const char* name);

  uint32_t mProgram = kNoProgram;
  uint32_t mFragmentShader = kNoProgram;
  uint32_t mVertexShader = kNoProgram;
  uint32_t mGeometryShader = kNoProgram;
  std::map<int32_t, TSamplerOptions> mSamplerOptions;
  std::vector<TShaderSampler> mSamplers;
  StringIdMap mAttributeLocations;
  StringIdMap mUniformLocations;
  std::string mScratchName;  // "_t_" + sampler name, reused
};
