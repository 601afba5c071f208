/*
 * Turns tween requests from scripts into tween entries and hands them to the script shell, which
 * keeps them. For the two commands, Run copies the script's arguments into members, refuses an
 * unknown easing id, and calls Execute, which builds the entry from those members alone. The
 * object method works on the Lua stack directly instead: it walks a table of targets and reads
 * each starting value from the field itself. Object entries carry two tweens, x and y, so that
 * numbers and points share one type.
 */
#include "commands/cmds/TweenCommands.h"

#include <lua.hpp>

#include "commands/framework/ArgSyntax.h"
#include "database/FieldValue.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "game/GameTimers.h"
#include "game/Tween.h"
#include "game/services/ScriptShellService.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/ObjectUserdata.h"

namespace {

// The easing id of argument `index`, or false (logged) outside 0 to 32.
bool ReadEasing(const TArgVariant* value, int32_t& easing) {
  // A missing argument counts as 0, which passes the range check below.
  easing = value ? value->GetInt() : 0;
  if (easing >= 0 && easing < kEasingCount) return true;
  PEL_LOG_WARNING(u"Unsupported property '%d'.", easing);
  return false;
}

bool BoolArgument(const TArgVariant* value) { return value && value->GetBool(); }
float FloatArgument(const TArgVariant* value) { return value ? value->GetFloat() : 0.0f; }

}  // namespace

// The easing is checked last. When it is refused the members are already filled, but Execute is
// not reached and no tween is added.
bool CmdStartTween::Run(lua_State* L) {
  if (const TArgVariant* name = Argument(0)) mName = ToUtf8(name->GetString());
  mFrom = FloatArgument(Argument(1));
  mTo = FloatArgument(Argument(2));
  mDuration = FloatArgument(Argument(3));
  mLoop = BoolArgument(Argument(5));
  mPingPong = BoolArgument(Argument(6));
  if (!ReadEasing(Argument(4), mEasing)) return false;
  return Execute(L);
}

// Needs nothing from the Lua state: the target variable goes along by name, and the script shell
// is given the finished tween.
bool CmdStartTween::Execute(lua_State*) {
  TTween tween;
  tween.Init(mFrom, mTo, mDuration, EasingFunctionByNumber(mEasing), mLoop, mPingPong);
  ScriptShell().AddVariableTween(tween, mName);
  return true;
}

bool CmdStartObjectTween::Run(lua_State* L) {
  if (const TArgVariant* target = Argument(0)) mTarget = target->GetObjectPtr();
  if (const TArgVariant* field = Argument(1)) mFieldId = field->GetInt();
  if (const TArgVariant* from = Argument(2)) {
    // The type of "from" alone decides which form Execute builds. "to" is stored below by its own
    // type, so both values need the same form.
    if (from->GetType() == TArgVariant::kPoint) {
      mPointForm = true;
      mFromPoint = from->GetPoint();
    } else {
      mFromNumber = from->GetFloat();
    }
  }
  if (const TArgVariant* to = Argument(3)) {
    if (to->GetType() == TArgVariant::kPoint) {
      mToPoint = to->GetPoint();
    } else {
      mToNumber = to->GetFloat();
    }
  }
  mDuration = FloatArgument(Argument(4));
  mLoop = BoolArgument(Argument(6));
  mPingPong = BoolArgument(Argument(7));
  if (!ReadEasing(Argument(5), mEasing)) return false;
  return Execute(L);
}

