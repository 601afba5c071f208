/*
 * Simulates a particle system on the CPU and draws it as batches of textured quads. Construct
 * fills the system from a description, loads its images and runs the warm-up. Each Update then
 * advances the emitter, turns the elapsed time into a particle count and reuses, moves or retires
 * records, with aliveCount kept equal to the records that are not dead. Draw uploads the decoded
 * pixels once, has BuildVertices write the live records into the staging vector and sends that
 * through vertex buffers and a program shared by the whole process. Those shared objects belong to
 * one back end at a time.
 */
#include "media/particles/Particles.h"

#include <SDL2/SDL_timer.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/texture/RectPacker.h"
#include "media/particles/ParticleRandom.h"

namespace {

// After a long pause the system moves on by one step of this many seconds and does not catch up on
// the rest.
constexpr float kMaxStep = 0.05f;
constexpr int32_t kFirstAtlasSide = 128;
constexpr int32_t kLargestAtlasSide = 16384;

// A whole number of particles from the accumulator; a value that is not
// finite (a zero duration, a curve of NaN) emits nothing and is dropped.
int32_t TakeWhole(float& accumulator) {
  // The magnitude test also keeps the cast to int32_t below in range, since converting a float
  // that does not fit is undefined.
  if (!std::isfinite(accumulator) || std::fabs(accumulator) > 1e9f) {
    accumulator = 0.0f;
    return 0;
  }
  const int32_t count = static_cast<int32_t>(accumulator);
  // The fraction stays for the next update: 2.7 yields 2 and leaves 0.7, so low rates still emit
  // over several updates.
  accumulator -= static_cast<float>(count);
  return count;
}

uint8_t ByteOf(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); }

}  // namespace

void HueToRgb(float hue, uint8_t& red, uint8_t& green, uint8_t& blue) {
  // Written as a negated range test so that NaN also ends up as 0.
  if (!(hue >= 0.0f && hue < 360.0f)) hue = 0.0f;
  // The hue is split into six sectors of 60 degrees, with f the position inside one. Hue 90 gives
  // sector 1 and f 0.5, so r is 0.5, g is 1 and b is 0, which is stored as 127, 255, 0.
  const float sector = std::floor(hue / 60.0f);
  const float f = hue / 60.0f - sector;
  float r = 0, g = 0, b = 0;
  switch (static_cast<int>(sector)) {
    case 0: r = 1; g = f; b = 0; break;
    case 1: r = 1 - f; g = 1; b = 0; break;
    case 2: r = 0; g = 1; b = f; break;
    case 3: r = 0; g = 1 - f; b = 1; break;
    case 4: r = f; g = 0; b = 1; break;
    default: r = 1; g = 0; b = 1 - f; break;
  }
  red = ByteOf(r * 255.0f);
  green = ByteOf(g * 255.0f);
  blue = ByteOf(b * 255.0f);
}

int32_t LargestParticleAtlasSide() {
  TGraphicsSubSystem* backend = GetGraphicsSubSystem();
  const int32_t largest = backend ? backend->GetMaxTextureSize() : 0;
  // A back end that reports no usable size is treated like an absent one.
  return largest > 0 ? std::min(largest, kLargestAtlasSide) : kLargestAtlasSide;
}

bool LayoutParticleAtlas(const std::vector<TSize>& sizes, int32_t largestSide, int32_t& side,
                         std::vector<TRect>& rects) {
  RectPacker packer;
  side = std::min(kFirstAtlasSide, std::max(largestSide, 1));
  for (;; side *= 2) {
    // On the last side the loop must return whether or not everything fitted; before that, a
    // failure restarts the packing from nothing on a doubled side.
    const bool last = side >= largestSide;
    packer.Init(side, side, false);
    rects.clear();
    bool fits = true;
    for (const TSize& s : sizes) {
      // The extra column and row are reserved in the packer but not reported, which leaves a gap
      // between neighbours. An image of 128x128 therefore asks for 129x129 and moves the atlas
      // from side 128 to 256.
      const TRect place = packer.FindBottomLeft(s.width + 1, s.height + 1);
      if (place.height == 0) {
        fits = false;
        if (!last) break;
        // The empty rectangle keeps rects parallel to sizes, so the caller can use one index for
        // both.
        rects.push_back(TRect(0, 0, 0, 0));
        continue;
      }
      packer.CommitRect(place);
      rects.push_back(TRect(place.x, place.y, s.width, s.height));
    }
    if (fits || last) return fits;
  }
}

