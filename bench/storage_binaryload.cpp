// Loading the same project of 100,000 objects (1,000 scenes owning 99 objects
// each, plus the scenes) into a game database in one pass, from its binary
// form and from its XML form. The Ratio benchmark runs both in every
// iteration and reports ratio = binary load / XML load (the binary form is
// meant to be several times faster, so well below 1). ReloadPeakRatio runs
// first and reports ratio = peak resident memory of loading the project twice
// into one database (a game reload) / that of loading it once, each measured
// from a trimmed heap; the goal is at most 1.3. BinaryLoadFloor is the ratio
// of a load that only made the objects again (MakeObjectsOnly).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/GeneratedProject.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "storage/ProjectLoad.h"
#include "storage/ProjectSave.h"
#include "storage/StorageServices.h"
#include "foundation/Services.h"

namespace {

// The XML file, and the binary file saved from what it loads into.
struct TShared {
  std::string folder;
  std::u16string xmlPath;
  std::u16string binaryPath;
  TShared() {
    SetLogLevel(-1);
    TServices services;
    AddStorageServices(services);
    InstallServices(services);
    // One folder per process: another run at the same time must not remove
    // this one's files.
    folder = (std::filesystem::temp_directory_path() / ("pel-bench-binaryload-" + std::to_string(getpid())))
                 .string();
    std::filesystem::create_directories(folder);
    const std::string xml = folder + "/project.ped";
    if (std::FILE* f = std::fopen(xml.c_str(), "wb")) {
      const std::string text = bench::GenerateBenchProject(false);
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    xmlPath = FromUtf8(xml);
    binaryPath = FromUtf8(folder + "/project.peb");
    TPellucineGame db;
    const bool ok = LoadPedFile(db, xmlPath, u"", kProjectData, 2, nullptr, nullptr, nullptr) &&
                    SaveToFile(db, binaryPath, nullptr);
    if (!ok) std::fprintf(stderr, "storage_binaryload: the project could not be prepared\n");
  }
  ~TShared() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

TShared& Shared() {
  static TShared shared;
  return shared;
}

// Each work loads once before it is timed, so that every timed load empties
// the database of a loaded project first, as a reload does (the first
// iteration would otherwise pass over the emptying).
struct LoadBinary {
  TShared& shared = Shared();
  TPellucineGame db;
  LoadBinary() { (*this)(); }
  void operator()() {
    const bool ok = LoadPedFile(db, shared.binaryPath, u"", kProjectData, 2, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(ok);
  }
};

struct LoadXml {
  TShared& shared = Shared();
  TPellucineGame db;
  LoadXml() { (*this)(); }
  void operator()() {
    const bool ok = LoadPedFile(db, shared.xmlPath, u"", kProjectData, 2, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(ok);
  }
};

// The emptying alone: the database of the loaded project cleared, as a
// reload does before it reads; each iteration loads the project again
// untimed.
void BM_ClearLoaded(benchmark::State& state) {
  TShared& shared = Shared();
  TPellucineGame db;
  for (auto _ : state) {
    state.PauseTiming();
    const bool ok = LoadPedFile(db, shared.binaryPath, u"", kProjectData, 2, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(ok);
    state.ResumeTiming();
    db.ClearAll();
  }
}

// What no binary load of this project avoids: the database of the loaded
// project cleared, then every object made again in its table with its id,
// order and name, its fields at their initial values and nothing read (no
// values, links, parents or state). Compared with the XML load as the ratio
// is, it shows the part of BinaryLoadRatio the objects' blocks take alone.
struct MakeObjectsOnly {
  TShared& shared = Shared();
  TPellucineGame db;
  std::vector<std::string> sceneNames;
  std::vector<std::string> objectNames;
  MakeObjectsOnly() {
    for (int s = 1; s <= bench::kScenes; ++s) sceneNames.push_back("Scene " + std::to_string(s));
    for (int i = 1; i <= bench::kScenes * bench::kObjectsPerScene; ++i)
      objectNames.push_back("Object " + std::to_string(i));
    const bool ok = LoadPedFile(db, shared.binaryPath, u"", kProjectData, 2, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(ok);
  }
  void Make(int32_t tableIndex, const std::vector<std::string>& names) {
    TTable* table = db.GetTableByIndex(tableIndex);
    if (!table) return;
    for (size_t i = 0; i < names.size(); ++i) {
      const int32_t id = static_cast<int32_t>(i + 1);
      const int32_t bytes = static_cast<int32_t>(names[i].size() + 1);
      TPellucineObject* object = table->AppendObjectWithId(id, static_cast<size_t>(bytes));
      if (!object) return;
      object->SetLoadedHeader(id, id, 1, names[i].c_str(), bytes);
      table->RaiseIdCounter(id);
    }
  }
  void operator()() {
    db.ClearAll();
    Make(eScenes, sceneNames);
    Make(eObjects, objectNames);
  }
};

// A kB figure of /proc/self/status ("VmRSS", "VmHWM"); 0 when unreadable.
double StatusKb(const char* key) {
  double kb = 0;
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    const size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
      if (std::strncmp(line, key, length) == 0 && line[length] == ':') kb = std::atof(line + length + 1);
    }
    std::fclose(f);
  }
  return kb;
}

// The growth of the resident memory's peak over `loads` loads of the file
// into one new database, as the game start loads it (a preload pass, then
// the full pass over the kept data), from a heap trimmed and a peak reset
// beforehand.
double LoadPeakKb(const std::u16string& path, int loads) {
  malloc_trim(0);
  if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);  // resets VmHWM to the current resident size
    std::fclose(f);
  }
  const double base = StatusKb("VmRSS");
  {
    TPellucineGame db;
    for (int i = 0; i < loads; ++i) {
      const bool ok = LoadPedFile(db, path, u"", kProjectData, 0, nullptr, nullptr, nullptr) &&
                       LoadPedFile(db, path, u"", kProjectData, 1, nullptr, nullptr, nullptr);
      benchmark::DoNotOptimize(ok);
    }
  }
  return StatusKb("VmHWM") - base;
}

template <bool Binary>
void BM_ReloadPeakRatio(benchmark::State& state) {
  const TShared& shared = Shared();
  const std::u16string& path = Binary ? shared.binaryPath : shared.xmlPath;
  double once = 0;
  double twice = 0;
  for (auto _ : state) {
    once += LoadPeakKb(path, 1);
    twice += LoadPeakKb(path, 2);
  }
  state.counters["once_kb"] = benchmark::Counter(once, benchmark::Counter::kAvgIterations);
  state.counters["twice_kb"] = benchmark::Counter(twice, benchmark::Counter::kAvgIterations);
  state.counters["ratio"] = once > 0 ? twice / once : 0;
  state.counters["goal"] = 1.3;
}

}  // namespace

// First, before the timed loads leave their memory behind.
BENCHMARK(BM_ReloadPeakRatio<true>)->Name("ReloadPeakRatio/binary")->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReloadPeakRatio<false>)->Name("ReloadPeakRatio/xml")->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Single<LoadBinary>)->Name("BinaryLoad/100000objects")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Single<LoadXml>)->Name("BinaryLoad/xml100000objects")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClearLoaded)->Name("BinaryLoad/clear100000objects")->Unit(benchmark::kMillisecond);
// Goal: the binary form loads at least 5 times faster than the XML form.
PEL_BENCH_RATIO(BinaryLoadRatio, 0.2, LoadBinary, LoadXml)->Unit(benchmark::kMillisecond);
PEL_BENCH_RATIO(BinaryLoadFloor, 0, MakeObjectsOnly, LoadXml)->Unit(benchmark::kMillisecond);
