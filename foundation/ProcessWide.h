// TProcessWide<T>: the one slot of a process-wide object of type T (the game
// control, the graphics back end and interface, the picture preload queue,
// the text renderer, the entity registry, the physics world, the running
// lists). One mechanism for all of them:
//
//   TProcessWide<TPreloadQueue>::Install(std::make_unique<TPreloadQueue>());
//   TPreloadQueue* queue = TProcessWide<TPreloadQueue>::Get();   // null when none
//   TProcessWide<TPreloadQueue>::Uninstall();                    // destroys it
//
// A slot either owns its object (Install with a unique_ptr: Uninstall and a
// later Install destroy it) or borrows one whose owner keeps it alive until it
// uninstalls it (Install with a raw pointer: the game control installs itself
// from its constructor and uninstalls itself in its destructor).
//
// Types whose object must always exist (the entity registry) answer through
// Instance(), which makes a default-constructed object on first use, owned by
// the slot: no static-initialisation order hazard, since nothing exists
// before the first call.
//
// Tests never install or uninstall by hand: a TProcessWideScope swaps in a
// fresh object for its lifetime and puts the previous one (owned or borrowed)
// back when it ends.
//
// Threads: installed, replaced and uninstalled on the main thread, before or
// after the threads that read the slot run; Get itself is a plain read.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>

template <typename T>
class TProcessWideScope;

template <typename T>
class TProcessWide {
 public:
  // The installed object, or null.
  static T* Get() noexcept { return State().object; }
  // The installed object; a default-constructed one is made (owned by the
  // slot) when none is installed.
  static T& Instance()
    requires std::is_default_constructible_v<T>
  {
    TSlot& slot = State();
    if (!slot.object) Install(std::make_unique<T>());
    return *slot.object;
  }
  // Installs an object the slot owns. The previous object is uninstalled
  // (and destroyed when the slot owned it) after the new one is in place.
  static void Install(std::unique_ptr<T> object) {
    TSlot old = std::exchange(State(), TSlot{object.get(), std::move(object)});
  }
  // Installs an object owned elsewhere; its owner uninstalls it before it
  // destroys it.
  static void Install(T* object) {
    TSlot old = std::exchange(State(), TSlot{object, nullptr});
  }
  // Empties the slot, destroying an owned object. Installing null is the same.
  static void Uninstall() { TSlot old = std::exchange(State(), TSlot{}); }
  // Empties the slot only when it holds `object` (an owner that installed
  // itself lets go without taking out a successor).
  static void UninstallIf(const T* object) {
    if (State().object == object) Uninstall();
  }

 private:
  friend class TProcessWideScope<T>;
  struct TSlot {
    T* object = nullptr;
    std::unique_ptr<T> owned;
  };
  static TSlot& State() noexcept {
    static TSlot slot;
    return slot;
  }
};

// Swaps a fresh object into the slot of T for its lifetime (tests): the
// previous object, owned or borrowed, is kept aside untouched and restored
// when the scope ends, and the scope's own object is destroyed.
template <typename T>
class TProcessWideScope {
 public:
  // A default-constructed T (or one built from `args`).
  template <typename... Args>
    requires std::is_constructible_v<T, Args...>
  explicit TProcessWideScope(Args&&... args) : TProcessWideScope(std::make_unique<T>(std::forward<Args>(args)...)) {}
  // The given object, owned by the scope (for abstract T: a fake).
  explicit TProcessWideScope(std::unique_ptr<T> object)
      : mPrevious(std::exchange(TProcessWide<T>::State(), {object.get(), std::move(object)})) {}
  // An object owned by the caller, installed for the scope; null leaves the
  // slot empty for the scope.
  explicit TProcessWideScope(T* object) : mPrevious(std::exchange(TProcessWide<T>::State(), {object, nullptr})) {}
  ~TProcessWideScope() {
    auto mine = std::exchange(TProcessWide<T>::State(), std::move(mPrevious));
  }
  TProcessWideScope(const TProcessWideScope&) = delete;
  TProcessWideScope& operator=(const TProcessWideScope&) = delete;

  T* Get() const noexcept { return TProcessWide<T>::Get(); }
  T* operator->() const noexcept { return Get(); }
  T& operator*() const noexcept { return *Get(); }

 private:
  typename TProcessWide<T>::TSlot mPrevious;
};