TParticles::TParticles(TParticleClock* clock) : mClock(clock) { lastUpdate = Now(); }

TParticles::~TParticles() = default;

uint32_t TParticles::Now() { return mClock ? mClock->Ticks() : SDL_GetTicks(); }

void TParticles::Construct(TParticlesDescription&& d) {
  creationRate = d.creationRate;
  maximum = d.maximum;
  warmup = d.warmup;
  additive = d.transferMode == "add";
  randomImage = d.randomImage;
  imageChoice = d.randomImage ? 0.0 : d.imageChoice;
  emitter = std::move(d.emitter);
  // The emitter is optional; without one, Update does nothing and Describe writes nil.
  if (emitter) {
    emitter->cyclePosition = 0.0f;
    emitter->emissionAccumulator = 0.0f;
  }
  // The images come before the centres because LoadImages gives each frame a centre of 0.5, 0.5,
  // and before the warm-up because SpawnNew picks among the loaded frames.
  if (!d.images.empty()) LoadImages(d.images);
  for (size_t i = 0; i < d.imageCenters.size() && i < images.size(); ++i) {
    images[i].centerX = d.imageCenters[i].first;
    images[i].centerY = d.imageCenters[i].second;
  }
  RunWarmup();
}

void TParticles::RunWarmup() {
  if (warmup > kMaxWarmupUpdates && gLogLevel >= 1) {
    LogMessage(1, u"TParticles: a warm-up of %d updates runs only the first %d", warmup, kMaxWarmupUpdates);
  }
  const int32_t rounds = std::min(warmup, kMaxWarmupUpdates);
  for (int32_t i = 0; i < rounds; ++i) {
    // Setting the last update back makes Update measure about 16 ms without waiting. Unsigned
    // arithmetic keeps the difference right even if the subtraction wraps below zero.
    lastUpdate = Now() - 16;
    Update();
  }
}

void TParticles::LoadImages(const std::vector<std::string>& paths) {
  imagePaths = paths;
  images.clear();
  atlasPixels = TParticlePixels();
  // Dropping the texture makes the next Draw create one from the new pixels.
  atlasTexture.reset();
  TParticleImageLoader* loader = GetParticleImageLoader();
  // Each image is decoded into its own block and copied into the atlas
  // before the next one is read, so no two images share a decode block.
  std::vector<TParticlePixels> decoded(paths.size());
  std::vector<std::u16string> names(paths.size());
  std::vector<bool> loaded(paths.size(), false);
  for (size_t i = 0; i < paths.size(); ++i) {
    names[i] = FromUtf8(paths[i]);
    NormalizePath(names[i]);
    // The buffer length is checked against the reported size because the row copies below read
    // that many bytes.
    loaded[i] = loader && loader->LoadPixels(names[i], decoded[i]) && decoded[i].width > 0 &&
                decoded[i].height > 0 &&
                decoded[i].rgba.size() >= static_cast<size_t>(decoded[i].width) * decoded[i].height * 4;
    if (!loaded[i]) {
      PEL_LOG_WARNING(u"TParticles: image \"%s\" could not be loaded", names[i].c_str());
      decoded[i] = TParticlePixels();
    }
  }
  auto aspectOf = [](const TParticlePixels& p) {
    return p.width > 0 ? static_cast<float>(p.height) / static_cast<float>(p.width) : 1.0f;
  };
  if (paths.size() == 1) {
    // A single image needs no atlas, so its frame covers the whole texture. If it failed to load,
    // the frame still exists with aspect 1, but the pixels are empty and Draw creates no texture.
    images.push_back({0, 0, 1, 1, 0.5f, 0.5f, aspectOf(decoded[0])});
    atlasPixels = std::move(decoded[0]);
    return;
  }
  // Only the images that loaded take a place (and a frame), in their order.
  std::vector<size_t> kept;
  // kept, sizes and rects share the index k; kept[k] leads back to the position in paths, names
  // and decoded.
  std::vector<TSize> sizes;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (!loaded[i]) continue;
    kept.push_back(i);
    sizes.push_back(TSize(decoded[i].width, decoded[i].height));
  }
  int32_t side = 0;
  std::vector<TRect> rects;
  if (!LayoutParticleAtlas(sizes, LargestParticleAtlasSide(), side, rects)) {
    for (size_t k = 0; k < kept.size(); ++k) {
      if (rects[k].width > 0) continue;
      PEL_LOG_ERROR(u"TParticles: image \"%s\" (%dx%d) does not fit into the largest atlas (%dx%d); left out",
                    names[kept[k]].c_str(), sizes[k].width, sizes[k].height, side, side);
    }
  }
  atlasPixels.width = atlasPixels.height = side;
  // Zero filling leaves the gaps between images, and any unused area, fully transparent.
  atlasPixels.rgba.assign(static_cast<size_t>(side) * side * 4, 0);
  const float s = static_cast<float>(side);
  for (size_t k = 0; k < kept.size(); ++k) {
    const TRect& r = rects[k];
    if (r.width <= 0) continue;
    const TParticlePixels& src = decoded[kept[k]];
    for (int32_t row = 0; row < r.height; ++row) {
      // Rows are copied one at a time because an atlas row is side pixels long and a source row
      // only r.width.
      std::memcpy(&atlasPixels.rgba[(static_cast<size_t>(r.y + row) * side + r.x) * 4],
                  &src.rgba[static_cast<size_t>(row) * r.width * 4], static_cast<size_t>(r.width) * 4);
    }
    // Pixel positions become fractions of the side: an image 64 wide in an atlas of 256 gets tw
    // 0.25.
    images.push_back({r.x / s, r.y / s, r.width / s, r.height / s, 0.5f, 0.5f, aspectOf(src)});
    decoded[kept[k]] = TParticlePixels();  // the copy goes once it is in the atlas
  }
}

