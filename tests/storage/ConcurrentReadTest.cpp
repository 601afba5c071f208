// Loader threads and the main thread read one container at once. Built
// normally this checks the results and the single directory reading; built
// with -DPEL_TSAN=ON, ThreadSanitizer also checks that the lazy directory
// reading and the unlocked entry reads are free of data races.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "StorageTestSupport.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/PasswordCipher.h"
#include "storage/ComposedFile.h"
#include "storage/EntryTransforms.h"
#include "storage/File.h"
#include "storage/MemoryFile.h"

using namespace storage_test;

TEST(ConcurrentRead, EightThreadsShareOneDirectoryReading) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 1000;
  std::vector<std::string> sources;
  for (int i = 0; i < kThreads; ++i)
    sources.push_back(ReadWholeFile(FixturePath("eight." + std::to_string(i) + ".src")));

  const int32_t savedLevel = gLogLevel;
  SetLogLevel(1);  // no per-read debug lines
  TComposedFile container;
  // Any number but -1 leaves the directory to the first access, so the
  // threads race for it.
  ASSERT_TRUE(container.Open(FixtureWide("eight.pel"), u"pw", -2));
  ASSERT_TRUE(container.NeedsReading());

  std::atomic<int> waiting{kThreads};
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      waiting.fetch_sub(1);
      while (waiting.load() > 0) std::this_thread::yield();
      const std::u16string key = u"e.bin#p#-01#0000" + std::u16string(1, char16_t(u'0' + t)) + u"#";
      for (int round = 0; round < kRounds; ++round) {
        std::string got;
        if (round % 2 == 0) {
          // A view with its own handle, flags undone.
          TFile view;
          TMemoryBuffer source;
          if (container.OpenEntry(view, key, t) && ReadEntrySource(view, source, u""))
            got.assign(reinterpret_cast<const char*>(source.GetData()), source.GetSize());
        } else {
          // A raw copy; odd entries are stored enciphered.
          TMemoryFile memory;
          const ComposedFileEntry* entry = container.GetEntry(t);
          if (entry && container.ReadEntry(memory, key, t) && memory.GetData()) {
            if (entry->flags & 0x02)
              ApplyPasswordCipher(u"pw", memory.GetData(), static_cast<size_t>(memory.GetSize()), nullptr);
            got.assign(reinterpret_cast<const char*>(memory.GetData()), size_t(memory.GetSize()));
          }
        }
        if (got != sources[t]) failures.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  SetLogLevel(savedLevel);

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(container.GetDirectoryReadCount(), 1);
  EXPECT_EQ(container.GetEntryCount(), kThreads);
}
