// Loading the same project of 100,000 objects (1,000 scenes owning 99 objects
// each, plus the scenes) into a game database in one pass, from its binary
// form and from its XML form. The Ratio benchmark runs both in every
// iteration and reports ratio = binary load / XML load (the binary form is
// meant to be several times faster, so well below 1).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/BenchRatio.h"
#include "database/PellucineGame.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "storage/ProjectLoad.h"
#include "storage/ProjectSave.h"

namespace {

constexpr int kScenes = 1000;
constexpr int kObjectsPerScene = 99;

std::string GenerateProject() {
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
  text += "<PellucineAdventure projectType=\"0\" revision=\"1\" version=\"199\">\r\n";
  text += "\t<Game name=\"\" id=\"1\" order=\"1\" lastModified=\"1\" GameGameName=\"Bench\">\r\n\t\t<GameSceneLinks>\r\n";
  for (int s = 1; s <= kScenes; ++s)
    text += "\t\t\t<Link parentLink=\"T\" id=\"" + std::to_string(s) + "\" tableId=\"4\" LinkAny=\"F\"/>\r\n";
  text += "\t\t</GameSceneLinks>\r\n\t</Game>\r\n";
  text += "\t<Scenes newId=\"" + std::to_string(kScenes + 1) + "\" versionedId=\"-1\" tableId=\"4\">\r\n";
  for (int s = 1; s <= kScenes; ++s) {
    text += "\t\t<Scene name=\"Scene " + std::to_string(s) + "\" id=\"" + std::to_string(s) + "\" order=\"" +
            std::to_string(s) + "\" lastModified=\"1\" SceneIsMenu=\"F\" SceneBackgroundMusic=\"music\\scene.ogg\">\r\n";
    text += "\t\t\t<SceneObjects>\r\n";
    for (int o = 0; o < kObjectsPerScene; ++o)
      text += "\t\t\t\t<Link parentLink=\"T\" id=\"" + std::to_string((s - 1) * kObjectsPerScene + o + 1) +
              "\" tableId=\"6\" LinkAny=\"F\"/>\r\n";
    text += "\t\t\t</SceneObjects>\r\n\t\t</Scene>\r\n";
  }
  text += "\t</Scenes>\r\n";
  const int objects = kScenes * kObjectsPerScene;
  text += "\t<Objects newId=\"" + std::to_string(objects + 1) + "\" versionedId=\"-1\" tableId=\"6\">\r\n";
  for (int i = 1; i <= objects; ++i) {
    const std::string id = std::to_string(i);
    text += "\t\t<Object name=\"Object " + id + "\" id=\"" + id + "\" order=\"" + id +
            "\" lastModified=\"1\" ObjectDirection=\"2\" ObjectIsItem=\"F\" ObjectScrollFactorX=\"100\" "
            "ObjectScale=\"1.000000\">\r\n";
    text += "\t\t\t<ObjectPosition x=\"" + std::to_string(i % 1280) + "\" y=\"" + std::to_string(i % 720) + "\"/>\r\n";
    text += "\t\t\t<ObjectPolygon>\r\n\t\t\t\t<point x=\"0\" y=\"0\"/>\r\n\t\t\t\t<point x=\"10\" y=\"0\"/>\r\n"
            "\t\t\t\t<point x=\"10\" y=\"10\"/>\r\n\t\t\t</ObjectPolygon>\r\n";
    text += "\t\t\t<ObjectValue parentLink=\"F\" id=\"" + std::to_string(i % 50 + 1) +
            "\" tableId=\"20\" LinkAny=\"F\"/>\r\n";
    text += "\t\t</Object>\r\n";
  }
  text += "\t</Objects>\r\n</PellucineAdventure>\r\n";
  return text;
}

// The XML file, and the binary file saved from what it loads into.
struct TShared {
  std::string folder;
  std::u16string xmlPath;
  std::u16string binaryPath;
  TShared() {
    SetLogLevel(-1);
    InstallProjectLoader();
    folder = (std::filesystem::temp_directory_path() / "pel-bench-binaryload").string();
    std::filesystem::create_directories(folder);
    const std::string xml = folder + "/project.ped";
    if (std::FILE* f = std::fopen(xml.c_str(), "wb")) {
      const std::string text = GenerateProject();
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
BENCHMARK(BM_Ratio<LoadBinary, LoadXml>)->Name("BinaryLoad/Ratio")->Unit(benchmark::kMillisecond);
