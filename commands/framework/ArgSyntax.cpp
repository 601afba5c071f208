/*
 * Builds the description of a command's call and renders it as HTML help and log lines.
 * AddArgument and AddFlag fill the type list and the two flag maps and keep the mandatory counts
 * in step, which the parser relies on for its checks. Docs are attached afterwards, to arguments
 * by order and to flags by name. Each flag record is owned by the short-name map, while the
 * long-name map only points to it.
 */
#include "commands/framework/ArgSyntax.h"

#include "foundation/File.h"
#include "foundation/Format.h"
#include "foundation/Log.h"

namespace {

// A row's place in the table is its tag, so inserting or moving a row changes the texts of the
// tags behind it. `name` goes into messages, `syntax` into the HTML help.
struct TTypeTexts {
  const char16_t* name;
  const char16_t* syntax;
};

// By tag 0 to 22.
constexpr TTypeTexts kTypeTexts[] = {
    {u"none", u"NONE"},
    {u"bool", u"true|false"},
    {u"int", u"int"},
    {u"float", u"float"},
    {u"point", u"{x=int,y=int}"},
    {u"rect", u"{x=int,y=int,width=int,height=int}"},
    {u"string", u"\"string\""},
    {u"path", u"\"string\" (string should contain 'pelpath:' prefix)"},
    {u"sprite", u"{x=int,y=int,path=\"string\",cutting={x=int,y=int,width=int,height=int},transparent={x=int,y=int}}"},
    {u"pelobject", u"\"object path\"|\"object id\"|object"},
    {u"text", u"{text=\"string\",sound=\"string\",language=intlang}"},
    {u"intlist", u"{int,...}"},
    {u"floatlist", u"{float,...}"},
    {u"pointlist", u"{{x=int,y=int},...}"},
    {u"rectlist", u"{{x=int,y=int,width=int,height=int},...}"},
    {u"stringlist", u"{\"string1\",\"string2\",...}"},
    {u"pathlist", u""},
    {u"spritelist",
     u"{{x=xval1,y=yval1,path=\"string\",cutting={x=int,y=int,width=int,height=int},transparent={x=int,y=int}},...}"},
    {u"pelobjectlist", u"{\"object path1\"|\"object id1\"|object1,...}"},
    {u"textlist", u"{{text=\"string\",sound=\"string\",language=intlang},...}"},
    {u"boollist", u""},
    {u"variant", u"VARIANT"},
    {u"table", u""},
};
// Taken from the table itself: 23 rows allow the tags 0 to 22.
constexpr int32_t kTypeCount = static_cast<int32_t>(sizeof(kTypeTexts) / sizeof(kTypeTexts[0]));

// 3 + 1 = 4, so no length fits both kinds of name and lookups can tell them apart by size alone.
constexpr size_t kMinLongName = kMaxShortFlagName + 1;

}  // namespace

// Gives an empty text rather than null for a tag outside the table, so callers can pass the result
// straight to a %s format.
const char16_t* ArgTypeName(int32_t type) { return type >= 0 && type < kTypeCount ? kTypeTexts[type].name : u""; }

std::u16string TArgSyntax::GetTypeSyntax(int32_t type) {
  return type >= 0 && type < kTypeCount ? kTypeTexts[type].syntax : u"";
}

void TArgSyntax::Reset() {
  // The pointers go before the records they point to, which are deleted with the short-name map.
  mLongFlags.Clear();
  mShortFlags.Clear();
  mArgumentTypes.clear();
  mMandatoryCount = 0;
  mMandatoryFlags = 0;
}

// Returns true even when the mandatory mark is refused; only the log tells the difference.
bool TArgSyntax::AddArgument(int32_t type, bool mandatory) {
  mArgumentTypes.push_back(type);
  if (mandatory) {
    // Holds only while every earlier argument is mandatory. For mandatory, optional, mandatory the
    // count is 1 when the third arrives, and 1 is not 3 - 1, so it stays 1.
    if (mMandatoryCount == static_cast<int32_t>(mArgumentTypes.size()) - 1) {
      ++mMandatoryCount;
    } else {
      PEL_LOG_ERROR(u"Can't add mandatory argument after optional argument (argument added as optional).");
    }
  }
  return true;
}

// The text goes to the first argument still without one, so docs must be added in argument order
// and each needs its AddArgument call first.
void TArgSyntax::AddArgumentDoc(const std::u16string& name, const std::u16string& text) {
  if (mArgumentDocs.size() < mArgumentTypes.size()) {
    mArgumentDocs.emplace_back(name, text);
  } else {
    PEL_LOG_WARNING(u"Can't add doc, no undocumented arguments present");
  }
}

void TArgSyntax::AddBoolReturnValues(const std::u16string& whenTrue, const std::u16string& whenFalse) {
  mReturnValues.emplace_back(u"true", whenTrue);
  mReturnValues.emplace_back(u"false", whenFalse);
}

