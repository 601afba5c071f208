// "config.ini" from a plain buffer, read as the program directory's file and
// as the per-user one into the start-up settings.
#include <cstdint>

#include "app/ConfigFile.h"
#include "game/StartupSettings.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  for (ConfigFileKind kind : {ConfigFileKind::ProgramDirectory, ConfigFileKind::PerUser}) {
    StartupSettings settings;
    (void)ReadConfigText(fuzz::Bytes(data, size), MakeConfigTargets(settings, kind));
  }
  return 0;
}
