#include "graphicslib/subsystemGL/GLShader.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "foundation/VectorMath.h"
#include "graphicslib/ShaderArchive.h"
#include "graphicslib/subsystemGL/GLApi.h"
#include "graphicslib/subsystemGL/GraphicsSubSystemGL.h"
#include "storage/Containers.h"
#include "storage/MemoryFile.h"

namespace {

constexpr uint32_t kAttributeBuckets = 32;
constexpr uint32_t kUniformBuckets = 512;
constexpr int32_t kFirstSamplerUnit = 2;

// Logs the info log of a shader or program at level 2.
void PrintLog(GLuint object) {
  GLint length = 0;
  const bool isShader = gGL.IsShader(object);
  if (isShader) {
    gGL.GetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  } else if (gGL.IsProgram(object)) {
    gGL.GetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    PEL_LOG_ERROR(u"printlog: Not a shader or a program\n");
    return;
  }
  if (length < 1) return;
  std::vector<char> text(size_t(length) + 1, '\0');
  if (isShader)
    gGL.GetShaderInfoLog(object, length, nullptr, text.data());
  else
    gGL.GetProgramInfoLog(object, length, nullptr, text.data());
  if (text[0] != '\0' && gLogLevel > 1) LogMessage(2, u"log: %s", FromUtf8(text.data()).c_str());
}

GLuint CompileStage(GLenum type, const char* source) {
  if (!source) return 0;
  const GLuint shader = gGL.CreateShader(type);
  const GLint length = GLint(std::strlen(source));
  gGL.ShaderSource(shader, 1, &source, &length);
  gGL.CompileShader(shader);
  return shader;
}

// A path inside the game's folder: relative, no drive, no ".." component.
bool StaysInGameFolder(std::u16string_view path) {
  if (path.empty() || IsRootedPath(path) || path.find(u':') != std::u16string_view::npos) return false;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find_first_of(u"\\/", start), path.size());
    if (path.substr(start, end - start) == u"..") return false;
    start = end + 1;
  }
  return true;
}

// The archive that is not built in: an entry of the game's package, or the
// loose file of that path in the game's folder (an unpacked game). Empty
// text for anything else: a script-given name never reaches a file outside
// the game.
std::string ReadShaderFile(const char* name) {
  const std::u16string key = FromUtf8(name);
  if (GetEntryForKey(key) == nullptr && !(StaysInGameFolder(key) && FileExists(key))) return {};
  TMemoryFile file;
  std::string text;
  if (file.LoadFromPath(key) && file.GetSize() > 0)
    text.assign(reinterpret_cast<const char*>(file.GetData()), size_t(file.GetSize()));
  return text;
}

// Whether a compile or link succeeded; a failure logs the info log at level 0.
bool Succeeded(GLuint object, bool program, const char* what) {
  GLint ok = GL_FALSE;
  if (program)
    gGL.GetProgramiv(object, GL_LINK_STATUS, &ok);
  else
    gGL.GetShaderiv(object, GL_COMPILE_STATUS, &ok);
  if (ok == GL_TRUE) return true;
  GLint length = 0;
  if (program)
    gGL.GetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  else
    gGL.GetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  std::vector<char> text(size_t(length > 0 ? length : 0) + 1, '\0');
  if (length > 0) {
    if (program)
      gGL.GetProgramInfoLog(object, length, nullptr, text.data());
    else
      gGL.GetShaderInfoLog(object, length, nullptr, text.data());
  }
  PEL_LOG_ERROR(u"shader %s failed: %s", FromUtf8(what).c_str(), FromUtf8(text.data()).c_str());
  return false;
}

}  // namespace

GLShader::GLShader() : mAttributeLocations(kAttributeBuckets), mUniformLocations(kUniformBuckets) {}

GLShader::~GLShader() {
  mSamplers.clear();
  if (gGLState.contextLive) Release();
}

bool GLShader::LoadByName(const char* name) {
  std::string archive;
  if (!name) return false;
  if (!LoadBuiltInShaderArchive(name, archive)) archive = ReadShaderFile(name);
  return LoadFromArchive(archive, name);
}

