/*
 * Connects the storage layer's loading and clipboard functions to the services record, through a
 * loader object and two function pointers.
 */
#include "storage/StorageServices.h"

#include <string>

#include "database/ProjectLoader.h"
#include "foundation/Services.h"
#include "storage/ProjectLoad.h"
#include "storage/ProjectSave.h"
#include "storage/ProjectXmlReader.h"

namespace {

class TStorageProjectLoader final : public TProjectLoader {
 public:
  bool LoadPedFile(TPellucine& db, const std::u16string& path, const std::u16string& password, int32_t mode,
                   int32_t loadMode, int32_t& dataVersion, THGameControl* gameControl,
                   EventHandler* listener) override {
    const TLoadScreenResolver resolve = GetServices().loadScreenTarget;
    // Without a game control or a registered resolver the load runs with a null screen target.
    TLoadScreenTarget* control = gameControl && resolve ? resolve(gameControl) : nullptr;
    return ::LoadPedFile(db, path, password, mode, loadMode, &dataVersion, control, listener);
  }
};

// An empty result counts as failure.
bool WriteClipboardText(TPellucine& database, std::u16string& text) {
  text = WriteProjectToString(database);
  return !text.empty();
}

bool ReadClipboardText(TPellucine& database, const std::u16string& text) {
  return LoadProjectTextFromString(database, text);
}

}  // namespace

void AddStorageServices(TServices& services) {
  // Static because the record keeps a pointer to it after this function returns; calling again
  // stores the same loader.
  static TStorageProjectLoader loader;
  services.projectLoader = &loader;
  services.clipboardText = {&WriteClipboardText, &ReadClipboardText};
}
