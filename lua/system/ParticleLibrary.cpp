// The particle library: `new` reads a description table in Lua's traversal
// order, each entry applied as it is met:
//
//   number or string value   a parameter (SetParticleParameter)
//   images = {paths}         the pictures: one drawn whole, several in one
//                            atlas; then imageCenter = {{x, y}, ...} sets the
//                            frames' pivots
//   emitter = {...}          the emitter by its emitterType ("basic",
//                            "point", "line", "circle", "square", "box",
//                            "image" with image and imageType), then every
//                            other entry of it as a parameter
//
// An emitter parameter met before the emitter is unknown and logged, so
// they belong in the emitter table. Then the warm-up runs.
//
// Parameters by the value's Lua type:
//   boolean  directionToRotation (emitter)
//   number   imageChoice (seconds per picture), creationRate, maximum,
//            warmup; the emitter's length, angle, radius, innerRadius, sizeX,
//            sizeY, duration, directionToRotationOffset, loops
//   string   imageChoice (any text: a random picture each), transferMode
//            ("add": additive, anything else blends)
//   table    of numbers, all needing an emitter: center {x, y}; the ranges
//            (a low and a high curve: the two halves of an even list, or
//            the parts before and after the first -10000 of an odd one); the
//            curves over a particle's life and numberOfEmitted (key, value,
//            key, value ...); colorOverLife (key, 0x00BBGGRR colour ...)
// A table while there is no emitter, and values of other types, are
// dropped without a word.
#include "lua/system/ParticleLibrary.h"

#include <lua.hpp>

#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "database/FieldValue.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/SpriteLuaText.h"
#include "foundation/TextConvert.h"
#include "foundation/VectorMath.h"
#include "lua/host/LuaState.h"
#include "lua/host/LuaValues.h"
#include "media/particles/Particles.h"

