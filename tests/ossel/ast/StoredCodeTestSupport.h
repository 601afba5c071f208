// A module built in code that uses every node kind 0-43, for the stored-code
// tests and the benchmark.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ossel/ast/Nodes.h"

// Builds a syntax tree by hand, with no parser involved. Small helpers wrap nodes and lists,
// EveryStatement assembles one statement block from them, and MakeEveryKindModule puts such a
// block into every generated Run method of a single class, then adds an extension and an
// enumeration. The struct owns the tree through its two vectors. The link methods return raw
// pointers in the vectors' order, which are valid only while the module still holds those
// elements; moving the module keeps them valid, as the nodes stay where they are on the heap.
struct TEveryKindModule {
  std::vector<std::unique_ptr<INode>> definitions;  // an extension and an enumeration
  std::vector<std::unique_ptr<ClassDef>> classes;
  std::vector<INode*> DefinitionLinks() const {
    std::vector<INode*> links;
    for (const auto& d : definitions) links.push_back(d.get());
    return links;
  }
  std::vector<ClassDef*> ClassLinks() const {
    std::vector<ClassDef*> links;
    for (const auto& c : classes) links.push_back(c.get());
    return links;
  }
};

// The list comes in by value because its nodes cannot be copied: callers move a list in, or pass
// {} for a block without statements.
inline std::unique_ptr<BlockNode> Block(NodeList<> statements) {
  auto block = std::make_unique<BlockNode>();
  block->statements = std::move(statements);
  return block;
}

// A braced list would have to copy its unique_ptr elements, so the nodes are pushed one at a time
// instead. The comma fold runs from left to right, which keeps the list in argument order, and the
// pointers may be of different node types.
template <typename... N>
NodeList<> Nodes(std::unique_ptr<N>... nodes) {
  NodeList<> list;
  (list.push_back(std::move(nodes)), ...);
  return list;
}

inline std::unique_ptr<VarNode> Var(const std::string& name) { return std::make_unique<VarNode>(name, kNoSpan, 0); }
inline std::unique_ptr<IntNode> Int(int32_t v) { return std::make_unique<IntNode>(v, kNoSpan); }