bool GLShader::LoadFromArchive(const std::string& archive, const char* name) {
  ShaderProgramDesc pixel;
  ShaderProgramDesc vertex;
  if (!ReadShaderRecord(archive, name, "glsl", "ps", pixel)) return false;
  if (!ReadShaderRecord(archive, name, "glsl", "vs", vertex)) return false;
  // Through wide text and back, as every engine text: invalid UTF-8 is
  // replaced rather than handed to the compiler.
  const std::string fragmentSource = ToUtf8(FromUtf8(pixel.payload));
  const std::string vertexSource = ToUtf8(FromUtf8(vertex.payload));
  return Compile(fragmentSource.c_str(), vertexSource.c_str(), nullptr, nullptr);
}

bool GLShader::Compile(const char* fragment, const char* vertex, const char* geometry,
                       const char* const* feedbackVaryings) {
  if (mProgram != kNoProgram) return false;
  mFragmentShader = CompileStage(GL_FRAGMENT_SHADER, fragment);
  mVertexShader = CompileStage(GL_VERTEX_SHADER, vertex);
  if (geometry) mGeometryShader = CompileStage(GL_GEOMETRY_SHADER, geometry);
  if (mFragmentShader) PrintLog(mFragmentShader);
  if (mVertexShader) PrintLog(mVertexShader);
  if (geometry && mGeometryShader) PrintLog(mGeometryShader);
  mProgram = gGL.CreateProgram();
  if (mVertexShader) gGL.AttachShader(mProgram, mVertexShader);
  if (mFragmentShader) gGL.AttachShader(mProgram, mFragmentShader);
  if (geometry && mGeometryShader) gGL.AttachShader(mProgram, mGeometryShader);
  if (feedbackVaryings && gGL.TransformFeedbackVaryings)
    gGL.TransformFeedbackVaryings(mProgram, 1, feedbackVaryings, GL_INTERLEAVED_ATTRIBS);
  gGL.LinkProgram(mProgram);
  PrintLog(mProgram);
  // A program that did not compile or link is not loaded.
  const bool compiled = (!fragment || Succeeded(mFragmentShader, false, "fragment stage")) &&
                        (!vertex || Succeeded(mVertexShader, false, "vertex stage")) &&
                        (!geometry || Succeeded(mGeometryShader, false, "geometry stage"));
  if (compiled && Succeeded(mProgram, true, "program link")) return true;
  Release();
  return false;
}

void GLShader::Release() {
  if (mProgram != kNoProgram) {
    gGL.DeleteProgram(mProgram);
    if (gGLState.currentProgram == mProgram) gGLState.currentProgram = kNoGLName;
  }
  for (uint32_t* shader : {&mFragmentShader, &mVertexShader, &mGeometryShader}) {
    if (*shader != kNoProgram && *shader != 0) gGL.DeleteShader(*shader);
    *shader = kNoProgram;
  }
  mProgram = kNoProgram;
}

void GLShader::Use() {
  if (gGLState.currentProgram == mProgram) return;
  gGL.UseProgram(mProgram == kNoProgram ? 0 : mProgram);
  gGLState.currentProgram = mProgram;
}

void GLShader::UseWithSamplers() {
  Use();
  int32_t unit = kFirstSamplerUnit;
  for (TShaderSampler& sampler : mSamplers) {
    const int32_t samplerUnit = unit++;
    TSamplerPicture* picture = sampler.picture.get();
    if (!picture) continue;
    if (TFramebuffer* framebuffer = picture->GetFramebuffer()) {
      framebuffer->BindColorTexture(samplerUnit);
    } else if (TTexture* texture = picture->GetTexture()) {
      texture->Bind(samplerUnit);
      ApplySamplerOptions(*texture, mSamplerOptions, sampler.location);
    } else {
      continue;  // no texture yet: the unit stays used, the uniform unset
    }
    SetIntAt(sampler.location, samplerUnit);
  }
}

int32_t GLShader::Prepare(const char* name) {
  Use();
  return GetUniformLocation(name);
}

void GLShader::SetInt(const char* name, int32_t value) {
  const int32_t location = Prepare(name);
  if (location != -1) gGL.Uniform1i(location, value);
}

void GLShader::SetIntAt(int32_t location, int32_t value) {
  Use();
  gGL.Uniform1i(location, value);
}

void GLShader::SetFloat(const char* name, float value) {
  const int32_t location = Prepare(name);
  if (location != -1) gGL.Uniform1f(location, value);
}

void GLShader::SetVec2(const char* name, const float* values) {
  const int32_t location = Prepare(name);
  if (location != -1) gGL.Uniform2fv(location, 1, values);
}

