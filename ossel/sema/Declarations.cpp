/*
 * Turns parsed classes, types and functions into declared ones, which later passes can look up by
 * name, signature and slot number. ResolveDeclarations takes a class through the steps in a fixed
 * order: accessors, field types and signatures, then bases, implicit constructors and interfaces,
 * then the base class, and last slots, member table and type records, which build on the base's
 * numbers. ResolveType fills in a type in place and may make classes on the way (generic
 * instances, closures, arrays). A made class that involves a class of the scope is kept by the
 * scope, another one by the process. ResolveVariables comes after the declarations and infers
 * missing field types from initial values.
 */
#include "ossel/sema/Declarations.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "foundation/ProcessWide.h"
#include "ossel/ast/Definitions.h"
#include "ossel/ast/GlobalTables.h"
#include "ossel/ast/Nodes.h"
#include "ossel/ast/Type.h"
#include "ossel/sema/CompileScope.h"
#include "ossel/sema/CoreTypes.h"
#include "ossel/sema/ProgramTables.h"
#include "ossel/sema/Resolution.h"
#include "ossel/sema/TypeAnalysis.h"
#include "ossel/sema/TypeRecords.h"

namespace {

// The format with its one "%s" replaced by the name.
std::string With(std::string_view format, std::string_view name) {
  std::string text(format);
  const size_t at = text.find("%s");
  // A format without "%s" comes back unchanged and the name is dropped. The name goes in as plain
  // text, so a percent sign in it has no effect.
  if (at != std::string::npos) text.replace(at, 2, name);
  return text;
}

// Classes made for the global table (instances of global generic classes,
// arrays and closures of global classes): they live until the process ends.
struct MadeGlobalClasses {
  NodeList<ClassDef> classes;
};

// The list owns the class from here on; the tables and types hold the plain pointer that is
// returned.
ClassDef* Adopt(NodeList<ClassDef>& owner, std::unique_ptr<ClassDef> cls) {
  owner.push_back(std::move(cls));
  return owner.back().get();
}

// The global counterpart of `scope.madeClasses`: GlobalClassTable holds plain pointers, so a class
// made for it needs this owner.
NodeList<ClassDef>& GlobalOwner() { return TProcessWide<MadeGlobalClasses>::Instance().classes; }

// The table answers with a pointer to its entry; this flattens "no entry" to a null class.
ClassDef* Lookup(const ClassMap& table, std::string_view name) {
  ClassDef* const* found = table.Lookup(name);
  return found ? *found : nullptr;
}

enum class EFoundIn { Nowhere, Scope, Global, Game };

// The order of the tables decides: a class of the scope hides a global one of the same name, and a
// global one hides a game class. `where` is set on each path, also when nothing is found, so
// callers may leave it uninitialized.
ClassDef* FindClass(CompileScope& scope, std::string_view name, EFoundIn& where) {
  if (ClassDef* cls = Lookup(scope.classes, name)) {
    where = EFoundIn::Scope;
    return cls;
  }
  if (ClassDef* cls = Lookup(GlobalClassTable(), name)) {
    where = EFoundIn::Global;
    return cls;
  }
  if (ClassDef* cls = Lookup(GameClassTable(), name)) {
    where = EFoundIn::Game;
    return cls;
  }
  where = EFoundIn::Nowhere;
  return nullptr;
}

// The class is already filled in, so the type is usable before the class can be found by name in a
// table.
bpType ObjectTypeOf(const ClassDef& cls) {
  bpType type = bpType::ObjectType(cls.name, 0);
  type.classDef = const_cast<ClassDef*>(&cls);
  if (cls.isStruct) type.kind = ETypeKind::Struct;
  return type;
}

// A signature's last argument is its result, so the loop stops one short: of {Foo, int, bool} it
// compares Foo and int. Writing `i + 1 < size` rather than `i < size - 1` keeps an empty list from
// wrapping around.
bool EqualsIgnoringResult(const bpType& a, const bpType& b) {
  if (a.kind != b.kind || a.arguments.size() != b.arguments.size()) return false;
  if (a.arguments.size() == 1) return true;
  for (size_t i = 0; i + 1 < a.arguments.size(); ++i) {
    if (!a.arguments[i].Equals(b.arguments[i])) return false;
  }
  return true;
}

// Whether a class (or the classes its type names) is one of the scope's, so
// that classes derived from it belong to the scope.
bool RefersToScope(const bpType& type, CompileScope& scope) {
  // The pointers are compared and not just the names: a global class that shares its name with one
  // of the scope's does not count. A type whose class is not filled in yet can count only through
  // its arguments, so resolve the type first.
  if (type.classDef) {
    if (ClassDef* const* found = scope.classes.Lookup(type.classDef->name); found && *found == type.classDef) {
      return true;
    }
  }
  for (const bpType& argument : type.arguments) {
    if (RefersToScope(argument, scope)) return true;
  }
  return false;
}

// Builds the tree of `receiver.member`. It takes over the receiver node, so each use needs a fresh
// one.
std::unique_ptr<IndexNode> Member(std::unique_ptr<INode> receiver, const std::string& member) {
  return std::make_unique<IndexNode>(std::move(receiver), std::make_unique<StringNode>(member, kNoSpan), kNoSpan, 1);
}

// The order matters for a class with both flags: unmanaged is tested last, so the type ends as
// Native and not as Struct.
void TakeClass(bpType& type, ClassDef* cls) {
  type.classDef = cls;
  if (cls->isStruct) type.kind = ETypeKind::Struct;
  if (cls->isUnmanaged) type.kind = ETypeKind::Native;
}

// How deep the type's arguments nest: 1 for L<int>, 2 for L<L<int>>.
int32_t ArgumentNesting(const bpType& type) {
  if (type.arguments.empty()) return 0;
  int32_t deepest = 0;
  for (const bpType& argument : type.arguments) deepest = std::max(deepest, ArgumentNesting(argument));
  return deepest + 1;
}

// The generic class cloned for the type's arguments, registered under the
// full name in the table it was found in, then declared. The depth counts
// the instances being declared inside each other and the nesting of the
// type's own arguments: a struct's members are declared again after its
// class is left (its assignment), where only the name still shows how deep
// "L<L<T>>" inside "L<T>" has gone.
ClassDef* Instantiate(const ClassDef& generic, bpType& type, const std::string& fullName, ClassMap& table,
                      NodeList<ClassDef>& owner, CompileScope& scope, INode* node) {
  // Outside any class the count starts at 1. Inside an instance of depth 2, a type such as L<int>
  // gets max(3, 1) = 3, while L<L<L<L<int>>>> gets max(3, 4) = 4.
  const int32_t enclosing = scope.classStack.empty() ? 1 : scope.classStack.back()->instanceDepth + 1;
  const int32_t depth = std::max(enclosing, ArgumentNesting(type));
  if (depth > kMaxInstanceDepth) {
    scope.AddError(node, "template nesting too deep");
    return nullptr;
  }
  const std::vector<std::string> parameters(generic.templateParams.begin(), generic.templateParams.end());
  auto cls = CloneClassMembers(generic, parameters, type.arguments.ToVector());
  cls->name = fullName;
  // Must be cleared: ResolveDeclarations and ResolveVariables leave a class with template
  // parameters alone, so the instance would stay undeclared.
  cls->templateParams.clear();
  cls->instanceDepth = depth;
  ClassDef* instance = Adopt(owner, std::move(cls));
  // Entered before its members are declared: a field of a scope generic's instance Node<int> that
  // is itself a Node<int> then finds this entry by its full name instead of cloning the class
  // again.
  table.At(fullName) = instance;
  // Instances met while this one is declared see the declaration phase too, so they skip the
  // ResolveClass below and get their declarations only. The caller's phase is put back afterwards.
  const int32_t phase = scope.phase;
  scope.phase = CompileScope::kDeclarationPhase;
  ResolveDeclarations(*instance, scope);
  ResolveVariables(*instance, scope);
  scope.phase = phase;
  // Once bodies are being resolved, a new instance has to catch up at once; in an earlier phase
  // its bodies are left alone here.
  if (phase == CompileScope::kBodyPhase) ResolveClass(*instance, scope);
  return instance;
}

// Resolves the i-th argument of a type, writing it back only when the
// resolution changed it: arguments resolved already stay shared with the
// copies of the type (a signature copied into each of its calls).
bool ResolveTypeArgument(TypeArgumentList& arguments, size_t i, CompileScope& scope, INode* node) {
  // Reads go through this const reference and only the write below uses the mutable list, so that
  // a list which needs no change stays shared.
  const TypeArgumentList& held = arguments;
  bpType argument = held[i];
  const bool resolved = ResolveType(argument, scope, node);
  const bpType& before = held[i];
  // Nested arguments are compared by their shared block, not one by one: if something deep inside
  // was written, that list has a block of its own, and the change is carried up level by level.
  if (argument.kind != before.kind || argument.isRef != before.isRef || argument.classDef != before.classDef ||
      argument.record != before.record || argument.name != before.name ||
      !argument.arguments.SharesBlockWith(before.arguments)) {
    arguments[i] = std::move(argument);
  }
  return resolved;
}

// A name without arguments is a class or, failing that, an enum. A name with arguments is an
// instance of a generic class, looked up under its full name and made at first use.
bool ResolveObjectType(bpType& type, CompileScope& scope, INode* node) {
  if (type.arguments.empty()) {
    EFoundIn where;
    if (ClassDef* cls = FindClass(scope, type.name, where)) {
      TakeClass(type, cls);
      return true;
    }
    // The type came in as an object, since a bare name does not tell a class from an enum. Here
    // its kind changes to Enum, and the scope's enums go before the global ones.
    EnumDef* const* enumeration = scope.enumerations.Lookup(type.name);
    if (!enumeration) enumeration = GlobalEnumTable().Lookup(type.name);
    if (enumeration) {
      type.kind = ETypeKind::Enum;
      type.record = *enumeration;
      type.classDef = EnumValueClass();
      return true;
    }
    scope.AddError(node, With("can't resolve %s", type.name));
    return false;
  }
  // The arguments come first because RefersToScope reads their classes to decide where the
  // instance belongs. One that fails ends the whole type.
  for (size_t i = 0; i < type.arguments.size(); ++i) {
    if (!ResolveTypeArgument(type.arguments, i, scope, node)) return false;
  }
  const std::string fullName = type.GetName(true);
  ClassMap* table = &scope.classes;
  // A generic of the scope hides a global one of the same name. Unlike the path for plain names,
  // this one does not search the game classes.
  ClassDef* generic = Lookup(scope.classes, type.name);
  if (!generic) {
    if (ClassDef* existing = Lookup(GlobalClassTable(), fullName)) {
      TakeClass(type, existing);
      return true;
    }
    generic = Lookup(GlobalClassTable(), type.name);
    if (!generic) {
      scope.AddError(node, With("can't resolve %s", fullName));
      return false;
    }
    table = &GlobalClassTable();
  }
  // For example, Map<int> for a Map with two parameters stops here; the cloning below pairs
  // parameters with arguments by position.
  if (generic->templateParams.size() != type.arguments.size()) {
    scope.AddError(node, "template arguments count mismatch");
    return false;
  }
  ClassDef* instance = Lookup(*table, fullName);
  if (!instance) {
    // An instance of a global generic over scope classes belongs to the scope.
    const bool scoped = table == &scope.classes || RefersToScope(type, scope);
    instance = Instantiate(*generic, type, fullName, scoped ? scope.classes : GlobalClassTable(),
                           scoped ? scope.madeClasses : GlobalOwner(), scope, node);
    if (!instance) return false;
  }
  TakeClass(type, instance);
  return true;
}

// Function pointers need no more than their arguments resolved. A closure also gets a class, named
// after its full signature, so closures with equal signatures share one class per table.
bool ResolveFunctionType(bpType& type, CompileScope& scope, INode* node) {
  for (size_t i = 0; i < type.arguments.size(); ++i) {
    if (!ResolveTypeArgument(type.arguments, i, scope, node)) return false;
  }
  if (type.kind != ETypeKind::Closure) return true;
  const std::string fullName = type.GetName(true);
  const bool scoped = RefersToScope(type, scope);
  ClassMap& table = scoped ? scope.classes : GlobalClassTable();
  ClassDef* cls = Lookup(table, fullName);
  if (!cls) {
    auto made = std::make_unique<ClassDef>();
    made->name = fullName;
    // Being builtin keeps the class from getting a constructor set, a destructor and implicit
    // constructors from the declaration pass.
    made->isBuiltin = 1;
    // Set by hand, because ResolveBases gives the default base "object" only to classes that are
    // not builtin.
    made->baseClass = Lookup(GlobalClassTable(), "object");
    cls = Adopt(scoped ? scope.madeClasses : GlobalOwner(), std::move(made));
    ResolveDeclarations(*cls, scope);
    ResolveClass(*cls, scope);
    table.At(fullName) = cls;
  }
  type.classDef = cls;
  return true;
}

// Constructors go into the class's overload set, all others into its function list. The class
// takes the function over; the returned pointer is for filling in parameters and body before
// ResolveSignature is called.
FunctionDef* MakeFunction(ClassDef& cls, std::string name, int32_t special) {
  auto function = std::make_unique<FunctionDef>(&cls, special);
  function->name = std::move(name);
  FunctionDef* made = function.get();
  if (special == FunctionDef::kConstructor) {
    if (!cls.constructors) cls.constructors = std::make_unique<OverloadNode>();
    cls.constructors->functions.push_back(std::move(function));
  } else {
    cls.functions.push_back(std::move(function));
  }
  return made;
}

void AddParam(FunctionDef& function, std::string name, bpType type) {
  function.params.push_back(std::make_unique<bpParam>(std::move(name), std::move(type), kNoSpan));
}

// Adds the entry `name(parameter)`: the field, or whatever the name stands for, is initialized
// from the parameter of that name.
void AddInitializer(FunctionDef& function, std::string name, const std::string& parameter) {
  FunctionInitializer entry;
  entry.name = std::move(name);
  entry.args.push_back(std::make_unique<VarNode>(parameter, kNoSpan, 0));
  function.initializers.push_back(std::move(entry));
}

// A class with a written constructor gets none here. With a base that has constructors, one is
// made that passes on the parameters of the base's first; otherwise an empty one is made, and for
// a struct also one that takes the fields. ResolveBases must have run, since `baseClass` picks the
// case.
void MakeImplicitConstructors(ClassDef& cls, CompileScope& scope) {
  if (cls.isBuiltin || cls.name.empty()) return;
  if (cls.constructors && !cls.constructors->functions.empty()) return;
  ClassDef* base = cls.baseClass;
  if (base && base->constructors && !base->constructors->functions.empty()) {
    const FunctionDef& first = *base->constructors->functions.front();
    FunctionDef* made = MakeFunction(cls, cls.name, FunctionDef::kConstructor);
    FunctionInitializer toBase;
    toBase.name = base->name;
    for (const auto& param : first.params) {
      // The receiver is left out because ResolveSignature puts this class's own "this" in front. A
      // base constructor (this, int a) and an outlet `label` give a constructor (a, label) that
      // runs Base(a) and label(label).
      if (param->name == "this") continue;
      AddParam(*made, param->name, param->type);
      toBase.args.push_back(std::make_unique<VarNode>(param->name, kNoSpan, 0));
    }
    made->initializers.push_back(std::move(toBase));
    for (const auto& variable : cls.variables) {
      if (!variable->isOutlet || !variable->type) continue;
      AddParam(*made, variable->name, *variable->type);
      AddInitializer(*made, variable->name, variable->name);
    }
    ResolveSignature(*made, scope);
    return;
  }
  ResolveSignature(*MakeFunction(cls, cls.name, FunctionDef::kConstructor), scope);
  // Only a struct without a base and with variables goes on. A struct with the fields x and y ends
  // up with two constructors, one without parameters and one taking (x, y) in the order of
  // declaration.
  if (base || !cls.isStruct || cls.variables.empty()) return;
  FunctionDef* fields = MakeFunction(cls, cls.name, FunctionDef::kConstructor);
  for (const auto& variable : cls.variables) {
    if (variable->isStatic) continue;  // not part of a value
    AddParam(*fields, variable->name, variable->type ? *variable->type : bpType());
    AddInitializer(*fields, variable->name, variable->name);
  }
  ResolveSignature(*fields, scope);
}

// A name of the base-and-interface list; each pass over the list reports
// a name it cannot find.
ClassDef* FindBaseName(ClassDef& cls, CompileScope& scope, const std::string& name, EFoundIn& where) {
  ClassDef* found = FindClass(scope, name, where);
  if (!found) scope.AddError(&cls, With("can't resolve %s", name));
  return found;
}

// Picks the base class out of the name list. Interfaces in the list are passed over here and
// collected by ResolveInterfaces, which needs the base to be known.
void ResolveBases(ClassDef& cls, CompileScope& scope) {
  for (const std::string& name : cls.baseNames) {
    EFoundIn where;
    ClassDef* found = FindBaseName(cls, scope, name, where);
    if (!found || found->isInterface) continue;
    // Naming the global class that is already set as the base is accepted. Another one is
    // reported, and so is a base found outside the global table when one is set already.
    if (cls.baseClass && (where != EFoundIn::Global || cls.baseClass != found)) {
      scope.AddError(&cls, "class already has a baseclass");
    }
    if (found->isSealed) scope.AddError(&cls, "superclass is sealed");
    cls.baseClass = found;
  }
  // A base chain that comes back to the class (B : A while A : B) is the
  // same fault as naming itself; every class of the chain was checked when
  // its base was set, so a cycle passes through this class.
  for (const ClassDef* c = cls.baseClass; c; c = c->baseClass) {
    if (c == &cls) {
      scope.AddError(&cls, "class can't be derived from itself");
      // Cutting the link ends the cycle for the later walks up the chain. The class then gets its
      // default base below like one that names none.
      cls.baseClass = nullptr;
      break;
    }
  }
  // Default bases: a written class gets "object" and an unmanaged builtin class or struct gets
  // "pobject". Other builtin classes and structs stay without a base.
  if (!cls.baseClass) {
    if (!cls.isBuiltin && !cls.isStruct) {
      cls.baseClass = Lookup(GlobalClassTable(), "object");
    } else if (cls.isUnmanaged) {
      cls.baseClass = Lookup(GlobalClassTable(), "pobject");
    }
    if (cls.baseClass == &cls) cls.baseClass = nullptr;  // the root classes themselves
  }
}

void ResolveInterfaces(ClassDef& cls, CompileScope& scope) {
  for (const std::string& name : cls.baseNames) {
    EFoundIn where;
    ClassDef* found = FindBaseName(cls, scope, name, where);
    if (!found || !found->isInterface) continue;
    // An interface of the scope that the base class already has is not listed a second time for
    // the derived class.
    if (where == EFoundIn::Scope && cls.baseClass && cls.baseClass->HasInterface(found)) continue;
    for (const ClassDef* present : cls.interfaces) {
      if (present == found) scope.AddError(&cls, "class already contains interface " + found->name);
    }
    cls.interfaces.push_back(found);
  }
}

// Gives a struct its member-wise assignment and a bodiless Clone, both with the parameters (a, b).
// A struct that declares its own Assign gets neither. It has to run before the member table and
// the slots are built, as those read `cls.functions`.
void MakeStructAssign(ClassDef& cls, CompileScope& scope) {
  for (const auto& function : cls.functions) {
    if (function->name == "Assign") return;
  }
  for (const char* name : {"Assign", "Clone"}) {
    FunctionDef* made = MakeFunction(cls, name, name[0] == 'A' ? FunctionDef::kOrdinary : 4);
    made->returnType = EmptyType();
    bpType target = ObjectTypeOf(cls);
    // The target is passed by reference, since the assignments to its fields have to reach the
    // caller's struct; the source is not.
    target.isRef = 1;
    AddParam(*made, "a", std::move(target));
    AddParam(*made, "b", ObjectTypeOf(cls));
    if (name[0] == 'A') {
      // For a struct with the fields x and y the body is `a.x = b.x; a.y = b.y`. Static variables
      // are not part of a value and are skipped.
      auto body = std::make_unique<BlockNode>();
      for (const auto& variable : cls.variables) {
        if (variable->isStatic) continue;
        body->statements.push_back(std::make_unique<AssignNode>(
            Member(std::make_unique<VarNode>("a", kNoSpan, 0), variable->name),
            Member(std::make_unique<VarNode>("b", kNoSpan, 0), variable->name),
            kNoSpan));
      }
      made->body = std::move(body);
    }
    ResolveSignature(*made, scope);
  }
}

// From an overload set this picks the function with the same parameters apart from the receiver,
// or null if none fits. A single member is returned unchecked, so the caller still has to test its
// kind and compare signatures.
INode* MatchingMember(INode* member, const FunctionDef& method) {
  if (!member || member->kind != ENodeKind::OverloadNode) return member;
  for (const auto& candidate : static_cast<OverloadNode*>(member)->functions) {
    if (EqualsIgnoringReceiver(candidate->signature, method.signature)) return candidate.get();
  }
  return nullptr;
}

// Numbering goes on from the base's count, which the caller has put in `slotCount`: with 3 there,
// two new virtual methods get 3 and 4 and the count becomes 5. An override takes the index of the
// method it replaces, so a call through the base type reaches it.
void NumberSlots(ClassDef& cls, CompileScope& scope) {
  for (const auto& method : cls.functions) {
    method->owner = &cls;
    if (!cls.Extras().nativeMethodTable.empty()) break;  // numbered by the bindings' table
    INode* found = cls.baseClass ? MatchingMember(cls.baseClass->FindMember(method->name), *method) : nullptr;
    auto* base = found && found->kind == ENodeKind::FunctionDef ? static_cast<FunctionDef*>(found) : nullptr;
    if (method->isVirtual) {
      method->vtableIndex = cls.slotCount++;
    } else if (base && base->isVirtual && method->isOverride) {
      bpType own = method->signature;
      // The receivers differ by nature, derived class against base class. The copy takes over the
      // base's receiver, so the check is about the other parameters and the result.
      if (!own.arguments.empty() && !base->signature.arguments.empty()) own.arguments[0] = base->signature.arguments[0];
      CheckConvertible(scope, &base->signature, &own, method.get(), false);
      method->vtableIndex = base->vtableIndex;
    }
  }
  for (const auto& property : cls.properties) {
    INode* found = cls.baseClass ? cls.baseClass->FindMember(property->name) : nullptr;
    auto* base = found && found->kind == ENodeKind::FieldDef ? static_cast<FieldDef*>(found) : nullptr;
    if (property->isVirtual) {
      // A virtual property takes two slots in a row: at a count of 5 it gets index 5 and the next
      // virtual member starts at 7.
      property->vtableIndex = cls.slotCount;
      cls.slotCount += 2;
    } else if (base && base->isVirtual && property->isOverride) {
      property->vtableIndex = base->vtableIndex;
    }
  }
}

// Enters a function by the method rules of the member table; the sets it
// makes are kept by `keeper`.
void EnterFunction(NodeMap& table, FunctionDef& method, ClassDef& keeper, CompileScope& scope) {
  // `entry` refers into the table itself, so assigning to it changes what the name finds.
  INode*& entry = table.At(method.name);
  if (!entry || entry == &method) {  // a class declared again enters its own members again
    entry = &method;
    return;
  }
  if (entry->kind == ENodeKind::OverloadNode) {
    auto* set = static_cast<OverloadNode*>(entry);
    if (set->Contains(&method)) return;
    bool own = false;
    // A set belongs to this class if its `memberNodes` own it. Any other set came from a class
    // further up the chain and is used by that class as well.
    for (const auto& node : keeper.memberNodes) own |= node.get() == set;
    if (!own) {
      // A base's set grows into a set of this class, the base's stays as it is.
      auto copy = std::make_unique<OverloadNode>();
      for (const auto& function : set->functions) copy->functions.emplace_back(function.get());
      set = copy.get();
      keeper.memberNodes.push_back(std::move(copy));
      entry = set;
    }
    set->functions.emplace_back(&method);
    return;
  }
  if (entry->kind != ENodeKind::FunctionDef) {
    scope.AddError(&method, With("Name %s is already taken", method.name));
    return;
  }
  // The tests run from strict to loose. Base's F with {Base, int, void} and Derived's with
  // {Derived, int, void} differ in the receiver alone, so the derived one takes the entry as its
  // override. An F with {Derived, float, void} fits none of the tests, and both go into a new
  // overload set.
  auto* earlier = static_cast<FunctionDef*>(entry);
  if (earlier->signature.Equals(method.signature)) {
    scope.AddError(&method, With("%s already exists with these parameters", method.name));
  } else if (EqualsIgnoringResult(earlier->signature, method.signature)) {
    scope.AddError(&method, With("%s cannot be only different by return type", method.name));
  } else if (EqualsIgnoringReceiver(earlier->signature, method.signature)) {
    entry = &method;
  } else {
    auto set = std::make_unique<OverloadNode>();
    set->functions.emplace_back(earlier);
    set->functions.emplace_back(&method);
    entry = set.get();
    keeper.memberNodes.push_back(std::move(set));
  }
}

// The run-time type record shells: a class descriptor {0, 0, name} and an
// empty hierarchy block, owned by the class. A native class also gets its
// table of entry points (destructor at slot 0, then the methods' slots),
// which the descriptor's first word names.
void MakeTypeRecords(ClassDef& cls) {
  // The records are made once per class, so a second call changes nothing. Structs have none.
  if (cls.typeRecord || cls.isStruct) return;
  constexpr size_t kHierarchyBytes = 24;
  // The descriptor points at this copy of the name, including its closing zero, so it does not
  // depend on the storage of `cls.name`.
  auto name = std::make_unique<uint8_t[]>(cls.name.size() + 1);
  std::memcpy(name.get(), cls.name.c_str(), cls.name.size() + 1);
  auto descriptor = std::make_unique<uint8_t[]>(3 * sizeof(void*));
  void* words[3] = {nullptr, nullptr, name.get()};
  auto hierarchy = std::make_unique<uint8_t[]>(kHierarchyBytes);
  std::memset(hierarchy.get(), 0, kHierarchyBytes);
  // These plain pointers stay good when the blocks are moved into `typeInfoBlocks` below, because
  // moving a unique_ptr leaves its memory in place.
  cls.typeRecord = descriptor.get();
  cls.hierarchyRecord = hierarchy.get();
  if (cls.isBuiltin && !cls.isArray) {
    // Without a destructor of its own the class uses that of its direct base; with neither, slot 0
    // stays null.
    const FunctionDef* destructor = cls.destructor ? cls.destructor.get()
                                    : cls.baseClass ? cls.baseClass->destructor.get()
                                                    : nullptr;
    const size_t entries = static_cast<size_t>(std::max(cls.slotCount, 1));
    // One word more than there are slots: word 0 is kept for the type record, so slot n lies in
    // word n + 1.
    auto table = std::make_unique<uint8_t[]>((entries + 1) * sizeof(void*));
    std::vector<void*> slots(entries + 1, nullptr);
    if (destructor) slots[1] = destructor->Code().nativeEntry;
    for (const auto& method : cls.functions) {
      // Index 0 is the destructor's place, and an index past the count has no place in the table.
      // A method with index 2 goes into word 3.
      if (method->vtableIndex > 0 && static_cast<size_t>(method->vtableIndex) < entries) {
        slots[static_cast<size_t>(method->vtableIndex) + 1] = method->Code().nativeEntry;
      }
    }
    std::memcpy(table.get(), slots.data(), slots.size() * sizeof(void*));
    words[0] = table.get() + sizeof(void*);  // the table starts past its first word
    cls.vtable.clear();
    if (destructor) cls.vtable.push_back(const_cast<FunctionDef*>(destructor));
    cls.EditExtras().vtableBlocks.push_back(std::move(table));
  }
  std::memcpy(descriptor.get(), words, sizeof words);
  cls.typeInfoBlocks.push_back(std::move(name));
  cls.typeInfoBlocks.push_back(std::move(descriptor));
  cls.typeInfoBlocks.push_back(std::move(hierarchy));
  // Only the native branch above sets this word, so other classes are finished here.
  if (words[0]) {
    // The word before slot 0 of the native table names its type record.
    BuildTypeInfo(cls);
    // Read after BuildTypeInfo, since the locator written below is taken from what the class holds
    // by then. Without one the reserved word is set to null.
    const ClassExtras& extras = cls.Extras();
    void* record = extras.vtableLocators.empty() ? nullptr : extras.vtableLocators.front();
    std::memcpy(extras.vtableBlocks.back().get(), &record, sizeof record);
  }
}

}  // namespace