namespace {

// The userdata's block.
struct TParticlesUserdata {
  TParticles* system = nullptr;
  bool borrowed = false;  // getParticles: the scene's component owns the system
};

// The one list every table value is read into, emptied before each.
struct TParticleScratch {
  TFloatList numbers;
};

const TFloatList& ReadNumbers(lua_State* L, int index) {
  TFloatList& numbers = TProcessWide<TParticleScratch>::Instance().numbers;
  numbers.clear();
  static_cast<void>(ReadLuaFloatList(L, index, numbers));  // keeps what was read before a stop
  return numbers;
}

void LogUnknown(std::string_view name) {
  if (gLogLevel.load(std::memory_order_relaxed) >= 0) {
    LogMessage(0, u"no field %s in particle system", FromUtf8(name).c_str());
  }
}

constexpr std::string_view kPelPath = "pelpath:";

std::string WithoutPelPath(std::string_view path) {
  if (path.substr(0, kPelPath.size()) == kPelPath) path.remove_prefix(kPelPath.size());
  return std::string(path);
}

// The emitter's parameters by name.
struct TFloatRow {
  const char* name;
  float Emitter::*member;
};
constexpr TFloatRow kEmitterFloats[] = {
    {"length", &Emitter::length},
    {"angle", &Emitter::angle},
    {"radius", &Emitter::radius},
    {"innerRadius", &Emitter::innerRadius},
    {"sizeX", &Emitter::sizeX},
    {"sizeY", &Emitter::sizeY},
    {"duration", &Emitter::duration},
    {"directionToRotationOffset", &Emitter::directionToRotationOffset},
};

struct TRangeRow {
  const char* name;
  ValueCurveRange Emitter::*member;
};
constexpr TRangeRow kEmitterRanges[] = {
    {"emissionDirection", &Emitter::emissionDirection},
    {"life", &Emitter::life},
    {"velocity", &Emitter::velocity},
    {"size", &Emitter::size},
    {"weight", &Emitter::weight},
    {"spin", &Emitter::spin},
    {"angularVelocity", &Emitter::angularVelocity},
    {"motionRandomness", &Emitter::motionRandomness},
    {"visibility", &Emitter::visibility},
    {"rotation", &Emitter::rotation},
};

struct TCurveRow {
  const char* name;
  ValueCurve Emitter::*member;
};
constexpr TCurveRow kEmitterCurves[] = {
    {"velocityOverLife", &Emitter::velocityOverLife},
    {"sizeOverLife", &Emitter::sizeOverLife},
    {"weightOverLife", &Emitter::weightOverLife},
    {"spinOverLife", &Emitter::spinOverLife},
    {"angularVelocityOverLife", &Emitter::angularVelocityOverLife},
    {"motionRandomnessOverLife", &Emitter::motionRandomnessOverLife},
    {"visibilityOverLife", &Emitter::visibilityOverLife},
    {"numberOfEmitted", &Emitter::numberOfEmitted},
};

template <typename Row, size_t N>
const Row* FindRow(const Row (&rows)[N], std::string_view name) {
  for (const Row& row : rows) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// True when the table parameter was one of the emitter's.
bool SetTableParameter(lua_State* L, Emitter& emitter, std::string_view name, int index) {
  const TFloatList& numbers = ReadNumbers(L, index);
  if (name == "center") {
    if (numbers.size() == 2) {
      emitter.centerX = numbers[0];
      emitter.centerY = numbers[1];
    }
    return true;
  }
  if (const TRangeRow* row = FindRow(kEmitterRanges, name)) {
    (emitter.*(row->member)).SetFromList(numbers);
    return true;
  }
  if (const TCurveRow* row = FindRow(kEmitterCurves, name)) {
    (emitter.*(row->member)).SetFromList(numbers);
    return true;
  }
  if (name == "colorOverLife") {
    emitter.colorOverLife.SetFromList(numbers);
    return true;
  }
  return false;
}

// True when the number was a parameter of the system or its emitter.
bool SetNumberParameter(TParticles& system, std::string_view name, double value) {
  if (name == "imageChoice") {
    system.imageChoice = value;
    system.randomImage = false;
    return true;
  }
  if (name == "creationRate") {
    system.creationRate = LuaNumberToInt32(value);
    return true;
  }
  if (name == "maximum") {
    system.maximum = LuaNumberToInt32(value);
    return true;
  }
  if (name == "warmup") {
    system.warmup = LuaNumberToInt32(value);
    return true;
  }
  Emitter* emitter = system.emitter.get();
  if (!emitter) return false;
  if (const TFloatRow* row = FindRow(kEmitterFloats, name)) {
    emitter->*(row->member) = static_cast<float>(value);
    return true;
  }
  if (name == "loops") {
    emitter->loops = LuaNumberToInt32(value);
    return true;
  }
  return false;
}

// ---- the description ----

// The text of the key on top of the stack (a number read as text) on a
// copy, so that a traversal's key is never converted in place.
std::string_view KeyText(lua_State* L, int key) {
  lua_pushvalue(L, key);
  size_t length = 0;
  const char* text = lua_tolstring(L, -1, &length);
  return std::string_view(text, length);
}

bool IsNameKey(lua_State* L, int key) {
  const int type = lua_type(L, key);
  return type == LUA_TSTRING || type == LUA_TNUMBER;
}

// The picture step: the paths at `list`, then the pivots of the table `t`'s
// "imageCenter".
void ReadImages(lua_State* L, TParticles& system, int list, int t) {
  TStringList texts;
  static_cast<void>(ReadLuaStringList(L, list, texts));  // stops at the first nil or non-string
  std::vector<std::string> paths;
  paths.reserve(texts.size());
  for (const TCompactString& text : texts) {
    paths.push_back(WithoutPelPath(text.CStr()));
  }
  system.LoadImages(paths);

  if (lua_getfield(L, t, "imageCenter") == LUA_TTABLE) {
    const int centers = lua_gettop(L);
    size_t frame = 0;
    lua_pushnil(L);
    while (lua_next(L, centers)) {
      if (lua_type(L, -1) == LUA_TTABLE) {
        const TFloatList& pivot = ReadNumbers(L, -1);
        if (pivot.size() == 2 && frame < system.images.size()) {
          system.images[frame].centerX = pivot[0];
          system.images[frame].centerY = pivot[1];
        }
        ++frame;
      }
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
}

// A field of the table at `table` as text; empty when it is no string or
// number.
std::string FieldText(lua_State* L, int table, const char* key, bool& present) {
  lua_getfield(L, table, key);
  const int type = lua_type(L, -1);
  present = type == LUA_TSTRING || type == LUA_TNUMBER;
  std::string text;
  if (present) {
    size_t length = 0;
    const char* value = lua_tolstring(L, -1, &length);
    text.assign(value, length);
  }
  lua_pop(L, 1);
  return text;
}

// The emitter step: the table at `table`, met under the key `key`.
void ReadEmitter(lua_State* L, TParticles& system, int table, std::string_view key) {
  bool present = false;
  const std::string type = FieldText(L, table, "emitterType", present);
  std::unique_ptr<Emitter> emitter;
  if (type == "image") {
    auto image = std::make_unique<ImageEmitter>();
    bool typed = false;
    const std::string imageType = FieldText(L, table, "imageType", typed);
    bool given = false;
    const std::string path = FieldText(L, table, "image", given);
    if (given) {
      image->LoadImage(WithoutPelPath(path), imageType == "alpha" ? ImageEmitter::kModeAlpha : ImageEmitter::kModeColor);
    }
    emitter = std::move(image);
  } else if (present) {
    emitter = Emitter::Create(type);
  }
  if (emitter) {
    emitter->cyclePosition = 0.0f;
    emitter->emissionAccumulator = 0.0f;
  } else if (gLogLevel.load(std::memory_order_relaxed) >= 0) {
    // The key names the table, as the description's writer knows it.
    LogMessage(0, u"no emittertype %s", FromUtf8(key).c_str());
  }
  system.emitter = std::move(emitter);

  const int base = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, table)) {
    const int keyIndex = base + 1;
    const int value = base + 2;
    if (IsNameKey(L, keyIndex)) {
      const std::string_view name = KeyText(L, keyIndex);
      if (name != "emitterType" && name != "image" && name != "imageType") {
        SetParticleParameter(L, system, name, value);
      }
    }
    lua_settop(L, keyIndex);
  }
}

// Position 2: the description; the traversal's key at 3, its value at 4.
void ReadDescription(lua_State* L, TParticles& system) {
  lua_settop(L, 2);
  lua_pushnil(L);
  while (lua_next(L, 2)) {
    if (IsNameKey(L, 3)) {
      const std::string_view name = KeyText(L, 3);
      switch (lua_type(L, 4)) {
        case LUA_TNUMBER:
        case LUA_TSTRING:
          SetParticleParameter(L, system, name, 4);
          break;
        case LUA_TTABLE:
          if (name == "images") {
            ReadImages(L, system, 4, 2);
          } else if (name == "emitter") {
            ReadEmitter(L, system, 4, name);
          }
          break;
        default:
          break;
      }
    }
    lua_settop(L, 3);
  }
}

// ---- the userdata ----

TParticlesUserdata& CheckParticles(lua_State* L, int index) {
  return *static_cast<TParticlesUserdata*>(luaL_checkudata(L, index, kParticlesMetatableName));
}

TParticlesUserdata* TestParticles(lua_State* L, int index) {
  return static_cast<TParticlesUserdata*>(luaL_testudata(L, index, kParticlesMetatableName));
}

// particleSystem:new(t): with a description that is no table, a system at
// its initial values.
int NewParticles(lua_State* L) {
  auto system = std::make_unique<TParticles>();
  if (lua_type(L, 1) == LUA_TTABLE && lua_type(L, 2) == LUA_TTABLE) ReadDescription(L, *system);
  system->RunWarmup();
  lua_settop(L, 0);
  PushParticlesUserdata(L, system.release(), false);
  return 1;
}

int UpdateParticles(lua_State* L) {
  if (TParticles* system = CheckParticles(L, 1).system) system->Update();
  return 0;
}

float OptAlpha(lua_State* L) { return static_cast<float>(luaL_optnumber(L, 2, 1.0)); }

int DrawParticles(lua_State* L) {
  TParticles* system = CheckParticles(L, 1).system;
  const float alpha = OptAlpha(L);
  if (system) system->Draw(TMatrix3(), alpha);
  return 0;
}

int UpdateDrawParticles(lua_State* L) {
  TParticles* system = CheckParticles(L, 1).system;
  const float alpha = OptAlpha(L);
  if (!system) return 0;
  system->Update();
  system->Draw(TMatrix3(), alpha);
  return 0;
}

int ParticlesIndex(lua_State* L);

int ParticlesNewIndex(lua_State* L) {
  TParticlesUserdata& block = CheckParticles(L, 1);
  size_t length = 0;
  const char* key = luaL_checklstring(L, 2, &length);
  if (block.system) SetParticleParameter(L, *block.system, std::string_view(key, length), 3);
  return 0;
}

int CollectParticles(lua_State* L) {
  TParticlesUserdata& block = CheckParticles(L, 1);
  TParticles* system = std::exchange(block.system, nullptr);
  if (!block.borrowed) delete system;
  return 0;
}

const luaL_Reg kParticleMethods[] = {
    {"new", NewParticles},
    {"draw", DrawParticles},
    {"update", UpdateParticles},
    {"updateDraw", UpdateDrawParticles},
    {"__index", ParticlesIndex},
    {"__newindex", ParticlesNewIndex},
    {"__gc", CollectParticles},
    {nullptr, nullptr},
};

// Methods only: parameters are never read back.
int ParticlesIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  size_t length = 0;
  const char* text = lua_tolstring(L, 2, &length);
  const std::string_view key(text, length);
  for (const luaL_Reg* row = kParticleMethods; row->name; ++row) {
    if (key == row->name) {
      lua_pushcfunction(L, row->func);
      return 1;
    }
  }
  return 0;
}

// The values of a parsed table constructor as a Lua table, sized as the
// constructor would make it and filled in text order.
void PushTextValue(lua_State* L, const TLuaTextValue& value) {
  switch (value.type) {
    case TLuaTextValue::Type::kBoolean:
      lua_pushboolean(L, value.integer != 0);
      return;
    case TLuaTextValue::Type::kNumber:
      if (value.isInteger) {
        lua_pushinteger(L, static_cast<lua_Integer>(value.integer));
      } else {
        lua_pushnumber(L, value.number);
      }
      return;
    case TLuaTextValue::Type::kString:
      lua_pushlstring(L, value.text.data(), value.text.size());
      return;
    case TLuaTextValue::Type::kTable: {
      luaL_checkstack(L, 3, "particle settings nest too deeply");
      int positional = 0;
      for (const auto& field : value.fields) {
        positional += field.first.type == TLuaTextValue::Type::kNumber && field.first.isInteger;
      }
      lua_createtable(L, positional, static_cast<int>(value.fields.size()) - positional);
      for (const auto& [key, entry] : value.fields) {
        if (key.type == TLuaTextValue::Type::kNil || entry.type == TLuaTextValue::Type::kNil) continue;
        PushTextValue(L, key);
        PushTextValue(L, entry);
        lua_rawset(L, -3);
      }
      return;
    }
    default:
      lua_pushnil(L);
      return;
  }
}

// Protected: (settings as a light userdata) -> the new userdata.
int NewFromSettings(lua_State* L) {
  const auto* settings = static_cast<const TLuaTextValue*>(lua_touserdata(L, 1));
  lua_settop(L, 0);
  lua_newtable(L);  // the receiver, which `new` only checks to be a table
  PushTextValue(L, *settings);
  return NewParticles(L);
}

}  // namespace

