/*
 * Creates particles and moves them through their lives. Advance runs the emission cycle and sets
 * cyclePosition; Spawn evaluates the ranges there, with one random number each, and asks the kind
 * for a place; UpdateParticle then applies the over-life curves. The kinds differ in
 * SpawnPosition, and the line kind also prepares its direction in Advance. The describing methods
 * write the settings back as Lua-table text. The order of random draws matters, since swapping two
 * hands their numbers to other properties.
 */
#include "media/particles/Emitter.h"

#include <cmath>

#include "foundation/Format.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "media/particles/ParticleRandom.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;

float Unit() { return static_cast<float>(RandomUnit()); }

void AppendKey(std::string& text, const char* key, float value) {
  text += key;
  AppendCurveNumber(text, value);
}

void OpenKind(std::string& text, const char* kind) {
  text += "{emitterType=\"";
  text += kind;
  text += "\",";
}

}  // namespace

// The effects were tuned on this arctangent as it is: straight up or down
// (x = 0) answers a full turn, and the steep half adds a full turn with the
// sign of y, so the rotation it gives is right only modulo 2 pi.
float FastAtan2(float y, float x) {
  auto f = [](float z) { return z * (0.9723941f - 0.19194795f * z * z); };
  if (x == 0.0f) {
    if (y > 0.0f) return kTwoPi;
    if (y < 0.0f) return -kTwoPi;
    return 0.0f;
  }
  // Dividing the smaller by the larger magnitude keeps z within -1 to 1, where the cubic stays
  // near the arctangent: f(1) is 0.780 against 0.785.
  if (std::fabs(x) >= std::fabs(y)) {
    const float a = f(y / x);
    if (x < 0.0f) return a + (std::signbit(y) ? -kPi : kPi);
    return a;
  }
  // For y = 2, x = 1 this gives 1.571 - 0.462 + 6.283 = 7.392, which is 1.109 after removing a
  // full turn; the exact angle is 1.107.
  const float a = kHalfPi - f(x / y) + (y < 0.0f ? -kTwoPi : kTwoPi);
  return y < 0.0f ? a - kPi : a;
}

std::unique_ptr<Emitter> Emitter::Create(const std::string& emitterType) {
  if (emitterType == "basic") return std::make_unique<Emitter>();
  if (emitterType == "point") return std::make_unique<PointEmitter>();
  if (emitterType == "line") return std::make_unique<LineEmitter>();
  if (emitterType == "circle") return std::make_unique<CircleEmitter>();
  if (emitterType == "square") return std::make_unique<SquareEmitter>();
  if (emitterType == "box") return std::make_unique<BoxEmitter>();
  if (emitterType == "image") return std::make_unique<ImageEmitter>();
  return nullptr;
}

float Emitter::Draw(const ValueCurveRange& range) const {
  return range.Evaluate(cyclePosition, Unit());
}

// At most one cycle ends per call, and the time beyond its end is dropped. With loops = 2, the
// first end restarts the cycle, the second holds it at position 1, and completedLoops stays at 2.
// duration must be above zero, as it divides.
void Emitter::Advance(float dt) {
  elapsed += dt;
  if (elapsed > duration) {
    if (loops == 0) {
      elapsed = 0.0f;
    } else if (completedLoops < loops && ++completedLoops < loops) {
      elapsed = 0.0f;
    } else {
      elapsed = duration;  // the cycle holds at its end
    }
  }
  cyclePosition = elapsed / duration;
}

void Emitter::Spawn(Particle& p) {
  SpawnCommon(p);
  SpawnPosition(p);
  p.direction = Draw(emissionDirection);
  p.velocity = Draw(velocity);
}

void Emitter::SpawnCommon(Particle& p) {
  p.randomnessTimer = 0.0f;
  p.lastImageChange = 0.0f;
  p.age = 0.0f;
  p.life = Draw(life);
  p.visibility = Draw(visibility);
  p.size = Draw(size);
  p.angularVelocity = Draw(angularVelocity);
  p.weight = Draw(weight);
  p.rotation = Draw(rotation);
  // Set at birth so that the size is right before the first update.
  p.sizeFactor = sizeOverLife.Evaluate(0.0f);
  p.spin = Draw(spin);
  p.motionRandomness = Draw(motionRandomness);
}