// The body of a function whose statements hold the expression and statement kinds.
inline std::unique_ptr<BlockNode> EveryStatement(const std::string& suffix) {
  NodeList<> s;
  // The suffix keeps the blocks apart: with suffix "3" this text is "head3" and the anonymous
  // class further down is "Anon3".
  auto text = std::make_unique<StringNode>("head" + suffix, kNoSpan);
  text->isWide = 1;
  text->EditInterpolation().parts = Nodes(std::make_unique<StringNode>("a", kNoSpan), Var("n"));
  // Formats pair with parts by index: the literal "a" has none, the variable n has "0.00". Both
  // lists must have the same length.
  text->EditInterpolation().formats = {"", "0.00"};
  s.push_back(std::make_unique<VarDefNode>(std::make_unique<bpType>(bpType::FromKind(ETypeKind::String)), "t",
                                           std::move(text), kNoSpan, 1));
  // The callee obj.Make carries two type arguments, a plain kind and a named object type, and is
  // filled in before it is moved into the call.
  auto member = std::make_unique<IndexNode>(Var("obj"), std::make_unique<StringNode>("Make", kNoSpan), kNoSpan, 1);
  member->EditTypeArguments() = {bpType::FromKind(ETypeKind::Int), bpType::ObjectType("Foo", 1)};
  member->storedIsRef = 1;
  // The arguments cover the remaining number kinds. -(1 << 40) is -1099511627776, too large for 32
  // bits, while 1.5 and 2.25 are exact in binary, so they can be compared without rounding.
  s.push_back(std::make_unique<FunctionCallNode>(
      std::move(member),
      Nodes(std::make_unique<CharNode>(65, kNoSpan), std::make_unique<FloatNode>(1.5f, kNoSpan),
            std::make_unique<DoubleNode>(2.25, kNoSpan), std::make_unique<Int64Node>(-(int64_t{1} << 40), kNoSpan)),
      kNoSpan));
  auto lambda = std::make_unique<FunctionNode>(kNoSpan);
  lambda->returnType = bpType::FromKind(ETypeKind::Bool);
  lambda->params.push_back(std::make_unique<bpParam>("x", bpType::FromKind(ETypeKind::Int), kNoSpan));
  lambda->captures.push_back(std::make_unique<bpCapture>("self", 1, 2, kNoSpan));
  lambda->body = Block(Nodes(std::make_unique<ReturnNode>(std::make_unique<BoolNode>(1, kNoSpan), 0, kNoSpan)));
  s.push_back(std::make_unique<AssignNode>(Var("f"), std::move(lambda), kNoSpan));
  // Labels and bodies pair by index: 1 and 2 share the body with the break, 3 has an empty body.
  // The default block is kept apart from both lists.
  auto sw = std::make_unique<SwitchNode>();
  sw->subject = Var("k");
  sw->caseLabels.push_back(Nodes(Int(1), Int(2)));
  sw->caseLabels.push_back(Nodes(Int(3)));
  sw->caseBodies = Nodes(Block(Nodes(std::make_unique<BreakNode>(kNoSpan))), Block({}));
  sw->defaultBlock = Block(Nodes(std::make_unique<ContinueNode>(kNoSpan)));
  s.push_back(std::move(sw));
  auto map = std::make_unique<MapConstructor>();
  map->keys = Nodes(std::make_unique<StringNode>("k", kNoSpan));
  map->values = Nodes(std::make_unique<NullNode>(kNoSpan));
  // The map becomes the second element of the array, so its keys and values must be set before
  // this move.
  auto array = std::make_unique<ArrayConstructor>();
  array->elements = Nodes(Int(1), std::move(map));
  s.push_back(std::make_unique<AssignNode>(Var("a"), std::move(array), kNoSpan));
  auto loop = std::make_unique<WhileNode>();
  loop->condition = std::make_unique<BoolNode>(0, kNoSpan);
  loop->body = Block({});
  loop->isDoWhile = 1;
  s.push_back(std::move(loop));
  // Two branches, as a missing else (null) and an empty else block are different trees.
  s.push_back(std::make_unique<BranchNode>(Var("c"), Block({}), nullptr, kNoSpan));
  s.push_back(std::make_unique<BranchNode>(Var("c"), Block({}), Block({}), kNoSpan));
  // With the exclusive form the range 0 to 10 stands for 0 up to 9.
  auto range = std::make_unique<RangeNode>();
  range->form = RangeNode::kExclusive;
  range->start = Int(0);
  range->end = Int(10);
  auto each = std::make_unique<ForeachNode>();
  each->name = "i";
  each->collection = std::move(range);
  each->body = Block({});
  s.push_back(std::move(each));
  s.push_back(std::make_unique<ForNode>(Nodes(Int(0)), Var("c"), Var("step"), Block({}), kNoSpan));
  s.push_back(std::make_unique<AssignNode>(Var("l"), std::make_unique<LocalNode>(), kNoSpan));
  auto create = std::make_unique<NewNode>(kNoSpan);
  create->type = bpType::ObjectType("Foo", 0);
  create->args = Nodes(Int(7));
  create->initializers.push_back({"x", Int(1), nullptr});
  s.push_back(std::make_unique<AssignNode>(Var("n"), std::move(create), kNoSpan));
  s.push_back(
      std::make_unique<IsNode>(std::make_unique<bpType>(bpType::ObjectType("Foo", 0)), "foo", Var("o"), kNoSpan));
  s.push_back(std::make_unique<AsNode>(std::make_unique<bpType>(bpType::ObjectType("Bar", 0)), "", Var("o"), kNoSpan));
  auto ternary = std::make_unique<TernaryNode>();
  ternary->condition = Var("c");
  ternary->thenValue = Int(1);
  ternary->elseValue = Int(2);
  s.push_back(std::make_unique<AssignNode>(Var("t"), std::move(ternary), kNoSpan));
  auto anon = std::make_unique<NewClassNode>();
  anon->classDef = new ClassDef(TokenSpan{0, 1});
  anon->classDef->name = "Anon" + suffix;
  anon->classDef->baseNames = {"object"};
  anon->args = Nodes(Int(5));
  // The anonymous class creation goes in as the value with null as the fallback. It is moved here,
  // so its class and arguments have to be complete by now.
  auto opt = std::make_unique<OptNode>();
  opt->value = std::move(anon);
  opt->fallback = std::make_unique<NullNode>(kNoSpan);
  s.push_back(std::make_unique<AssignNode>(Var("o"), std::move(opt), kNoSpan));
  auto def = std::make_unique<DefaultNode>();
  def->type = bpType::WithArgument(ETypeKind::Array, bpType::FromKind(ETypeKind::Long));
  s.push_back(std::make_unique<ReturnNode>(std::move(def), 1, kNoSpan));
  return Block(std::move(s));
}

