/*
 * Turns the object database into the binary project or savegame form. BuildData first collects
 * which tables and fields are stored, then writes a tree that describes them, followed by the bare
 * values in the same order. The values carry no names or ids of their fields, so both passes work
 * from the same field lists and must stay in step. The result is compressed and put behind a short
 * header, either in a caller's buffer or in a file on disk.
 */
#include "storage/internal/ProjectBinaryWriter.h"

#include <vector>

#include "database/FieldValue.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/StoredFields.h"
#include "database/Table.h"
#include "database/TypeGroup.h"
#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/ProjectFileWriter.h"
#include "storage/internal/ProjectBinaryProgress.h"
#include "storage/internal/ProjectBinaryValues.h"

using namespace pel_binary;

namespace {

// Typical projects fit without the buffer growing.
constexpr uint64_t kInitialBuffer = 31457280;

// One stored table, used for both the tree and the values. Any item made conditional on withName
// has to be so in WriteTree and in BuildData's object loop alike.
struct TTableEntry {
  TTable* table;
  TTypeGroup* group;
  bool withName;  // name and lastModified items
  std::vector<const TFieldDescriptor*> fields;
};

// CollectStoredFields fills the group's list for this kind of save, so it has to run before the
// list is read.
void CollectFields(TTypeGroup& group, bool savegame, std::vector<const TFieldDescriptor*>& out) {
  group.CollectStoredFields(savegame, false, true);
  out = group.GetStoredFields();
}

// A field whose slot is missing still gets its value, so that the data stays
// in step with the tree.
void WriteInitialValue(TBinaryOut& out, int32_t kind) {
  // Raw storage, as the kind is known only at run time. No constructor or destructor runs for it,
  // hence the explicit init and destroy around the write.
  alignas(16) unsigned char storage[128];
  if (static_cast<size_t>(FieldValueSize(kind)) > sizeof storage) return;
  InitFieldValue(kind, storage);
  WriteFieldValue(out, storage, kind);
  DestroyFieldValue(kind, storage, nullptr);
}

void WriteValue(TBinaryOut& out, const TPellucineObject& object, const TFieldDescriptor& d) {
  VisitStoredField(&object, d, [&out](const TFieldDescriptor& field, auto slot) {
    if (!slot) {
      WriteInitialValue(out, field.GetKind());
      return;
    }
    // Must come before the write below, which then puts out the converted path.
    if constexpr (decltype(slot)::kKind == eFieldPath) ForwardSlashStoredPath(*slot.value);
    WriteFieldValue(out, slot.value, field.GetKind());
  });
}

// Writes each node as two numbers, its id and its child count, with the children directly after
// it; a leaf has count 0.
bool WriteTree(TBinaryOut& out, const std::vector<const TFieldDescriptor*>& gameFields,
               const std::vector<TTableEntry>& tables) {
  out.I16(kRootNode);
  // The three leaves below, the Game node and one node per table: 10 tables give 14.
  out.I16(4 + static_cast<int32_t>(tables.size()));
  out.I16(kProjectTypeItem);
  out.I16(0);
  out.I16(kRevisionItem);
  out.I16(0);
  out.I16(kVersionItem);
  out.I16(0);
  out.I16(kGameNode);
  out.I16(static_cast<int32_t>(gameFields.size()));
  for (const TFieldDescriptor* d : gameFields) {
    out.I16(d->GetId());
    out.I16(0);
  }
  for (const TTableEntry& e : tables) {
    out.I16(e.table->GetNameId());
    out.I16(1);
    out.I16(static_cast<int32_t>(e.group->GetObjectElementId()));
    // The fixed items plus the fields: with 3 fields the count is 7 when names are written, else
    // 5. It must match the items written below.
    out.I16(static_cast<int32_t>(e.fields.size()) + (e.withName ? 4 : 2));
    if (e.withName) {
      out.I16(kNameItem);
      out.I16(0);
    }
    out.I16(kIdItem);
    out.I16(0);
    out.I16(kOrderItem);
    out.I16(0);
    if (e.withName) {
      out.I16(kLastModifiedItem);
      out.I16(0);
    }
    for (const TFieldDescriptor* d : e.fields) {
      out.I16(d->GetId());
      out.I16(0);
    }
  }
  return true;
}

// The uncompressed data; false when nothing can be written.
bool BuildData(TPellucine& db, EventHandler* progress, bool savegame, TMemoryBuffer& data,
               int32_t& objectCount) {
  objectCount = 0;
  // Built before any group is asked for its fields, with the same version that is written into the
  // data below.
  db.BuildSchema(db.GetDataVersion());
  TPellucineObject* game = db.GetGameObject();
  TTypeGroup* gameGroup = game ? game->GetTypeGroup() : nullptr;
  if (!gameGroup) {
    PEL_LOG_ERROR(u"WriteBinaryProject: the database has no Game object");
    return false;
  }
  PostBinaryProgress(progress, u"ProgressSave%s", -1, true);
  std::vector<const TFieldDescriptor*> gameFields;
  CollectFields(*gameGroup, savegame, gameFields);

  std::vector<TTableEntry> tables;
  for (TTable* table : db.GetRegisteredTables()) {
    TTypeGroup* group = table ? table->GetTypeGroup() : nullptr;
    if (!group || !group->IsStorageClass(savegame)) continue;
    // A project save writes the name items for every table, a savegame only for groups of storage
    // class 1.
    TTableEntry e{table, group, !savegame || group->GetStorageClass() == 1, {}};
    CollectFields(*group, savegame, e.fields);
    tables.push_back(std::move(e));
  }
  // The reader refuses nodes it could not have come from a sound file.
  if (gameFields.size() > size_t(kMaxChildren) || tables.size() + 4 > size_t(kMaxChildren)) {
    PEL_LOG_ERROR(u"WriteBinaryProject: too many fields or tables for the binary form");
    return false;
  }
  // The 4 is the larger number of fixed items, so a table without name items is held to the same
  // limit.
  for (const TTableEntry& e : tables)
    if (e.fields.size() + 4 > size_t(kMaxChildren)) {
      PEL_LOG_ERROR(u"WriteBinaryProject: table %s has too many fields for the binary form",
                    e.table->GetName().c_str());
      return false;
    }

  // A refused reservation does not end the save; the check after the last table decides.
  if (!data.Allocate(kInitialBuffer)) data.Rewind();
  TBinaryOut out(data);
  WriteTree(out, gameFields, tables);
  out.I32(kSectionMarker);
  out.I32(db.GetProjectType());
  out.I32(db.GetRevision());
  out.I32(db.GetDataVersion());
  // This value has no node in the tree; it stands between the version and the Game fields.
  out.I32(game->GetLastModified());
  for (const TFieldDescriptor* d : gameFields) WriteValue(out, *game, *d);

  for (const TTableEntry& e : tables) {
    PostBinaryProgress(progress, u"ProgressSave%s", e.table->GetIndex(), true);
    const auto& objects = e.table->GetObjects();
    // The count precedes the objects, so they are counted first. Both loops must skip the same
    // ones: 5 objects with 2 temporary give a count of 3 and 3 records.
    int32_t count = 0;
    for (const TPellucineObject* o : objects)
      if (!o->IsTemporary()) ++count;
    out.I32(kSectionMarker);
    out.I32(e.table->GetVersionedId());
    out.I32(count);
    for (const TPellucineObject* o : objects) {
      if (o->IsTemporary()) continue;
      if (e.withName) out.String(o->GetName());
      out.I32(o->GetObjectId());
      out.I32(o->GetOrder());
      if (e.withName) out.I32(o->GetLastModified());
      for (const TFieldDescriptor* d : e.fields) WriteValue(out, *o, *d);
    }
    objectCount += count;
    PostBinaryProgress(progress, u"ProgressSave%s", e.table->GetIndex(), true);
  }
  PostBinaryProgress(progress, u"Saving", -1, false);
  // No single write above is checked; a failure in any of them is picked up here, once.
  if (data.HasFailed()) {
    PEL_LOG_ERROR(u"WriteBinaryProject: out of memory while writing the data");
    return false;
  }
  return true;
}

// The magic bytes come first, then the object count, which leaves out the Game object, then the
// sizes before and after compression.
void AppendHeader(TMemoryBuffer& out, int32_t objectCount, uint32_t rawSize, uint32_t storedSize) {
  TBinaryOut header(out);
  out.AppendBytes(kMagic, 4);
  header.I32(objectCount);
  header.U32(rawSize);
  header.U32(storedSize);
}

// Header and stored data into `out`; false when memory ran out or the data
// is too large for the 32-bit sizes.
bool Package(TMemoryBuffer& data, int32_t objectCount, TMemoryBuffer& out) {
  // Taken before Compress, which changes the size of the same buffer.
  const uint64_t rawSize = data.GetSize();
  if (rawSize > 0xFFFFFFFFu) {
    PEL_LOG_ERROR(u"WriteBinaryProject: the data is too large for the binary form");
    return false;
  }
  // A failed compression keeps the data as it is; equal sizes tell the
  // reader so.
  data.Compress();
  if (data.GetSize() > 0xFFFFFFFFu) return false;
  // Old content of `out` is dropped only now, so the failures before this point leave it as it
  // was.
  out.Empty();
  AppendHeader(out, objectCount, static_cast<uint32_t>(rawSize), static_cast<uint32_t>(data.GetSize()));
  out.AppendBytes(data.GetData(), static_cast<size_t>(data.GetSize()));
  if (out.HasFailed()) {
    PEL_LOG_ERROR(u"WriteBinaryProject: out of memory while writing the data");
    return false;
  }
  return true;
}

// Writes in pieces of at most 1 GiB, as the piece length is a 32-bit number: 2.5 GiB goes out as
// 1, 1 and 0.5. A short write counts as failure, and size 0 succeeds without writing.
bool WriteAll(wxFile& file, const uint8_t* data, uint64_t size) {
  while (size > 0) {
    const uint32_t piece = size > 0x40000000u ? 0x40000000u : static_cast<uint32_t>(size);
    if (file.Write(data, piece) != piece) return false;
    data += piece;
    size -= piece;
  }
  return true;
}

}  // namespace

