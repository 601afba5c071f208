// The generator's call building, local reservation and word-code text: the
// expected code reads as word-code text, one instruction a line.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "ossel/ast/Definitions.h"
#include "ossel/ast/Generator.h"
#include "ossel/ast/ValueTypes.h"

namespace {

// A back end that only keeps its mode and hoisting switch as the real ones
// set them, and counts how often the code was handed to it.
class TestBackEnd : public Generator {
 public:
  // Mode and hoisting are set together, so a test that asks for x64 also gets nested calls moved
  // out in front of the outer one.
  TestBackEnd(GeneratorFactory* creator, bool x64) : Generator(creator) {
    mode = x64 ? kX64Mode : kInterpreterMode;
    hoisting = x64 ? 1 : 0;
  }
  // The address of the code doubles as the result, so a test can compare it with &g->code to see
  // that GenerateCode passed on what the back end returned.
  void* Generate() override {
    ++generated;
    return &code;
  }
  void PatchRelocations() override {}
  int generated = 0;
};

class TestGeneratorFactory : public GeneratorFactory {
 public:
  // Read at the moment CreateGenerator runs: changing it later leaves generators already made as
  // they are.
  bool interpreter = true;
  std::unique_ptr<Generator> CreateGenerator() override { return std::make_unique<TestBackEnd>(this, !interpreter); }
};

// The downcast holds because this factory's CreateGenerator builds nothing but TestBackEnd. The
// generator keeps a pointer to the factory, so the factory has to be declared first and outlive
// it.
std::unique_ptr<TestBackEnd> Make(TestGeneratorFactory& factory, bool interpreter) {
  factory.interpreter = interpreter;
  return std::unique_ptr<TestBackEnd>(static_cast<TestBackEnd*>(factory.CreateGenerator().release()));
}

// The last line gets its newline too, because WordCodeText ends each instruction with one.
std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// The code of a value: a load of local n.
void Load(Generator& g, uint64_t local) { g.Emit(opLoadLocal8, local); }
// The load goes into the buffer of the parameter being built, and opAddParam then closes that
// buffer. A call must therefore have been begun before this is used.
void Param(Generator& g, uint64_t local) {
  Load(g, local);
  g.EmitCallOp(opAddParam);
}

TEST(OsselGenerator, TheFactoryMakesEachBackEndWithItsModeAndSwitch) {
  TestGeneratorFactory factory;
  int context = 0;
  // Set before Make, since the generators are expected to hold the factory's context as soon as
  // they exist.
  factory.codeContext = &context;
  auto interpreter = Make(factory, true);
  auto x64 = Make(factory, false);
  EXPECT_EQ(interpreter->mode, Generator::kInterpreterMode);
  EXPECT_EQ(interpreter->hoisting, 0);
  EXPECT_EQ(x64->mode, Generator::kX64Mode);
  EXPECT_EQ(x64->hoisting, 1);
  EXPECT_EQ(x64->factory, &factory);
  EXPECT_EQ(x64->codeContext, &context);
  // One false mark is the resting state: the call tests below check that the size is back to 1
  // once their calls are closed.
  EXPECT_EQ(x64->hoistMarks, std::vector<bool>{false});
  EXPECT_EQ(x64->CreateLabel(), 0);
  EXPECT_EQ(x64->CreateLabel(), 1);
  EXPECT_EQ(WordCodeText(x64->code), "opCreateLabel 0\nopCreateLabel 1\n");
}

TEST(OsselGenerator, APlainCallPlacesItsParametersLastToFirst) {
  TestGeneratorFactory factory;
  for (const bool interpreter : {true, false}) {  // a single pending call: x64 takes the plain path too
    auto g = Make(factory, interpreter);
    g->EmitCallOp(opBeginCall);
    // The number of parameters is unknown at the begin, so a placeholder holds its word until the
    // call instruction closes the call and the real count is written over it.
    EXPECT_EQ(g->code, (WordCode{opBeginCall, kCountPlaceholder}));
    Param(*g, 0);  // a
    Param(*g, 1);  // b
    Load(*g, 2);   // the callee
    // Still only the begin and its placeholder: both parameters and the callee wait in buffers,
    // which is what lets the parameters be written out in reverse.
    EXPECT_EQ(g->code.size(), 2u);
    g->Emit(opCallEax, 0);
    // b (local 1) comes out before a (local 0), the callee's load follows the parameters, and the
    // placeholder has become 2.
    EXPECT_EQ(WordCodeText(g->code), Lines({"opBeginCall 2", "opLoadLocal8 1", "opAddParam", "opLoadLocal8 0",
                                            "opAddParam", "opLoadLocal8 2", "opCallEax 0"}));
    EXPECT_TRUE(g->pendingCalls.empty());
    EXPECT_TRUE(g->beginPositions.empty());
    EXPECT_TRUE(g->parameterCounts.empty());
    EXPECT_EQ(g->hoistMarks.size(), 1u);
  }

  // An extra word makes the call one word longer; the none value adds none.
  auto withExtra = Make(factory, true);
  auto withNone = Make(factory, true);
  // Both generators run the same steps, and only the extra word differs, so the difference in size
  // can come from nothing else.
  for (Generator* g : {static_cast<Generator*>(withExtra.get()), static_cast<Generator*>(withNone.get())}) {
    g->EmitCallOp(opBeginCall);
    Param(*g, 0);
    Param(*g, 1);
    g->EmitCall(opCall, 4096, g == withExtra.get() ? 1 : kNoExtraWord);
  }
  ASSERT_EQ(withExtra->code.size(), withNone->code.size() + 1);
  EXPECT_EQ(withExtra->code.back(), 1u);
  EXPECT_EQ(withNone->code.back(), 4096u);
  EXPECT_EQ(WordCodeText(withExtra->code),
            Lines({"opBeginCall 2", "opLoadLocal8 1", "opAddParam", "opLoadLocal8 0", "opAddParam", "opCall 4096 1"}));
}

// The receiver is added after the arguments but belongs in front of them as parameter zero. With
// parameters written last to first, that puts it right before the callee, and it counts towards
// the 2 in opBeginCall.
TEST(OsselGenerator, TheReceiverBecomesParameterZero) {
  TestGeneratorFactory factory;
  auto g = Make(factory, true);
  g->EmitCallOp(opBeginCall);
  Param(*g, 0);  // the argument
  Load(*g, 9);   // the receiver
  g->EmitCallOp(opAddThisParam);
  Load(*g, 2);
  g->Emit(opCallEax, 0);
  EXPECT_EQ(WordCodeText(g->code), Lines({"opBeginCall 2", "opLoadLocal8 0", "opAddParam", "opLoadLocal8 9",
                                          "opAddThisParam", "opLoadLocal8 2", "opCallEax 0"}));
}

TEST(OsselGenerator, InterpreterNestedCallStaysInTheOuterParameter) {
  TestGeneratorFactory factory;
  auto g = Make(factory, true);
  g->EmitCallOp(opBeginCall);  // f
  g->EmitCallOp(opBeginCall);  // g
  Param(*g, 0);                // x
  g->Emit(opLoadPtr, 111);
  g->Emit(opCallEax, 0);
  // g's count is patched inside f's first parameter buffer; the code still
  // holds f's placeholder.
  EXPECT_EQ(g->code, (WordCode{opBeginCall, kCountPlaceholder}));
  // The first index picks the pending call, the second its parameter. With g closed only f is
  // left, and g's finished code sits in f's parameter 0.
  ASSERT_EQ(g->pendingCalls.size(), 1u);
  EXPECT_EQ(WordCodeText(g->pendingCalls[0][0]),
            Lines({"opBeginCall 1", "opLoadLocal8 0", "opAddParam", "opLoadPtr 111", "opCallEax 0"}));
  // Closes f's parameter, whose value is the result of the whole g call.
  g->EmitCallOp(opAddParam);
  g->Emit(opLoadPtr, 222);
  g->Emit(opCallEax, 0);
  EXPECT_EQ(WordCodeText(g->code),
            Lines({"opBeginCall 1", "opBeginCall 1", "opLoadLocal8 0", "opAddParam", "opLoadPtr 111", "opCallEax 0",
                   "opAddParam", "opLoadPtr 222", "opCallEax 0"}));
  // The interpreter runs g between f's begin and f's call, so the result needs no local to wait
  // in.
  EXPECT_TRUE(g->locals.empty());
}

TEST(OsselGenerator, X64NestedCallRunsFirstThroughATemporary) {
  TestGeneratorFactory factory;
  auto g = Make(factory, false);
  // Reserves local 0 for x, so that the temporary for g's result becomes local 1.
  ASSERT_EQ(g->AllocLocal(4, false), 0);  // x
  g->EmitCallOp(opBeginCall);             // f
  g->EmitCallOp(opBeginCall);             // g
  Param(*g, 0);
  g->Emit(opLoadPtr, 111);
  g->Emit(opCallEax, 0);
  // Closing g inside f's parameter reserved an 8-byte temporary for the result. f's parameter
  // later loads that local in place of the nested call.
  ASSERT_EQ(g->locals.size(), 2u);
  EXPECT_EQ(g->locals[1].size, 8);
  EXPECT_EQ(g->locals[1].temporary, 1);
  EXPECT_EQ(g->temporaries, std::vector<int32_t>{1});
  // g's code goes in front of f's begin, so the remembered position of f's placeholder has to move
  // along, or the count would be patched into the wrong word. In the finished code 11 words
  // precede f's begin, which moves its placeholder from index 1 to index 12.
  EXPECT_EQ(g->beginPositions, std::vector<int32_t>{static_cast<int32_t>(g->code.size() - 1)});
  g->EmitCallOp(opAddParam);
  g->Emit(opLoadPtr, 222);
  g->Emit(opCallEax, 0);
  EXPECT_EQ(WordCodeText(g->code),
            Lines({"opBeginCall 1", "opLoadLocal8 0", "opAddParam", "opLoadPtr 111", "opCallEax 0", "opSaveLocal8 1",
                   "opBeginCall 1", "opLoadLocal8 1", "opAddParam", "opLoadPtr 222", "opCallEax 0"}));
  EXPECT_TRUE(g->CallsAreClosed());
}

TEST(OsselGenerator, X64CallsNestedTwiceRunInnermostFirst) {
  TestGeneratorFactory factory;
  auto g = Make(factory, false);
  g->AllocLocal(4, false);  // x
  // Begun from the outside in: f, then g, then h, so that the first call instruction below closes
  // h.
  for (int i = 0; i < 3; ++i) g->EmitCallOp(opBeginCall);
  Param(*g, 0);
  g->Emit(opLoadPtr, 333);  // h
  g->Emit(opCallEax, 0);
  g->EmitCallOp(opAddParam);
  g->Emit(opLoadPtr, 222);  // g
  g->Emit(opCallEax, 0);
  g->EmitCallOp(opAddParam);
  g->Emit(opLoadPtr, 111);  // f
  g->Emit(opCallEax, 0);
  // Each inner result travels through its own temporary: h's is saved in local 1 and loaded for g,
  // g's is saved in local 2 and loaded for f. No begin lies between another begin and its call.
  EXPECT_EQ(WordCodeText(g->code),
            Lines({"opBeginCall 1", "opLoadLocal8 0", "opAddParam", "opLoadPtr 333", "opCallEax 0", "opSaveLocal8 1",
                   "opBeginCall 1", "opLoadLocal8 1", "opAddParam", "opLoadPtr 222", "opCallEax 0", "opSaveLocal8 2",
                   "opBeginCall 1", "opLoadLocal8 2", "opAddParam", "opLoadPtr 111", "opCallEax 0"}));
  EXPECT_EQ(g->hoistMarks.size(), 1u);
  EXPECT_TRUE(g->beginPositions.empty());
}

TEST(OsselGenerator, X64CallUnderAStatementContextIsHoistedWithoutATemporary) {
  TestGeneratorFactory factory;
  auto g = Make(factory, false);
  g->AllocLocal(4, false);
  g->EmitCallOp(opBeginCall);  // f
  g->BeginStatement();         // inside f's parameter: no opResetPath
  g->Emit(opLoadI, 5);         // goes before f's begin
  g->EmitCallOp(opBeginCall);  // g
  Param(*g, 0);
  g->Emit(opLoadPtr, 111);
  g->Emit(opCallEax, 0);
  g->EndStatement();
  EXPECT_EQ(g->locals.size(), 1u);  // no temporary reserved
  // While the statement was open its code went straight to the main code, so f's parameter buffer
  // received nothing.
  EXPECT_TRUE(g->pendingCalls[0][0].empty());
  // With the statement ended, code goes into f's parameter again: this load comes out after f's
  // begin, unlike the 5 above.
  g->Emit(opLoadI, 7);
  g->EmitCallOp(opAddParam);
  g->Emit(opLoadPtr, 222);
  g->Emit(opCallEax, 0);
  EXPECT_EQ(WordCodeText(g->code),
            Lines({"opLoadI 5", "opBeginCall 1", "opLoadLocal8 0", "opAddParam", "opLoadPtr 111", "opCallEax 0",
                   "opBeginCall 1", "opLoadI 7", "opAddParam", "opLoadPtr 222", "opCallEax 0"}));
}

TEST(OsselGenerator, TheOutermostStatementResetsItsPaths) {
  TestGeneratorFactory factory;
  auto g = Make(factory, false);
  g->BeginStatement();
  g->BeginStatement();  // nested: no second reset
  g->PathStart();
  // A local with a release, reserved while a path is open, marks that path as having something to
  // release. The second path reserves nothing and stays unmarked.
  g->AllocLocalWithFuncDealloc(8, TProcessWide<TypeRoutines>::Instance().objectDecRef, 0);
  g->PathStop();
  g->PathStart();
  g->PathStop();
  g->EndStatement();
  g->EndStatement();
  g->StatEnd();
  EXPECT_EQ(WordCodeText(g->code), Lines({"opResetPath 0", "opPathStart", "opFuncDealloc 0 objectDecRef 0",
                                          "opPathStop", "opPathStart", "opPathStop", "opStatEnd"}));
  EXPECT_EQ(g->pathHasReleases, (std::vector<bool>{true, false}));
  // Both paths fall into a single group although two statements were begun, matching the single
  // opResetPath.
  EXPECT_EQ(g->pathGroups, (std::vector<std::vector<int32_t>>{{0, 1}}));
  EXPECT_TRUE(g->temporaries.empty());
  // The 8-byte local took two 4-byte slots, and both are free again once the statement is over.
  EXPECT_EQ(g->freeSlots, (std::vector<bool>{true, true}));
}

// The hook's lambda captures nothing, so it reaches the lines through this static. The list
// outlives a test, which is why it is cleared before use.
std::vector<std::string>& ErrorLines() {
  static std::vector<std::string> lines;
  return lines;
}

TEST(OsselGenerator, AnUnclosedCallIsNeverHandedToTheBackEnd) {
  TestGeneratorFactory factory;
  ErrorLines().clear();
  SetLogErrorHook([](int, const char* line) { ErrorLines().emplace_back(line); });
  auto g = Make(factory, false);
  g->EmitCallOp(opBeginCall);
  Param(*g, 0);
  EXPECT_EQ(g->GenerateCode(), nullptr);
  // A placeholder left behind in finished code is refused the same way.
  g->pendingCalls.clear();
  // Dropping the pending call leaves opBeginCall with its placeholder in the code, and that alone
  // is enough for a refusal.
  EXPECT_EQ(g->GenerateCode(), nullptr);
  EXPECT_EQ(g->generated, 0);

  auto stray = Make(factory, true);
  stray->Emit(opCallEax, 0);  // a call closed that was never begun
  EXPECT_EQ(stray->GenerateCode(), nullptr);
  // Taken out before the first ASSERT, which may return early and would leave the hook set for
  // later tests.
  SetLogErrorHook(nullptr);
  ASSERT_EQ(ErrorLines().size(), 4u);
  EXPECT_NE(ErrorLines()[0].find("internal error: the code holds an unclosed call"), std::string::npos);
  EXPECT_NE(ErrorLines()[2].find("a call instruction was emitted with no call begun"), std::string::npos);

  auto closed = Make(factory, true);
  closed->EmitCallOp(opBeginCall);
  closed->Emit(opCallEax, 0);
  // Shows that the check goes by instruction: a plain search for the placeholder's number among
  // the words would refuse this code.
  closed->Emit(opLoadI, kCountPlaceholder);  // the number itself as an operand is fine
  EXPECT_EQ(closed->GenerateCode(), &closed->code);
  EXPECT_EQ(closed->generated, 1);
}

TEST(OsselGenerator, LocalsReuseFreedSlotsOfTheSameSize) {
  TestGeneratorFactory factory;
  auto g = Make(factory, false);
  g->ScopeIn();
  EXPECT_EQ(g->AllocLocal(8, false), 0);
  g->ScopeOut();
  // The number is new even though the slots are reused: local numbers keep counting up, and only
  // the offset goes back to 0.
  EXPECT_EQ(g->AllocLocal(8, false), 1);
  EXPECT_EQ(g->locals[1].offset, 0);  // the first one's slots again
  EXPECT_EQ(g->AllocLocal(16, false), 2);
  EXPECT_EQ(g->locals[2].offset, 8);  // no free run of 16 bytes: the frame grows
  EXPECT_EQ(g->AllocLocal(1, true), 3);
  // 8 bytes shared by the first two locals, 16 for the third and 4 for the byte make 28.
  EXPECT_EQ(g->frameSize, 28);  // a byte takes a whole slot
  EXPECT_EQ(g->localOffsets, (std::vector<int32_t>{0, 0, 8, 24}));
  EXPECT_EQ(WordCodeText(g->code), "opScopeIn\nopScopeOut\n");
}

TEST(OsselGenerator, LocalsForTypesCarryTheirRelease) {
  TestGeneratorFactory factory;
  const TypeRoutines& routines = TProcessWide<TypeRoutines>::Instance();
  ClassDef vector;
  vector.valueSize = 12;
  vector.EditExtras().valueRelease = &vector;  // any distinct address
  bpType text = bpType::FromKind(ETypeKind::String);
  bpType refText = text;
  refText.isRef = 1;
  bpType structType = bpType::FromKind(ETypeKind::Struct);
  structType.classDef = &vector;
  const bpType closure = bpType::FromKind(ETypeKind::Closure);
  const bpType object = bpType::ObjectType("Foo", 0);
  const bpType refObject = bpType::ObjectType("Foo", 1);
  const bpType number = bpType::FromKind(ETypeKind::Int);

  // The types are held by pointer, so they must live as long as the table.
  struct Case {
    const bpType* type;
    int32_t size;
    const void* release;
    int32_t byPointer;
  };
  const Case cases[] = {
      {&refText, 8, nullptr, 0},
      {&text, 32, routines.stringCleanUp, 1},
      {&structType, 12, &vector, 1},
      {&closure, 8, routines.closureDecRef, 0},
      {&object, 8, routines.objectDecRef, 0},
      {&refObject, 8, nullptr, 0},
      {&number, 4, nullptr, 0},
  };
  // A fresh generator for each case keeps the local's number at 0 and the code free of the
  // previous case's opDealloc.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type->GetName(false));
    auto g = Make(factory, false);
    const int32_t local = g->AllocLocalForType(*c.type);
    ASSERT_EQ(g->locals.size(), 1u);
    EXPECT_EQ(g->locals[0].size, c.size);
    EXPECT_EQ(g->locals[0].temporary, 0);
    EXPECT_EQ(g->scopeLocals, std::vector<int32_t>{local});
    if (c.release) {
      EXPECT_EQ(g->code, (WordCode{opDealloc, static_cast<uint64_t>(local), reinterpret_cast<uint64_t>(c.release),
                                   static_cast<uint64_t>(c.byPointer)}));
    } else {
      // References and plain numbers own nothing, so no opDealloc is written for them.
      EXPECT_TRUE(g->code.empty());
    }
  }

