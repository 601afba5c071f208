// Test helper: a graphics back end that records every call and answers like
// a device, for unit tests of the renderer and of everything that draws
// through TGraphicsSubSystem without a GL context.
//
//   TRecordingBackend backend;                 // or install it process-wide:
//   TRecordingBackendScope installed;          // installed->Count(...)
//   ... code under test ...
//   EXPECT_EQ(backend.Count("DrawTriangles"), 1);
//   EXPECT_EQ(backend.Last("SetBlendFunc").Text(), "SetBlendFunc(2,6,0,0)");
//
// Every call of the back end and of the objects it made lands in one list of
// TRecordedCall {name, numeric arguments, the object called}. Object calls are
// named "Class::Operation" ("Texture::Create", "Buffer::Upload",
// "Framebuffer::Bind", "Shader::SetVec4"). Textures keep a copy of what was
// uploaded (RGBA/RGB bytes in their own texel layout), buffers the bytes of
// their last upload, shaders every uniform value by name: tests can look at
// what would have reached the device.
//
// Answers: GetMaxTextureSize is maxTextureSize (4096 unless set);
// GetRenderTarget follows Framebuffer::Bind / BindBackBuffer; ReadPixels
// fills with readPixelsValue; a shader loads any name unless its name is in
// failingShaders; uniform locations are small stable numbers per name;
// attribute locations come from attributeLocations (unknown names get the
// next free location; names in droppedAttributes answer -1).
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/VectorMath.h"
#include "graphicslib/GraphicsSubSystem.h"

struct TRecordedCall {
  std::string name;
  std::vector<double> args;
  // Meant for comparing identities. The record outlives the object, so the pointer may dangle and
  // must not be dereferenced.
  const void* object = nullptr;
  std::string text;  // a string argument (shader and sampler names, paths)

  // "Name(a,b,...)", string argument first when there is one.
  std::string Text() const {
    // Numbers go through the stream's default format: 2.0 prints as 2, and values are rounded to
    // six significant digits, so 1234567 prints as 1.23457e+06. Compare args directly when exact
    // large values matter.
    std::ostringstream out;
    out << name << '(';
    bool first = true;
    // A null name is recorded as an empty string, so it leaves no trace in the text.
    if (!text.empty()) {
      out << text;
      first = false;
    }
    for (double v : args) {
      if (!first) out << ',';
      out << v;
      first = false;
    }
    out << ')';
    return out.str();
  }
};

// Held by shared_ptr in the back end and in each object it makes, so an object destroyed after its
// back end can still record its destructor.
class TRecordingLog {
 public:
  void Add(const void* object, std::string name, std::vector<double> args = {}, std::string text = {}) {
    calls.push_back(TRecordedCall{std::move(name), std::move(args), object, std::move(text)});
  }
  std::vector<TRecordedCall> calls;
};

class TRecordingTexture final : public TTexture {
 public:
  explicit TRecordingTexture(std::shared_ptr<TRecordingLog> log) : mLog(std::move(log)) {}
  ~TRecordingTexture() override { mLog->Add(this, "Texture::~Texture"); }

