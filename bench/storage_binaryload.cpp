// Loading the same project of 100,000 objects (1,000 scenes owning 99 objects
// each, plus the scenes) into a game database in one pass, from its binary
// form and from its XML form. The Ratio benchmark runs both in every
// iteration and reports ratio = binary load / XML load (the binary form is
// meant to be several times faster, so well below 1).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchRatio.h"
#include "bench/GeneratedProject.h"
#include "database/PellucineGame.h"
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

struct LoadBinary {
  TShared& shared = Shared();
  TPellucineGame db;
  void operator()() {
    const bool ok = LoadPedFile(db, shared.binaryPath, u"", kProjectData, 2, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(ok);
  }
};

struct LoadXml {
  TShared& shared = Shared();
  TPellucineGame db;
  void operator()() {
    const bool ok = LoadPedFile(db, shared.xmlPath, u"", kProjectData, 2, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(ok);
  }
};

}  // namespace

BENCHMARK(BM_Single<LoadBinary>)->Name("BinaryLoad/100000objects")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Single<LoadXml>)->Name("BinaryLoad/xml100000objects")->Unit(benchmark::kMillisecond);
// Goal: the binary form loads at least 5 times faster than the XML form.
PEL_BENCH_RATIO(BinaryLoadRatio, 0.2, LoadBinary, LoadXml)->Unit(benchmark::kMillisecond);
