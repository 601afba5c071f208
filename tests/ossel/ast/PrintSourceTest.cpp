// Printing as source: one table of nodes and their exact texts, and the text
// of an object reference.
#include <gtest/gtest.h>

#include <functional>

#include "ossel/ast/Nodes.h"
#include "ossel/ast/ObjectText.h"
#include "tests/ossel/ast/StoredCodeTestSupport.h"

namespace {

// Checks the exact text that PrintSource gives for hand-built syntax trees. Each row of a table
// holds a factory for one tree, an indentation and the expected text, and one parameterized test
// builds, prints and compares them. The small helpers before the table keep the factories short
// and hand ownership of each child to its parent. Two separate tests cover a lambda that already
// has its closure class, and the text of an object reference, which reads type records through a
// fake.
std::unique_ptr<bpType> Owned(bpType type) { return std::make_unique<bpType>(std::move(type)); }
std::unique_ptr<StringNode> Str(const std::string& text) { return std::make_unique<StringNode>(text, kNoSpan); }
std::unique_ptr<AssignNode> Assign(const std::string& target, std::unique_ptr<INode> value) {
  return std::make_unique<AssignNode>(Var(target), std::move(value), kNoSpan);
}
// A null among the arguments is allowed: printing drops it together with its separator, so a,
// null, c gives "f(a, c)".
std::unique_ptr<FunctionCallNode> Call(const std::string& callee, NodeList<> args) {
  return std::make_unique<FunctionCallNode>(Var(callee), std::move(args), kNoSpan);
}
// The form is a plain number so that a row can pass one outside the three named constants; 7
// prints both ends with no operator between them, "ab".
std::unique_ptr<RangeNode> Range(int32_t form) {
  auto range = std::make_unique<RangeNode>();
  range->form = form;
  range->start = Var("a");
  range->end = Var("b");
  return range;
}

// The row holds a factory and not the node itself, because ValuesIn copies the rows and a
// unique_ptr member could not be copied. Each run therefore gets a tree of its own.
struct TPrintRow {
  const char* name;
  std::function<std::unique_ptr<INode>()> make;
  int32_t indentation;
  const char* text;
};

const TPrintRow kRows[] = {
    {"block with branch and assignment",
     [] {
       // The outer block prints no braces of its own, while the branch body does. The block ends
       // the call and the assignment with a semicolon but adds none after the branch's closing
       // brace.
       return Block(Nodes(std::make_unique<BranchNode>(Var("c"), Block(Nodes(Call("f", {}))), nullptr, kNoSpan),
                          Assign("x", Int(1))));
     },
     2, "  if (c)\n  {\n    f();\n  }\n  x = 1;\n"},
    {"else indented like its if",
     [] {
       return Block(Nodes(std::make_unique<BranchNode>(Var("c"), Block(Nodes(Assign("x", Int(1)))),
                                                       Block(Nodes(Assign("x", Int(2)))), kNoSpan)));
     },
     2, "  if (c)\n  {\n    x = 1;\n  }\n  else\n  {\n    x = 2;\n  }\n"},
    {"while and do-while print alike",
     [] {
       auto loop = std::make_unique<WhileNode>();
       loop->condition = Var("c");
       loop->body = Block(Nodes(std::make_unique<BreakNode>(kNoSpan)));
       loop->isDoWhile = 1;
       return loop;
     },
     0, "while (c)\n{\n  break;\n}\n"},
    {"for without condition and step",
     [] { return std::make_unique<ForNode>(Nodes(Assign("i", Int(0))), nullptr, nullptr, Block({}), kNoSpan); }, 0,
     "for (i = 0; ; )\n{\n\n}\n"},
    {"foreach",
     [] {
       // At indentation 2 the braces are indented but the "for" line is not: a node leaves its
       // first line to the enclosing block. The empty line after the body also appears in the for
       // row, where the block is empty.
       auto each = std::make_unique<ForeachNode>();
       each->name = "x";
       each->collection = Var("xs");
       each->body = Block(Nodes(std::make_unique<ContinueNode>(kNoSpan)));
       return each;
     },
     2, "for x in xs\n  {\n    continue;\n\n  }\n"},
    {"switch: cases with their labels, no default",
     [] {
       auto sw = std::make_unique<SwitchNode>();
       sw->subject = Var("k");
       // The null label is skipped without leaving a comma, so 1, null, 2 prints as "case 1, 2:".
       sw->caseLabels.push_back(Nodes(Int(1), std::unique_ptr<INode>(), Int(2)));
       sw->caseBodies = Nodes(Block(Nodes(std::make_unique<BreakNode>(kNoSpan))));
       sw->defaultBlock = Block(Nodes(Assign("x", Int(0))));
       return sw;
     },
     0, "switch (k)\n{\ncase 1, 2:\n  break;\n}\n"},
    {"return with and without value",
     [] {
       // The second constructor argument is 1 in one node and 0 in the other, and leaves no trace
       // in the text. Without a value the space after "return" stays.
       return Block(
           Nodes(std::make_unique<ReturnNode>(Int(7), 1, kNoSpan), std::make_unique<ReturnNode>(nullptr, 0, kNoSpan)));
     },
     0, "return 7;\nreturn ;\n"},
    {"range inclusive", [] { return Range(RangeNode::kInclusive); }, 0, "a...b"},
    {"range exclusive", [] { return Range(RangeNode::kExclusive); }, 0, "a..<b"},
    {"range downward", [] { return Range(RangeNode::kDownward); }, 0, "a..>b"},
    {"range of another form", [] { return Range(7); }, 0, "ab"},
    {"interpolated string, nothing escaped",
     [] {
       auto text = Str("a");
       // The literal's own text comes first, then the parts in order. A variable is wrapped in
       // ${}, while a string part is joined in raw, so its quote and line break appear unchanged
       // before the closing quote.
       text->EditInterpolation().parts = Nodes(Var("x"), Str("b\"\n"));
       return text;
     },
     0, "\"a${x}b\"\n\""},
    {"call with a null middle argument", [] { return Call("f", Nodes(Var("a"), std::unique_ptr<INode>(), Var("c"))); },
     0, "f(a, c)"},
    {"call without callee", [] { return std::make_unique<FunctionCallNode>(nullptr, Nodes(Int(1)), kNoSpan); }, 0,
     "(1)"},
    {"class with two bases",
     [] {
       // A span starting at 0 makes this a class with source; a start of -1 would mark it
       // built-in.
       auto cls = std::make_unique<ClassDef>(TokenSpan{0, 9});
       cls->name = "C";
       cls->baseNames = {"A", "B"};
       // Members print at the class's own indentation, so at 0 "int n;" starts at the margin
       // although it stands inside the braces.
       cls->variables.push_back(std::make_unique<VariableDef>("n", Owned(bpType::FromKind(ETypeKind::Int)), 0));
       auto f = std::make_unique<FunctionDef>(kNoSpan);
       f->name = "F";
       f->isStatic = 1;
       // No signature is set here, so the printed result type comes from returnType.
       f->returnType = bpType::FromKind(ETypeKind::Bool);
       // The 1 given to ObjectType shows as "ref" before the type name in a parameter.
       f->params.push_back(std::make_unique<bpParam>("p", bpType::ObjectType("Door", 1), kNoSpan));
       f->params.push_back(std::make_unique<bpParam>("q", bpType::FromKind(ETypeKind::Float), kNoSpan));
       f->body = Block(Nodes(std::make_unique<ReturnNode>(std::make_unique<BoolNode>(0, kNoSpan), 0, kNoSpan)));
       cls->functions.push_back(std::move(f));
       return cls;
     },
     0, "class C : A, B\n{\nint n;\nstatic bool F(ref Door p, float q)\n{\n  return false;\n}\n\n}\n"},
    {"function result from its signature",
     [] {
       auto f = std::make_unique<FunctionDef>(kNoSpan);
       f->name = "G";
       f->isVirtual = 1;
       f->isOverride = 1;
       f->returnType = bpType::FromKind(ETypeKind::Bool);
       // The last signature argument is the result and wins over returnType: the text says string,
       // not bool. The int before it does not print, since the parameter list is taken from
       // params, which is empty.
       f->signature = bpType::WithTwoArguments(ETypeKind::MemFuncPtr, bpType::FromKind(ETypeKind::Int),
                                               bpType::FromKind(ETypeKind::String));
       f->body = Block({});
       return f;
     },
     2, "virtual override string G()\n  {\n  }\n"},
    {"variable definition in its block line",
     [] {
       // The semicolon and line break come from the block; the next row prints a definition on its
       // own and has neither.
       return Block(
           Nodes(std::make_unique<VarDefNode>(Owned(bpType::FromKind(ETypeKind::Int)), "x", Int(1), kNoSpan, 0)));
     },
     0, "int x = 1;\n"},
    {"inferred variable", [] { return std::make_unique<VarDefNode>(nullptr, "v", Var("w"), kNoSpan, 0); }, 0,
     "var v = w"},
    {"member variable with and without value",
     [] {
       // The empty line before the closing brace is there even though this class has no functions.
       auto cls = std::make_unique<ClassDef>(TokenSpan{0, 1});
       cls->name = "V";
       auto x = std::make_unique<VariableDef>("x", Owned(bpType::FromKind(ETypeKind::Int)), 0);
       x->initialValue = Int(2);
       cls->variables.push_back(std::move(x));
       cls->variables.push_back(std::make_unique<VariableDef>("y", Owned(bpType::FromKind(ETypeKind::Long)), 0));
       return cls;
     },
     0, "class V\n{\nint x = 2;\nlong y;\n\n}\n"},
    {"is as a variable definition",
     [] { return std::make_unique<IsNode>(Owned(bpType::ObjectType("Door", 0)), "d", Var("o"), kNoSpan); }, 0,
     "Door d = o"},
    {"float by %g", [] { return std::make_unique<FloatNode>(1.5f, kNoSpan); }, 0, "1.5"},
    // The engine's "%g" truncates its digits: 0.25 (0.2499... in binary) prints so.
    {"double by %g", [] { return std::make_unique<DoubleNode>(0.25, kNoSpan); }, 0, "0.24"},
    {"whole double by %g", [] { return std::make_unique<DoubleNode>(-3.0, kNoSpan); }, 0, "-3.0"},
    {"int by %d", [] { return Int(-42); }, 0, "-42"},
    {"long by %lld", [] { return std::make_unique<Int64Node>(-(int64_t{1} << 40), kNoSpan); }, 0, "-1099511627776"},
    {"char unescaped", [] { return std::make_unique<CharNode>(u'\'', kNoSpan); }, 0, "'''"},
    {"bool", [] { return std::make_unique<BoolNode>(1, kNoSpan); }, 0, "true"},
    {"null", [] { return std::make_unique<NullNode>(kNoSpan); }, 0, "null"},
    {"member access and index",
     [] {
       // The last argument chooses the form. With 1 the string operand prints bare after a dot,
       // with 0 the operand goes in brackets, so the nested pair gives "a.b[0]".
       return std::make_unique<IndexNode>(std::make_unique<IndexNode>(Var("a"), Str("b"), kNoSpan, 1), Int(0), kNoSpan,
                                          0);
     },
     0, "a.b[0]"},
    {"new without reference mark, initialisers hinted",
     [] {
       auto create = std::make_unique<NewNode>(kNoSpan);
       // The same 1 that prints "ref" for a parameter is left out after "new".
       create->type = bpType::ObjectType("Door", 1);
       create->args = Nodes(Int(1), Int(2));
       // An initialiser's name and value do not reach the text; "{ ...}" only shows that there are
       // some.
       create->initializers.push_back({"x", Int(3), nullptr});
       return create;
     },
     0, "new Door(1, 2){ ...}"},
    {"array and map literals",
     [] {
       auto map = std::make_unique<MapConstructor>();
       // Keys and values pair by position. Unlike a null call argument, a null key keeps its
       // place: the second entry prints as " : 2" with nothing before the colon.
       map->keys = Nodes(Str("k"), std::unique_ptr<INode>());
       map->values = Nodes(std::make_unique<NullNode>(kNoSpan), Int(2));
       auto array = std::make_unique<ArrayConstructor>();
       array->elements = Nodes(Int(1), std::move(map));
       return array;
     },
     0, "[1, [\"k\" : null,  : 2]]"},
    {"ternary, optional and default",
     [] {
       auto ternary = std::make_unique<TernaryNode>();
       ternary->condition = Var("c");
       ternary->thenValue = Int(1);
       auto opt = std::make_unique<OptNode>();
       opt->value = Var("o");
       auto def = std::make_unique<DefaultNode>();
       def->type = bpType::WithArgument(ETypeKind::Array, bpType::FromKind(ETypeKind::Int));
       opt->fallback = std::move(def);
       // The optional sits inside the else value and prints without parentheses, so the text alone
       // relies on operator precedence to show the nesting.
       ternary->elseValue = std::move(opt);
       return ternary;
     },
     0, "c ? 1 : o ?? default(int[])"},
    {"lambda with captures and parameters",
     [] {
       auto lambda = std::make_unique<FunctionNode>(kNoSpan);
       lambda->captures.push_back(std::make_unique<bpCapture>("self", 0, 0, kNoSpan));
       // Captures print by name alone; the reference mode 2, which is kWeak, does not show.
       lambda->captures.push_back(std::make_unique<bpCapture>("other", 1, 2, kNoSpan));
       lambda->params.push_back(std::make_unique<bpParam>("x", bpType::FromKind(ETypeKind::Int), kNoSpan));
       // The body starts on the line of the opening brace, but its statement still ends with a
       // line break, which puts the closing brace on the next line.
       lambda->body = Block(Nodes(std::make_unique<ReturnNode>(Var("x"), 0, kNoSpan)));
       return lambda;
     },
     0, "[self, other] (int x) { return x;\n}"},
    {"kinds without a form",
     [] {
       auto field = std::make_unique<FieldDef>();
       // The name is set so that the empty result shows the kind prints nothing, not merely that
       // there was nothing to print.
       field->name = "P";
       return field;
     },
     0, ""},
};

class OsselPrint : public testing::TestWithParam<TPrintRow> {};

TEST_P(OsselPrint, PrintsTheExactText) {
  const TPrintRow& row = GetParam();
  std::unique_ptr<INode> node = row.make();
  EXPECT_EQ(node->PrintSource(row.indentation), row.text);
}

// Test names may hold only letters, digits and underscores, so other characters become
// underscores: "int by %d" turns into int_by__d. Names must also be unique, so two rows may not
// differ in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Rows, OsselPrint, testing::ValuesIn(kRows), [](const auto& info) {
  std::string name;
  for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
});

