#include "ossel/sema/TypeAnalysis.h"

#include <string>

#include "foundation/ProcessWide.h"
#include "ossel/ast/Definitions.h"
#include "ossel/ast/GlobalTables.h"
#include "ossel/ast/Type.h"
#include "ossel/sema/CompileScope.h"

namespace {

constexpr int kMaxClassDepth = 256;

bool IsObjectKind(ETypeKind kind) { return kind == ETypeKind::Object; }

bool IsFunctionKind(ETypeKind kind) {
  return kind == ETypeKind::FuncPtr || kind == ETypeKind::MemFuncPtr || kind == ETypeKind::Closure;
}

// The refusal texts: source text, then target text.
constexpr const char* kUnexpectedType[] = {"unexpected type ", ", expected "};
constexpr const char* kUnexpectedArray[] = {"unexpected array type ", ", expected "};
constexpr const char* kCannotConvertObject[] = {"can't convert object ", " to expected "};

void Refuse(CompileScope& scope, INode* node, bool quiet, const char* const (&text)[2], const bpType& source,
            const bpType& target) {
  if (quiet) return;
  scope.AddError(node, text[0] + source.GetName(false) + text[1] + target.GetName(false));
}

// The class test of two object types: equal names, or the source class
// derives from the target class; every class derives from "object", also one
// whose base chain does not name it.
bool ObjectClassesConvert(const bpType& target, const bpType& source) {
  if (target.name == source.name) return true;
  if (target.kind == ETypeKind::Object && target.name == "object") return true;
  return target.classDef && source.classDef && ClassDerivesFrom(source.classDef, target.classDef);
}

bool ObjectsConvert(CompileScope& scope, const bpType& target, const bpType& source, INode* node, bool quiet) {
  const bool classesConvert = ObjectClassesConvert(target, source);
  const bool sameArgumentCount = target.arguments.size() == source.arguments.size();
  const bool directBase = source.classDef && target.classDef && source.classDef->baseClass == target.classDef;
  if (target.name == "object" || sameArgumentCount || directBase) {
    bool argumentsConvert = true;
    if (sameArgumentCount && !target.arguments.empty()) {
      // Every argument is checked, so each failing one reports.
      for (size_t i = 0; i < target.arguments.size(); ++i) {
        if (!CheckConvertible(scope, &target.arguments[i], &source.arguments[i], node, quiet)) {
          argumentsConvert = false;
        }
      }
    }
    if (classesConvert && argumentsConvert) return true;
  }
  Refuse(scope, node, quiet, kCannotConvertObject, source, target);
  return false;
}

// Array elements: object elements convert by the object rule (derived to
// base), nested arrays by this array rule, every other element by its kind.
bool ArrayElementsConvert(CompileScope& scope, const bpType& target, const bpType& source) {
  if (target.arguments.size() != 1 || source.arguments.size() != 1) {
    return target.arguments.size() == source.arguments.size();
  }
  const bpType& targetElement = target.arguments[0];
  const bpType& sourceElement = source.arguments[0];
  if (targetElement.kind != sourceElement.kind) return false;
  if (IsObjectKind(targetElement.kind)) return CheckConvertible(scope, &targetElement, &sourceElement, nullptr, true);
  if (targetElement.kind == ETypeKind::Array) return ArrayElementsConvert(scope, targetElement, sourceElement);
  return true;
}

// Depth-bounded: a broken class graph (a cycle through bases or interfaces)
// ends the search instead of looping.
bool DerivesWithin(const ClassDef* derived, const ClassDef* base, int depth) {
  if (!derived || !base) return false;
  // Every array class derives from the generic array class, the one class
  // whose element type is the class itself.
  const bool baseIsArrayBase = base->Extras().elementType.classDef == base;
  for (const ClassDef* c = derived; c && depth < kMaxClassDepth; c = c->baseClass, ++depth) {
    if (c == base) return true;
    if (c->isArray && baseIsArrayBase) return true;
    for (const ClassDef* implemented : c->interfaces) {
      if (implemented == base || DerivesWithin(implemented, base, depth + 1)) return true;
    }
  }
  return false;
}

}  // namespace

bool ClassDerivesFrom(const ClassDef* derived, const ClassDef* base) { return DerivesWithin(derived, base, 0); }

bool DerivesFrom(const ClassDef* target, const ClassDef* cls) { return DerivesWithin(cls, target, 0); }

bool CheckConvertible(CompileScope& scope, const bpType* target, const bpType* source, INode* node, bool quiet) {
  if (!target || !source) return false;
  const ETypeKind t = target->kind;
  const ETypeKind s = source->kind;
  if (t == ETypeKind::Object && (target->name == "object" || target->name == "pobject") &&
      (s == ETypeKind::Array || s == ETypeKind::Closure || s == ETypeKind::Native)) {
    return true;
  }
  if (s == ETypeKind::Object && source->name == "null" &&
      (t == ETypeKind::Object || t == ETypeKind::Array || t == ETypeKind::Closure || t == ETypeKind::Native)) {
    return true;
  }
  OsselGlobalTables* globals = TProcessWide<OsselGlobalTables>::Get();
  if (t == ETypeKind::Object && s == ETypeKind::Array && globals && target->classDef == &globals->ArrayClass()) {
    return true;
  }
  const bool charToInt = t == ETypeKind::Int && s == ETypeKind::Char;
  if ((t != s && !charToInt) || target->isRef != source->isRef) {
    Refuse(scope, node, quiet, kUnexpectedType, *source, *target);
    return false;
  }
  if (t == ETypeKind::Array) {
    if (ArrayElementsConvert(scope, *target, *source)) return true;
    Refuse(scope, node, quiet, kUnexpectedArray, *source, *target);
    return false;
  }
  if (t == ETypeKind::Object) return ObjectsConvert(scope, *target, *source, node, quiet);
  if (IsFunctionKind(t)) {
    if (target->arguments.size() != source->arguments.size()) {
      Refuse(scope, node, quiet, kUnexpectedType, *source, *target);
      return false;
    }
    for (size_t i = 0; i < target->arguments.size(); ++i) {
      if (!CheckConvertible(scope, &target->arguments[i], &source->arguments[i], node, quiet)) return false;
    }
    return true;
  }
  // Values of two different structs, or references to unrelated engine
  // classes, are laid out differently: they do not convert.
  if (t == ETypeKind::Struct && target->name != source->name) {
    Refuse(scope, node, quiet, kUnexpectedType, *source, *target);
    return false;
  }
  if (t == ETypeKind::Native && !ObjectClassesConvert(*target, *source)) {
    Refuse(scope, node, quiet, kCannotConvertObject, *source, *target);
    return false;
  }
  return true;
}

int32_t ClassDef::GetInstanceSize(bool withInterfaces) const {
  // The object header (vtable pointer and reference word) without a base.
  int32_t size = baseClass && baseClass != this ? baseClass->GetInstanceSize(false) : 16;
  for (const auto& variable : variables) {
    if (variable && !variable->isStatic) size += variable->GetType().GetSize();
  }
  if (withInterfaces) size += 8 * static_cast<int32_t>(interfaces.size());
  return size;
}

bool ClassDef::HasInterface(const ClassDef* interfaceClass) const {
  for (const ClassDef* implemented : interfaces) {
    if (implemented == interfaceClass) return true;
  }
  return false;
}

std::string FunctionDef::GetSignatureText() const {
  std::string text = "(";
  for (size_t i = 0; i < signature.arguments.size(); ++i) {
    if (i > 0) text += ',';
    text += signature.arguments[i].GetName(true);
  }
  return text + ")";
}