  auto g = Make(factory, false);
  g->AllocLocalForType(text);
  EXPECT_EQ(WordCodeText(g->code), "opDealloc 0 stringCleanUp 1\n");
}

TEST(OsselGenerator, EmitValuesHandleAggregatesThroughAPointer) {
  // A missing type is accepted and counts as a value that is not handled through a pointer.
  EXPECT_EQ(EmitValue(nullptr).byPointer, 0);
  for (const ETypeKind kind : {ETypeKind::String, ETypeKind::Struct, ETypeKind::Range}) {
    const bpType type = bpType::FromKind(kind);
    const EmitValue value(&type);
    EXPECT_EQ(value.byPointer, 1);
    EXPECT_EQ(value.place, EmitValue::kAccumulator);
    EXPECT_EQ(value.type, &type);
  }
  const bpType number = bpType::FromKind(ETypeKind::Long);
  EXPECT_EQ(EmitValue(&number).byPointer, 0);
}

TEST(OsselGenerator, WordCodeTextShowsEveryInstructionOnALine) {
  // 77 is no opcode, so it prints behind a question mark and reading resumes at the next word. The
  // code ends before opJmpIfEq has all its operands, hence the cut mark.
  const WordCode code = {opRet, 77, opCall, 0x123456789ULL, kNoExtraWord, opJmpIfEq, 3};
  EXPECT_EQ(WordCodeText(code), "opRet\n? 77\nopCall 0x123456789 none\nopJmpIfEq 3 <cut>\n");
  // The end is exclusive: words 2, 3 and 4 are opCall and its two operands.
  EXPECT_EQ(WordCodeText(code, 2, 5), "opCall 0x123456789 none\n");
  // The opcode numbers have no gaps: each one from first to last must have a table entry.
  for (uint64_t op = kFirstOpcode; op <= kLastOpcode; ++op) ASSERT_NE(FindOpcode(op), nullptr) << op;
  EXPECT_EQ(FindOpcode(opDealloc)->operandCount, 3);
  EXPECT_EQ(FindOpcode(opCall)->operandCount, 2);
  EXPECT_STREQ(FindOpcode(opLine)->name, "opLine");
  EXPECT_EQ(FindOpcode(999), nullptr);
  EXPECT_EQ(FindOpcode(1062), nullptr);
}

}  // namespace
