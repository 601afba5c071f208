// TArgParser: the Lua arguments of one script-command call as typed values
// (TArgVariant), matched against the command's syntax (ArgSyntax.h). A call
// is its positional arguments in syntax order, optionally followed by one
// flags table: a table whose member "flags" is not nil, whose other members,
// keyed by a flag's long or short name, give the flag values
// (getTime({flags=1, reset=true})).
//
// Every command object carries one parser, filled by exactly one Parse on
// the stack as Lua passed the call (indices 1 to top) and read by the
// command's Run: positional arguments by 0-based index, flags by name. Each
// rejection logs one error line and answers false; the values made before it
// stay until the command goes. Parse leaves the Lua stack as it found it
// (a raising `__index` of an argument table unwinds through it).
//
// Main thread only, inside the command's Lua call.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "commands/framework/ArgSyntax.h"
#include "commands/framework/ChainedMap.h"
#include "scene/services/ArgVariant.h"

struct lua_State;

class TArgParser {
 public:
  using TFlagValues = TChainedMap<std::u16string, std::unique_ptr<TArgVariant>, 16>;

  TArgParser() {}
  ~TArgParser() {
    if (mHasValues) mSlot.values.~TValues();
  }
  TArgParser(const TArgParser&) = delete;
  TArgParser& operator=(const TArgParser&) = delete;

  [[nodiscard]] bool Parse(lua_State* L, const TArgSyntax& syntax) { return Parse(L, syntax, lua_gettop(L)); }
  // Parse of a call whose `count` arguments the caller has counted.
  [[nodiscard]] bool Parse(lua_State* L, const TArgSyntax& syntax, int count) {
    mSyntax = &syntax;
    // A call without arguments of a command that needs none (getTime()):
    // the three counts are never negative.
    if ((count | syntax.MandatoryCount() | syntax.MandatoryFlagCount()) == 0) return true;
    return ParseArguments(L, syntax, count);
  }

  // The Lua value at the absolute index `index` for the expected tag.
  [[nodiscard]] static bool ToVariant(lua_State* L, TArgVariant& target, int32_t type, int index);
  static int32_t InferTableType(lua_State* L, int index);
  static bool IsPointTable(lua_State* L, int index);
  static bool IsRectTable(lua_State* L, int index);
  static bool IsSpriteTable(lua_State* L, int index);
  static bool IsTextTable(lua_State* L, int index);
  static bool HasFlagsMember(lua_State* L, int index);

  // True when the call gave more positional arguments than `index`; the
  // value goes to `value` when given.
  bool GetArgument(size_t index, const TArgVariant** value) const;
  // The flag by short or long name; false when the call did not give it.
  bool GetFlag(std::u16string_view name, const TArgVariant** value) const;
  // The flag's value or null; a short name that is no flag of the syntax
  // logs "Invalid flag".
  const TArgVariant* FindFlagArgument(std::u16string_view name) const;
  // The long name of the given flag at `position` in walk order.
  bool GetFlagName(int32_t position, std::u16string& name) const;
  bool IsEditFlagSet() const;
  void Clear();

  size_t ArgumentCount() const { return mHasValues ? mSlot.values.arguments.size() : 0; }
  // Whether the call gave a flags table with a flag of the syntax.
  bool HasFlagValues() const { return mHasValues && mSlot.values.flags; }
  const TArgSyntax* Syntax() const { return mSyntax; }

 private:
  // Parse past its quick answer for a call without arguments; kept out of
  // Parse so that the quick answer costs a few instructions.
  bool ParseArguments(lua_State* L, const TArgSyntax& syntax, int count);
  bool ParseFlags(lua_State* L, int index, int count);

  // What the call gave; made with its first value, so that a call without
  // arguments (the most frequent) neither makes nor destroys a list.
  struct TValues {
    TValues() = default;
    // Out of line: the parser's destructor, run after every command call,
    // stays a test and a call.
    ~TValues();
    std::vector<std::unique_ptr<TArgVariant>> arguments;
    // Made with the first flag value (most calls give none).
    std::unique_ptr<TFlagValues> flags;
  };
  TValues& Values() {
    if (!mHasValues) {
      new (&mSlot.values) TValues();
      mHasValues = true;
    }
    return mSlot.values;
  }
  const TValues& HeldValues() const { return mSlot.values; }

  const TArgSyntax* mSyntax = nullptr;
  // The values live here while mHasValues: a slot rather than an optional,
  // whose construction would zero the whole list at every command call.
  union TValuesSlot {
    TValuesSlot() {}
    ~TValuesSlot() {}
    TValues values;
  } mSlot;
  bool mHasValues = false;
};
