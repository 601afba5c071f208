// The compile scope: diagnostics, scope levels and locals, jump targets,
// return checks, call-argument checks and captures.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ossel/ast/Definitions.h"
#include "ossel/ast/Nodes.h"
#include "ossel/sema/CompileScope.h"

namespace {

// Keeps the order of reporting, so a test can compare the whole list and notice an extra or
// missing message as well as a wrong one.
std::vector<std::string> Messages(const CompileScope& scope) {
  std::vector<std::string> texts;
  for (const Diagnostic& d : scope.diagnostics) texts.push_back(d.message());
  return texts;
}

// Returns a value. Tests that hand the scope a pointer to a type first store it in a local, which
// has to live as long as the scope uses it.
bpType IntType() { return bpType::FromKind(ETypeKind::Int); }

}  // namespace

TEST(OsselSemaScope, DiagnosticsCarryKindAndTheNodesTokens) {
  CompileScope scope;
  // The span's two token numbers, 7 and 9, must come back as the diagnostic's first and last.
  BoolNode positioned(1, TokenSpan{7, 9});
  scope.AddError(&positioned, "first");
  scope.AddWarning(&positioned, "second");
  scope.AddError(nullptr, "third");
  BoolNode unpositioned;
  scope.AddError(&unpositioned, "fourth");
  ASSERT_EQ(scope.diagnostics.size(), 4u);
  EXPECT_EQ(scope.diagnostics[0].kind, 1);
  EXPECT_EQ(scope.diagnostics[0].first, 7);
  EXPECT_EQ(scope.diagnostics[0].last, 9);
  EXPECT_EQ(scope.diagnostics[1].kind, 0);
  EXPECT_EQ(scope.diagnostics[2].first, 0);  // no node: 0 and 0
  EXPECT_EQ(scope.diagnostics[2].last, 0);
  EXPECT_EQ(scope.diagnostics[3].first, -1);  // a node without position keeps its -1
  EXPECT_EQ(Messages(scope), (std::vector<std::string>{"first", "second", "third", "fourth"}));
  // The tree layer reports through the same list.
  static_cast<ICompileScope&>(scope).ReportError(nullptr, "fifth");
  EXPECT_EQ(scope.diagnostics.back().message(), "fifth");
}

// Diagnostics of one wording hold one text, also when other wordings come
// between them; a wording is never given another's text, and the texts
// outlive the scope in copies of its diagnostics.
TEST(OsselSemaScope, DiagnosticsOfOneWordingShareTheirText) {
  // Declared outside the block so that the copies are read after the scope has been destroyed.
  std::vector<Diagnostic> kept;
  {
    CompileScope scope;
    // Three wordings differ only in their last character or in length, and one is empty, so a
    // match by prefix or by length alone would hand out the wrong text.
    const std::vector<std::string> wordings = {"Can't resolve total", "unexpected type int, expected float",
                                               "Can't resolve total2", "Can't resolve tota", ""};
    // Going through the whole list each round puts four other wordings between two uses of the
    // same one.
    for (int round = 0; round < 3; ++round)
      for (const std::string& wording : wordings) scope.AddError(nullptr, wording);
    // More distinct wordings than the scope keeps at hand, then a first one again.
    for (int i = 0; i < 40; ++i) scope.AddError(nullptr, "wording " + std::to_string(i));
    scope.AddWarning(nullptr, "Can't resolve total");
    // Three rounds of 5 wordings make 15, then come 40 numbered ones and the final warning: 56 in
    // all.
    ASSERT_EQ(scope.diagnostics.size(), 3 * wordings.size() + 41);
    for (size_t i = 0; i < 3 * wordings.size(); ++i) {
      const Diagnostic& d = scope.diagnostics[i];
      EXPECT_EQ(d.message(), wordings[i % wordings.size()]) << i;
      // Compares the pointers, not the characters: diagnostic 12, for example, must hold the very
      // text of diagnostic 2.
      EXPECT_EQ(d.text.get(), scope.diagnostics[i % wordings.size()].text.get()) << i;
    }
    // Only the wording is checked here, not the pointer: after 40 others the text may have been
    // made anew, but it must still be the right one.
    EXPECT_EQ(scope.diagnostics.back().message(), "Can't resolve total");
    EXPECT_EQ(scope.diagnostics.back().kind, Diagnostic::kWarning);
    // Index 15 + 39 = 54, the last entry before the warning.
    EXPECT_EQ(scope.diagnostics[3 * wordings.size() + 39].message(), "wording 39");
    kept = scope.diagnostics;
  }
  EXPECT_EQ(kept[1].message(), "unexpected type int, expected float");
  EXPECT_EQ(kept.back().message(), "Can't resolve total");
  EXPECT_EQ(Diagnostic().message(), "");
  EXPECT_EQ(Diagnostic("made apart", Diagnostic::kWarning, 2, 3).message(), "made apart");
}

