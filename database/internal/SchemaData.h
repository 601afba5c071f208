// The schema of the game database as plain data: the field-name dictionary,
// the table registry and every table's field descriptors in definition order.
//
// These tables know nothing of type groups or data objects; the schema build
// walks them and turns each row into a field descriptor of its table's group.
// Version bounds are half-open ranges [first, end); -1 means unbounded on
// that side. Storage classes: 0 project data, 1 savegame data, 2 both.
#pragma once

#include <cstdint>
#include <span>

#include "database/FieldIds.h"
#include "database/FieldKinds.h"
#include "database/TableIndex.h"

// Field kinds in one byte, the same numbers as FieldKind.
enum ESpecKind : uint8_t {
#define PEL_SPEC_KIND_ENTRY(Name, number) eSpec##Name = eField##Name,
  PEL_FIELD_KINDS(PEL_SPEC_KIND_ENTRY)
#undef PEL_SPEC_KIND_ENTRY
};

// Which callback gives a field its start value.
enum ESpecDefault : uint8_t {
  eSpecNoDefault = 0,  // the kind's reset value stays
  eSpecNewObject = 1,  // set by the table's new-object callback
  eSpecState = 2,      // set by the table's state callback
};

// One field descriptor of a table.
struct TFieldSpec {
  int16_t fieldId;
  const char* name;  // the dictionary name of fieldId
  ESpecKind kind;
  int8_t linkTable;  // table the links point into; -2 open or no link field
  int16_t firstVersion;
  int16_t endVersion;
  int16_t firstSaveVersion;
  int16_t endSaveVersion;
  uint8_t storageClass;
  ESpecDefault defaultSource;
  // The start value as text when it is a plain value of the field's kind:
  // "true"/"false", decimal int, float as written, "(x, y)" for a point, the
  // bare text for a string. nullptr when there is none or when the callback
  // does more than store a value (creates children, links, computes).
  const char* defaultValue;
  // What the callback does to the field, in words; nullptr when nothing.
  const char* newObjectNote;
};

// One table of the registry (the Game table has index -1). The type group's
// id equals the index; its name id is the singular name's.
struct TTableSpec {
  int8_t index;
  int16_t pluralNameId;  // the name id given to AddTable; -1 for the Game
  const char* pluralName;  // nullptr for the Game
  int16_t singularNameId;
  const char* singularName;
  const char* enumName;  // "e" + plural; nullptr for the Game
  uint8_t storageClass;
  int16_t firstVersion;
  int16_t endVersion;
  int16_t firstSaveVersion;
  int16_t endSaveVersion;
  int16_t activeLinkField;  // -1 unless the table stores active objects
  int8_t flag;  // byte kept with the table; -1 for the Game (it has no slot)
  const TFieldSpec* fields;
  uint16_t fieldCount;

  std::span<const TFieldSpec> Fields() const { return {fields, fieldCount}; }
};

struct TFieldNameEntry {
  int16_t id;
  const char* name;
};

inline constexpr int kSchemaTableCount = kGameTableCount;
inline constexpr int kFieldNameCount = 811;
inline constexpr int kFirstFieldNameId = fid::PellucineAdventure;  // the root
inline constexpr int kLastFieldNameId = fid::PellucineAdventureMax;  // the end marker

// The dictionary in id order (ids 100..910, consecutive).
std::span<const TFieldNameEntry> GetFieldNameEntries();
// The dictionary name of an id; "" outside 100..910.
const char* GetFieldNameById(int id);

// The 44 tables by index.
std::span<const TTableSpec> GetTableSpecs();
// Index -1 gives the Game table; nullptr outside -1..43.
const TTableSpec* GetTableSpec(int index);
// The order in which the tables are registered and their schemas defined:
// Loadings (21), then 0..20, then 22..43.
std::span<const int8_t> GetTableConstructionOrder();
// The field descriptors of a table (-1 the Game) in definition order; empty
// for an unknown index.
std::span<const TFieldSpec> GetTableFieldSpecs(int index);

// Start texts of a new shader object's ShaderFS and ShaderVS fields.
extern const char* const kDefaultFragmentShaderText;
extern const char* const kDefaultVertexShaderText;
