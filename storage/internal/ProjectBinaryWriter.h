// Writing the object database in the binary project form "PBIN": a 16-byte
// header ("PBIN", object count, size before compression, stored size) and one
// zlib stream holding the schema tree of name ids followed by the values in
// the tree's order.
#pragma once

#include <cstdint>
#include <string>

class EventHandler;
class TBufferedProjectFileWriter;
class TMemoryBuffer;
class TPellucine;

// Project data (tables of storage class 0 and 2) or savegame data (classes 1
// and 2). With `output` the result replaces that writer's buffer; otherwise
// it goes into a new file at `path` (a partly written file is removed).
// False when the database has no Game object, a node would not fit the
// format, memory ran out or the file could not be written.
[[nodiscard]] bool WriteBinaryProject(TPellucine& db, const std::u16string& path, EventHandler* progress, bool savegame,
                        TBufferedProjectFileWriter* output);

// The same into a plain buffer (its content is replaced).
[[nodiscard]] bool WriteBinaryProjectToBuffer(TPellucine& db, EventHandler* progress, bool savegame, TMemoryBuffer& out);
