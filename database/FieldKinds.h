// Field kinds by their persisted numbers: descriptors, schema tables and
// project files store them. 5 and 19 are no kinds. The one list below makes
// FieldKind (eField...) and the schema tables' compact form (eSpec...,
// database/internal/SchemaData.h).
#pragma once

#include <cstdint>

#define PEL_FIELD_KINDS(X)   \
  X(Bool, 0)                 \
  X(Int, 1)                  \
  X(String, 2)               \
  X(Path, 3)                 \
  X(Float, 4)                \
  X(RectList, 6)             \
  X(SpriteList, 7)           \
  X(PointList, 8)            \
  X(StringList, 9)           \
  X(IntList, 10)             \
  X(PathList, 11)            \
  X(FloatList, 12)           \
  X(Point, 13)               \
  X(Rect, 14)                \
  X(Sprite, 15)              \
  X(Link, 16)                \
  X(LinkList, 17)            \
  X(TextLanguageList, 18)    \
  X(BoolList, 20)

enum FieldKind : int32_t {
#define PEL_FIELD_KIND_ENTRY(Name, number) eField##Name = number,
  PEL_FIELD_KINDS(PEL_FIELD_KIND_ENTRY)
#undef PEL_FIELD_KIND_ENTRY
};