// Fills in the type's class, and its record for an enum, and may change its kind: Object can
// become Struct, Native or Enum. Those kinds are handled here as well, so a resolved type can come
// through again. False means the type is unusable; `node` is where errors are reported.
bool ResolveType(bpType& type, CompileScope& scope, INode* node) {
  switch (type.kind) {
    case ETypeKind::Object:
    case ETypeKind::Struct:
    case ETypeKind::TypeValue:
    case ETypeKind::Native:
      return ResolveObjectType(type, scope, node);
    case ETypeKind::FuncPtr:
    case ETypeKind::MemFuncPtr:
    case ETypeKind::Closure:
      return ResolveFunctionType(type, scope, node);
    case ETypeKind::Array: {
      if (type.arguments.size() != 1) {
        scope.AddError(node, "array requires one type");
        return false;
      }
      if (!ResolveTypeArgument(type.arguments, 0, scope, node)) return false;
      // `std::as_const` picks the reading index, so looking at the element does not count as a
      // change to the shared argument list.
      ClassDef* cls = InstantiateArrayClass(std::as_const(type).arguments[0], scope);
      if (!cls) {
        scope.AddError(node, "can't build array with type");
        return false;
      }
      type.classDef = cls;
      return true;
    }
    case ETypeKind::Enum: {
      EnumDef* const* enumeration = scope.enumerations.Lookup(type.name);
      if (!enumeration) enumeration = GlobalEnumTable().Lookup(type.name);
      // A named enum has to be found. One without a name is accepted and gets the common enum
      // value class but no record.
      if (enumeration) {
        type.record = *enumeration;
      } else if (!type.name.empty()) {
        scope.AddError(node, With("can't resolve %s", type.name));
        return false;
      }
      type.classDef = EnumValueClass();
      return true;
    }
    case ETypeKind::Void:
      return true;
    default:
      break;
  }
  // What is left are the plain kinds such as int and bool, so int<float> is an error. A kind
  // without an entry in the class table still counts as resolved and keeps its class as it was.
  if (!type.arguments.empty()) {
    scope.AddError(node, "type cannot be templated");
    return false;
  }
  if (ClassDef* const* cls = KindClassTable().Find(static_cast<uint32_t>(type.kind))) TakeClass(type, *cls);
  return true;
}

