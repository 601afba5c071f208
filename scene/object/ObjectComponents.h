// The components of a scene object: the Components objects its
// ObjectComponents list names, each a type, a configuration text (JSON with
// single quotes in place of double quotes) and a link list the configuration
// points into by index. BuildObjectComponents turns them, once, into records
// of the object's entity (transform fields, a physics body with its
// fixtures, a shader) and into requests to the run-time object that owns
// the entity (caption texts, particle systems, behaviours, movies), which
// it implements as TComponentOwner.
//
// What is built lives with the entity: its records' destroy callbacks free
// bodies, particle systems and movies; the owner keeps its shader and
// behaviours. Main thread only, while the owner is being constructed.
#pragma once

#include <cstdint>
#include <string>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"
#include "foundation/SpriteLuaText.h"
#include "scene/registry/Registry.h"

class TShader;

// Component types of the ComponentType field that scene objects build.
enum EComponentType : int32_t {
  eComponentTransform = 0,
  eComponentText = 1,
  eComponentParticles = 2,
  eComponentBody = 3,
  eComponentShader = 7,
  eComponentBehaviour = 8,
  eComponentMovie = 9,
  eComponentBox = 100,
  eComponentCircle = 101,
  eComponentEdges = 102,
};

// A movie component's request, its path as written ("pelpath:" or not).
struct TComponentMovie {
  std::u16string path;
  bool additive = false;
  bool loop = true;
  TPoint offset;
  float scale = 0.0f;
};

// What a component needs from the run-time object it is built for.
class TComponentOwner {
 public:
  virtual ~TComponentOwner() = default;
  virtual TPelObjRef DataObject() const = 0;
  virtual TEntity Entity() const = 0;
  // The owner's own shader: null until a shader component makes it.
  virtual TShader* OwnShader() const = 0;
  // A new, unloaded shader of the current back end, kept by the owner as its
  // own shader; null without a graphics back end.
  virtual TShader* MakeOwnShader() = 0;
  // The caption text (replacing an earlier one), its alignment as the font
  // manager draws (ETextAlignment).
  virtual void AddObjectText(const TPelObjRef& text, int32_t fontAlignment, const TPelObjRef& font,
                             const TPoint& offset) = 0;
  // A particle system from the container's settings, read as data (never run
  // as code); replaces an earlier one.
  virtual void AddParticles(const TPelObjRef& container, const TLuaTextValue& settings) = 0;
  // A script behaviour for the component; false when it cannot be made.
  virtual bool AddBehaviour(const TPelObjRef& component) = 0;
  virtual void OpenMovie(const TComponentMovie& movie) = 0;
};

// Builds the components of owner.DataObject() into owner.Entity(): sorted by
// order number, then by type, so that transforms come before bodies and
// bodies before their shapes. A component whose text does not parse, whose
// link index is outside its links, or whose movie path is empty is skipped
// with a log line; the others are built.
void BuildObjectComponents(TComponentOwner& owner);

// A particle container's ParticleContainerSettings as a table of values
// (read as data, never run as code); false for empty settings and, with a
// log line, for settings that are not such a table.
bool ReadParticleSettings(const TPelObjRef& container, TLuaTextValue& settings);

// Whether a component's ComponentData is JSON once every "'" is read as a
// double quote (the scene's own components are skipped otherwise too).
bool ComponentDataParses(const std::u16string& text);

// The alignment code the font manager draws with for the data's alignment
// (0 left, 1 centre, 2 right); left for any other value.
int32_t FontAlignmentOfComponent(int32_t alignment);
