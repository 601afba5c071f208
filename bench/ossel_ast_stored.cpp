// Stored Ossel code of about 5 MB of text (base64 of the length and the zlib
// stream of a module of many classes):
//  - StoredReadRatio: decoding and reading it into trees (base64, inflate,
//    every node, and freeing the trees) against base64 decoding plus zlib's
//    uncompress of the same text alone (goal 2.0);
//  - StoredWriteRatio: writing the trees back to text against zlib's
//    compress of the blob plus base64 encoding (goal 2.0);
//  - BM_StoredReadWithoutFree: the engine's read alone, the freeing of the
//    trees outside the timing (to tell the two costs apart);
//  - BM_StoredEmptyNodes: the factory's empty node for every node of the
//    blob, in tree order, made and freed: what a read costs by node size and
//    node memory alone, whatever the reader does;
//  - StoredReadFloor: what StoredReadRatio would show for a reader that only
//    decoded the envelope and made and freed the empty nodes (emptyNodes), or
//    as many nodes of the smallest class, the fields every node has and no
//    more (baseNodes): the part of the ratio no reader of these trees avoids.
// The ratios are taken after a warm-up: the process's first read also takes
// the trees' memory fresh from the system (page faults over some 300 MB of
// nodes), which later reads find in the node blocks and the heap. That first
// read is timed once when the input is made and shown as first_read_ns.
// Both sides are timed in the thread's CPU time (page faults included), so
// that a core shared with other work does not move the ratio.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "foundation/Base64.h"
#include "ossel/ast/NodeFactory.h"
#include "ossel/ast/StoredCode.h"
#include "tests/ossel/ast/StoredCodeTestSupport.h"

namespace {

constexpr size_t kTargetTextBytes = 5u << 20;

// Classes of the every-kind module, renamed apart, until the text reaches
// about 5 MB. Each function also gets a string literal of scrambled text, so
// that the stream does not compress far better than real code does.
struct TStoredInput {
  std::vector<std::unique_ptr<ClassDef>> classes;
  std::vector<std::unique_ptr<INode>> definitions;
  std::vector<INode*> definitionLinks;
  std::vector<ClassDef*> classLinks;
  std::string text;
  std::vector<uint8_t> blob;
  uint32_t scramble = 12345;
  double firstReadNs = 0;

  uint32_t Next() { return scramble = scramble * 1103515245u + 12345u; }
  std::string Scrambled(size_t length) {
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 _";
    std::string out;
    for (size_t i = 0; i < length; ++i) out.push_back(kAlphabet[(Next() >> 16) % 64]);
    return out;
  }
  void AddClasses(size_t count) {
    for (size_t c = 0; c < count; ++c) {
      TEveryKindModule module = MakeEveryKindModule(40);
      module.classes[0]->name = "Class" + std::to_string(classes.size()) + "_" + Scrambled(8);
      for (auto& function : module.classes[0]->functions) {
        function->name = function->name + "_" + Scrambled(6);
        auto& statements = static_cast<BlockNode&>(*function->body).statements;
        statements.push_back(std::make_unique<VarDefNode>(
            nullptr, "s", std::make_unique<StringNode>(Scrambled(200), kNoSpan), kNoSpan, 0));
      }
      classLinks.push_back(module.classes[0].get());
      classes.push_back(std::move(module.classes[0]));
      for (auto& definition : module.definitions) {
        definitionLinks.push_back(definition.get());
        definitions.push_back(std::move(definition));
      }
    }
  }
  size_t TextSize() {
    TResult<std::string> written = WriteStoredModule(definitionLinks, classLinks);
    return written ? written->size() : 0;
  }

  TStoredInput() {
    AddClasses(4);
    const size_t perClass = std::max<size_t>(1, TextSize() / 4);
    AddClasses(kTargetTextBytes / perClass + 1 > 4 ? kTargetTextBytes / perClass + 1 - 4 : 0);
    TResult<std::string> written = WriteStoredModule(definitionLinks, classLinks);
    if (written) text = std::move(written).Value();
    TResult<TStoredBlob> decoded = DecodeStoredEnvelope(text, "bench");
    if (decoded) blob.assign(decoded->begin(), decoded->end());
    const auto t0 = TThreadCpuClock::now();
    {
      TResult<TStoredBlob> first = DecodeStoredEnvelope(text, "bench");
      if (first) {
        TResult<StoredModule> module = ReadStoredBlob(first->data(), first->size(), "bench");
        benchmark::DoNotOptimize(module.Ok());
      }
    }
    firstReadNs = std::chrono::duration<double, std::nano>(TThreadCpuClock::now() - t0).count();
  }
};

const TStoredInput& Input() {
  static const TStoredInput input;
  return input;
}

// Each work type builds the shared input when it is made, before any timing:
// otherwise the first timed run of whichever benchmark came first also built
// the 5 MB module (about a second), and the ratio swung with the run order
// and the iteration count.
struct TReadTrees {
  TReadTrees() { Input(); }
  void operator()() {
    TResult<TStoredBlob> blob = DecodeStoredEnvelope(Input().text, "bench");
    if (!blob) return;
    TResult<StoredModule> module = ReadStoredBlob(blob->data(), blob->size(), "bench");
    benchmark::DoNotOptimize(module.Ok());
  }
};

struct TInflateOnly {
  TInflateOnly() { Input(); }
  void operator()() {
    const std::string packed = Base64Decode(Input().text);
    uint32_t length = 0;
    std::memcpy(&length, packed.data(), 4);
    std::vector<uint8_t> out(length);
    uLongf size = length;
    uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(packed.data()) + 4,
               static_cast<uLong>(packed.size() - 4));
    benchmark::DoNotOptimize(out.data());
  }
};