// Array classes are shared by name, so two uses of int[] get the same class. The element must be
// resolved before the call: whether the array belongs to the scope or to the process is read from
// the element's class.
ClassDef* InstantiateArrayClass(const bpType& element, CompileScope& scope) {
  const std::string fullName = element.GetName(true) + "[]";
  const bool scoped = RefersToScope(element, scope);
  ClassMap& table = scoped ? scope.classes : GlobalClassTable();
  if (ClassDef* existing = Lookup(table, fullName)) return existing;
  auto made = std::make_unique<ClassDef>();
  made->name = fullName;
  made->isArray = 1;
  made->EditExtras().elementType = element;
  made->EditExtras().elementSize = element.GetSize();
  made->baseClass = Lookup(GlobalClassTable(), "object");
  ClassDef* cls = Adopt(scoped ? scope.madeClasses : GlobalOwner(), std::move(made));
  table.At(fullName) = cls;
  return cls;
}

// Safe to call again for the same class: the flag is set before any work, so a class that leads
// back to itself through a field or base returns at once. Such an inner caller may therefore see a
// class that is only partly declared.
void ResolveDeclarations(ClassDef& cls, CompileScope& scope) {
  if (cls.declared) return;
  cls.declared = 1;
  // A generic class is marked and left as it is; its instances, whose parameter list has been
  // cleared, go through the steps below.
  if (!cls.templateParams.empty()) return;
  // While the class is on the stack, DeclareAccessors takes it as the owner of a property and
  // Instantiate counts its depth from it.
  scope.classStack.push_back(&cls);
  // Properties come before variables: an automatic one adds its backing variable to the class, and
  // the loop below has to see that to count static ones.
  for (const auto& property : cls.properties) {
    property->owner = &cls;
    DeclareAccessors(*property, scope);
  }
  bool anyStatic = false;
  for (size_t i = 0; i < cls.variables.size(); ++i) {  // accessors may append
    VariableDef& variable = *cls.variables[i];
    variable.owner = &cls;
    if (variable.isStatic && cls.isStruct) scope.AddError(&cls, "struct cannot have static vars");
    // A variable without a written type is left for ResolveVariables, which takes the type from
    // the initial value.
    if (variable.type) ResolveType(*variable.type, scope, &variable);
    anyStatic |= variable.isStatic != 0;
  }
  if (cls.constructors) {
    for (const auto& constructor : cls.constructors->functions) constructor->owner = &cls;
  }
  if (!cls.isBuiltin) {
    // The set may stay empty for now; MakeImplicitConstructors fills it once the base is known.
    if (!cls.constructors) cls.constructors = std::make_unique<OverloadNode>();
    if (!cls.destructor && !cls.name.empty()) {
      cls.destructor = std::make_unique<FunctionDef>(&cls, FunctionDef::kDestructor);
    }
  }
  // Static variables need code to set them up and to drop them. A written static constructor is
  // kept, and the static destructor is made new.
  if (anyStatic) {
    if (!cls.staticConstructor) {
      cls.staticConstructor = std::make_unique<FunctionDef>(&cls, FunctionDef::kStaticConstructor);
    }
    cls.staticDestructor = std::make_unique<FunctionDef>(&cls, FunctionDef::kStaticDestructor);
  }
  for (FunctionDef* special : {cls.staticConstructor.get(), cls.staticDestructor.get()}) {
    if (special) {
      special->owner = &cls;
      ResolveSignature(*special, scope);
    }
  }
  // With a reserved first slot three interface methods get the slots 1, 2 and 3, otherwise 0, 1
  // and 2.
  int32_t slot = cls.reservesFirstSlot ? 1 : 0;
  for (const auto& method : cls.interfaceMethods) {
    method->signature.kind = ETypeKind::MemFuncPtr;
    // A signature that has its arguments already is kept. Otherwise it is built from the
    // parameters, leaving out those of empty type, with the result last.
    if (method->signature.arguments.empty()) {
      method->signature.arguments.reserve(method->params.size() + 1);
      for (const auto& param : method->params) {
        ResolveType(param->type, scope, param.get());
        if (!param->type.IsEmpty()) method->signature.arguments.push_back(param->type);
      }
      ResolveType(method->returnType, scope, method.get());
      method->signature.arguments.push_back(method->returnType);
    }
    method->slotIndex = slot++;
  }
  for (const auto& method : cls.functions) {
    method->owner = &cls;
    ResolveSignature(*method, scope);
  }
  if (cls.constructors) {
    for (const auto& constructor : cls.constructors->functions) ResolveSignature(*constructor, scope);
  }
  if (cls.destructor) {
    cls.destructor->owner = &cls;
    ResolveSignature(*cls.destructor, scope);
  }
  // The class leaves the stack before its bases are handled, so generic instances made from here
  // on are not counted as nested inside it.
  scope.classStack.pop_back();

  // ResolveBases has to be first of the three, because the other two read `cls.baseClass`.
  ResolveBases(cls, scope);
  MakeImplicitConstructors(cls, scope);
  ResolveInterfaces(cls, scope);
  if (cls.baseClass) {
    // Bounded: a chain of thousands of classes would otherwise exhaust the
    // stack here and in the member tables' walk up the chain.
    if (scope.declarationNesting < kMaxBaseDepth) {
      ++scope.declarationNesting;
      ResolveDeclarations(*cls.baseClass, scope);
      --scope.declarationNesting;
    }
    cls.baseDepth = cls.baseClass->baseDepth + 1;
    // Two limits, as there are two ways to get deep: the nesting counts undeclared bases being
    // declared inside each other, while `baseDepth` also catches a long chain whose classes were
    // declared one at a time. Over the limit the base is dropped, so the chain ends here.
    if (scope.declarationNesting >= kMaxBaseDepth || cls.baseDepth > kMaxBaseDepth) {
      scope.AddError(&cls, "class hierarchy too deep");
      cls.baseClass = nullptr;
      cls.baseDepth = 0;
    }
  }
  // Slot 0 is the destructor's, so a class without a base starts at 1. The base was declared
  // above, so its count is final.
  cls.slotCount = cls.baseClass ? cls.baseClass->slotCount : 1;
  if (cls.isStruct) MakeStructAssign(cls, scope);
  // The order counts: the native table is adopted first because NumberSlots leaves the methods of
  // such a class alone, and the type records come last because they read the indices and the
  // count.
  AdoptNativeVTable(cls, scope);
  NumberSlots(cls, scope);
  MakeTypeRecords(cls);
}

