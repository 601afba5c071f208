/*
 * Turns the Lua stack of one command call into typed values and answers lookups on them.
 * ParseArguments matches the positional arguments against the syntax types through ToVariant and
 * hands a trailing flags table to ParseFlags, which uses the same conversion for each flag.
 * ToVariant goes by the Lua type of the value first and by the expected tag second; tables go on
 * to TableToVariant, after InferTableType when the tag is the open kVariant. The lookups work on
 * the values stored by the parse: arguments by position, flags by long name, with short names
 * translated through the syntax.
 */
#include "commands/framework/ArgParser.h"

#include <lua.hpp>

#include "commands/framework/ArgSyntax.h"
#include "commands/framework/ObjectPaths.h"
#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/ObjectUserdata.h"
#include "foundation/Sprite.h"

namespace {

using EType = TArgVariant::EType;

// lua_getfield honours `__index` and raises an error on a value that cannot be indexed, so the
// callers make sure of a table first. The pop keeps the stack level, which lets the shape tests
// run one after another on the same index.
bool MemberNotNil(lua_State* L, int index, const char* key) {
  lua_getfield(L, index, key);
  const bool present = !lua_isnil(L, -1);
  lua_pop(L, 1);
  return present;
}

// Tests lua_type rather than lua_isstring, which also accepts numbers: {path=5} is not a sprite
// here.
bool MemberIsString(lua_State* L, int index, const char* key) {
  lua_getfield(L, index, key);
  const bool text = lua_type(L, -1) == LUA_TSTRING;
  lua_pop(L, 1);
  return text;
}

// The shape of a table at `index`: sprite, rect, point, text, or 21.
int32_t TableShape(lua_State* L, int index) {
  // The order decides between overlapping shapes. A sprite may carry x and y and would otherwise
  // pass as a point, and a table that passes as a rect also passes as a point. So
  // {x=1,y=2,path="a"} is a sprite, {x=1,y=2,width=3,height=4} a rect, and {x=1,y=2,text="a"} a
  // point, because text is tested last.
  if (TArgParser::IsSpriteTable(L, index)) return TArgVariant::kSprite;
  if (TArgParser::IsRectTable(L, index)) return TArgVariant::kRect;
  if (TArgParser::IsPointTable(L, index)) return TArgVariant::kPoint;
  if (TArgParser::IsTextTable(L, index)) return TArgVariant::kText;
  return TArgVariant::kVariant;
}

// Reads into a local list and calls the setter only after the reader succeeded, so a failed read
// leaves the target as it was.
template <typename TList, typename TReader, typename TSetter>
bool ReadList(lua_State* L, int index, TReader read, TSetter set) {
  TList list;
  if (!read(L, index, list)) return false;
  set(list);
  return true;
}

// Expects a settled tag: ToVariant has already replaced kVariant by an inferred one. Tags that do
// not describe a table, such as kBool or kString, end in the default branch and reject the
// argument.
bool TableToVariant(lua_State* L, TArgVariant& target, int32_t type, int index) {
  switch (type) {
    // None of the table's contents are taken over; the target is cleared and the argument still
    // counts as given.
    case TArgVariant::kTable:
      target.Clear();
      return true;
    case TArgVariant::kPoint: {
      TPoint point;
      if (!ReadLuaPoint(L, index, point)) return false;
      target.SetPoint(point);
      return true;
    }
    case TArgVariant::kRect: {
      TRect rect;
      if (!ReadLuaRect(L, index, rect)) return false;
      target.SetRect(rect);
      return true;
    }
    case TArgVariant::kSprite: {
      TSprite sprite;
      if (!ReadLuaSprite(L, index, sprite)) return false;
      target.SetSprite(sprite);
      return true;
    }
    case TArgVariant::kText: {
      TTextLanguage text;
      if (!ReadLuaText(L, index, text)) return false;
      target.SetText(text);
      return true;
    }
    // Reached only when the syntax asks for integers, since inference turns a list of numbers into
    // kFloatList.
    case TArgVariant::kIntList:
      return ReadList<TIntList>(L, index, ReadLuaIntList, [&](const TIntList& l) { target.SetIntList(l); });
    case TArgVariant::kFloatList:
      return ReadList<TFloatList>(L, index, ReadLuaFloatList, [&](const TFloatList& l) { target.SetFloatList(l); });
    case TArgVariant::kPointList:
      return ReadList<TPointList>(L, index, ReadLuaPointList, [&](const TPointList& l) { target.SetPointList(l); });
    case TArgVariant::kRectList:
      return ReadList<TRectList>(L, index, ReadLuaRectList, [&](const TRectList& l) { target.SetRectList(l); });
    case TArgVariant::kStringList:
      return ReadList<TStringList>(L, index, ReadLuaStringList,
                                   [&](const TStringList& l) { target.SetStringList(l); });
    // Read exactly like a string list; only the setter, and with it the kind of the stored value,
    // differs.
    case TArgVariant::kPathList:
      return ReadList<TStringList>(L, index, ReadLuaStringList, [&](const TStringList& l) { target.SetPathList(l); });
    case TArgVariant::kSpriteList:
      return ReadList<TSpriteList>(L, index, ReadLuaSpriteList,
                                   [&](const TSpriteList& l) { target.SetSpriteList(l); });
    case TArgVariant::kObjectList:
      return ReadList<TPellucineObjectList>(L, index, ReadLuaObjectList,
                                            [&](const TPellucineObjectList& l) { target.SetObjectList(l); });
    case TArgVariant::kTextList:
      return ReadList<TTextLanguageList>(L, index, ReadLuaTextList,
                                         [&](const TTextLanguageList& l) { target.SetTextList(l); });
    case TArgVariant::kBoolList:
      return ReadList<TBoolList>(L, index, ReadLuaBoolList, [&](const TBoolList& l) { target.SetBoolList(l); });
    default:
      return false;
  }
}

}  // namespace