bool CmdStartObjectTween::Execute(lua_State*) {
  ObjectTween entry;
  const EasingFunction easing = EasingFunctionByNumber(mEasing);
  if (mPointForm) {
    // A point runs as two independent tweens with the same duration, curve and repeat flags, so
    // both coordinates stay in step.
    entry.x.Init(mFromPoint.x, mToPoint.x, mDuration, easing, mLoop, mPingPong);
    entry.y.Init(mFromPoint.y, mToPoint.y, mDuration, easing, mLoop, mPingPong);
  } else {
    entry.x.Init(mFromNumber, mToNumber, mDuration, easing, mLoop, mPingPong);
    // A number travels in x alone. y still gets a defined tween that stays at 0, because the entry
    // holds both.
    entry.y.Init(0, 0, 0, EasingFunctionByNumber(easeNoneIn), false, false);
  }
  entry.target = mTarget;
  entry.fieldId = mFieldId;
  ScriptShell().AddObjectTween(entry);
  return true;
}

void DescribeStartTween(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.0");
  syntax.SetDescription(u"Start tween on lua variable, easing functions: ");
  const std::pair<const char16_t*, int32_t> arguments[] = {
      {u"target", TArgVariant::kString}, {u"from", TArgVariant::kFloat},       {u"to", TArgVariant::kFloat},
      {u"duration", TArgVariant::kFloat}, {u"easing type", TArgVariant::kInt}, {u"repeat", TArgVariant::kBool},
      {u"reverse repeat", TArgVariant::kBool}, {u"on finish", TArgVariant::kString},
  };
  for (size_t i = 0; i < std::size(arguments); ++i) {
    // The second value marks an argument as required: indexes 0 to 4, up to the easing type, must
    // be given, while the flags after them may be left out. The order of the table must match the
    // indexes Run passes to Argument.
    syntax.AddArgument(arguments[i].second, i < 5);
    syntax.AddArgumentDoc(arguments[i].first, i == 0 ? u"variable target" : u"");
  }
  syntax.AddExample(u"tween variable q to 3", u"startTween(\"q\", q, 3, 3000, easeBackInOut)");
  syntax.SetGroup(u"startTween", u"PelPlayerCmds");
}

void DescribeStartObjectTween(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.0");
  syntax.SetDescription(u"Start tween on data structure object");
  const std::pair<const char16_t*, int32_t> arguments[] = {
      {u"target", TArgVariant::kObject},   {u"targetfield", TArgVariant::kInt},  {u"from", TArgVariant::kVariant},
      {u"to", TArgVariant::kVariant},      {u"duration", TArgVariant::kFloat},   {u"easing type", TArgVariant::kInt},
      {u"repeat", TArgVariant::kBool},     {u"reverse repeat", TArgVariant::kBool},
  };
  for (size_t i = 0; i < std::size(arguments); ++i) {
    // One more required argument than startTween, since the target takes two places: indexes 0 to
    // 5 are required, and the easing type is index 5.
    syntax.AddArgument(arguments[i].second, i < 6);
    syntax.AddArgumentDoc(arguments[i].first,
                          i == 0 ? u"target object" : (i == 1 ? u"target field, supports int, float, point" : u""));
  }
  syntax.AddExample(u"scroll scene to 100,0",
                    u"startObjectTween(game, PGameScrollPosition, game.GameScrollPosition, {x=100,y=0}, 3000, "
                    u"easeBackInOut)");
  syntax.SetGroup(u"startObjectTween", u"PelPlayerCmds");
}