// Changes only the particle, never the emitter. p.life must not be zero, since it divides the age.
// Rates count per sixtieth of a second, which frameScale converts to the step taken.
void Emitter::UpdateParticle(Particle& p, float dt, float frameScale) const {
  const float previousX = p.x;
  const float previousY = p.y;
  p.age += dt;
  const float a = p.age / p.life;
  if (p.angularVelocity != 0.0f) {
    p.direction += angularVelocityOverLife.Evaluate(a) * p.angularVelocity * frameScale;
  }
  if (p.motionRandomness > 0.0f) {
    p.randomnessTimer += dt;
    // At most one kick per call, however long dt is, and not scaled by frameScale. With
    // motionRandomness 0.5, a curve value of 1 and a draw of 0.75, the direction turns by 0.25.
    if (p.randomnessTimer >= kParticleFrameTime) {
      p.randomnessTimer = 0.0f;
      p.direction += motionRandomnessOverLife.Evaluate(a) * (2.0f * Unit() - 1.0f) * p.motionRandomness;
    }
  }
  const float speed = velocityOverLife.Evaluate(a) * p.velocity;
  p.x += std::cos(p.direction) * speed * frameScale;
  p.y += std::sin(p.direction) * speed * frameScale;
  // Weight shifts y directly and is not added to the velocity, so it acts as a drift and not as an
  // acceleration.
  if (p.weight != 0.0f) p.y += weightOverLife.Evaluate(a) * p.weight * frameScale;
  if (p.spin != 0.0f) p.rotation += spinOverLife.Evaluate(a) * p.spin * frameScale;
  if (directionToRotation) {
    // Replaces whatever spin has just added. The angle comes from the distance really moved,
    // weight included; a particle that did not move gets the plain offset.
    p.rotation = directionToRotationOffset - FastAtan2(p.y - previousY, p.x - previousX);
  }
  p.sizeFactor = sizeOverLife.Evaluate(a);
  p.alpha = visibilityOverLife.Evaluate(a) * p.visibility;
  // With an empty curve the particle keeps its colour, which lets the colours picked by
  // ImageEmitter last.
  if (!colorOverLife.IsEmpty()) {
    const uint32_t c = colorOverLife.Evaluate(a);
    p.red = static_cast<uint8_t>(c);
    p.green = static_cast<uint8_t>(c >> 8);
    p.blue = static_cast<uint8_t>(c >> 16);
  }
}

// Writes settings only; the running state, such as elapsed and completedLoops, is left out. Every
// key after center brings its own leading comma, and the callers end their opening text with one.
void Emitter::DescribeProperties(std::string& text) const {
  text += "center={";
  AppendCurveNumber(text, centerX);
  text += ',';
  AppendCurveNumber(text, centerY);
  text += '}';
  AppendKey(text, ",length=", length);
  AppendKey(text, ",angle=", angle);
  AppendKey(text, ",sizeX=", sizeX);
  AppendKey(text, ",sizeY=", sizeY);
  AppendKey(text, ",radius=", radius);
  AppendKey(text, ",innerRadius=", innerRadius);
  AppendKey(text, ",duration=", duration);
  text += ToUtf8(FormatString(u",loops=%d", loops));
  text += ",directionToRotation=";
  text += directionToRotation ? "true" : "false";
  AppendKey(text, ",directionToRotationOffset=", directionToRotationOffset);
  const std::pair<const char*, const ValueCurveRange*> ranges[] = {
      {",emissionDirection=", &emissionDirection}, {",visibility=", &visibility},
      {",velocity=", &velocity},                   {",life=", &life},
      {",size=", &size},                           {",spin=", &spin},
      {",rotation=", &rotation},                   {",angularVelocity=", &angularVelocity},
      {",motionRandomness=", &motionRandomness},   {",weight=", &weight}};
  for (const auto& [key, range] : ranges) {
    text += key;
    range->Describe(text);
  }
  const std::pair<const char*, const ValueCurve*> curves[] = {
      {",velocityOverLife=", &velocityOverLife},
      {",angularVelocityOverLife=", &angularVelocityOverLife},
      {",motionRandomnessOverLife=", &motionRandomnessOverLife},
      {",sizeOverLife=", &sizeOverLife},
      {",spinOverLife=", &spinOverLife},
      {",weightOverLife=", &weightOverLife},
      {",visibilityOverLife=", &visibilityOverLife},
      {",numberOfEmitted=", &numberOfEmitted}};
  for (const auto& [key, curve] : curves) {
    text += key;
    curve->Describe(text);
  }
  text += ",colorOverLife=";
  colorOverLife.Describe(text);
}

void Emitter::Describe(std::string& text) const {
  OpenKind(text, KindName());
  DescribeProperties(text);
  text += '}';
}

void PointEmitter::SpawnPosition(Particle& p) {
  p.x = centerX;
  p.y = centerY;
}

// The direction is worked out here, once per step, and not for each particle. Until the first call
// it is (0, 0), and particles would be born at the centre.
void LineEmitter::Advance(float dt) {
  directionX = std::cos(angle);
  directionY = std::sin(angle);
  Emitter::Advance(dt);
}

void LineEmitter::SpawnPosition(Particle& p) {
  const float d = 2.0f * Unit() - 1.0f;
  p.x = centerX + d * length * directionX;
  p.y = centerY + d * length * directionY;
}