  void Create(bool nearestMin, bool nearestMag, bool mipmaps, bool compressed, int32_t channels, int32_t w,
              int32_t h) override {
    mLog->Add(this, "Texture::Create",
              {double(nearestMin), double(nearestMag), double(mipmaps), double(compressed), double(channels),
               double(w), double(h)});
    mWidth = w;
    mHeight = h;
    mChannels = channels;
    mIsFloat = false;
    created = true;
    // The store starts zeroed and tightly packed: 4 by 2 texels with 4 channels take 32 bytes.
    // Negative sizes count as 0 here, while the log and the stored size keep the values as given.
    texels.assign(size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * size_t(std::max(channels, 0)), 0);
  }
  void CreateFloatTarget(int32_t w, int32_t h) override {
    mLog->Add(this, "Texture::CreateFloatTarget", {double(w), double(h)});
    mWidth = w;
    mHeight = h;
    mChannels = 4;
    mIsFloat = true;
    created = true;
    // A float target has no byte store; the mIsFloat flag makes later uploads show up in the log
    // without copying anything.
    texels.clear();
  }
  void Bind(int32_t unit) override { mLog->Add(this, "Texture::Bind", {double(unit)}); }
  void UploadRect(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels) override {
    mLog->Add(this, "Texture::UploadRect", {double(x), double(y), double(w), double(h)});
    if (mIsFloat || !pixels) return;
    // Copy what fits into the texel store so tests can inspect it.
    for (int32_t row = 0; row < h; ++row) {
      const int32_t ty = y + row;
      if (ty < 0 || ty >= mHeight) continue;
      for (int32_t col = 0; col < w; ++col) {
        const int32_t tx = x + col;
        if (tx < 0 || tx >= mWidth) continue;
        // In a texture 4 wide with 4 channels, texel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
        std::memcpy(&texels[(size_t(ty) * size_t(mWidth) + size_t(tx)) * size_t(mChannels)],
                    &pixels[(size_t(row) * size_t(w) + size_t(col)) * size_t(mChannels)], size_t(mChannels));
      }
    }
  }
  void Upload(const void* pixels) override {
    mLog->Add(this, "Texture::Upload");
    // Copies as many bytes as the store holds, so `pixels` must cover the whole width * height *
    // channels of the last Create.
    if (!mIsFloat && pixels) std::memcpy(texels.data(), pixels, texels.size());
  }
  void SetWrapMode(int32_t mode, float r, float g, float b, float a) override {
    mLog->Add(this, "Texture::SetWrapMode", {double(mode), r, g, b, a});
    // The mode is kept as state; the border colour can be found in the log alone.
    wrapMode = mode;
  }
  void SetMipmapFilter(bool nearestMip) override {
    mLog->Add(this, "Texture::SetMipmapFilter", {double(nearestMip)});
  }
  void GenerateMipmaps() override { mLog->Add(this, "Texture::GenerateMipmaps"); }
  bool IsCreated() const override { return created; }

  // The texel at (x, y) (top row 0 as uploaded), channel c.
  uint8_t Texel(int32_t x, int32_t y, int32_t c) const {
    // The coordinates are not checked: they must lie inside a texture made by Create, since a
    // float target has no texels to read.
    return texels[(size_t(y) * size_t(mWidth) + size_t(x)) * size_t(mChannels) + size_t(c)];
  }

  bool created = false;
  int32_t wrapMode = kWrapClamp;
  std::vector<uint8_t> texels;

 private:
  std::shared_ptr<TRecordingLog> mLog;
};

class TRecordingBuffer final : public TBuffer {
 public:
  // mIndex is inherited, so it is set in the body and not in the initialiser list.
  TRecordingBuffer(std::shared_ptr<TRecordingLog> log, bool index) : mLog(std::move(log)) { mIndex = index; }
  ~TRecordingBuffer() override { mLog->Add(this, "Buffer::~Buffer"); }

  // The three upload calls share one recorded name, so Count("Buffer::Upload") sums them whichever
  // one the code under test uses.
  void Upload(int32_t bytes, const void* data) override { Store("Buffer::Upload", bytes, data); }
  void UploadVertices(int32_t bytes, const void* data) override { Store("Buffer::Upload", bytes, data); }
  void UploadIndices(int32_t bytes, const void* data) override { Store("Buffer::Upload", bytes, data); }
  void Bind() override { mLog->Add(this, "Buffer::Bind"); }

  // The last upload, read as values of T.
  template <typename T>
  std::vector<T> As() const {
    // A remainder smaller than T is dropped: 10 bytes read as 32-bit values give 2. The bytes are
    // copied, not cast, so their alignment does not matter.
    std::vector<T> values(content.size() / sizeof(T));
    if (!values.empty()) std::memcpy(values.data(), content.data(), values.size() * sizeof(T));
    return values;
  }

