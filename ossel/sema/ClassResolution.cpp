// Class resolution (object layout, static storage, methods, overrides,
// interface implementation, the virtual-method list) and function
// resolution ("this", parameters, initialisers, the implicit base
// constructor, the body, the must-return rule).
#include <cstring>

#include "foundation/ProcessWide.h"
#include "ossel/ast/GlobalTables.h"
#include "ossel/sema/ProgramTables.h"
#include "ossel/sema/ResolveNodes.h"

namespace {

// In an overload set the signature decides, leaving the receiver aside. A lone function is
// returned by its name alone, with no comparison of signatures, and a member of another kind gives
// null.
FunctionDef* MatchingFunction(INode* member, const FunctionDef& method) {
  if (!member) return nullptr;
  if (member->kind == ENodeKind::OverloadNode) {
    return ChooseBySignature(static_cast<OverloadNode&>(*member), method.signature);
  }
  return member->kind == ENodeKind::FunctionDef ? static_cast<FunctionDef*>(member) : nullptr;
}

// The class must have a base. A virtual function there can only be met by a method marked
// override; any other method of that name is reported, as is an override with no virtual function
// beneath it.
void CheckOverride(ClassDef& cls, FunctionDef& method, CompileScope& scope) {
  FunctionDef* base = MatchingFunction(cls.baseClass->FindMember(method.name), method);
  if (base && base->isVirtual) {
    if (method.isVirtual) {
      scope.AddError(&method, "cannot be virtual, superclass already has a virtual function");
    } else if (method.isOverride) {
      // Taking over the base's index makes BuildVTable put this method into the slot the base's
      // method holds.
      method.vtableIndex = base->vtableIndex;
    } else {
      scope.AddError(&method, "override is missing");
    }
  } else if (method.isOverride) {
    scope.AddError(&method, "no function found to override");
  }
}

// Interface k's method lists: entry (slot) of each implemented method.
void MatchInterfaces(ClassDef& cls, CompileScope& scope) {
  for (size_t k = 0; k < cls.interfaces.size() && k < cls.Extras().interfaceTables.size(); ++k) {
    ClassDef* implemented = cls.interfaces[k];
    if (!implemented) continue;
    for (const auto& method : implemented->interfaceMethods) {
      if (!method) continue;
      INode* member = cls.FindMember(method->name);
      FunctionDef* found = nullptr;
      // Unlike MatchingFunction, this compares the signature for a lone function too, so a method
      // with the right name but other parameters does not count as an implementation.
      if (member && member->kind == ENodeKind::OverloadNode) {
        found = ChooseBySignature(static_cast<OverloadNode&>(*member), method->signature);
      } else if (member && member->kind == ENodeKind::FunctionDef &&
                 EqualsIgnoringReceiver(static_cast<FunctionDef*>(member)->signature, method->signature)) {
        found = static_cast<FunctionDef*>(member);
      }
      std::vector<FunctionDef*>& table = cls.EditExtras().interfaceTables[k];
      if (!found) {
        // The error is put on the class and the loop goes on, so all missing methods are reported
        // in one run.
        scope.AddError(&cls, FormatMessage("needs to override %s from %s", method->name, implemented->name));
      } else if (method->slotIndex >= 0 && static_cast<size_t>(method->slotIndex) < table.size()) {
        // Tables copied from the base are filled again here, which replaces an inherited entry
        // with the function this class finds under the name.
        table[static_cast<size_t>(method->slotIndex)] = found;
      }
    }
  }
}

// The static variables' storage block and addresses.
void PlaceStatics(ClassDef& cls, CompileScope& scope) {
  // Static variables are laid end to end in list order: sizes 4 and 8 get offsets 0 and 4, and
  // staticSize becomes 12.
  int32_t offset = 0;
  for (const auto& variable : cls.variables) {
    if (!variable || !variable->isStatic) continue;
    variable->index = offset;
    offset += variable->GetType().GetSize();
  }
  cls.staticSize = offset;
  if (offset > 0) {
    // The class owns the block and each static variable keeps an address into it, so the block
    // must not be replaced while those addresses are in use.
    std::unique_ptr<uint8_t[]>& storage = cls.EditExtras().staticData;
    storage = std::make_unique<uint8_t[]>(static_cast<size_t>(offset));
    uint8_t* const staticData = storage.get();
    std::memset(staticData, 0, static_cast<size_t>(offset));
    for (FunctionDef* special : {cls.staticConstructor.get(), cls.staticDestructor.get()}) {
      if (!special) continue;
      // The owner has to be set before ResolveFunction, because the body is resolved against it.
      special->owner = &cls;
      ResolveFunction(*special, scope);
    }
    for (const auto& variable : cls.variables) {
      if (variable && variable->isStatic) variable->staticAddress = staticData + variable->index;
    }
  } else if (cls.staticConstructor) {
    cls.staticConstructor->owner = &cls;
    ResolveFunction(*cls.staticConstructor, scope);
  }
}

// Compares identity, not names: only the class registered as "object" in the global table counts.
bool IsGlobalObjectClass(const ClassDef* cls) {
  ClassDef* const* object = GlobalClassTable().Lookup("object");
  return object && *object == cls;
}

// One initialiser entry of a constructor; `madeCall` tells whether a
// constructor call was made before.
void ResolveInitializer(FunctionDef& function, FunctionInitializer& entry, bool& madeCall, CompileScope& scope) {
  ClassDef* owner = function.owner;
  for (const auto& argument : entry.args) {
    if (!argument) {
      scope.AddError(&function, FormatMessage("an argument of the initialiser %s is missing", entry.name));
      return;
    }
  }
  INode* member = owner ? owner->FindMember(entry.name) : nullptr;
  // A variable or field takes precedence: "this" and the base's name are considered only if no
  // such member is found.
  if (member && (member->kind == ENodeKind::VariableDef || member->kind == ENodeKind::FieldDef)) {
    if (entry.args.empty()) {
      scope.AddError(&function, FormatMessage("the initialiser of %s has no value", entry.name));
      return;
    }
    // Read before the arguments are moved away, since the nodes built below take this position.
    const TokenSpan at = entry.args.front()->span;
    // Several values for one member are arguments of its type's constructor: `m(1, 2)` becomes
    // `this.m = new M(1, 2)`.
    if (entry.args.size() > 1) {
      auto creation = std::make_unique<NewNode>(at);
      creation->type = bpType::ObjectType(member->GetType().name, 0);
      creation->args = std::move(entry.args);
      entry.args.clear();
      entry.args.push_back(std::move(creation));
    }
    // An entry that is already an assignment stays as it is, so resolving the constructor again
    // does not wrap it twice.
    if (entry.args.front()->kind != ENodeKind::AssignNode) {
      auto target = std::make_unique<IndexNode>(std::make_unique<VarNode>("this", at, 1),
                                                std::make_unique<StringNode>(entry.name, at), at, 1);
      entry.args.front() = std::make_unique<AssignNode>(std::move(target), std::move(entry.args.front()), at);
    }
    ResolveNode(entry.args.front().get(), scope);
    return;
  }
  ClassDef* called = nullptr;
  // "this" passes the work to another constructor of the same class. It sets madeCall too, so
  // ResolveFunctionBody adds no implicit base call.
  if (entry.name == "this") {
    called = owner;
  } else if (owner && owner->baseClass && entry.name == owner->baseClass->name) {
    called = owner->baseClass;
  }
  if (!called) {
    scope.AddError(&function, FormatMessage("can't resolve %s", entry.name));
    return;
  }
  if (madeCall)
    scope.AddError(entry.args.empty() ? &function : entry.args.front().get(), "already has a superconstructor");
  madeCall = true;
  for (const auto& argument : entry.args) {
    if (argument) ResolveNode(argument.get(), scope);
  }
  const std::vector<INode*> arguments = NodePointers(entry.args);
  if (called->constructors) entry.constructorCall = ChooseConstructor(*called->constructors, arguments);
  // No constructor fitted, so ResolveConstruction is run to report the reason, or to check the
  // size argument if the class is an array.
  if (!entry.constructorCall) {
    ResolveConstruction(*called, scope, arguments, entry.args.empty() ? &function : entry.args.front().get(), nullptr);
  }
}

// Links every argument of a built-in kind in the signature to its kind's
// class, as resolving a copy of the signature would: the copies made at
// each call (whose argument lists share the signature's) then find their
// arguments resolved and stay shared. Kinds whose class would change the
// kind (structs, unmanaged classes) and named types are left to resolution.
void LinkBuiltinKinds(bpType& type) {
  // Reads go through the const reference, so the shared list is opened for writing only where a
  // class is really linked.
  const bpType& held = type;
  for (size_t i = 0; i < held.arguments.size(); ++i) {
    const bpType& argument = held.arguments[i];
    ClassDef* const* cls = argument.classDef || !argument.name.empty() || !argument.arguments.empty()
                               ? nullptr
                               : KindClassTable().Find(static_cast<uint32_t>(argument.kind));
    if (cls && *cls && !(*cls)->isStruct && !(*cls)->isUnmanaged) type.arguments[i].classDef = *cls;
  }
}

void DeclareBuiltin(ClassDef* cls, CompileScope& scope) {
  if (!cls || cls->declared) return;
  // Set before the members are declared, so a repeated or nested request for the same class ends
  // at the test above.
  cls->declared = 1;
  DeclareMembers(*cls, scope, cls->memberTable);
  for (const auto& function : cls->functions) {
    if (function && function->Code().nativeEntry) LinkBuiltinKinds(function->signature);
  }
}

}  // namespace

