// The tree creator over parses of small sources: operator desugaring,
// literals, declarations, statements, the syntax-error listener, the
// token-type table and its pool, and failures in the middle of a creation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include "ossel/ast/PooledHashMap.h"
#include "ossel/ast/TreeCreator.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/parser/OsselTree.h"
#include "ossel/parser/SourceFile.h"
#include "tests/foundation/LogCapture.h"

namespace {

// Parses small sources into a compact parse tree, lets OsselTreeCreator turn it into syntax nodes,
// and checks kinds, spans, values and printed source. ParseBlock and Unit do both steps for a
// block and for a compile unit; ValueOf and As then reach into the result. The parse is local to
// these helpers, so the nodes they return have to stand without it. Other tests drive the parser
// and creator directly to vary depth, failures, tree release and token compaction.
// TokenTypeTable() outlives a creator, so tests that must not see older entries clear it first.
std::unique_ptr<BlockNode> ParseBlock(const std::string& source, std::vector<Diagnostic>* failures = nullptr) {
  TOsselParse parse(EOsselTreeForm::Compact);
  EXPECT_TRUE(parse.Parse(source, EOsselStartRule::Block)) << source;
  // EXPECT records a failed parse and goes on, so a parse that left no tree ends here with null,
  // which callers can assert on.
  if (!parse.CompactTree()) return nullptr;
  std::vector<Diagnostic> diagnostics;
  OsselTreeCreator creator;
  auto block = creator.CreateBlock(*parse.CompactTree(), diagnostics);
  if (failures) *failures = diagnostics;
  // Without a failures vector the creation must report nothing; a caller that passes one judges
  // the diagnostics itself.
  EXPECT_TRUE(failures || diagnostics.empty());
  return block;
}

// A failed creation gives an empty result, so callers assert the number of classes before they
// index into it.
CompileResult Unit(const std::string& source) {
  TOsselParse parse(EOsselTreeForm::Compact);
  EXPECT_TRUE(parse.Parse(source, EOsselStartRule::CompileUnit)) << source;
  std::vector<Diagnostic> diagnostics;
  OsselTreeCreator creator;
  auto unit = creator.CreateCompileUnit(*parse.CompactTree(), diagnostics);
  EXPECT_TRUE(diagnostics.empty());
  return unit ? std::move(*unit) : CompileResult{};
}

// The one statement of a source holding one expression statement x = ...;
INode* ValueOf(BlockNode& block, size_t i = 0) {
  // The cast is unchecked: statement i must be an assignment. An index past the end throws from
  // at(). The pointer returned belongs to the block and is valid no longer than it.
  auto& assignment = static_cast<AssignNode&>(*block.statements.at(i));
  return assignment.value.get();
}

// Fatal assertions need a function that returns void, so a wrong kind is recorded as an ordinary
// failure and the reference is returned all the same.
template <typename T>
T& As(INode* node, ENodeKind kind) {
  EXPECT_NE(node, nullptr);
  EXPECT_EQ(node->kind, kind);
  return static_cast<T&>(*node);
}

TEST(TreeCreator, OperatorsBecomeMemberCalls) {
  // The nesting in the printed form shows how operators bind: b * c lands inside the argument of
  // Add, while a - b - c chains on the receiver and so groups from the left. Mind the method names
  // for comparisons: > is Ge and >= is Geq, < is Le and <= is Leq.
  const struct {
    const char* source;
    const char* printed;
  } rows[] = {
      {"x = a + b * c;", "x = a.Add(b.Mul(c));\n"},
      {"y = a - b - c;", "y = a.Sub(b).Sub(c);\n"},
      {"i++;", "i.Inc();\n"},
      {"i--;", "i.Dec();\n"},
      {"x += 2;", "x.AddAssign(2);\n"},
      {"x %= 3;", "x.ModAssign(3);\n"},
      {"a.b |= 1;", "a.b.BorAssign(1);\n"},
      {"n = #s;", "n = s.Len;\n"},
      {"r = /ab+c/i;", "r = new Regex(\"ab+c\", \"i\");\n"},
      {"q = a / b / c;", "q = a.Div(b).Div(c);\n"},
      {"v = -a * b;", "v = a.Neg().Mul(b);\n"},
      {"v = a >> 2 > b >= c < d <= e == f != g;", "v = a.Shr(2).Ge(b).Geq(c).Le(d).Leq(e).Eq(f).Neq(g);\n"},
      {"v = a & b ^ c | d && e || f;", "v = a.Band(b).Xor(c).Bor(d).And(e).Or(f);\n"},
      {"v = !a % ~b << 1;", "v = a.Not().Mod(b.Bnot()).Shl(1);\n"},
  };
  for (const auto& row : rows) {
    auto block = ParseBlock(row.source);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->PrintSource(0), row.printed) << row.source;
  }
  // x %= 3: the member access carries the span of x, the call that of the statement.
  auto block = ParseBlock("x %= 3;");
  // The tokens are x (0), %= (1), 3 (2) and the semicolon (3), so the call spans 0 to 3 and the
  // member access just 0.
  auto& call = As<FunctionCallNode>(block->statements[0].get(), ENodeKind::FunctionCallNode);
  EXPECT_EQ(call.span, (TokenSpan{0, 3}));
  EXPECT_EQ(call.callee->span, (TokenSpan{0, 0}));
  // The temporary block lives until the end of the full expression, so the node is still there
  // when isMember is read.
  EXPECT_EQ(As<IndexNode>(ValueOf(*ParseBlock("n = #s;")), ENodeKind::IndexNode).isMember, 1);
}

