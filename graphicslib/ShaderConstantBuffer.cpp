/*
 * Holds the uniform values of a program in one byte block per stage and the pictures of its
 * samplers, so that a back end can tell which block changed since its last upload. FillTables has
 * to run first, since it sizes the blocks and enters the names with their byte offsets. The typed
 * setters turn their values into 32-bit words and pass them to Store, which looks the name up in
 * both stages and raises the dirty flag of a stage only when its bytes change. Samplers share the
 * pixel table under a "_t_" prefix, and UseWithSamplers binds their pictures by register.
 */
#include "graphicslib/ShaderConstantBuffer.h"

#include <algorithm>
#include <cstring>

#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/VectorMath.h"

namespace {

constexpr uint32_t kUniformBuckets = 512;
constexpr int32_t kMatrixBytes = 64;

// Copies the bit pattern unchanged, without breaking the aliasing rules as a pointer cast would.
uint32_t Bits(float v) {
  uint32_t w = 0;
  std::memcpy(&w, &v, sizeof w);
  return w;
}

// The most a back end takes for one stage's constant block.
constexpr int64_t kMaxBlockBytes = 64 * 1024;

// A block of the record's size × 4 bytes, raised to a multiple of 16, at
// least 16 and at most 64 KiB.
size_t BlockBytes(int32_t size) {
  // Widened before the multiplication so that a huge size cannot overflow. Size 5 gives 20 bytes,
  // raised to 32; size 0 or less ends at 16, and 20000 is held to 65536.
  int64_t bytes = int64_t(size > 0 ? size : 0) * 4;
  bytes = (bytes + 15) / 16 * 16;
  return size_t(std::clamp<int64_t>(bytes, 16, kMaxBlockBytes));
}

// Enters the uniforms of one stage with their byte offsets. An offset that is
// negative or not inside the block (a sampler's register: not past the
// largest block) is left out; answers how many were.
int32_t AddUniforms(StringIdMap& table, const std::vector<TShaderUniformDesc>& uniforms, size_t blockBytes) {
  int32_t refused = 0;
  for (const TShaderUniformDesc& u : uniforms) {
    // Record offsets count 4-byte words, so offset 6 becomes byte 24.
    const int64_t bytes = int64_t(u.offset) * 4;
    // A sampler's number is a register and has no place in the block: register 9 becomes 36 and
    // must be kept even when the block has only 16 bytes.
    const int64_t limit = u.name.starts_with("_t_") ? kMaxBlockBytes : int64_t(blockBytes);
    // Only the start of the uniform is checked here; StoreInto checks its end, once the number of
    // words is known.
    if (u.offset < 0 || bytes >= limit) {
      ++refused;
      continue;
    }
    table.Insert(u.name, int32_t(bytes));
  }
  return refused;
}

}  // namespace

TShaderConstantBuffer::TShaderConstantBuffer()
    : mVertexUniforms(kUniformBuckets), mPixelUniforms(kUniformBuckets) {}

TShaderConstantBuffer::~TShaderConstantBuffer() = default;

void TShaderConstantBuffer::FillTables(const ShaderProgramDesc& pixel, const ShaderProgramDesc& vertex) {
  // Both blocks are sized before the names are entered, because AddUniforms measures offsets
  // against the block sizes.
  mPixelConstants.assign(BlockBytes(pixel.size), 0);
  mVertexConstants.assign(BlockBytes(vertex.size), 0);
  const int32_t refused = AddUniforms(mPixelUniforms, pixel.uniforms, mPixelConstants.size()) +
                          AddUniforms(mVertexUniforms, vertex.uniforms, mVertexConstants.size());
  if (refused > 0 || int64_t(pixel.size) * 4 > kMaxBlockBytes || int64_t(vertex.size) * 4 > kMaxBlockBytes)
    PEL_LOG_WARNING(u"Shader constants: %d uniform offsets outside their block left out, blocks held to 64 KiB",
                    refused);
  // The fresh zeroed blocks count as changed before any setter has run.
  mPixelDirty = mVertexDirty = true;
}

