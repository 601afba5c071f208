// Texture bookkeeping on the CPU: the rectangle packer filling a glyph-texture
// sized area with glyph-sized rectangles and freeing them again, and sprite
// cache look-ups (case-insensitive keys, exact match) against a plain
// std::unordered_map of the same keys. CacheFindRatio reports
// ratio = cache time / unordered_map time; the goal is at most 3.
// PackerFreeRoundRatio reports ratio = (5,000 glyph inserts and their frees)
// / (the inserts alone); the goal is at most 5.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench/BenchRatio.h"
#include "graphicslib/texture/RectPacker.h"
#include "graphicslib/texture/SpriteCache.h"
#include "graphicslib/texture/TextureEntry.h"
#include "graphicslib/texture/TextureMemory.h"

namespace {

// 5,000 glyph-sized places chosen bottom-left and committed in a glyph
// texture's area; the round frees them all again, in placing order.
struct TGlyphPacking {
  RectPacker packer;
  std::vector<TRect> placed;
  void Insert() {
    packer.Init(1024, 1024, false);
    placed.clear();
    for (int i = 0; i < 5000; ++i) {
      // Glyph sizes between 6x9 and 17x20, plus the 1-pixel gap.
      const TRect r = packer.FindBottomLeft(7 + (i * 7) % 12, 10 + (i * 5) % 12);
      if (r.height == 0) continue;
      packer.CommitRect(r);
      placed.push_back(r);
    }
    benchmark::DoNotOptimize(placed.data());
  }
};

struct PackerInsertsAndFrees {
  TGlyphPacking work;
  void operator()() {
    work.Insert();
    for (const TRect& r : work.placed) work.packer.Free(r);
    benchmark::DoNotOptimize(work.packer.GetFreeRects().data());
  }
};

struct PackerInsertsOnly {
  TGlyphPacking work;
  void operator()() { work.Insert(); }
};

void BM_PackerGlyphInsertsAndFrees(benchmark::State& state) {
  PackerInsertsAndFrees round;
  for (auto _ : state) round();
  state.counters["placed"] = static_cast<double>(round.work.placed.size());
}
BENCHMARK(BM_PackerGlyphInsertsAndFrees)->Unit(benchmark::kMillisecond);

// ratio = (inserts and frees) / (inserts alone); goal: at most 5.
void BM_PackerFreeRoundRatio(benchmark::State& state) {
  BM_RatioAlternating<PackerInsertsAndFrees, PackerInsertsOnly>(state, 5.0);
}
BENCHMARK(BM_PackerFreeRoundRatio)->Unit(benchmark::kMillisecond);

const std::vector<std::u16string>& Keys() {
  static const std::vector<std::u16string> keys = [] {
    std::vector<std::u16string> k;
    for (int i = 0; i < 2000; ++i) {
      std::string s = "pelpath:Pictures\\Scene" + std::to_string(i % 40) + "\\Object_" + std::to_string(i) +
                      ".png|0|-1";
      k.emplace_back(s.begin(), s.end());
    }
    return k;
  }();
  return keys;
}

struct CacheFind {
  TTextureMemory memory;
  TSpriteCache cache{memory};
  std::vector<TTextureEntry*> entries;
  CacheFind() {
    for (const auto& key : Keys()) {
      auto* e = new TTextureEntry();
      cache.Add(key, e);
      e->Release();
    }
  }
  void operator()() {
    size_t hits = 0;
    for (const auto& key : Keys()) hits += cache.Find(key) != nullptr;
    benchmark::DoNotOptimize(hits);
  }
};

struct MapFind {
  std::unordered_map<std::u16string, int> map;
  MapFind() {
    int i = 0;
    for (const auto& key : Keys()) map.emplace(key, i++);
  }
  void operator()() {
    size_t hits = 0;
    for (const auto& key : Keys()) hits += map.find(key) != map.end();
    benchmark::DoNotOptimize(hits);
  }
};

void BM_CacheFindRatio(benchmark::State& state) {
  BM_RatioAlternating<CacheFind, MapFind>(state, 3.0);
  state.SetLabel("goal: ratio <= 3");
}
BENCHMARK(BM_CacheFindRatio);

}  // namespace
