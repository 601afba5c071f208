/*
 * Checks the Event type and the queue of posted events. PostEvent stores a clone for a target
 * handler, GetPostedEventCount tells how many wait, and DispatchPostedEvents delivers them in
 * posting order. Recorder is the target here: it notes each event and can run a callback from
 * inside the delivery. The queue is shared by the whole process, so the PostedEvents fixture
 * empties it before and after each test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Event.h"

namespace {

// Remembers what it received: (type, key, text) per event, in arrival order.
class Recorder : public EventHandler {
 public:
  struct Seen {
    int32_t type;
    int32_t key;
    std::u16string text;
  };
  // Optional. It runs after the event has been added to seen, so the record is complete even if
  // the callback posts events or destroys handlers.
  std::function<void(Event*)> onEvent;
  std::vector<Seen> seen;

  bool HandleEvent(Event* event) override {
    // The text is copied because the pointer need not stay valid after the dispatch. A null text
    // is recorded as an empty string.
    seen.push_back({event->type, event->key, event->text ? event->text : u""});
    if (onEvent) onEvent(event);
    return true;
  }
  std::vector<int32_t> Keys() const {
    std::vector<int32_t> keys;
    for (const Seen& s : seen) keys.push_back(s.key);
    return keys;
  }
};

// A subclass as the loaders define theirs: extra fields after the base ones.
class ProgressEvent : public Event {
 public:
  ProgressEvent() : Event(EventType::LoadSaveProgress, nullptr) {}
  // Without this override the base Clone would copy just the Event part and lose stage, fraction
  // and label.
  std::unique_ptr<Event> Clone() const override { return std::make_unique<ProgressEvent>(*this); }
  int32_t stage = 0;
  double fraction = 0;
  std::u16string label;
};

Event MakeKey(int32_t key) {
  Event e(EventType::KeyDown, nullptr);
  e.key = key;
  return e;
}

class PostedEvents : public ::testing::Test {
 protected:
  // Other tests of the process must not leave events behind for these.
  void SetUp() override { DispatchPostedEvents(); ASSERT_EQ(GetPostedEventCount(), 0u); }
  // The recorders of the test body are already destroyed and took their entries with them, so this
  // clears whatever else is left.
  void TearDown() override { DispatchPostedEvents(); }
};

TEST(Event, ConstructorSetsTypeAndSourceOnly) {
  // A made-up address that is only stored and compared, never dereferenced.
  Component* source = reinterpret_cast<Component*>(0x1234);
  Event e(EventType::Focus, source);
  EXPECT_EQ(e.type, 0);
  EXPECT_EQ(e.source, source);
  EXPECT_FALSE(e.ctrl || e.shift || e.alt || e.system || e.leftDown || e.middleDown ||
               e.rightDown || e.extra1Down || e.extra2Down);
  // The OR of the four numbers is 0 only if each of them is 0.
  EXPECT_EQ(e.x | e.y | e.wheel | e.key, 0);
  EXPECT_EQ(e.text, nullptr);
}

TEST(Event, CloneKeepsEveryField) {
  static const char16_t kPath[] = u"C:\\games\\drop.pel";
  Component* source = reinterpret_cast<Component*>(0x5678);
  Event e(EventType::FileDrop, source);
  e.ctrl = e.shift = e.alt = e.system = true;
  e.x = -17;
  e.y = 4096;
  e.wheel = -3;
  e.leftDown = e.middleDown = e.rightDown = e.extra1Down = e.extra2Down = true;
  e.key = static_cast<int32_t>(KeyCode::F15);
  e.text = kPath;

  std::unique_ptr<Event> c = e.Clone();
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c.get(), &e);
  EXPECT_EQ(c->type, 28);
  EXPECT_TRUE(c->ctrl && c->shift && c->alt && c->system);
  EXPECT_EQ(c->x, -17);
  EXPECT_EQ(c->y, 4096);
  EXPECT_EQ(c->wheel, -3);
  EXPECT_TRUE(c->leftDown && c->middleDown && c->rightDown && c->extra1Down && c->extra2Down);
  EXPECT_EQ(c->key, 99);
  EXPECT_EQ(c->source, source);
  // Compares the pointers, not the characters: Clone shares the text with the original. Posting
  // has to do more, as PostedTextOutlivesTheSendersBuffer shows.
  EXPECT_EQ(c->text, kPath);

  // Each flag on its own, so that two swapped fields cannot hide each other.
  for (int i = 0; i < 9; ++i) {
    Event one;
    bool* flags[] = {&one.ctrl, &one.shift, &one.alt, &one.system, &one.leftDown,
                     &one.middleDown, &one.rightDown, &one.extra1Down, &one.extra2Down};
    *flags[i] = true;
    std::unique_ptr<Event> k = one.Clone();
    const bool got[] = {k->ctrl, k->shift, k->alt, k->system, k->leftDown,
                        k->middleDown, k->rightDown, k->extra1Down, k->extra2Down};
    // Only flag i may be set in the clone. The check above with all flags true would pass even if
    // two were swapped.
    for (int j = 0; j < 9; ++j) EXPECT_EQ(got[j], i == j) << "flag " << i << " vs " << j;
  }
}

TEST(Event, SubclassCloneKeepsItsClassAndFields) {
  ProgressEvent p;
  p.stage = 3;
  p.fraction = 0.75;
  p.label = u"Loading";
  p.x = 5;
  // Cloned through a base reference, as code that knows only Event would do it.
  std::unique_ptr<Event> c = static_cast<const Event&>(p).Clone();
  auto* back = dynamic_cast<ProgressEvent*>(c.get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->type, 38);
  EXPECT_EQ(back->stage, 3);
  EXPECT_EQ(back->fraction, 0.75);
  EXPECT_EQ(back->label, u"Loading");
  EXPECT_EQ(back->x, 5);
}

TEST_F(PostedEvents, DispatchOnEmptyQueueDoesNothing) {
  DispatchPostedEvents();
  EXPECT_EQ(GetPostedEventCount(), 0u);
}

TEST_F(PostedEvents, PostingKeepsIndependentClones) {
  Recorder r;
  Event e = MakeKey(1);
  PostEvent(&r, &e);
  PostEvent(&r, &e);
  // Changed after posting, so the values checked below must come from the clones made at the time
  // of each post.
  e.key = 2;
  e.type = static_cast<int32_t>(EventType::KeyUp);
  EXPECT_EQ(GetPostedEventCount(), 2u);
  EXPECT_TRUE(r.seen.empty());  // nothing is delivered before the dispatch
  DispatchPostedEvents();
  ASSERT_EQ(r.seen.size(), 2u);
  for (const auto& s : r.seen) {
    EXPECT_EQ(s.type, 2);
    EXPECT_EQ(s.key, 1);
  }
  EXPECT_EQ(GetPostedEventCount(), 0u);
}

TEST_F(PostedEvents, SubclassEventArrivesAsItsOwnClass) {
  Recorder r;
  int32_t stage = -1;
  std::u16string label;
  r.onEvent = [&](Event* e) {
    auto* p = dynamic_cast<ProgressEvent*>(e);
    // ASSERT returns from the lambda only, not from the test. A failed cast would also leave stage
    // at -1 for the check at the end.
    ASSERT_NE(p, nullptr);
    stage = p->stage;
    label = p->label;
  };
  ProgressEvent p;
  p.stage = 7;
  p.label = u"Saving";
  PostEvent(&r, &p);
  p.stage = 8;
  DispatchPostedEvents();
  EXPECT_EQ(stage, 7);
  EXPECT_EQ(label, u"Saving");
}

TEST_F(PostedEvents, PostedTextOutlivesTheSendersBuffer) {
  Recorder r;
  {
    std::u16string path = u"/tmp/dropped file.txt";
    Event e(EventType::FileDrop, nullptr);
    e.text = path.c_str();
    PostEvent(&r, &e);
    // Same length, so the characters are overwritten in place. A queued copy of the pointer alone
    // would now show '#', and would dangle once the block ends.
    path.assign(path.size(), u'#');  // the sender reuses its buffer
  }
  DispatchPostedEvents();
  ASSERT_EQ(r.seen.size(), 1u);
  EXPECT_EQ(r.seen[0].text, u"/tmp/dropped file.txt");
}

TEST_F(PostedEvents, DestroyedHandlerLosesExactlyItsEntries) {
  Recorder kept;
  auto doomed = std::make_unique<Recorder>();
  // Pairs of target and key. The entries are interleaved, so removing those of target 1 has to
  // leave gaps without disturbing the order 1, 2, 3.
  const int32_t order[][2] = {{0, 1}, {1, 100}, {0, 2}, {1, 101}, {1, 102}, {0, 3}};
  for (const auto& [who, key] : order) {
    Event e = MakeKey(key);
    PostEvent(who == 0 ? static_cast<EventHandler*>(&kept) : doomed.get(), &e);
  }
  EXPECT_EQ(GetPostedEventCount(), 6u);
  doomed.reset();
  EXPECT_EQ(GetPostedEventCount(), 3u);
  DispatchPostedEvents();
  EXPECT_EQ(kept.Keys(), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(PostedEvents, NullTargetOrEventIsRefused) {
  Event e = MakeKey(1);
  Recorder r;
  PostEvent(nullptr, &e);
  PostEvent(&r, nullptr);
  EXPECT_EQ(GetPostedEventCount(), 0u);
}

TEST_F(PostedEvents, HandlerMayPostAndDestroyHandlersDuringDispatch) {
  Recorder first;
  auto victim = std::make_unique<Recorder>();
  first.onEvent = [&](Event* e) {
    // Only key 1 triggers this, otherwise the event with key 10 would destroy and post again when
    // its own turn comes.
    if (e->key == 1) {
      Event again = MakeKey(10);
      PostEvent(&first, &again);  // waits for the next dispatch
      victim.reset();             // its queued entry must go with it
    }
  };
  Event a = MakeKey(1), b = MakeKey(2), c = MakeKey(3);
  PostEvent(&first, &a);
  PostEvent(victim.get(), &b);
  PostEvent(&first, &c);
  DispatchPostedEvents();
  // Key 1 ran the callback, key 2 went away with its handler, and key 3 was still delivered. Key
  // 10 was posted during the dispatch and stays queued, hence the count of 1.
  EXPECT_EQ(first.Keys(), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(GetPostedEventCount(), 1u);
  DispatchPostedEvents();
  EXPECT_EQ(first.Keys(), (std::vector<int32_t>{1, 3, 10}));
}

TEST_F(PostedEvents, FourThreadsPostingArriveExactlyOnceInTheirOrder) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 1000;
  Recorder r;
  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        // The key holds thread and position: thread 2 with i = 5 gives 2005, and 2005 / 1000 gives
        // the thread back.
        Event e = MakeKey(t * kPerThread + i);
        e.x = t;
        PostEvent(&r, &e);
      }
      // Counted down after the thread's last post, so at 0 every event has been queued.
      --running;
    });
  }
  // The main thread drains while the posters are still at work.
  while (running > 0) DispatchPostedEvents();
  for (auto& th : threads) th.join();
  // Picks up events that were posted after the last pass of the loop had taken its entries.
  DispatchPostedEvents();

  ASSERT_EQ(r.seen.size(), static_cast<size_t>(kThreads * kPerThread));
  std::map<int32_t, int> count;
  std::vector<int32_t> last(kThreads, -1);
  for (const auto& s : r.seen) {
    ++count[s.key];
    const int32_t t = s.key / kPerThread;
    // Strictly greater, so a repeated event fails as well as one out of order. Starting from -1
    // lets key 0 pass.
    EXPECT_GT(s.key, last[t]) << "thread " << t << " out of order";
    last[t] = s.key;
  }
  EXPECT_EQ(count.size(), static_cast<size_t>(kThreads * kPerThread));
  for (const auto& [key, n] : count) EXPECT_EQ(n, 1) << key;
  EXPECT_EQ(GetPostedEventCount(), 0u);
}

}  // namespace