bool TShaderConstantBuffer::StoreInto(std::vector<uint8_t>& block, int64_t offset, const uint32_t* words,
                                      int32_t count, bool floats) {
  // An offset the archive gave beyond its own block size writes nothing.
  if (offset < 0 || count < 0 || offset + int64_t(count) * 4 > int64_t(block.size())) return false;
  // Becomes true when at least one word differs. Writing {1, 2, 3} over {1, 2, 4} rewrites the
  // third word only and still reports a change.
  bool changed = false;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* at = &block[size_t(offset) + size_t(i) * 4];
    uint32_t old = 0;
    std::memcpy(&old, at, 4);
    bool same = old == words[i];
    if (floats) {
      // Compared as floats: a NaN on either side always counts as a change.
      float oldValue = 0.0f;
      float newValue = 0.0f;
      std::memcpy(&oldValue, &old, 4);
      std::memcpy(&newValue, &words[i], 4);
      // +0.0 and -0.0 compare equal, so the stored zero keeps its sign and no change is reported.
      same = oldValue == newValue;
    }
    if (same) continue;
    std::memcpy(at, &words[i], 4);
    changed = true;
  }
  return changed;
}

// A name may exist in both stages at different offsets, so each stage is looked up and flagged on
// its own. A name in neither table is ignored without a message.
void TShaderConstantBuffer::Store(const char* name, const uint32_t* words, int32_t count, bool floats) {
  if (!name) return;
  int32_t offset = 0;
  if (mVertexUniforms.Find(name, offset) && StoreInto(mVertexConstants, offset, words, count, floats))
    mVertexDirty = true;
  if (mPixelUniforms.Find(name, offset) && StoreInto(mPixelConstants, offset, words, count, floats))
    mPixelDirty = true;
}

void TShaderConstantBuffer::SetInt(const char* name, int32_t value) {
  const uint32_t word = uint32_t(value);
  // Compared by bits: an integer whose pattern happens to be a float NaN would otherwise count as
  // changed on every call.
  Store(name, &word, 1, false);
}

void TShaderConstantBuffer::SetFloat(const char* name, float value) {
  const uint32_t word = Bits(value);
  Store(name, &word, 1, true);
}

void TShaderConstantBuffer::SetVec2(const char* name, const float* v) { SetVec2(name, v[0], v[1]); }

void TShaderConstantBuffer::SetVec2(const char* name, float x, float y) {
  const uint32_t words[2] = {Bits(x), Bits(y)};
  Store(name, words, 2, true);
}

void TShaderConstantBuffer::SetVec3(const char* name, const float* v) { SetVec3(name, v[0], v[1], v[2]); }

void TShaderConstantBuffer::SetVec3(const char* name, float x, float y, float z) {
  const uint32_t words[3] = {Bits(x), Bits(y), Bits(z)};
  Store(name, words, 3, true);
}

void TShaderConstantBuffer::SetVec4(const char* name, const float* v) { SetVec4(name, v[0], v[1], v[2], v[3]); }

void TShaderConstantBuffer::SetVec4(const char* name, float x, float y, float z, float w) {
  const uint32_t words[4] = {Bits(x), Bits(y), Bits(z), Bits(w)};
  Store(name, words, 4, true);
}

void TShaderConstantBuffer::SetMat3(const char* name, const TMatrix3& matrix) { SetMat3(name, matrix.m); }

void TShaderConstantBuffer::SetMat3(const char* name, const float* values) {
  uint32_t words[9];
  // Transposes while copying: word 1 comes from values[3] and word 3 from values[1], while the
  // diagonal stays.
  for (int k = 0; k < 9; ++k) words[k] = Bits(values[(k % 3) * 3 + k / 3]);
  Store(name, words, 9, true);
}

void TShaderConstantBuffer::SetMat4(const char* name, const TMatrix4& matrix) { SetMat4(name, matrix.m); }

void TShaderConstantBuffer::SetMat4(const char* name, const float* values) {
  uint32_t words[16];
  // The same transposition for four rows: word 1 comes from values[4] and word 4 from values[1].
  for (int k = 0; k < 16; ++k) words[k] = Bits(values[(k % 4) * 4 + k / 4]);
  Store(name, words, 16, true);
}

