// What the developer tools record for the layers below them: memory
// checkpoints and the memory report, the per-frame statistics table, and
// profiler samples. The console, the developer windows and the link that
// show these come later; until then the records can be read back here.
//
// Main thread, except the profiler's per-thread samples (under its mutex).
// The records are one process-wide object, made by the first call on the
// main thread; other threads never make it (their samples are dropped until
// it exists, profiling being off). The player makes it at start-up, before
// its loader threads run (MakeDevToolRecords).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Closes the current checkpoint and opens one under `label`, remembering the
// process's private bytes now.
void MemoryCheckpoint(const char* label);
// Closes the current checkpoint; a growth of at least 1 MiB becomes an entry
// of the memory report under its label.
void CloseMemoryCheckpoint();
// Adds {bytes, label} to the memory report.
void RecordMemoryUse(int64_t bytes, const char* label);

struct TMemoryReportEntry {
  int64_t bytes = 0;
  std::string label;
};
const std::vector<TMemoryReportEntry>& GetMemoryReport();
void ClearMemoryReport();
// The process's private (resident, not shared) bytes; 0 when unknown.
int64_t GetPrivateBytes();

// Frame statistics: 1200 rows of four sections; section 3 is the whole
// frame and ends the row. A full table keeps its last 300 rows at the front.
inline constexpr int32_t kFrameStatsRows = 1200;
inline constexpr int32_t kFrameStatsKept = 300;
inline constexpr int32_t kFrameStatsSections = 4;
void FrameStatsStart(int32_t section);
void FrameStatsStop(int32_t section);
int32_t GetFrameStatsRow();
uint32_t GetFrameStat(int32_t row, int32_t section);
void ResetFrameStats();

// Profiler samples; nothing happens while frame profiling is off. id -1
// nests under the main thread's current sample; an id of 0 or more records a
// flat sample for that thread.
void SetFrameProfiling(bool on);
bool IsFrameProfiling();
void ProfilerBeginSample(const char* category, const char* name, int32_t id);
void ProfilerEndSample(const char* category, int32_t id);

struct TProfilerSample {
  std::string category;
  std::string name;
  int32_t id = -1;
  int32_t depth = 0;
  uint64_t startTicks = 0;
  double milliseconds = -1.0;  // -1 while open
};
// The samples of the current recording, in the order they were opened.
std::vector<TProfilerSample> GetProfilerSamples();
void ClearProfilerSamples();

// Makes the records now (the main thread, before other threads sample).
void MakeDevToolRecords();