TEST(OsselPrintLowered, LambdaGivenToItsClosureClassShowsCallsFirstStatement) {
  // The lambda gets only this object's address. Declared first, the class is destroyed after the
  // lambda that points to it.
  ClassDef closure(TokenSpan{0, 1});
  auto call = std::make_unique<FunctionDef>(kNoSpan);
  call->name = "Call";
  // The second statement is there to be left out: the expected text holds just the return, with no
  // semicolon or line break after it.
  call->body = Block(Nodes(std::make_unique<ReturnNode>(Int(5), 0, kNoSpan), Assign("x", Int(1))));
  closure.functions.push_back(std::move(call));
  FunctionNode lambda(kNoSpan);
  lambda.closureClass = &closure;
  EXPECT_EQ(lambda.PrintSource(0), "{ return 5}");
}

// A stand-in for the run time's type records: one object, one record.
struct TFakeRecords final : IObjectTypeRecords {
  const void* object = nullptr;
  ObjectTypeFields fields;
  // Answers for the one registered address. For another it returns false and leaves out untouched,
  // as for an object without a record.
  bool ReadTypeFields(const void* o, ObjectTypeFields& out) const override {
    if (o != object) return false;
    out = fields;
    return true;
  }
};

TEST(OsselObjectText, NamesTheClassAndTheLowAddressBits) {
  TFakeRecords records;
  // The fake's object is still null here, so a lookup of null would succeed; the text must be the
  // word null all the same, not a class name or address digits.
  EXPECT_EQ(ObjectReferenceText(nullptr, records), "{object:null}");
  ClassDef door(TokenSpan{0, 1});
  door.name = "Door";
  alignas(16) static uint8_t object[16];
  records.object = object;
  char hex[16];
  // The cast keeps the low 32 bits, so an address 0x7f1234567890 gives "34567890". That is at most
  // eight digits and the terminator, which fits the buffer.
  std::snprintf(hex, sizeof hex, "%x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)));
  records.fields = {0, &door};
  EXPECT_EQ(ObjectReferenceText(object, records), std::string("{Door:") + hex + "}");
  // 99 and 100 stand on either side of the limit: up to 99 the class is named, while at 100 the
  // text falls back to "object" although the class pointer is still set.
  records.fields = {99, &door};
  EXPECT_EQ(ObjectReferenceText(object, records), std::string("{Door:") + hex + "}");
  records.fields = {100, &door};
  EXPECT_EQ(ObjectReferenceText(object, records), std::string("{object:") + hex + "}");
  // The first field is back in the accepted range, so the fallback here is due to the null class
  // alone.
  records.fields = {0, nullptr};
  EXPECT_EQ(ObjectReferenceText(object, records), std::string("{object:") + hex + "}");
  records.object = nullptr;  // no record at all
  EXPECT_EQ(ObjectReferenceText(object, records), std::string("{object:") + hex + "}");
}

}  // namespace
