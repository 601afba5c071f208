/*
 * Measures the process and keeps the results in memory: growth in private memory between
 * checkpoints, a rolling table of section times, and timed profiler samples. All of it lives in
 * one record object, which the memory and frame functions reach without a lock, while the profiler
 * functions take a mutex. A measurement is a pair of calls: the first stores a starting value, and
 * the second replaces it with, or reports, the difference. Readers get the stored values back by
 * reference, by cell or as a copy.
 */
#include "devtools/DevTools.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <mutex>

#include "foundation/ProcessWide.h"

namespace {

constexpr int64_t kCheckpointThreshold = 1 << 20;

struct TCheckpoint {
  bool open = false;
  std::string label;
  int64_t startBytes = 0;
};

// Everything the tools record, in TProcessWide<TDevToolRecords>. The main
// thread's calls make it on first use; the profiler's samples may come from
// other threads, which only read the slot (before the records exist
// profiling is off, so they record nothing) and take the profiler's mutex.
struct TDevToolRecords {
  TCheckpoint checkpoint;
  std::vector<TMemoryReportEntry> memoryReport;

  std::array<std::array<uint32_t, kFrameStatsSections>, kFrameStatsRows> frameStats{};
  // The row being filled; between calls it stays within 0 and kFrameStatsRows - 1, so it can index
  // the table unchecked.
  int32_t frameRow = 0;

  std::mutex profilerMutex;
  bool profiling = false;
  std::vector<TProfilerSample> samples;
  std::vector<size_t> openMain;  // indices of the main thread's open samples
};
TDevToolRecords& Records() { return TProcessWide<TDevToolRecords>::Instance(); }

}  // namespace

int64_t GetPrivateBytes() {
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (!file) return 0;
  long long size = 0, resident = 0, shared = 0;
  const int got = std::fscanf(file, "%lld %lld %lld", &size, &resident, &shared);
  std::fclose(file);
  if (got != 3) return 0;
  // The three values are page counts, hence the multiplication: 5000 resident and 2000 shared
  // pages of 4096 bytes give 3000 * 4096 = 12288000.
  return (resident - shared) * int64_t(sysconf(_SC_PAGESIZE));
}

void MemoryCheckpoint(const char* label) {
  // Must come first: it measures the previous interval with the old label and start, which the
  // lines below overwrite.
  CloseMemoryCheckpoint();
  TCheckpoint& checkpoint = Records().checkpoint;
  checkpoint.open = true;
  checkpoint.label = label ? label : "";
  checkpoint.startBytes = GetPrivateBytes();
}

void CloseMemoryCheckpoint() {
  TCheckpoint& checkpoint = Records().checkpoint;
  if (!checkpoint.open) return;
  checkpoint.open = false;
  const int64_t growth = GetPrivateBytes() - checkpoint.startBytes;
  // The threshold is inclusive: growth of exactly 1048576 bytes is reported, while smaller growth
  // or a shrinking process leaves no entry.
  if (growth >= kCheckpointThreshold) RecordMemoryUse(growth, checkpoint.label.c_str());
}

void RecordMemoryUse(int64_t bytes, const char* label) {
  Records().memoryReport.push_back(TMemoryReportEntry{bytes, label ? label : ""});
}

// Refers to the live list, so a later record or clear shows through it and can invalidate
// iterators held by the caller.
const std::vector<TMemoryReportEntry>& GetMemoryReport() { return Records().memoryReport; }

void ClearMemoryReport() { Records().memoryReport.clear(); }

void FrameStatsStart(int32_t section) {
  if (section < 0 || section >= kFrameStatsSections) return;
  TDevToolRecords& records = Records();
  records.frameStats[size_t(records.frameRow)][size_t(section)] = SDL_GetTicks();
}