// A tree as made holds none of what resolution keeps apart: no resolution
// record on a call or an access, no target on a name, no code record on a
// function, whatever the statements.
TEST(TreeCreator, AMadeTreeHoldsNoResolutionRecords) {
  // The source mixes a constructor, a lambda, indexing, a loop, an interpolated string and an
  // implicit member name, so calls, accesses and names turn up in many positions.
  CompileResult unit = Unit(
      "class K : B {\n  int n;\n  K() { }\n  int f(List<int> out, int i) {\n    var g = (int x) => x + n;\n"
      "    out[i] = out.add(g(i)) * 2;\n    for item in out { print(\"${item} of $n\"); }\n"
      "    i++;\n    return f(out, i) - this.n;\n  }\n}");
  ASSERT_EQ(unit.classes.size(), 1u);
  size_t accesses = 0;
  size_t calls = 0;
  size_t names = 0;
  size_t functions = 0;
  WalkCallback check = [&](INode*, INode& node) {
    if (node.kind == ENodeKind::IndexNode) {
      ++accesses;
      EXPECT_FALSE(static_cast<IndexNode&>(node).resolution) << node.PrintSource(0);
    } else if (node.kind == ENodeKind::FunctionCallNode) {
      ++calls;
      EXPECT_FALSE(static_cast<FunctionCallNode&>(node).resolution) << node.PrintSource(0);
    } else if (node.kind == ENodeKind::VarNode) {
      ++names;
      EXPECT_FALSE(static_cast<VarNode&>(node).target) << node.PrintSource(0);
    } else if (node.kind == ENodeKind::FunctionDef) {
      ++functions;
      EXPECT_FALSE(static_cast<FunctionDef&>(node).code) << node.PrintSource(0);
    }
  };
  unit.classes[0]->Walk(nullptr, check);
  // The floors guard the checks above: a walk that visited nothing would otherwise pass. They are
  // lower bounds, so extra nodes from desugaring do no harm.
  EXPECT_GE(accesses, 5u);
  EXPECT_GE(calls, 8u);
  EXPECT_GE(names, 10u);
  EXPECT_GE(functions, 2u);
}

TEST(TreeCreator, LiteralValues) {
  // The names a to l match the statement indices 0 to 11 used below.
  auto block = ParseBlock(
      "a = 0x80000000; b = 0x7fffffffffffffffl; c = 1e3; d = 0x1.8p1; e = 0x1.8d; f = '\\u{41}'; g = '\\65';"
      " h = '\\z'; i = 10L; j = 4294967295; k = 1.5d; l = '\\n';");
  ASSERT_TRUE(block);
  // The hex literal has just the top bit set and wraps to the smallest int32. It is written as
  // -2147483647 - 1 because 2147483648 does not fit an int.
  EXPECT_EQ(As<IntNode>(ValueOf(*block, 0), ENodeKind::IntNode).value, -2147483647 - 1);
  EXPECT_EQ(As<Int64Node>(ValueOf(*block, 1), ENodeKind::Int64Node).value, INT64_C(9223372036854775807));
  EXPECT_EQ(As<FloatNode>(ValueOf(*block, 2), ENodeKind::FloatNode).value, 1000.0f);
  // Hex 1.8 is 1.5, and the exponent p1 doubles it to 3. Without a suffix the result is a float.
  EXPECT_EQ(As<FloatNode>(ValueOf(*block, 3), ENodeKind::FloatNode).value, 3.0f);
  // The final d is a suffix, not a hex digit: 1 + 8/16 = 1.5. Read as a digit it would give about
  // 1.55.
  EXPECT_EQ(As<DoubleNode>(ValueOf(*block, 4), ENodeKind::DoubleNode).value, 1.5);
  EXPECT_EQ(As<CharNode>(ValueOf(*block, 5), ENodeKind::CharNode).value, 65u);
  // The digits after the backslash are decimal: 65 is 'A', where octal 65 would be 53.
  EXPECT_EQ(As<CharNode>(ValueOf(*block, 6), ENodeKind::CharNode).value, 65u);
  // An escape with no meaning of its own yields the character itself, here z, which is 122.
  EXPECT_EQ(As<CharNode>(ValueOf(*block, 7), ENodeKind::CharNode).value, 122u);
  EXPECT_EQ(As<Int64Node>(ValueOf(*block, 8), ENodeKind::Int64Node).value, 10);
  // An unsuffixed decimal above the int range stays an IntNode and wraps: 4294967295 is 2^32 - 1,
  // so it becomes -1.
  EXPECT_EQ(As<IntNode>(ValueOf(*block, 9), ENodeKind::IntNode).value, -1);
  EXPECT_EQ(As<DoubleNode>(ValueOf(*block, 10), ENodeKind::DoubleNode).value, 1.5);
  EXPECT_EQ(As<CharNode>(ValueOf(*block, 11), ENodeKind::CharNode).value, 10u);

  auto strings = ParseBlock(R"(s = "x = ${n|0.00}!"; t = @"a""b"; u = "a$$b"; v = "$a$b"; w = L"a\tb"; x = @L"c\d";)");
  ASSERT_TRUE(strings);
  auto& s = As<StringNode>(ValueOf(*strings, 0), ENodeKind::StringNode);
  // The text before the first interpolation stays on the node itself; what follows goes into
  // parts, where the literal "!" is a StringNode of its own. Formats run in step with parts, so
  // "!" has an empty one.
  EXPECT_EQ(s.text, "x = ");
  ASSERT_EQ(s.Interpolation().parts.size(), 2u);
  EXPECT_EQ(As<VarNode>(s.Interpolation().parts[0].get(), ENodeKind::VarNode).name, "n");
  EXPECT_EQ(As<StringNode>(s.Interpolation().parts[1].get(), ENodeKind::StringNode).text, "!");
  EXPECT_EQ(s.Interpolation().formats, (NodeVector<std::string>{"0.00", ""}));
  // In an @ string a doubled quote stands for one quote. In the next string $$ stands for a single
  // dollar sign and starts no interpolation.
  EXPECT_EQ(As<StringNode>(ValueOf(*strings, 1), ENodeKind::StringNode).text, "a\"b");
  EXPECT_EQ(As<StringNode>(ValueOf(*strings, 2), ENodeKind::StringNode).text, "a$b");
  // A string without parts carries no interpolation record.
  EXPECT_EQ(As<StringNode>(ValueOf(*strings, 2), ENodeKind::StringNode).interpolation, nullptr);
  auto& v = As<StringNode>(ValueOf(*strings, 3), ENodeKind::StringNode);
  // The string begins with an interpolation, so there is no leading text, and no empty literal is
  // put between the two adjacent variables.
  EXPECT_EQ(v.text, "");
  EXPECT_EQ(v.Interpolation().parts.size(), 2u);
  EXPECT_EQ(v.Interpolation().formats, (NodeVector<std::string>{"", ""}));
  auto& w = As<StringNode>(ValueOf(*strings, 4), ENodeKind::StringNode);
  EXPECT_EQ(w.text, "a\tb");
  EXPECT_EQ(w.isWide, 1);
  auto& x = As<StringNode>(ValueOf(*strings, 5), ENodeKind::StringNode);
  // The @ keeps the backslash as it is, in contrast to w above, where \t becomes a tab. The L
  // prefix marks both strings as wide.
  EXPECT_EQ(x.text, "c\\d");
  EXPECT_EQ(x.isWide, 1);

  EXPECT_EQ(ParseIntLiteral32("2147483648"), -2147483647 - 1);
  EXPECT_EQ(ParseIntLiteral32("0xFFFFFFFF"), -1);
  std::string escaped;
  // AppendEscape adds to the end of the string, so the four escapes build up one result: A, then
  // U+00E9 as the two UTF-8 bytes C3 A9, a quote and a zero byte.
  for (const char* escape : {"\\x41", "\\u{e9}", "\\\"", "\\0"}) AppendEscape(escaped, escape);
  // The zero byte is added separately, because a std::string built from a C literal stops at the
  // first zero.
  EXPECT_EQ(escaped, std::string("A\xC3\xA9\"") + '\0');
}

