// The field-name dictionary: the names of the project root, every table and
// every field, with the ids 100..910, appended to the process-wide XML name
// table right after its built-in names. The ids are the persisted vocabulary
// of project files, savegames, scripts and the schema, so they never change.
#pragma once

#include <cstdint>


// Registers the built-in XML names and the dictionary once per process; later
// calls return at once. Ends the process when registration throws (only an
// allocation failure can), since nothing can be read or written without it.
void BuildFieldNameDictionary();
// True once BuildFieldNameDictionary has completed.
bool IsFieldNameDictionaryBuilt();
