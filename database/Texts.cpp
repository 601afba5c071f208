/*
 * Keeps the process's text and speech language choice, finds a text's entry for a language, and
 * builds readable labels for texts. Every entry look-up goes through TextLanguagesOf, which yields
 * the list stored inside the text object, or null for a text that is not live; the reading
 * functions then fall back to the shared EmptyTextLanguageEntry. The settings live in one
 * TTextSettings object that the setters change and the look-ups read at each call, so a change
 * shows in the next call. DescribeText combines these with a walk up the text's owners.
 */
#include "database/Texts.h"

#include <vector>

#include "database/FieldIds.h"
#include "database/internal/GameObjectAccess.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/Format.h"
#include "foundation/ProcessWide.h"

using pel_game::IsLive;
using pel_game::LinkedObject;
using pel_game::LinkedObjects;
using pel_game::ParentOf;
using pel_game::TableOf;

// Look-ups return this object by reference when nothing matches, so it has to outlive every caller
// and stay unchanged.
const TextLanguageEntry EmptyTextLanguageEntry{};

namespace {

// The languages texts are shown and spoken in (-1: the text's first
// entry), and whether descriptions show object ids: settings of the
// process, one object, TProcessWide<TTextSettings>, made on first use.
struct TTextSettings {
  int32_t currentLanguageId = -1;
  int32_t speechLanguageId = -1;
  bool showIdsInDescriptions = true;
};
TTextSettings& TextSettings() { return TProcessWide<TTextSettings>::Instance(); }

std::u16string& CommentSetEntryLabel() {
  static std::u16string label = u"CommentSetEntry";
  return label;
}

// The field kind passed to GetValue and the type in the cast must agree, because the cast itself
// checks nothing. The result points to the object's own list, not to a copy.
const TTextLanguageList* TextLanguagesOf(const TPellucineObject* text) {
  if (!IsLive(text)) return nullptr;
  return static_cast<const TTextLanguageList*>(text->GetValue(fid::TextTextLanguages, eFieldTextLanguageList));
}

// Accepts null because DescribeText also asks for the names of ancestors that may not exist.
std::u16string NameOf(const TPellucineObject* object) {
  return object ? object->GetName().ToWString() : std::u16string();
}

// The first `count` units of the text, then "...".
std::u16string Shortened(const std::u16string& text, size_t count) {
  // The dots are added even when nothing was cut: "Hi" with a count of 10 gives "Hi...". A caller
  // that wants short texts whole must test the length first.
  return text.substr(0, count) + u"...";
}

}  // namespace

int32_t GetCurrentTextLanguageId() { return TextSettings().currentLanguageId; }
int32_t GetSpeechLanguageId() { return TextSettings().speechLanguageId; }

void SetCurrentTextLanguage(const TPellucineObject* language) {
  if (IsLive(language) && language->GetTableIndex() == eLanguages)
    TextSettings().currentLanguageId = language->GetObjectId();
}

void SetSpeechLanguage(const TPellucineObject* language) {
  if (IsLive(language) && language->GetTableIndex() == eLanguages)
    TextSettings().speechLanguageId = language->GetObjectId();
}

// Unlike SetCurrentTextLanguage, this checks nothing. An id without a matching entry makes later
// look-ups answer with the empty entry.
void SetCurrentTextLanguageId(int32_t languageId) { TextSettings().currentLanguageId = languageId; }
void SetSpeechLanguageId(int32_t languageId) { TextSettings().speechLanguageId = languageId; }

bool GetShowIdsInDescriptions() { return TextSettings().showIdsInDescriptions; }
void SetShowIdsInDescriptions(bool show) { TextSettings().showIdsInDescriptions = show; }
const std::u16string& GetCommentSetEntryLabel() { return CommentSetEntryLabel(); }
void SetCommentSetEntryLabel(const std::u16string& label) { CommentSetEntryLabel() = label; }

// The id is compared as it is, so -1 matches only an entry whose own languageId is -1. The result
// refers into the text's list and must not be kept across changes to it.
const TextLanguageEntry& GetTextEntryForLanguage(const TPellucineObject* text, int32_t languageId) {
  if (const TTextLanguageList* entries = TextLanguagesOf(text))
    for (const TextLanguageEntry& entry : *entries)
      if (entry.languageId == languageId) return entry;
  return EmptyTextLanguageEntry;
}

const TextLanguageEntry& GetTextEntryForCurrentLanguage(const TPellucineObject* text) {
  return GetTextEntryForLanguage(text, TextSettings().currentLanguageId);
}