bool WriteBinaryProjectToBuffer(TPellucine& db, EventHandler* progress, bool savegame, TMemoryBuffer& out) {
  TMemoryBuffer data;
  int32_t objectCount = 0;
  if (!BuildData(db, progress, savegame, data, objectCount)) return false;
  return Package(data, objectCount, out);
}

// With `output` the data goes into its buffer and `path` is not used; without it, a file is
// written at `path`.
bool WriteBinaryProject(TPellucine& db, const std::u16string& path, EventHandler* progress, bool savegame,
                        TBufferedProjectFileWriter* output) {
  if (output) return WriteBinaryProjectToBuffer(db, progress, savegame, output->GetOutput());

  TMemoryBuffer data;
  int32_t objectCount = 0;
  if (!BuildData(db, progress, savegame, data, objectCount)) return false;
  const uint64_t rawSize = data.GetSize();
  if (rawSize > 0xFFFFFFFFu) {
    PEL_LOG_ERROR(u"WriteBinaryProject: the data is too large for the binary form");
    return false;
  }
  data.Compress();
  // Opened only when the data is complete, so a failure while building it does not touch a file at
  // `path`.
  wxFile file;
  if (!file.Open(path, EFileOpenMode::Write)) {
    PEL_LOG_ERROR(u"can't open %s", path.c_str());
    return false;
  }
  TMemoryBuffer header;
  AppendHeader(header, objectCount, static_cast<uint32_t>(rawSize), static_cast<uint32_t>(data.GetSize()));
  // Stops at the first failure. Flush is part of the test, so an error that shows only then also
  // fails the save.
  const bool written = !header.HasFailed() && WriteAll(file, header.GetData(), header.GetSize()) &&
                       WriteAll(file, data.GetData(), data.GetSize()) && file.Flush();
  // Closed on success and failure alike, and before the file may be removed below.
  file.Close();
  if (!written) {
    // A short file is no saved project: do not leave it looking like one.
    PEL_LOG_ERROR(u"can't write %s", path.c_str());
    RemoveFile(path);
    return false;
  }
  return true;
}
