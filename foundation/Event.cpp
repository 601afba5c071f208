#include "foundation/Event.h"

#include <deque>
#include <string>

#include "foundation/Log.h"
#include "foundation/Thread.h"

namespace {

struct PostedEntry {
  std::unique_ptr<Event> event;
  EventHandler* target = nullptr;
  // The queue's own copy of the event's text: the sender's text is gone by
  // the time a posted event is delivered.
  std::unique_ptr<std::u16string> text;
  uint64_t sequence = 0;
};

struct PostedEventQueue {
  TMutex lock;  // recursive: handlers on the dispatching thread may re-enter
  std::deque<PostedEntry> entries;
  uint64_t nextSequence = 0;
};

// Never destroyed, so that handlers destroyed during static destruction can
// still look at it; events left at exit are simply not delivered.
PostedEventQueue& Queue() {
  static PostedEventQueue* queue = new PostedEventQueue;
  return *queue;
}

// Creates the queue and its lock before main runs.
[[maybe_unused]] const bool kQueueCreated = (Queue(), true);

}  // namespace

Event::Event(int32_t eventType, Component* sourceComponent)
    : type(eventType), source(sourceComponent) {}

Event::~Event() = default;

std::unique_ptr<Event> Event::Clone() const { return std::make_unique<Event>(*this); }

EventHandler::~EventHandler() {
  PostedEventQueue& queue = Queue();
  TMutexLocker locker(queue.lock);
  std::erase_if(queue.entries, [this](const PostedEntry& e) { return e.target == this; });
}

void PostEvent(EventHandler* target, const Event* event) {
  if (!target || !event) {
    PEL_LOG_ERROR(u"PostEvent: no %s given, event dropped", target ? u"event" : u"target");
    return;
  }
  // Cloned outside the lock: a subclass's Clone may allocate freely.
  PostedEntry entry;
  entry.event = event->Clone();
  if (!entry.event) return;
  entry.target = target;
  if (entry.event->text) {
    entry.text = std::make_unique<std::u16string>(entry.event->text);
    entry.event->text = entry.text->c_str();
  }
  PostedEventQueue& queue = Queue();
  TMutexLocker locker(queue.lock);
  entry.sequence = queue.nextSequence++;
  queue.entries.push_back(std::move(entry));
}

void DispatchPostedEvents() {
  PostedEventQueue& queue = Queue();
  // The lock stays held while handlers run, so that a handler being destroyed
  // on another thread waits until its delivery is over. Each entry leaves the
  // queue before it is delivered, so a handler that posts or destroys
  // handlers (re-entering the recursive lock) cannot upset the walk; the
  // sequence bound keeps events posted meanwhile for the next dispatch.
  TMutexLocker locker(queue.lock);
  const uint64_t end = queue.nextSequence;
  while (!queue.entries.empty() && queue.entries.front().sequence < end) {
    PostedEntry entry = std::move(queue.entries.front());
    queue.entries.pop_front();
    entry.target->HandleEvent(entry.event.get());
  }
}

size_t GetPostedEventCount() {
  PostedEventQueue& queue = Queue();
  TMutexLocker locker(queue.lock);
  return queue.entries.size();
}
