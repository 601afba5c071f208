// Building the components of a scene object from their JSON configuration.
#include "scene/object/ObjectComponents.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "foundation/Log.h"
#include "foundation/Process.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "graphicslib/ShaderArchive.h"
#include "media/fonts/BitmapGlyphs.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/Components.h"

namespace {

// Lengths and positions in component data are in scene pixels while Box2D works in metres, so each
// one handed to Box2D is multiplied by this. Angles are not.
constexpr float kMetres = EPhysicsSystem::kMetresPerPixel;

// An entry of the sorted component list and its parsed configuration.
struct TComponentContext {
  TPelObjRef component;
  // The data names other objects by their index in this list, so the two must come from the same
  // component; Linked checks the index.
  TPellucineObjectList links;
  rapidjson::Document data;
};

// The state kept across the components of one object.
struct TBuildState {
  // Position and angle are those of the latest transform built so far. BuildBody copies them into
  // the body definition, so a transform built after the body does not move it through this state.
  TPoint bodyPosition;
  float bodyAngle = 0.0f;
  // Null until BuildBody makes the body; shape components met while it is null are skipped.
  b2Body* body = nullptr;
};

// Null both for a missing member and for a value that is not an object, because rapidjson asserts
// when FindMember is called on anything else. The pointer refers into the document and is valid
// only as long as that lives.
const rapidjson::Value* Member(const rapidjson::Value& value, const char* name) {
  if (!value.IsObject()) return nullptr;
  const auto it = value.FindMember(name);
  return it == value.MemberEnd() ? nullptr : &it->value;
}

// The default stands in only for a missing member. One of another type reads as 0: with a default
// of 5, no "x" gives 5, but "x":"7" gives 0.
double Number(const rapidjson::Value& value, const char* name, double absent = 0.0) {
  const rapidjson::Value* member = Member(value, name);
  if (!member) return absent;
  return member->IsNumber() ? member->GetDouble() : 0.0;
}

// A number narrowed to float; out of the float range it is clamped, so
// that no infinity reaches the physics world.
float ClampToFloat(double number) {
  return static_cast<float>(std::clamp(number, double(-std::numeric_limits<float>::max()),
                                       double(std::numeric_limits<float>::max())));
}
float Float(const rapidjson::Value& value, const char* name) { return ClampToFloat(Number(value, name)); }

// Only a JSON true counts, so 1 or "true" reads as false even where the default is true.
bool Bool(const rapidjson::Value& value, const char* name, bool absent = false) {
  const rapidjson::Value* member = Member(value, name);
  if (!member) return absent;
  return member->IsTrue();
}

// A 32-bit integer: a number truncated toward zero and clamped.
int32_t ToInt(double value) {
  if (!std::isfinite(value)) return 0;
  // The clamp must come before the cast, since converting an out-of-range double to an integer is
  // undefined. -2.7 becomes -2 and 3e9 becomes 2147483647.
  const double clamped = std::clamp(std::trunc(value), double(std::numeric_limits<int32_t>::min()),
                                    double(std::numeric_limits<int32_t>::max()));
  return static_cast<int32_t>(clamped);
}

int32_t Integer(const rapidjson::Value& value, const char* name) { return ToInt(Number(value, name)); }

// Coordinates are whole pixels: {"x":10.9,"y":-3.2} gives (10, -3). Anything but an object gives
// (0, 0).
TPoint Point(const rapidjson::Value& value, const char* name) {
  const rapidjson::Value* member = Member(value, name);
  if (!member || !member->IsObject()) return TPoint{0, 0};
  return TPoint{Integer(*member, "x"), Integer(*member, "y")};
}

std::u16string String(const rapidjson::Value& value, const char* name) {
  const rapidjson::Value* member = Member(value, name);
  if (!member || !member->IsString()) return std::u16string();
  return MakeWideFromUtf8(std::string(member->GetString(), member->GetStringLength()).c_str());
}

// The linked object at the index member; false (logged) for an index that
// is not an entry of the links. An absent member reads as index 0.
bool Linked(const TComponentContext& context, const char* name, TPelObjRef& out) {
  const rapidjson::Value* member = Member(context.data, name);
  const double index = member && member->IsNumber() ? member->GetDouble() : 0.0;
  // Tested as a double, before the cast to size_t, which is undefined for a negative or huge
  // value. With 3 links, 0 to 2 pass, while -1, 1.5 and 3 are refused.
  if (index < 0 || index >= double(context.links.Size()) || index != std::trunc(index)) {
    PEL_LOG_WARNING(u"Component %d of object '%s' skipped: link index %s of \"%s\" is outside its %d links",
                    context.component.GetIdLink().objectId,
                    context.component.GetParent().GetName().ToWString().c_str(),
                    MakeWideFromUtf8(std::to_string(index).c_str()).c_str(), MakeWideFromUtf8(name).c_str(),
                    int32_t(context.links.Size()));
    return false;
  }
  out = TPelObjRef::FromPointer(context.links.At(size_t(index)));
  return true;
}

// The values go into the data object's fields, whose changes TObject follows to update the entity,
// and into the build state for a later body. A missing member reads as 0, the scale included.
void BuildTransform(TComponentOwner& owner, const rapidjson::Value& data, TBuildState& state) {
  TPelObjRef object = owner.DataObject();
  state.bodyPosition = Point(data, "pos");
  state.bodyAngle = Float(data, "rot");
  object.SetPoint(fid::ObjectOffset, state.bodyPosition, ENotifyMode::IfChanged);
  object.SetFloat(fid::ObjectRotation, state.bodyAngle, ENotifyMode::IfChanged);
  object.SetFloat(fid::ObjectScale, Float(data, "sc"), ENotifyMode::IfChanged);
}

void BuildText(TComponentOwner& owner, const TComponentContext& context) {
  TPelObjRef text;
  TPelObjRef font;
  // Both links must resolve before anything is added; Linked has already logged the one that
  // failed.
  if (!Linked(context, "tx", text) || !Linked(context, "ft", font)) return;
  owner.AddObjectText(text, FontAlignmentOfComponent(Integer(context.data, "a")), font, Point(context.data, "off"));
}

void BuildParticles(TComponentOwner& owner, const TComponentContext& context) {
  TPelObjRef container;
  if (!Linked(context, "pt", container)) return;
  TLuaTextValue table;
  if (ReadParticleSettings(container, table)) owner.AddParticles(container, table);
}

void BuildBody(TComponentOwner& owner, const rapidjson::Value& data, TBuildState& state) {
  ERegistry& registry = GetRegistry();
  const TEntity entity = owner.Entity();
  // The first body wins. The state keeps pointing at it, so shapes that follow a refused second
  // body still join the first.
  if (registry.Has<EPhysicsBody>(entity)) {
    PEL_LOG_WARNING(u"Object '%s' has a second physics body component; it is skipped",
                    owner.DataObject().GetName().ToWString().c_str());
    return;
  }
  b2BodyDef definition;
  definition.type = Bool(data, "st") ? b2_staticBody : b2_dynamicBody;
  definition.position.Set(static_cast<float>(state.bodyPosition.x) * kMetres,
                          static_cast<float>(state.bodyPosition.y) * kMetres);
  // Passed on without conversion; Box2D takes it as radians.
  definition.angle = state.bodyAngle;
  // Box2D asserts that damping is not negative, hence the floor at 0.
  definition.linearDamping = std::max(0.0f, Float(data, "ld"));
  definition.angularDamping = std::max(0.0f, Float(data, "ad"));
  definition.allowSleep = true;
  definition.awake = true;
  definition.fixedRotation = Bool(data, "fr");
  definition.bullet = false;
  definition.enabled = true;
  // Missing data gives 0 here, not Box2D's own default of 1, so such a body is not pulled by
  // gravity.
  definition.gravityScale = Float(data, "gs");
  state.body = TProcessWide<EPhysicsSystem>::Instance().AddBody(entity, definition);
}

// Fixtures of one shape component, each made by `shape`; nothing without a
// body.
void AddFixture(const rapidjson::Value& data, b2Body* body, const b2Shape& shape) {
  b2FixtureDef fixture;
  fixture.shape = &shape;
  fixture.friction = Float(data, "fr");
  fixture.restitution = Float(data, "r");
  fixture.density = Float(data, "d");
  fixture.isSensor = Bool(data, "s");
  // Category 1 with a full mask lets these fixtures collide with one another, and group 0 leaves
  // the decision to these bits.
  fixture.filter.categoryBits = 0x0001;
  fixture.filter.maskBits = 0xFFFF;
  fixture.filter.groupIndex = 0;
  // Box2D clones the shape, so callers may pass one from their stack. The body must not be null;
  // BuildObjectComponents tests it before calling a shape builder.
  body->CreateFixture(&fixture);
}

// The data gives a corner and a full size, whereas SetAsBox wants half sizes and a centre. Corner
// (10, 20) with size 40 by 30 becomes half sizes 20 and 15 around (30, 35).
void BuildBox(const rapidjson::Value& data, b2Body* body) {
  const rapidjson::Value* box = Member(data, "b");
  // Stands in for a missing "b": its members read as 0, so the size test below ends the build.
  static const rapidjson::Value kNull;
  const rapidjson::Value& b = box ? *box : kNull;
  // Integer halving drops the odd pixel: a width of 5 makes a box 4 wide, and a width of 1 makes
  // none.
  const int32_t w = Integer(b, "w") / 2;
  const int32_t h = Integer(b, "h") / 2;
  if (w <= 0 || h <= 0) return;  // Box2D refuses a box without area
  b2PolygonShape shape;
  // Added as doubles, because a corner near the 32-bit limit plus the half size could overflow an
  // int.
  const double x = double(Integer(b, "x")) + w;
  const double y = double(Integer(b, "y")) + h;
  shape.SetAsBox(float(w) * kMetres, float(h) * kMetres,
                 b2Vec2(static_cast<float>(x) * kMetres, static_cast<float>(y) * kMetres), 0.0f);
  AddFixture(data, body, shape);
}

void BuildCircle(const rapidjson::Value& data, b2Body* body) {
  b2CircleShape shape;
  // Clamped while still a double so that the narrowed radius stays finite.
  shape.m_radius = static_cast<float>(std::clamp(Number(data, "rd"), -1.0e9, 1.0e9) * double(kMetres));
  const TPoint centre = Point(data, "p");
  shape.m_p.Set(float(centre.x) * kMetres, float(centre.y) * kMetres);
  AddFixture(data, body, shape);
}

void BuildEdges(const rapidjson::Value& data, b2Body* body) {
  const rapidjson::Value* values = Member(data, "p");
  if (!values || !values->IsArray()) return;
  std::vector<b2Vec2> points;
  // The points are a flat list x0, y0, x1, y1, and so on. Comparing i + 1 drops an unpaired last
  // number, as in [0,0,100,0,100], which gives two points, and avoids the unsigned wrap that
  // Size() - 1 would have on an empty array.
  for (rapidjson::SizeType i = 0; i + 1 < values->Size(); i += 2) {
    const rapidjson::Value& x = (*values)[i];
    const rapidjson::Value& y = (*values)[i + 1];
    points.emplace_back(float(ToInt(x.IsNumber() ? x.GetDouble() : 0.0)) * kMetres,
                        float(ToInt(y.IsNumber() ? y.GetDouble() : 0.0)) * kMetres);
  }
  // Joins neighbours only, so n points give at most n - 1 edges and the line stays open unless the
  // data repeats its first point. Starting at 1 makes no edge for fewer than two points.
  for (size_t i = 1; i < points.size(); ++i) {
    // Box2D asserts on an edge of no length.
    if (b2DistanceSquared(points[i - 1], points[i]) <= b2_linearSlop * b2_linearSlop) continue;
    b2EdgeShape shape;
    shape.SetTwoSided(points[i - 1], points[i]);
    AddFixture(data, body, shape);
  }
}

void BuildShader(TComponentOwner& owner, const TComponentContext& context) {
  TPelObjRef shaderObject;
  if (!Linked(context, "sh", shaderObject)) return;
  // An object has one shader of its own: once a component has made it, later shader components
  // change nothing.
  if (owner.OwnShader() || shaderObject.IsEmpty()) return;
  TShader* shader = owner.MakeOwnShader();
  if (!shader) return;
  const std::string name = ToUtf8(shaderObject.GetName().ToWString());
  const std::string archive = DecodeShaderBlob(ToUtf8(shaderObject.GetString(fid::ShaderCompiled)));
  shader->LoadFromArchive(archive, name.c_str());
  ShaderProgramDesc pixel;
  ShaderProgramDesc vertex;
  // Both records are needed before the shader is put on the entity. On a return here the object
  // still owns the shader, so a later shader component is ignored all the same.
  if (!ReadShaderRecord(archive, name.c_str(), "hlsl4", "ps", pixel) ||
      !ReadShaderRecord(archive, name.c_str(), "hlsl4", "vs", vertex)) {
    return;
  }
  const rapidjson::Value* uniforms = Member(context.data, "U");
  for (const TShaderUniformDesc& uniform : pixel.uniforms) {
    if (uniform.name == "time") {
      // The time changes, so it is set anew whenever the callback runs; 2500 ticks give 2.5. The
      // raw pointer is captured by a callback that the shader itself holds.
      shader->prepareCallback = [shader] { shader->SetFloat("time", static_cast<float>(GetTicks()) / 1000.0f); };
    } else if (uniform.name != "color" && uniforms) {
      // Only numbers are taken from the component; a uniform that is missing there or has another
      // type is left as loading set it.
      const rapidjson::Value* value = Member(*uniforms, uniform.name.c_str());
      if (value && value->IsNumber()) shader->SetFloat(uniform.name.c_str(), ClampToFloat(value->GetDouble()));
    }
  }
  GetRegistry().Emplace<TShader*>(owner.Entity(), shader);
}

void BuildMovie(TComponentOwner& owner, const TComponentContext& context) {
  TComponentMovie movie;
  movie.path = String(context.data, "m");
  if (movie.path.empty()) {
    PEL_LOG_WARNING(u"Movie component %d of object '%s' has no movie path; it is skipped",
                    context.component.GetIdLink().objectId, owner.DataObject().GetName().ToWString().c_str());
    return;
  }
  movie.additive = Bool(context.data, "a");
  // Loops unless the data says otherwise; a missing "l" means true.
  movie.loop = Bool(context.data, "l", true);
  movie.offset = Point(context.data, "o");
  movie.scale = Float(context.data, "s");
  owner.OpenMovie(movie);
}

// Reads the configuration: single quotes become double quotes, then JSON.
bool ParseComponentData(const std::u16string& text, rapidjson::Document& out) {
  std::u16string json = text;
  std::replace(json.begin(), json.end(), u'\'', u'"');
  const std::string utf8 = ToUtf8(json);
  // One value, white space allowed around it.
  out.Parse(utf8.c_str(), utf8.size());
  // Empty text counts as an error. A lone value such as 5 passes, and the readers then find no
  // members in it.
  return !out.HasParseError();
}

}  // namespace

