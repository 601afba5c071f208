// The seam between the compile driver and code generation. GenerateModule
// turns one top-level class of a resolved program into one native-code
// module through a ModuleGeneratorFactory: the factory lowers the functions
// of the classes it is given (queuing on the way every class and function the
// generated code refers to), links the module and finishes the classes. The
// code generation of the player derives its factory from it; without one, a
// NeutralGeneratorFactory generates nothing and says so once in the log.
//
// A factory serves one GenerateModule call at a time; it owns its four lists
// only, none of the classes, functions or generators they name. Compiling
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ossel/ast/CompileSupport.h"
#include "ossel/ast/Generator.h"

class ClassDef;
class FunctionDef;
class FunctionNode;

class ModuleGeneratorFactory : public GeneratorFactory {
 public:
  std::vector<FunctionDef*> linkList;          // lowered functions waiting for native code
  std::vector<FunctionNode*> closureLinkList;  // the same for lambdas
  // The classes whose code the generated code needs and the functions it
  // calls or takes the address of, each once: a special function of a class
  // (constructor, destructor, static constructor or destructor, clone)
  // stands for its class.
  GenerationList queued;

  void QueueClass(ClassDef* cls) { queued.AddClass(cls); }
  void QueueFunction(FunctionDef* function) { queued.AddFunction(function); }
  // Empty lists: the start of a module.
  void ClearLists();

  // One generator per function of the class, each function lowered.
  virtual void GenerateFunctions(ClassDef& cls) = 0;
  // Lowers one function with the generator; sets its generated mark.
  virtual void GenerateMir(FunctionDef& function, Generator& generator) = 0;
  // Native code for the link lists; fills each function's code address,
  // code size and code record; empties the lists.
  virtual void LinkModule() = 0;
  // Tables of native entry points, interface thunks, code-table entries.
  virtual void FinishGeneration(ClassDef& cls) = 0;
};

// Generates nothing. The first request for code logs that this program has
// no code generator; later ones are quiet.
class NeutralGeneratorFactory final : public ModuleGeneratorFactory {
 public:
  std::unique_ptr<Generator> CreateGenerator() override;
  void GenerateFunctions(ClassDef& cls) override;
  void GenerateMir(FunctionDef& function, Generator& generator) override;
  void LinkModule() override {}
  void FinishGeneration(ClassDef&) override {}

 private:
  void SayOnce();
  bool mSaid = false;
};

// One module for a top-level class of a program that passed the pipeline
// without errors: the class's functions, then in passes the queued classes
// and the queued functions not generated before (one generator each, kept
// by the top-level class) until a pass adds nothing; the link; one
// code-table entry per queued function generated; the classes finished; the
// process-wide code table sorted by code address.
void GenerateModule(ClassDef& topLevel, ModuleGeneratorFactory& factory);
