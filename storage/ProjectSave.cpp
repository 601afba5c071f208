#include "storage/ProjectSave.h"

#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/TypeGroup.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "foundation/XmlNames.h"
#include "foundation/XmlWriter.h"
#include "storage/internal/ProjectBinaryProgress.h"
#include "storage/internal/ProjectBinaryWriter.h"

namespace {


// The new file at `temp` replaces `target`, whose old content becomes the
// backup. The backup is a second name of the old file (or a copy), and the
// new file is renamed over the target in one step: at no moment is there no
// file under the target's name.
bool Rotate(const std::u16string& target, const std::u16string& temp) {
  const std::u16string backup = target + u".bak";
  if (DiskFileExists(backup) && !RemoveFile(backup)) return false;
  if (!LinkOrCopyFile(target, backup)) {
    PEL_LOG_ERROR(u"couldn't keep %s as %s", target.c_str(), backup.c_str());
    return false;
  }
  return RenameFile(temp, target);
}

bool WriteXmlDocument(TPellucine& db, TProjectFileWriter& writer, EventHandler* progress) {
  const bool savegame = writer.IsSavegame();
  const int32_t root = savegame ? int32_t{eXMLName_SaveGame} : int32_t{fid::PellucineAdventure};
  writer.BeginElement(root);
  if (!savegame) {
    writer.WriteIntAttribute(eXMLName_projectType, db.GetProjectType());
    writer.WriteIntAttribute(eXMLName_revision, db.GetRevision());
  }
  const int32_t version = db.GetDataVersion();
  db.BuildSchema(version);
  writer.SetDataVersion(version);
  writer.WriteIntAttribute(eXMLName_version, version);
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
