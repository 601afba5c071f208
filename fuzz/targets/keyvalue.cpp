// Settings files ("[section]" and "key=value" lines) read from memory, both
// typed and all-text, and every entry asked back through each getter.
#include <cstdint>
#include <string>

#include "foundation/KeyValueFile.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  for (bool allStrings : {false, true}) {
    KeyValueTable table = ReadKeyValueBuffer(reinterpret_cast<const char*>(data), size, allStrings);
    fuzz::Check(!table.Save(), "a table read from memory is not saved");
    for (const KeyValueEntry& entry : table.Entries()) {
      std::u16string text;
      int32_t i;
      double d;
      bool b;
      fuzz::Check(table.GetString(entry.key, text), "every key is found");
      table.GetInt(entry.key, i);
      table.GetDouble(entry.key, d);
      table.GetBool(entry.key, b);
      table.GetKind(entry.key);
      if (allStrings) fuzz::Check(entry.kind == kKeyValueText, "all-text reading keeps text");
    }
    std::u16string missing;
    table.GetString(u"no such key", missing, u"default");
  }
  return 0;
}
