/*
 * Checks that an EngineEventQueue hands over string pairs complete and in order, first with four
 * producer threads feeding one draining consumer, then on a single thread. In the threaded test
 * each pair carries its producer's number and a running count, which the consumer sorts into one
 * list per producer.
 */
#include "game/EngineEventQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(EngineEvents, ProducersOnManyThreadsLoseNothingAndKeepTheirOrder) {
  EngineEventQueue queue;
  constexpr int kThreads = 4;
  constexpr int kEach = 500;
  std::atomic<bool> done{false};
  std::vector<EngineEventQueue::Event> taken;
  std::vector<std::vector<int>> seen(kThreads);
  std::thread consumer([&] {
    std::vector<EngineEventQueue::Event> batch;
    while (true) {
      // Read before the drain, not after it: done is set once the producers are joined, so a true
      // value here means the TakeAll below still collects whatever they queued last.
      const bool last = done.load();
      queue.TakeAll(batch);
      for (const EngineEventQueue::Event& event : batch) {
        seen[static_cast<size_t>(std::stoi(event.first))].push_back(std::stoi(event.second));
      }
      if (last) break;
    }
  });
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&queue, t] {
      for (int i = 0; i < kEach; ++i) queue.Queue(std::to_string(t), std::to_string(i));
    });
  }
  for (std::thread& producer : producers) producer.join();
  done = true;
  consumer.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[static_cast<size_t>(t)].size(), static_cast<size_t>(kEach));
    for (int i = 0; i < kEach; ++i) EXPECT_EQ(seen[static_cast<size_t>(t)][static_cast<size_t>(i)], i);
  }
  EXPECT_TRUE(queue.IsEmpty());
}

TEST(EngineEvents, TakeAllEmptiesTheQueueInArrivalOrder) {
  EngineEventQueue queue;
  queue.Queue("a", "1");
  queue.Queue("b", "2");
  // The leftover entry shows that TakeAll replaces the vector's contents instead of appending to
  // them.
  std::vector<EngineEventQueue::Event> out{{"stale", ""}};
  queue.TakeAll(out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].first, "a");
  EXPECT_EQ(out[1].second, "2");
  queue.TakeAll(out);
  EXPECT_TRUE(out.empty());
}

}  // namespace
