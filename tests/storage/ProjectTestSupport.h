// Shared by the project reader and project load tests: documents written to
// temporary files, loads into a fresh game database, and the info-level log.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/FieldIds.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "storage/ProjectLoad.h"
#include "storage/ProjectXmlReader.h"
#include "tests/storage/StorageTestSupport.h"

namespace project_test {

using storage_test::TTempFolder;


inline std::string ProjectDoc(const std::string& body, const std::string& rootAttributes = " version=\"199\"") {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PellucineAdventure" + rootAttributes + ">\n" + body +
         "</PellucineAdventure>\n";
}

inline std::string FixtureProject() {
  return std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/small_project.ped";
}

// Writes the text to `name` in the folder and loads it.
inline bool LoadText(TPellucine& db, const TTempFolder& folder, const std::string& text, int32_t mode = 2,
                     int32_t kind = kProjectData, const std::string& name = "project.ped") {
  storage_test::WriteWholeFile(folder / name, text);
  return LoadPedFile(db, FromUtf8(folder / name), u"", kind, mode, nullptr, nullptr, nullptr);
}

// The error of loading the text as LoadText does, not logged; a default
// (None) error when it loads.
inline TError LoadTextError(TPellucine& db, const TTempFolder& folder, const std::string& text, int32_t mode,
                            int32_t kind, const std::string& name) {
  storage_test::WriteWholeFile(folder / name, text);
  TResult<void> result = TryLoadPedFile(db, FromUtf8(folder / name), u"", kind, mode, nullptr, nullptr, nullptr);
  return result ? TError() : result.Error();
}

inline TPellucineObject* Find(const TPellucine& db, int32_t table, int32_t id) {
  TTable* t = db.GetTableByIndex(table);
  return t ? t->FindById(id) : nullptr;
}

inline int32_t Count(const TPellucine& db, int32_t table) {
  TTable* t = db.GetTableByIndex(table);
  return t ? t->GetObjectCount() : -1;
}

inline std::string Utf8(const std::u16string& text) { return ToUtf8(text); }

}  // namespace project_test