  std::vector<uint8_t> content;
  int32_t uploads = 0;

 private:
  // An upload with null data or no bytes counts and is logged, but leaves `content` empty instead
  // of keeping the earlier bytes.
  void Store(const char* name, int32_t bytes, const void* data) {
    mLog->Add(this, name, {double(bytes)});
    ++uploads;
    const auto* p = static_cast<const uint8_t*>(data);
    if (p && bytes > 0)
      content.assign(p, p + bytes);
    else
      content.clear();
  }
  std::shared_ptr<TRecordingLog> mLog;
};

// Frame buffers and shaders keep a pointer to the back end, whose class needs theirs first. Their
// members that look inside it are therefore defined below it.
class TRecordingBackend;

class TRecordingFramebuffer final : public TFramebuffer {
 public:
  TRecordingFramebuffer(std::shared_ptr<TRecordingLog> log, TRecordingBackend* owner)
      : mLog(std::move(log)), mOwner(owner) {}
  ~TRecordingFramebuffer() override;

  bool IsCreated() const override { return created; }
  void CreateMultisampled(bool nearest, bool depth, int32_t w, int32_t h) override {
    mLog->Add(this, "Framebuffer::CreateMultisampled", {double(nearest), double(depth), double(w), double(h)});
    mWidth = w;
    mHeight = h;
    created = true;
    multisampled = true;
    hasColor = true;
  }
  void Create(bool nearest, bool depth, bool depthStencil, int32_t w, int32_t h) override {
    mLog->Add(this, "Framebuffer::Create",
              {double(nearest), double(depth), double(depthStencil), double(w), double(h)});
    mWidth = w;
    mHeight = h;
    created = true;
    multisampled = false;
    hasColor = true;
  }
  void Bind() override;
  void BindColorTexture(int32_t unit) override { mLog->Add(this, "Framebuffer::BindColorTexture", {double(unit)}); }
  void BindDepthTexture(int32_t unit) override { mLog->Add(this, "Framebuffer::BindDepthTexture", {double(unit)}); }
  void BlitTo(TFramebuffer* target) override {
    mLog->Add(this, "Framebuffer::BlitTo");
    // The text is added to the record just appended, so no other call may be logged in between.
    // Text() then gives "Framebuffer::BlitTo(target)" or "Framebuffer::BlitTo(null)".
    mLog->calls.back().text = target ? "target" : "null";
  }
  void GenerateMipmaps() override { mLog->Add(this, "Framebuffer::GenerateMipmaps"); }
  void ReadPixels(uint8_t* out) override {
    mLog->Add(this, "Framebuffer::ReadPixels");
    // Four bytes per pixel, so a 3 by 2 frame buffer fills 24 bytes and `out` must have room for
    // them. The back end's own ReadPixels writes three per pixel and has a separate fill value.
    if (out) std::memset(out, readValue, size_t(std::max(mWidth, 0)) * size_t(std::max(mHeight, 0)) * 4);
  }
  std::unique_ptr<TTexture> DetachColorTexture() override {
    mLog->Add(this, "Framebuffer::DetachColorTexture");
    auto texture = std::make_unique<TRecordingTexture>(mLog);
    // The first detach hands out a created four-channel texture of the frame buffer's size, which
    // also logs a Texture::Create. A second detach returns a texture that was never created, until
    // Create or CreateMultisampled gives the frame buffer a colour again.
    if (hasColor) {
      texture->Create(false, false, false, false, 4, mWidth, mHeight);
      hasColor = false;
    }
    return texture;
  }

  bool created = false;
  bool multisampled = false;
  bool hasColor = false;
  uint8_t readValue = 0;

 private:
  std::shared_ptr<TRecordingLog> mLog;
  // Not owned. The destructor reads it to clear the render target, so a frame buffer has to be
  // destroyed before its back end.
  TRecordingBackend* mOwner;
};