namespace {
// Declared ahead because ResolveFunction stands before the definition.
void ResolveFunctionBody(FunctionDef& function, CompileScope& scope);
}  // namespace

// Covers the class of each built-in kind and then the array class, which is held in the global
// tables. Kinds without a class are passed over.
void DeclareCoreClasses(CompileScope& scope) {
  for (int32_t kind = 0; kind < kTypeKindCount; ++kind) {
    if (ClassDef* const* cls = KindClassTable().Find(static_cast<uint32_t>(kind))) DeclareBuiltin(*cls, scope);
  }
  if (OsselGlobalTables* globals = TProcessWide<OsselGlobalTables>::Get())
    DeclareBuiltin(&globals->ArrayClass(), scope);
}

// Lays a class out and resolves its bodies, the base first, as offsets and interface tables
// continue from there. The order matters: overrides must have their index before BuildVTable runs.
void ResolveClass(ClassDef& cls, CompileScope& scope) {
  if (!cls.variablesResolved) ResolveVariables(cls, scope);
  if (cls.resolveStarted) return;
  // Set before any work, so a class met again through its own bodies or its base returns at once.
  // Its sizes may not be final at that moment.
  cls.resolveStarted = 1;
  // A class with template parameters gets no layout of its own, since its variables' sizes depend
  // on the arguments.
  if (!cls.templateParams.empty()) return;
  scope.classStack.push_back(&cls);
  if (cls.constructors) {
    for (const auto& constructor : cls.constructors->functions) {
      if (!constructor) continue;
      constructor->owner = &cls;
      ResolveFunction(*constructor, scope);
    }
  }
  if (cls.destructor) {
    cls.destructor->owner = &cls;
    ResolveFunction(*cls.destructor, scope);
  }
  // Without a base or interfaces, variables of sizes 4 and 8 get offsets 16 and 20, and
  // instanceSize becomes 28; a derived class then continues at 28.
  int32_t offset = 16;
  if (ClassDef* base = cls.baseClass; base && base != &cls) {
    ResolveClass(*base, scope);
    // The base's interfaces must come first and in the same order: interfaces, interfaceTables and
    // interfaceOffsets are read by the same index k, and the latter two are copied from the base.
    RareVector<ClassDef*> own = std::move(cls.interfaces);
    cls.interfaces = base->interfaces;
    for (ClassDef* implemented : own) {
      if (!cls.HasInterface(implemented)) cls.interfaces.push_back(implemented);
    }
    // A class takes a record of its own for the base's interface tables
    // alone, not for the base's other rare fields (a native base's tables).
    const ClassExtras& inherited = base->Extras();
    if (cls.extras || !inherited.interfaceTables.empty() || !inherited.interfaceOffsets.empty()) {
      cls.EditExtras().interfaceTables = inherited.interfaceTables;
      cls.EditExtras().interfaceOffsets = inherited.interfaceOffsets;
    }
    offset = base->instanceSize;
  }
  // A struct starts at 0, whatever was computed above.
  if (cls.isStruct) offset = 0;
  // Starts after the inherited tables, so only interfaces new to this class take space. With a
  // base of size 32, one new interface sits at 32 and the first variable at 40.
  for (size_t k = cls.Extras().interfaceTables.size(); k < cls.interfaces.size(); ++k) {
    const ClassDef* implemented = cls.interfaces[k];
    std::vector<FunctionDef*>& table = cls.EditExtras().interfaceTables.emplace_back();
    cls.EditExtras().interfaceOffsets.push_back(offset);
    offset += 8;
    if (!implemented) continue;
    // Such an interface keeps entry 0 for the destructor, so two methods make a table of three
    // entries. The methods' entries start as null and are filled by MatchInterfaces.
    if (implemented->reservesFirstSlot) table.push_back(cls.destructor.get());
    table.resize(table.size() + implemented->interfaceMethods.size(), nullptr);
  }
  for (const auto& variable : cls.variables) {
    if (!variable) continue;
    variable->owner = &cls;
    // A variable whose index is already above 0 keeps it and does not move the offset.
    if (variable->isStatic || variable->index > 0) continue;
    variable->index = offset;
    offset += variable->GetType().GetSize();
  }
  cls.instanceSize = offset;
  if (!cls.isBuiltin) PlaceStatics(cls, scope);
  if (cls.isStruct && !cls.isBuiltin) cls.valueSize = offset;
  for (size_t i = 0; i < cls.functions.size(); ++i) {  // resolving may append instances
    FunctionDef* method = cls.functions[i].get();
    if (!method) continue;
    method->owner = &cls;
    ResolveFunction(*method, scope);
    // The base is resolved by now, and the index copied here is read when the virtual-method list
    // is built below.
    if (cls.baseClass && cls.baseClass != &cls) CheckOverride(cls, *method, scope);
  }
  MatchInterfaces(cls, scope);
  for (const auto& property : cls.properties) {
    if (!property) continue;
    property->owner = &cls;
    ResolveNode(property.get(), scope);
  }
  cls.vtable.clear();
  std::vector<FunctionDef*> vtable;
  BuildVTable(cls, vtable);
  cls.vtable = NodeVector<FunctionDef*>(vtable.begin(), vtable.end());
  scope.classStack.pop_back();
}

