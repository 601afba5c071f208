// The OpenGL entry points of the GL back end, reached through one table.
//
// Every GL call of the back end and its objects goes through gGL, so a test
// or a benchmark can see exactly what reaches GL (TGLCallCounter below) and
// can put its own function in front of any entry. LoadGLApi fills the table
// after glewInit from GLEW's pointers (OpenGL 1.1 entries are libGL's own);
// before that only glewInit and the version query are set.
//
// Main thread only, like the context it talks to.
#pragma once

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <type_traits>

// X(name): the entry gGL.name is the GL function gl<name>.
#define PEL_GL_ENTRIES(X)                                                                                 \
  X(ActiveTexture) X(AttachShader) X(BindBuffer) X(BindFramebuffer) X(BindFramebufferEXT) X(BindTexture) \
  X(BlendFunc) X(BlendFuncSeparate) X(BlitFramebuffer) X(BufferData) X(CheckFramebufferStatusEXT)        \
  X(Clear) X(ClearColor) X(ClearTexSubImage) X(CompileShader) X(CreateProgram) X(CreateShader)            \
  X(DeleteBuffers) X(DeleteFramebuffersEXT) X(DeleteProgram) X(DeleteShader) X(DeleteTextures) X(Disable) \
  X(DisableVertexAttribArray) X(DrawArrays) X(DrawElements) X(Enable) X(EnableVertexAttribArray)          \
  X(FramebufferTexture2DEXT) X(FrontFace) X(GenBuffers) X(GenFramebuffersEXT) X(GenTextures)              \
  X(GenerateMipmap) X(GetAttribLocation) X(GetFloatv) X(GetIntegerv) X(GetProgramInfoLog)                 \
  X(GetProgramiv) X(GetShaderInfoLog) X(GetShaderiv) X(GetString) X(GetUniformLocation) X(IsProgram)      \
  X(IsShader) X(LinkProgram) X(PixelStorei) X(ReadPixels) X(Scissor) X(ShaderSource) X(TexImage2D)        \
  X(TexImage2DMultisample) X(TexParameterf) X(TexParameterfv) X(TexParameteri) X(TexSubImage2D)           \
  X(TransformFeedbackVaryings) X(Uniform1f) X(Uniform1i) X(Uniform2f) X(Uniform2fv) X(Uniform3f)          \
  X(Uniform3fv) X(Uniform4f) X(Uniform4fv) X(UniformMatrix3fv) X(UniformMatrix4fv) X(UseProgram)          \
  X(VertexAttribPointer) X(Viewport)

struct TGLApi {
#define PEL_GL_MEMBER(name) std::decay_t<decltype(gl##name)> name = nullptr;
  PEL_GL_ENTRIES(PEL_GL_MEMBER)
#undef PEL_GL_MEMBER

  // Loader entries, set from the start so Init can be driven in tests.
  GLenum (*Init)() = &DefaultInit;
  bool (*HasVersion20)() = &DefaultHasVersion20;

  static GLenum DefaultInit();
  static bool DefaultHasVersion20();
};

extern TGLApi gGL;

// Fills every GL entry of gGL from the current context (after glewInit);
// ClearTexSubImage stays null where the context lacks it (before OpenGL 4.4
// without ARB_clear_texture).
void LoadGLApi();

// The number of GL entries and their names, in table order.
inline constexpr int32_t kGLEntryCount = 0
#define PEL_GL_COUNT(name) +1
    PEL_GL_ENTRIES(PEL_GL_COUNT)
#undef PEL_GL_COUNT
    ;
const char* GLEntryName(int32_t entry);

// The entries' numbers, in table order.
enum EGLEntry : int32_t {
#define PEL_GL_ENUM(name) kGLEntry##name,
  PEL_GL_ENTRIES(PEL_GL_ENUM)
#undef PEL_GL_ENUM
};

// Puts Thunk<entry number, entry type>::Call in front of every set entry
// of gGL, the function it stands in front of kept in its `original`.
template <template <int32_t, typename> class Thunk>
void RouteGLEntries() {
#define PEL_GL_ROUTE(name)                                   \
  if (gGL.name) {                                            \
    using Routed = Thunk<kGLEntry##name, decltype(gGL.name)>; \
    Routed::original = gGL.name;                             \
    gGL.name = &Routed::Call;                                \
  }
  PEL_GL_ENTRIES(PEL_GL_ROUTE)
#undef PEL_GL_ROUTE
}

// Counts the GL calls made while it lives: every entry of gGL is routed
// through a counting thunk and restored on destruction. One at a time.
//
//   TGLCallCounter counter;
//   backend.DrawTriangles(0, 6);
//   EXPECT_EQ(counter.Count("DrawArrays"), 1);
//   EXPECT_EQ(counter.Total(), 1);
//
// The counting counter is in TProcessWide<TGLCallCounter> while it lives; a
// second one made meanwhile counts nothing itself and reads the first one's
// counts.
template <int32_t Entry, typename F>
struct TCountingThunk;
class TGLCallCounter {
 public:
  TGLCallCounter();
  ~TGLCallCounter();
  TGLCallCounter(const TGLCallCounter&) = delete;
  TGLCallCounter& operator=(const TGLCallCounter&) = delete;

  // Calls of the entry named without the "gl" prefix ("BindTexture").
  int64_t Count(const char* name) const;
  int64_t Total() const;
  void Reset();

 private:
  template <int32_t Entry, typename F>
  friend struct TCountingThunk;

  TGLApi mSaved;
  bool mActive = false;  // false for a second counter made while one counts
  // The counting counter: this one, or the one made before it.
  TGLCallCounter& Counting() const;

  std::array<int64_t, kGLEntryCount> mCounts{};
};
