// Frame buffers and buffers that scripts make and own: "Pellucine.TFramebuffer"
// (a colour target to draw into and sample from) and "Pellucine.TBuffer"
// (vertex or index data for drawIndexed), each one back-end object deleted
// with its userdata; and `orthogonal`, the projection matrices for them.
// Without a graphics back end the functions make nothing and return nothing.
#include <lua.hpp>

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/Log.h"
#include "foundation/VectorMath.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/host/LuaValues.h"

namespace {

template <typename T>
T** Slot(lua_State* L, int index, const char* metatable) {
  return static_cast<T**>(luaL_checkudata(L, index, metatable));
}

template <typename T>
void PushOwned(lua_State* L, std::unique_ptr<T> object, const char* metatable) {
  auto** slot = static_cast<T**>(lua_newuserdata(L, sizeof(T*)));
  *slot = nullptr;
  luaL_setmetatable(L, metatable);
  *slot = object.release();
}

template <typename T>
int Collect(lua_State* L, const char* metatable) {
  T** slot = Slot<T>(L, 1, metatable);
  delete *slot;
  *slot = nullptr;
  return 0;
}

int32_t CheckInt(lua_State* L, int index) { return static_cast<int32_t>(luaL_checkinteger(L, index)); }

// ---- frame buffers ----

int BindFramebufferMethod(lua_State* L) {
  TFramebuffer* framebuffer = CheckFramebufferArg(L, 1);
  if (!framebuffer) return 0;
  if (TGraphicsInterface* graphics = GetGraphicsInterface()) graphics->FlushSprites();
  framebuffer->Bind();
  return 0;
}

int CollectFramebuffer(lua_State* L) { return Collect<TFramebuffer>(L, kFramebufferMetatableName); }

const luaL_Reg kFramebufferMethods[] = {
    {"bind", BindFramebufferMethod},
    {"__gc", CollectFramebuffer},
    {nullptr, nullptr},
};

// ---- buffers ----

TBuffer* CheckBuffer(lua_State* L, int index) { return *Slot<TBuffer>(L, index, kBufferMetatableName); }

int BindBufferMethod(lua_State* L) {
  if (TBuffer* buffer = CheckBuffer(L, 1)) buffer->Bind();
  return 0;
}

// The array part up to the first nil, stopping early at a value that is no
// number: 32-bit integers for an index buffer, 32-bit floats otherwise.
template <typename T>
void UploadNumbers(lua_State* L, int index, TBuffer& buffer) {
  std::vector<T> values;
  for (lua_Integer i = 1;; ++i) {
    const bool number = lua_rawgeti(L, index, i) == LUA_TNUMBER;
    if (number) {
      if constexpr (std::is_integral_v<T>) {
        values.push_back(static_cast<T>(LuaNumberToInt32(lua_tonumber(L, -1))));
      } else {
        values.push_back(static_cast<T>(lua_tonumber(L, -1)));
      }
    }
    lua_pop(L, 1);
    if (!number) break;
  }
  buffer.Upload(static_cast<int32_t>(values.size() * sizeof(T)), values.data());
}

int UpdateBufferMethod(lua_State* L) {
  TBuffer* buffer = CheckBuffer(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  if (!buffer) return 0;
  if (TGraphicsInterface* graphics = GetGraphicsInterface()) graphics->FlushSprites();
  if (buffer->IsIndexBuffer()) {
    UploadNumbers<uint32_t>(L, 2, *buffer);
  } else {
    UploadNumbers<float>(L, 2, *buffer);
  }
  return 0;
}

int CollectBuffer(lua_State* L) { return Collect<TBuffer>(L, kBufferMetatableName); }

const luaL_Reg kBufferMethods[] = {
    {"bind", BindBufferMethod},
    {"update", UpdateBufferMethod},
    {"__gc", CollectBuffer},
    {nullptr, nullptr},
};

int CreateBuffer(lua_State* L, bool index) {
  const bool preallocate = lua_toboolean(L, 1) != 0;
  const int32_t bytes = CheckInt(L, 2);
  TGraphicsSubSystem* backend = GetGraphicsSubSystem();
  if (!backend) return 0;
  PushOwned(L, backend->NewBuffer(index, preallocate, bytes < 0 ? 0 : bytes), kBufferMetatableName);
  return 1;
}

void NewMetatable(lua_State* L, const char* name, const luaL_Reg* rows) {
  luaL_newmetatable(L, name);
  luaL_setfuncs(L, rows, 0);
  lua_pushvalue(L, -1);
  lua_setfield(L, -2, "__index");
  lua_pop(L, 1);
}

}  // namespace

TFramebuffer* CheckFramebufferArg(lua_State* L, int index) {
  return *Slot<TFramebuffer>(L, index, kFramebufferMetatableName);
}

void RegisterBufferMetatables(lua_State* L) {
  NewMetatable(L, kFramebufferMetatableName, kFramebufferMethods);
  NewMetatable(L, kBufferMetatableName, kBufferMethods);
}

// An RGBA colour texture, linear, clamped to the edge, no depth or stencil.
// A side beyond the back end's largest texture is refused.
int CreateFramebufferFunction(lua_State* L) {
  const int32_t width = CheckInt(L, 1);
  const int32_t height = CheckInt(L, 2);
  TGraphicsSubSystem* backend = GetGraphicsSubSystem();
  if (!backend) return 0;
  const int32_t largest = backend->GetMaxTextureSize();
  if (width < 1 || height < 1 || (largest > 0 && (width > largest || height > largest))) {
    if (gLogLevel >= 0) {
      LogMessage(0, u"createFramebuffer: %dx%d is no frame buffer size (1 to %d)", width, height, largest);
    }
    return 0;
  }
  std::unique_ptr<TFramebuffer> framebuffer = backend->NewFramebuffer();
  if (TGraphicsInterface* graphics = GetGraphicsInterface()) graphics->FlushSprites();
  TFramebuffer* target = backend->GetRenderTarget();
  framebuffer->Create(false, false, false, width, height);
  // Creating binds on some back ends: the frame goes on where it was.
  if (target) {
    target->Bind();
  } else {
    backend->BindBackBuffer();
  }
  PushOwned(L, std::move(framebuffer), kFramebufferMetatableName);
  return 1;
}

int BindFramebufferFunction(lua_State*) {
  if (TGraphicsInterface* graphics = GetGraphicsInterface()) graphics->BindFrameTarget();
  return 0;
}

int CreateBufferFunction(lua_State* L) { return CreateBuffer(L, false); }
int CreateIndexBufferFunction(lua_State* L) { return CreateBuffer(L, true); }

int OrthogonalFunction(lua_State* L) {
  const auto left = static_cast<int32_t>(luaL_optinteger(L, 1, -1));
  TMatrix4 matrix;
  if (left == -1) {
    TGraphicsInterface* graphics = GetGraphicsInterface();
    if (!graphics) return 0;
    matrix = graphics->GetProjection();
  } else {
    const auto bottom = static_cast<int32_t>(luaL_optinteger(L, 2, -1));
    const auto right = static_cast<int32_t>(luaL_optinteger(L, 3, -1));
    const auto top = static_cast<int32_t>(luaL_optinteger(L, 4, -1));
    MatrixOrtho(matrix, float(left), float(right), float(bottom), float(top));
  }
  lua_createtable(L, 16, 0);
  for (int i = 0; i < 16; ++i) {
    lua_pushnumber(L, matrix.m[i]);
    lua_rawseti(L, -2, i + 1);
  }
  return 1;
}
