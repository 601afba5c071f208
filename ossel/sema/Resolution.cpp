/*
 * Sends a tree node to the handler for its kind and counts the nesting on the scope, so that a
 * tree that is too deep ends in a diagnostic instead of an exhausted stack. Around this entry
 * point stand helpers over the same nodes and types: they prepare assignment targets, test whether
 * code returns on every path, classify type kinds and match type arguments. The last part is a
 * hash table from an integer position to a node, kept as one process-wide instance.
 */
#include "ossel/sema/Resolution.h"

#include <algorithm>
#include <deque>
#include <utility>

#include "foundation/ProcessWide.h"
#include "ossel/sema/ProgramTables.h"
#include "ossel/sema/ResolveNodes.h"

namespace {

// Deeper trees than this are refused: each level takes a few frames of the
// compiling thread's stack.
constexpr int32_t kMaxResolveDepth = 1500;

struct VariableReferenceHolder {
  VariableReferenceIndex index;
};

// Tries divisors up to 31 only, so 1369 (37 * 37) passes although it is not prime. That is enough
// for a bucket count, which affects the spread of entries but not the correctness of lookups.
bool IsOddNumberWithoutSmallDivisor(uint32_t n) {
  if (n % 2 == 0) return false;
  for (uint32_t d : {3u, 5u, 7u, 11u, 13u, 17u, 19u, 23u, 29u, 31u}) {
    if (n % d == 0 && n != d) return false;
  }
  return true;
}

bool ResolveKind(INode& node, CompileScope& scope) {
  switch (node.kind) {
    case ENodeKind::IndexNode:
      return ResolveIndex(static_cast<IndexNode&>(node), scope);
    case ENodeKind::OverloadNode:
      return ResolveOverload(static_cast<OverloadNode&>(node), scope);
    case ENodeKind::FunctionDef:
      ResolveFunction(static_cast<FunctionDef&>(node), scope);
      return true;
    case ENodeKind::ClassDef:
      ResolveClass(static_cast<ClassDef&>(node), scope);
      return true;
    case ENodeKind::StringNode:
      return ResolveString(static_cast<StringNode&>(node), scope);
    case ENodeKind::IntNode: {
      const bpType* expected = scope.expectedType;
      // An integer literal where a float is expected is only flagged here; the node stays an
      // IntNode.
      if (expected && expected->kind == ETypeKind::Float) static_cast<IntNode&>(node).asFloat = 1;
      return true;
    }
    case ENodeKind::VarNode:
      return ResolveVar(static_cast<VarNode&>(node), scope);
    case ENodeKind::FunctionCallNode:
      return ResolveCall(static_cast<FunctionCallNode&>(node), scope);
    case ENodeKind::FunctionNode:
      return ResolveLambda(static_cast<FunctionNode&>(node), scope);
    case ENodeKind::MapConstructor:
      return ResolveMap(static_cast<MapConstructor&>(node), scope);
    case ENodeKind::ArrayConstructor:
      return ResolveArray(static_cast<ArrayConstructor&>(node), scope);
    case ENodeKind::RangeNode:
      return ResolveRange(static_cast<RangeNode&>(node), scope);
    case ENodeKind::AssignNode:
      return ResolveAssign(static_cast<AssignNode&>(node), scope);
    case ENodeKind::LocalNode: {
      auto& local = static_cast<LocalNode&>(node);
      // A local without a written type has nothing to look up and counts as resolved.
      return !local.type || ResolveType(*local.type, scope, &node);
    }
    case ENodeKind::NewNode:
      return ResolveNew(static_cast<NewNode&>(node), scope);
    case ENodeKind::IsNode:
      return ResolveIs(static_cast<IsNode&>(node), scope);
    case ENodeKind::AsNode:
      return ResolveAs(static_cast<AsNode&>(node), scope);
    case ENodeKind::TernaryNode:
      return ResolveTernary(static_cast<TernaryNode&>(node), scope);
    case ENodeKind::NewClassNode:
      return ResolveNewClass(static_cast<NewClassNode&>(node), scope);
    case ENodeKind::OptNode:
      return ResolveOpt(static_cast<OptNode&>(node), scope);
    case ENodeKind::DefaultNode:
      return ResolveDefault(static_cast<DefaultNode&>(node), scope);
    default:
      return ResolveStatement(node, scope);
  }
}

}  // namespace

