// Reading and inflating one compressed entry of a container (open the entry,
// read its stored bytes, inflate), against zlib's uncompress of the same
// stored bytes already in memory into a kept buffer. Sizes 64 KiB to 8 MiB
// of project-like text. Goals (throughput): at least 0.8 times uncompress
// for 64 KiB, 0.95 times for 1-8 MiB, i.e. time ratios 1.25 and 1.053.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "foundation/Log.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/TextConvert.h"
#include "storage/ComposedFile.h"
#include "storage/ComposedFileFlags.h"
#include "storage/EntryTransforms.h"
#include "storage/File.h"

namespace {

constexpr int64_t kSizes[] = {64 << 10, 1 << 20, 8 << 20};

// One container per size, with one compressed entry of text.
struct TEntryFile {
  explicit TEntryFile(int64_t size) {
    SetLogLevel(0);
    folder = (std::filesystem::temp_directory_path() /
              ("pel-bench-entry-" + std::to_string(getpid()) + "-" + std::to_string(size)))
                 .string();
    std::filesystem::create_directories(folder);
    std::string text;
    for (int i = 0; text.size() < static_cast<size_t>(size); ++i)
      text += "<Object name=\"Door " + std::to_string(i) + "\" id=\"" + std::to_string(i * 7) +
              "\" order=\"" + std::to_string(i % 97) + "\" ObjectPosition=\"12,480\"/>\n";
    text.resize(static_cast<size_t>(size));
    source.AppendBytes(text.data(), text.size());
    TComposedFile builder;
    builder.ResetForBuild(-1, 0, true);
    std::u16string key;
    builder.AddBuffer(source, u"project.ped", key, kEntryCompressed);
    path = FromUtf8(folder + "/entry.pel");
    if (!builder.BuildTo(path, u"", nullptr, nullptr)) return;
    if (!container.Open(path, u"", -1)) return;
    TFile view;
    if (!container.OpenEntry(view, u"x", 0)) return;
    stored.resize(static_cast<size_t>(view.GetLength()));
    view.Read(stored.data(), static_cast<uint32_t>(stored.size()));
    ready = true;
  }
  ~TEntryFile() { std::filesystem::remove_all(folder); }
  std::string folder;
  std::u16string path;
  TMemoryBuffer source;
  TComposedFile container;
  std::vector<uint8_t> stored;
  bool ready = false;
};

TEntryFile& Entry(int64_t size) {
  static TEntryFile* files[3] = {};
  for (int i = 0; i < 3; ++i)
    if (kSizes[i] == size) {
      if (!files[i]) files[i] = new TEntryFile(size);
      return *files[i];
    }
  static TEntryFile none(0);
  return none;
}

struct TReadEntry {
  explicit TReadEntry(benchmark::State& state) : entry(Entry(state.range(0))) {
    if (!entry.ready) state.SkipWithError("the container could not be built");
  }
  void operator()() {
    TFile view;
    if (entry.container.OpenEntry(view, u"x", 0) && ReadEntrySource(view, text, u""))
      benchmark::DoNotOptimize(text.GetData());
  }
  TEntryFile& entry;
  TMemoryBuffer text;
};

struct TUncompress {
  explicit TUncompress(benchmark::State& state) : entry(Entry(state.range(0))), out(entry.source.GetSize()) {}
  void operator()() {
    uLongf length = static_cast<uLongf>(out.size());
    uncompress(out.data(), &length, entry.stored.data(), static_cast<uLong>(entry.stored.size()));
    benchmark::DoNotOptimize(out.data());
  }
  TEntryFile& entry;
  std::vector<uint8_t> out;
};

}  // namespace

PEL_BENCH_RATIO(EntryReadRatio, 1.25, TReadEntry, TUncompress)->Arg(64 << 10);
PEL_BENCH_RATIO(LargeEntryReadRatio, 1.053, TReadEntry, TUncompress)->Arg(1 << 20)->Arg(8 << 20);
