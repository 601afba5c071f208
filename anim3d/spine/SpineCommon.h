// Shared pieces of our skeleton runtime (namespace spine): colours, the kind
// test of attachments and loaders, and the renderer object that the host
// hangs on atlas pages and attachments. See anim3d/spine/README.md for what
// the runtime reads and poses. Main thread only.
#pragma once

#include <string>

namespace spine {

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  Color() = default;
  Color(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}
  void set(float red, float green, float blue, float alpha) {
    r = red;
    g = green;
    b = blue;
    a = alpha;
  }
};

// The kind of an object: one static record per class, chained to its base.
class RTTI {
 public:
  RTTI(const char* name, const RTTI* base) : mName(name), mBase(base) {}
  const char* getClassName() const { return mName; }
  bool isExactly(const RTTI& other) const { return this == &other; }
  // True for the class itself and every class derived from it.
  bool instanceOf(const RTTI& other) const {
    for (const RTTI* kind = this; kind; kind = kind->mBase)
      if (kind == &other) return true;
    return false;
  }

 private:
  const char* mName;
  const RTTI* mBase;
};

// An object of the host (a texture record) with the callback that frees it.
// Setting another object or destroying the holder disposes the one held.
class HasRendererObject {
 public:
  using DisposeRendererObject = void (*)(void* rendererObject);

  HasRendererObject() = default;
  HasRendererObject(const HasRendererObject&) = delete;
  HasRendererObject& operator=(const HasRendererObject&) = delete;
  virtual ~HasRendererObject() { dispose(); }

  void* getRendererObject() const { return mRendererObject; }
  void setRendererObject(void* rendererObject, DisposeRendererObject dispose = nullptr) {
    if (rendererObject != mRendererObject) this->dispose();
    mRendererObject = rendererObject;
    mDispose = dispose;
  }

 private:
  void dispose() {
    if (mDispose && mRendererObject) mDispose(mRendererObject);
    mRendererObject = nullptr;
    mDispose = nullptr;
  }

  void* mRendererObject = nullptr;
  DisposeRendererObject mDispose = nullptr;
};

}  // namespace spine
