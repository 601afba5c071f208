/*
 * Evaluates conditions by depth-first recursion and writes the run-time state of conditions and
 * values. A variable condition answers with its stored bool. For a combination, the linked
 * sub-conditions are collected, evaluated through the same function and folded with the operator.
 * The visited list is shared by the whole recursion and holds the path from the outermost
 * condition down: a level adds itself before descending and removes itself afterwards, so sibling
 * branches do not see each other.
 */
#include "database/Conditions.h"

#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/Random.h"

namespace {

// "'name' (id: n)"
std::u16string QuotedObject(const TPellucineObject& object) {
  const std::u16string name = object.GetName().ToWString();
  return FormatString(u"'%s' (id: %d)", name.c_str(), object.GetObjectId());
}

// Needs a non-empty path, since the outermost condition is read from position 0. The caller
// reports only after finding a match in the list, which guarantees that.
void ReportCycle(const TPellucineObjectList& visited, const TPellucineObject& again) {
  if (gLogLevel <= 0) return;
  std::u16string path;
  for (const TPellucineObject* entry : visited) path += QuotedObject(*entry) + u" - ";
  path += QuotedObject(again);
  const TPellucineObject& outermost = *visited.At(0);
  const std::u16string name = outermost.GetName().ToWString();
  LogMessage(1, u"Tried to evaluate condition '%s' (id: %d) which has a cyclic reference: %s",
             name.c_str(), outermost.GetObjectId(), path.c_str());
}

// The sub-conditions in list order, one entry per position of the stored
// list (null where an entry does not resolve), so that the negate flags stay
// with their positions. A missing field is an empty list.
void GetSubConditions(const TPellucineObject& condition, std::vector<TPellucineObject*>& out) {
  out.clear();
  const TTypeGroup* group = condition.GetTypeGroup();
  const TFieldDescriptor* d = group ? group->FindField(fid::ConditionConditions) : nullptr;
  if (d == nullptr || d->GetKind() != eFieldLinkList) return;
  void* slot = condition.GetFieldAddress(*d);
  if (slot == nullptr) return;
  const TPellucine* database = condition.GetDatabase();
  for (const TLinkValue& value : AsLinkListValue(slot)) {
    TPellucineObject* target = database ? database->GetObject(value.link) : nullptr;
    out.push_back(target);
  }
}

}  // namespace

bool EvaluateCondition(const TPelObjRef& condition) {
  TPellucineObjectList visited;
  return EvaluateConditionChecked(condition, visited);
}

bool EvaluateConditionChecked(const TPelObjRef& condition, TPellucineObjectList& visited) {
  if (condition.IsEmpty()) return true;
  TPellucineObject& object = *condition.Get();
  // A variable has no sub-conditions to follow, so it is answered before the cycle and depth
  // checks and never enters the path.
  if (object.GetBool(fid::ConditionIsVariable)) return object.GetBool(fid::ConditionValue);

  for (const TPellucineObject* entry : visited) {
    if (entry != nullptr && condition.IsSameAs(entry)) {
      ReportCycle(visited, object);
      // The false goes back to the referring condition as an ordinary result, so a negate flag
      // there can still turn it into true.
      return false;
    }
  }
  if (visited.Size() >= kMaxConditionDepth) {
    PEL_LOG_WARNING(u"Condition '%s' (id: %d) is nested more than %d levels deep; it evaluates to false",
                    object.GetName().ToWString().c_str(), object.GetObjectId(),
                    static_cast<int32_t>(kMaxConditionDepth));
    return false;
  }

  std::vector<TPellucineObject*> subConditions;
  GetSubConditions(object, subConditions);
  TBoolList negate;
  object.GetBoolList(fid::ConditionConditionsNegate, negate);

  visited.Add(&object);
  std::vector<bool> results;
  results.reserve(subConditions.size());
  for (size_t i = 0; i < subConditions.size(); ++i) {
    TPellucineObject* sub = subConditions[i];
    // An unresolved entry is no operand at all: an AND of true and an unresolved entry has one
    // result and gives true.
    if (sub == nullptr || sub->IsEmpty()) continue;
    bool result = EvaluateConditionChecked(TPelObjRef::FromObject(sub), visited);
    // The flag is looked up by i, the position in the stored list; the position in results falls
    // behind it once an entry is skipped.
    if (negate.Get(i)) result = !result;
    results.push_back(result);
  }
  visited.RemoveLast();

  // Every sub-condition has been evaluated (no short-circuit), so a cycle
  // anywhere below is always reported.
  bool combined = false;
  if (results.size() == 1) {
    combined = results[0];
  } else if (results.size() >= 2) {
    // Operator 0 is AND and 1 is OR; another value leaves false. True, false, true gives false
    // with 0 and true with 1. With no results at all, combined is also false, and the return
    // negation below then makes it true.
    const int32_t op = object.GetInt(fid::ConditionOperator);
    if (op == 0 || op == 1) {
      combined = results[0];
      for (size_t i = 1; i < results.size(); ++i)
        combined = op == 0 ? (combined && results[i]) : (combined || results[i]);
    }
  }
  if (object.GetBool(fid::ConditionReturnNegate)) combined = !combined;
  return combined;
}

bool SetConditionValue(const TPelObjRef& condition, bool value) {
  if (condition.IsEmpty()) return false;
  TPellucineObject& object = *condition.Get();
  if (!object.GetBool(fid::ConditionIsVariable)) return false;
  if (object.GetBool(fid::ConditionValue) == value) return false;
  object.SetBool(fid::ConditionValue, value, ENotifyMode::IfChanged);
  return true;
}

void SetRandomValueInt(const TPelObjRef& value, int32_t min, int32_t max) {
  if (max < min) std::swap(min, max);
  // The span can exceed int32 (min -2^31, max 2^31 - 1): work in 64 bits.
  const int64_t span = static_cast<int64_t>(max) - min + 1;
  const int64_t r = Rand();
  // With min 1, max 6 and r 65535 the span is 6, the remainder 3 and the result 4. The number is
  // drawn before the handle is checked, so an empty handle still advances the generator.
  const int64_t result = static_cast<int64_t>(min) + r % span;
  if (value.Get() == nullptr) return;
  value.Get()->SetInt(fid::ValueInt, static_cast<int32_t>(result), ENotifyMode::IfChanged);
}
