// Type numbers of the entity registry: component types, event kinds and
// listener kinds are three separate families, each numbering its types 0, 1,
// 2 ... in the order they are first asked for. The numbers only index the
// registry's tables inside one process; they are never stored or shown.
//
// Main thread only (like the registry).
#pragma once

#include <cstdint>
#include <type_traits>

template <typename Family>
class TTypeFamily {
 public:
  template <typename T>
  static uint32_t Number() {
    return NumberOf<std::remove_cv_t<std::remove_reference_t<T>>>();
  }
  // How many types have a number so far.
  static uint32_t Count() { return sNext; }

 private:
  template <typename T>
  static uint32_t NumberOf() {
    static const uint32_t number = sNext++;
    return number;
  }
  static inline uint32_t sNext = 0;
};

struct TComponentFamily;
struct TEventFamily;
struct TListenerFamily;

template <typename T>
uint32_t ComponentType() {
  return TTypeFamily<TComponentFamily>::Number<T>();
}
template <typename T>
uint32_t EventKind() {
  return TTypeFamily<TEventFamily>::Number<T>();
}
template <typename T>
uint32_t ListenerKind() {
  return TTypeFamily<TListenerFamily>::Number<T>();
}
