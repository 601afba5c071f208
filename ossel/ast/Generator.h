// Generator: the word-code generator of one function (or one small stub).
//
// A GeneratorFactory makes one generator per function to generate; a class
// keeps the generators of its functions (ClassDef::generators) and frees them
// with itself. The node emitters append instructions through the operations
// below; a back end (the x64 assembler, the interpreter) derives from
// Generator, sets its mode and hoisting switch in its constructor and turns
// the finished word code into executable code (Generate), then writes the
// final addresses of the functions it refers to (PatchRelocations).
//
// Where words go (the emission point):
//  - with no call under construction, to the end of `code`;
//  - with a call pending, to the end of the innermost call's current
//    parameter buffer; except that with the hoisting switch on and a true
//    hoist mark on top (a statement context opened inside a pending call's
//    parameter) they are inserted before the last two words of `code`, which
//    are then the outermost pending call's opBeginCall and its count
//    placeholder, and that call's begin position moves on.
// EmitCall closes the innermost pending call: its parameter buffers move into
// place last to first, the count replaces the placeholder, the call
// instruction follows. With hoisting on, a call nested in another call's
// parameter is taken out of line and runs completely before the outermost
// call begins; its result travels through an 8-byte statement temporary
// (opSaveLocal8 / opLoadLocal8) unless a statement context encloses it.
//
// GenerateCode hands the code on only when every call is closed: a count
// placeholder still in the code is an internal error of the emitters,
// reported and never passed to a back end.
//
// One thread at a time (generation runs on the loading thread).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ossel/ast/WordCode.h"

class bpType;
class Generator;

// Makes the generator of each function to generate.
class GeneratorFactory {
 public:
  void* codeContext = nullptr;  // the shared code context its generators copy; not owned

  GeneratorFactory() = default;
  GeneratorFactory(const GeneratorFactory&) = delete;
  GeneratorFactory& operator=(const GeneratorFactory&) = delete;
  virtual ~GeneratorFactory();
  virtual std::unique_ptr<Generator> CreateGenerator() = 0;
};

// One reserved local: its frame offset (its start in modes 0 and 2, its end
// in mode 1), size in bytes, the scope depth at reservation and whether it is
// a statement temporary.
struct LocalRecord {
  int32_t offset = 0;
  int32_t size = 0;
  int32_t scopeDepth = 0;
  uint8_t temporary = 0;
};

// A site of the generated code that refers to a function: where, and which.
struct Relocation {
  int64_t codeOffset = 0;
  const void* target = nullptr;  // link
};

class Generator {
 public:
  static constexpr int32_t kInterpreterMode = 0;
  static constexpr int32_t kEndOffsetMode = 1;
  static constexpr int32_t kX64Mode = 2;

  // Back end: the local-offset mode (kInterpreterMode, kX64Mode).
  int32_t mode = kInterpreterMode;
  // Creator.
  GeneratorFactory* factory = nullptr;  // link
  void* codeContext = nullptr;          // link, copied from the factory
  // Code.
  WordCode code;
  // Labels and scopes.
  int32_t lastLabel = -1;  // the first label handed out is 0
  int32_t scopeDepth = 0;
  // Paths.
  int32_t pathCounter = 0;
  std::vector<int32_t> openPaths;
  std::vector<bool> pathHasReleases;             // per path number
  std::vector<std::vector<int32_t>> scopePaths;  // per open scope, the paths opened in it
  std::vector<std::vector<int32_t>> pathGroups;  // opResetPath operands index these
  // Locals.
  std::vector<LocalRecord> locals;
  std::vector<int32_t> scopeLocals;
  std::vector<int32_t> temporaries;
  std::vector<int32_t> localOffsets;
  std::vector<bool> freeSlots;  // one per 4-byte frame slot; true = free
  int32_t frameSize = 0;
  // Calls.
  std::vector<std::vector<WordCode>> pendingCalls;  // innermost last; its last buffer is current
  std::vector<int32_t> parameterCounts;
  std::vector<int32_t> beginPositions;  // of each pending call's placeholder
  std::vector<bool> hoistMarks{false};  // base entry, then one per pending call or statement context
  uint8_t hoisting = 0;
  // Output.
  std::vector<Relocation> relocations;
  uint8_t usesPreserve = 0;
  uint8_t callsBroken = 0;  // an emitter broke the call protocol: the code is never handed on