// Builds the list from the root class down: each class starts from its base's list, replaces
// overridden slots and appends new virtual methods. A base with virtual a gives [destructor, a]; a
// class overriding a and adding virtual b gives [destructor, its a, b].
void BuildVTable(ClassDef& cls, std::vector<FunctionDef*>& list) {
  if (cls.baseClass && cls.baseClass != &cls) {
    BuildVTable(*cls.baseClass, list);
  } else {
    list.assign(1, nullptr);
  }
  if (list.empty()) list.push_back(nullptr);
  list[0] = cls.destructor.get();
  const auto place = [&list](int32_t slot, FunctionDef* function) {
    // Negative slots and those above 1048576 are ignored, so a bad index can't make the list grow
    // without bound. Gaps opened by a valid one are filled with null.
    if (slot < 0 || slot > 1 << 20) return;
    if (static_cast<size_t>(slot) >= list.size()) list.resize(static_cast<size_t>(slot) + 1, nullptr);
    list[static_cast<size_t>(slot)] = function;
  };
  for (const auto& method : cls.functions) {
    if (!method) continue;
    if (method->isVirtual) {
      // The position comes from the order of appending, not from vtableIndex, so this order has to
      // agree with the indices that overrides copy.
      list.push_back(method.get());
    } else if (method->isOverride && method->vtableIndex != -1) {
      place(method->vtableIndex, method.get());
    }
  }
  for (const auto& property : cls.properties) {
    if (!property) continue;
    if (property->isOverride && property->vtableIndex != -1) {
      // A property holds two neighbouring slots: with index 5 the getter is at 5 and the setter at
      // 6. An override that has only one of them leaves the inherited other in place.
      if (property->getter) place(property->vtableIndex, property->getter.get());
      if (property->setter) place(property->vtableIndex + 1, property->setter.get());
    } else if (property->isVirtual) {
      // Both are appended even if one is null, which keeps the pair two slots wide.
      list.push_back(property->getter.get());
      list.push_back(property->setter.get());
    }
  }
}