void TParticles::Update() {
  if (!emitter) return;
  const uint32_t now = Now();
  // The unsigned subtraction stays correct when the millisecond counter wraps past its maximum.
  const float dt = std::min(static_cast<float>(now - lastUpdate) / 1000.0f, kMaxStep);
  emitter->Advance(dt);
  lastUpdate = now;

  // The emission curve gives particles per frame of kParticleFrameTime, so a step twice that long
  // emits twice as many. The curve is read at the cycle position Advance has just set.
  const float frameScale = dt / kParticleFrameTime;
  emitter->emissionAccumulator += emitter->numberOfEmitted.Evaluate(emitter->cyclePosition) * frameScale;
  const int32_t count = TakeWhole(emitter->emissionAccumulator);
  const int32_t limit = std::min(maximum, kMaxLiveParticles);
  // At least 1, so the modulo below never divides by zero when there are no images.
  const uint64_t imageCount = std::max<uint64_t>(images.size(), 1);

  int32_t i = 0;
  for (Particle& p : particles) {
    // A finished record is respawned in place while particles are due and the limit allows it;
    // otherwise it is marked dead. An expired record is still counted in aliveCount, so only a
    // dead one raises the count when reused. Either way it is not moved in this step.
    if (p.IsDead() || p.age >= p.life) {
      if (i < count && aliveCount < limit) {
        if (p.IsDead()) ++aliveCount;
        Respawn(p);
        ++i;
      } else if (!p.IsDead()) {
        p.age = Particle::kDead;
        --aliveCount;
      }
      continue;
    }
    emitter->UpdateParticle(p, dt, frameScale);
    // imageChoice is the time an image stays, measured in particle age. At most one image is
    // advanced per update, and the last is followed by the first.
    if (!randomImage && static_cast<double>(p.age - p.lastImageChange) > imageChoice) {
      p.lastImageChange = p.age;
      p.imageIndex = (p.imageIndex + 1) % imageCount;
    }
  }
  // Records that died above (the maximum was reached when they were met) are
  // taken before new ones are appended; otherwise the list would grow by a
  // few records every update for as long as the system runs at its maximum.
  size_t dead = 0;
  // i carries on from the loop above, so respawned records count towards creationRate here. With a
  // rate of 5 and 8 due, 6 respawns above mean nothing is added, while 3 leave room for 2. The
  // search index dead only moves forward, as the records before it are in use.
  for (; i < creationRate && i < count && aliveCount < limit; ++i) {
    while (dead < particles.size() && !particles[dead].IsDead()) ++dead;
    if (dead < particles.size()) {
      ++aliveCount;
      Respawn(particles[dead]);
    } else {
      SpawnNew();
    }
  }
}

// Used for new and reused records alike, so both get the same offset.
void TParticles::Respawn(Particle& p) {
  emitter->Spawn(p);
  p.x += 0.5f;
  p.y += 0.5f;
}