void SetParticleParameter(lua_State* L, TParticles& system, std::string_view name, int index) {
  const int value = lua_absindex(L, index);
  switch (lua_type(L, value)) {
    case LUA_TBOOLEAN:
      if (name == "directionToRotation" && system.emitter) {
        system.emitter->directionToRotation = lua_toboolean(L, value) != 0;
        return;
      }
      break;
    case LUA_TNUMBER:
      if (SetNumberParameter(system, name, lua_tonumber(L, value))) return;
      break;
    case LUA_TSTRING:
      if (name == "imageChoice") {
        system.randomImage = true;
        system.imageChoice = 0.0;
        return;
      }
      if (name == "transferMode") {
        size_t length = 0;
        const char* text = lua_tolstring(L, value, &length);
        system.additive = std::string_view(text, length) == "add";
        return;
      }
      break;
    case LUA_TTABLE:
      if (!system.emitter || SetTableParameter(L, *system.emitter, name, value)) return;
      break;
    default:
      return;
  }
  LogUnknown(name);
}

void PushParticlesUserdata(lua_State* L, TParticles* system, bool borrowed) {
  std::unique_ptr<TParticles> owned(borrowed ? nullptr : system);
  auto* block = static_cast<TParticlesUserdata*>(lua_newuserdata(L, sizeof(TParticlesUserdata)));
  new (block) TParticlesUserdata();
  luaL_setmetatable(L, kParticlesMetatableName);
  block->system = borrowed ? system : owned.release();
  block->borrowed = borrowed;
}

