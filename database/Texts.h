// Texts and text languages: the process-wide choice of the language whose
// texts are shown and of the language whose speech files are played, the
// look-ups of a text's entry for a language, the readable label of a text
// (the Texts table's description) and the collector that lists a game's texts
// in the order the game uses them (for tools that list or export texts).
#pragma once

#include <cstdint>
#include <string>

#include "database/FieldValue.h"

class TPellucine;
class TPellucineObject;
class TPellucineObjectList;

// Empty text, empty path, language id -1: the answer for an empty handle or
// a text without a matching entry.
extern const TextLanguageEntry EmptyTextLanguageEntry;

// Ids of Languages objects; -1 at start. A speech language of -1 plays the
// speech file of the text language's entry.
int32_t GetCurrentTextLanguageId();
int32_t GetSpeechLanguageId();
// Only an object of the Languages table is taken; anything else is ignored.
void SetCurrentTextLanguage(const TPellucineObject* language);
void SetSpeechLanguage(const TPellucineObject* language);
// Raw ids, for the game control's own settings (-1 included).
void SetCurrentTextLanguageId(int32_t languageId);
void SetSpeechLanguageId(int32_t languageId);

// DescribeText prefixes its label with "Id: <id> - " while set (at start).
bool GetShowIdsInDescriptions();
void SetShowIdsInDescriptions(bool show);
// The word DescribeText puts between a comment set and its text;
// "CommentSetEntry" at start.
const std::u16string& GetCommentSetEntryLabel();
void SetCommentSetEntryLabel(const std::u16string& label);

// The first entry of the text's TextTextLanguages for the language;
// EmptyTextLanguageEntry for a null or empty object or when none matches.
const TextLanguageEntry& GetTextEntryForLanguage(const TPellucineObject* text, int32_t languageId);
const TextLanguageEntry& GetTextEntryForCurrentLanguage(const TPellucineObject* text);
// The same, appending an empty entry for the language when none matches;
// the append marks nothing modified and notifies nobody. The reference stays
// valid until the text's list changes. A null or empty object gets a scratch
// copy of the empty entry, so a write through it reaches nothing else.
TextLanguageEntry& GetOrAddTextEntryForLanguage(TPellucineObject* text, int32_t languageId);

// The text of the current-language entry; empty when none.
std::u16string GetTextInCurrentLanguage(const TPellucineObject* text);
// The current-language text, and the normalised speech path of the entry for
// the speech language (of the current-language entry while that is -1).
void GetTextAndSpeechFile(const TPellucineObject* text, std::u16string& textOut,
                          std::u16string& speechFileOut);

// A label of the text built from the objects it belongs to.
std::u16string DescribeText(const TPellucineObject* text);
// DescribeText in the form the Texts table's type group installs.
void DescribeTextCallback(TPellucineObject* text, std::u16string& label);

// Every object of a table (TPellucine::GetAllObjects, list emptied first);
// for the Texts table the texts in their order of use, appended to what the
// list already holds, with `sorted` ignored. False for an unknown table.
bool CollectTableObjects(TPellucine& database, int32_t tableIndex, TPellucineObjectList& out,
                         bool sorted);
// The texts an action's parts link to, in part order.
void CollectActionTexts(TPellucineObjectList& out, const TPellucineObject* action);
// The texts of a dialog's parts, the dialogs they lead to (each dialog once
// per chain, so a dialog that leads back to itself ends there) and the
// actions they run.
void CollectDialogTexts(TPellucineObjectList& out, const TPellucineObject* dialog);
// Appends the text when any of its entries has a non-empty text.
void AppendTextIfNotEmpty(TPellucineObjectList& out, const TPellucineObject* text);
