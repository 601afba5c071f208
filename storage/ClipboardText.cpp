/*
 * Adapts the project's XML writer and reader to the two function slots of the database's
 * clipboard.
 */
#include "storage/ClipboardText.h"

#include <string>

#include "database/Clipboard.h"
#include "storage/ProjectSave.h"
#include "storage/ProjectXmlReader.h"

namespace {

bool WriteClipboardText(TPellucine& database, std::u16string& text) {
  text = WriteProjectToString(database);
  // An empty text counts as a failed write.
  return !text.empty();
}

bool ReadClipboardText(TPellucine& database, const std::u16string& text) {
  return LoadProjectTextFromString(database, text);
}

}  // namespace

void InstallClipboardTextFunctions() { SetClipboardTextFunctions(&WriteClipboardText, &ReadClipboardText); }
