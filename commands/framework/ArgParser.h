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

  TArgParser() = default;
  ~TArgParser() = default;
  TArgParser(const TArgParser&) = delete;
  TArgParser& operator=(const TArgParser&) = delete;

  [[nodiscard]] bool Parse(lua_State* L, const TArgSyntax& syntax) {
    mSyntax = &syntax;
    const int count = lua_gettop(L);
    // A call without arguments of a command that needs none (getTime()).
    if (count == 0 && syntax.MandatoryCount() == 0 && syntax.MandatoryFlagCount() == 0) return true;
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

  size_t ArgumentCount() const { return mArguments.size(); }
  // Whether the call gave a flags table with a flag of the syntax.
  bool HasFlagValues() const { return mFlagValues != nullptr; }
  const TArgSyntax* Syntax() const { return mSyntax; }

 private:
  // Parse past its quick answer for a call without arguments; kept out of
  // Parse so that the quick answer costs a few instructions.
  bool ParseArguments(lua_State* L, const TArgSyntax& syntax, int count);
  bool ParseFlags(lua_State* L, int index, int count);

  const TArgSyntax* mSyntax = nullptr;
  // Made with the first flag value (most calls give none).
  // Deletes the flag values out of line, so that the parser's destructor,
  // run after every command call, stays small enough to be inlined.
  struct TFlagValuesDelete {
    void operator()(TFlagValues* values) const;
  };
  std::unique_ptr<TFlagValues, TFlagValuesDelete> mFlagValues;
  std::vector<std::unique_ptr<TArgVariant>> mArguments;
};
