// Setters shared by the run-time objects (buttons, items, scene objects and
// characters) that turn fields of their data object into component records,
// and the watching of the data a visibility condition depends on.
//
// Every function works on the process's registry (GetRegistry()) and on the
// object database through handles; nothing here owns a run-time object. The
// watched list belongs to the caller: the conditions (and value object) it
// is attached to as change listener. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"
#include "scene/registry/Registry.h"

class TEventHandlerInterface;
class TShader;

using TWatchedList = std::vector<TPelObjRef>;

// The transform fields of one kind of caller; -1 marks a field it lacks.
// Without a rotation field the transform part is skipped.
struct TTransformFields {
  int32_t rotation = -1;
  int32_t rotationCenter = -1;
  int32_t scaleX = -1;
  int32_t scaleY = -1;
  int32_t offset = -1;
  int32_t shaderSet = -1;
};

// RTransforms only when the fields are not neutral; the shader of the shader
// set (1-based among the shaders compiled by scripts) or `defaultShader`.
void ApplyTransformFields(const TPelObjRef& object, TEntity entity, const TTransformFields& fields,
                          TShader* defaultShader);

// The interaction area from a point list ((-10000, -10000) separates
// polygons); an empty list leaves an existing area. A polygon of one or two
// points is warned about (with up to three ancestors' names) and kept.
void SetPolygonArea(TEntity entity, const TPelObjRef& object, const TPointList& points);

// A visibility in percent as an alpha: clamped to 0..100, then 0..1.
float PercentToAlpha(int32_t percent);

// Fades the entity's RColor alpha to `percent` (clamped to 0..100) over
// `duration` ms; at once for a duration of 0 or less. The entity must have
// RColor.
void FadeAlpha(TEntity entity, int32_t percent, int32_t duration);

// The show fields of one kind of caller.
struct TConditionFields {
  int32_t condition = -1;
  int32_t negate = -1;
  int32_t value = -1;
  int32_t compareInt = -1;
  int32_t op = -1;  // 0 ==, 1 !=, 2 <=, 3 <, 4 >=, 5 >
};

// True when the object is to be shown.
bool EvaluateShowCondition(const TPelObjRef& object, const TConditionFields& fields);

// Attaches `listener` to the value object and to every variable condition
// the condition tree reaches (first detaching it from `watched`). A cycle in
// the tree logs one warning and is not followed further.
void WatchCondition(const TPelObjRef& object, TEventHandlerInterface* listener, int32_t conditionField,
                    int32_t valueField, TWatchedList& watched);
// Appends the variable conditions the object's condition tree reaches (what
// WatchCondition attaches to besides the value object), warning about a
// cycle as it does.
void CollectWatchedConditions(const TPelObjRef& object, int32_t conditionField, TWatchedList& out);
void UnwatchCondition(const TPelObjRef& object, TEventHandlerInterface* listener, int32_t valueField,
                      TWatchedList& watched);