void TParticles::SpawnNew() {
  // Appending can move the whole vector, so this must not be called while Update iterates over the
  // records.
  particles.emplace_back();
  Particle& p = particles.back();
  // The factor is close to 360 / 255, so a draw at the top of the range can round to 360, which is
  // taken back to 0.
  float hue = static_cast<float>(RandomUnit() * 255.0) * 1.4117647f;
  if (hue >= 360.0f) hue = 0.0f;
  HueToRgb(hue, p.red, p.green, p.blue);
  p.alpha = 0.0f;
  Respawn(p);
  if (randomImage && !images.empty()) {
    // With 3 images the pick runs from 0 to 2.999 and truncates to 0, 1 or 2. The minimum guards
    // against rounding up to the image count in the conversion to float.
    const float pick = static_cast<float>((static_cast<double>(images.size()) - 0.001) * RandomUnit());
    p.imageIndex = std::min<uint64_t>(static_cast<uint64_t>(pick), images.size() - 1);
  } else {
    p.imageIndex = 0;
  }
  ++aliveCount;
}

int32_t TParticles::BuildVertices(float alpha) {
  // Sized for every record, dead ones included; only the first four vertices per returned quad are
  // valid afterwards.
  vertexStaging.resize(particles.size() * 4);
  if (images.empty()) return 0;
  TParticleVertex* out = vertexStaging.data();
  int32_t quads = 0;
  for (const Particle& p : particles) {
    // A particle can pass its life during an update and is only retired by the next one, so it is
    // hidden here until then.
    if (p.IsDead() || p.age > p.life) continue;
    // An index left over from a larger image set falls back to the first image.
    const ParticleImage& img = images[p.imageIndex < images.size() ? p.imageIndex : 0];
    const float s = p.size;
    // The size is the quad's height, and the width follows from the aspect: size 30 with a 100x50
    // image (aspect 0.5) is 60 wide, reaching 30 to each side of a centred position.
    const float k = s / img.aspect;
    const float left = p.x - img.centerX * k;
    const float right = p.x + (1.0f - img.centerX) * k;
    const float top = p.y - img.centerY * s;
    const float bottom = p.y + (1.0f - img.centerY) * s;
    // Premultiplied: a full channel at full alpha stays 255.
    const float level = p.alpha * 256.0f * alpha;
    // Alpha 0.5 at full draw alpha gives 128, and a red of 100 then becomes 50. A level that is
    // not finite draws as transparent.
    const int32_t m = std::isfinite(level) ? static_cast<int32_t>(std::clamp(level, 0.0f, 255.0f)) : 0;
    const uint8_t color[4] = {static_cast<uint8_t>(m * p.red / 255), static_cast<uint8_t>(m * p.green / 255),
                              static_cast<uint8_t>(m * p.blue / 255), static_cast<uint8_t>(m)};
    // The corners are not rotated here; centre, rotation and size factor are repeated in all four
    // vertices for the program to use.
    const float corners[4][4] = {{left, top, img.tx, img.ty},
                                 {right, top, img.tx + img.tw, img.ty},
                                 {right, bottom, img.tx + img.tw, img.ty + img.th},
                                 {left, bottom, img.tx, img.ty + img.th}};
    for (const auto& c : corners) {
      *out++ = {c[0], c[1], c[2], c[3], {color[0], color[1], color[2], color[3]}, p.x, p.y, p.rotation,
                p.sizeFactor};
    }
    ++quads;
  }
  return quads;
}

void TParticles::Describe(std::string& text) const {
  text += ToUtf8(FormatString(u"{warmup=%d,creationRate=%d,maximum=%d,transferMode=", warmup, creationRate,
                              maximum));
  text += additive ? "\"add\"" : "\"blend\"";
  text += ",images={";
  for (const std::string& path : imagePaths) {
    text += "\"pelpath:";
    text += path;
    // Lua accepts a comma after the last table entry, so it is left in place.
    text += "\",";
  }
  text += "},imageChoice=";
  if (randomImage) {
    text += "\"rnd\"";
  } else {
    text += ExactNumberText(imageChoice);
  }
  text += ",emitter=";
  if (emitter) {
    emitter->Describe(text);
  } else {
    text += "nil";
  }
  text += '}';
}

namespace {

// Shared by every particle system: made at the first draw, kept until
// released (or until another back end is installed).
struct TParticleDrawResources {
  TGraphicsSubSystem* owner = nullptr;
  std::unique_ptr<TBuffer> ring[kParticleBufferRing];
  std::unique_ptr<TShader> shader;
  int32_t counter = 0;

