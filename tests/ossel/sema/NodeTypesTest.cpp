// The static type of the node classes whose type comes from resolution.
#include <gtest/gtest.h>

#include <memory>

#include "ossel/ast/Definitions.h"
#include "ossel/ast/Nodes.h"

TEST(OsselSemaNodeTypes, CallsTakeTheCalleesResultOrTheConstruction) {
  FunctionCallNode call;
  EXPECT_TRUE(call.GetType().IsEmpty());  // no callee type yet: void
  // The last type argument is the result: with Int as parameter and String last, the call's type
  // is String.
  call.SetCalleeType(ResolvedTypeRef(bpType::WithTwoArguments(ETypeKind::FuncPtr, bpType::FromKind(ETypeKind::Int),
                                                               bpType::FromKind(ETypeKind::String))));
  EXPECT_EQ(call.GetType().kind, ETypeKind::String);
  // From here the constructed type answers instead of the String result set above.
  call.MakeConstruction(bpType::ObjectType("Foo", 0));
  EXPECT_EQ(call.GetType().name, "Foo");
}

// Each step adds a source of the type without removing the earlier ones, so the order of the steps
// shows the precedence: the definition's Double gives way to the name's own Bool, that to the
// rewrite's Long, and that to the Closure of the rewrite's method.
TEST(OsselSemaNodeTypes, NamesTakeTheirRewriteOrTheirDefinition) {
  VarDefNode definition;
  definition.type = std::make_unique<bpType>(bpType::FromKind(ETypeKind::Double));
  VarNode name;
  EXPECT_TRUE(name.GetType().IsEmpty());  // unbound
  name.declaration = &definition;
  EXPECT_EQ(name.GetType().kind, ETypeKind::Double);
  name.EditTarget().type = ResolvedTypeRef(bpType::FromKind(ETypeKind::Bool));  // resolved: its own type
  EXPECT_EQ(name.GetType().kind, ETypeKind::Bool);
  name.EditRewrite() = std::make_unique<IndexNode>();
  name.Rewrite()->SetAccessType(ResolvedTypeRef(bpType::FromKind(ETypeKind::Long)));
  EXPECT_EQ(name.GetType().kind, ETypeKind::Long);
  name.Rewrite()->EditResolution().methodRef = std::make_unique<FunctionNode>();
  name.Rewrite()->EditResolution().methodRef->type = bpType::FromKind(ETypeKind::Closure);
  EXPECT_EQ(name.GetType().kind, ETypeKind::Closure);
}

TEST(OsselSemaNodeTypes, OperatorsAndDefinitions) {
  TernaryNode choice;
  EXPECT_TRUE(choice.GetType().IsEmpty());
  // The alternatives differ in type, Char against Int, so the check can tell which one was used.
  choice.thenValue = std::make_unique<CharNode>(1u, kNoSpan);
  choice.elseValue = std::make_unique<IntNode>(1, kNoSpan);
  EXPECT_EQ(choice.GetType().kind, ETypeKind::Char);  // the first alternative
  OptNode opt;
  opt.value = std::make_unique<NullNode>();
  EXPECT_EQ(opt.GetType().name, "null");
  EXPECT_EQ(RangeNode().GetType().kind, ETypeKind::Range);
  LocalNode local;
  EXPECT_TRUE(local.GetType().IsEmpty());
  // Int is the function's result; its own type is a member function pointer, so the two must not
  // be confused.
  FunctionDef function("f", bpType::FromKind(ETypeKind::Int));
  EXPECT_EQ(function.GetType().kind, ETypeKind::MemFuncPtr);
  OverloadNode overloads;
  overloads.chosenType = bpType::FromKind(ETypeKind::FuncPtr);
  EXPECT_EQ(overloads.GetType().kind, ETypeKind::FuncPtr);
  FieldDef property("p", bpType::FromKind(ETypeKind::Float), nullptr, nullptr, 1);
  EXPECT_EQ(property.GetType().kind, ETypeKind::Float);
  // The cast's type is the target type given here, so GetType answers Foo although the third
  // argument is null.
  AsNode cast(std::make_unique<bpType>(bpType::ObjectType("Foo", 0)), "", nullptr, kNoSpan);
  EXPECT_EQ(cast.GetType().name, "Foo");
}
