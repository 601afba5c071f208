// Text core against the C library: UTF-8 -> UTF-16 against glibc iconv, and
// FormatString("%d") / ("%f") against snprintf on the same inputs. The *Ratio
// benchmarks time both sides in the same iterations and report
// ratio = engine time / reference time (below 1: the engine is faster).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchRatio.h"
#include "foundation/Format.h"
#include "foundation/TextConvert.h"

namespace {

// Times each conversion as a pair of functors, one calling the engine and one calling iconv or
// snprintf on equal inputs. Member initialisers build the inputs and the text buffers, so
// operator() is left with the conversion and the calls that keep its result from being optimised
// away. The formatting sides both build a new string per value; dropping that from one side would
// skew the ratio.
std::string SampleUtf8() {
  // Mixed game text: ASCII, Latin accents, CJK and an emoji.
  const std::string line =
      "The key opens the door. Der Schl\xC3\xBCssel \xC3\xB6" "ffnet die T\xC3\xBCr. "
      "\xE9\x8D\xB5\xE3\x81\x8C\xE9\x96\x8B\xE3\x81\x8F \xF0\x9F\x98\x80\n";
  // Whole lines are appended, so no multibyte character is cut; the result overshoots 4096 bytes
  // by less than one line.
  std::string text;
  while (text.size() < 4096) text += line;
  return text;
}

const std::string& Sample() {
  static const std::string text = SampleUtf8();
  return text;
}

std::vector<int> SampleInts() {
  std::vector<int> v;
  // Scatters values over -100000 to 99999 with mixed signs and lengths: i = 0 gives -100000, 1
  // gives -92081, and 26 wraps to -94106.
  for (int i = 0; i < 1000; ++i) v.push_back((i * 7919) % 200000 - 100000);
  return v;
}

std::vector<double> SampleDoubles() {
  std::vector<double> v;
  // Sixty-fourths are exact in binary and need at most six decimals, so %f has nothing to round: i
  // = 1 gives -1438.765625.
  for (int i = 0; i < 1000; ++i) v.push_back(((i * 7919) % 200000 - 100000) / 64.0);
  return v;
}

struct Utf8Engine {
  // One unit per input byte suffices: sequences of one to three bytes give one unit, four bytes
  // give two.
  std::vector<char16_t> out = std::vector<char16_t>(Sample().size());
  void operator()() {
    const int32_t n = Utf8ToUtf16(0, Sample().data(), static_cast<int32_t>(Sample().size()), out.data(),
                                  static_cast<int32_t>(out.size()));
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
};

struct Utf8Iconv {
  iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
  std::vector<char> out = std::vector<char>(Sample().size() * 2);
  ~Utf8Iconv() { iconv_close(cd); }
  void operator()() {
    // iconv advances these pointers and counts, so every run needs fresh ones.
    char* in = const_cast<char*>(Sample().data());
    size_t inLeft = Sample().size();
    char* dst = out.data();
    size_t outLeft = out.size();
    // Resets the conversion state, as the descriptor is reused between runs.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const size_t r = iconv(cd, &in, &inLeft, &dst, &outLeft);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
};

struct FormatIntEngine {
  std::vector<int> values = SampleInts();
  void operator()() {
    for (int v : values) {
      std::u16string s = FormatString(u"%d", v);
      benchmark::DoNotOptimize(s.data());
    }
  }
};

struct FormatIntSnprintf {
  std::vector<int> values = SampleInts();
  void operator()() {
    char buf[64];
    for (int v : values) {
      const int n = std::snprintf(buf, sizeof buf, "%d", v);
      std::string s(buf, static_cast<size_t>(n));  // same result shape: a new string
      benchmark::DoNotOptimize(s.data());
    }
  }
};

struct FormatDoubleEngine {
  std::vector<double> values = SampleDoubles();
  void operator()() {
    for (double v : values) {
      std::u16string s = FormatString(u"%f", v);
      benchmark::DoNotOptimize(s.data());
    }
  }
};

struct FormatDoubleSnprintf {
  std::vector<double> values = SampleDoubles();
  void operator()() {
    char buf[64];
    for (double v : values) {
      // The longest result, such as -1562.500000, has 12 characters, so n is the full length and
      // fits the buffer.
      const int n = std::snprintf(buf, sizeof buf, "%f", v);
      std::string s(buf, static_cast<size_t>(n));
      benchmark::DoNotOptimize(s.data());
    }
  }
};

}  // namespace

BENCHMARK(BM_Single<Utf8Engine>)->Name("Utf8ToUtf16/engine");
BENCHMARK(BM_Single<Utf8Iconv>)->Name("Utf8ToUtf16/iconv");
PEL_BENCH_RATIO(Utf8ToUtf16Ratio, 1.0, Utf8Engine, Utf8Iconv);
BENCHMARK(BM_Single<FormatIntEngine>)->Name("FormatInt/engine");
BENCHMARK(BM_Single<FormatIntSnprintf>)->Name("FormatInt/snprintf");
PEL_BENCH_RATIO(FormatIntRatio, 1.0, FormatIntEngine, FormatIntSnprintf);
BENCHMARK(BM_Single<FormatDoubleEngine>)->Name("FormatDouble/engine");
BENCHMARK(BM_Single<FormatDoubleSnprintf>)->Name("FormatDouble/snprintf");
PEL_BENCH_RATIO(FormatDoubleRatio, 1.0, FormatDoubleEngine, FormatDoubleSnprintf);
