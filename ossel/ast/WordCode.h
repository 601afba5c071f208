// The word code: the flat intermediate code a Generator collects for one
// function, a sequence of 64-bit words. An instruction is an opcode word
// (1000 to 1061) followed by a fixed number of operand words that depends on
// the opcode alone; a word outside that range where an opcode is expected is
// passed over as a one-word instruction. The back ends step through the code
// with the operand counts of kOpcodeTable.
//
// WordCodeText prints code one instruction a line for tests and logs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

using WordCode = std::vector<uint64_t>;

enum EOpcode : uint64_t {
  opRet = 1000,
  opInc = 1001,
  opDec = 1002,
  opPreserve = 1003,
  opRestore = 1004,
  opProlog = 1005,
  opEpilog = 1006,
  opLoadMemOffset4 = 1007,
  opLoadMemOffset8 = 1008,
  opCreateLabel = 1009,
  opSetLabel = 1010,
  opLoadFunc = 1011,
  opLoadPtr = 1012,
  opLoadI = 1013,
  opLoadF = 1014,
  opLoadPtrOffset = 1015,
  opSaveToP4 = 1016,
  opSaveToP8 = 1017,
  opLoadFuncN = 1018,
  opSavePToE4 = 1019,
  opSavePToE8 = 1020,
  opAddParam = 1021,
  opBeginCall = 1022,
  opCallEax = 1023,
  opCall = 1024,
  opAddThisParam = 1025,
  opLoadReturn = 1026,
  opJmp = 1027,
  opJmpIfNeq = 1028,
  opJmpIfGe = 1029,
  opJmpIfTrue = 1030,
  opJmpIfLeq = 1031,
  opJmpIfEq = 1032,
  opJmpIfFalse = 1033,
  opJmpToPos = 1034,
  opParam4 = 1035,
  opParam8 = 1036,
  opFuncLocal = 1037,
  opLoadParam4 = 1038,
  opLoadParam8 = 1039,
  opLoadLocal4 = 1040,
  opLoadLocal8 = 1041,
  opSaveLocal4 = 1042,
  opSaveLocal8 = 1043,
  opLoadPtrToLocal = 1044,
  opMoveToThis = 1045,
  opDealloc = 1046,
  opFuncDealloc = 1047,
  opScopeIn = 1048,
  opScopeOut = 1049,
  opPathStart = 1050,
  opPathStop = 1051,
  opResetPath = 1052,
  opDeref = 1053,
  opIncref = 1054,
  opIncrefWeak = 1055,
  opStatEnd = 1056,
  opThisOffset = 1057,
  opAnd = 1058,
  opNullCheck = 1059,
  opWeakCheck = 1060,
  opLine = 1061,
};

inline constexpr uint64_t kFirstOpcode = opRet;
inline constexpr uint64_t kLastOpcode = opLine;
inline constexpr size_t kOpcodeCount = kLastOpcode - kFirstOpcode + 1;

// The operand word of an opBeginCall until its call is closed and the
// parameter count is known.
inline constexpr uint64_t kCountPlaceholder = 9009;
// The extra word of a call instruction that has none: the 48 low bits set.
inline constexpr uint64_t kNoExtraWord = (uint64_t{1} << 48) - 1;

struct OpcodeInfo {
  const char* name;
  uint8_t operandCount;
};

// Indexed by opcode - kFirstOpcode.
inline constexpr std::array<OpcodeInfo, kOpcodeCount> kOpcodeTable = {{
    {"opRet", 0},
    {"opInc", 0},
    {"opDec", 0},
    {"opPreserve", 1},
    {"opRestore", 0},
    {"opProlog", 0},
    {"opEpilog", 0},
    {"opLoadMemOffset4", 1},
    {"opLoadMemOffset8", 1},
    {"opCreateLabel", 1},
    {"opSetLabel", 1},
    {"opLoadFunc", 1},
    {"opLoadPtr", 1},
    {"opLoadI", 1},
    {"opLoadF", 1},
    {"opLoadPtrOffset", 1},
    {"opSaveToP4", 1},
    {"opSaveToP8", 1},
    {"opLoadFuncN", 1},
    {"opSavePToE4", 0},
    {"opSavePToE8", 0},
    {"opAddParam", 0},
    {"opBeginCall", 1},
    {"opCallEax", 1},
    {"opCall", 2},
    {"opAddThisParam", 0},
    {"opLoadReturn", 0},
    {"opJmp", 1},
    {"opJmpIfNeq", 2},
    {"opJmpIfGe", 2},
    {"opJmpIfTrue", 1},
    {"opJmpIfLeq", 2},
    {"opJmpIfEq", 2},
    {"opJmpIfFalse", 1},
    {"opJmpToPos", 1},
    {"opParam4", 2},
    {"opParam8", 2},
    {"opFuncLocal", 2},
    {"opLoadParam4", 1},
    {"opLoadParam8", 1},
    {"opLoadLocal4", 1},
    {"opLoadLocal8", 1},
    {"opSaveLocal4", 1},
    {"opSaveLocal8", 1},
    {"opLoadPtrToLocal", 1},
    {"opMoveToThis", 0},
    {"opDealloc", 3},
    {"opFuncDealloc", 3},
    {"opScopeIn", 0},
    {"opScopeOut", 0},
    {"opPathStart", 0},
    {"opPathStop", 0},
    {"opResetPath", 1},
    {"opDeref", 1},
    {"opIncref", 0},
    {"opIncrefWeak", 0},
    {"opStatEnd", 0},
    {"opThisOffset", 1},
    {"opAnd", 1},
    {"opNullCheck", 0},
    {"opWeakCheck", 0},
    {"opLine", 1},
}};

// The row of an opcode word, or null for a word outside 1000-1061.
inline const OpcodeInfo* FindOpcode(uint64_t word) {
  return word >= kFirstOpcode && word <= kLastOpcode ? &kOpcodeTable[word - kFirstOpcode] : nullptr;
}

// One instruction a line: the opcode's name and its operands separated by
// spaces ("opBeginCall 2"). Operands below 2^32 print in decimal, larger ones
// in hexadecimal ("0x..."), the extra-word none value as "none", and the
// address of a run-time routine the type operations hand out by the routine's
// name (ValueTypes.h). A word outside the opcode range prints as "?" and its
// number; an instruction cut off by the end of the code prints the operands
// that are there and "<cut>".
std::string WordCodeText(const WordCode& code);
// The same for the words [first, last) of the code.
std::string WordCodeText(const WordCode& code, size_t first, size_t last);
