// The shared resolved types and their pool.
#include "ossel/ast/ResolvedType.h"

#include <utility>

namespace {

uint64_t Mix(uint64_t hash, uint64_t value) { return (hash ^ value) * 0x100000001b3ULL; }

// Names are pooled: their text's address stands for the name.
uint64_t FullHash(const bpType& type) {
  // Addresses hold only within this process, so the hash is good for lookup in a pool and not for
  // storing. It may collide, as Share compares whole types.
  uint64_t hash = Mix(0xcbf29ce484222325ULL, static_cast<uint64_t>(type.kind) << 8 | type.isRef);
  hash = Mix(hash, reinterpret_cast<uintptr_t>(type.name.data()));
  hash = Mix(hash, reinterpret_cast<uintptr_t>(type.classDef));
  hash = Mix(hash, reinterpret_cast<uintptr_t>(type.record));
  for (const bpType& argument : type.arguments) hash = Mix(hash, FullHash(argument));
  return Mix(hash, type.arguments.size());
}

}  // namespace

ResolvedTypeRef::ResolvedTypeRef(bpType type) : mEntry(new Entry{{1}, std::move(type)}) {}

bool IdenticalTypes(const bpType& a, const bpType& b) {
  if (a.kind != b.kind || a.isRef != b.isRef || a.name != b.name || a.classDef != b.classDef ||
      a.record != b.record || a.arguments.size() != b.arguments.size()) {
    return false;
  }
  for (size_t i = 0; i < a.arguments.size(); ++i) {
    if (!IdenticalTypes(a.arguments[i], b.arguments[i])) return false;
  }
  return true;
}

ResolvedTypeRef ResolvedTypePool::Share(const bpType& type) {
  // Such a type gets no entry in the table: a reference to none answers Get() with the shared
  // empty type.
  if (type.kind == ETypeKind::Void && !type.isRef && type.arguments.empty() && type.name.empty() && !type.classDef &&
      !type.record) {
    return ResolvedTypeRef();
  }
  const uint64_t hash = FullHash(type);
  auto [first, last] = mTypes.equal_range(hash);
  // Different types can share a hash, so each entry under it is compared in full.
  for (auto it = first; it != last; ++it) {
    if (IdenticalTypes(it->second.Get(), type)) return it->second;
  }
  // The new copy starts with a count of 1 for the table's own reference, and the copy returned
  // raises it to 2.
  return mTypes.emplace(hash, ResolvedTypeRef(type))->second;
}
