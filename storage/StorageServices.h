// What the storage layer puts into the services record (foundation/Services.h):
// the project loader (LoadPedFile behind the database's LoadGameData and
// LoadSavegameFile) and the clipboard's project XML text forms.
#pragma once

struct TServices;

void AddStorageServices(TServices& services);
