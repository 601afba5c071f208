// The replay program of the ordinary test run: every fuzz target linked into
// one executable, run over the files of the folders given (the target's seed
// corpus and its saved crash inputs). A crash input that crashes again fails
// the test under the sanitizers, like any other test.
//
//   pel_fuzz_replay TARGET PATH...   (a path is a folder or a single file)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/Replay.h"

namespace {

namespace fs = std::filesystem;

void AddInputs(const fs::path& path, std::vector<fs::path>& inputs) {
  std::error_code error;
  if (fs::is_regular_file(path, error)) {
    inputs.push_back(path);
    return;
  }
  if (!fs::is_directory(path, error)) return;  // an empty crash folder is not in git
  for (const auto& entry : fs::directory_iterator(path, error)) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && name[0] != '.' && entry.is_regular_file(error)) inputs.push_back(entry.path());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s TARGET PATH...\ntargets:", argv[0]);
    for (const TFuzzTarget* t = kFuzzTargets; t->name; ++t) std::fprintf(stderr, " %s", t->name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  const TFuzzTarget* target = kFuzzTargets;
  while (target->name && std::strcmp(target->name, argv[1]) != 0) ++target;
  if (!target->name) {
    std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
    return 2;
  }
  std::vector<fs::path> inputs;
  for (int i = 2; i < argc; ++i) AddInputs(argv[i], inputs);
  std::sort(inputs.begin(), inputs.end());
  for (const fs::path& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Shown before the run, so that the input of a crash is the last line.
    std::fprintf(stderr, "%s: %s (%zu bytes)\n", target->name, path.string().c_str(), bytes.size());
    std::fflush(stderr);
    // A copy of exactly the input's size, so reads past its end are seen.
    std::vector<uint8_t> exact(bytes.begin(), bytes.end());
    static uint8_t none;
    target->run(exact.empty() ? &none : exact.data(), exact.size());
  }
  std::fprintf(stderr, "%s: %zu inputs replayed\n", target->name, inputs.size());
  return inputs.empty() ? 1 : 0;
}
