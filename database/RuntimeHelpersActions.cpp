// Actions and action parts: execution types, command predicates, the
// display texts of parts and their numbering.
#include <vector>

#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "database/RuntimeHelpers.h"
#include "database/SchemaBuild.h"
#include "database/TableIndex.h"
#include "foundation/CompactString.h"
#include "foundation/Format.h"

namespace {

// The list is a function-local static, so it exists from the first call on.
// AddActionPartCommandName fills it and GetActionPartText reads it.
std::vector<TCompactString>& CommandNames() {
  static std::vector<TCompactString> names;
  return names;
}

// The leading blank and the quotes belong to the result, so a part without this link adds nothing
// at all to the text, while a linked object with an empty name still adds " ''".
std::u16string QuotedLinkName(const TPelObjRef& part, int32_t fieldId) {
  const TPelObjRef linked = part.GetLinkedObject(fieldId);
  if (linked.IsEmpty()) return {};
  return u" '" + linked.GetName().ToWString() + u"'";
}

bool IsBlankOrDigit(char16_t c) { return c == u' ' || (c >= u'0' && c <= u'9'); }

// The name without the number and indentation an earlier numbering put in
// front of it; a name made only of blanks and digits is kept whole.
std::u16string WithoutNumbering(const std::u16string& name) {
  // For " 3   Play sound" the loop skips the padded number, its blank and one indentation level,
  // stops at index 5 and leaves "Play sound".
  size_t start = 0;
  while (start < name.size() && IsBlankOrDigit(name[start])) ++start;
  return start == name.size() ? name : name.substr(start);
}

}  // namespace

bool IsDirectExecutionType(int32_t type) {
  switch (type) {
    // The numbers are EExecutionType values. The click, hold and double-click types split here: 0,
    // 12, 14 and 33 are not direct, while their Im forms 16, 13, 15 and 34 are.
    case 1: case 2: case 7: case 13: case 15: case 16: case 18: case 19: case 20:
    case 22: case 24: case 26: case 28: case 34: case 35: case 36:
      return true;
    default:
      return false;
  }
}

TPelObjRef GetActionCommand(const TPelObjRef& action) { return action.GetLinkedObject(fid::ActionCommand); }
TPelObjRef GetActionFixture(const TPelObjRef& action) { return action.GetLinkedObject(fid::ActionFixture); }
int32_t GetActionExecutionType(const TPelObjRef& action) { return action.GetInt(fid::ActionExecutionType); }

bool IsIfCommand(int32_t command) { return acmd::HasFlag(command, acmd::kIf); }

bool IsSoundCommand(int32_t command) {
  return command == acmd::PlaySound || command == acmd::SetMusic || command == acmd::PlayLoopedSound ||
         command == acmd::FadeSound;
}

std::u16string GetActionPartText(const TPelObjRef& part) {
  std::u16string text;
  const int32_t command = part.GetInt(fid::ActionPartCommand);
  const std::vector<TCompactString>& names = CommandNames();
  // The range test keeps an id without a registered name from indexing past the list; the text
  // then consists of the links and the path alone.
  if (command >= 0 && static_cast<size_t>(command) < names.size())
    text = names[static_cast<size_t>(command)].ToWString();
  text += QuotedLinkName(part, fid::ActionPartLink);
  text += QuotedLinkName(part, fid::ActionPartAltLink);
  const std::u16string path = part.GetStringRef(fid::ActionPartPath).ToWString();
  if (!path.empty()) {
    // Only the file name is shown: "snd\door.wav" has its cut at 3 and gives "door.wav". A slash
    // is looked for only when the path has no backslash, and a path without either is shown whole.
    size_t cut = path.rfind(u'\\');
    if (cut == std::u16string::npos) cut = path.rfind(u'/');
    text += u" '" + (cut == std::u16string::npos ? path : path.substr(cut + 1)) + u"'";
  }
  return text;
}

void ActionPartDescriptionCallback(TPellucineObject* part, std::u16string& text) {
  text = GetActionPartText(TPelObjRef::FromPointer(part));
}

// GetTableCallbacks leaves the description of action parts null, which is what lets
// DefineTableSchema pick up the callback stored here. Groups defined before this call keep what
// they had.
void InstallActionPartDescription() {
  SetTableDescriptionCallback(eActionParts, &ActionPartDescriptionCallback);
}

void AddActionPartCommandName(bool append, const std::u16string& name) {
  // A name's position is its command id, so a full registration starts with one call that has
  // `append` false and then skips no id; a gap would shift every later name.
  if (!append) CommandNames().clear();
  CommandNames().emplace_back(name);
}

void SetActionPartNameToText(const TPelObjRef& part) {
  if (part.Get() == nullptr) return;
  TPelObjRef(part).SetName(GetActionPartText(part));
}

// Parts are renamed in one pass over the list, with `level` counting the open If commands. The old
// prefix is stripped before the new one is put in front, so numbering can be switched on, off or
// repeated without piling up prefixes.
void NumberActionParts(const TPelObjRef& action, bool numbered) {
  TPellucineObjectList parts;
  action.GetLinks(fid::ActionActionParts, true, parts);
  int32_t number = 1;
  int32_t level = 0;
  for (TPellucineObject* part : parts) {
    const int32_t command = part->GetInt(fid::ActionPartCommand);
    std::u16string name;
    if (numbered) name = FormatString(u"%2d ", number);
    // Else stands one level left of the parts around it, in line with its If: If gets indent 0,
    // the part after it 1, Else 0, the next part 1. A negative indent adds no blanks.
    const int32_t indent = command == acmd::Else ? level - 1 : level;
    for (int32_t i = 0; i < indent; ++i) name += u"  ";
    name += WithoutNumbering(part->GetName().ToWString());
    TPelObjRef::FromObject(part).SetName(name);
    // The level changes only after the part has its name, so an If affects the parts behind it and
    // not itself.
    if (IsIfCommand(command)) ++level;
    if (command == acmd::Endif) --level;
    ++number;
  }
}

std::u16string ActionPartQuotedLink(const TPelObjRef& part, const std::u16string& prefix,
                                    const std::u16string& suffix) {
  // Unlike in GetActionPartText, the quotes stay when there is no link, so the result is prefix, "
  // '' " and suffix.
  const TPelObjRef linked = part.GetLinkedObject(fid::ActionPartLink);
  std::u16string text = prefix + u" '";
  if (!linked.IsEmpty()) text += linked.GetName().ToWString();
  return text + u"' " + suffix;
}

// Here the path is quoted whole, with its folders; GetActionPartText cuts it to the file name.
std::u16string ActionPartQuotedPath(const TPelObjRef& part, const std::u16string& prefix) {
  return prefix + u" '" + part.GetStringRef(fid::ActionPartPath).ToWString() + u"'";
}
