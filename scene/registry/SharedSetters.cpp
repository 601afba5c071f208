// The shared setters and the condition watching of the run-time objects.
#include "scene/registry/SharedSetters.h"

#include <algorithm>
#include <string>

#include "database/Conditions.h"
#include "database/PellucineObject.h"
#include "database/EventHandler.h"
#include "database/FieldIds.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "scene/registry/Components.h"
#include "scene/services/LuaHostService.h"

namespace {

// Picks the entity's shader from the object's field. A negative field index means the object has
// no such field and counts as set 0; sets below 1 give the default shader, or take the shader
// record away when there is no default.
void ApplyShader(const TPelObjRef& object, TEntity entity, int32_t shaderSetField, TShader* defaultShader) {
  ERegistry& registry = GetRegistry();
  const int32_t set = shaderSetField < 0 ? 0 : object.GetInt(shaderSetField);
  if (set < 1) {
    if (defaultShader) {
      registry.Emplace<TShader*>(entity, defaultShader);
    } else {
      registry.Remove<TShader*>(entity);
    }
    return;
  }
  // A number beyond the compiled shaders, or one not loaded, keeps the
  // entity's shader.
  if (TShader* shader = LuaHost().GetScriptShader(set)) registry.Emplace<TShader*>(entity, shader);
}

// The operator numbers come from the data. An unknown one, such as the -1 EvaluateShowCondition
// passes when there is no operator field, compares as false.
bool Compare(int32_t left, int32_t right, int32_t op) {
  switch (op) {
    case 0: return left == right;
    case 1: return left != right;
    case 2: return left <= right;
    case 3: return left < right;
    case 4: return left >= right;
    case 5: return left > right;
    default: return false;
  }
}

// The format must take a wide string and then an integer, in that order.
std::u16string NameAndId(const TPelObjRef& condition, const char16_t* format) {
  return FormatString(format, condition.GetName().ToWString().c_str(), condition.GetIdLink().objectId);
}

// Must get the same listener that was attached. The list is emptied, so a second call does
// nothing.
void UnwatchAll(TEventHandlerInterface* listener, TWatchedList& watched) {
  for (TPelObjRef& object : watched) object.DetachScriptObject(listener);
  watched.clear();
}

// Appends the variable conditions the tree reaches to `out`.
void WatchConditionTree(TPelObjRef condition, TWatchedList& out, TWatchedList& path) {
  // A variable condition is a leaf: it is what gets watched, and its own links are not followed.
  if (condition.GetBool(fid::ConditionIsVariable)) {
    out.push_back(condition);
    return;
  }
  // The path holds only the ancestors of this condition, so a hit is a real cycle: with A linking
  // to B and B back to A, the second A is found and the descent ends. A condition shared by two
  // branches is no cycle; it is visited in both and can enter `out` twice.
  const bool repeated = std::any_of(path.begin(), path.end(),
                                    [&](const TPelObjRef& entry) { return entry.GetIdLink() == condition.GetIdLink(); });
  if (repeated) {
    // The chain is built only when warnings are logged. The path cannot be empty here, since an
    // entry in it has just matched.
    if (gLogLevel.load(std::memory_order_relaxed) >= 1) {
      std::u16string chain;
      for (const TPelObjRef& entry : path) chain += NameAndId(entry, u"'%s' (id: %d) - ");
      chain += NameAndId(condition, u"'%s' (id: %d)");
      PEL_LOG_WARNING(u"Condition '%s' (id: %d) has a cyclic reference: %s", path.front().GetName().ToWString().c_str(),
                      path.front().GetIdLink().objectId, chain.c_str());
    }
    return;
  }
  path.push_back(condition);
  TPellucineObjectList children;
  condition.GetLinks(fid::ConditionConditions, false, children);
  for (size_t i = 0; i < children.Size(); ++i) {
    TPelObjRef child = TPelObjRef::FromPointer(children.At(i));
    if (!child.IsEmpty()) WatchConditionTree(child, out, path);
  }
  // Every push is undone before returning, so siblings do not see each other as ancestors.
  path.pop_back();
}

}  // namespace

void ApplyTransformFields(const TPelObjRef& object, TEntity entity, const TTransformFields& fields,
                          TShader* defaultShader) {
  ERegistry& registry = GetRegistry();
  // A negative rotation field marks an object type without transform fields; its RTransforms
  // record is left alone, while the shader is still applied.
  if (fields.rotation >= 0) {
    const float rotation = object.GetFloat(fields.rotation);
    const TPoint center = *object.GetPoint(fields.rotationCenter);
    const float sx = object.GetFloat(fields.scaleX);
    const float sy = object.GetFloat(fields.scaleY);
    const TPoint offset = fields.offset >= 0 ? *object.GetPoint(fields.offset) : TPoint{0, 0};
    // Neutral values need no record, and UpdateScrollFactors then leaves the parent's matrix as it
    // is. The center is not tested, because without rotation and scale it cancels out.
    if (offset.x == 0 && offset.y == 0 && rotation == 0.0f && sx == 1.0f && sy == 1.0f) {
      registry.Remove<RTransforms>(entity);
    } else {
      registry.Emplace<RTransforms>(entity, RTransforms{static_cast<float>(offset.x), static_cast<float>(offset.y),
                                                        sx, sy, rotation, center.x, center.y});
    }
  }
  ApplyShader(object, entity, fields.shaderSet, defaultShader);
}

