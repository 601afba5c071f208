// Log lines into a file on tmpfs, against the same line written with fprintf
// and a flush; and long lines.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "bench/BenchRatio.h"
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

// The ratio: the logger writes its lines into a file on tmpfs, the reference
// writes the same kind of line with fprintf and a flush into another (what any
// per-line-flushed log costs at least). Standard output, a destination of
// every log line, goes to /dev/null while the logger's side exists.
struct TTmpfsFile {
  explicit TTmpfsFile(const char* name) : path(TmpfsPath(name)), file(std::fopen(path.c_str(), "w+")) {}
  ~TTmpfsFile() {
    if (file) std::fclose(file);
    std::remove(path.c_str());
  }
  std::string path;
  std::FILE* file;
};

constexpr int kLinesPerRun = 200;

struct TLogLines {
  TLogLines() { SetLogFile(&log.file); }
  ~TLogLines() { SetLogFile(nullptr); }
  void operator()() {
    for (int i = 0; i < kLinesPerRun; ++i) LogMessage(2, u"Loaded scene %s in %d ms", u"Kitchen", n++);
  }
  TTmpfsFile log{"pel-bench-log"};
  TQuietStandardOutput quiet;
  int n = 0;
};

struct TFprintfLines {
  void operator()() {
    if (!out.file) return;
    for (int i = 0; i < kLinesPerRun; ++i) {
      std::fprintf(out.file, "%d:%02d:%02d.%03d: Loaded scene %s in %d ms\n", 9, 5, 7, n % 1000, "Kitchen", n);
      std::fflush(out.file);
      ++n;
    }
  }
  TTmpfsFile out{"pel-bench-fprintf"};
  int n = 0;
};

// Goal: a log line within 2 times an fprintf and fflush of the same line.
PEL_BENCH_RATIO(LogLineRatio, 2.0, TLogLines, TFprintfLines);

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