TEST(TreeCreator, Declarations) {
  CompileResult unit = Unit(
      "struct Pos { int x, y = 1; }\n"
      "class Box { }\n"
      "interface Shape { float Area(); }\n"
      "enum Mode { Red, Green = 5, Blue, Cyan = 0x10, Gray }\n"
      "extension Box { static void E() { } }\n"
      "class K<T, U> : Base, Shape {\n"
      "  void f() { } static void g() { } T h<V>(ref V v) { return v; }\n"
      "  int p { get { return 1; } set { } }\n"
      "  int q { get; }\n"
      "  K(int n) : a(n), b(1, 2) { } ~K { a = 1; } ~K { b = 2; } static { }\n"
      "}\n");
  // The classes list is ordered by kind, not by position in the source: Shape (interface) at 0,
  // Box and K (classes) at 1 and 2, and Pos (struct) at 3, although Pos is written first.
  ASSERT_EQ(unit.classes.size(), 4u);
  EXPECT_EQ(unit.classes[0]->name, "Shape");
  EXPECT_EQ(unit.classes[0]->isInterface, 1);
  // Area() declares no parameter, yet the method has one: the receiver is put in front.
  EXPECT_EQ(unit.classes[0]->interfaceMethods[0]->params[0]->name, "this");
  EXPECT_EQ(unit.classes[1]->name, "Box");
  EXPECT_EQ(unit.classes[2]->name, "K");
  EXPECT_EQ(unit.classes[3]->name, "Pos");
  EXPECT_EQ(unit.classes[3]->isStruct, 1);
  EXPECT_EQ(unit.classes[3]->variables.size(), 2u);
  // One declaration with two names gives two variables that share the span of the whole
  // declaration.
  EXPECT_EQ(unit.classes[3]->variables[0]->span, unit.classes[3]->variables[1]->span);

  ASSERT_EQ(unit.enums.size(), 1u);
  std::vector<int32_t> values;
  for (const EnumEntry& entry : unit.enums[0]->entries) values.push_back(entry.value);
  // An entry without a value takes the one before plus 1: Red starts at 0, Green is set to 5 and
  // Blue follows with 6, Cyan is 0x10 = 16 and Gray 17.
  EXPECT_EQ(values, (std::vector<int32_t>{0, 5, 6, 16, 17}));
  EXPECT_EQ(unit.enums[0]->span, kNoSpan);
  ASSERT_EQ(unit.extensions.size(), 1u);
  EXPECT_EQ(unit.extensions[0]->span, kNoSpan);
  // An extension leaves its ordinary span unset and keeps its place in the source in sourceSpan.
  EXPECT_NE(unit.extensions[0]->sourceSpan, kNoSpan);
  EXPECT_EQ(unit.extensions[0]->typeName, "Box");

  ClassDef& k = *unit.classes[2];
  EXPECT_EQ(k.baseNames, (NodeVector<std::string>{"Base", "Shape"}));
  EXPECT_EQ(k.templateParams, (NodeVector<std::string>{"T", "U"}));
  ASSERT_EQ(k.functions.size(), 3u);
  EXPECT_EQ(k.functions[0]->name, "h");  // template functions first
  // h and f are instance functions, so both start with a receiver typed as the class with its own
  // template parameters. It has no span, as it is not written in the source.
  for (size_t i : {0u, 1u}) {
    const bpParam& self = *k.functions[i]->params.at(0);
    EXPECT_EQ(self.name, "this");
    EXPECT_EQ(self.span, kNoSpan);
    EXPECT_EQ(self.type.GetName(false), "K<T,U>");
  }
  // The receiver takes index 0, which puts the written parameter v at index 1.
  EXPECT_EQ(k.functions[0]->params[1]->type.isRef, 1);
  EXPECT_TRUE(k.functions[2]->params.empty());  // static g
  ASSERT_EQ(k.properties.size(), 2u);
  EXPECT_EQ(k.properties[0]->getter->params[0]->name, "this");
  EXPECT_EQ(k.properties[0]->setter->params[0]->name, "this");
  // The setter is written with an empty body and no parameters, but receives the assigned value as
  // a second one after the receiver.
  EXPECT_EQ(k.properties[0]->setter->params[1]->name, "newValue");
  // An accessor without a body makes the property automatic, and the lack of a set accessor makes
  // it read-only.
  EXPECT_EQ(k.properties[1]->isAutomatic, 1);
  EXPECT_EQ(k.properties[1]->isReadOnly, 1);
  ASSERT_EQ(k.constructors->functions.size(), 1u);
  EXPECT_EQ(k.constructors->functions[0]->initializers.size(), 2u);
  ASSERT_TRUE(k.destructor && k.staticConstructor);
  EXPECT_EQ(k.destructor->body->PrintSource(0), "b = 2;\n");  // the second one

  // Types: Class<T> is a type value, [] an array, keywords their kinds.
  TOsselParse parse(EOsselTreeForm::Compact);
  ASSERT_TRUE(parse.Parse("Class<Foo>[][]", EOsselStartRule::TypeEof));
  std::vector<Diagnostic> diagnostics;
  OsselTreeCreator creator;
  std::optional<bpType> type = creator.CreateType(*parse.CompactTree(), diagnostics);
  ASSERT_TRUE(type);
  // The outermost type comes first: an array of an array of the type value Foo, so each step
  // through arguments[0] strips one pair of brackets.
  EXPECT_EQ(type->kind, ETypeKind::Array);
  EXPECT_EQ(type->arguments[0].kind, ETypeKind::Array);
  EXPECT_EQ(type->arguments[0].arguments[0].kind, ETypeKind::TypeValue);
  EXPECT_EQ(type->arguments[0].arguments[0].name, "Foo");
  // The table is keyed by token index. Class<Foo> and the arrays around it all start at token 0,
  // and the entry left there is an array, not the type value.
  const bpType* written = TokenTypeTable().Find(0);
  ASSERT_TRUE(written);
  EXPECT_EQ(written->kind, ETypeKind::Array);
}