void GLShader::SetVec2(const char* name, float x, float y) {
  const int32_t location = Prepare(name);
  if (location != -1) gGL.Uniform2f(location, x, y);
}

void GLShader::SetVec3(const char* name, const float* values) {
  const int32_t location = Prepare(name);
  if (location != -1) gGL.Uniform3fv(location, 1, values);
}

void GLShader::SetVec3(const char* name, float x, float y, float z) {
  const int32_t location = Prepare(name);
  if (location != -1) gGL.Uniform3f(location, x, y, z);
}

void GLShader::SetVec4(const char* name, const float* values) {
  const int32_t location = Prepare(name);
  if (location != -1) gGL.Uniform4fv(location, 1, values);
}

void GLShader::SetVec4(const char* name, float x, float y, float z, float w) {
  const int32_t location = Prepare(name);
  if (location != -1) gGL.Uniform4f(location, x, y, z, w);
}

void GLShader::SetMat3(const char* name, const TMatrix3& matrix) { SetMat3(name, matrix.m); }

void GLShader::SetMat3(const char* name, const float* values) {
  const int32_t location = Prepare(name);
  if (location != -1) gGL.UniformMatrix3fv(location, 1, GL_FALSE, values);
}

void GLShader::SetMat4(const char* name, const TMatrix4& matrix) { SetMat4(name, matrix.m); }

void GLShader::SetMat4(const char* name, const float* values) {
  const int32_t location = Prepare(name);
  if (location != -1) gGL.UniformMatrix4fv(location, 1, GL_FALSE, values);
}

void GLShader::SetMat4Array(const char* name, int32_t count, const float* matrices) {
  const int32_t location = Prepare(name);
  if (location != -1) gGL.UniformMatrix4fv(location, count, GL_FALSE, matrices);
}

int32_t GLShader::SamplerLocation(const char* name) {
  mScratchName.assign("_t_");
  if (name) mScratchName.append(name);
  return GetUniformLocation(mScratchName.c_str());
}

TShaderSampler& GLShader::SamplerAt(int32_t location) {
  for (TShaderSampler& sampler : mSamplers) {
    if (sampler.location != location) continue;
    if (sampler.picture) sampler.picture->ReleaseTexture();
    return sampler;
  }
  mSamplers.push_back(TShaderSampler{location, NewSamplerPicture()});
  return mSamplers.back();
}

void GLShader::SetFramebufferSampler(const char* name, TFramebuffer* framebuffer) {
  const int32_t location = SamplerLocation(name);
  if (location == -1) return;
  SamplerAt(location).picture->AttachFramebuffer(framebuffer);
}

void GLShader::SetPictureSampler(const char* name, const char* path) {
  const int32_t location = SamplerLocation(name);
  if (location == -1) return;
  std::u16string widePath;
  AssignNormalizedPathUtf8(widePath, path ? path : "");
  SamplerAt(location).picture->Load(widePath);
}

void GLShader::SetSamplerOptions(const char* name, int32_t wrapMode, float r, float g, float b, float a) {
  const int32_t location = SamplerLocation(name);
  if (location == -1) return;
  mSamplerOptions[location] = TSamplerOptions{r, g, b, a, wrapMode};
}

int32_t GLShader::GetUniformLocation(const char* name) {
  // Nothing is cached before a program exists: its locations are not known.
  if (!name || mProgram == kNoProgram) return -1;
  int32_t location = -1;
  if (mUniformLocations.Find(name, location)) return location;
  location = gGL.GetUniformLocation(mProgram, name);
  // GL programs declare samplers under their short name ("texel" for "_t_texel").
  if (location == -1 && name[0] == '_' && std::strlen(name) >= 3)
    location = gGL.GetUniformLocation(mProgram, name + 3);
  if (location == -1 && gLogLevel > 1) LogMessage(2, u"no uniform %s in shader", FromUtf8(name).c_str());
  mUniformLocations.Insert(name, location);
  return location;
}

int32_t GLShader::GetAttributeLocation(const char* name) {
  if (!name || mProgram == kNoProgram) return -1;
  int32_t location = -1;
  if (mAttributeLocations.Find(name, location)) return location;
  location = gGL.GetAttribLocation(mProgram, name);
  if (location == -1 && gLogLevel > 1) LogMessage(2, u"no attrib %s in shader", FromUtf8(name).c_str());
  mAttributeLocations.Insert(name, location);
  return location;
}