TextLanguageEntry& GetOrAddTextEntryForLanguage(TPellucineObject* text, int32_t languageId) {
  // TextLanguagesOf returns a const list, but the text came in as non-const, so the cast only
  // restores the write access the caller already had.
  auto* entries = const_cast<TTextLanguageList*>(TextLanguagesOf(text));
  if (!entries) {
    // Handing out the shared constant would let a caller's write change
    // what every later look-up answers.
    static TextLanguageEntry scratch;
    // Cleared on each such call, so values written through an earlier scratch reference do not
    // reappear; all these calls share the one object.
    scratch = TextLanguageEntry{};
    return scratch;
  }
  for (TextLanguageEntry& entry : *entries)
    if (entry.languageId == languageId) return entry;
  TextLanguageEntry added;
  added.languageId = languageId;
  entries->push_back(std::move(added));
  return entries->back();
}

std::u16string GetTextInCurrentLanguage(const TPellucineObject* text) {
  return GetTextEntryForCurrentLanguage(text).text.ToWString();
}

void GetTextAndSpeechFile(const TPellucineObject* text, std::u16string& textOut,
                          std::u16string& speechFileOut) {
  const TextLanguageEntry& current = GetTextEntryForCurrentLanguage(text);
  textOut = current.text.ToWString();
  // Only -1 falls back to the current entry. With current language 1, speech language 2 and a text
  // that has an entry for 1 alone, the text comes from that entry but the path from the empty one.
  const TextLanguageEntry& speech =
      TextSettings().speechLanguageId == -1 ? current : GetTextEntryForLanguage(text, TextSettings().speechLanguageId);
  speechFileOut = speech.speechPath.ToNormalizedPath();
}

std::u16string DescribeText(const TPellucineObject* text) {
  if (!IsLive(text)) return std::u16string();
  // The chain of owners may end early, so the tests below rely on ParentOf, TableOf and NameOf
  // accepting null. The first matching branch wins, which makes their order part of the result.
  const TPellucineObject* p1 = ParentOf(text);
  const TPellucineObject* p2 = ParentOf(p1);
  const TPellucineObject* p3 = ParentOf(p2);
  const TPellucineObject* p4 = ParentOf(p3);

  std::u16string label;
  if (TableOf(p2) == eCommentSets) {
    label = NameOf(p2) + u": " + CommentSetEntryLabel() + u": " +
            Shortened(GetTextInCurrentLanguage(text), 10) + u": " + NameOf(text);
  } else if (TableOf(p3) == eCharacters) {
    // Tested before the dialog part branch, so a part whose dialog belongs directly to a character
    // is labelled here, and only deeper nesting reaches the walk below.
    label = NameOf(p3) + u": " + NameOf(p2) + u": " + NameOf(text);
  } else if (TableOf(p1) == eDialogParts) {
    // The outermost dialog below the character names the line. The walk is
    // bounded so that damaged data with an ownership cycle cannot hang it.
    std::u16string dialogName;
    const TPellucineObject* current = p1;
    for (int32_t steps = 0; current && TableOf(current) != eCharacters && steps < 100000; ++steps) {
      // Each dialog met overwrites the previous name, so the last one before the character
      // remains. For part, dialog B, part, dialog A, character Anna, the prefix becomes "Anna: A:
      // ".
      if (TableOf(current) == eDialogs) dialogName = NameOf(current);
      current = ParentOf(current);
    }
    if (TableOf(current) == eCharacters) label = NameOf(current) + u": " + dialogName + u": ";
    const std::u16string line = GetTextInCurrentLanguage(text);
    // The limit is 13 because a shortened line has 10 units plus three dots: 13 units stay whole,
    // while 14 would become 13.
    label += line.size() > 13 ? Shortened(line, 10) : line;
  } else if (TableOf(p3) == eObjects && TableOf(p4) == eScenes) {
    // Has to come before the plain eObjects test, which would also match and lose the scene's
    // name.
    label = NameOf(p4) + u": " + NameOf(p3) + u": " + NameOf(p2);
  } else if (TableOf(p3) == eObjects) {
    label = NameOf(p3) + u": " + NameOf(p2);
  } else if (TableOf(p1) == eObjects && p1->GetParentField() == fid::GameItems) {
    label = NameOf(p1);
  } else {
    label = NameOf(p2) + u": " + NameOf(p1);
  }
  if (!TextSettings().showIdsInDescriptions) return label;
  return FormatString(u"Id: %d - %s", text->GetObjectId(), label.c_str());
}

void DescribeTextCallback(TPellucineObject* text, std::u16string& label) { label = DescribeText(text); }

void AppendTextIfNotEmpty(TPellucineObjectList& out, const TPellucineObject* text) {
  const TTextLanguageList* entries = TextLanguagesOf(text);
  if (!entries) return;
  for (const TextLanguageEntry& entry : *entries) {
    // One filled entry in any language is enough. Returning at once adds the text a single time
    // per call, though nothing here checks whether the list already holds it.
    if (entry.text.GetSize() > 0) {
      out.Add(const_cast<TPellucineObject*>(text));
      return;
    }
  }
}
