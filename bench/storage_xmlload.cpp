// Loading a generated project of 100,000 objects (1,000 scenes owning 99
// objects each, plus the scenes themselves) into a game database in one
// pass, against rapidxml's parse alone of the same text. The Ratio
// benchmark runs both in every iteration and reports ratio = load / parse.
#include <benchmark/benchmark.h>

#include <rapidxml/rapidxml.hpp>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "bench/GeneratedProject.h"
#include "database/PellucineGame.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "storage/ProjectLoad.h"
#include "storage/ProjectXmlReader.h"

namespace {

struct TShared {
  std::string text;
  std::string path;
  TShared() {
    SetLogLevel(-1);
    text = bench::GenerateBenchProject(true);
    path = (std::filesystem::temp_directory_path() / "pel-bench-xmlload.ped").string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f) {
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
  }
  ~TShared() { std::remove(path.c_str()); }
};

TShared& Shared() {
  static TShared shared;
  return shared;
}

// Both works run once before they are timed: every timed load empties the
// database of a loaded project first, as a reload does, and every timed parse
// reuses its buffer and document.
struct LoadProject {
  TShared& shared = Shared();
  TPellucineGame db;
  LoadProject() { (*this)(); }
  void operator()() {
    const bool ok = LoadPedFile(db, FromUtf8(shared.path), u"", kProjectData, kLoadModeSingle, nullptr,
                                nullptr, nullptr);
    benchmark::DoNotOptimize(ok);
  }
};

// The reference keeps its buffer and its document between runs, so that it
// pays no fresh pages for them (a new document each time costs tens of
// thousands of page faults and hides the gap).
struct ParseOnly {
  TShared& shared = Shared();
  std::vector<char> buffer;
  rapidxml::xml_document<char> document;
  ParseOnly() { (*this)(); }
  void operator()() {
    buffer.assign(shared.text.begin(), shared.text.end());
    buffer.push_back('\0');
    document.clear();
    document.parse<0>(buffer.data());
    benchmark::DoNotOptimize(document.first_node());
  }
};

}  // namespace

BENCHMARK(BM_Single<LoadProject>)->Name("XmlLoad/100000objects")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Single<ParseOnly>)->Name("XmlLoad/rapidxmlParse")->Unit(benchmark::kMillisecond);
// Goal: the whole load within 1.5 times the parse alone.
PEL_BENCH_RATIO(XmlLoadRatio, 1.5, LoadProject, ParseOnly)->Unit(benchmark::kMillisecond)->MinTime(2.0);