bool ResolveNode(INode* node, CompileScope& scope) {
  // A null node fails without a diagnostic, so a caller that needs a message must add its own.
  if (!node) return false;
  // The refusal returns before the increment below, which keeps the counter balanced for the nodes
  // further up.
  if (scope.resolveDepth >= kMaxResolveDepth) {
    scope.AddError(node, "the code is nested too deeply");
    return false;
  }
  ++scope.resolveDepth;
  const bool resolved = ResolveKind(*node, scope);
  --scope.resolveDepth;
  return resolved;
}

bool MakeAssignable(INode* node, CompileScope& scope, bool quiet) {
  if (!node) return false;
  switch (node->kind) {
    case ENodeKind::VarNode:
      return MakeVarAssignable(static_cast<VarNode&>(*node), scope, quiet);
    case ENodeKind::IndexNode:
      return MakeIndexAssignable(static_cast<IndexNode&>(*node), scope, quiet);
    case ENodeKind::TernaryNode: {
      auto& ternary = static_cast<TernaryNode&>(*node);
      // Both branches are handled before the results are combined. Joining the calls directly with
      // && would skip the second branch after a failure in the first, and its errors would go
      // unreported.
      const bool thenWritable = MakeAssignable(ternary.thenValue.get(), scope, quiet);
      const bool elseWritable = MakeAssignable(ternary.elseValue.get(), scope, quiet);
      return thenWritable && elseWritable;
    }
    default:
      if (!quiet) scope.AddError(node, "node is not a reference");
      return false;
  }
}

// The answer is cautious: true only for a return, a block containing a statement that always
// returns, or a branch where both sides do. Every other kind, loops included, counts as able to
// fall through.
bool AlwaysReturns(const INode* node) {
  if (!node) return false;
  switch (node->kind) {
    case ENodeKind::ReturnNode:
      return true;
    case ENodeKind::BlockNode:
      for (const auto& statement : static_cast<const BlockNode*>(node)->statements) {
        if (AlwaysReturns(statement.get())) return true;
      }
      return false;
    case ENodeKind::BranchNode: {
      const auto* branch = static_cast<const BranchNode*>(node);
      return branch->elseBlock && AlwaysReturns(branch->thenBlock.get()) && AlwaysReturns(branch->elseBlock.get());
    }
    default:
      return false;
  }
}

std::string FormatMessage(std::string_view format, std::string_view first, std::string_view second) {
  std::string text(format);
  size_t at = text.find("%s");
  if (at == std::string::npos) return text;
  text.replace(at, 2, first);
  // The search resumes behind the inserted text, so a "%s" inside the first argument is left
  // alone: "%s is not %s" with "a%s" and "b" gives "a%s is not b".
  at = text.find("%s", at + first.size());
  if (at != std::string::npos) text.replace(at, 2, second);
  return text;
}

bpType ClassType(const ClassDef& cls) {
  bpType type = bpType::ObjectType(cls.name, 0);
  type.classDef = const_cast<ClassDef*>(&cls);
  if (cls.isStruct) type.kind = ETypeKind::Struct;
  // Tested last, so a class that is both struct and unmanaged ends up as Native.
  if (cls.isUnmanaged) type.kind = ETypeKind::Native;
  return type;
}

// The class attached to the type wins; the table by kind is only the fallback, and null means that
// neither knows a class.
ClassDef* ClassOfType(const bpType& type) {
  if (type.classDef) return type.classDef;
  ClassDef* const* cls = KindClassTable().Find(static_cast<uint32_t>(type.kind));
  return cls ? *cls : nullptr;
}

// Walks both types in step and returns the part of the argument that stands where the parameter
// has the named type. The order matters when the name occurs twice: for X<T, Y<T>> against X<int,
// Y<string>>, level by level finds int, while the other order takes the last argument first and
// finds string. The result points into the argument and must not outlive it. Null means no match,
// or that the limit of 4096 pairs was reached.
const bpType* PairedWalk(const bpType& parameter, const bpType& argument, const std::string& name, bool levelByLevel) {
  std::deque<std::pair<const bpType*, const bpType*>> pairs{{&parameter, &argument}};
  for (size_t guard = 0; !pairs.empty() && guard < 4096; ++guard) {
    const auto [p, a] = levelByLevel ? pairs.front() : pairs.back();
    if (levelByLevel) {
      pairs.pop_front();
    } else {
      pairs.pop_back();
    }
    if (p->kind == ETypeKind::Object && p->name == name) return a;
    // Surplus arguments on either side are ignored, and differing outer types are not treated as a
    // mismatch.
    const size_t n = std::min(p->arguments.size(), a->arguments.size());
    for (size_t i = 0; i < n; ++i) pairs.emplace_back(&p->arguments[i], &a->arguments[i]);
  }
  return nullptr;
}

