// Conditions and values at run time: evaluating a condition (a boolean
// variable or an AND/OR combination of other conditions) with detection of
// conditions that reach themselves, setting a variable condition, and
// drawing a random number into a value.
#pragma once

#include <cstddef>
#include <cstdint>

class TPelObjRef;
class TPellucineObjectList;

// An empty handle is "no condition" and evaluates to true.
bool EvaluateCondition(const TPelObjRef& condition);
// `visited` holds the conditions on the current path, outermost first; it is
// left as it was given. Two branches reaching one condition are no cycle.
bool EvaluateConditionChecked(const TPelObjRef& condition, TPellucineObjectList& visited);

// Stores the value of a variable condition (notify when changed). False, and
// nothing changes, for an empty handle, a combination or an unchanged value.
bool SetConditionValue(const TPelObjRef& condition, bool value);

// ValueInt becomes min + (r mod (max - min + 1)) with r the next number of
// the engine's generator (Rand, 0..65535, the one the Game table's
// new-object callback seeds). A reversed range draws from max..min instead.
void SetRandomValueInt(const TPelObjRef& value, int32_t min, int32_t max);

// Combinations nested deeper than this are not evaluated (false, logged):
// a chain that long only comes from broken data and would exhaust the stack.
inline constexpr size_t kMaxConditionDepth = 1000;
