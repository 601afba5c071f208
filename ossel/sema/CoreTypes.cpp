/*
 * Builds the built-in classes of the language from constant tables of text rows and enters them in
 * the process-wide tables. RegisterCoreTypes drives the work: it fills the keyword table, makes
 * the classes found by name, then makes one class per primitive kind. For the latter, AddMembers
 * and AddProperties turn the rows into function and field definitions, with MakeMember splitting a
 * signature and ParseRowType reading the types in it. CoreClasses owns the classes made, while the
 * global tables hold plain pointers to them. TypeOfKeyword serves both the row parser and outside
 * callers, and works before registration as well as after it.
 */
#include "ossel/sema/CoreTypes.h"

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ProcessWide.h"
#include "ossel/ast/Definitions.h"
#include "ossel/ast/GlobalTables.h"

namespace {

// One member of a kind class: name, inline operation code (0: a native the
// bindings supply) and the signature as the language writes it,
// "(a: ref int, b: int) -> void".
struct MemberRow {
  // "Init" is special: AddMembers puts such a row among the constructors. Rows that repeat another
  // name are overloads told apart by their signatures.
  const char* name;
  int32_t op;
  // MakeMember cuts this text at the first "(", the first ")" and the first "->", and the
  // parameters at commas and colons, without checking that they are there. A new row must hold all
  // three marks, and a type in it can't contain a comma or a parenthesis.
  const char* signature;
};

// A property: name, type, static flag.
struct PropertyRow {
  // An empty type stands for the owning class's own type, which lets several classes share one
  // table of properties.
  const char* name;
  const char* type;
  uint8_t isStatic;
};

struct KeywordRow {
  const char* keyword;
  ETypeKind kind;
};

// The one source for both answers of TypeOfKeyword: the rows are scanned directly before
// registration and copied into the global keyword table by it. A keyword added here reaches both.
constexpr KeywordRow kTypeKeywords[] = {
    {"void", ETypeKind::Void},       {"any", ETypeKind::Any},       {"int", ETypeKind::Int},
    {"string", ETypeKind::String},   {"char", ETypeKind::Char},     {"bool", ETypeKind::Bool},
    {"float", ETypeKind::Float},     {"double", ETypeKind::Double}, {"long", ETypeKind::Long},
    {"Array", ETypeKind::Array},     {"Func", ETypeKind::Closure},  {"MemFuncPtr", ETypeKind::MemFuncPtr},
    {"FuncPtr", ETypeKind::FuncPtr}, {"range", ETypeKind::Range},   {"byte", ETypeKind::Byte},
};

// The rows hold plain integers, so that 0 can mean "no inline code"; a scoped enumeration doesn't
// convert to one without this cast.
constexpr int32_t Op(EInlineOp op) { return static_cast<int32_t>(op); }

// With code 0 throughout, even the operators of string, such as Add and Eq, get an empty native
// entry and are left to the bindings, unlike those of the numeric kinds.
constexpr MemberRow kStringMembers[] = {
    {"Init", 0, "() -> string"},
    {"Init", 0, "(charArray: char[]) -> string"},
    {"ToCharArray", 0, "(s: string) -> char[]"},
    {"CleanUp", 0, "(s: string) -> void"},
    {"Clone", 0, "(a: string) -> string"},
    {"Assign", 0, "(a: ref string, b: string) -> void"},
    {"AddAssign", 0, "(a: ref string, b: string) -> void"},
    {"AddAssign", 0, "(a: string, b: char) -> void"},
    {"Add", 0, "(a: string, b: string) -> string"},
    {"Add", 0, "(a: string, b: char) -> string"},
    {"Eq", 0, "(a: string, b: string) -> bool"},
    {"Neq", 0, "(a: string, b: string) -> bool"},
    {"Index", 0, "(a: string, i: int) -> char"},
    {"Index", 0, "(a: string, _r: range) -> string"},
    {"Newindex", 0, "(a: ref string, i: int, b: char) -> void"},
    {"Newindex", 0, "(a: ref string, _r: range, repl: string) -> void"},
    {"Reverse", 0, "(s: string) -> string"},
    {"Substring", 0, "(a: string, from: int, to: int) -> string"},
    {"Contains", 0, "(a: string, v: string) -> bool"},
    {"IndexOf", 0, "(a: string, v: string) -> int"},
    {"IndexOf", 0, "(a: string, v: string, offset: int) -> int"},
    {"LastIndexOf", 0, "(a: string, v: string) -> int"},
    {"LastIndexOf", 0, "(a: string, v: string, offset: int) -> int"},
    {"StartsWith", 0, "(a: string, v: string) -> bool"},
    {"EndsWith", 0, "(a: string, v: string) -> bool"},
    {"Insert", 0, "(a: string, pos: int, b: string) -> void"},
    {"Remove", 0, "(a: string, pos: int, count: int) -> void"},
    {"Replace", 0, "(a: string, search: string, repl: string) -> string"},
    {"FromHexString", 0, "(input: string) -> string"},
    {"Trim", 0, "(a: string) -> void"},
    {"Split", 0, "(a: string, b: string) -> string[]"},
    {"Join", 0, "(sep: string, strings: string[]) -> string"},
    {"Join", 0, "(sep: string, strings: char[]) -> string"},
    {"FromBase64", 0, "(a: string) -> string"},
    {"Le", 0, "(a: string, b: string) -> bool"},
    {"Leq", 0, "(a: string, b: string) -> bool"},
    {"Ge", 0, "(a: string, b: string) -> bool"},
    {"Geq", 0, "(a: string, b: string) -> bool"},
};
constexpr PropertyRow kStringProperties[] = {
    {"Len", "int", 0},           {"Range", "range", 0},      {"Sha1", "string", 0},
    {"MD5", "string", 0},        {"Base64", "string", 0},    {"Uppercased", "string", 0},
    {"Lowercased", "string", 0}, {"HexString", "string", 0}, {"Trimmed", "string", 0},
};

// As for string, no row has an inline code, so char arithmetic and comparison also go through
// native entries.
constexpr MemberRow kCharMembers[] = {
    {"Init", 0, "() -> char"},
    {"Init", 0, "(i: int) -> char"},
    {"Add", 0, "(a: char, b: char) -> char"},
    {"Eq", 0, "(a: char, b: char) -> bool"},
    {"Sub", 0, "(a: char, b: char) -> char"},
    {"Neq", 0, "(a: char, b: char) -> bool"},
    {"ToString", 0, "(c: char) -> string"},
};
constexpr PropertyRow kCharProperties[] = {{"Int", "int", 0}};

// int and long share their rows but for the operation codes (WIDTH picks
// the 32- or 64-bit instruction, PREFIX the run time's own Int or Long
// operation) and the receiving parameter of the compound assignments (ref
// int, plain long).
#define PEL_INTEGER_ROWS(T, A, WIDTH, PREFIX)                                                              \
  {"AddAssign", Op(EInlineOp::WIDTH(Add)), "(a: " A ", b: " T ") -> void"},                                \
      {"SubAssign", Op(EInlineOp::WIDTH(Sub)), "(a: " A ", b: " T ") -> void"},                            \
      {"MulAssign", Op(EInlineOp::WIDTH(Mul)), "(a: " A ", b: " T ") -> void"},                            \
      {"DivAssign", Op(EInlineOp::WIDTH(Div)), "(a: " A ", b: " T ") -> void"},                            \
      {"BorAssign", Op(EInlineOp::WIDTH(Or)), "(a: " A ", b: " T ") -> void"},                             \
      {"BandAssign", Op(EInlineOp::WIDTH(And)), "(a: " A ", b: " T ") -> void"},                           \
      {"ShlAssign", Op(EInlineOp::WIDTH(Shl)), "(a: " A ", b: " T ") -> void"},                            \
      {"ShrAssign", Op(EInlineOp::WIDTH(Shr)), "(a: " A ", b: " T ") -> void"},                            \
      {"XorAssign", Op(EInlineOp::WIDTH(Xor)), "(a: " A ", b: " T ") -> void"},                            \
      {"ModAssign", Op(EInlineOp::WIDTH(Mod)), "(a: " A ", b: " T ") -> void"},                            \
      {"Add", Op(EInlineOp::WIDTH(Add)), "(a: " T ", b: " T ") -> " T},                                    \
      {"Sub", Op(EInlineOp::WIDTH(Sub)), "(a: " T ", b: " T ") -> " T},                                    \
      {"Mul", Op(EInlineOp::WIDTH(Mul)), "(a: " T ", b: " T ") -> " T},                                    \
      {"Div", Op(EInlineOp::WIDTH(Div)), "(a: " T ", b: " T ") -> " T},                                    \
      {"Mod", Op(EInlineOp::WIDTH(Mod)), "(a: " T ", b: " T ") -> " T},                                    \
      {"Ge", Op(EInlineOp::WIDTH(Gt)), "(a: " T ", b: " T ") -> bool"},                                    \
      {"Le", Op(EInlineOp::WIDTH(Lt)), "(a: " T ", b: " T ") -> bool"},                                    \
      {"Geq", Op(EInlineOp::WIDTH(Ge)), "(a: " T ", b: " T ") -> bool"},                                   \
      {"Leq", Op(EInlineOp::WIDTH(Le)), "(a: " T ", b: " T ") -> bool"},                                   \
      {"Eq", Op(EInlineOp::WIDTH(Eq)), "(a: " T ", b: " T ") -> bool"},                                    \
      {"Neq", Op(EInlineOp::WIDTH(Ne)), "(a: " T ", b: " T ") -> bool"},                                   \
      {"Bor", Op(EInlineOp::WIDTH(Or)), "(a: " T ", b: " T ") -> " T},                                     \
      {"Band", Op(EInlineOp::WIDTH(And)), "(a: " T ", b: " T ") -> " T},                                   \
      {"Shl", Op(EInlineOp::WIDTH(Shl)), "(a: " T ", b: " T ") -> " T},                                    \
      {"Shr", Op(EInlineOp::WIDTH(Shr)), "(a: " T ", b: " T ") -> " T},                                    \
      {"Xor", Op(EInlineOp::WIDTH(Xor)), "(a: " T ", b: " T ") -> " T},                                    \
      {"Bnot", Op(EInlineOp::PREFIX##Not), "(a: " T ") -> " T},                                            \
      {"Neg", Op(EInlineOp::WIDTH(Neg)), "(a: " T ") -> " T},                                              \
      {"Inc", Op(EInlineOp::PREFIX##Inc), "(a: " A ") -> void"},                                           \
      {"Dec", Op(EInlineOp::PREFIX##Dec), "(a: " A ") -> void"}, {"ToString", 0, "(_i: " T ") -> string"}, \
      {"ToString", 0, "(i: " T ", format: string) -> string"}, {                                           \
    "Parse", 0, "(s: string) -> " T                                                                        \
  }

// These two are passed by name as WIDTH and expand when the row macro is used: WIDTH(Add) becomes
// Add32 (31) for int and Add (30) for long. They must therefore stay defined until both tables
// below are written.
#define PEL_INT_OP(name) name##32  // the 32-bit instruction
#define PEL_LONG_OP(name) name     // the 64-bit instruction

// In the shared rows "Ge" and "Le" are the strict comparisons and "Geq" and "Leq" the ones that
// include equality: for int, "Ge" carries Gt32 (93) and "Geq" carries Ge32 (100). Matching member
// names to enumerator names by eye would swap them.
constexpr MemberRow kIntMembers[] = {
    {"Init", Op(EInlineOp::FloatToInt), "(a: float) -> int"},
    {"Init", Op(EInlineOp::DoubleToInt), "(a: double) -> int"},
    {"Init", Op(EInlineOp::IntFromLong), "(a: long) -> int"},
    PEL_INTEGER_ROWS("int", "ref int", PEL_INT_OP, Int),
};
// PREFIX pastes to LongNot, LongInc and LongDec here. LongNot is an alias of LongNotOrBoolNot
// (1007), so "Bnot" of long and "Not" of bool share one code.
constexpr MemberRow kLongMembers[] = {
    // The codes the long rows have always carried (see the note on Init).
    {"Init", Op(EInlineOp::IntToFloat), "(a: float) -> long"},
    {"Init", Op(EInlineOp::IntToDouble), "(i: long, a: float) -> long"},
    {"Init", Op(EInlineOp::LongFromInt), "(i: long, a: int) -> long"},
    PEL_INTEGER_ROWS("long", "long", PEL_LONG_OP, Long),
};
#undef PEL_INT_OP
#undef PEL_LONG_OP
#undef PEL_INTEGER_ROWS
// The types are empty so that int and long can share the table: AddProperties puts in the name of
// the owner, making MaxValue an int on int and a long on long.
constexpr PropertyRow kIntegerProperties[] = {{"MaxValue", "", 1}, {"MinValue", "", 1}};

// P is pasted before the operation: with F, "Add" gives FAdd (32), with D it gives DAdd (33).
// "Mod" relies on the aliases FMod and DMod, which lead to the run time's codes 1010 and 1011.
// Bitwise, shift and increment rows are absent, so float and double don't have those members.
#define PEL_REAL_ROWS(T, A, P)                                              \
  {"AddAssign", Op(EInlineOp::P##Add), "(a: " A ", b: " T ") -> void"},     \
      {"SubAssign", Op(EInlineOp::P##Sub), "(a: " A ", b: " T ") -> void"}, \
      {"MulAssign", Op(EInlineOp::P##Mul), "(a: " A ", b: " T ") -> void"}, \
      {"DivAssign", Op(EInlineOp::P##Div), "(a: " A ", b: " T ") -> void"}, \
      {"ModAssign", Op(EInlineOp::P##Mod), "(a: " A ", b: " T ") -> void"}, \
      {"Add", Op(EInlineOp::P##Add), "(a: " T ", b: " T ") -> " T},         \
      {"Sub", Op(EInlineOp::P##Sub), "(a: " T ", b: " T ") -> " T},         \
      {"Mul", Op(EInlineOp::P##Mul), "(a: " T ", b: " T ") -> " T},         \
      {"Div", Op(EInlineOp::P##Div), "(a: " T ", b: " T ") -> " T},         \
      {"Mod", Op(EInlineOp::P##Mod), "(a: " T ", b: " T ") -> " T},         \
      {"Ge", Op(EInlineOp::P##Gt), "(a: " T ", b: " T ") -> bool"},         \
      {"Le", Op(EInlineOp::P##Lt), "(a: " T ", b: " T ") -> bool"},         \
      {"Geq", Op(EInlineOp::P##Ge), "(a: " T ", b: " T ") -> bool"},        \
      {"Leq", Op(EInlineOp::P##Le), "(a: " T ", b: " T ") -> bool"},        \
      {"Eq", Op(EInlineOp::P##Eq), "(a: " T ", b: " T ") -> bool"},         \
      {"Neq", Op(EInlineOp::P##Ne), "(a: " T ", b: " T ") -> bool"}, {      \
    "Neg", Op(EInlineOp::P##Neg), "(a: " T ") -> " T                        \
  }

// "Init2" is not a constructor to AddMembers, which compares the whole name with "Init": the
// conversion from long ends up among the ordinary functions.
constexpr MemberRow kFloatMembers[] = {
    {"Init", Op(EInlineOp::UIntToFloat), "(a: byte) -> float"},
    {"Init", Op(EInlineOp::IntToFloat), "(a: int) -> float"},
    {"Init", Op(EInlineOp::DoubleToFloat), "(a: double) -> float"},
    {"Init2", Op(EInlineOp::IntToFloat), "(a: long) -> float"},
    PEL_REAL_ROWS("float", "ref float", F),
    {"ToString", 0, "(f: float) -> string"},
    {"ToString", 0, "(f: float, format: string) -> string"},
    {"Parse", 0, "(s: string) -> float"},
};
// The compound assignments take a plain double as their first parameter, where those of float take
// a ref float; the second macro argument makes the difference.
constexpr MemberRow kDoubleMembers[] = {
    {"Init", Op(EInlineOp::IntToDouble), "(a: int) -> double"},
    {"Init", Op(EInlineOp::FloatToDouble), "(a: float) -> double"},
    {"Init2", Op(EInlineOp::IntToDouble), "(a: long) -> double"},
    PEL_REAL_ROWS("double", "double", D),
    {"ToString", 0, "(d: double) -> string"},
};
#undef PEL_REAL_ROWS
constexpr PropertyRow kFloatProperties[] = {{"Bits", "int", 0}};

// Xor, Eq and Neq reuse the 32-bit integer instructions, while And, Or and Not have codes of the
// run time. There is no "Init" row, so AddMembers makes no constructor set for bool.
constexpr MemberRow kBoolMembers[] = {
    {"And", Op(EInlineOp::LogicalAnd), "(a: bool, b: bool) -> bool"},
    {"Or", Op(EInlineOp::LogicalOr), "(a: bool, b: bool) -> bool"},
    {"Xor", Op(EInlineOp::Xor32), "(a: bool, b: bool) -> bool"},
    {"Eq", Op(EInlineOp::Eq32), "(a: bool, b: bool) -> bool"},
    {"Neq", Op(EInlineOp::Ne32), "(a: bool, b: bool) -> bool"},
    {"Not", Op(EInlineOp::LongNotOrBoolNot), "(a: bool) -> bool"},
    {"ToString", 0, "(b: bool) -> string"},
};

// The length is deduced from the array, so a row added to a table needs no count changed.
template <size_t N>
constexpr std::span<const MemberRow> Rows(const MemberRow (&rows)[N]) {
  return {rows, N};
}

// The classes made here; the global tables only name them.
struct CoreClasses {
  // Each class is a separate heap object, so the plain pointers in the global tables stay valid
  // while this list grows. A list that isn't empty also tells RegisterCoreTypes that it has
  // already run.
  NodeList<ClassDef> owned;
  ClassDef* enumValueClass = nullptr;
};

// A type as the rows write it: "int", "ref string", "char[]", "wstring".
bpType ParseRowType(std::string_view text) {
  bpType type;
  bool isRef = false;
  // The prefix is taken off before the suffix, so "ref int[]" reads as a reference to an array of
  // int, not as an array of references.
  if (text.starts_with("ref ")) {
    isRef = true;
    text.remove_prefix(4);
  }
  bool isArray = false;
  if (text.ends_with("[]")) {
    isArray = true;
    text.remove_suffix(2);
  }
  // Text that is no keyword is taken as the name of a struct. The name is stored without being
  // looked up, so a row must spell it exactly as the class is registered.
  if (std::optional<bpType> keyword = TypeOfKeyword(text)) {
    type = std::move(*keyword);
  } else {
    type.kind = ETypeKind::Struct;  // the one value class the rows name: wstring
    type.name = std::string(text);
  }
  if (isArray) type = bpType::WithArgument(ETypeKind::Array, std::move(type));
  // Set after the wrapping, so that the flag lands on the outer type: for a "ref" array it belongs
  // to the array and not to its element.
  type.isRef = isRef ? 1 : 0;
  return type;
}

// Strips spaces but no other white space, and returns a view into the same text. Text made up of
// spaces comes back empty, which is how MakeMember recognizes an empty parameter list.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A static native member from its row: parameters with their names, the
// signature (parameter types, then the result), the operation code.
std::unique_ptr<FunctionDef> MakeMember(const MemberRow& row, ClassDef& owner) {
  auto function = std::make_unique<FunctionDef>();
  function->name = row.name;
  function->owner = &owner;
  function->isStatic = 1;
  // The code travels as if it were an address: Add32 gives the entry the value 31, and 0 gives a
  // null entry. Widening to intptr_t first makes the integer as wide as a pointer. Such a small
  // value is a code to expand and must not be called.
  function->EditCode().nativeEntry = reinterpret_cast<NativeAddress>(static_cast<intptr_t>(row.op));
  const std::string_view signature(row.signature);
  const size_t open = signature.find('(');
  const size_t close = signature.find(')');
  const size_t arrow = signature.find("->");
  // The arguments of a function type are its parameters followed by its result: "(a: int, b: int)
  // -> bool" gives int, int, bool. The result must therefore be appended after the loop, and a
  // member without parameters still has one argument.
  function->signature.kind = ETypeKind::FuncPtr;
  std::string_view parameters = signature.substr(open + 1, close - open - 1);
  while (!Trim(parameters).empty()) {
    const size_t comma = parameters.find(',');
    // Without a comma the position is npos and substr takes the whole rest, which is the last
    // parameter.
    const std::string_view parameter = parameters.substr(0, comma);
    const size_t colon = parameter.find(':');
    bpType type = ParseRowType(Trim(parameter.substr(colon + 1)));
    // Copied here before the next statement moves the type into the parameter node; in the other
    // order the signature would receive a moved-from type.
    function->signature.arguments.push_back(type);
    function->params.push_back(
        std::make_unique<bpParam>(std::string(Trim(parameter.substr(0, colon))), std::move(type), kNoSpan));
    // Needed to end the loop: npos + 1 wraps to 0, so going on would remove nothing and read the
    // last parameter again without end.
    if (comma == std::string_view::npos) break;
    parameters.remove_prefix(comma + 1);
  }
  function->returnType = ParseRowType(Trim(signature.substr(arrow + 2)));
  function->signature.arguments.push_back(function->returnType);
  return function;
}

void AddMembers(ClassDef& owner, std::span<const MemberRow> rows) {
  for (const MemberRow& row : rows) {
    std::unique_ptr<FunctionDef> member = MakeMember(row, owner);
    if (member->name == "Init") {
      // Made at the first "Init" row and shared by the later ones.
      if (!owner.constructors) owner.constructors = std::make_unique<OverloadNode>();
      owner.constructors->AddFunction(member);
    } else {
      // Overloads stay separate entries here, in the order of their rows, instead of being grouped
      // by name as the constructors are.
      owner.functions.push_back(std::move(member));
    }
  }
}

void AddProperties(ClassDef& owner, std::span<const PropertyRow> rows, std::string_view ownType) {
  for (const PropertyRow& row : rows) {
    const std::string_view typeText = *row.type ? std::string_view(row.type) : ownType;
    // The last constructor argument is the inverse of the static flag: 0 for MaxValue, 1 for Len.
    // The flag itself is set separately below, so the two must be kept in step.
    auto property = std::make_unique<FieldDef>(row.name, ParseRowType(typeText), nullptr, nullptr,
                                               static_cast<uint8_t>(row.isStatic ? 0 : 1));
    property->owner = &owner;
    property->isStatic = row.isStatic;
    owner.properties.push_back(std::move(property));
  }
}

// Makes the class and takes ownership, but enters it in no global table; the caller must do that,
// by name or by kind. The reference stays good as long as the core classes live.
ClassDef& MakeClass(CoreClasses& core, std::string name) {
  ClassDef& made = *core.owned.emplace_back(std::make_unique<ClassDef>());
  made.name = std::move(name);
  return made;
}

}  // namespace

std::optional<bpType> TypeOfKeyword(std::string_view keyword) {
  const OsselGlobalTables* globals = TProcessWide<OsselGlobalTables>::Get();
  const ETypeKind* kind = globals ? globals->typeKeywords.Lookup(keyword) : nullptr;
  // A word missing from the filled table also comes this way; the scan then finds nothing either,
  // and the answer is none.
  if (!kind) {
    // Before registration the rows themselves answer (the member rows are
    // read while the table is being filled).
    for (const KeywordRow& row : kTypeKeywords) {
      if (keyword == row.keyword) return bpType::FromKind(row.kind);
    }
    return std::nullopt;
  }
  return bpType::FromKind(*kind);
}

ClassDef* EnumValueClass() {
  const CoreClasses* core = TProcessWide<CoreClasses>::Get();
  return core ? core->enumValueClass : nullptr;
}

void RegisterCoreTypes() {
  CoreClasses& core = TProcessWide<CoreClasses>::Instance();
  // Running on would make a second set of classes and point the global tables at it, while types
  // resolved earlier could still refer to the first set.
  if (!core.owned.empty()) return;
  OsselGlobalTables& globals = TProcessWide<OsselGlobalTables>::Instance();

  // Filled before any member row is parsed, so the parser below finds its keywords in the table.
  for (const KeywordRow& row : kTypeKeywords) globals.typeKeywords.At(row.keyword) = row.kind;

  ClassDef& object = MakeClass(core, "object");
  globals.classes.At(object.name) = &object;
  ClassDef& pobject = MakeClass(core, "pobject");
  pobject.isUnmanaged = 1;
  globals.classes.At(pobject.name) = &pobject;
  ClassDef& map = MakeClass(core, "Map");
  // The generic parameters are all that Map gets here; it has no member rows.
  map.templateParams = {"K", "V"};
  globals.classes.At(map.name) = &map;
  ClassDef& wstring = MakeClass(core, "wstring");
  wstring.isStruct = 1;
  wstring.valueSize = 32;
  globals.classes.At(wstring.name) = &wstring;

  // The kind classes are reached through their kind, never by name.
  struct KindClass {
    // Also handed to AddProperties as the type for rows with an empty one, so for those it must be
    // a type keyword: "int" resolves to the kind Int.
    const char* name;
    ETypeKind kind;
    std::span<const MemberRow> members;
    std::span<const PropertyRow> properties;
  };
  // byte has neither members nor properties, but still needs its row: without it, looking up its
  // kind in the table would find no class.
  const KindClass kindClasses[] = {
      {"string", ETypeKind::String, Rows(kStringMembers), kStringProperties},
      {"int", ETypeKind::Int, Rows(kIntMembers), kIntegerProperties},
      {"long", ETypeKind::Long, Rows(kLongMembers), kIntegerProperties},
      {"float", ETypeKind::Float, Rows(kFloatMembers), kFloatProperties},
      {"double", ETypeKind::Double, Rows(kDoubleMembers), {}},
      {"bool", ETypeKind::Bool, Rows(kBoolMembers), {}},
      {"char", ETypeKind::Char, Rows(kCharMembers), kCharProperties},
      {"byte", ETypeKind::Byte, {}, {}},
  };
  for (const KindClass& row : kindClasses) {
    ClassDef& kindClass = MakeClass(core, row.name);
    AddMembers(kindClass, row.members);
    AddProperties(kindClass, row.properties, row.name);
    // The numeric value of the kind is the key, so a lookup by kind must cast it in the same way.
    globals.kindClasses.Insert(static_cast<uint32_t>(row.kind), &kindClass);
  }
  // Made outside the table above because its address is needed twice: EnumValueClass hands it out,
  // and the kind table leads to the same object under Enum.
  ClassDef& enumClass = MakeClass(core, "enum");
  core.enumValueClass = &enumClass;
  globals.kindClasses.Insert(static_cast<uint32_t>(ETypeKind::Enum), &enumClass);
}