bool TArgParser::IsPointTable(lua_State* L, int index) {
  return MemberNotNil(L, index, "x") && MemberNotNil(L, index, "y");
}

bool TArgParser::IsRectTable(lua_State* L, int index) {
  return IsPointTable(L, index) && MemberNotNil(L, index, "width") && MemberNotNil(L, index, "height");
}

bool TArgParser::IsSpriteTable(lua_State* L, int index) { return MemberIsString(L, index, "path"); }

bool TArgParser::IsTextTable(lua_State* L, int index) { return MemberIsString(L, index, "text"); }

bool TArgParser::HasFlagsMember(lua_State* L, int index) {
  return lua_type(L, index) == LUA_TTABLE && MemberNotNil(L, index, "flags");
}

int32_t TArgParser::InferTableType(lua_State* L, int index) {
  index = lua_absindex(L, index);
  const int32_t shape = TableShape(L, index);
  if (shape != TArgVariant::kVariant) return shape;
  // Without a shape of its own the table is taken as a list, and element 1 alone decides its type:
  // {1,"a"} is inferred as kFloatList, and the list reader then has to cope with the second
  // element. The raw read bypasses `__index`. An empty table gives nil here and stays kVariant.
  lua_rawgeti(L, index, 1);
  int32_t type = TArgVariant::kVariant;
  switch (lua_type(L, -1)) {
    case LUA_TBOOLEAN:
      type = TArgVariant::kBoolList;
      break;
    case LUA_TNUMBER:
      type = TArgVariant::kFloatList;
      break;
    case LUA_TSTRING:
      type = TArgVariant::kStringList;
      break;
    case LUA_TUSERDATA:
      type = TArgVariant::kObjectList;
      break;
    case LUA_TTABLE:
      // The element just pushed is on top of the stack. A nested table without a known shape, as
      // in {{1,2},{3,4}}, leaves the result at kVariant.
      switch (TableShape(L, lua_gettop(L))) {
        case TArgVariant::kSprite:
          type = TArgVariant::kSpriteList;
          break;
        case TArgVariant::kRect:
          type = TArgVariant::kRectList;
          break;
        case TArgVariant::kPoint:
          type = TArgVariant::kPointList;
          break;
        case TArgVariant::kText:
          type = TArgVariant::kTextList;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  lua_pop(L, 1);
  return type;
}

// Lua's own conversions between strings and numbers are not applied: the string "5" is rejected
// for kInt, and a number for kString. Nil, functions and other Lua types fail for every tag. The
// caller logs the error, as it knows the argument or flag concerned.
bool TArgParser::ToVariant(lua_State* L, TArgVariant& target, int32_t type, int index) {
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
      if (type != TArgVariant::kBool && type != TArgVariant::kVariant) return false;
      target.SetBool(lua_toboolean(L, index) != 0);
      return true;
    case LUA_TNUMBER:
      if (type == TArgVariant::kInt) {
        // A number that Lua cannot give as an integer is stored as 0, and the argument is still
        // accepted.
        int isInteger = 0;
        const lua_Integer value = lua_tointegerx(L, index, &isInteger);
        target.SetInt(static_cast<int32_t>(isInteger ? value : 0));
        return true;
      }
      if (type != TArgVariant::kFloat && type != TArgVariant::kVariant) return false;
      target.SetFloat(lua_tonumber(L, index));
      return true;
    case LUA_TSTRING: {
      if (type == TArgVariant::kString || type == TArgVariant::kVariant) {
        target.SetString(FromUtf8(lua_tostring(L, index)));
        return true;
      }
      if (type == TArgVariant::kPath) {
        target.SetPath(FromUtf8(lua_tostring(L, index)));
        return true;
      }
      // A string can also name an object. Empty text skips the lookup and stores the
      // default-constructed reference, while text that does not resolve rejects the argument.
      if (type != TArgVariant::kObject) return false;
      const std::u16string text = FromUtf8(lua_tostring(L, index));
      TPelObjRef object;
      if (!text.empty() && !ResolveObjectPath(text, object, true)) return false;
      target.SetObjectPtr(object);
      return true;
    }
    case LUA_TTABLE:
      // An open tag accepts every table whose type cannot be inferred, {} for instance, but only
      // clears the target. If a type is inferred, its reader may still reject the table.
      if (type == TArgVariant::kVariant) {
        type = InferTableType(L, index);
        if (type == TArgVariant::kVariant) {
          target.Clear();
          return true;
        }
      }
      return TableToVariant(L, target, type, index);
    case LUA_TUSERDATA: {
      if (type != TArgVariant::kObject && type != TArgVariant::kVariant) return false;
      TPelObjRef object;
      if (!LuaToObjectRef(object, index)) return false;
      target.SetObjectPtr(object);
      return true;
    }
    default:
      return false;
  }
}

TArgParser::TValues::~TValues() = default;

// Trailing nils are dropped before counting, so ("a", nil) counts as one argument. A nil in front
// of a given argument stays and fails in ToVariant, even where the syntax marks that position as
// optional.
bool TArgParser::ParseArguments(lua_State* L, const TArgSyntax& syntax, int count) {
  while (count > 0 && lua_isnil(L, count)) --count;
  const int mandatory = syntax.MandatoryCount();
  if (count < mandatory) {
    PEL_LOG_ERROR(u"Command has too few arguments.");
    return false;
  }
  const std::vector<int32_t>& types = syntax.ArgumentTypes();
  for (int i = 1;; ++i) {
    // Reached only when the call had no flags table, because ParseFlags otherwise gives the
    // answer. The mandatory flags still have to be checked; the first missing one in walk order is
    // reported.
    if (i > count) {
      if (syntax.MandatoryFlagCount() == 0) return true;
      const TArgFlag* missing = nullptr;
      syntax.LongFlags().Walk([&](const std::u16string&, TArgFlag* flag) {
        if (!missing && flag->mandatory) missing = flag;
      });
      if (missing) {
        PEL_LOG_ERROR(u"Mandatory flag %s is missing.", missing->longName.c_str());
        return false;
      }
      return true;
    }
    // Tested before the type of the position, so a table with a "flags" member is taken as the
    // flags table even where the syntax expects a table argument.
    if (HasFlagsMember(L, i)) {
      // The flags table is itself part of `count`. With two mandatory arguments the call ("a",
      // {flags=1}) passes the count check above and is caught here, at i = 2.
      if (i > mandatory) return ParseFlags(L, i, count);
      PEL_LOG_ERROR(u"Command has too few arguments, flags found instead of Argument #%d.", i);
      return false;
    }
    // Comes after the flags test, because a flags table may stand one place behind the last
    // declared argument.
    if (i > static_cast<int>(types.size())) {
      PEL_LOG_ERROR(u"Command has more arguments than defined in command syntax.");
      return false;
    }
    auto value = std::make_unique<TArgVariant>();
    if (!ToVariant(L, *value, types[i - 1], i)) {
      PEL_LOG_ERROR(u"Wrong argument type for Argument #%d (expected %s)", i, ArgTypeName(types[i - 1]));
      return false;
    }
    // Stored in call order without gaps, so Lua argument i is found at index i - 1, the same index
    // as its type.
    Values().arguments.push_back(std::move(value));
  }
}

bool TArgParser::ParseFlags(lua_State* L, int index, int count) {
  if (index < count) {
    PEL_LOG_ERROR(u"Flags must be last parameter.");
    return false;
  }
  bool ok = true;
  std::string key;
  // Goes through the flags of the syntax, not the members of the table, so members that match no
  // flag are ignored without a message. The walk runs to its end; after a failure the callback
  // returns at once.
  mSyntax->LongFlags().Walk([&](const std::u16string&, TArgFlag* flag) {
    if (!ok) return;
    lua_getfield(L, index, ToUtf8String(flag->longName, key).c_str());
    // The long name wins when both are given. Only nil counts as absent, so reset=false is stored
    // as a value.
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_getfield(L, index, ToUtf8String(flag->shortName, key).c_str());
    }
    if (!lua_isnil(L, -1)) {
      auto value = std::make_unique<TArgVariant>();
      if (ToVariant(L, *value, flag->type, lua_gettop(L))) {
        std::unique_ptr<TFlagValues>& flags = Values().flags;
        // The map is made with the first value, so a bare {flags=1} leaves HasFlagValues false.
        if (!flags) flags = std::make_unique<TFlagValues>();
        flags->Set(flag->longName, std::move(value));
      } else {
        PEL_LOG_ERROR(u"Wrong argument type for Flag %s (expected %s)", flag->longName.c_str(),
                      ArgTypeName(flag->type));
        ok = false;
      }
    } else if (flag->mandatory) {
      PEL_LOG_ERROR(u"Mandatory flag %s is missing.", flag->longName.c_str());
      ok = false;
    }
    // Removes the one value left by either lookup, keeping the stack level for the next flag.
    lua_pop(L, 1);
  });
  return ok;
}