TEST(TreeCreator, Statements) {
  auto block = ParseBlock("f; (x); for (;;) { } l = [weak self] () { f(); }; g = [:]; h = []; a.b; (y).c; (z);");
  ASSERT_TRUE(block);
  // The source has more semicolons than statements: f; (x); joins into one call, and so does a.b;
  // (y).c; (z); at the end, which leaves six.
  ASSERT_EQ(block->statements.size(), 6u);
  auto& call = As<FunctionCallNode>(block->statements[0].get(), ENodeKind::FunctionCallNode);
  EXPECT_EQ(As<VarNode>(call.callee.get(), ENodeKind::VarNode).name, "f");
  EXPECT_EQ(As<VarNode>(call.args.at(0).get(), ENodeKind::VarNode).name, "x");
  EXPECT_EQ(call.span, (TokenSpan{2, 5}));  // the second statement's

  auto& loop = As<ForNode>(block->statements[1].get(), ENodeKind::ForNode);
  // An empty for header leaves the list empty and the condition and step null, but the body is
  // still a block and not null.
  EXPECT_TRUE(loop.init.empty());
  EXPECT_FALSE(loop.condition);
  EXPECT_FALSE(loop.step);
  ASSERT_TRUE(loop.body);
  EXPECT_TRUE(loop.body->statements.empty());

  auto& lambda = As<FunctionNode>(ValueOf(*block, 2), ENodeKind::FunctionNode);
  ASSERT_EQ(lambda.captures.size(), 1u);
  EXPECT_EQ(lambda.captures[0]->name, "self");
  // The weak modifier is kept as reference mode 2, and hasModifier tells that a modifier was
  // written.
  EXPECT_EQ(lambda.captures[0]->refMode, 2);
  EXPECT_EQ(lambda.captures[0]->hasModifier, 1);

  auto& map = As<MapConstructor>(ValueOf(*block, 3), ENodeKind::MapConstructor);
  // [:] is an empty map and [] an empty array, so the colon alone decides the kind.
  EXPECT_TRUE(map.keys.empty() && map.values.empty());
  EXPECT_TRUE(As<ArrayConstructor>(ValueOf(*block, 4), ENodeKind::ArrayConstructor).elements.empty());
  // a.b; (y).c;  is a.b(y).c, and a parenthesised statement after that access is its call.
  EXPECT_EQ(block->statements[5]->PrintSource(0), "a.b(y).c(z)");
  // After a call or an assignment, and first in a block, it stays its own statement.
  EXPECT_EQ(ParseBlock("(a); f(); (b); x = 1; (c);")->PrintSource(0), "a;\nf();\nb;\nx = 1;\nc;\n");

  auto more = ParseBlock(
      "if a { } else if b { } else { } switch k { case 1, 2: f(); case Color.Red: int p, q; default: h(); }"
      " x = default(int); y = default(Foo); z = default(a.b); w = ref v; u = x is T t; t = ...5;"
      " m = new Point(1) { x = 2, y = 3 }; n = new Foo { int z; void G() { } static void H() { } };"
      " o = x => x * 2; yield return; yield break;");
  ASSERT_TRUE(more);
  auto& branch = As<BranchNode>(more->statements[0].get(), ENodeKind::BranchNode);
  ASSERT_TRUE(branch.elseBlock);
  // There is no node for else if: the second if is the first statement of the outer else block,
  // and the final else belongs to that inner branch.
  auto& inner = As<BranchNode>(branch.elseBlock->statements.at(0).get(), ENodeKind::BranchNode);
  EXPECT_TRUE(inner.elseBlock);
  auto& choice = As<SwitchNode>(more->statements[1].get(), ENodeKind::SwitchNode);
  ASSERT_EQ(choice.caseLabels.size(), 2u);
  // case 1, 2: is a single case with two labels, so labels and bodies still pair by index.
  EXPECT_EQ(choice.caseLabels[0].size(), 2u);
  EXPECT_EQ(choice.caseLabels[1][0]->PrintSource(0), "Color.Red");
  // int p, q; adds one statement for each name to the case body.
  EXPECT_EQ(static_cast<BlockNode&>(*choice.caseBodies[1]).statements.size(), 2u);
  ASSERT_TRUE(choice.defaultBlock);
  EXPECT_EQ(As<DefaultNode>(ValueOf(*more, 2), ENodeKind::DefaultNode).type.kind, ETypeKind::Int);
  EXPECT_EQ(As<DefaultNode>(ValueOf(*more, 3), ENodeKind::DefaultNode).type.name, "Foo");
  // default(a.b) does not name a type here, so it becomes a function call and not a DefaultNode as
  // in the two statements before.
  EXPECT_EQ(ValueOf(*more, 4)->kind, ENodeKind::FunctionCallNode);
  EXPECT_EQ(As<VarNode>(ValueOf(*more, 5), ENodeKind::VarNode).isRef, 1);
  EXPECT_EQ(As<IsNode>(ValueOf(*more, 6), ENodeKind::IsNode).name, "t");
  auto& range = As<RangeNode>(ValueOf(*more, 7), ENodeKind::RangeNode);
  // ...5 has an end but no start, so code that reads a range must allow for a null start.
  EXPECT_TRUE(range.end && !range.start);
  auto& creation = As<NewNode>(ValueOf(*more, 8), ENodeKind::NewNode);
  EXPECT_EQ(creation.args.size(), 1u);
  ASSERT_EQ(creation.initializers.size(), 2u);
  EXPECT_EQ(creation.initializers[1].name, "y");
  auto& anonymous = As<NewClassNode>(ValueOf(*more, 9), ENodeKind::NewClassNode);
  ClassDef& made = *anonymous.classDef;
  // rfind with position 0 tests for a prefix. The rest of the generated name is left open, so the
  // test does not depend on it.
  EXPECT_EQ(made.name.rfind("Class", 0), 0u);
  EXPECT_EQ(made.baseNames, (NodeVector<std::string>{"Foo"}));
  EXPECT_EQ(made.variables.size(), 1u);
  // In the anonymous class the receiver has the generated class as its type, not the base Foo; the
  // static H gets no receiver.
  EXPECT_EQ(made.functions[0]->params.at(0)->type.name, made.name);
  EXPECT_TRUE(made.functions[1]->params.empty());
  auto& expression = As<FunctionNode>(ValueOf(*more, 10), ENodeKind::FunctionNode);
  EXPECT_EQ(expression.params.at(0)->name, "x");
  // The expression after => is wrapped in a return. It prints without the semicolon and line break
  // that a statement in a block gets.
  EXPECT_EQ(expression.body->PrintSource(0), "return x.Mul(2)");
  EXPECT_EQ(As<ReturnNode>(more->statements[11].get(), ENodeKind::ReturnNode).isYield, 1);
  EXPECT_EQ(As<BreakNode>(more->statements[12].get(), ENodeKind::BreakNode).isYield, 1);
}

