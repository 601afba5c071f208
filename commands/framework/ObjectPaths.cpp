/*
 * Turns script texts into object references and objects back into texts. A text is either a link
 * such as "(3,17)", giving table index and object id, or a path that names a table, an object in
 * brackets and then fields, each after a dot. ResolveObject chooses between the two forms;
 * ResolveTable finds the starting object and ResolveSteps walks the fields from there.
 * BuildObjectPath goes the other way, resolves its own path as a check and falls back to link text
 * when the path would not lead back to the same object. The public resolvers use the one database
 * set through SetScriptHostDatabase.
 */
#include "commands/framework/ObjectPaths.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "database/FieldDescriptor.h"
#include "database/FieldKinds.h"
#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TypeGroup.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "foundation/XmlNames.h"

namespace {

// The database the resolver works on, set at the script start.
struct TScriptHostDatabase {
  // Null until set; the public resolvers then answer false.
  TPellucine* database = nullptr;
};

// What a resolution writes to the log: the errors of malformed paths
// always, the warnings of missing objects when asked. The path builder's
// check of its own texts writes nothing.
struct TPathLog {
  bool errors = true;
  bool warn = false;
};

const char16_t kMissingBracket[] = u"Missing closing bracket.";

void Error(const TPathLog& log, const char16_t* text) {
  if (log.errors) PEL_LOG_ERROR(u"%s", text);
}
void ErrorWithName(const TPathLog& log, const char16_t* format, const std::u16string& name) {
  if (log.errors) PEL_LOG_ERROR(format, name.c_str());
}

bool IsSeparator(char16_t c) { return c == u'[' || c == u'.'; }

// Answers the text's length when no separator follows. A "]" is not a separator, so it stays part
// of the name.
size_t EndOfName(const std::u16string& text, size_t pos) {
  while (pos < text.size() && !IsSeparator(text[pos])) ++pos;
  return pos;
}

// The bracketed name at `pos` (which holds "["); false when no "]" follows.
bool ReadIndex(const std::u16string& text, size_t& pos, std::u16string& name) {
  // The name runs to the first "]", so dots and "[" inside it are kept: "[a.b].c" read from 0
  // gives "a.b" and leaves pos at 5. On failure neither pos nor name changes.
  const size_t close = text.find(u']', pos + 1);
  if (close == std::u16string::npos) return false;
  name = text.substr(pos + 1, close - pos - 1);
  pos = close + 1;
  return true;
}

// One "%d" of the link text as sscanf reads it: blanks, a sign, digits.
// Nothing readable leaves `value` as it is; a number beyond 32 bits stops
// at the largest value.
bool ReadNumber(const std::u16string& text, size_t& pos, int32_t& value) {
  while (pos < text.size() && (text[pos] == u' ' || (text[pos] >= u'\t' && text[pos] <= u'\r'))) ++pos;
  // A second position, so that a sign without digits after it is not consumed.
  size_t at = pos;
  bool negative = false;
  if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) negative = text[at++] == u'-';
  if (at >= text.size() || text[at] < u'0' || text[at] > u'9') return false;
  int64_t number = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    // Once past the 32-bit maximum, further digits are skipped over but no longer added. The
    // number thus stays at or below 21474836479, well within 64 bits, and is clamped below.
    if (number <= std::numeric_limits<int32_t>::max()) number = number * 10 + (text[at] - u'0');
  }
  if (negative) number = -number;
  if (number > std::numeric_limits<int32_t>::max()) number = std::numeric_limits<int32_t>::max();
  if (number < std::numeric_limits<int32_t>::min()) number = std::numeric_limits<int32_t>::min();
  value = static_cast<int32_t>(number);
  pos = at;
  return true;
}

// "(%d,%d)": table index, then object id; what cannot be read stays -1.
TLink ReadLinkText(const std::u16string& text) {
  TLink link;
  // Starts after the "(" that IsLinkText has already found. "(5)" sets the table index alone, as
  // no comma follows; text after the second number is not looked at.
  size_t pos = 1;
  if (!ReadNumber(text, pos, link.tableIndex)) return link;
  if (pos >= text.size() || text[pos] != u',') return link;
  ++pos;
  ReadNumber(text, pos, link.objectId);
  return link;
}

// Needs a non-empty text, since front and back are read unchecked; ResolveObject tests for that
// first.
bool IsLinkText(const std::u16string& text) { return text.front() == u'(' && text.back() == u')'; }

// The field id a step names on an object of `tableIndex`: the table's
// singular name with the name first, then the name alone.
int32_t FieldIdOfStep(const TPellucine& db, int32_t tableIndex, const TTypeGroup& group, const std::string& name) {
  const int32_t prefixed = GetXMLNameId(db.GetTableSingularName(tableIndex, false) + name);
  // The prefixed name counts only if the table really has such a field. The fallback id is not
  // checked here and may be negative or foreign to the table, so the caller looks it up again.
  if (prefixed >= 0 && group.FindField(prefixed)) return prefixed;
  return GetXMLNameId(name);
}

