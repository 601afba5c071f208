// The sources the Ossel lexer and parser benchmarks read: a generated Ossel
// file of kOsselBenchLines lines (classes with fields, properties, loops,
// conditionals, switches, closures and interpolated strings), a Lua file of
// the same number of lines with the same statement mix, and the reference
// run: Debian's `luac5.3 -p` checking that Lua file, started as a process.
#pragma once

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

extern char** environ;

namespace bench {

inline constexpr int kOsselBenchLines = 20000;

inline std::string GenerateOsselSource() {
  std::string text;
  int lines = 0;
  for (int c = 0; lines + 25 < kOsselBenchLines; ++c) {
    const std::string n = std::to_string(c);
    text += "class Actor" + n + " : Base {\n";
    text += "  int count = " + n + ";\n";
    text += "  List<Map<string, int>>[] table;\n";
    text += "  float speed { get => count * 1.5; set { count = 2; } }\n";
    text += "  int step(int x, ref List<int> out) {\n";
    text += "    var total = 0;\n";
    text += "    for (var i = 0; i < x; i++) {\n";
    text += "      total += out[i] * 2 - (i % 3);\n";
    text += "      if total > 100 && i != 7 { break; } else if total < 0 { continue; }\n";
    text += "    }\n";
    text += "    for item in out { print(\"item ${item|N2} of $count\"); }\n";
    text += "    switch x {\n";
    text += "      case 1, 2: total = total << 1;\n";
    text += "      case 3: total = total ?? 0;\n";
    text += "      default: total = x > 0 ? x : -x;\n";
    text += "    }\n";
    text += "    var f = (int a) => a + total;\n";
    text += "    var g = [1, 2, 3];\n";
    text += "    var h = [\"a\": 1, \"b\": 2];\n";
    text += "    while total > 0 { total -= f(1); }\n";
    text += "    out.add(total);\n";
    text += "    return total;\n";
    text += "  }\n";
    text += "}\n";
    lines += 24;
  }
  while (lines < kOsselBenchLines) {
    text += "// padding\n";
    ++lines;
  }
  return text;
}

// The generated source behind a prelude holding what it uses: the class
// `Base` and the generic `List<T>` (the analysis benchmarks read it).
inline const std::string& OsselAnalysisSource() {
  static const std::string source =
      "class Base { void print(string s) { } }\n"
      "class List<T> { T[] items; T Index(int i) { return items[i]; } int Len() { return items.Len; } "
      "void add(T v) { } }\n" +
      GenerateOsselSource();
  return source;
}

inline std::string GenerateLuaSource() {
  std::string text;
  int lines = 0;
  for (int c = 0; lines + 25 < kOsselBenchLines; ++c) {
    const std::string n = std::to_string(c);
    text += "Actor" + n + " = { count = " + n + " }\n";
    text += "Actor" + n + ".table = {}\n";
    text += "function Actor" + n + ":speed() return self.count * 1.5 end\n";
    text += "function Actor" + n + ":setSpeed(v) self.count = 2 end\n";
    text += "function Actor" + n + ":step(x, out)\n";
    text += "  local total = 0\n";
    text += "  for i = 0, x - 1 do\n";
    text += "    total = total + out[i] * 2 - (i % 3)\n";
    text += "    if total > 100 and i ~= 7 then break elseif total < 0 then goto continue end\n";
    text += "    ::continue::\n";
    text += "  end\n";
    text += "  for _, item in ipairs(out) do print(string.format(\"item %.2f of %d\", item, self.count)) end\n";
    text += "  if x == 1 or x == 2 then\n";
    text += "    total = total << 1\n";
    text += "  elseif x == 3 then total = total or 0\n";
    text += "  else total = x > 0 and x or -x end\n";
    text += "  local f = function(a) return a + total end\n";
    text += "  local g = { 1, 2, 3 }\n";
    text += "  local h = { a = 1, b = 2 }\n";
    text += "  while total > 0 do total = total - f(1) end\n";
    text += "  table.insert(out, total)\n";
    text += "  return total\n";
    text += "end\n";
    text += "\n";
    lines += 24;
  }
  while (lines < kOsselBenchLines) {
    text += "-- padding\n";
    ++lines;
  }
  return text;
}

// Runs `program` (found on PATH) with `args` to its end and returns the
// child's ru_maxrss in bytes, which starts from this process's own peak (a
// tool's own figure: PeakMemoryOfRun); exits the benchmark when the program
// cannot start or fails.
inline size_t RunToEnd(const char* program, const char* arg, const char* path) {
  const char* argv[] = {program, arg, path, nullptr};
  if (!arg) argv[1] = path, argv[2] = nullptr;
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    std::fprintf(stderr, "cannot start %s\n", program);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed on the benchmark's file %s\n", program, path);
    std::exit(1);
  }
  return static_cast<size_t>(usage.ru_maxrss) * 1024;
}