// Ties a native class's functions to the entry points of its table by position, then builds the
// member table. That last step runs for classes without a native table too.
void AdoptNativeVTable(ClassDef& cls, CompileScope& scope) {
  if (const std::vector<NativeAddress>& table = cls.Extras().nativeMethodTable; !table.empty()) {
    // Our own table of entry points: no compiler's object layout is read.
    const size_t count = std::min(table.size(), cls.functions.size());
    for (size_t i = 0; i < count; ++i) {
      FunctionDef& method = *cls.functions[i];
      // Shifted by one for the destructor in slot 0: three entries give the indices 1 to 3 and a
      // count of 4. If table and function list differ in length, the shorter one decides.
      method.vtableIndex = static_cast<int32_t>(i + 1);
      method.EditCode().nativeEntry = table[i];
      method.isVirtual = 1;
    }
    cls.slotCount = static_cast<int32_t>(count + 1);
  }
  DeclareMembers(cls, scope, cls.memberTable);
}

// The bases are entered first, from the root down, so that each class meets the inherited entries
// and can override or extend them. They are entered from the bases' own lists and not copied from
// their member tables, so extension functions of a base do not come in this way.
void DeclareMembers(ClassDef& cls, CompileScope& scope, NodeMap& table) {
  if (cls.baseClass && cls.baseClass != &cls) DeclareMembers(*cls.baseClass, scope, table);
  for (const auto& method : cls.functions) EnterFunction(table, *method, cls, scope);
  for (const auto& variable : cls.variables) {
    INode*& entry = table.At(variable->name);
    // A variable cannot override anything: a name used by another member, even a base's, is
    // reported.
    if (entry) scope.AddError(variable.get(), With("Name %s is already taken", variable->name));
    entry = variable.get();
  }
  for (const auto& property : cls.properties) {
    INode*& entry = table.At(property->name);
    if (entry) {
      const std::string& name = property->name;
      // A property may replace an inherited one only if the types are equal, the earlier one is
      // virtual and this one says override; each other case has its own message.
      auto* earlier = entry->kind == ENodeKind::FieldDef ? static_cast<FieldDef*>(entry) : nullptr;
      if (!earlier) {
        scope.AddError(property.get(), With("Name %s is already taken", name));
      } else if (!earlier->type.Equals(property->type)) {
        scope.AddError(property.get(), With("Can't override field %s, different types", name));
      } else if (earlier->isVirtual) {
        if (!property->isOverride) {
          scope.AddError(property.get(), With("Field %s must have override specifier", name));
        }
      } else {
        scope.AddError(property.get(), With("Can't override field %s, is not virtual", name));
      }
    }
    entry = property.get();
  }
  for (const auto& method : cls.interfaceMethods) table.At(method->name) = method.get();
}