void CircleEmitter::SpawnPosition(Particle& p) {
  const float r1 = Unit();
  const float r2 = Unit();
  const float a = r2 * 6.28f;
  // The square root evens out the density over a full disc: with radius 10 and no inner radius, r1
  // = 0.25 gives distance 5, and a quarter of the area lies within it.
  const float distance = std::sqrt(r1) * (radius - innerRadius) + innerRadius;
  p.x = centerX + std::cos(a) * distance;
  p.y = centerY - std::sin(a) * distance;
}

void SquareEmitter::SpawnPosition(Particle& p) {
  // Pushes the value away from the centre by innerRadius. With radius 10 and innerRadius 4, r =
  // 0.75 gives 7 and r = 0.25 gives -7. Each axis is offset on its own, so a nonzero innerRadius
  // leaves four corner blocks.
  auto offset = [this](float r) {
    const float g = (2.0f * r - 1.0f) * (radius - innerRadius);
    return g > 0.0f ? innerRadius + g : g - innerRadius;
  };
  const float r1 = Unit();
  const float r2 = Unit();
  p.x = centerX + offset(r1);
  p.y = centerY + offset(r2);
}

void BoxEmitter::SpawnPosition(Particle& p) {
  const float r1 = Unit();
  const float r2 = Unit();
  // x uses the second draw and y the first.
  p.x = centerX + (r2 - 0.5f) * sizeX;
  p.y = centerY + (r1 - 0.5f) * sizeY;
}

TParticleImageLoader* GetParticleImageLoader() {
  TParticleImageLoader* installed = TProcessWide<TParticleImageLoader>::Get();
  return installed ? installed : &PictureParticleImageLoader();
}

void ImageEmitter::SetPixels(const TParticlePixels& pixels) {
  positions.clear();
  colors.clear();
  imageWidth = pixels.width;
  imageHeight = pixels.height;
  // The cast comes before the multiplication, so large dimensions do not overflow 32 bits. Pixel
  // data that is too short leaves both lists empty.
  if (pixels.width <= 0 || pixels.height <= 0 ||
      pixels.rgba.size() < static_cast<size_t>(pixels.width) * pixels.height * 4) {
    return;
  }
  const uint8_t* texel = pixels.rgba.data();
  for (int32_t y = 0; y < pixels.height; ++y) {
    for (int32_t x = 0; x < pixels.width; ++x, texel += 4) {
      if (texel[3] < 128) continue;
      positions.push_back(static_cast<float>(x));
      positions.push_back(static_cast<float>(y));
      // colors gets one entry per kept texel and positions two, so texel i is at positions[2i] and
      // colors[i]. colorMode must be set before this runs.
      if (colorMode != kModeAlpha) {
        colors.push_back(texel[0] | (texel[1] << 8) | (texel[2] << 16) |
                         (static_cast<uint32_t>(texel[3]) << 24));
      }
    }
  }
}

void ImageEmitter::LoadImage(const std::string& path, int32_t mode) {
  imagePath = path;
  colorMode = mode;
  // Cleared before loading, so a failed load does not go on emitting the previous image.
  positions.clear();
  colors.clear();
  std::u16string wide = FromUtf8(path);
  for (char16_t& c : wide) {
    if (c == u'/') c = u'\\';
  }
  NormalizePath(wide);
  if (wide.empty()) return;
  TParticlePixels pixels;
  if (GetParticleImageLoader()->LoadPixels(wide, pixels)) SetPixels(pixels);
}

void ImageEmitter::SpawnPosition(Particle& p) {
  const size_t n = positions.size() / 2;
  // Without texels the position stays as it was and no random number is used.
  if (n == 0) return;
  const float r = Unit();
  size_t index = static_cast<size_t>(std::floor(r * (static_cast<float>(n) - 0.02f)));
  // Needed for large lists, where subtracting 0.02 is lost to float rounding and a draw near 1
  // could give n.
  if (index > n - 1) index = n - 1;
  p.x = positions[2 * index] - static_cast<float>(imageWidth / 2) + centerX;
  p.y = positions[2 * index + 1] - static_cast<float>(imageHeight / 2) + centerY;
  if (colorMode != kModeAlpha && index < colors.size()) {
    p.red = static_cast<uint8_t>(colors[index]);
    p.green = static_cast<uint8_t>(colors[index] >> 8);
    p.blue = static_cast<uint8_t>(colors[index] >> 16);
  }
}

void ImageEmitter::Describe(std::string& text) const {
  // LoadImage takes the path without "pelpath:", so the prefix is put back here.
  text += "{emitterType=\"image\",image=\"pelpath:";
  text += imagePath;
  text += "\",imageType=\"";
  text += colorMode == kModeAlpha ? "alpha" : "color";
  text += "\",";
  DescribeProperties(text);
  text += '}';
}