bool ReadParticleSettings(const TPelObjRef& container, TLuaTextValue& settings) {
  const std::string text = ToUtf8(container.GetString(fid::ParticleContainerSettings));
  // No settings is an ordinary case and is not logged, unlike text that fails to parse.
  if (text.empty()) return false;
  size_t errorOffset = 0;
  if (ParseLuaTableText(text, {}, settings, errorOffset)) return true;
  PEL_LOG_WARNING(u"Particle settings of '%s' (id: %d) are not a table of values (fault at byte %d)",
                  container.GetName().ToWString().c_str(), container.GetIdLink().objectId, int32_t(errorOffset));
  return false;
}

// Applies the same parsing as the build, so text accepted here is not skipped there for its
// syntax. Member names, types and link indexes are not checked.
bool ComponentDataParses(const std::u16string& text) {
  rapidjson::Document data;
  return ParseComponentData(text, data);
}

int32_t FontAlignmentOfComponent(int32_t alignment) {
  switch (alignment) {
    case 1: return eAlignCentered;
    case 2: return eAlignRight;
    default: return eAlignLeft;
  }
}

// Sorts the listed components by type, then builds them one after another, passing the body and
// its placement along in one state. A component that fails is skipped and the rest are still
// built.
void BuildObjectComponents(TComponentOwner& owner) {
  TPellucineObjectList listed;
  owner.DataObject().GetLinks(fid::ObjectComponents, true, listed);
  std::vector<TPelObjRef> components;
  for (size_t i = 0; i < listed.Size(); ++i) components.push_back(TPelObjRef::FromPointer(listed.At(i)));
  // The sort must be stable: components of equal type keep their listed order, which decides which
  // body or shader comes first and the order in which behaviours are added. Types 4, 1, 4 become
  // 1, 4, 4 with the two 4s unswapped.
  std::stable_sort(components.begin(), components.end(), [](const TPelObjRef& a, const TPelObjRef& b) {
    return a.GetInt(fid::ComponentType) < b.GetInt(fid::ComponentType);
  });
  TBuildState state;
  for (const TPelObjRef& component : components) {
    // Made afresh for each component so that no links or data carry over from the one before.
    TComponentContext context;
    context.component = component;
    if (TPellucineObject* raw = component.Get()) raw->GetLinks(fid::ComponentLinks, false, context.links);
    if (!ParseComponentData(component.GetString(fid::ComponentData), context.data)) {
      PEL_LOG_WARNING(u"Component %d of object '%s' skipped: its data is not JSON", component.GetIdLink().objectId,
                      owner.DataObject().GetName().ToWString().c_str());
      continue;
    }
    switch (component.GetInt(fid::ComponentType)) {
      case eComponentTransform: BuildTransform(owner, context.data, state); break;
      case eComponentText: BuildText(owner, context); break;
      case eComponentParticles: BuildParticles(owner, context); break;
      case eComponentBody: BuildBody(owner, context.data, state); break;
      case eComponentShader: BuildShader(owner, context); break;
      // The behaviour gets the component itself, not the parsed data, yet it is reached only if
      // that data parsed.
      case eComponentBehaviour: owner.AddBehaviour(component); break;
      case eComponentMovie: BuildMovie(owner, context); break;
      // Shapes need a body built earlier in the sorted order; without one they are dropped
      // silently.
      case eComponentBox: if (state.body) BuildBox(context.data, state.body); break;
      case eComponentCircle: if (state.body) BuildCircle(context.data, state.body); break;
      case eComponentEdges: if (state.body) BuildEdges(context.data, state.body); break;
      default: break;
    }
  }
}
