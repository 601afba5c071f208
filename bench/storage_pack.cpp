// Packing a game's files into a container and reading every entry back,
// against `cp` of the same files. The files (about 200 MB: scripts and
// project text that compress, pictures and sounds that do not) are made at
// run time in a temporary folder. The Ratio benchmark times both in the
// same iterations, in alternating order: ratio = (pack + read back) / cp.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "foundation/Log.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/TextConvert.h"
#include "storage/ComposedFile.h"
#include "storage/ComposedFileBuilder.h"
#include "storage/ComposedFileFlags.h"
#include "storage/EntryTransforms.h"
#include "storage/File.h"

namespace {
namespace fs = std::filesystem;

struct TSourceFile {
  std::string path;
  uint32_t flags;
  uint64_t size;
};

// The folder with the generated files; removed at exit.
class TBenchData {
 public:
  TBenchData() {
    std::string pattern = (fs::temp_directory_path() / "pel-bench-pack-XXXXXX").string();
    std::vector<char> text(pattern.begin(), pattern.end());
    text.push_back('\0');
    if (!::mkdtemp(text.data())) return;
    mRoot = text.data();
    fs::create_directory(mRoot + "/src");
    uint32_t state = 2463534242u;
    auto noise = [&state]() {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      return state;
    };
    // name, count, size, flags, compressible
    struct Kind {
      const char* stem;
      int count;
      uint64_t size;
      uint32_t flags;
      bool text;
    };
    const Kind kinds[] = {
        {"picture", 40, 2u << 20, kEntryPictureHeader, false},       // 80 MiB
        {"sound", 6, 8u << 20, 0, false},                             // 48 MiB
        {"movie", 1, 24u << 20, kEntryStartEnciphered, false},        // 24 MiB
        {"project", 1, 24u << 20, kEntryChunked | kEntryEnciphered, true},  // 24 MiB
        {"script", 200, 64u << 10, kEntryCompressed | kEntryEnciphered, true},  // 12.5 MiB
        {"table", 50, 100u << 10, kEntryTsvCompanion, true},          // 5 MiB
        {"icon", 400, 4u << 10, 0, false},                            // 1.6 MiB
    };
    static const char kWords[] = "<Object Name=\"Scene\" Value=\"12\" Flag=\"true\"/>\n";
    for (const Kind& kind : kinds) {
      for (int i = 0; i < kind.count; ++i) {
        const std::string path = mRoot + "/src/" + kind.stem + std::to_string(i) +
                                 (kind.flags & kEntryPictureHeader ? ".png" : ".bin");
        std::string bytes(kind.size, '\0');
        for (uint64_t k = 0; k < kind.size; k += 4) {
          const uint32_t word = kind.text ? 0 : noise();
          for (uint64_t j = k; j < k + 4 && j < kind.size; ++j)
            bytes[j] = kind.text ? kWords[(j + i) % (sizeof kWords - 1)] : char(word >> (8 * (j - k)));
        }
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        mFiles.push_back({path, kind.flags, kind.size});
        mBytes += kind.size;
      }
    }
  }
  ~TBenchData() {
    std::error_code ignored;
    if (!mRoot.empty()) fs::remove_all(mRoot, ignored);
  }

  const std::string& Root() const { return mRoot; }
  const std::vector<TSourceFile>& Files() const { return mFiles; }
  uint64_t Bytes() const { return mBytes; }

 private:
  std::string mRoot;
  std::vector<TSourceFile> mFiles;
  uint64_t mBytes = 0;
};

TBenchData& Data() {
  SetLogLevel(0);  // per-entry debug lines would dominate the timing
  static TBenchData data;
  return data;
}

// Packs every file, then reads every entry back with its transforms undone.
bool PackAndRead(const TBenchData& data) {
  TComposedFile container;
  container.ResetForBuild(-1, 0, true);
  PathKeyMap table(256);
  std::vector<std::u16string> keys;
  for (const TSourceFile& file : data.Files()) {
    std::u16string key;
    if (!container.AddFile(FromUtf8(file.path), key, table, file.flags)) return false;
    keys.push_back(key);
  }
  const std::u16string target = FromUtf8(data.Root() + "/game.pel");
  if (!container.BuildTo(target, u"benchmark password", nullptr, nullptr)) return false;

  TComposedFile reader;
  if (!reader.Open(target, u"benchmark password", -1)) return false;
  TMemoryBuffer source;
  uint64_t total = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    TFile view;
    if (!reader.OpenEntry(view, keys[i], static_cast<int>(i))) return false;
    if (!ReadEntrySource(view, source, PictureHeaderKey(keys[i]))) return false;
    total += source.GetSize();
  }
  benchmark::DoNotOptimize(total);
  return total == data.Bytes();
}

bool Copy(const TBenchData& data) {
  const std::string command = "rm -rf '" + data.Root() + "/copy' && cp -r '" + data.Root() +
                              "/src' '" + data.Root() + "/copy'";
  return std::system(command.c_str()) == 0;
}

void BM_PackAndRead(benchmark::State& state) {
  TBenchData& data = Data();
  for (auto _ : state)
    if (!PackAndRead(data)) state.SkipWithError("pack or read failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.Bytes()));
}

void BM_Copy(benchmark::State& state) {
  TBenchData& data = Data();
  for (auto _ : state)
    if (!Copy(data)) state.SkipWithError("cp failed");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.Bytes()));
}

struct TPackWork {
  void operator()() { ok = PackAndRead(Data()) && ok; }
  bool ok = true;
};
struct TCopyWork {
  void operator()() { ok = Copy(Data()) && ok; }
  bool ok = true;
};

}  // namespace

BENCHMARK(BM_PackAndRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->Iterations(3);
// Goal: packing and reading back within 3 times a plain copy.
PEL_BENCH_RATIO(PackRatio, 3.0, TPackWork, TCopyWork)->Unit(benchmark::kMillisecond)->Iterations(4);