TEST(OsselSemaScope, LocalsAreDeclaredOncePerLevel) {
  CompileScope scope;
  BoolNode node;
  const bpType type = IntType();
  scope.PushScope(true);
  Binding* x = scope.DeclareLocal(&node, &type, 0, "x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->slot, 0);
  // A second declaration on the same level yields null and one diagnostic, even though it asks for
  // a different slot.
  EXPECT_EQ(scope.DeclareLocal(&node, &type, 1, "x"), nullptr);
  EXPECT_EQ(Messages(scope), std::vector<std::string>{"x already defined"});

  scope.PushScope(false);  // an inner block may reuse the name
  EXPECT_NE(scope.DeclareLocal(&node, &type, 2, "x"), nullptr);
  WhileNode loop;
  // The first call creates the binding with the given owner and slot 0. The second passes nulls
  // and must return the same object, so an existing binding is found by name alone.
  Binding& i = scope.DeclareOrFindLocal(&type, &loop, "i");
  EXPECT_EQ(i.owner, &loop);
  EXPECT_EQ(i.slot, 0);
  EXPECT_EQ(&scope.DeclareOrFindLocal(nullptr, nullptr, "i"), &i);
  scope.RemoveLocal("i");
  // Looks in the innermost table, the one "i" was declared in.
  EXPECT_EQ(scope.bindingTables.back()->Lookup("i"), nullptr);

  // DeclareName refuses a duplicate as DeclareLocal does, but answers with a bool and its message
  // leaves out the name.
  EXPECT_TRUE(scope.DeclareName(&node, "y"));
  EXPECT_FALSE(scope.DeclareName(&node, "y"));
  EXPECT_EQ(scope.diagnostics.back().message(), "already defined");
  scope.PopScope();
  scope.PopScope();
  EXPECT_TRUE(scope.bindingTables.empty());
  EXPECT_TRUE(scope.boundaries.empty());
  // One for the repeated "x" and one for the repeated "y"; reusing "x" in the inner block reported
  // nothing.
  EXPECT_EQ(scope.diagnostics.size(), 2u);
}

TEST(OsselSemaScope, ExpectedTypesStack) {
  CompileScope scope;
  const bpType a = IntType();
  const bpType b = bpType::FromKind(ETypeKind::Float);
  scope.PushExpectedType(&a);
  scope.PushExpectedType(&b);
  // The addresses are compared: the stack keeps the caller's pointers, so both types must outlive
  // their push.
  EXPECT_EQ(scope.expectedType, &b);
  scope.PopExpectedType();
  EXPECT_EQ(scope.expectedType, &a);
  scope.PopExpectedType();
  EXPECT_EQ(scope.expectedType, nullptr);
  scope.PopExpectedType();  // popping an empty stack leaves none
  EXPECT_EQ(scope.expectedType, nullptr);
}

TEST(OsselSemaScope, BreakAndContinueFindTheirTargets) {
  WhileNode loop;
  SwitchNode choice;
  FunctionNode closure;
  FunctionDef function;
  BoolNode at;
  {
    CompileScope scope;
    // The outermost node comes first and the searches start from the back, so the switch is the
    // nearest target for a break.
    scope.enclosingNodes = {&function, &loop, &choice};
    EXPECT_EQ(scope.FindBreakTarget(&at), &choice);
    EXPECT_EQ(scope.FindContinueTarget(&at), &loop);  // the switch is passed over
    EXPECT_TRUE(scope.diagnostics.empty());
  }
  {
    CompileScope scope;
    // The lambda stands inside the loop and ends the search: a jump in its body can't reach a loop
    // around it.
    scope.enclosingNodes = {&loop, &closure};
    EXPECT_EQ(scope.FindBreakTarget(&at), nullptr);
    EXPECT_EQ(scope.FindContinueTarget(&at), nullptr);
    EXPECT_EQ(Messages(scope), (std::vector<std::string>{"Can't break anything", "Can't continue anything"}));
  }
  {
    CompileScope scope;
    EXPECT_EQ(scope.FindBreakTarget(&at), nullptr);
    EXPECT_EQ(Messages(scope), std::vector<std::string>{"Can't break anything"});
  }
}

TEST(OsselSemaScope, ReturnsAreCheckedAgainstTheInnermostFunction) {
  BoolNode at;
  const bpType intType = IntType();
  const bpType stringType = bpType::FromKind(ETypeKind::String);
  {
    // Coroutine<int> before the state-machine rewrite returns its elements.
    CompileScope scope;
    FunctionDef function;
    // The declared result is an object type with int as its argument; a return is checked against
    // that argument, so int passes and the error for a string says "expected int".
    function.returnType = bpType::WithArgument(ETypeKind::Object, IntType());
    function.returnType.name = "Coroutine";
    WhileNode loop;
    scope.enclosingNodes = {&function, &loop};
    EXPECT_TRUE(scope.CheckReturn(&at, intType));
    EXPECT_FALSE(scope.CheckReturn(&at, stringType));
    EXPECT_EQ(Messages(scope), std::vector<std::string>{"unexpected type string, expected int"});
  }
  {
    CompileScope scope;
    FunctionDef function;
    // This coroutine type has no element type, so only the empty type may be returned; messages
    // print it as void.
    function.returnType = bpType::ObjectType("CoroutineVoid", 0);
    scope.enclosingNodes = {&function};
    EXPECT_TRUE(scope.CheckReturn(&at, EmptyType()));
    EXPECT_FALSE(scope.CheckReturn(&at, intType));
    EXPECT_EQ(Messages(scope), std::vector<std::string>{"unexpected type int, expected void"});
  }
  {
    // A lambda without declared result takes the first returned type.
    CompileScope scope;
    FunctionDef function;
    // Differs from what the lambda returns, so a check against the outer function instead of the
    // innermost one would show up.
    function.returnType = stringType;
    FunctionNode closure;
    closure.returnType = bpType::FromKind(ETypeKind::Infer);
    scope.enclosingNodes = {&function, &closure};
    EXPECT_TRUE(scope.CheckReturn(&at, intType));
    // CheckReturn writes the first returned type into the lambda itself; later returns are checked
    // against it.
    EXPECT_EQ(closure.returnType.kind, ETypeKind::Int);
    // A char converts to the int already taken, so it is accepted. The string after it is refused
    // although the outer function returns one.
    EXPECT_TRUE(scope.CheckReturn(&at, bpType::FromKind(ETypeKind::Char)));
    EXPECT_FALSE(scope.CheckReturn(&at, stringType));
    EXPECT_EQ(scope.diagnostics.size(), 1u);
  }
  {
    CompileScope scope;
    // With no enclosing function the check fails whatever the type is.
    EXPECT_FALSE(scope.CheckReturn(&at, intType));
    EXPECT_EQ(Messages(scope), std::vector<std::string>{"Can't return anything"});
  }
}

TEST(OsselSemaScope, CallArgumentsAreCountedAndConverted) {
  BoolNode at;
  // A function pointer type with one int parameter and an empty result; the messages below take
  // their "expected 1" and "expected int" from it.
  const bpType oneParameter = bpType::WithTwoArguments(ETypeKind::FuncPtr, IntType(), EmptyType());
  NodeList<> two;
  two.push_back(std::make_unique<IntNode>(1, kNoSpan));
  two.push_back(std::make_unique<IntNode>(2, kNoSpan));
  NodeList<> oneChar;
  oneChar.push_back(std::make_unique<CharNode>(65u, kNoSpan));
  NodeList<> oneString;
  oneString.push_back(std::make_unique<StringNode>("s", kNoSpan));

  CompileScope scope;
  // The last argument silences the check: the answer is still false, but nothing is reported. The
  // same call with false adds the count message.
  EXPECT_FALSE(scope.CheckCallArguments(oneParameter, two, &at, true));
  EXPECT_TRUE(scope.diagnostics.empty());  // silent
  EXPECT_FALSE(scope.CheckCallArguments(oneParameter, two, &at, false));
  EXPECT_EQ(Messages(scope), std::vector<std::string>{"parameter count mismatch, expected 1, got 2"});
  // The counts agree and a char converts to int, so this passes without a new diagnostic; a string
  // does not convert.
  EXPECT_TRUE(scope.CheckCallArguments(oneParameter, oneChar, &at, false));
  EXPECT_FALSE(scope.CheckCallArguments(oneParameter, oneString, &at, false));
  EXPECT_EQ(scope.diagnostics.back().message(), "unexpected type string, expected int");
  // A type that can't be called is refused even though the one argument would fit.
  EXPECT_FALSE(scope.CheckCallArguments(IntType(), oneChar, &at, false));
  EXPECT_EQ(scope.diagnostics.back().message(), "tried call on non-function type");
}

TEST(OsselSemaScope, CapturesBindToLocalsThenToTypedDefinitions) {
  CompileScope scope;
  BoolNode at;
  const bpType intType = IntType();
  WhileNode loop;
  VarDefNode typed;
  typed.type = std::make_unique<bpType>(bpType::FromKind(ETypeKind::String));
  VarDefNode untyped;  // no type yet: the search goes on outwards

  scope.PushScope(true);
  scope.DeclareName(&typed, "d");
  // The returned reference lets the test set slot 4, which must later appear as the capture's
  // declarationSlot.
  scope.DeclareOrFindLocal(&intType, &loop, "n").slot = 4;
  scope.PushScope(false);
  // The inner "d" hides the outer one by name but has no type, so the capture has to pass over it
  // and reach the typed definition.
  scope.DeclareName(&untyped, "d");

  bpCapture local("n", 0, bpCapture::kStrong, kNoSpan);
  // The capture is made on the inner level and finds "n" one level out. Its own slot is the number
  // passed in, 3, while declarationSlot keeps the local's slot, 4.
  EXPECT_TRUE(local.ResolveCapture(scope, &at, 3));
  EXPECT_EQ(local.slot, 3);
  EXPECT_EQ(local.type.kind, ETypeKind::Int);
  // For a local the declaration is the binding's owner, here the loop.
  EXPECT_EQ(local.declaration, &loop);
  EXPECT_EQ(local.declarationSlot, 4);

  bpCapture definition("d", 0, bpCapture::kStrong, kNoSpan);
  EXPECT_TRUE(definition.ResolveCapture(scope, &at, 0));
  EXPECT_EQ(definition.declaration, &typed);
  EXPECT_EQ(definition.type.kind, ETypeKind::String);

  bpCapture missing("q", 0, bpCapture::kStrong, kNoSpan);
  // A name found on no level fails with a single message; the two captures before it reported
  // nothing.
  EXPECT_FALSE(missing.ResolveCapture(scope, &at, 1));
  EXPECT_EQ(Messages(scope), std::vector<std::string>{"Could not resolve q for capturing"});
  scope.PopScope();
  scope.PopScope();
}
