// Particle emitters: where the particles of a particle system are born,
// which values each new particle draws at random, and how a live particle
// evolves over its life. The base class holds the emission cycle and every
// particle property and is itself a usable kind ("basic", which sets no
// position); the kinds differ only in the spawn position.
//
// Units: pixels of the particle system's space, radians, seconds. Ranges
// are evaluated at the cycle position when a particle spawns; over-life
// curves at the particle's normalised age (age / life), multiplying the
// particle's own value. Main thread only; random numbers come from the
// calling thread's ParticleRandom.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/ProcessWide.h"
#include "media/particles/ValueCurve.h"

struct Particle {
  float x = 0.0f;
  float y = 0.0f;
  float sizeFactor = 0.0f;  // sizeOverLife at the normalised age; scales the quad
  float rotation = 0.0f;
  float alpha = 0.0f;  // visibilityOverLife x visibility
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  float age = 0.0f;  // seconds since spawn; kDead marks a dead record
  float life = 0.0f;
  float lastImageChange = 0.0f;
  float spin = 0.0f;
  float weight = 0.0f;
  float velocity = 0.0f;
  float direction = 0.0f;  // radians
  float angularVelocity = 0.0f;
  float motionRandomness = 0.0f;
  float size = 0.0f;  // quad height in pixels
  float visibility = 0.0f;
  uint64_t imageIndex = 0;
  float randomnessTimer = 0.0f;

  static constexpr float kDead = -1.0f;
  bool IsDead() const { return age == kDead; }
};

// One frame at 60 per second: the unit of the frame scale, the emission
// rate and the motion-randomness kicks.
inline constexpr float kParticleFrameTime = 0.01666666f;

// atan2 approximated by z (0.9723941 - 0.19194795 z^2). At x = 0 it answers
// +-pi/2 (and 0 at the origin), continuous with its neighbours.
float FastAtan2(float y, float x);

enum class EEmitterKind { Basic, Point, Line, Circle, Square, Box, Image };

class Emitter {
 public:
  Emitter() = default;
  virtual ~Emitter() = default;
  Emitter(const Emitter&) = delete;
  Emitter& operator=(const Emitter&) = delete;

  // The Lua "emitterType" names: "basic", "point", "line", "circle",
  // "square", "box", "image". Null for any other text.
  static std::unique_ptr<Emitter> Create(const std::string& emitterType);

  virtual EEmitterKind Kind() const { return EEmitterKind::Basic; }
  // The "emitterType" name.
  virtual const char* KindName() const { return "basic"; }
  // One shared implementation for every kind.
  void UpdateParticle(Particle& particle, float dt, float frameScale) const;
  // The draws common to every kind, the kind's position, then direction and
  // velocity.
  void Spawn(Particle& particle);
  // Advances the emission cycle.
  virtual void Advance(float dt);
  // Appends the emitter as Lua-table text: {emitterType="kind",properties}.
  virtual void Describe(std::string& text) const;

  // Properties (the Lua keys in comments).
  float centerX = 0.0f, centerY = 0.0f;  // center
  int32_t completedLoops = 0;
  int32_t loops = 0;  // loops; 0 = endless
  float length = 0.0f;  // length: half length of a line
  float angle = 0.0f;   // angle: direction of a line
  float radius = 0.0f;  // radius: circle radius, square half side
  float innerRadius = 0.0f;  // innerRadius
  float sizeX = 0.0f, sizeY = 0.0f;  // sizeX, sizeY: the box
  bool directionToRotation = false;  // directionToRotation
  float directionToRotationOffset = 0.0f;  // directionToRotationOffset
  float elapsed = 0.0f;
  float duration = 1.0f;  // duration of one cycle
  float cyclePosition = 0.0f;  // elapsed / duration
  float emissionAccumulator = 0.0f;

  ValueCurveRange emissionDirection, life, velocity, size, weight, spin, angularVelocity,
      motionRandomness, visibility, rotation;
  ValueCurve velocityOverLife, sizeOverLife, weightOverLife, spinOverLife, angularVelocityOverLife,
      motionRandomnessOverLife, visibilityOverLife, numberOfEmitted;
  ColorCurve colorOverLife;

 protected:
  // What every kind draws first, in this order: life, visibility, size,
  // angular velocity, weight, rotation, then spin and motion randomness.
  void SpawnCommon(Particle& particle);
  // Sets the spawn position (drawing what it needs); basic sets none.
  virtual void SpawnPosition(Particle&) {}
  // The property list without braces.
  void DescribeProperties(std::string& text) const;
  // A range evaluated at the cycle position with one draw.
  float Draw(const ValueCurveRange& range) const;
};

class PointEmitter : public Emitter {
 public:
  EEmitterKind Kind() const override { return EEmitterKind::Point; }
  const char* KindName() const override { return "point"; }

 protected:
  void SpawnPosition(Particle& particle) override;
};

class LineEmitter : public Emitter {
 public:
  EEmitterKind Kind() const override { return EEmitterKind::Line; }
  const char* KindName() const override { return "line"; }
  void Advance(float dt) override;
  float directionX = 0.0f, directionY = 0.0f;  // cos angle, sin angle

 protected:
  void SpawnPosition(Particle& particle) override;
};

class CircleEmitter : public Emitter {
 public:
  EEmitterKind Kind() const override { return EEmitterKind::Circle; }
  const char* KindName() const override { return "circle"; }

 protected:
  void SpawnPosition(Particle& particle) override;
};

class SquareEmitter : public Emitter {
 public:
  EEmitterKind Kind() const override { return EEmitterKind::Square; }
  const char* KindName() const override { return "square"; }

 protected:
  void SpawnPosition(Particle& particle) override;
};

class BoxEmitter : public Emitter {
 public:
  EEmitterKind Kind() const override { return EEmitterKind::Box; }
  const char* KindName() const override { return "box"; }

 protected:
  void SpawnPosition(Particle& particle) override;
};

// Decoded pixels of an emitter image: 4 bytes per texel, R, G, B, A, rows
// top-down.
struct TParticlePixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;
};

// Reads the pixels of a picture file for the image emitter and the particle
// images. The default decodes through the picture layer
// (PictureParticleImageLoader); tests install their own in
// TProcessWide<TParticleImageLoader> (a TProcessWideScope).
class TParticleImageLoader {
 public:
  virtual ~TParticleImageLoader() = default;
  // path: engine path ("\" separators, without "pelpath:").
  virtual bool LoadPixels(const std::u16string& path, TParticlePixels& pixels) = 0;
};
// The loader installed in TProcessWide<TParticleImageLoader>, or the default
// one when none is.
TParticleImageLoader* GetParticleImageLoader();
TParticleImageLoader& PictureParticleImageLoader();

class ImageEmitter : public Emitter {
 public:
  enum : int32_t { kModeAlpha = 0, kModeColor = 1 };

  EEmitterKind Kind() const override { return EEmitterKind::Image; }
  const char* KindName() const override { return "image"; }
  void Describe(std::string& text) const override;
  // Records the emitting pixels of the image at path (UTF-8, without
  // "pelpath:"). A missing or unreadable file leaves both lists empty.
  void LoadImage(const std::string& path, int32_t mode);
  // The texels with alpha 128 or more, rows top to bottom.
  void SetPixels(const TParticlePixels& pixels);

  std::vector<float> positions;  // x, y pairs
  std::vector<uint32_t> colors;  // R in the low byte; colour mode only
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t colorMode = kModeAlpha;
  std::string imagePath;

 protected:
  void SpawnPosition(Particle& particle) override;
};