bool TArgParser::GetArgument(size_t index, const TArgVariant** value) const {
  // ArgumentCount is 0 while no values exist, so this test also keeps HeldValues from reading the
  // unconstructed slot.
  if (index >= ArgumentCount()) return false;
  if (value) *value = HeldValues().arguments[index].get();
  return true;
}

bool TArgParser::GetFlag(std::u16string_view name, const TArgVariant** value) const {
  const TArgVariant* found = FindFlagArgument(name);
  if (!found) return false;
  if (value) *value = found;
  return true;
}

const TArgVariant* TArgParser::FindFlagArgument(std::u16string_view name) const {
  // Values are stored under long names, so a name of up to 3 units is translated first. An unknown
  // long name just gives null, without a log line.
  if (name.size() <= kMaxShortFlagName) {
    const std::unique_ptr<TArgFlag>* flag = mSyntax ? mSyntax->ShortFlags().Find(name) : nullptr;
    if (!flag) {
      const std::u16string text(name);
      PEL_LOG_ERROR(u"TArgParser::FindFlagArgument Invalid flag \"%s\".", text.c_str());
      return nullptr;
    }
    name = (*flag)->longName;
  }
  if (!HasFlagValues()) return nullptr;
  const std::unique_ptr<TArgVariant>* held = HeldValues().flags->Find(name);
  return held ? held->get() : nullptr;
}

bool TArgParser::GetFlagName(int32_t position, std::u16string& name) const {
  if (position < 0 || !HasFlagValues() || position >= static_cast<int32_t>(HeldValues().flags->Size())) {
    PEL_LOG_ERROR(u"%s %s", u"TArgParser::GetFlagName", u"Position out of range.");
    return false;
  }
  int32_t at = 0;
  // The position counts in the walk order of the value map, which need not be the order in the Lua
  // table.
  HeldValues().flags->Walk([&](const std::u16string& key, const std::unique_ptr<TArgVariant>&) {
    if (at++ == position) name = key;
  });
  return true;
}

bool TArgParser::IsEditFlagSet() const {
  if (!HasFlagValues()) return false;
  // Looks up the long name directly, so a command whose syntax has no such flag gets false without
  // an "Invalid flag" line.
  const std::unique_ptr<TArgVariant>* held = HeldValues().flags->Find(u"edit");
  return held && (*held)->GetBool();
}

// The union never destroys its member by itself, hence the explicit destructor call. Resetting
// mHasValues keeps the parser's destructor from destroying the values again and lets Values()
// build new ones. The syntax pointer stays.
void TArgParser::Clear() {
  if (mHasValues) mSlot.values.~TValues();
  mHasValues = false;
}