// Reads its arguments by taking each one off the stack as it goes. The duration is read at index 1
// right after the object, so this relies on CheckObjectArg removing the object.
int PelObjTo(lua_State* L) {
  const TPelObjRef object = CheckObjectArg(L, 1, true);
  const lua_Integer duration = luaL_checkinteger(L, 1);
  // Both a null object and a link with the id -1 count as empty. lua_error does not return, so the
  // code below can use the object freely.
  if (!object.Get() || object.GetIdLink().objectId == -1) {
    lua_pushliteral(L, "PelObjTo: object is empty");
    return lua_error(L);
  }
  // From here the targets table sits at index 1 and the next optional argument at index 2. With
  // the values (500, targets, 3, true), easing becomes 3 and is removed, true moves down to index
  // 2 and becomes loop, and pingPong keeps its false.
  lua_remove(L, 1);
  int32_t easing = kEasingDefault;
  bool loop = false;
  bool pingPong = false;
  if (lua_gettop(L) >= 2) {
    easing = static_cast<int32_t>(luaL_checkinteger(L, 2));
    lua_remove(L, 2);
    if (lua_gettop(L) >= 2) {
      loop = lua_toboolean(L, 2) != 0;
      lua_remove(L, 2);
      if (lua_gettop(L) >= 2) {
        pingPong = lua_toboolean(L, 2) != 0;
        lua_remove(L, 2);
      }
    }
  }
  luaL_checktype(L, 1, LUA_TTABLE);
  const EasingFunction curve = EasingFunctionByNumber(easing);
  const auto length = static_cast<double>(static_cast<int32_t>(duration));
  // lua_next takes the previous key from the top of the stack, with nil to start. Each path that
  // goes on with the loop must therefore pop the value and leave the key.
  lua_pushnil(L);
  while (lua_next(L, 1) != 0) {
    const int keyType = lua_type(L, -2);
    const bool named = keyType == LUA_TSTRING || keyType == LUA_TNUMBER;
    // lua_isnumber also accepts a string that converts to a number, so "10" works like 10.
    const bool number = named && lua_isnumber(L, -1);
    TPoint point{0, 0};
    bool isPoint = false;
    if (named && !number && lua_istable(L, -1)) {
      // With x pushed, the table has moved from -1 to -2, hence the different index for y. Only
      // nil rules a point out; a coordinate that is not a number is read as 0.
      lua_getfield(L, -1, "x");
      lua_getfield(L, -2, "y");
      isPoint = !lua_isnil(L, -2) && !lua_isnil(L, -1);
      point = TPoint(LuaNumberToInt32(lua_tonumber(L, -2)), LuaNumberToInt32(lua_tonumber(L, -1)));
      lua_pop(L, 2);
    }
    if (!number && !isPoint) {
      PEL_LOG_ERROR(u"PelObjTo: An option has not the format string=integer/string=point");
      lua_pop(L, 1);
      continue;
    }
    lua_pushvalue(L, -2);  // the key as text without changing the key lua_next walks
    // The text is copied because Lua's pointer is only sure to stay valid while the value is on
    // the stack.
    const std::string name = lua_tostring(L, -1);
    lua_pop(L, 1);
    const int32_t fieldId = ResolveLuaFieldName(*object.Get(), name);
    // An unknown field ends the whole call, yet tweens added for entries walked earlier stay.
    // lua_next gives no fixed order, so which ones those are is not defined.
    if (fieldId < 0) {
      lua_pushfstring(L, "PelObjTo: field %s not found", name.c_str());
      return lua_error(L);
    }
    ObjectTween entry;
    entry.target = object;
    entry.fieldId = fieldId;
    entry.y.Init(0, 0, 1, EasingFunctionByNumber(easeNoneIn), false, false);
    const int32_t kind = object.GetFieldKind(fieldId);
    bool tweened = true;
    // The value's form must fit the field's kind. For an int field now at 40 and a target of 100,
    // x runs from 40 to 100; a pair that does not fit adds nothing and the walk goes on.
    if (number && kind == eFieldInt) {
      entry.x.Init(object.GetInt(fieldId), lua_tonumber(L, -1), length, curve, loop, pingPong);
    } else if (number && kind == eFieldFloat) {
      entry.x.Init(object.GetFloat(fieldId), lua_tonumber(L, -1), length, curve, loop, pingPong);
    } else if (isPoint && kind == eFieldPoint) {
      const TPoint now = *object.GetPoint(fieldId);
      entry.x.Init(now.x, point.x, length, curve, loop, pingPong);
      entry.y.Init(now.y, point.y, length, curve, loop, pingPong);
    } else {
      tweened = false;
    }
    if (tweened) ScriptShell().AddObjectTween(entry);
    lua_pop(L, 1);
  }
  return 0;
}
