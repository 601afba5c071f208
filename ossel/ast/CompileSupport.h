// Compile support that lives beside the node classes: the generation work
// list of a module, the two walk callbacks of coroutine lowering, and the
// run-time routines that build interpolated strings.
//
// Compiling thread only; the string routines run on whatever thread runs
// the compiled code that calls them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "ossel/ast/Node.h"

class ClassDef;
class FunctionDef;

// The classes and functions whose code the current module must contain,
// each listed once, in the order first added.
class GenerationList {
 public:
  std::vector<ClassDef*> classes;       // links
  std::vector<FunctionDef*> functions;  // links

  // Null is ignored.
  void AddClass(ClassDef* classDef);
  // A special function of a class (constructor, destructor, static
  // constructor or destructor) adds its class instead: the class's
  // generation makes them. Null is ignored.
  void AddFunction(FunctionDef* function);

 private:
  std::unordered_set<const void*> listed_;
};

// The walk callbacks of coroutine lowering (the lowering calls INode::Walk
// with a callback that forwards to them with its context).
class Coroutine {
 public:
  // RewriteLoopJump's context: the state numbers a break and a continue of
  // the loop being lowered jump to. The rewriting keeps the jumps it took out
  // until the context ends (the walk may still be inside one of them) and
  // knows the continue statements it made itself, which it leaves alone.
  struct LoopJumpContext {
    int32_t breakState = 0;
    int32_t continueState = 0;
    NodeList<> removedJumps;
    std::unordered_set<const INode*> madeJumps;
  };
  // ScanBody's context: what the scan found, and the names of the
  // coroutine's local variables and parameters (which become members of the
  // state-machine class).
  struct BodyScanContext {
    uint8_t foundSuspension = 0;
    uint8_t foundContinue = 0;
    std::vector<std::string> memberNames;
  };

  // For a break or continue that is a statement of its parent block: every
  // break and continue statement of that block becomes the two statements
  // `__state = N;` and `continue;` (no spans), N the context's break or
  // continue state. Other nodes are left alone.
  static void RewriteLoopJump(LoopJumpContext& context, INode* parent, INode& node);
  // Renames a variable reference to one of the member names to "__" + name;
  // a yielding return or break, or a call of a suspending callee, sets
  // foundSuspension; a continue sets foundContinue.
  static void ScanBody(BodyScanContext& context, INode& node);
};

// The string value of compiled code (32 bytes) and the wide string of the
// struct "wstring".
using ScriptString = std::string;
using ScriptWideString = std::u16string;
static_assert(sizeof(ScriptString) == 32, "the string value of compiled code is 32 bytes");

// The routines an interpolated string's code calls, by their names in
// kStringBuildingRoutines. Null targets or sources append nothing.
// Appends the source's bytes.
void StringAddAssign(ScriptString* target, const ScriptString* source);
// Appends the bytes of a zero-terminated UTF-8 text.
void StringAddAssignChar(ScriptString* target, const char* text);
// Appends the source decoded from UTF-8 (up to a zero byte).
void WideStringAddAssign(ScriptWideString* target, const ScriptString* source);
// Appends a zero-terminated UTF-8 text decoded; a null or empty text, or one
// from which nothing decodes, appends nothing.
void WideStringAddAssignChar(ScriptWideString* target, const char* text);

struct NamedRoutine {
  const char* name;
  void* address;
};
// "string::AddAssign", "string::AddAssignChar", "wstring::AddAssign",
// "wstring::AddAssignChar"; FindStringBuildingRoutine answers null for any
// other name.
extern const NamedRoutine kStringBuildingRoutines[4];
void* FindStringBuildingRoutine(std::string_view name);