// functionCount sets the size of the module: 3 gives Run0, Run1 and Run2, each with a full
// statement block of its own. With 0 or less there is no Run method, and the node kinds that occur
// just in those blocks are absent.
inline TEveryKindModule MakeEveryKindModule(int functionCount = 1) {
  TEveryKindModule module;
  auto cls = std::make_unique<ClassDef>(TokenSpan{0, 100});
  cls->name = "Everything";
  cls->isSealed = 1;
  cls->baseNames = {"Base", "IFace"};
  cls->templateParams = {"T"};
  auto method =
      std::make_unique<IFunctionDef>("Fill", bpType::FromKind(ETypeKind::Void), bpType::FromKind(ETypeKind::Int));
  method->params.push_back(std::make_unique<bpParam>("count", bpType::FromKind(ETypeKind::Int), kNoSpan));
  cls->interfaceMethods.push_back(std::move(method));
  auto property = std::make_unique<FieldDef>();
  property->name = "Size";
  property->type = bpType::FromKind(ETypeKind::Int);
  property->isVirtual = 1;
  property->getter = std::make_unique<FunctionDef>(kNoSpan);
  property->getter->name = "Size_get";
  property->getter->body = Block(Nodes(std::make_unique<ReturnNode>(Int(3), 0, kNoSpan)));
  cls->properties.push_back(std::move(property));
  auto variable = std::make_unique<VariableDef>("count", std::make_unique<bpType>(bpType::FromKind(ETypeKind::Int)), 0);
  variable->initialValue = Int(4);
  variable->isStatic = 1;
  variable->isOutlet = 1;
  variable->refMode = 2;
  cls->variables.push_back(std::move(variable));
  // The null type stands beside the typed variable above, so both the present and the absent type
  // occur.
  cls->variables.push_back(std::make_unique<VariableDef>("inferred", nullptr, 0));
  for (int i = 0; i < functionCount; ++i) {
    auto function = std::make_unique<FunctionDef>(kNoSpan);
    function->name = "Run" + std::to_string(i);
    function->isVirtual = 1;
    function->isStatic = 0;
    function->params.push_back(std::make_unique<bpParam>("k", bpType::FromKind(ETypeKind::Int), kNoSpan));
    function->templateParams = {"U"};
    function->returnType = bpType::FromKind(ETypeKind::Void);
    function->body = EveryStatement(std::to_string(i));
    cls->functions.push_back(std::move(function));
  }
  // The constructor and destructor are given the class's raw address. It still holds after the
  // class moves into the module, because moving a unique_ptr leaves the object in place.
  auto constructor = std::make_unique<FunctionDef>(cls.get(), FunctionDef::kConstructor);
  constructor->initializers.push_back({"count", Nodes(Int(9))});
  constructor->body = Block({});
  cls->constructors = std::make_unique<OverloadNode>(std::move(constructor));
  cls->destructor = std::make_unique<FunctionDef>(cls.get(), FunctionDef::kDestructor);
  // cls is null from here on, so whatever needs the class has to come before this line.
  module.classes.push_back(std::move(cls));

  auto extension = std::make_unique<ExtensionDef>();
  extension->typeName = "int";
  auto twice = std::make_unique<FunctionDef>(kNoSpan);
  twice->name = "Twice";
  twice->isStatic = 1;
  extension->members.push_back(std::move(twice));
  module.definitions.push_back(std::move(extension));
  auto colors = std::make_unique<EnumDef>();
  colors->name = "Color";
  colors->AddEntry("Red", 0);
  // The negative value makes an entry whose sign has to be kept.
  colors->AddEntry("Blue", -4);
  module.definitions.push_back(std::move(colors));
  return module;
}
