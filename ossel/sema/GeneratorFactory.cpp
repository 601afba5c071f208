/*
 * Drives the generation of one native-code module and supplies the factory that stands in when
 * there is no code generator. Lowering a class or function may queue more of both, so
 * GenerateModule walks the queues until nothing is added and links only then. Code-table entries
 * are built after the link, because that step sets the code addresses and sizes they copy.
 */
#include "ossel/sema/GeneratorFactory.h"

#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "ossel/ast/Definitions.h"
#include "ossel/sema/CodeTable.h"

void ModuleGeneratorFactory::ClearLists() {
  linkList.clear();
  closureLinkList.clear();
  queued = GenerationList();
}

void NeutralGeneratorFactory::SayOnce() {
  if (mSaid) return;
  mSaid = true;
  PEL_LOG_ERROR(
      u"Ossel: this program has no code generator; the scripts were checked but get no native code and do not run");
}

// The null result makes GenerateModule pass over the function, which then gets no code-table
// entry.
std::unique_ptr<Generator> NeutralGeneratorFactory::CreateGenerator() {
  SayOnce();
  return nullptr;
}

void NeutralGeneratorFactory::GenerateFunctions(ClassDef&) { SayOnce(); }

void NeutralGeneratorFactory::GenerateMir(FunctionDef&, Generator&) { SayOnce(); }

void GenerateModule(ClassDef& topLevel, ModuleGeneratorFactory& factory) {
  factory.ClearLists();
  factory.GenerateFunctions(topLevel);
  std::vector<FunctionDef*> generated;
  // Both positions only move forward, so no queue entry is visited twice across the passes.
  size_t classesHandled = 0;
  size_t functionsHandled = 0;
  for (;;) {
    bool handledClass = false;
    // The queues grow while they are walked: the ends are read again each time.
    for (; classesHandled < factory.queued.classes.size(); ++classesHandled) {
      factory.GenerateFunctions(*factory.queued.classes[classesHandled]);
      handledClass = true;
    }
    if (functionsHandled < factory.queued.functions.size()) {
      for (; functionsHandled < factory.queued.functions.size(); ++functionsHandled) {
        FunctionDef* function = factory.queued.functions[functionsHandled];
        if (function->generated) continue;  // an earlier module has its code
        std::unique_ptr<Generator> generator = factory.CreateGenerator();
        if (!generator) continue;
        // Taken before ownership moves to the top-level class; the generator itself stays where it
        // is.
        Generator& made = *generator;
        topLevel.EditExtras().generators.push_back(std::move(generator));
        factory.GenerateMir(*function, made);
        generated.push_back(function);
      }
      // The functions just lowered may have queued classes, so the class queue is walked again
      // before the loop can end.
      continue;
    }
    if (!handledClass) break;
  }
  factory.LinkModule();
  CodeTable& table = TProcessWide<CodeTable>::Instance();
  for (const FunctionDef* function : generated) {
    CodeTableEntry entry;
    entry.codeRecord = reinterpret_cast<uint64_t>(function->Code().codeRecord);
    entry.classDef = reinterpret_cast<uint64_t>(&topLevel);
    entry.function = reinterpret_cast<uint64_t>(function);
    entry.codeSize = function->Code().codeSize;
    entry.codeAddress = reinterpret_cast<uint64_t>(function->Code().codeAddress);
    table.Append(entry);
  }
  factory.FinishGeneration(topLevel);
  for (size_t i = 0; i < factory.queued.classes.size(); ++i) factory.FinishGeneration(*factory.queued.classes[i]);
  table.Sort();
}