  void Acquire(TGraphicsSubSystem& g) {
    // Back ends are told apart by address alone, so the resources must be released before a back
    // end goes; a new one at the same address would otherwise be taken for the old.
    if (owner != &g) {
      Release();
      owner = &g;
      for (auto& buffer : ring) buffer = g.NewBuffer(false, true, kParticlesPerBatch * 4 * sizeof(TParticleVertex));
      shader = g.NewShader();
    }
    // Loading is tried again at each draw until the program is loaded.
    if (!shader->IsLoaded() && !shader->LoadByName("particleHaduken.bin") && gLogLevel >= 0) {
      LogMessage(0, u"TParticles::Draw: the particle program \"particleHaduken.bin\" could not be loaded");
    }
  }
  void Release() {
    for (auto& buffer : ring) buffer.reset();
    shader.reset();
    owner = nullptr;
  }
  TBuffer& NextBuffer() {
    // Consecutive batches go to different buffers, and one is rewritten only after the ring has
    // gone round.
    counter = (counter + 1) % kParticleBufferRing;
    return *ring[counter];
  }
};

TParticleDrawResources& DrawResources() {
  static TParticleDrawResources resources;
  return resources;
}

}  // namespace

void ReleaseParticleDrawResources() { DrawResources().Release(); }

void TParticles::Draw(const TMatrix3& transform, float alpha) {
  TGraphicsInterface* renderer = GetGraphicsInterface();
  TGraphicsSubSystem* g = GetGraphicsSubSystem();
  if (!renderer || !g) return;
  renderer->FlushSprites();  // before the particles' own texture and program
  if (!atlasTexture && atlasPixels.width > 0 && atlasPixels.height > 0) {
    atlasTexture = g->NewTexture();
    atlasTexture->Create(false, false, false, false, kChannelsRGBA, atlasPixels.width, atlasPixels.height);
    atlasTexture->UploadRect(0, 0, atlasPixels.width, atlasPixels.height, atlasPixels.rgba.data());
    // The decoded copy is freed here, and the empty size keeps this block from running again until
    // LoadImages supplies new pixels.
    atlasPixels = TParticlePixels();
  }
  if (atlasTexture) atlasTexture->Bind(0);
  if (images.empty()) return;

  TParticleDrawResources& shared = DrawResources();
  shared.Acquire(*g);
  TShader& shader = *shared.shader;
  shader.Use();
  shader.SetMat4("mvp_mat", TMatrix4::Multiply(transform.ToMatrix4(), renderer->GetProjection()));
  // Texture unit 0, matching the Bind above.
  shader.SetInt("texel", 0);
  if (particles.empty()) return;
  const int32_t quads = BuildVertices(alpha);

  const int32_t color = shader.GetAttributeLocation("color");
  const int32_t position = shader.GetAttributeLocation("position");
  const int32_t uv = shader.GetAttributeLocation("uv");
  const int32_t center = shader.GetAttributeLocation("center");
  const int32_t rotation = shader.GetAttributeLocation("rotation");
  const int32_t scale = shader.GetAttributeLocation("scale");
  constexpr int32_t stride = sizeof(TParticleVertex);
  // 2500 quads are drawn as batches of 1000, 1000 and 500.
  for (int32_t first = 0; first < quads; first += kParticlesPerBatch) {
    const int32_t n = std::min(kParticlesPerBatch, quads - first);
    shared.NextBuffer().Upload(n * 4 * stride, &vertexStaging[static_cast<size_t>(first) * 4]);
    // The attributes are set again for each batch because its vertices lie in another buffer.
    g->SetVertexAttribute(color, 4, stride, offsetof(TParticleVertex, color), 1);
    g->SetVertexAttribute(position, 2, stride, offsetof(TParticleVertex, x), 4);
    g->SetVertexAttribute(uv, 2, stride, offsetof(TParticleVertex, u), 4);
    g->SetVertexAttribute(center, 2, stride, offsetof(TParticleVertex, centerX), 4);
    g->SetVertexAttribute(rotation, 1, stride, offsetof(TParticleVertex, rotation), 4);
    g->SetVertexAttribute(scale, 1, stride, offsetof(TParticleVertex, scale), 4);
    // The source factor is one in both modes because the colours are already multiplied by alpha.
    g->SetBlendFunc(kBlendOne, additive ? kBlendOne : kBlendInvSrcAlpha, 0, 0);
    renderer->BuildQuadIndices(n);
    // Two triangles per quad take six indices.
    g->DrawIndexedTriangles(0, n * 6);
  }
  g->SetBlendFunc(kBlendOne, kBlendInvSrcAlpha, 0, 0);
}