class TRecordingShader final : public TShader {
 public:
  TRecordingShader(std::shared_ptr<TRecordingLog> log, TRecordingBackend* owner)
      : mLog(std::move(log)), mOwner(owner) {}
  ~TRecordingShader() override { mLog->Add(this, "Shader::~Shader"); }

  bool LoadByName(const char* name) override;
  bool LoadFromArchive(const std::string& archive, const char* name) override {
    mLog->Add(this, "Shader::LoadFromArchive", {double(archive.size())}, name ? name : "");
    // Success depends on the archive having any bytes; its contents are not looked at and
    // failingShaders is not consulted.
    loaded = !archive.empty();
    if (name) loadedName = name;
    return loaded;
  }
  bool Compile(const char* fragment, const char* vertex, const char*, const char* const*) override {
    mLog->Add(this, "Shader::Compile");
    // A shader compiles once: a second attempt returns false but leaves it loaded. Otherwise both
    // sources must be given; the text itself is not examined.
    if (loaded) return false;
    loaded = fragment && vertex;
    return loaded;
  }
  void Use() override { mLog->Add(this, "Shader::Use"); }
  void UseWithSamplers() override { mLog->Add(this, "Shader::UseWithSamplers"); }
  bool IsLoaded() const override { return loaded; }

  // The value is kept as a float like the other uniforms, so integers beyond 2^24 may be rounded
  // both in the log and in Uniform().
  void SetInt(const char* name, int32_t v) override { Set("Shader::SetInt", name, {float(v)}); }
  void SetIntAt(int32_t location, int32_t v) override {
    // There is no name to file the value under, so it appears in the log and not in `uniforms`.
    mLog->Add(this, "Shader::SetIntAt", {double(location), double(v)});
  }
  void SetFloat(const char* name, float v) override { Set("Shader::SetFloat", name, {v}); }
  void SetVec2(const char* name, const float* v) override { Set("Shader::SetVec2", name, Floats(v, 2)); }
  void SetVec2(const char* name, float x, float y) override { Set("Shader::SetVec2", name, {x, y}); }
  void SetVec3(const char* name, const float* v) override { Set("Shader::SetVec3", name, Floats(v, 3)); }
  void SetVec3(const char* name, float x, float y, float z) override { Set("Shader::SetVec3", name, {x, y, z}); }
  void SetVec4(const char* name, const float* v) override { Set("Shader::SetVec4", name, Floats(v, 4)); }
  void SetVec4(const char* name, float x, float y, float z, float w) override {
    Set("Shader::SetVec4", name, {x, y, z, w});
  }
  void SetMat3(const char* name, const TMatrix3& m) override { Set("Shader::SetMat3", name, Floats(m.m, 9)); }
  void SetMat3(const char* name, const float* v) override { Set("Shader::SetMat3", name, Floats(v, 9)); }
  void SetMat4(const char* name, const TMatrix4& m) override { Set("Shader::SetMat4", name, Floats(m.m, 16)); }
  void SetMat4Array(const char* name, int32_t count, const float* v) override {
    // Sixteen floats per matrix, so count 2 reads 32 values; a negative count reads none.
    Set("Shader::SetMat4Array", name, Floats(v, 16 * std::max(count, 0)));
  }
  void SetMat4(const char* name, const float* v) override { Set("Shader::SetMat4", name, Floats(v, 16)); }

  void SetFramebufferSampler(const char* name, TFramebuffer* fb) override {
    mLog->Add(this, "Shader::SetFramebufferSampler", {}, name ? name : "");
    // Keeps the pointer without owning it; compare it with an expected frame buffer rather than
    // using it after that one may be gone.
    if (name) framebufferSamplers[name] = fb;
  }
  void SetPictureSampler(const char* name, const char* path) override {
    mLog->Add(this, "Shader::SetPictureSampler", {}, name ? name : "");
    // The path is kept here and not in the log, so a test that cares about it must look in
    // pictureSamplers.
    if (name) pictureSamplers[name] = path ? path : "";
  }
  void SetSamplerOptions(const char* name, int32_t mode, float r, float g, float b, float a) override {
    mLog->Add(this, "Shader::SetSamplerOptions", {double(mode), r, g, b, a}, name ? name : "");
  }

