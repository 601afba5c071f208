// The Lua text form of sprites without a Lua state: escaping a string for a
// single-quoted Lua literal, and a parser of table-constructor text that
// accepts literals only (strings, numbers, names, nested tables), so reading
// a sprite back never executes anything.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// The text of a single-quoted Lua string literal holding `text` (without the
// quotes): "\" , "'" and control characters become escape sequences.
std::u16string EscapeLuaStringText(const std::u16string& text);

// One value of a parsed Lua table constructor.
struct TLuaTextValue {
  // Declared here and defaulted in the source: a member that holds pairs of
  // this type cannot have its constructor made while the type is being
  // defined (clang's standard library checks refuse it).
  TLuaTextValue();

  enum class Type { kNil, kBoolean, kNumber, kString, kTable };
  Type type = Type::kNil;
  bool isInteger = false;  // a number written without fraction or exponent
  int64_t integer = 0;
  double number = 0;
  std::string text;  // strings, UTF-8
  // Fields of a table in text order; positional entries get keys 1, 2, ...
  std::vector<std::pair<TLuaTextValue, TLuaTextValue>> fields;

  // The value of the string key `name`, or null.
  const TLuaTextValue* Find(const char* name) const;
  // The value as a number (numeric strings included, as Lua converts them);
  // false for other types.
  bool ToNumber(double& out) const;
};

// Names that stand for values when they appear as a value (anything else
// reads as nil). Kept small: the sprite text needs the transparency names.
struct TLuaTextName {
  const char* name;
  int64_t value;
};

// Parses `text` (UTF-8): optional "return", one table constructor, an
// optional ";", then nothing but blanks and comments. False with the byte
// offset of the first fault in `errorOffset`.
bool ParseLuaTableText(const std::string& text, const std::vector<TLuaTextName>& names,
                       TLuaTextValue& table, size_t& errorOffset);