void SetPolygonArea(TEntity entity, const TPelObjRef& object, const TPointList& points) {
  // An empty list changes nothing: an area set earlier stays in place.
  if (points.empty()) return;
  ERegistry& registry = GetRegistry();
  if (!registry.Has<EInteractable>(entity)) registry.Emplace<EInteractable>(entity);
  if (!registry.Has<EInteractionArea>(entity)) registry.Emplace<EInteractionArea>(entity);
  EInteractionArea& area = registry.Get<EInteractionArea>(entity);
  if (!area.polygons) area.polygons = std::make_unique<TPolygonList>();
  // A failed split is only logged; the bounds are still taken from whatever the polygon list holds
  // afterwards.
  if (!SplitPolygonPoints(points, *area.polygons)) {
    PEL_LOG_WARNING(u"Illegal polygon border for object '%s' (id: %d)", object.GetNameWithParents(3).c_str(),
                    object.GetIdLink().objectId);
  }
  area.bounds = GetPolygonsBounds(*area.polygons);
}

float PercentToAlpha(int32_t percent) { return static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f; }

// Needs an RColor record on the entity. The fade starts at the alpha shown now, so one begun in
// the middle of another does not jump: from 0.6 to 100 percent over 400 ms, UpdateFades reaches
// 0.8 after 200 ms.
void FadeAlpha(TEntity entity, int32_t percent, int32_t duration) {
  ERegistry& registry = GetRegistry();
  const float to = PercentToAlpha(percent);
  RColor& color = registry.Get<RColor>(entity);
  if (duration <= 0) {
    // A fade still running would overwrite the alpha set here at the next update.
    registry.Remove<RToDestAlpha>(entity);
    registry.Get<RColor>(entity).a = to;
    return;
  }
  registry.Emplace<RToDestAlpha>(entity, RToDestAlpha{color.a, to, duration, 0});
}

bool EvaluateShowCondition(const TPelObjRef& object, const TConditionFields& fields) {
  const TPelObjRef condition = object.GetLinkedObject(fields.condition);
  const TPelObjRef value = object.GetLinkedObject(fields.value);
  bool result = false;
  // The condition is passed over only when it is missing and a value is linked; the comparison
  // then decides alone, and the negate flag has no say. With neither linked, the empty condition
  // is still evaluated and negated.
  if (!(condition.IsEmpty() && !value.IsEmpty())) {
    result = object.GetBool(fields.negate) != EvaluateCondition(condition);
  }
  if (!value.IsEmpty()) {
    // Either test is enough to show the object. A value of 7 against 5 with operator 5 asks
    // whether 7 > 5 and gives true.
    result = result || Compare(value.GetInt(fid::ValueInt), object.GetInt(fields.compareInt), fields.op < 0 ? -1
                                                                                                   : object.GetInt(fields.op));
  }
  return result;
}

void WatchCondition(const TPelObjRef& object, TEventHandlerInterface* listener, int32_t conditionField,
                    int32_t valueField, TWatchedList& watched) {
  // Old watches go first, since collecting appends to the same list and would otherwise mix them
  // with the new ones.
  UnwatchAll(listener, watched);
  TPelObjRef value = object.GetLinkedObject(valueField);
  // The value object is attached but not entered in `watched`, so UnwatchCondition has to detach
  // it separately.
  if (!value.IsEmpty()) value.AttachScriptObject(listener, false);
  CollectWatchedConditions(object, conditionField, watched);
  for (TPelObjRef& condition : watched) condition.AttachScriptObject(listener, false);
}

// Appends to `out` without clearing it, and attaches no listener; that is left to the caller.
void CollectWatchedConditions(const TPelObjRef& object, int32_t conditionField, TWatchedList& out) {
  const TPelObjRef condition = object.GetLinkedObject(conditionField);
  if (condition.IsEmpty()) return;
  TWatchedList path;
  WatchConditionTree(condition, out, path);
}

// The value object is looked up again through the field, so the link must still lead to the object
// WatchCondition attached to.
void UnwatchCondition(const TPelObjRef& object, TEventHandlerInterface* listener, int32_t valueField,
                      TWatchedList& watched) {
  TPelObjRef value = object.GetLinkedObject(valueField);
  if (!value.IsEmpty()) value.DetachScriptObject(listener);
  UnwatchAll(listener, watched);
}