  int32_t GetUniformLocation(const char* name) override {
    // Ids are handed out in the order names are first asked for: the first gets 0, the next 1, and
    // asking again returns the same one. Each shader numbers its own. The name becomes a map key,
    // so it must not be null.
    auto it = uniformIds.find(name);
    if (it != uniformIds.end()) return it->second;
    const int32_t id = int32_t(uniformIds.size());
    uniformIds.emplace(name, id);
    return id;
  }
  int32_t GetAttributeLocation(const char* name) override;

  // The last value set for a uniform, empty when never set.
  std::vector<float> Uniform(const std::string& name) const {
    // An empty result can also mean that the uniform was set from a null pointer.
    auto it = uniforms.find(name);
    return it == uniforms.end() ? std::vector<float>{} : it->second;
  }

  bool loaded = false;
  std::string loadedName;
  std::map<std::string, std::vector<float>> uniforms;
  std::map<std::string, int32_t> uniformIds;
  std::map<std::string, TFramebuffer*> framebufferSamplers;
  std::map<std::string, std::string> pictureSamplers;

 private:
  static std::vector<float> Floats(const float* v, int32_t n) {
    return v ? std::vector<float>(v, v + n) : std::vector<float>{};
  }
  void Set(const char* op, const char* name, std::vector<float> values) {
    // The log's copy is made first, because the values are moved into `uniforms` at the end.
    std::vector<double> args(values.begin(), values.end());
    mLog->Add(this, op, std::move(args), name ? name : "");
    if (name) uniforms[name] = std::move(values);
  }
  std::shared_ptr<TRecordingLog> mLog;
  // Not owned. LoadByName and GetAttributeLocation read the back end's tables through it, so those
  // calls need the back end alive; the destructor needs just the log.
  TRecordingBackend* mOwner;
};

class TRecordingBackend : public TGraphicsSubSystem {
 public:
  TRecordingBackend() : mLog(std::make_shared<TRecordingLog>()) {}
  ~TRecordingBackend() override = default;

