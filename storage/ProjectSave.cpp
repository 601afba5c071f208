#include "storage/ProjectSave.h"

#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/TypeGroup.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "foundation/XmlWriter.h"
#include "storage/internal/ProjectBinaryProgress.h"
#include "storage/internal/ProjectBinaryWriter.h"

namespace {

constexpr int32_t kProjectRoot = 100;   // "PellucineAdventure"
constexpr int32_t kSavegameRoot = 33;   // "SaveGame"
constexpr int32_t kProjectTypeAttribute = 53;
constexpr int32_t kRevisionAttribute = 54;
constexpr int32_t kVersionAttribute = 17;

// The new file at `temp` replaces `target`, which becomes the backup. Every
// step must succeed; when the last one fails the old file is put back, so
// the target never ends up missing while success is reported.
bool Rotate(const std::u16string& target, const std::u16string& temp) {
  const std::u16string backup = target + u".bak";
  if (DiskFileExists(backup) && !RemoveFile(backup)) return false;
  if (!RenameFile(target, backup)) return false;
  if (!RenameFile(temp, target)) {
    RenameFile(backup, target);
    return false;
  }
  return true;
}

bool WriteXmlDocument(TPellucine& db, TProjectFileWriter& writer, EventHandler* progress) {
  const bool savegame = writer.IsSavegame();
  const int32_t root = savegame ? kSavegameRoot : kProjectRoot;
  writer.BeginElement(root);
  if (!savegame) {
    writer.WriteIntAttribute(kProjectTypeAttribute, db.GetProjectType());
    writer.WriteIntAttribute(kRevisionAttribute, db.GetRevision());
  }
  const int32_t version = db.GetDataVersion();
  db.BuildSchema(version);
  writer.SetDataVersion(version);
  writer.WriteIntAttribute(kVersionAttribute, version);
  writer.EndStartTag(true);

  TPellucineObject* game = db.GetGameObject();
  TTypeGroup* gameGroup = game && !game->IsEmpty() ? game->GetTypeGroup() : nullptr;
  if (!gameGroup) {
    PEL_LOG_ERROR(u"WriteProject: the database has no Game object");
    return false;
  }
  PostBinaryProgress(progress, u"ProgressSave%s", -1, true);
  gameGroup->CollectStoredFields(savegame, false, true);
  if (!game->WriteObject(writer)) return false;
  for (TTable* table : db.GetRegisteredTables()) {
    if (!table) continue;
    PostBinaryProgress(progress, u"ProgressSave%s", table->GetIndex(), true);
    TTypeGroup* group = table->GetTypeGroup();
    if (!group) continue;
    group->CollectStoredFields(savegame, false, true);
    if (!table->WriteXML(writer)) return false;
  }
  writer.EndElement(root);
  return true;
}

}  // namespace

bool WriteProject(TPellucine& db, TProjectFileWriter& writer, EventHandler* progress, bool forceXml) {
  if (writer.IsSavegame() && !forceXml) {
    auto* buffered = dynamic_cast<TBufferedProjectFileWriter*>(&writer);
    if (!buffered) {
      // A streaming writer holds its file open; a second writer on the same
      // path would be overwritten by its final flush.
      PEL_LOG_ERROR(u"WriteProject: savegame data needs a writer that keeps its output in memory");
      return false;
    }
    return WriteBinaryProject(db, writer.GetFileName(), progress, true, buffered);
  }
  return WriteXmlDocument(db, writer, progress);
}

bool WriteSavegameData(TPellucine& db, TProjectFileWriter& file) {
  file.SetSavegame(true);
  const bool written = WriteProject(db, file, nullptr, false);
  const bool finished = file.Finish();
  return written && finished;
}

std::u16string WriteProjectToString(TPellucine& db) {
  if (!db.FixUpAfterLoad()) return std::u16string();
  TXMLStringWriter writer;
  writer.SetSavegame(false);
  if (!WriteProject(db, writer, nullptr, false)) return std::u16string();
  if (!writer.Finish()) return std::u16string();
  TMemoryBuffer& text = writer.GetOutput();
  text.AppendByte(0);
  if (text.HasFailed()) return std::u16string();
  return FromUtf8(reinterpret_cast<const char*>(text.GetData()));
}

bool SaveToFile(TPellucine& db, const std::u16string& path, EventHandler* progress) {
  std::u16string target = path;
  NormalizePath(target);
  const bool existed = DiskFileExists(target);
  // Only a complete new file replaces an old one.
  const std::u16string writePath = existed ? target + u".tmp" : target;

  if (GetFileExtension(path) == u"peb") {
    if (!WriteBinaryProject(db, writePath, progress, false, nullptr)) return false;
    if (existed && !Rotate(target, writePath)) return false;
    return true;
  }

  PostBinaryProgress(progress, u"ProgressSave", -1, false);
  if (!db.FixUpAfterLoad()) return false;
  bool written;
  {
    TXMLFileWriter writer(writePath);
    if (!writer.IsOpened()) {
      PEL_LOG_ERROR(u"failed to open file '%s' for saving", target.c_str());
      return false;
    }
    writer.SetSavegame(false);
    written = WriteProject(db, writer, progress, false);
    // Finish also closes the file, even after a failed write.
    written = writer.Finish() && written;
  }
  if (!written) {
    // A partial file is no save; the old file (if any) is untouched.
    RemoveFile(writePath);
    return false;
  }
  if (existed && !Rotate(target, writePath)) return false;
  if (!target.empty()) {
    db.SetProjectPath(target);
    db.SetFileName(target);
  }
  SetCurrentDirToPathDir(target);
  db.SetModified(false);
  return true;
}
