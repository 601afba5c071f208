// TArgSyntax: how one script command is called. Positional arguments with
// their types (the first `mandatory count` of them mandatory), flags (named
// options of a trailing Lua table, each with a short name of 1 to 3 UTF-16
// units and a long name of at least 4) and the help texts. A command's
// descriptor fills one syntax once at the script start; the registry
// (CommandRegistry.h) owns it from then on and the argument parser
// (ArgParser.h) matches every call of the command against it. Syntaxes are
// never copied.
//
// Both flag maps have 16 buckets: the parser tests flags in the walk order
// of the long-name map, the log listing in that of the short-name map, the
// HTML help in the order the flags were added. The short-name map owns the
// flag records.
//
// Building problems are logged and the syntax stays usable (a misplaced
// mandatory argument becomes optional, a rejected flag is left out). Main
// thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "commands/framework/ChainedMap.h"

class wxFile;

// A flag's short name has at most this many UTF-16 units, its long name at
// least one more: the length tells which of the two a name is.
inline constexpr size_t kMaxShortFlagName = 3;

struct TArgFlag {
  int32_t position = 0;
  std::u16string shortName;
  std::u16string longName;
  bool mandatory = false;
  int32_t type = 0;
  std::u16string displayName;
  std::u16string description;
  // Shown by the HTML help in place of the tag's syntax text when not empty.
  std::u16string typeText;
  // Kept, never read.
  std::u16string extraText;
};

// The short name of an argument tag, as the parser's messages and the log
// listing give it ("int", "pelobject" ...); "" for a tag without one.
const char16_t* ArgTypeName(int32_t type);

class TArgSyntax {
 public:
  using TShortMap = TChainedMap<std::u16string, std::unique_ptr<TArgFlag>, 16>;
  using TLongMap = TChainedMap<std::u16string, TArgFlag*, 16>;
  using TDocList = std::vector<std::pair<std::u16string, std::u16string>>;

  TArgSyntax() = default;
  ~TArgSyntax() { Reset(); }
  TArgSyntax(const TArgSyntax&) = delete;
  TArgSyntax& operator=(const TArgSyntax&) = delete;

  // Deletes the flags and the argument types (mandatory count 0); the flag
  // name list, the texts and the docs stay.
  void Reset();

  void SetVersion(const std::u16string& version) { mVersion = version; }
  void SetDescription(const std::u16string& description) { mDescription = description; }
  void SetSecondDescription(const std::u16string& text) { mSecondDescription = text; }
  bool AddArgument(int32_t type, bool mandatory);
  void AddArgumentDoc(const std::u16string& name, const std::u16string& text);
  void AddReturnValue(const std::u16string& name, const std::u16string& text) { mReturnValues.emplace_back(name, text); }
  void AddBoolReturnValues(const std::u16string& whenTrue, const std::u16string& whenFalse);
  void AddExample(const std::u16string& title, const std::u16string& code) { mExamples.emplace_back(title, code); }
  bool AddFlag(const std::u16string& shortName, const std::u16string& longName, int32_t type, bool mandatory);
  void SetFlagDoc(const std::u16string& name, const std::u16string& description, const std::u16string& typeText,
                  const std::u16string& extraText);
  // Short name -> long name (and back) in place; false and unchanged when
  // the text is no such name of this syntax.
  bool GetLongFlagName(std::u16string& name) const;
  bool GetShortFlagName(std::u16string& name) const;
  // Keeps nothing: the command's name and group are the registry's business.
  void SetGroup(const std::u16string& /*command*/, const std::u16string& /*group*/) {}

  static std::u16string GetTypeSyntax(int32_t type);
  // The one-line HTML help of the command, written as one line (CR LF).
  void WriteHtmlSyntax(const std::u16string& command, wxFile& file) const;
  // The same line as text (the part before the line end).
  std::u16string HtmlSyntaxLine(const std::u16string& command) const;
  // At the info level: the flags, then the argument types.
  void LogSyntax() const;

  const std::vector<int32_t>& ArgumentTypes() const { return mArgumentTypes; }
  int32_t MandatoryCount() const { return mMandatoryCount; }
  // Mandatory flags the long-name map holds.
  int32_t MandatoryFlagCount() const { return mMandatoryFlags; }
  const TShortMap& ShortFlags() const { return mShortFlags; }
  const TLongMap& LongFlags() const { return mLongFlags; }
  const std::vector<std::u16string>& FlagShortNames() const { return mFlagShortNames; }
  const std::u16string& Version() const { return mVersion; }
  const std::u16string& Description() const { return mDescription; }
  const std::u16string& SecondDescription() const { return mSecondDescription; }
  const TDocList& ArgumentDocs() const { return mArgumentDocs; }
  const TDocList& ReturnValues() const { return mReturnValues; }
  const TDocList& Examples() const { return mExamples; }

 private:
  std::vector<std::u16string> mFlagShortNames;
  TShortMap mShortFlags;
  TLongMap mLongFlags;
  std::vector<int32_t> mArgumentTypes;
  int32_t mMandatoryCount = 0;
  int32_t mMandatoryFlags = 0;
  std::u16string mVersion;
  std::u16string mSecondDescription;
  std::u16string mDescription;
  TDocList mArgumentDocs;
  TDocList mReturnValues;
  TDocList mExamples;
};
