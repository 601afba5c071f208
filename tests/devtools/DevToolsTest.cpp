// The developer-tool records: memory checkpoints, the frame-statistics
// table, profiler samples from several threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "devtools/DevTools.h"

namespace {

// Runs the three developer records through their start and stop calls and reads back what they
// stored. The records live outside the tests and outlast a call, so the tests clear theirs at the
// start and again at the end.
TEST(DevToolsTest, CheckpointRecordsAGrowthOfAtLeastOneMebibyte) {
  ClearMemoryReport();
  MemoryCheckpoint("small");
  // 1000 bytes stay far below one mebibyte, so closing this checkpoint must add no entry.
  std::vector<char> few(1000, 1);
  CloseMemoryCheckpoint();
  EXPECT_TRUE(GetMemoryReport().empty());
  MemoryCheckpoint("Texture Memory");
  std::vector<char> many(8 << 20, 1);  // touched, so it is resident
  CloseMemoryCheckpoint();
  ASSERT_EQ(GetMemoryReport().size(), 1u);
  EXPECT_EQ(GetMemoryReport()[0].label, "Texture Memory");
  EXPECT_GE(GetMemoryReport()[0].bytes, 1 << 20);
  // Adds an entry directly, without an open checkpoint, and with exactly the given size.
  RecordMemoryUse(4000000, "Texture Memory");
  EXPECT_EQ(GetMemoryReport().back().bytes, 4000000);
  EXPECT_GT(GetPrivateBytes(), 0);
  ClearMemoryReport();
  // Reads both vectors after the measurements, so they stay in use until then.
  EXPECT_EQ(few[0] + many[0], 2);
}

TEST(DevToolsTest, FullFrameTableKeepsItsLastRowsAtTheFront) {
  ResetFrameStats();
  // Fills the table to its last row. It then moves the last kFrameStatsKept rows to the front and
  // goes on behind them, and the rows after that read 0.
  for (int32_t row = 0; row < kFrameStatsRows; ++row) {
    FrameStatsStart(0);
    FrameStatsStop(0);
    FrameStatsStart(3);
    FrameStatsStop(3);
  }
  EXPECT_EQ(GetFrameStatsRow(), kFrameStatsKept);
  EXPECT_EQ(GetFrameStat(kFrameStatsKept + 1, 3), 0u);
  FrameStatsStart(7);  // not a section: ignored
  FrameStatsStop(-1);
  ResetFrameStats();
  EXPECT_EQ(GetFrameStatsRow(), 0);
}

TEST(DevToolsTest, ProfilerNestsMainSamplesAndRecordsThreadsFlat) {
  ClearProfilerSamples();
  ProfilerBeginSample("Render", "ignored", -1);  // profiling off: nothing
  ProfilerEndSample("Render", -1);
  EXPECT_TRUE(GetProfilerSamples().empty());
  SetFrameProfiling(true);
  // Opened before the threads start, so these two are sure to be samples 0 and 1.
  ProfilerBeginSample("Render", "frame", -1);
  ProfilerBeginSample("Render", "scene", -1);
  std::vector<std::thread> threads;
  for (int32_t id = 0; id < 4; ++id)
    threads.emplace_back([id] {
      for (int i = 0; i < 50; ++i) {
        ProfilerBeginSample("Decode", "picture", id);
        ProfilerEndSample("Decode", id);
      }
    });
  // All threads must have finished before the samples are counted: 2 from here and 4 times 50 from
  // them.
  for (auto& t : threads) t.join();
  ProfilerEndSample("Render", -1);
  ProfilerEndSample("Render", -1);
  SetFrameProfiling(false);
  const auto samples = GetProfilerSamples();
  ASSERT_EQ(samples.size(), 2u + 200u);
  EXPECT_EQ(samples[0].depth, 0);
  EXPECT_EQ(samples[1].depth, 1);
  for (const auto& sample : samples) EXPECT_GE(sample.milliseconds, 0.0) << sample.name;
  ClearProfilerSamples();
}

}  // namespace
