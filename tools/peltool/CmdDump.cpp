// peltool dump PROJECT [--password TEXT] [--package PACKAGE] [--counts]:
// loads project data into a game database as the player does (the preload
// pass, then the full pass with the upgrade to the current data version) and
// writes the database back as a project document to standard output. With
// --package, PROJECT is a key inside that package (as `peltool pack` prints
// it); otherwise a file on disk. --counts prints "Name count" per table in
// registration order instead. Log lines (info level) go to standard error;
// the password is never printed.
#include <cstdio>
#include <string>

#include "Command.h"
#include "GameServices.h"
#include "database/LoadGame.h"
#include "database/PellucineGame.h"
#include "database/Table.h"
#include "foundation/Log.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/TextConvert.h"
#include "foundation/XmlWriter.h"
#include "storage/Containers.h"
#include "storage/ProjectLoad.h"
#include "storage/ProjectSave.h"
#include "storage/ProjectXmlReader.h"

namespace {

int RunDump(const PeltoolArgs& arguments) {
  PeltoolArgs args = arguments;
  std::string password;
  std::string package;
  TakeOption(args, "--password", password);
  const bool packed = TakeOption(args, "--package", package);
  const bool counts = TakeFlag(args, "--counts");
  if (args.size() != 1) {
    std::fprintf(stderr, "usage: peltool dump PROJECT [--password TEXT] [--package PACKAGE] [--counts]\n");
    return 2;
  }
  std::FILE* out = SeparateOutputStreamFromLog();
  if (!out) {
    std::fprintf(stderr, "peltool: cannot write the dump\n");
    return 1;
  }
  SetLogLevel(2);

  // A package key is taken as written; a file on disk becomes an engine path.
  const std::u16string project = packed ? FromUtf8(args[0]) : EnginePathArgument(args[0]);
  const std::u16string key = FromUtf8(password);
  if (packed && !OpenMainContainer(FromUtf8(package), key)) return 1;

  InstallGameDataServices();
  TPellucineGame db;
  int32_t version = 0;
  if (!LoadPedFile(db, project, key, kProjectData, kLoadModePreload, &version, nullptr, nullptr)) return 1;
  // A file on disk is read again by its bare name from its own directory,
  // as the player reads its project.
  if (!LoadGameData(db, project, key, kLoadModeFull, !packed, nullptr, nullptr)) return 1;

  if (counts) {
    for (TTable* table : db.GetRegisteredTables())
      std::fprintf(out, "%s %d\n", db.GetTablePluralName(table->GetIndex(), false).c_str(), table->GetObjectCount());
    return std::fclose(out) == 0 ? 0 : 1;
  }
  TXMLStringWriter writer;
  writer.SetSavegame(false);
  if (!WriteProject(db, writer, nullptr, true) || !writer.Finish()) {
    std::fprintf(stderr, "peltool: the database could not be written\n");
    return 1;
  }
  const TMemoryBuffer& text = writer.GetOutput();
  const bool written = std::fwrite(text.GetData(), 1, text.GetSize(), out) == text.GetSize();
  return std::fclose(out) == 0 && written ? 0 : 1;
}

PeltoolCommand dumpCommand{"dump", "PROJECT [--password TEXT] [--package PACKAGE] [--counts]", RunDump};

}  // namespace