bool TArgSyntax::AddFlag(const std::u16string& shortName, const std::u16string& longName, int32_t type,
                         bool mandatory) {
  if (shortName.empty() || longName.empty()) {
    PEL_LOG_ERROR(u"%s %s", u"TArgSyntax::AddFlag", u"You must specify both short and long name for the flag.");
    return false;
  }
  if (shortName.size() > kMaxShortFlagName || longName.size() < kMinLongName) {
    PEL_LOG_ERROR(u"%s %s", u"TArgSyntax::AddFlag",
                  u"Der Kurzname darf max. 3 Zeichen, der Langname muss mind. 4 Zeichen lang sein.");
    return false;
  }
  // Only a repeated short name is refused. A repeated long name is accepted and handled below.
  if (mShortFlags.Find(shortName)) {
    PEL_LOG_ERROR(u"The flag \"%s\" already exists.", longName.c_str());
    return false;
  }
  auto flag = std::make_unique<TArgFlag>();
  // Read before the record is appended, so positions start at 0.
  flag->position = static_cast<int32_t>(mShortFlags.Size());
  flag->shortName = shortName;
  flag->longName = longName;
  flag->mandatory = mandatory;
  flag->type = type;
  // Taken before the move below empties `flag`; the record itself keeps its address when its owner
  // moves into the map.
  TArgFlag* record = flag.get();
  mFlagShortNames.push_back(shortName);
  mShortFlags.Append(shortName, std::move(flag));
  // The new flag takes over the long name, while the old record stays in the short-name map. As
  // the mandatory count covers only flags in the long-name map, the old one is taken off:
  // replacing a mandatory flag by an optional one brings 1 down to 0.
  if (TArgFlag** replaced = mLongFlags.Find(longName)) {
    if ((*replaced)->mandatory) --mMandatoryFlags;
    *replaced = record;
  } else {
    mLongFlags.Append(longName, record);
  }
  if (mandatory) ++mMandatoryFlags;
  return true;
}

void TArgSyntax::SetFlagDoc(const std::u16string& name, const std::u16string& description,
                            const std::u16string& typeText, const std::u16string& extraText) {
  TArgFlag* flag = nullptr;
  // The length picks the map. A name that neither map knows is ignored without a message.
  if (name.size() <= kMaxShortFlagName) {
    if (std::unique_ptr<TArgFlag>* held = mShortFlags.Find(name)) flag = held->get();
  } else if (TArgFlag** held = mLongFlags.Find(name)) {
    flag = *held;
  }
  if (!flag) return;
  flag->displayName = FormatString(u"%s/%s", flag->shortName.c_str(), flag->longName.c_str());
  flag->description = description;
  flag->typeText = typeText;
  flag->extraText = extraText;
}

bool TArgSyntax::GetLongFlagName(std::u16string& name) const {
  const std::unique_ptr<TArgFlag>* flag = mShortFlags.Find(name);
  if (!flag) return false;
  name = (*flag)->longName;
  return true;
}

bool TArgSyntax::GetShortFlagName(std::u16string& name) const {
  TArgFlag* const* flag = mLongFlags.Find(name);
  if (!flag) return false;
  name = (*flag)->shortName;
  return true;
}

// Lists arguments by their docs, so an argument without a doc does not appear. With a mandatory
// `a` and an optional `b`, command `f` gives "f(a [, b])".
std::u16string TArgSyntax::HtmlSyntaxLine(const std::u16string& command) const {
  std::u16string line = u"<pre class=\"command-syntax\">" + command + u"(";
  const int32_t docs = static_cast<int32_t>(mArgumentDocs.size());
  for (int32_t i = 0; i < docs; ++i) {
    if (i == mMandatoryCount) line += u" [";
    if (i > 0) line += u", ";
    line += mArgumentDocs[i].first;
  }
  // True exactly when the loop opened a bracket, that is, when a documented argument lies beyond
  // the mandatory ones.
  if (mMandatoryCount < docs) line += u"]";
  if (!mShortFlags.Empty()) {
    if (docs > 0) line += u", ";
    line += u"{flags=1";
    for (const std::u16string& shortName : mFlagShortNames) {
      const std::unique_ptr<TArgFlag>* held = mShortFlags.Find(shortName);
      // Reset empties the map but keeps the name list, so a name may no longer have a record.
      if (!held) continue;
      const TArgFlag& flag = **held;
      line += u", \n    " + flag.longName + u" = ";
      line += flag.typeText.empty() ? GetTypeSyntax(flag.type) : flag.typeText;
    }
    line += u"}";
  }
  line += u")</pre>\n";
  return line;
}

void TArgSyntax::WriteHtmlSyntax(const std::u16string& command, wxFile& file) const {
  file.WriteLine(HtmlSyntaxLine(command));
}

void TArgSyntax::LogSyntax() const {
  // Spares both walks when messages of level 2 are not wanted.
  if (gLogLevel.load(std::memory_order_relaxed) <= 1) return;
  LogMessage(2, u"command-syntax:");
  // Walks the owning map, so a flag whose long name was taken over by a later one is listed too.
  mShortFlags.Walk([](const std::u16string&, const std::unique_ptr<TArgFlag>& flag) {
    LogMessage(2, u" Flag: %s\t%s\ttype: %s", flag->shortName.c_str(), flag->longName.c_str(),
               ArgTypeName(flag->type));
  });
  for (size_t i = 0; i < mArgumentTypes.size(); ++i) {
    LogMessage(2, u" Arg[%d]: %s", static_cast<int32_t>(i), ArgTypeName(mArgumentTypes[i]));
  }
}
