// Real running texts in the app tests: a Texts object of chosen words and
// the process-wide state the texts use, fresh for each test.
#pragma once

#include <string>

#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/Pellucine.h"
#include "database/TableIndex.h"
#include "foundation/ProcessWide.h"
#include "scene/registry/Registry.h"
#include "scene/text/RunningText.h"

// A Texts object whose one entry (the language-independent one) shows
// `words`: "<p>" waits for a skip, "<p20ms>" 20 ms.
inline TPelObjRef MakeTextObject(TPellucine& database, const std::u16string& words) {
  TPelObjRef text = database.CreateObject(eTexts, TPelObjRef(), -1, false);
  TTextLanguageList entries(1);
  entries[0].text = TCompactString(words);
  text.SetTextLanguages(fid::TextTextLanguages, entries, ENotifyMode::Never);
  return text;
}

// What running texts use process-wide, fresh for a test: the registry their
// captions' entities live in, the running-text list and the hook names.
struct TTextScopes {
  TProcessWideScope<ERegistry> registry;
  TProcessWideScope<TRunningTextList> runningTexts;
  TProcessWideScope<TTextHookNames> textHooks;
};