  std::unique_ptr<TFramebuffer> NewFramebuffer() override {
    Add("NewFramebuffer");
    return std::make_unique<TRecordingFramebuffer>(mLog, this);
  }
  std::unique_ptr<TTexture> NewTexture() override {
    Add("NewTexture");
    return std::make_unique<TRecordingTexture>(mLog);
  }
  std::unique_ptr<TShader> NewShader() override {
    Add("NewShader");
    return std::make_unique<TRecordingShader>(mLog, this);
  }
  std::unique_ptr<TBuffer> NewBuffer(bool index, bool allocateNow, int32_t bytes) override {
    Add("NewBuffer", {double(index), double(allocateNow), double(bytes)});
    return std::make_unique<TRecordingBuffer>(mLog, index);
  }
  TFramebuffer* GetRenderTarget() override { return renderTarget; }
  int32_t GetMaxTextureSize() override { return maxTextureSize; }
  std::string GetInfo() override { return {}; }
  bool Init(TSize surface, TSize&, const TDisplaySettings*) override {
    // Answers with initResult and leaves the size reference as the caller set it, so failure paths
    // can be tested by setting initResult to false beforehand.
    Add("Init", {double(surface.width), double(surface.height)});
    return initResult;
  }
  void BeginFrame() override { Add("BeginFrame"); }
  void Present() override { Add("Present"); }
  void SetVertexAttribute(int32_t index, int32_t components, int32_t stride, int32_t offset,
                          int32_t bytesPerComponent) override {
    // A single attribute is logged in full but does not change `layout`, which follows the
    // SetVertexAttributes overloads.
    Add("SetVertexAttribute",
        {double(index), double(components), double(stride), double(offset), double(bytesPerComponent)});
  }
  void SetVertexAttributes(const TVertexAttribute& a, const TVertexAttribute& b,
                           const TVertexAttribute& c) override {
    // The log holds just the number of attributes. The descriptions themselves replace `layout`,
    // so it shows the most recent set and not a history.
    Add("SetVertexAttributes", {3});
    layout = {a, b, c};
  }
  void SetVertexAttributes(const TVertexAttribute& a, const TVertexAttribute& b) override {
    Add("SetVertexAttributes", {2});
    layout = {a, b};
  }
  void SetVertexAttributes(const TVertexAttribute& a) override {
    Add("SetVertexAttributes", {1});
    layout = {a};
  }
  // `writes` is a counter inherited from the base class. The draw calls and Clear advance it here,
  // so code that watches it for changed pixels sees the same movement in a test.
  void DrawTriangles(int32_t first, int32_t count) override { ++writes; Add("DrawTriangles", {double(first), double(count)}); }
  void DrawLines(int32_t first, int32_t count) override { ++writes; Add("DrawLines", {double(first), double(count)}); }
  void DrawLineLoop(int32_t first, int32_t count) override { ++writes; Add("DrawLineLoop", {double(first), double(count)}); }
  void DrawIndexedTriangles(int32_t first, int32_t count) override {
    ++writes;
    Add("DrawIndexedTriangles", {double(first), double(count)});
  }
  void DrawIndexedLines(int32_t first, int32_t count) override {
    ++writes;
    Add("DrawIndexedLines", {double(first), double(count)});
  }
  void BindBackBuffer() override {
    Add("BindBackBuffer");
    // A null render target stands for the back buffer.
    renderTarget = nullptr;
  }
  void UnbindTexture(int32_t unit) override { Add("UnbindTexture", {double(unit)}); }
  void SetClearColor(float r, float g, float b, float a) override { Add("SetClearColor", {r, g, b, a}); }
  void Clear(bool depth) override {
    ++writes;
    Add("Clear", {double(depth)});
  }
  void SetBlendFunc(int32_t s, int32_t d, int32_t sa, int32_t da) override {
    Add("SetBlendFunc", {double(s), double(d), double(sa), double(da)});
  }
  bool ReadPixels(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* out) override {
    Add("ReadPixels", {double(x), double(y), double(w), double(h)});
    // Three bytes per pixel: a 4 by 2 read fills 24 bytes. A null buffer or an empty rectangle
    // writes nothing, yet the call still reports success.
    if (out && w > 0 && h > 0) std::memset(out, readPixelsValue, size_t(w) * size_t(h) * 3);
    return true;
  }
  void SetSize(int32_t w, int32_t h, bool fullScreen) override {
    Add("SetSize", {double(w), double(h), double(fullScreen)});
    // The inherited size changes here and not in Init, so a test that needs it has to call
    // SetSize.
    width = w;
    height = h;
  }
  void EnableScissor(int32_t x, int32_t y, int32_t w, int32_t h) override {
    Add("EnableScissor", {double(x), double(y), double(w), double(h)});
  }
  void DisableScissor() override { Add("DisableScissor"); }
  void SetDepthTest(bool on) override { Add("SetDepthTest", {double(on)}); }
  void SetCulling(bool on) override { Add("SetCulling", {double(on)}); }
  std::string GetDeviceDescription() override { return "Recording device"; }
  void ShownFrameLost() override { Add("ShownFrameLost"); }

