// TRefPtr: the one owning handle of an intrusively counted object. T offers
// AddRef() and Release(), and the Release that drops the last reference
// frees the object. A handle holds exactly one reference while it is not
// null; copying takes another, moving hands it on, destruction drops it.
//
// Only the operations that touch the count need T to be complete, so a class
// may hold a TRefPtr to a type it only declares, as long as its destructor,
// copies and resets are defined where the type is known.
#pragma once

#include <utility>

template <typename T>
class TRefPtr {
 public:
  TRefPtr() = default;
  // Takes a new reference to `object` (null gives a null handle).
  explicit TRefPtr(T* object) : mObject(object) {
    if (mObject) mObject->AddRef();
  }
  // Takes over a reference the caller already holds (a new object's first).
  static TRefPtr Adopt(T* object) {
    TRefPtr handle;
    handle.mObject = object;
    return handle;
  }
  TRefPtr(const TRefPtr& other) : TRefPtr(other.mObject) {}
  TRefPtr(TRefPtr&& other) noexcept : mObject(std::exchange(other.mObject, nullptr)) {}
  TRefPtr& operator=(const TRefPtr& other) {
    Reset(other.mObject);
    return *this;
  }
  TRefPtr& operator=(TRefPtr&& other) noexcept {
    if (this != &other) {
      T* old = std::exchange(mObject, std::exchange(other.mObject, nullptr));
      if (old) old->Release();
    }
    return *this;
  }
  ~TRefPtr() { Reset(); }

  // Holds `object` (a new reference, or nothing) and then lets go of the old
  // one: `object` may be kept alive only by this handle.
  void Reset(T* object = nullptr) {
    if (object) object->AddRef();
    T* old = std::exchange(mObject, object);
    if (old) old->Release();
  }
  // Gives the held reference to the caller, who must release it; the handle
  // becomes null.
  [[nodiscard]] T* Detach() { return std::exchange(mObject, nullptr); }

  T* Get() const { return mObject; }
  T* operator->() const { return mObject; }
  T& operator*() const { return *mObject; }
  explicit operator bool() const { return mObject != nullptr; }
  bool operator==(const TRefPtr& other) const { return mObject == other.mObject; }
  bool operator==(const T* object) const { return mObject == object; }

 private:
  T* mObject = nullptr;
};
