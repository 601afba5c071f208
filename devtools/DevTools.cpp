#include "devtools/DevTools.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <mutex>

namespace {

constexpr int64_t kCheckpointThreshold = 1 << 20;

struct TCheckpoint {
  bool open = false;
  std::string label;
  int64_t startBytes = 0;
};
TCheckpoint gCheckpoint;
std::vector<TMemoryReportEntry> gMemoryReport;

std::array<std::array<uint32_t, kFrameStatsSections>, kFrameStatsRows> gFrameStats{};
int32_t gFrameRow = 0;

std::mutex gProfilerMutex;
bool gProfiling = false;
std::vector<TProfilerSample> gSamples;
std::vector<size_t> gOpenMain;  // indices of the main thread's open samples

}  // namespace

int64_t GetPrivateBytes() {
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (!file) return 0;
  long long size = 0, resident = 0, shared = 0;
  const int got = std::fscanf(file, "%lld %lld %lld", &size, &resident, &shared);
  std::fclose(file);
  if (got != 3) return 0;
  return (resident - shared) * int64_t(sysconf(_SC_PAGESIZE));
}

void MemoryCheckpoint(const char* label) {
  CloseMemoryCheckpoint();
  gCheckpoint.open = true;
  gCheckpoint.label = label ? label : "";
  gCheckpoint.startBytes = GetPrivateBytes();
}

void CloseMemoryCheckpoint() {
  if (!gCheckpoint.open) return;
  gCheckpoint.open = false;
  const int64_t growth = GetPrivateBytes() - gCheckpoint.startBytes;
  if (growth >= kCheckpointThreshold) RecordMemoryUse(growth, gCheckpoint.label.c_str());
}

void RecordMemoryUse(int64_t bytes, const char* label) {
  gMemoryReport.push_back(TMemoryReportEntry{bytes, label ? label : ""});
}

const std::vector<TMemoryReportEntry>& GetMemoryReport() { return gMemoryReport; }

void ClearMemoryReport() { gMemoryReport.clear(); }

void FrameStatsStart(int32_t section) {
  if (section < 0 || section >= kFrameStatsSections) return;
  gFrameStats[size_t(gFrameRow)][size_t(section)] = SDL_GetTicks();
}

void FrameStatsStop(int32_t section) {
  if (section < 0 || section >= kFrameStatsSections) return;
  uint32_t& cell = gFrameStats[size_t(gFrameRow)][size_t(section)];
  cell = SDL_GetTicks() - cell;
  if (section != kFrameStatsSections - 1) return;
  if (++gFrameRow < kFrameStatsRows) return;
  for (int32_t i = 0; i < kFrameStatsKept; ++i)
    gFrameStats[size_t(i)] = gFrameStats[size_t(kFrameStatsRows - kFrameStatsKept + i)];
  for (int32_t i = kFrameStatsKept; i < kFrameStatsRows; ++i) gFrameStats[size_t(i)].fill(0);
  gFrameRow = kFrameStatsKept;
}

int32_t GetFrameStatsRow() { return gFrameRow; }

uint32_t GetFrameStat(int32_t row, int32_t section) {
  if (row < 0 || row >= kFrameStatsRows || section < 0 || section >= kFrameStatsSections) return 0;
  return gFrameStats[size_t(row)][size_t(section)];
}

void ResetFrameStats() {
  for (auto& row : gFrameStats) row.fill(0);
  gFrameRow = 0;
}

void SetFrameProfiling(bool on) {
  std::lock_guard<std::mutex> lock(gProfilerMutex);
  gProfiling = on;
}

bool IsFrameProfiling() {
  std::lock_guard<std::mutex> lock(gProfilerMutex);
  return gProfiling;
}

void ProfilerBeginSample(const char* category, const char* name, int32_t id) {
  std::lock_guard<std::mutex> lock(gProfilerMutex);
  if (!gProfiling) return;
  TProfilerSample sample;
  sample.category = category ? category : "";
  sample.name = name ? name : "";
  sample.id = id;
  sample.depth = id < 0 ? int32_t(gOpenMain.size()) : 0;
  sample.startTicks = SDL_GetPerformanceCounter();
  gSamples.push_back(std::move(sample));
  if (id < 0) gOpenMain.push_back(gSamples.size() - 1);
}

void ProfilerEndSample(const char* category, int32_t id) {
  std::lock_guard<std::mutex> lock(gProfilerMutex);
  if (!gProfiling) return;
  const std::string wanted = category ? category : "";
  for (size_t i = gSamples.size(); i-- > 0;) {
    TProfilerSample& sample = gSamples[i];
    if (sample.milliseconds >= 0.0 || sample.id != id || sample.category != wanted) continue;
    const uint64_t now = SDL_GetPerformanceCounter();
    sample.milliseconds = double(now - sample.startTicks) * 1000.0 / double(SDL_GetPerformanceFrequency());
    if (id < 0)
      for (size_t k = gOpenMain.size(); k-- > 0;)
        if (gOpenMain[k] == i) {
          gOpenMain.erase(gOpenMain.begin() + long(k));
          break;
        }
    return;
  }
}

std::vector<TProfilerSample> GetProfilerSamples() {
  std::lock_guard<std::mutex> lock(gProfilerMutex);
  return gSamples;
}

void ClearProfilerSamples() {
  std::lock_guard<std::mutex> lock(gProfilerMutex);
  gSamples.clear();
  gOpenMain.clear();
}