std::vector<INode*> NodePointers(const NodeList<>& nodes) {
  std::vector<INode*> list;
  list.reserve(nodes.size());
  for (const auto& node : nodes) list.push_back(node.get());
  return list;
}

// Searches from the innermost enclosing node outwards and marks only the nearest function; outside
// any function nothing happens.
void MarkCoroutine(CompileScope& scope) {
  for (auto it = scope.enclosingNodes.rbegin(); it != scope.enclosingNodes.rend(); ++it) {
    // A lambda's state point is not its enclosing function's (nor that of
    // the "Call" of its closure class): no function becomes a state machine.
    if (*it && (*it)->kind == ENodeKind::FunctionNode) return;
    if (*it && (*it)->kind == ENodeKind::FunctionDef) {
      static_cast<FunctionDef*>(*it)->isCoroutine = 1;
      return;
    }
  }
}

// The ranges test the numeric values of ETypeKind, so renumbering its enumerators changes the
// answer. IsBoxableKind below tests the same numbers on a raw integer.
bool IsValueKind(ETypeKind kind) {
  const auto k = static_cast<int32_t>(kind);
  return (k >= 4 && k <= 11) || k == 13 || (k >= 16 && k <= 19) || k == 22;
}

bool IsObjectLikeKind(ETypeKind kind) {
  return kind == ETypeKind::Object || kind == ETypeKind::Array || kind == ETypeKind::Closure;
}

bool IsFourByteType(const bpType& type) {
  switch (type.kind) {
    case ETypeKind::Bool:
    case ETypeKind::Int:
    case ETypeKind::Char:
    case ETypeKind::Float:
    case ETypeKind::Enum:
      return true;
    default:
      return false;
  }
}

bool IsBoxableKind(int32_t kind) {
  return (kind >= 4 && kind <= 11) || kind == 13 || (kind >= 16 && kind <= 19) || kind == 22;
}

bool IsRefCountedType(const bpType& type) { return IsObjectLikeKind(type.kind); }

bool IsAggregateType(const bpType& type) {
  return type.kind == ETypeKind::String || type.kind == ETypeKind::Struct || type.kind == ETypeKind::Range;
}

// Keeps one entry per position: inserting a known position replaces its node and leaves the count
// unchanged.
void VariableReferenceIndex::Insert(int32_t position, INode* node) {
  const auto bucketOf = [this](int32_t at) {
    // The unsigned cast keeps a negative position in range: with 31 buckets, -1 lands in bucket 3.
    // Find and Rebuild must compute the bucket the same way, or entries are lost.
    return static_cast<uint32_t>(static_cast<uint32_t>(at) % mBuckets.size());
  };
  std::vector<Entry>* bucket = &mBuckets[bucketOf(position)];
  for (Entry& entry : *bucket) {
    if (entry.position == position) {
      entry.node = node;
      return;
    }
  }
  // The table grows only when the entries have reached the number of buckets and the new one would
  // collide; an empty bucket still takes an entry without a rebuild.
  if (!bucket->empty() && mCount >= mBuckets.size()) {
    Rebuild();
    // Rebuild replaces the bucket array and its size, so the old pointer is dead and the bucket
    // must be computed again.
    bucket = &mBuckets[bucketOf(position)];
  }
  bucket->push_back({position, node});
  ++mCount;
}

INode* VariableReferenceIndex::Find(int32_t position) const {
  for (const Entry& entry : mBuckets[static_cast<uint32_t>(position) % mBuckets.size()]) {
    if (entry.position == position) return entry.node;
  }
  return nullptr;
}

void VariableReferenceIndex::Clear() {
  // Goes back to 31 buckets rather than none, because Insert and Find divide by the bucket count.
  mBuckets.assign(31, {});
  mCount = 0;
}

void VariableReferenceIndex::Rebuild() {
  // From 31 buckets this starts at 63, passes over 63 to 66 and stops at 67; the next growth
  // starts at 135 and stops at 137.
  uint32_t count = static_cast<uint32_t>(mBuckets.size()) * 2 + 1;
  while (!IsOddNumberWithoutSmallDivisor(count)) ++count;
  std::vector<std::vector<Entry>> rebuilt(count);
  for (const auto& bucket : mBuckets) {
    for (const Entry& entry : bucket) rebuilt[static_cast<uint32_t>(entry.position) % count].push_back(entry);
  }
  mBuckets = std::move(rebuilt);
}

VariableReferenceIndex& VariableReferences() { return TProcessWide<VariableReferenceHolder>::Instance().index; }