// Adds static functions to a class that exists already. They enter its member table but not its
// function list, so they take no part in slot numbering.
void DeclareExtension(ExtensionDef& extension, CompileScope& scope) {
  bpType target;
  if (extension.typeName == OsselGlobalTables::kArrayClassName) {
    target.classDef = &TProcessWide<OsselGlobalTables>::Instance().ArrayClass();
  } else if (std::optional<bpType> keyword = TypeOfKeyword(extension.typeName)) {
    target = *keyword;
    // Resolving the keyword's type is what brings in the class that stands for it, such as the one
    // for int.
    ResolveType(target, scope, nullptr);
  } else {
    target = bpType::ObjectType(extension.typeName, 0);
    // A target that does not resolve leaves the block out without a report.
    const size_t reported = scope.diagnostics.size();
    // Cutting the list back to its earlier length drops what this attempt reported: with 3 reports
    // before and 4 after, 3 remain.
    if (!ResolveType(target, scope, nullptr)) scope.diagnostics.resize(reported);
  }
  ClassDef* cls = target.classDef;
  if (!cls) return;
  extension.target = cls;
  for (const auto& member : extension.members) {
    if (!member || member->kind != ENodeKind::FunctionDef) continue;
    auto& function = static_cast<FunctionDef&>(*member);
    // A function that breaks the rule is reported and skipped; the rest of the block is still
    // declared.
    if (!function.isStatic || function.isVirtual || function.isOverride) {
      scope.AddError(&function, "extension must be static only");
      continue;
    }
    function.owner = cls;
    ResolveSignature(function, scope);
    EnterFunction(cls->memberTable, function, *cls, scope);
  }
}