// `object` is both the start and the result, and moves on with each step. With no text left at
// `pos` it succeeds unchanged; after a failure it stays at the last object reached, and
// ResolveObject is the caller that resets it.
bool ResolveSteps(const TPellucine& db, const std::u16string& text, size_t pos, TPelObjRef& object,
                  const TPathLog& log) {
  while (pos < text.size()) {
    if (text[pos] != u'.') {
      Error(log, u"Expecting '.' before next field-name in path.");
      return false;
    }
    ++pos;
    // A leading "P" is dropped when a capital follows: "PTarget" is looked up as "Target", while
    // "Position" stays whole.
    if (pos + 1 < text.size() && text[pos] == u'P' && text[pos + 1] >= u'A' && text[pos + 1] <= u'Z') ++pos;
    const size_t end = EndOfName(text, pos);
    const std::u16string written = text.substr(pos, end - pos);
    pos = end;
    std::string name;
    name.reserve(written.size());
    // Field names are looked up as bytes; `written` keeps the UTF-16 form for the messages.
    for (char16_t unit : written) name.push_back(static_cast<char>(unit & 0xFF));

    // A null handle (after an empty link) counts as the Game's table.
    const int32_t tableIndex = object.Get() ? object.GetIdLink().tableIndex : -1;
    const TTypeGroup* group = db.GetTableTypeGroup(tableIndex);
    const int32_t fieldId = group ? FieldIdOfStep(db, tableIndex, *group, name) : -1;
    const TFieldDescriptor* field = group && fieldId >= 0 ? group->FindField(fieldId) : nullptr;
    if (!field) {
      ErrorWithName(log, u"Unknown data-field \"%s\".", written);
      return false;
    }
    if (field->GetKind() == eFieldLink) {
      if (pos < text.size() && text[pos] == u'[') {
        ErrorWithName(log, u"Field \"%s\" must not be indexed.", written);
        return false;
      }
      // An empty link is no failure here: the path may end on it and still resolve, with a null
      // handle as the result.
      object = object.GetLinkedObject(fieldId);
    } else if (field->GetKind() == eFieldLinkList) {
      if (pos >= text.size() || text[pos] != u'[') {
        Error(log, u"Field is missing \"index\". You must give an object-name or a number in square-brackets.");
        return false;
      }
      std::u16string index;
      if (!ReadIndex(text, pos, index)) {
        Error(log, kMissingBracket);
        return false;
      }
      // Looked up into a separate handle, so that `object` moves only when the element was found.
      TPelObjRef found;
      if (!object.FindLinkedByName(index, fieldId, found)) {
        if (log.warn) PEL_LOG_WARNING(u"Can't find object \"%s\" in field \"%s\".", index.c_str(), written.c_str());
        return false;
      }
      object = found;
    } else {
      ErrorWithName(log, u"Field \"%s\" is not a link-field.", written);
      return false;
    }
  }
  return true;
}

bool ResolveTable(const TPellucine& db, const std::u16string& text, TPelObjRef& object, const TPathLog& log) {
  size_t pos = EndOfName(text, 0);
  const std::u16string tablePart = text.substr(0, pos);
  const int32_t tableIndex = db.GetTableIndexByPluralName(tablePart, log.warn);
  // The lookup answers -2 for an unknown table, -1 for the Game and otherwise the index of a table
  // whose objects are named in brackets.
  if (tableIndex == -2) {
    Error(log, u"Path must start with a valid table-name.");
    return false;
  }
  if (tableIndex == -1) {
    if (pos < text.size() && text[pos] == u'[') {
      Error(log, u"Table \"Game\" must not be indexed. There is only one game-object.");
      return false;
    }
    // "Game" alone leaves no steps and resolves to the game object itself; otherwise the steps
    // start at the dot after it.
    object = db.GetGame();
    return ResolveSteps(db, text, pos, object, log);
  }
  if (pos >= text.size() || text[pos] != u'[') {
    Error(log, u"Table is missing \"index\". You must give an object-name or a number in square-brackets.");
    return false;
  }
  std::u16string name;
  if (!ReadIndex(text, pos, name)) {
    Error(log, kMissingBracket);
    return false;
  }
  TPelObjRef found;
  if (!db.FindObjectByName(name, tableIndex, found)) {
    if (log.warn) PEL_LOG_WARNING(u"Can't find object \"%s\" in table \"%s\".", name.c_str(), tablePart.c_str());
    return false;
  }
  object = found;
  return ResolveSteps(db, text, pos, object, log);
}

bool ResolveObject(const TPellucine& db, const std::u16string& text, TPelObjRef& object, const TPathLog& log) {
  if (text.empty()) return false;
  bool resolved = false;
  if (IsLinkText(text)) {
    const TLink link = ReadLinkText(text);
    // An empty link counts as resolved but leaves `object` as the caller passed it.
    if (link.IsEmpty()) return true;
    // Table index -1 stands for the Game whatever the object id says, as there is only one such
    // object.
    if (link.tableIndex == -1) {
      object = db.GetGame();
      return true;
    }
    resolved = db.ResolveLink(link, object, log.warn);
  } else {
    resolved = ResolveTable(db, text, object, log);
  }
  // A failure on either route clears the handle, so no half-walked object is left in it. An empty
  // text has returned before this and leaves the handle alone.
  if (!resolved) object.Reset();
  return resolved;
}

