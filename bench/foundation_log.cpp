// Log lines per second into a file on tmpfs, against the same line written
// with fprintf and a flush (what any per-line-flushed log costs at least).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "foundation/Log.h"

namespace {

std::string TmpfsPath(const char* name) {
  const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(dir) + "/" + name + "-" + std::to_string(getpid());
}

// Standard output is a destination of every line: while a benchmark runs it
// goes to /dev/null, and comes back for the report.
class TQuietStandardOutput {
 public:
  TQuietStandardOutput() {
    std::fflush(stdout);
    mSaved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, 1);
      close(null);
    }
  }
  ~TQuietStandardOutput() {
    std::fflush(stdout);
    if (mSaved >= 0) {
      dup2(mSaved, 1);
      close(mSaved);
    }
  }

 private:
  int mSaved = -1;
};

double ReferenceLinesPerSecond(std::FILE* file, int lines) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < lines; ++i) {
    std::fprintf(file, "%d:%02d:%02d.%03d: Loaded scene %s in %d ms\n", 9, 5, 7, i % 1000, "Kitchen", i);
    std::fflush(file);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return seconds > 0 ? lines / seconds : 0;
}

void BM_LogLineToTmpfsFile(benchmark::State& state) {
  std::string path = TmpfsPath("pel-bench-log");
  std::FILE* file = std::fopen(path.c_str(), "w+");
  if (!file) {
    state.SkipWithError("cannot open the log file");
    return;
  }
  SetLogFile(&file);
  int i = 0;
  double seconds;
  {
    TQuietStandardOutput quiet;
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) LogMessage(2, u"Loaded scene %s in %d ms", u"Kitchen", i++);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  SetLogFile(nullptr);
  state.SetItemsProcessed(state.iterations());

  double logRate = seconds > 0 ? static_cast<double>(state.iterations()) / seconds : 0;
  double referenceRate = ReferenceLinesPerSecond(file, 20000);
  state.counters["lines_per_s"] = logRate;
  state.counters["fprintf_lines_per_s"] = referenceRate;
  state.counters["ratio_to_fprintf"] = referenceRate > 0 ? logRate / referenceRate : 0;
  std::fclose(file);
  std::remove(path.c_str());
}
BENCHMARK(BM_LogLineToTmpfsFile);

void BM_LongLineToTmpfsFile(benchmark::State& state) {
  std::string path = TmpfsPath("pel-bench-long");
  std::FILE* file = std::fopen(path.c_str(), "w+");
  if (!file) {
    state.SkipWithError("cannot open the log file");
    return;
  }
  SetLogFile(&file);
  std::u16string text(static_cast<size_t>(state.range(0)), u'\u00e9');
  {
    TQuietStandardOutput quiet;
    for (auto _ : state) LogMessage(2, u"%s", text.c_str());
  }
  SetLogFile(nullptr);
  state.SetItemsProcessed(state.iterations());
  std::fclose(file);
  std::remove(path.c_str());
}
BENCHMARK(BM_LongLineToTmpfsFile)->Arg(1000)->Arg(100000);

}  // namespace
