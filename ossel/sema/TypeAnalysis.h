// The analysis operations of Ossel types: the implicit-conversion check that
// reports type errors, the boxing records of value types and the release
// routine of a value (bpType's GetBoxInfo and GetReleaseFunction, ClassDef's
// GetInstanceSize are defined beside them).
//
// The routines themselves (string value routines, reference-count drops)
// belong to the run time of compiled code; it installs them in the
// process-wide TypeRoutines record, and until then the answers are null.
// Compiling thread only.
#pragma once

#include <cstdint>

class bpType;
class ClassDef;
class CompileScope;
class INode;

// The boxing record of a type: its value routines, whether the value is a
// counted reference the box releases, and its size in bytes.
struct BoxInfo {
  void* release = nullptr;
  void* assign = nullptr;
  void* copyConstruct = nullptr;
  uint8_t counted = 0;
  int32_t size = 0;
};

// The run-time routines the type operations answer with; one per process in
// TProcessWide<TypeRoutines>, filled by the run time of compiled code.
struct TypeRoutines {
  void* stringCleanUp = nullptr;
  void* stringAssign = nullptr;
  void* stringCopyConstruct = nullptr;
  void* objectDecRef = nullptr;
  void* objectWeakDecRef = nullptr;
  void* closureDecRef = nullptr;
};

// Whether a value of the source type may stand where the target type is
// expected. A refusal adds one error at the node unless quiet (for object
// types with arguments, each failing argument adds its own first). Null
// types refuse without a message.
bool CheckConvertible(CompileScope& scope, const bpType* target, const bpType* source, INode* node, bool quiet);

// The same class, a class of its interface list, or a class up its base
// chain (and their interfaces).
bool ClassDerivesFrom(const ClassDef* derived, const ClassDef* base);

// The number of distinct boxing records made so far (for tests).
uint32_t BoxInfoCount();