TParticles* TakeParticlesUserdata(lua_State* L, int index) {
  TParticlesUserdata* block = TestParticles(L, index);
  if (!block || block->borrowed) return nullptr;
  return std::exchange(block->system, nullptr);
}

TParticles* ToParticles(lua_State* L, int index) {
  const TParticlesUserdata* block = TestParticles(L, index);
  return block ? block->system : nullptr;
}

void ClearBorrowedParticles(lua_State* L, int index) {
  TParticlesUserdata* block = TestParticles(L, index);
  if (block && block->borrowed) block->system = nullptr;
}

void OpenParticleLibrary(lua_State* L) {
  luaL_newmetatable(L, kParticlesMetatableName);
  luaL_setfuncs(L, kParticleMethods, 0);
  lua_newtable(L);
  lua_insert(L, -2);
  lua_setmetatable(L, -2);
  lua_setglobal(L, "particleSystem");
}

TParticles* NewParticleSystemFromSettings(const TLuaTextValue& settings) {
  lua_State* L = GetLuaState();
  if (!L) return nullptr;
  const int base = lua_gettop(L);
  lua_pushcfunction(L, NewFromSettings);
  lua_pushlightuserdata(L, const_cast<TLuaTextValue*>(&settings));
  TParticles* system = nullptr;
  if (lua_pcall(L, 1, 1, 0) == LUA_OK) {
    system = TakeParticlesUserdata(L, -1);
  } else if (gLogLevel.load(std::memory_order_relaxed) >= 0) {
    const char* message = lua_tostring(L, -1);
    LogMessage(0, u"A particle system could not be made from its settings: %s",
               FromUtf8(message ? message : "(error object is not a string)").c_str());
  }
  lua_settop(L, base);
  return system;
}
