// The core classes and tables that the semantic analysis cannot work
// without: the root classes "object" and "pobject", the generic "Map", the
// enumeration value class, the struct "wstring", the classes of the
// primitive kinds (string, int, long, float, double, bool, char, byte) with
// their member rows, the built-in type keywords and the kind-to-class
// table. The engine bindings' registration calls RegisterCoreTypes first and
// adds the engine's own classes after it.
//
// The members of the kind classes are native function definitions without
// native addresses: an operator row carries its inline operation code in
// `nativeEntry` (the code generator expands it in place), every other row
// an empty entry that the bindings fill. Compiling thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "ossel/ast/Type.h"

class ClassDef;

// Inline operation codes of the kind classes' operator rows: below 1000 an
// instruction of the intermediate code, from 1001 the run time's own.
enum class EInlineOp : int32_t {
  IntToFloat = 10,
  IntToDouble = 11,
  UIntToFloat = 13,
  FloatToInt = 16,
  DoubleToInt = 17,
  FloatToDouble = 19,
  DoubleToFloat = 21,
  Neg = 25,
  Neg32 = 26,
  FNeg = 27,
  DNeg = 28,
  Add = 30,
  Add32 = 31,
  FAdd = 32,
  DAdd = 33,
  Sub = 35,
  Sub32 = 36,
  FSub = 37,
  DSub = 38,
  Mul = 40,
  Mul32 = 41,
  FMul = 42,
  DMul = 43,
  Div = 45,
  Div32 = 46,
  FDiv = 49,
  DDiv = 50,
  Mod = 52,
  Mod32 = 53,
  And = 56,
  And32 = 57,
  Or = 58,
  Or32 = 59,
  Xor = 60,
  Xor32 = 61,
  Shl = 62,
  Shl32 = 63,
  Shr = 64,
  Shr32 = 65,
  Eq = 68,
  Eq32 = 69,
  FEq = 70,
  DEq = 71,
  Ne = 73,
  Ne32 = 74,
  FNe = 75,
  DNe = 76,
  Lt = 78,
  Lt32 = 79,
  FLt = 82,
  DLt = 83,
  Le = 85,
  Le32 = 86,
  FLe = 89,
  DLe = 90,
  Gt = 92,
  Gt32 = 93,
  FGt = 96,
  DGt = 97,
  Ge = 99,
  Ge32 = 100,
  FGe = 103,
  DGe = 104,
  IntFromLong = 1001,
  IntNot = 1002,
  IntInc = 1003,
  IntDec = 1004,
  LogicalAnd = 1005,
  LogicalOr = 1006,
  LongNotOrBoolNot = 1007,
  LongInc = 1008,
  LongDec = 1009,
  FloatMod = 1010,
  DoubleMod = 1011,
  LongFromInt = 1012,
  // The names the rows of long, float and double use for the shared codes.
  LongNot = LongNotOrBoolNot,
  FMod = FloatMod,
  DMod = DoubleMod,
};

// Enters the core classes and tables into the process-wide tables; a second
// call does nothing. The classes live until the process ends.
void RegisterCoreTypes();

// The type a built-in type keyword names (its kind, an empty name), or none.
std::optional<bpType> TypeOfKeyword(std::string_view keyword);

// The class of the enumeration values (null before RegisterCoreTypes).
ClassDef* EnumValueClass();