TEST(TreeCreator, ListenerLogsTheLineWithAMarker) {
  const std::string source = "a = 1;\nb = 2;\n\t\tc = = 3;\n";
  {
    TLogCapture log(2);
    std::vector<Diagnostic> diagnostics;
    ErrorListener listener(source, &diagnostics);
    listener.syntaxError(nullptr, nullptr, 3, 6, "extraneous input '='", nullptr);
    EXPECT_TRUE(listener.hasErrors);
    // Column 6 is the second = sign. The two tabs before it count as four places each and the
    // other four characters as one, so the marker comes after 12 blanks.
    EXPECT_TRUE(log.Contains("line 3: extraneous input '=':\n\t\tc = = 3;\n" + std::string(12, ' ') + "#"));
    ASSERT_EQ(diagnostics.size(), 1u);
    // The listener files a syntax error as a warning, so hasErrors, not the diagnostic's kind,
    // tells that the source was bad.
    EXPECT_EQ(diagnostics[0].kind, Diagnostic::kWarning);
    EXPECT_EQ(diagnostics[0].message(), "extraneous input '='");
  }
  {
    TLogCapture log(1);
    std::vector<Diagnostic> diagnostics;
    ErrorListener listener(source, &diagnostics);
    listener.syntaxError(nullptr, nullptr, 1, 0, "first", nullptr);
    listener.syntaxError(nullptr, nullptr, 2, 0, "second", nullptr);
    // At this log level nothing is written, yet both errors are still collected and the flag is
    // still set.
    EXPECT_EQ(log.Text(), "");
    ASSERT_EQ(diagnostics.size(), 2u);
    EXPECT_EQ(diagnostics[1].message(), "second");
    EXPECT_TRUE(listener.hasErrors);
  }
  ErrorListener edges("\nlast", nullptr);
  EXPECT_EQ(edges.LogText(1, 0, "m"), "line 1: m:\n\n#");
  EXPECT_EQ(edges.LogText(2, 1, "m"), "line 2: m:\nlast\n #");
  EXPECT_EQ(edges.LogText(2, 5, "m"), "line 2: m:\nlast\n     ");  // one past the end: no marker
  EXPECT_EQ(edges.LogText(3, 0, "m"), "");
}