  explicit Generator(GeneratorFactory* creator);
  Generator(const Generator&) = delete;
  Generator& operator=(const Generator&) = delete;

  // The operations in slot order; the base class supplies neither back-end
  // step.
  virtual ~Generator();
  // Turns the word code into executable code; its entry address, or null.
  virtual void* Generate() = 0;
  // Writes the final addresses of the referenced functions into the code.
  virtual void PatchRelocations() = 0;

  // Hands the code to the back end: null, with an internal-error log line,
  // while a call is pending or a count placeholder is left in the code.
  void* GenerateCode();
  // Whether every call has been closed (no call pending, no opBeginCall
  // still holding the placeholder).
  bool CallsAreClosed() const;

  // One opcode with one operand at the emission point; opCallEax goes to
  // EmitCall with no extra word.
  void Emit(uint64_t opcode, uint64_t operand);
  // An instruction with three operand words (opDealloc, opFuncDealloc).
  void EmitWithOperands(uint64_t opcode, uint64_t operand, uint64_t extra, uint64_t flag);
  // A call-building opcode (opBeginCall, opAddParam, opAddThisParam) or any
  // other opcode without operands.
  void EmitCallOp(uint64_t opcode);
  // Closes the innermost pending call with opCall or opCallEax, its operand
  // and, unless it is kNoExtraWord, the extra word. A call must be pending.
  void EmitCall(uint64_t opcode, uint64_t operand, uint64_t extra);

  // Opens a statement context (a true hoist mark; the outermost one also
  // emits opResetPath with a new path group); EndStatement closes it.
  void BeginStatement();
  void EndStatement();
  // opStatEnd; the statement's temporaries are free again.
  void StatEnd();
  // opCreateLabel with the next label number, which it answers.
  int32_t CreateLabel();
  // opScopeIn / opScopeOut; ScopeOut frees the slots of the scope's locals.
  void ScopeIn();
  void ScopeOut();
  // opPathStart (the next path number opens, in the current path group) and
  // opPathStop (the innermost open path closes).
  void PathStart();
  void PathStop();

  // A local of that many bytes: the first run of free slots that reaches
  // the size, else the frame grows (by the size rounded up to whole slots).
  // Its number goes to the temporaries or to the scope locals.
  int32_t AllocLocal(int32_t size, bool temporary);
  // A scope local; with a release routine, the innermost open path is
  // marked as holding releases and opDealloc registers the release.
  int32_t AllocLocalWithDealloc(int32_t size, const void* release, int32_t byPointer);
  // The same for a statement temporary, with opFuncDealloc.
  int32_t AllocLocalWithFuncDealloc(int32_t size, const void* release, int32_t byPointer);
  // A local for a value of the type, released at scope exit as it requires:
  // a reference-marked type gets a plain 8-byte local.
  int32_t AllocLocalForType(const bpType& type);
  // Sets free the slots of the statement temporaries (statement end) or of
  // the scope locals deeper than the current depth (scope end).
  void FreeScopeLocals(bool statementEnd);

 private:
  // Places words at the emission point.
  void Place(const uint64_t* words, size_t count);
  void CloseCallInPlace(uint64_t opcode, uint64_t operand, uint64_t extra);
  void HoistCall(uint64_t opcode, uint64_t operand, uint64_t extra);
  int32_t AllocLocalWithRelease(int32_t size, const void* release, int32_t byPointer, bool temporary);
  void FreeLocalSlots(int32_t local);
  void MarkInnermostPath();
};

// The result descriptor of an emitted expression.
struct EmitValue {
  enum EPlace : int32_t {
    kAccumulator = 0,  // the value is in the accumulator
    kLocal = 1,        // in the local `slot`
    kCallResult = 2,   // the result of the last call
    kMemory = 3,       // at `slot` bytes from the pointer in the local `base`
    kFixed = 4,        // at `address`
  };

  int32_t place = kAccumulator;
  const bpType* type = nullptr;  // link
  int32_t slot = 0;
  uint8_t byPointer = 0;  // strings, structs and ranges are handled through a pointer
  int32_t base = 0;
  const void* address = nullptr;

  explicit EmitValue(const bpType* valueType);
};