struct TWriteTrees {
  TWriteTrees() { Input(); }
  void operator()() {
    TResult<std::string> text = WriteStoredModule(Input().definitionLinks, Input().classLinks);
    benchmark::DoNotOptimize(text.Ok());
  }
};

struct TDeflateOnly {
  TDeflateOnly() { Input(); }
  void operator()() {
    const std::vector<uint8_t>& blob = Input().blob;
    std::vector<uint8_t> packed(4 + compressBound(static_cast<uLong>(blob.size())));
    const uint32_t length = static_cast<uint32_t>(blob.size());
    std::memcpy(packed.data(), &length, 4);
    uLongf size = static_cast<uLongf>(packed.size() - 4);
    compress(packed.data() + 4, &size, blob.data(), static_cast<uLong>(blob.size()));
    std::string text = Base64Encode(packed.data(), static_cast<uint32_t>(4 + size));
    benchmark::DoNotOptimize(text.data());
  }
};

// The kinds of the blob's nodes in tree order.
const std::vector<uint8_t>& BlobKinds() {
  static const std::vector<uint8_t> kinds = [] {
    std::vector<uint8_t> found;
    TResult<StoredModule> module = ReadStoredBlob(Input().blob.data(), Input().blob.size(), "bench");
    if (!module) return found;
    WalkCallback note = [&found](INode*, INode& node) { found.push_back(static_cast<uint8_t>(node.kind)); };
    for (auto& cls : module->classes) cls->Walk(nullptr, note);
    for (auto& extension : module->extensions) extension->Walk(nullptr, note);
    for (auto& enumeration : module->enumerations) enumeration->Walk(nullptr, note);
    return found;
  }();
  return kinds;
}

// The envelope decoded as a read decodes it, then the blob's empty nodes (or
// as many of the smallest, a null literal's) made and freed.
template <bool BaseOnly>
struct TDecodeAndEmptyNodes {
  std::vector<std::unique_ptr<INode>> nodes;
  TDecodeAndEmptyNodes() { nodes.reserve(BlobKinds().size()); }
  void operator()() {
    TResult<TStoredBlob> blob = DecodeStoredEnvelope(Input().text, "bench");
    if (!blob) return;
    benchmark::DoNotOptimize(blob->data());
    for (const uint8_t kind : BlobKinds())
      nodes.push_back(MakeNodeOfKind(BaseOnly ? static_cast<uint8_t>(ENodeKind::NullNode) : kind));
    nodes.clear();
  }
};

void Counters(benchmark::State& state, bool reading) {
  state.counters["text_bytes"] = static_cast<double>(Input().text.size());
  state.counters["blob_bytes"] = static_cast<double>(Input().blob.size());
  if (reading) state.counters["first_read_ns"] = Input().firstReadNs;
}

constexpr double kWarmUpSeconds = 1.0;
constexpr double kMinSeconds = 3.0;  // several runs of each side (one is some 100-300 ms)

}  // namespace

void BM_StoredReadWithoutFree(benchmark::State& state) {
  Input();
  for (auto _ : state) {
    TResult<TStoredBlob> blob = DecodeStoredEnvelope(Input().text, "bench");
    if (!blob) break;
    TResult<StoredModule> module = ReadStoredBlob(blob->data(), blob->size(), "bench");
    benchmark::DoNotOptimize(module.Ok());
    state.PauseTiming();
    { TResult<StoredModule> freed = std::move(module); }
    state.ResumeTiming();
  }
  Counters(state, true);
}
BENCHMARK(BM_StoredReadWithoutFree)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

void BM_StoredEmptyNodes(benchmark::State& state) {
  const std::vector<uint8_t>& kinds = BlobKinds();
  std::vector<std::unique_ptr<INode>> nodes;
  nodes.reserve(kinds.size());
  for (auto _ : state) {
    for (const uint8_t kind : kinds) nodes.push_back(MakeNodeOfKind(kind));
    nodes.clear();
  }
  state.counters["nodes"] = static_cast<double>(kinds.size());
}
BENCHMARK(BM_StoredEmptyNodes)->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds);

static benchmark::internal::Benchmark* const kRead =
    benchmark::RegisterBenchmark("StoredReadRatio", [](benchmark::State& state) {
      BM_RatioAlternating<TReadTrees, TInflateOnly, TThreadCpuClock>(state, 2.0);
      Counters(state, true);
    })->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds)->MinTime(kMinSeconds);
static benchmark::internal::Benchmark* const kWrite =
    benchmark::RegisterBenchmark("StoredWriteRatio", [](benchmark::State& state) {
      BM_RatioAlternating<TWriteTrees, TDeflateOnly, TThreadCpuClock>(state, 2.0);
      Counters(state, false);
    })->Unit(benchmark::kMillisecond)->MinWarmUpTime(kWarmUpSeconds)->MinTime(kMinSeconds);
template <bool BaseOnly>
void BM_StoredReadFloor(benchmark::State& state) {
  BM_RatioAlternating<TDecodeAndEmptyNodes<BaseOnly>, TInflateOnly, TThreadCpuClock>(state, 0);
  state.counters["nodes"] = static_cast<double>(BlobKinds().size());
}
BENCHMARK(BM_StoredReadFloor<false>)
    ->Name("StoredReadFloor/emptyNodes")
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(kWarmUpSeconds)
    ->MinTime(kMinSeconds);
BENCHMARK(BM_StoredReadFloor<true>)
    ->Name("StoredReadFloor/baseNodes")
    ->Unit(benchmark::kMillisecond)
    ->MinWarmUpTime(kWarmUpSeconds)
    ->MinTime(kMinSeconds);