TEST(TreeCreator, TokenTypeTableGrowsAndPools) {
  TokenTypeMap map;
  EXPECT_EQ(map.BucketCount(), 31u);
  map.InsertOrAssign(0, bpType::FromKind(ETypeKind::Int));
  map.InsertOrAssign(31, bpType::FromKind(ETypeKind::Bool));
  // Keys 0 and 31 both leave remainder 0 with 31 buckets, so they share the first chain.
  EXPECT_EQ(map.ChainLength(0), 2u);
  map.InsertOrAssign(31, bpType::FromKind(ETypeKind::Char));
  // The second insert under key 31 replaces the value in place: the count stays at 2 and Find
  // returns the newer type.
  EXPECT_EQ(map.Count(), 2u);
  EXPECT_EQ(map.Find(31)->kind, ETypeKind::Char);
  // Multiples of 31 all fall into one chain while there are 31 buckets. The loop runs until the
  // table grows, so it does not depend on the exact load at which that happens. The next one does
  // the same with 67.
  for (int32_t key = 62; map.BucketCount() == 31; key += 31) map.InsertOrAssign(key, bpType::FromKind(ETypeKind::Int));
  EXPECT_EQ(map.BucketCount(), 67u);
  for (int32_t key = 67; map.BucketCount() == 67; key += 67) map.InsertOrAssign(key, bpType::FromKind(ETypeKind::Int));
  EXPECT_EQ(map.BucketCount(), 137u);
  // The entry must outlive both rebuilds with its latest value. The sizes 67 and 137 are the first
  // primes above twice the former size, 62 and 134.
  EXPECT_EQ(map.Find(31)->kind, ETypeKind::Char);
  EXPECT_EQ(TokenTypeMap::GrownBucketCount(8), 31u);

  ChainPool<TokenTypeMap::Entry> pool;
  // 97 entries fill the blocks of 32 and 64 and need one more place, which opens a third block of
  // twice the size again, 128.
  for (int i = 0; i < 32 + 64 + 1; ++i) pool.Allocate();
  EXPECT_EQ(pool.BlockCapacities(), (std::vector<int64_t>{32, 64, 128}));
}

TEST(TreeCreator, FailuresFreeThePartialTreeAndReportOnce) {
  const std::string source = "x = [a + b, f(c)]; for (int i = 0; i < 3; i++) { y = new K { int v; }; }";
  TOsselParse parse(EOsselTreeForm::Compact);
  ASSERT_TRUE(parse.Parse(source, EOsselStartRule::Block));
  // Creation is made to fail at visit 1, then 2, and so on, so it is cut off at every point of the
  // tree in turn, inside the array, the call, the loop and the anonymous class. The parse tree is
  // used again each time, which works because CreateBlock does not consume it.
  for (uint64_t at = 1; at < 80; ++at) {
    OsselTreeCreator creator;
    creator.failAtVisit = at;
    std::vector<Diagnostic> diagnostics;
    auto block = creator.CreateBlock(*parse.CompactTree(), diagnostics);
    // A block means the failure point lies past the last visit, so later values of at would add
    // nothing.
    if (block) {
      EXPECT_TRUE(diagnostics.empty());
      break;  // the whole tree took fewer visits
    }
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_EQ(diagnostics[0].message(), "tree creation failed: out of memory");
    EXPECT_EQ(diagnostics[0].kind, Diagnostic::kError);
  }
  // A type read from a result of another kind: a bad cast, caught at the entry.
  std::vector<Diagnostic> diagnostics;
  OsselTreeCreator creator;
  // The tree was parsed as a block, so reading a type from it fails. The caller gets an empty
  // optional and one diagnostic instead of an exception.
  EXPECT_FALSE(creator.CreateType(*parse.CompactTree(), diagnostics));
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0].message(), "tree creation failed: a part of the parse tree has an unexpected form");
  VisitResult nothing;
  // An empty result is a null node for NodeResult, but ValueResult has no value to stand in for it
  // and throws.
  EXPECT_EQ(NodeResult(std::move(nothing)), nullptr);
  EXPECT_THROW(ValueResult<bpType>(VisitResult{}), std::bad_cast);
}

// Chains of operators, prefix operators and member accesses nest one level
// each: a little under the parser's bounds they are built (without running
// out of stack), at 10,000 levels the parser refuses them.
TEST(TreeCreator, TheDeepestTreesTheParserHandsOut) {
  const struct {
    const char* head;
    const char* unit;
    const char* tail;
    int accepted;  // levels a little under the parser's bound for the shape
  } shapes[] = {{"x = ", "a + ", "1;", static_cast<int>(TOsselParse::kMaxTreeDepth) - 8},
                {"x = ", "- ", "1;", 990},  // the parser bounds nested rule invocations at 1,000
                {"x = a", ".b", ";", static_cast<int>(TOsselParse::kMaxTreeDepth) - 8}};
  for (const auto& shape : shapes) {
    for (int levels : {shape.accepted, 10000}) {
      // For the first shape two levels give x = a + a + 1; so the nesting grows with the number of
      // units while the source stays one statement.
      std::string source = shape.head;
      for (int i = 0; i < levels; ++i) source += shape.unit;
      source += shape.tail;
      TOsselParse parse(EOsselTreeForm::Compact);
      const bool ok = parse.Parse(source, EOsselStartRule::Block);
      EXPECT_EQ(ok, levels < 10000) << shape.unit << levels;
      // A refused parse may leave no tree, and then there is nothing to create.
      if (!parse.CompactTree()) continue;
      std::vector<Diagnostic> diagnostics;
      OsselTreeCreator creator;
      auto block = creator.CreateBlock(*parse.CompactTree(), diagnostics);
      ASSERT_TRUE(block);
      EXPECT_TRUE(diagnostics.empty());
      EXPECT_EQ(block->statements.size(), 1u);
    }
  }
}

}  // namespace

