// The player's command line: the input split at NUL bytes into arguments
// (after the program name), parsed with the player's option table and
// evaluated into the start-up settings.
#include <cstdint>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "game/StartupSettings.h"
#include "foundation/CmdLineParser.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 4096) return 0;
  std::vector<std::string> words(1, "/opt/pellucine/player");
  words.emplace_back();
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  CmdLineParser parser;
  if (!ParseCommandLine(static_cast<int>(words.size()), argv.data(), parser)) return 0;
  StartupSettings settings;
  EvaluateCommandLine(parser, settings);
  return 0;
}