#ifdef PEL_PEAK_MEMORY
// The peak resident memory in bytes of one run of `program` (an absolute
// path) with up to two arguments, its standard output thrown away, read
// through the peak-memory runner (bench/support/PeakMemory.cpp: started
// from here, a child's figure would start from this benchmark's own memory).
// Exit statuses above `acceptedStatus` end the benchmark.
inline size_t PeakMemoryOfRun(const char* program, const char* first, const char* second, int acceptedStatus = 0) {
  const char* argv[] = {PEL_PEAK_MEMORY, program, first, second, nullptr};
  if (!second) argv[3] = nullptr;
  int out[2];
  if (pipe(out) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, PEL_PEAK_MEMORY, &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (started != 0) {
    std::fprintf(stderr, "cannot start %s\n", PEL_PEAK_MEMORY);
    std::exit(1);
  }
  char text[32] = {};
  size_t length = 0;
  for (ssize_t got = 0; length + 1 < sizeof(text) && (got = read(out[0], text + length, sizeof(text) - 1 - length)) > 0;) {
    length += static_cast<size_t>(got);
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) > acceptedStatus || length == 0) {
    std::fprintf(stderr, "%s failed on the benchmark's file\n", program);
    std::exit(1);
  }
  return static_cast<size_t>(std::strtoull(text, nullptr, 10)) * 1024;
}
#endif

// A generated source written to a file of its own for the life of the object.
class TSourceFile {
 public:
  TSourceFile(const std::string& text, const char* extension)
      : mPath("/tmp/pel_bench_ossel_" + std::to_string(getpid()) + extension), mSize(text.size()) {
    std::ofstream(mPath, std::ios::binary) << text;
  }
  ~TSourceFile() { std::remove(mPath.c_str()); }
  TSourceFile(const TSourceFile&) = delete;
  TSourceFile& operator=(const TSourceFile&) = delete;
  const std::string& Path() const { return mPath; }
  size_t Size() const { return mSize; }

 private:
  std::string mPath;
  size_t mSize;
};

// Writes the Lua file once and runs `luac5.3 -p` on it per call.
class TLuacCheck {
 public:
  TLuacCheck() : mFile(GenerateLuaSource(), ".lua") {}
  void operator()() const { (void)RunToEnd("luac5.3", "-p", mFile.Path().c_str()); }
  size_t Bytes() const { return mFile.Size(); }

 private:
  TSourceFile mFile;
};

// Runs `engine` and `reference` once per iteration, alternating which goes
// first, and sets the engine_ms, luac_ms and ratio counters; returns the
// engine's total nanoseconds (and the reference's in `referenceTotal`).
template <typename Engine, typename Reference>
double AlternateWithReference(benchmark::State& state, Engine& engine, Reference& reference,
                              double* referenceTotal = nullptr) {
  using Clock = std::chrono::steady_clock;
  double engineNs = 0;
  double referenceNs = 0;
  bool engineFirst = true;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (engineFirst) engine(); else reference();
    const auto t1 = Clock::now();
    if (engineFirst) reference(); else engine();
    const auto t2 = Clock::now();
    const double first = std::chrono::duration<double, std::nano>(t1 - t0).count();
    const double second = std::chrono::duration<double, std::nano>(t2 - t1).count();
    engineNs += engineFirst ? first : second;
    referenceNs += engineFirst ? second : first;
    engineFirst = !engineFirst;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["engine_ms"] = engineNs / iterations / 1e6;
  state.counters["luac_ms"] = referenceNs / iterations / 1e6;
  state.counters["ratio"] = referenceNs > 0 ? engineNs / referenceNs : 0;
  if (referenceTotal) *referenceTotal = referenceNs;
  return engineNs;
}

}  // namespace bench
