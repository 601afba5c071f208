// The run-time type records of a class, as compiled code and the natives
// read them: one VTableRecord per virtual table (its address is the word
// just before slot 0 of that table), the ClassHierarchy with its array of
// BaseClassEntry records (the class, its base chain to the root, then the
// implemented interfaces), and the ClassDescriptor {main vtable, 0, name}.
//
// The declaration pass allocates a class's descriptor and an empty
// hierarchy; BuildTypeInfo fills the hierarchy and makes the other records,
// once per class: the declaration pass calls it for native classes once
// their table of entry points exists, the class finishing step of code
// generation for script classes after linking. Every record lives in the
// class's owned allocations as long as the class. Structs have none.
// Compiling thread only.
#pragma once

#include <cstdint>

class ClassDef;

struct ClassDescriptor {
  void* mainVTable;
  uint64_t zero;
  const char* name;
};
static_assert(sizeof(ClassDescriptor) == 24);

struct ClassHierarchy {
  uint32_t zero;
  uint32_t attributes;  // 1 once built
  uint32_t entryCount;
  uint32_t padding;
  void** entries;  // a cell holding the address of the entry array
};
static_assert(sizeof(ClassHierarchy) == 24);

struct BaseClassEntry {
  ClassDescriptor* descriptor;
  uint32_t containedBases;  // 1 for the class chain, 0 for an interface
  int32_t memberOffset;     // 0 for the class chain, the interface offset
  int32_t virtualBaseOffset;
  int32_t virtualBaseTableOffset;
  uint32_t attributes;
  uint32_t padding;
  ClassHierarchy* hierarchy;
};
static_assert(sizeof(BaseClassEntry) == 40);

struct VTableRecord {
  uint32_t signature;
  uint32_t offset;  // of the sub-object this table belongs to
  uint32_t zero;
  uint32_t padding;
  ClassDescriptor* descriptor;
  ClassHierarchy* hierarchy;
  uint32_t index;  // 0 for the main table, 1 + position for an interface
  uint32_t padding2;
  ClassDef* owner;
};
static_assert(sizeof(VTableRecord) == 48);

// Builds the type records of a class that has a descriptor and a hierarchy
// block and no VTableRecord yet; a struct, a class without them or a second
// call does nothing. Interface offsets not laid out yet count as 0.
void BuildTypeInfo(ClassDef& cls);
