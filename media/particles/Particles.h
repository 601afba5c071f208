// TParticles: one particle system -- an emitter, a list of particle records
// and the images every particle is drawn with. Game scripts create them as
// Lua userdata; a scene object's particle component holds one too. Both
// update it each frame, draw it in their render pass and delete it.
//
// Emission is frame-rate independent: the time since the last update drives
// the emitter cycle, the particle motion and the number emitted, with the
// step capped at 0.05 s. Records are never removed: a record dies (age -1)
// and waits to be reused, so the list grows to the largest number ever
// needed. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Geometry.h"
#include "foundation/VectorMath.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "media/particles/Emitter.h"

// The part of a texture one image covers (texture coordinates 0..1), the
// point of it (0..1 of its size) that sits on the particle position, and
// its height / width.
struct ParticleImage {
  float tx = 0.0f, ty = 0.0f, tw = 1.0f, th = 1.0f;
  float centerX = 0.5f, centerY = 0.5f;
  float aspect = 1.0f;
};

// The vertex of the particle program, 36 bytes.
struct TParticleVertex {
  float x, y;  // position
  float u, v;  // texture coordinate
  uint8_t color[4];  // R, G, B, A, premultiplied
  float centerX, centerY;  // the particle position
  float rotation;
  float scale;  // the particle's size factor
};
static_assert(sizeof(TParticleVertex) == 36, "the particle program reads 36-byte vertices");

inline constexpr int32_t kParticlesPerBatch = 1000;
// Bounds on what a description may ask for (its texts come from game data
// and scripts): live particles, whatever the maximum says, and warm-up
// updates (ten seconds of 16 ms steps).
inline constexpr int32_t kMaxLiveParticles = 100000;
inline constexpr int32_t kMaxWarmupUpdates = 600;
inline constexpr int32_t kParticleBufferRing = 50;

// The time source of updates (milliseconds); tests install their own.
class TParticleClock {
 public:
  virtual ~TParticleClock() = default;
  virtual uint32_t Ticks() = 0;
};

// What the Lua constructor reads from its table.
struct TParticlesDescription {
  int32_t creationRate = 0;
  int32_t maximum = 0;
  int32_t warmup = 0;
  std::string transferMode = "add";  // "add" is additive, any other text blends
  bool randomImage = false;          // imageChoice given as a text ("rnd")
  double imageChoice = 0.0;          // seconds per image, when a number
  std::unique_ptr<Emitter> emitter;
  std::vector<std::string> images;  // paths without "pelpath:"
  std::vector<std::pair<float, float>> imageCenters;
};

// Where each image of an atlas goes: a square side (128, doubled until all
// fit, each image reserving width + 1 by height + 1, but never beyond
// `largestSide`) and one rectangle per size. When even the largest side does
// not hold them all, the images are placed there in order and those that do
// not fit get an empty rectangle (width 0); the answer is then false.
bool LayoutParticleAtlas(const std::vector<TSize>& sizes, int32_t largestSide, int32_t& side,
                         std::vector<TRect>& rects);
// The largest atlas side: the back end's largest texture, or 16384 while
// there is no back end.
int32_t LargestParticleAtlasSide();

class TParticles {
 public:
  // Fields at their defaults, last update now. The clock is not owned; null
  // uses SDL's tick count.
  explicit TParticles(TParticleClock* clock = nullptr);
  ~TParticles();
  TParticles(const TParticles&) = delete;
  TParticles& operator=(const TParticles&) = delete;

  // Takes the properties, the emitter (its cycle position and accumulator
  // cleared) and the images (when there are any), then runs the warm-up.
  void Construct(TParticlesDescription&& description);
  // The images of the system (UTF-8, with "/" or "\" separators, without
  // "pelpath:"), replacing any before. One image is drawn whole, whatever
  // its load gave; several (or none) share one atlas, in which an image that
  // does not load gets no frame and one that does not fit is logged and
  // skipped.
  void LoadImages(const std::vector<std::string>& paths);
  // The warm-up: `warmup` updates of 16 ms each (at most kMaxWarmupUpdates).
  void RunWarmup();

  // One simulation step.
  void Update();
  // Writes the quads of every live particle into the vertex staging and
  // returns their number (premultiplied colours, alpha scaled by `alpha`).
  int32_t BuildVertices(float alpha);
  // Draws every live particle through the particle program
  // "particleHaduken.bin" (mvp_mat = transform x the renderer's projection),
  // in batches of kParticlesPerBatch quads, each
  // into the next buffer of a process-wide ring of kParticleBufferRing
  // vertex buffers; blends (one, one) when additive, else (one, one minus
  // source alpha), and leaves (one, one minus source alpha) set.
  void Draw(const TMatrix3& transform, float alpha);
  // Appends the Lua-table form.
  void Describe(std::string& text) const;

  int32_t creationRate = 0;
  int32_t maximum = 0;
  int32_t aliveCount = 0;
  int32_t warmup = 0;
  std::unique_ptr<Emitter> emitter;
  std::vector<Particle> particles;
  std::vector<ParticleImage> images;
  std::vector<TParticleVertex> vertexStaging;
  std::vector<std::string> imagePaths;
  bool randomImage = false;
  bool additive = true;
  double imageChoice = 0.0;
  uint32_t lastUpdate = 0;

  // The decoded atlas (side x side RGBA) waiting for its texture, or the
  // single image's pixels; released once uploaded.
  TParticlePixels atlasPixels;
  // The texture of the images, made at the first draw.
  std::unique_ptr<TTexture> atlasTexture;

 private:
  uint32_t Now();
  // Spawn, then the half-pixel offset of every spawn.
  void Respawn(Particle& particle);
  // Appends a record with a random hue and spawns it.
  void SpawnNew();

  TParticleClock* mClock;
};

// Releases the vertex-buffer ring and the particle program shared by every
// particle system (made at the first draw); the shell
// calls it before the back end goes, tests between back ends.
void ReleaseParticleDrawResources();

// The fully saturated, full-value colour of a hue in degrees (360 is 0), each
// channel x 255 truncated.
void HueToRgb(float hue, uint8_t& red, uint8_t& green, uint8_t& blue);