void TShaderConstantBuffer::SetMat4Array(const char* name, int32_t count, const float* matrices) {
  if (!name || !matrices) return;
  mScratchName.assign(name).append("[0]");
  int32_t offset = 0;
  // The array is entered under its first element's name, and the others follow at 64-byte steps:
  // with offset 128, matrix 2 goes to byte 256. Only the vertex stage is searched.
  if (!mVertexUniforms.Find(mScratchName, offset)) return;
  for (int32_t m = 0; m < count; ++m) {
    // Matrices past the block's end are neither read nor written.
    if (offset + int64_t(m + 1) * kMatrixBytes > int64_t(mVertexConstants.size())) break;
    uint32_t words[16];
    const float* values = matrices + size_t(m) * 16;
    for (int k = 0; k < 16; ++k) words[k] = Bits(values[(k % 4) * 4 + k / 4]);
    if (StoreInto(mVertexConstants, offset + int64_t(m) * kMatrixBytes, words, 16, true)) mVertexDirty = true;
  }
}

int32_t TShaderConstantBuffer::GetUniformLocation(const char* name) {
  int32_t offset = -1;
  if (!name || !mPixelUniforms.Find(name, offset)) return -1;
  return offset;
}

int32_t TShaderConstantBuffer::SamplerRegister(const char* name) {
  mScratchName.assign("_t_");
  if (name) mScratchName.append(name);
  const int32_t offset = GetUniformLocation(mScratchName.c_str());
  // Undoes the multiplication by 4 from AddUniforms, so a stored 8 is register 2. The -1 needs its
  // own case, as -1 / 4 is 0, a valid register.
  return offset == -1 ? -1 : offset / 4;
}

// Returns the one entry of the register, creating it on first use and releasing the old texture on
// reuse. The pointer holds only until the next new sampler, since push_back may move the entries;
// callers use it at once.
TShaderSampler* TShaderConstantBuffer::SamplerAt(int32_t reg) {
  for (TShaderSampler& sampler : mSamplers) {
    if (sampler.location != reg) continue;
    if (sampler.picture) sampler.picture->ReleaseTexture();
    return &sampler;
  }
  mSamplers.push_back(TShaderSampler{reg, NewSamplerPicture()});
  return &mSamplers.back();
}

void TShaderConstantBuffer::SetFramebufferSampler(const char* name, TFramebuffer* framebuffer) {
  const int32_t reg = SamplerRegister(name);
  if (reg != -1) SamplerAt(reg)->picture->AttachFramebuffer(framebuffer);
}

void TShaderConstantBuffer::SetPictureSampler(const char* name, const char* path) {
  const int32_t reg = SamplerRegister(name);
  if (reg == -1) return;
  std::u16string widePath;
  // A null path is treated as an empty one and still goes through Load.
  AssignNormalizedPathUtf8(widePath, path ? path : "");
  SamplerAt(reg)->picture->Load(widePath);
}

void TShaderConstantBuffer::SetSamplerOptions(const char* name, int32_t wrapMode, float r, float g, float b,
                                              float a) {
  const int32_t reg = SamplerRegister(name);
  // Kept by register apart from the picture, so options may be set before or after it and take
  // effect at the next UseWithSamplers.
  if (reg != -1) mSamplerOptions[reg] = TSamplerOptions{r, g, b, a, wrapMode};
}

void TShaderConstantBuffer::UseWithSamplers() {
  for (TShaderSampler& sampler : mSamplers) {
    TSamplerPicture* picture = sampler.picture.get();
    if (!picture) continue;
    // A frame buffer wins over a texture and is bound without the sampler options, which apply to
    // textures only.
    if (TFramebuffer* framebuffer = picture->GetFramebuffer()) {
      framebuffer->BindColorTexture(sampler.location);
      continue;
    }
    TTexture* texture = picture->GetTexture();
    if (!texture) continue;
    ApplySamplerOptions(*texture, mSamplerOptions, sampler.location);
    texture->Bind(sampler.location);
  }
}
