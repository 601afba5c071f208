// peltool convert IN OUT [--password TEXT]: loads project data from IN in any
// stored form (binary, chunked or plain XML) as the player does, and saves it
// to OUT: in the binary form when OUT's extension is exactly "peb", else as
// an XML project document. An existing OUT is kept as OUT.bak. Log lines go
// to standard error; the password is never printed.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "Command.h"
#include "GameServices.h"
#include "database/LoadGame.h"
#include "database/PellucineGame.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "storage/ProjectLoad.h"
#include "storage/ProjectSave.h"

namespace {

int RunConvert(const PeltoolArgs& arguments) {
  PeltoolArgs args = arguments;
  std::string password;
  TakeOption(args, "--password", password);
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: peltool convert IN OUT [--password TEXT]\n");
    return 2;
  }
  // The logger writes to standard output; keep it for nothing but the log.
  std::fflush(stdout);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);

  // The load moves into the input's folder: fix the output path first.
  std::error_code error;
  const std::filesystem::path out = std::filesystem::absolute(args[1], error);
  if (error) {
    std::fprintf(stderr, "peltool: bad output path\n");
    return 2;
  }
  const std::u16string input = EnginePathArgument(args[0]);
  const std::u16string key = FromUtf8(password);

  InstallGameDataServices();
  TPellucineGame db;
  int32_t version = 0;
  if (!LoadPedFile(db, input, key, kProjectData, 0, &version, nullptr, nullptr)) return 1;
  if (!LoadGameData(db, input, key, 1, true, nullptr, nullptr)) return 1;
  if (!SaveToFile(db, EnginePathArgument(out.string()), nullptr)) {
    std::fprintf(stderr, "peltool: %s could not be saved\n", out.string().c_str());
    return 1;
  }
  return 0;
}

PeltoolCommand convertCommand{"convert", "IN OUT [--password TEXT]", RunConvert};

}  // namespace
