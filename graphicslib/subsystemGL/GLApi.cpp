#include "graphicslib/subsystemGL/GLApi.h"

#include <cstring>

#include "foundation/ProcessWide.h"

TGLApi gGL;

GLenum TGLApi::DefaultInit() { return glewInit(); }

bool TGLApi::DefaultHasVersion20() { return GLEW_VERSION_2_0; }

void LoadGLApi() {
#define PEL_GL_LOAD(name) gGL.name = gl##name;
  PEL_GL_ENTRIES(PEL_GL_LOAD)
#undef PEL_GL_LOAD
  // A pointer alone does not say the context has the entry (Mesa hands out
  // one for every name); callers test this one for null.
  if (!GLEW_VERSION_4_4 && !GLEW_ARB_clear_texture) gGL.ClearTexSubImage = nullptr;
}

namespace {

constexpr const char* kEntryNames[] = {
#define PEL_GL_NAME(name) #name,
    PEL_GL_ENTRIES(PEL_GL_NAME)
#undef PEL_GL_NAME
};
static_assert(sizeof(kEntryNames) / sizeof(kEntryNames[0]) == size_t(kGLEntryCount));

}  // namespace

// One thunk per entry: counts the call in the counting counter (the one in
// TProcessWide<TGLCallCounter>) and forwards to the saved function.
template <int32_t Entry, typename R, typename... A>
struct TCountingThunk<Entry, R (*)(A...)> {
  static inline R (*original)(A...) = nullptr;
  static R Call(A... args) {
    if (TGLCallCounter* counter = TProcessWide<TGLCallCounter>::Get()) ++counter->mCounts[Entry];
    return original(args...);
  }
};

const char* GLEntryName(int32_t entry) {
  return entry >= 0 && entry < kGLEntryCount ? kEntryNames[entry] : "";
}

TGLCallCounter::TGLCallCounter() : mSaved(gGL) {
  // A second counter would route through the first one's thunks and restore
  // them on the way out; there is only ever one.
  if (TProcessWide<TGLCallCounter>::Get()) return;
  TProcessWide<TGLCallCounter>::Install(this);
  mActive = true;
  RouteGLEntries<TCountingThunk>();
}

TGLCallCounter::~TGLCallCounter() {
  if (!mActive) return;
  gGL = mSaved;
  TProcessWide<TGLCallCounter>::UninstallIf(this);
}

TGLCallCounter& TGLCallCounter::Counting() const {
  TGLCallCounter* counting = TProcessWide<TGLCallCounter>::Get();
  return counting ? *counting : const_cast<TGLCallCounter&>(*this);
}

int64_t TGLCallCounter::Count(const char* name) const {
  for (int32_t i = 0; i < kGLEntryCount; ++i)
    if (std::strcmp(kEntryNames[i], name) == 0) return Counting().mCounts[size_t(i)];
  return 0;
}

int64_t TGLCallCounter::Total() const {
  int64_t total = 0;
  for (int64_t n : Counting().mCounts) total += n;
  return total;
}

void TGLCallCounter::Reset() { Counting().mCounts.fill(0); }
