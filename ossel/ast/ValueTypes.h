// The value routines of Ossel types and the value-type records built from
// them.
//
// TypeRoutines holds the run-time routines that drop, assign and copy values
// (the string routines, the reference-count drops of objects and closures).
// They belong to the run time of compiled code, which installs the real ones
// into the process-wide record; until it does, each entry is a placeholder
// routine of its own, distinct and named (RoutineName), so that the word
// code the generators emit can already be compared. The placeholders do
// nothing: no back end runs code that calls them.
//
// A value-type record says how a value of one type is held, released,
// assigned and copied; there is one per type (by bpType::Equals), made on
// first use and kept for the life of the process in a table bucketed by
// bpType::Hash. Boxes, the is and as tests and the value copies of compiled
// code read them (bpType::GetBoxInfo answers the same record).
//
// Compiling thread only.
#pragma once

#include <cstdint>
#include <string_view>

class bpType;

struct TypeRoutines {
  void* stringCleanUp;
  void* stringAssign;
  void* stringCopyConstruct;
  void* objectDecRef;
  void* objectWeakDecRef;
  void* closureDecRef;

  // Every entry its placeholder.
  TypeRoutines();
};

// The name of a routine of the placeholder record ("stringCleanUp", ...),
// also when the installed record holds it; empty for any other address.
std::string_view RoutineName(const void* routine);

struct ValueTypeRecord {
  void* release = nullptr;        // drops a value in place, or none
  void* assign = nullptr;         // copies into an existing value, or none
  void* copyConstruct = nullptr;  // copies into fresh storage, or none
  int32_t byPointer = 0;          // the value is held through a pointer (a counted reference the box releases)
  int32_t size = 0;               // bytes of the value
};

inline constexpr uint32_t kValueTypeRecordBuckets = 128;

// The record of the type: strings (string routines, 32 bytes inline),
// structs and ranges (their class's value routines and value size), closures
// (closure release, by pointer, 8 bytes), any other type (no routines, 4
// bytes for the 4-byte kinds, else 8).
const ValueTypeRecord* ValueTypeRecordFor(const bpType& type);
// How many records have been made so far (for tests).
uint32_t ValueTypeRecordCount();