void ResolveFunction(FunctionDef& function, CompileScope& scope) {
  // Templates and native functions have no body to resolve here. `resolving` is not cleared
  // afterwards, so a recursive or repeated request returns at once.
  if (!function.templateParams.empty() || function.Code().nativeEntry || function.resolving) return;
  function.resolving = 1;
  // Remembers how many diagnostics there were, so errors reported earlier for other functions do
  // not count against this one.
  const size_t reported = scope.diagnostics.size();
  ResolveFunctionBody(function, scope);
  // A body that suspends becomes a state machine (resolved again there);
  // one with errors is left as written: the module fails already, and the
  // lowered code would only report them a second time.
  bool failed = false;
  // Entries of kind 0 do not count as failures and leave the lowering in place.
  for (size_t i = reported; i < scope.diagnostics.size(); ++i) failed |= scope.diagnostics[i].kind != 0;
  if (!failed) LowerToStateMachine(function, scope);
}

namespace {

void ResolveFunctionBody(FunctionDef& function, CompileScope& scope) {
  // These two guards make the function the enclosing one and open its scope level, and both end
  // when this function returns.
  Enclosing enclosing(scope, &function);
  ScopeLevel level(scope, true);
  ClassDef* owner = function.owner;
  // "this" must be declared before the initialisers are resolved, because ResolveInitializer
  // builds assignments to `this.member`.
  if (function.specialKind == FunctionDef::kConstructor && owner) {
    function.thisVariable =
        std::make_unique<VarDefNode>(std::make_unique<bpType>(ClassType(*owner)), "this", nullptr, kNoSpan, 0);
    function.thisVariable->parameterCount = static_cast<int32_t>(function.params.size());
    ResolveType(*function.thisVariable->type, scope, &function);
    scope.variableTables.back()->At("this") = function.thisVariable.get();
  }
  // Parameter types were resolved, and reported, with the signature.
  for (size_t i = 0; i < function.params.size(); ++i) {
    bpParam* param = function.params[i].get();
    if (!param) continue;
    if (Binding* binding = scope.DeclareLocal(param, &param->type, static_cast<int32_t>(i), param->name)) {
      binding->owner = &function;
    }
  }
  bool madeCall = false;
  for (FunctionInitializer& entry : function.initializers) ResolveInitializer(function, entry, madeCall, scope);
  // A constructor that calls neither another constructor nor its base gets a call of the base's
  // constructor without arguments. The class "object" and a class that is its own base need none.
  if (function.specialKind == FunctionDef::kConstructor && !madeCall && owner && owner->baseClass &&
      !IsGlobalObjectClass(owner->baseClass) && owner->baseClass != owner) {
    ClassDef& base = *owner->baseClass;
    if (base.constructors) {
      FunctionDef* chosen = ChooseConstructor(*base.constructors, {});
      // A null choice is stored only if the function already has a code record, where it replaces
      // an older value; otherwise no record is made just to hold null.
      if (chosen || function.code) function.EditCode().implicitBaseCall = chosen;
    }
    // No base constructor takes an empty argument list, so this call reports the error on the
    // function.
    if (!function.Code().implicitBaseCall) ResolveConstruction(base, scope, {}, &function, nullptr);
  }
  if (function.body) ResolveNode(function.body.get(), scope);
  // A result left to the returns that none of them gave is void.
  if (function.returnType.kind == ETypeKind::Infer) function.returnType = bpType();
  // Only ordinary functions with a body and a result must return on every path; coroutines are
  // exempt. The test follows the replacement of the inferred type above, so a function whose
  // returns gave no value counts as void.
  if (function.specialKind == FunctionDef::kOrdinary && function.body && !function.returnType.IsEmpty() &&
      !AlwaysReturns(function.body.get()) && function.returnType.name != "Coroutine" && !function.isCoroutine) {
    scope.AddError(&function, "must return something");
  }
}

}  // namespace
