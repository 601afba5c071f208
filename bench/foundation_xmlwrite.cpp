// XML writing throughput: about 100 MB of project-like elements per
// iteration through the string writer and through the file writer (which
// writes out every 2 MiB); reported in bytes per second.
#include <benchmark/benchmark.h>

#include <algorithm>

#include <cstdio>
#include <string>

#include "bench/BenchRatio.h"
#include "foundation/CompactString.h"
#include "foundation/Geometry.h"
#include "foundation/Log.h"
#include "foundation/XmlNames.h"
#include "foundation/XmlWriter.h"

namespace {

constexpr uint64_t kDocumentBytes = 100u * 1000u * 1000u;

void WriteDocument(TXMLWriter& w, int32_t elements) {
  const TCompactString name("Scene object with a & in its name");
  const TCompactString path("pictures\\scenes\\room01\\door_open.png");
  w.BeginBlock(eXMLName_SaveGame);
  for (int32_t i = 0; i < elements; ++i) {
    w.BeginElement(eXMLName_rect);
    w.WriteIntAttribute(eXMLName_id, i);
    w.WriteStringAttribute(eXMLName_name, name);
    w.WriteFloatAttribute(eXMLName_float, float(i) * 0.5f);
    w.WriteBoolAttribute(eXMLName_value, (i & 1) != 0);
    w.EndStartTag(true);
    w.WriteRect(eXMLName_rect, TRect(i, i + 1, 640, 480));
    w.WritePoint(eXMLName_point, TPoint(i, -i));
    w.BeginElement(eXMLName_path);
    w.WriteStringAttribute(eXMLName_path, path);
    w.EndStartTag(false);
    w.WriteIntList(eXMLName_int, {1, 2, 3, i});
    w.EndElement(eXMLName_rect);
  }
  w.EndElement(eXMLName_SaveGame);
}

// Elements for about kDocumentBytes of text, and the exact text size.
struct TDocumentSize {
  int32_t elements = 0;
  uint64_t bytes = 0;
};

const TDocumentSize& DocumentSize() {
  static const TDocumentSize size = [] {
    SetLogLevel(-1);
    RegisterXMLNames();
    TXMLStringWriter probe;
    WriteDocument(probe, 1000);
    TDocumentSize s;
    s.elements = int32_t(kDocumentBytes * 1000 / probe.GetOutput().GetSize());
    TXMLStringWriter full;
    WriteDocument(full, s.elements);
    s.bytes = full.GetOutput().GetSize();
    return s;
  }();
  return size;
}

void BM_StringWriter(benchmark::State& state) {
  const TDocumentSize& size = DocumentSize();
  for (auto _ : state) {
    TXMLStringWriter w;
    WriteDocument(w, size.elements);
    benchmark::DoNotOptimize(w.GetOutput().GetData());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * size.bytes));
}

void BM_FileWriter(benchmark::State& state) {
  const TDocumentSize& size = DocumentSize();
  const std::string path = "/tmp/pel_bench_xmlwrite.xml";
  for (auto _ : state) {
    TXMLFileWriter w(std::u16string(path.begin(), path.end()));
    WriteDocument(w, size.elements);
    if (!w.Finish()) state.SkipWithError("file write failed");
  }
  std::remove(path.c_str());
  state.SetBytesProcessed(int64_t(state.iterations() * size.bytes));
}

// The file writer against a plain buffered write (fwrite through stdio) of
// the same bytes, made once beforehand.
constexpr const char* kWriterPath = "/tmp/pel_bench_xmlwrite_engine.xml";
constexpr const char* kPlainPath = "/tmp/pel_bench_xmlwrite_plain.xml";

struct TWriteDocument {
  void operator()() {
    TXMLFileWriter w(std::u16string(kWriterPath, kWriterPath + std::char_traits<char>::length(kWriterPath)));
    WriteDocument(w, DocumentSize().elements);
    benchmark::DoNotOptimize(w.Finish());
  }
};

struct TWritePlain {
  TWritePlain() {
    TXMLStringWriter w;
    WriteDocument(w, DocumentSize().elements);
    bytes.assign(reinterpret_cast<const char*>(w.GetOutput().GetData()), w.GetOutput().GetSize());
  }
  void operator()() {
    std::FILE* f = std::fopen(kPlainPath, "wb");
    if (!f) return;
    // The writer's pieces are small; so are these.
    for (size_t at = 0; at < bytes.size(); at += 64) std::fwrite(bytes.data() + at, 1, std::min<size_t>(64, bytes.size() - at), f);
    std::fclose(f);
  }
  std::string bytes;
};

}  // namespace

// Goal: the XML file writer within 3 times a plain buffered write of its text.
PEL_BENCH_RATIO(FileWriterRatio, 3.0, TWriteDocument, TWritePlain)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);
BENCHMARK(BM_StringWriter)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FileWriter)->Unit(benchmark::kMillisecond)->Iterations(3);