// Turns the start tick in the cell into elapsed milliseconds, so the section must have been
// started in the same row. Stopping the last section moves on to the next row, so the other
// sections have to stop before it.
void FrameStatsStop(int32_t section) {
  if (section < 0 || section >= kFrameStatsSections) return;
  TDevToolRecords& records = Records();
  auto& stats = records.frameStats;
  uint32_t& cell = stats[size_t(records.frameRow)][size_t(section)];
  // Unsigned subtraction stays right when the tick counter wraps: started at 4294967290 and
  // stopped at 10 gives 16.
  cell = SDL_GetTicks() - cell;
  if (section != kFrameStatsSections - 1) return;
  if (++records.frameRow < kFrameStatsRows) return;
  // When row 1199 is finished, rows 900 to 1199 move to 0 to 299. Rows from 300 on are then zeroed
  // and filling resumes at 300.
  for (int32_t i = 0; i < kFrameStatsKept; ++i) stats[size_t(i)] = stats[size_t(kFrameStatsRows - kFrameStatsKept + i)];
  for (int32_t i = kFrameStatsKept; i < kFrameStatsRows; ++i) stats[size_t(i)].fill(0);
  records.frameRow = kFrameStatsKept;
}

int32_t GetFrameStatsRow() { return Records().frameRow; }

// A section that is started but not yet stopped reads as its start tick, not as a duration.
uint32_t GetFrameStat(int32_t row, int32_t section) {
  if (row < 0 || row >= kFrameStatsRows || section < 0 || section >= kFrameStatsSections) return 0;
  return Records().frameStats[size_t(row)][size_t(section)];
}

void ResetFrameStats() {
  TDevToolRecords& records = Records();
  for (auto& row : records.frameStats) row.fill(0);
  records.frameRow = 0;
}

void SetFrameProfiling(bool on) {
  TDevToolRecords& records = Records();
  std::lock_guard<std::mutex> lock(records.profilerMutex);
  records.profiling = on;
}

bool IsFrameProfiling() {
  TDevToolRecords* records = TProcessWide<TDevToolRecords>::Get();
  if (!records) return false;
  std::lock_guard<std::mutex> lock(records->profilerMutex);
  return records->profiling;
}

void ProfilerBeginSample(const char* category, const char* name, int32_t id) {
  TDevToolRecords* records = TProcessWide<TDevToolRecords>::Get();
  if (!records) return;
  std::lock_guard<std::mutex> lock(records->profilerMutex);
  if (!records->profiling) return;
  TProfilerSample sample;
  sample.category = category ? category : "";
  sample.name = name ? name : "";
  sample.id = id;
  // Depth is the number of main-thread samples still open: 0 for an outermost one, 1 for one begun
  // inside it.
  sample.depth = id < 0 ? int32_t(records->openMain.size()) : 0;
  sample.startTicks = SDL_GetPerformanceCounter();
  records->samples.push_back(std::move(sample));
  // Kept as an index because growing the vector moves the samples, which would leave pointers
  // dangling.
  if (id < 0) records->openMain.push_back(records->samples.size() - 1);
}

void ProfilerEndSample(const char* category, int32_t id) {
  TDevToolRecords* records = TProcessWide<TDevToolRecords>::Get();
  if (!records) return;
  std::lock_guard<std::mutex> lock(records->profilerMutex);
  if (!records->profiling) return;
  const std::string wanted = category ? category : "";
  // Searches from the newest sample back, so with nested samples of one category the innermost
  // open one is closed first. The name plays no part in the match, and nothing happens when no
  // open sample fits.
  for (size_t i = records->samples.size(); i-- > 0;) {
    TProfilerSample& sample = records->samples[i];
    if (sample.milliseconds >= 0.0 || sample.id != id || sample.category != wanted) continue;
    const uint64_t now = SDL_GetPerformanceCounter();
    sample.milliseconds = double(now - sample.startTicks) * 1000.0 / double(SDL_GetPerformanceFrequency());
    if (id < 0)
      for (size_t k = records->openMain.size(); k-- > 0;)
        if (records->openMain[k] == i) {
          // Removes the entry wherever it sits, so samples of different categories may end out of
          // order without disturbing the others still open.
          records->openMain.erase(records->openMain.begin() + long(k));
          break;
        }
    return;
  }
}

std::vector<TProfilerSample> GetProfilerSamples() {
  TDevToolRecords& records = Records();
  std::lock_guard<std::mutex> lock(records.profilerMutex);
  // The copy is made under the lock, so the caller can walk it while other threads go on sampling.
  return records.samples;
}

void ClearProfilerSamples() {
  TDevToolRecords& records = Records();
  std::lock_guard<std::mutex> lock(records.profilerMutex);
  records.samples.clear();
  // These are indices into the samples, so both lists have to be emptied together.
  records.openMain.clear();
}

void MakeDevToolRecords() { static_cast<void>(Records()); }