// Gives an automatic property a hidden backing variable with a getter and, unless it is read-only,
// a setter. Then it names and resolves the accessors, whether generated here or written in the
// source.
void DeclareAccessors(FieldDef& field, CompileScope& scope) {
  ClassDef* cls = scope.classStack.empty() ? field.owner : scope.classStack.back();
  if (field.isAutomatic && !field.nativeGetter && cls) {
    // The low 32 bits of the property's address become part of the name. Without them a property
    // `hp` and its override in a derived class would both have a variable `_backing_hp`, which
    // DeclareMembers reports as taken.
    char number[16];
    std::snprintf(number, sizeof number, "%x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&field)));
    auto backing = std::make_unique<VariableDef>("_backing_" + field.name + "_" + number,
                                                 std::make_unique<bpType>(field.type), 0);
    backing->isGenerated = 1;
    backing->isStatic = field.isStatic;
    backing->owner = cls;
    ResolveType(*backing->type, scope, &field);
    // The initial value moves to the backing variable, where ResolveVariables resolves it with the
    // other variables; the property itself keeps none.
    backing->initialValue = std::move(field.initialValue);
    // Copied because `backing` is handed to the class on the next line, while the accessor bodies
    // still need the name.
    const std::string backingName = backing->name;
    cls->variables.push_back(std::move(backing));
    // Makes a new node per call, since each tree owns its receiver. Static properties reach the
    // variable through the class name, others through "this".
    auto receiver = [&]() -> std::unique_ptr<INode> {
      return std::make_unique<VarNode>(field.isStatic ? cls->name : std::string("this"), kNoSpan, 0);
    };
    field.getter = std::make_unique<FunctionDef>(cls, FunctionDef::kOrdinary);
    field.getter->returnType = field.type;
    field.getter->isStatic = field.isStatic;
    if (!field.isStatic) AddParam(*field.getter, "this", ObjectTypeOf(*cls));
    auto getBody = std::make_unique<BlockNode>();
    getBody->statements.push_back(
        std::make_unique<ReturnNode>(Member(receiver(), backingName), 0, kNoSpan));
    field.getter->body = std::move(getBody);
    if (!field.isReadOnly) {
      field.setter = std::make_unique<FunctionDef>(cls, FunctionDef::kOrdinary);
      field.setter->returnType = EmptyType();
      field.setter->isStatic = field.isStatic;
      if (!field.isStatic) AddParam(*field.setter, "this", ObjectTypeOf(*cls));
      AddParam(*field.setter, "newValue", field.type);
      auto setBody = std::make_unique<BlockNode>();
      setBody->statements.push_back(
          std::make_unique<AssignNode>(Member(receiver(), backingName),
                                       std::make_unique<VarNode>("newValue", kNoSpan, 0), kNoSpan));
      field.setter->body = std::move(setBody);
    }
  }
  if (field.getter) {
    // For example, the accessors of `hp` are called `hp_get` and `hp_set`.
    field.getter->name = field.name + "_get";
    field.getter->owner = cls;
    ResolveSignature(*field.getter, scope);
  }
  if (field.setter) {
    field.setter->name = field.name + "_set";
    field.setter->owner = cls;
    ResolveSignature(*field.setter, scope);
  }
  // The accessors and the backing variable hold their own copies of the type; this resolves the
  // property's.
  ResolveType(field.type, scope, &field);
}

// Builds the signature as the parameter types followed by the result. Constructors, destructors,
// static constructors and native functions have rules of their own; the rest is built at the end.
void ResolveSignature(FunctionDef& function, CompileScope& scope) {
  bpType& signature = function.signature;
  // The types are taken over as written, because names such as T are parameters and would not
  // resolve to a class.
  if (!function.templateParams.empty()) {
    signature.kind = function.isStatic ? ETypeKind::FuncPtr : ETypeKind::MemFuncPtr;
    signature.arguments.clear();
    signature.arguments.reserve(function.params.size() + 1);
    for (const auto& param : function.params) signature.arguments.push_back(param->type);
    signature.arguments.push_back(function.returnType);
    return;
  }
  ClassDef* owner = function.owner;
  const bool hasThis = !function.params.empty() && function.params.front()->name == "this";
  if (owner && function.specialKind == FunctionDef::kConstructor) {
    // A constructor is done once; a later call returns here.
    if (!signature.arguments.empty()) return;
    signature.kind = ETypeKind::MemFuncPtr;
    if (!hasThis) {
      bpType receiver = ObjectTypeOf(*owner);
      // A struct's constructor gets its receiver by reference, as it fills in storage that belongs
      // to the caller.
      receiver.isRef = owner->isStruct;
      function.params.insert(function.params.begin(),
                             std::make_unique<bpParam>("this", std::move(receiver), kNoSpan));
    }
    signature.arguments.reserve(function.params.size() + 1);
    for (const auto& param : function.params) {
      ResolveType(param->type, scope, param.get());
      signature.arguments.push_back(param->type);
    }
    // A constructor (int a) of a class Foo gets the signature {Foo, int, Foo}, since it returns
    // the object; for a struct the last entry is empty.
    function.returnType = owner->isStruct ? EmptyType() : ObjectTypeOf(*owner);
    signature.arguments.push_back(function.returnType);
    ResolveType(signature, scope, &function);
    if (!function.Code().nativeEntry) return;
  } else if (owner && function.specialKind == FunctionDef::kDestructor) {
    if (!signature.arguments.empty()) return;
    if (!hasThis) {
      AddParam(function, "this", ObjectTypeOf(*owner));
      AddParam(function, "destr_id", SharedType(ETypeKind::Int));
    }
    // The signature is fixed as receiver, int and no result, whatever parameters the destructor
    // was given.
    signature = bpType::WithThreeArguments(ETypeKind::MemFuncPtr, ObjectTypeOf(*owner), SharedType(ETypeKind::Int),
                                           EmptyType());
    ResolveType(signature, scope, &function);
    function.returnType = EmptyType();
    if (!function.Code().nativeEntry) return;
  } else if (owner && (function.specialKind == FunctionDef::kStaticConstructor ||
                       function.specialKind == FunctionDef::kStaticDestructor)) {
    if (signature.arguments.empty()) {
      signature = bpType::WithArgument(ETypeKind::FuncPtr, EmptyType());
      function.returnType = EmptyType();
    }
    return;
  }
  if (function.Code().nativeEntry) {
    // A native function's signature arguments are resolved as they are and not rebuilt from the
    // parameters. Its kind follows from `specialKind`; `isStatic` plays no part.
    signature.kind = function.specialKind == FunctionDef::kNativeSpecial ? ETypeKind::MemFuncPtr : ETypeKind::FuncPtr;
    for (const auto& param : function.params) ResolveType(param->type, scope, param.get());
    ResolveType(signature, scope, &function);
    return;
  }
  // Reached only by a constructor or destructor without an owner, whose signature stays untouched.
  if (function.specialKind == FunctionDef::kConstructor || function.specialKind == FunctionDef::kDestructor) return;
  signature.kind = function.isStatic ? ETypeKind::FuncPtr : ETypeKind::MemFuncPtr;
  // Cleared first, so resolving the same function again rebuilds the list instead of appending to
  // it.
  signature.arguments.clear();
  // At its final size: a module has thousands of signatures.
  signature.arguments.reserve(function.params.size() + 1);
  for (const auto& param : function.params) {
    ResolveType(param->type, scope, param.get());
    signature.arguments.push_back(param->type);
  }
  ResolveType(function.returnType, scope, &function);
  signature.arguments.push_back(function.returnType);
}

void ResolveVariables(ClassDef& cls, CompileScope& scope) {
  if (!cls.templateParams.empty() || cls.variablesResolved) return;
  ResolveDeclarations(cls, scope);
  // Set before the initial values are resolved, so a value that leads back to this class does not
  // start the loop again.
  cls.variablesResolved = 1;
  scope.classStack.push_back(&cls);
  for (const auto& variable : cls.variables) {
    // Declared types were resolved (and reported) by the declaration pass.
    scope.PushExpectedType(variable->type.get());
    const bool resolved = !variable->initialValue || ResolveNode(variable->initialValue.get(), scope);
    scope.PopExpectedType();
    if (!resolved || variable->type) continue;
    if (!variable->initialValue) {
      scope.AddError(&cls, "var needs a value");
      continue;
    }
    const bpType& valueType = variable->initialValue->GetType();
    // A value of empty type has nothing to store, and a type used as a value, such as a bare class
    // name, gives no type for a variable.
    if (valueType.IsEmpty() || valueType.kind == ETypeKind::TypeValue) {
      scope.AddError(&cls, "type can't be inferred");
      continue;
    }
    variable->type = std::make_unique<bpType>(valueType);
    ResolveType(*variable->type, scope, variable.get());
  }
  scope.classStack.pop_back();
}