  // Queries of the record.
  const std::vector<TRecordedCall>& Calls() const { return mLog->calls; }
  int Count(const std::string& name) const {
    // Names must match exactly: "Upload" does not find "Buffer::Upload".
    int n = 0;
    for (const auto& call : mLog->calls) n += call.name == name;
    return n;
  }
  // The last call of that name; an empty record when there is none.
  TRecordedCall Last(const std::string& name) const {
    // Searches from the newest record backwards and returns a copy, which stays valid after more
    // calls or ClearCalls.
    for (auto it = mLog->calls.rbegin(); it != mLog->calls.rend(); ++it)
      if (it->name == name) return *it;
    return {};
  }
  // Every call as Text(), in order; `filter` keeps only names starting with it.
  std::vector<std::string> Texts(const std::string& filter = {}) const {
    // The filter is a prefix, so "Texture::" picks out the texture calls, and the empty default
    // matches every name.
    std::vector<std::string> out;
    for (const auto& call : mLog->calls)
      if (call.name.compare(0, filter.size(), filter) == 0) out.push_back(call.Text());
    return out;
  }
  // Forgets the calls but not the state they left: texels, buffer contents, uniforms, `layout` and
  // the render target stay as they are.
  void ClearCalls() { mLog->calls.clear(); }

  TFramebuffer* renderTarget = nullptr;
  int32_t maxTextureSize = 4096;
  bool initResult = true;
  uint8_t readPixelsValue = 0;
  std::vector<TVertexAttribute> layout;
  std::set<std::string> failingShaders;
  // Shared by the shaders of this back end: a location given to a name through one shader is the
  // answer for the others too. Fill it beforehand to fix locations.
  std::map<std::string, int32_t> attributeLocations;
  std::set<std::string> droppedAttributes;

 private:
  friend class TRecordingFramebuffer;
  friend class TRecordingShader;
  void Add(std::string name, std::vector<double> args = {}) { mLog->Add(this, std::move(name), std::move(args)); }
  std::shared_ptr<TRecordingLog> mLog;
};

inline TRecordingFramebuffer::~TRecordingFramebuffer() {
  mLog->Add(this, "Framebuffer::~Framebuffer");
  // A frame buffer that is deleted while it is the target stops being one.
  if (mOwner && mOwner->renderTarget == this) mOwner->renderTarget = nullptr;
}

inline void TRecordingFramebuffer::Bind() {
  mLog->Add(this, "Framebuffer::Bind");
  if (mOwner) mOwner->renderTarget = this;
}

inline bool TRecordingShader::LoadByName(const char* name) {
  // The attempt is logged and the name stored even when loading fails. A failed load also turns a
  // shader that was loaded before into an unloaded one.
  mLog->Add(this, "Shader::LoadByName", {}, name ? name : "");
  loaded = name && !mOwner->failingShaders.count(name);
  if (name) loadedName = name;
  return loaded;
}

inline int32_t TRecordingShader::GetAttributeLocation(const char* name) {
  // Dropped names are tested first, so they answer -1 even when attributeLocations lists them.
  if (!name || mOwner->droppedAttributes.count(name)) return -1;
  auto it = mOwner->attributeLocations.find(name);
  if (it != mOwner->attributeLocations.end()) return it->second;
  // The next free location is one past the highest in use, and gaps are not filled: with 0 and 5
  // taken, a new name gets 6. It is remembered, so later questions get the same answer.
  int32_t next = 0;
  for (const auto& [key, location] : mOwner->attributeLocations) next = std::max(next, location + 1);
  mOwner->attributeLocations.emplace(name, next);
  return next;
}

// A fresh recording back end installed as the process-wide one for the
// scope's lifetime (the scope owns it); the back end installed before comes
// back when the scope ends. Declare it before the members that hold device
// objects, so that they go first.
class TRecordingBackendScope {
 public:
  // mBackend is declared before mScope and is therefore initialised first, which lets the scope
  // take ownership of the object it points to. Swapping the two members would hand over an
  // uninitialised pointer.
  TRecordingBackendScope() : mBackend(new TRecordingBackend), mScope(std::unique_ptr<TGraphicsSubSystem>(mBackend)) {}
  TRecordingBackend* Get() const { return mBackend; }
  TRecordingBackend* operator->() const { return mBackend; }

 private:
  // A non-owning view with the concrete type, so that tests can reach the record; it is valid as
  // long as mScope holds the back end.
  TRecordingBackend* mBackend;
  TProcessWideScope<TGraphicsSubSystem> mScope;
};