// A "]" would end the bracketed name too early when read back. Names with any of the three path
// characters are therefore written as link text instead.
bool NameNeedsLinkText(const TCompactString& name) {
  for (const char* c = name.CStr(); *c; ++c) {
    if (*c == '[' || *c == ']' || *c == '.') return true;
  }
  return false;
}

}  // namespace

void SetScriptHostDatabase(TPellucine* database) { TProcessWide<TScriptHostDatabase>::Instance().database = database; }
TPellucine* GetScriptHostDatabase() { return TProcessWide<TScriptHostDatabase>::Instance().database; }

bool ResolveObjectPath(const std::u16string& text, TPelObjRef& object, bool warn) {
  const TPellucine* db = GetScriptHostDatabase();
  if (!db) {
    // Keeps the rule of ResolveObject without a database: an empty text leaves the handle alone,
    // any other text clears it.
    if (!text.empty()) object.Reset();
    return false;
  }
  return ResolveObject(*db, text, object, TPathLog{true, warn});
}

// Takes the table form only: "(3,17)" is not read as a link here, and a failure part of the way
// leaves `object` at the last object reached.
bool ResolveTablePath(const std::u16string& text, TPelObjRef& object, bool warn) {
  const TPellucine* db = GetScriptHostDatabase();
  return db && ResolveTable(*db, text, object, TPathLog{true, warn});
}

// Resolves relative to the object passed in. The text must begin with a dot, or be empty, which
// succeeds and changes nothing.
bool ResolveFieldPath(const std::u16string& text, TPelObjRef& object, bool warn) {
  const TPellucine* db = GetScriptHostDatabase();
  return db && ResolveSteps(*db, text, 0, object, TPathLog{true, warn});
}

std::u16string BuildObjectPath(const TPelObjRef& object, bool full) {
  // No object gives an empty text, not the link text that ObjectPtrToText would write for null.
  if (!object.Get() || object.IsEmpty()) return std::u16string();
  const TPellucine* db = object.GetDatabase();
  if (!db) return ObjectPtrToText(object);
  const TPellucineObject* game = db->GetGameObject();

  // The chain from the object up: the object first, the top last.
  std::vector<TPelObjRef> chain;
  TPelObjRef current = object;
  bool endedOnGame = false;
  while (current.Get()) {
    if (current.Get() == game) {
      endedOnGame = true;
      break;
    }
    chain.push_back(current);
    // A short path needs the object alone, so the walk up ends after one entry.
    if (!full) break;
    current = current.GetParent();
  }
  // The loop stops before adding the Game, so it is added here. This also covers the Game itself
  // being the object, and so the chain holds at least one entry when its top is read.
  if (endedOnGame && (full || chain.empty())) chain.push_back(current);

  std::u16string path;
  const TPelObjRef& top = chain.back();
  if (top.Get() == game) {
    path = u"Game";
  } else {
    if (NameNeedsLinkText(top.GetName())) return ObjectPtrToText(object);
    path =
        FromUtf8(db->GetTablePluralName(top.GetIdLink().tableIndex, false)) + u"[" + top.GetName().ToWString() + u"]";
  }
  // Goes down from the entry below the top to the object: with three entries i is 1, then 0. A
  // chain of one adds no steps.
  for (size_t i = chain.size() - 1; i-- > 0;) {
    const TPelObjRef& element = chain[i];
    const TPelObjRef& parent = chain[i + 1];
    path += u"." + GetXMLNameW(element.GetParentField());
    // Brackets are written for list fields only, matching ResolveSteps, which demands an index on
    // a list and refuses one on a single link.
    if (parent.GetFieldKind(element.GetParentField()) == eFieldLinkList) {
      if (NameNeedsLinkText(element.GetName())) return ObjectPtrToText(object);
      path += u"[" + element.GetName().ToWString() + u"]";
    }
  }
  // A name another object reached the same way carries first, or a parent
  // field that does not hold the object, would name something else.
  TPelObjRef check;
  if (!ResolveObject(*db, path, check, TPathLog{false, false}) || check.Get() != object.Get())
    return ObjectPtrToText(object);
  return path;
}

std::u16string ObjectPtrToText(const TPelObjRef& object) { return ObjectToText(object.Get()); }

std::u16string ObjectToText(const TPellucineObject* object) {
  if (!object) return LinkToText(TLink());
  // The any-object has its own pair, -2 and -2, which keeps it apart from the default link written
  // for null.
  if (object->IsAnyObject()) return LinkToText(TLink(-2, -2));
  return LinkToText(object->GetIdLink());
}