namespace {

// A creation over a deep tree runs on a thread of its own while its caller
// waits: what it wrote (the token-type table, the diagnostics, the tree) is
// the caller's afterwards, creation after creation.
TEST(TreeCreatorThreads, TheCallerReadsWhatEachCreationWrote) {
  // The array type at the start gives the creation something to record at token 0, and the 300
  // additions make the tree deep.
  std::string source = "int[] v = ";
  for (int i = 0; i < 300; ++i) source += "a + ";
  source += "1;";
  for (int i = 0; i < 20; ++i) {
    TOsselParse parse(EOsselTreeForm::Compact);
    ASSERT_TRUE(parse.Parse(source, EOsselStartRule::Block));
    // This makes sure the source still gives a deep tree. With a shallow one the test could pass
    // without touching what it is about.
    ASSERT_GT(parse.CompactTree()->DepthBound(), 300u);
    // Without this, the entry found below could be left over from an earlier round or another
    // test.
    TokenTypeTable().Clear();
    std::vector<Diagnostic> diagnostics;
    OsselTreeCreator creator;
    std::unique_ptr<BlockNode> block = creator.CreateBlock(*parse.CompactTree(), diagnostics);
    ASSERT_TRUE(block);
    EXPECT_TRUE(diagnostics.empty());
    ASSERT_EQ(block->statements.size(), 1u);
    ASSERT_TRUE(TokenTypeTable().Find(0));
    EXPECT_EQ(TokenTypeTable().Find(0)->kind, ETypeKind::Array);
  }
}

// Freeing the parse tree definition by definition gives the tree the whole
// parse tree gives, whatever order the kinds of definition come in (they
// are made kind by kind: interfaces, classes, enumerations, extensions,
// structs), in a source large enough for whole chunks of the parse tree to
// go while definitions are still to be made from it.
TEST(TreeCreator, ReleasingTheParseTreeOnTheWayMakesTheSameTree) {
  // The struct and enumeration come first and another struct last, so making the definitions kind
  // by kind has to jump back and forth in the source.
  std::string source = "struct P { int x; }\nenum E { A, B }\n";
  for (int i = 0; i < 1500; ++i) {
    const std::string n = std::to_string(i);
    source += "class C" + n + " { int f(int a) { var b = a * 2 + " + n + "; if b > 3 { b = b - 1; } return b; } }\n";
    // 347 divides i at 0, 347, 694, 1041 and 1388, which gives five interfaces and the five
    // extensions counted below, spread over the whole source.
    if (i % 347 == 0) source += "interface I" + n + " { void g(); }\nextension C" + n + " { int h() { return 1; } }\n";
  }
  source += "struct Q { float y; }\n";
  auto printed = [](const CompileResult& unit) {
    std::string text;
    // Classes are compared by their full printed source, enumerations and extensions just by name.
    for (const auto& definition : unit.classes) text += definition->PrintSource(0);
    for (const auto& enumeration : unit.enums) text += enumeration->name + "\n";
    for (const auto& extension : unit.extensions) text += extension->typeName + "\n";
    return text;
  };
  TOsselParse whole(EOsselTreeForm::Compact);
  ASSERT_TRUE(whole.Parse(source, EOsselStartRule::CompileUnit));
  // Guards the size of the source: with a tree of a few chunks or less, none might be freed while
  // definitions are still being made.
  ASSERT_GT(whole.CompactTree()->NodeCount(), 3 * TOsselChunkedArray<TOsselTree::TNode>::kChunk);
  std::vector<Diagnostic> diagnostics;
  OsselTreeCreator creator;
  creator.recordTokenTypes = false;
  std::optional<CompileResult> expected = creator.CreateCompileUnit(*whole.CompactTree(), diagnostics);
  ASSERT_TRUE(expected);

  TOsselParse released(EOsselTreeForm::Compact);
  ASSERT_TRUE(released.Parse(source, EOsselStartRule::CompileUnit));
  TOsselTree* tree = released.CompactTreeToRelease();
  ASSERT_TRUE(tree);
  // Once the tree is handed over for release the parse no longer offers it, so nobody can read it
  // by the normal way while parts of it go.
  EXPECT_EQ(released.CompactTree(), nullptr);
  std::optional<CompileResult> unit = creator.CreateCompileUnitReleasing(*tree, diagnostics);
  ASSERT_TRUE(unit);
  EXPECT_TRUE(diagnostics.empty());
  ASSERT_EQ(unit->classes.size(), expected->classes.size());
  EXPECT_EQ(unit->enums.size(), 1u);
  EXPECT_EQ(unit->extensions.size(), 5u);
  EXPECT_EQ(printed(*unit), printed(*expected));
  EXPECT_EQ(unit->classes.front()->name, "I0");  // interfaces first, though written after a class
  released.ReleaseTree();
}

// A node's children are read in place, but for a node whose references run
// from one chunk of the tree into the next: a block longer than a chunk
// holds every statement, in order, compacted tokens or not.
TEST(TreeCreator, ABlockLongerThanAChunkOfReferences) {
  // More statements than one chunk holds references, so the block's children must run across a
  // chunk border.
  const size_t count = TOsselChunkedArray<TOsselTree::TRef>::kChunk + 1000;
  std::string source;
  for (size_t i = 0; i < count; ++i) source += "x = " + std::to_string(i) + ";\n";
  for (bool compact : {false, true}) {
    TOsselParse parse(EOsselTreeForm::Compact);
    ASSERT_TRUE(parse.Parse(source, EOsselStartRule::Block));
    if (compact) parse.CompactTokens();
    std::vector<Diagnostic> diagnostics;
    OsselTreeCreator creator;
    creator.recordTokenTypes = false;
    std::unique_ptr<BlockNode> block = creator.CreateBlock(*parse.CompactTree(), diagnostics);
    ASSERT_TRUE(block);
    EXPECT_TRUE(diagnostics.empty());
    ASSERT_EQ(block->statements.size(), count);
    // Mismatches are counted and checked once at the end; a check for every statement would flood
    // the output if something broke.
    size_t wrong = 0;
    for (size_t i = 0; i < count; ++i) {
      INode* value = ValueOf(*block, i);
      // Each statement has four tokens (x, =, the number, the semicolon), so statement i starts at
      // token 4 * i: statement 3 at token 12. Together with the value this shows a lost, repeated
      // or swapped child.
      if (!value || value->kind != ENodeKind::IntNode ||
          static_cast<IntNode*>(value)->value != static_cast<int32_t>(i) ||
          block->statements[i]->span.firstToken != static_cast<int32_t>(4 * i)) {
        ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u) << (compact ? "compacted" : "tokens kept");
  }
}

// Tokens compacted before the tree is made (as the module compile and
// ossel-parse --ast do) give the very tree the tokens give: every node's
// kind, span and printed source, over the parser's fixtures and a source
// that is not all ASCII (its tokens' texts are read from code points, not
// from bytes). After a syntax error the tokens stay as they are.
TEST(TreeCreator, CompactedTokensMakeTheSameTree) {
  auto shape = [](const CompileResult& unit) {
    std::string text;
    WalkCallback each = [&text](INode*, INode& node) {
      // Kind and span go into the text for every node walked, so two trees that print the same
      // source but differ in their spans still compare as different.
      text += std::string(NodeKindName(node.kind)) + " " + std::to_string(node.span.firstToken) + " " +
              std::to_string(node.span.lastToken) + "\n";
    };
    for (const auto& definition : unit.classes) {
      text += definition->PrintSource(0);
      definition->Walk(nullptr, each);
    }
    for (const auto& enumeration : unit.enums) text += enumeration->name + "\n";
    for (const auto& extension : unit.extensions) {
      text += extension->typeName + " " + std::to_string(extension->sourceSpan.firstToken) + "\n";
    }
    return text;
  };
  for (const char* name :
       {"declarations.ossel", "expressions.ossel", "statements.ossel", "strings.ossel", "(not ASCII)"}) {
    std::string source;
    if (std::string_view(name) == "(not ASCII)") {
      source = "// grüße\nclass A { string s = \"€ ${n|0.0} ü\"; int f(int x) { return g(\"ä\", x) + x; } }\n";
    } else {
      ASSERT_TRUE(
          ReadOsselSourceFile(std::string(PEL_TEST_SOURCE_DIR) + "/tests/ossel/parser/fixtures/" + name, source));
    }
    std::vector<Diagnostic> diagnostics;
    OsselTreeCreator creator;
    creator.recordTokenTypes = false;
    TOsselParse whole(EOsselTreeForm::Compact);
    ASSERT_TRUE(whole.Parse(source, EOsselStartRule::CompileUnit)) << name;
    std::optional<CompileResult> expected = creator.CreateCompileUnit(*whole.CompactTree(), diagnostics);
    ASSERT_TRUE(expected);

    TOsselParse compacted(EOsselTreeForm::Compact);
    ASSERT_TRUE(compacted.Parse(source, EOsselStartRule::CompileUnit));
    // The count is taken first, because compaction empties the token list; afterwards TokenCount()
    // is what still gives the number.
    const size_t count = compacted.Lexing().Tokens().size();
    compacted.CompactTokens();
    EXPECT_TRUE(compacted.Lexing().Tokens().empty());
    EXPECT_EQ(compacted.Lexing().TokenCount(), count);
    // Compaction drops the parser too, so what needs it has to run before.
    EXPECT_EQ(compacted.Parser(), nullptr);
    // The compacted tree is also released on the way, so this covers both savings together against
    // the plain tree made above.
    std::optional<CompileResult> unit =
        creator.CreateCompileUnitReleasing(*compacted.CompactTreeToRelease(), diagnostics);
    ASSERT_TRUE(unit);
    EXPECT_TRUE(diagnostics.empty()) << name;
    EXPECT_EQ(shape(*unit), shape(*expected)) << name;
  }
  TOsselParse broken(EOsselTreeForm::Compact);
  ASSERT_FALSE(broken.Parse("class A { int f( }", EOsselStartRule::CompileUnit));
  const size_t count = broken.Lexing().Tokens().size();
  broken.CompactTokens();
  // The source has a syntax error, so CompactTokens must leave the list at its full length, and
  // the tree stays available as well.
  EXPECT_EQ(broken.Lexing().Tokens().size(), count);
  EXPECT_TRUE(broken.CompactTree());
}

// A creation told not to record the written types leaves the table as it
// was, and builds the same tree.
TEST(TreeCreator, TokenTypesAreRecordedOnlyWhenAsked) {
  TOsselParse parse(EOsselTreeForm::Compact);
  ASSERT_TRUE(parse.Parse("List<int>[] v = f(); string s = g();", EOsselStartRule::Block));
  int32_t stringToken = -1;
  // The index of the string token is looked up by its text, so the test need not count how
  // List<int>[] is split into tokens. If it is missing, the -1 fails the assertion below.
  for (const auto& token : parse.Lexing().Tokens()) {
    if (token->getText() == "string") stringToken = static_cast<int32_t>(token->getTokenIndex());
  }
  ASSERT_GT(stringToken, 0);
  std::string printed[2];
  for (bool record : {true, false}) {
    // The recording pass runs first, so without clearing the second pass would find its entries
    // and fail.
    TokenTypeTable().Clear();
    std::vector<Diagnostic> diagnostics;
    OsselTreeCreator creator;
    creator.recordTokenTypes = record;
    std::unique_ptr<BlockNode> block = creator.CreateBlock(*parse.CompactTree(), diagnostics);
    ASSERT_TRUE(block);
    printed[record ? 0 : 1] = block->PrintSource(0);
    // Token 0 starts the type List<int>[], stringToken the second declaration's type. Both must be
    // present when recording is on and absent when it is off.
    EXPECT_EQ(TokenTypeTable().Find(0) != nullptr, record);
    EXPECT_EQ(TokenTypeTable().Find(stringToken) != nullptr, record);
  }
  EXPECT_EQ(printed[0], printed[1]);
  // Leaves the shared table empty for whatever test runs next.
  TokenTypeTable().Clear();
}

}  // namespace
