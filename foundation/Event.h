// The toolkit's event record, its receivers and the process-wide queue of
// posted events.
//
// Events are normally delivered synchronously on the main thread by calling
// the receiver's HandleEvent. Long operations that may run on other threads
// (the database loaders, the package builders) post them instead: PostEvent
// keeps a clone, and the main thread delivers the queue with
// DispatchPostedEvents before it handles the next platform event.
//
// It lives in the foundation because the object database, which sits below
// the GUI toolkit, reports load and save progress through it; the toolkit's
// components derive from EventHandler.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class Component;  // a GUI toolkit component; events only carry its address

enum class EventType : int32_t {
  Focus = 0,
  FocusLost = 1,
  KeyDown = 2,
  KeyPress = 3,  // handled like KeyDown; nothing produces it
  KeyUp = 4,
  LeftDown = 5,
  LeftUp = 6,
  MiddleDown = 7,
  MiddleUp = 8,
  RightDown = 9,
  RightUp = 10,
  DoubleClick = 12,
  MouseMove = 13,
  MouseEnter = 14,
  MouseLeave = 15,
  WheelUp = 16,
  WheelDown = 17,
  Resized = 18,
  TextInput = 22,
  CaptureMouse = 23,
  ReleaseMouse = 24,
  FileDrop = 28,
  OtherButton = 29,  // also the type of the build-progress event
  SelectionChanged = 30,
  LoadSaveProgress = 38,
};

// Key numbers of KeyDown / KeyUp events; -1 for a key without a number.
enum class KeyCode : int32_t {
  A = 0,  // letters A..Z are 0..25
  Z = 25,
  Digit0 = 26,  // main keyboard digits 0..9 are 26..35
  Digit9 = 35,
  Escape = 36,
  LeftCtrl = 37,
  LeftShift = 38,
  LeftAlt = 39,
  RightCtrl = 41,
  RightShift = 42,
  RightAlt = 43,
  Menu = 45,
  LeftBracket = 46,
  RightBracket = 47,
  Semicolon = 48,
  Comma = 49,
  Period = 50,
  Apostrophe = 51,
  Slash = 52,
  Backslash = 53,
  Space = 57,
  Return = 58,
  Backspace = 59,
  Tab = 60,
  PageUp = 61,
  PageDown = 62,
  End = 63,
  Home = 64,
  Insert = 65,
  Delete = 66,
  KeypadAdd = 67,
  KeypadSubtract = 68,
  KeypadMultiply = 69,
  KeypadDivide = 70,
  Left = 71,
  Right = 72,
  Up = 73,
  Down = 74,
  Keypad0 = 75,  // keypad digits 0..9 are 75..84
  Keypad9 = 84,
  F1 = 85,  // F1..F15 are 85..99
  F15 = 99,
  Pause = 100,
  Less = 101,
  Greater = 102,
  KeypadEnter = 103,
  LeftSystem = 104,
  RightSystem = 105,
  Unknown = -1,
};

// A polymorphic value record: senders build it on their stack and pass its
// address. Subclasses add fields after these and override Clone.
class Event {
 public:
  Event() = default;
  // An event of that type about that component; every other field zero.
  Event(int32_t eventType, Component* sourceComponent);
  Event(EventType eventType, Component* sourceComponent)
      : Event(static_cast<int32_t>(eventType), sourceComponent) {}
  virtual ~Event();

  // A new heap event of the same class with every field copied.
  virtual std::unique_ptr<Event> Clone() const;

  bool Is(EventType t) const { return type == static_cast<int32_t>(t); }

  int32_t type = 0;  // an EventType number
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool system = false;  // reserved for the GUI key; never set by the platform layer
  int32_t x = 0;        // mouse position in the receiver's coordinates
  int32_t y = 0;
  int32_t wheel = 0;  // positive away from the user
  bool leftDown = false;
  bool middleDown = false;
  bool rightDown = false;
  bool extra1Down = false;
  bool extra2Down = false;
  int32_t key = 0;  // KeyCode, or the UTF-16 unit of a TextInput event
  Component* source = nullptr;  // Focus, CaptureMouse, ReleaseMouse
  // FileDrop: the dropped path. Owned by the sender; for a posted event the
  // queue keeps its own copy, valid until the event has been delivered.
  const char16_t* text = nullptr;

  Event(const Event&) = default;
  Event& operator=(const Event&) = default;
};

// Base of every receiver of events.
class EventHandler {
 public:
  EventHandler() = default;
  EventHandler(const EventHandler&) = delete;
  EventHandler& operator=(const EventHandler&) = delete;
  // Removes (and deletes) this handler's entries from the posted-event
  // queue; the entries of other handlers keep their order.
  virtual ~EventHandler();

  // True when the event was handled. The receiver may change the event's
  // position fields.
  virtual bool HandleEvent(Event* event) = 0;
};

// Queues a clone of `event` for `target`; the caller keeps its event. Safe
// from any thread. A null target or event is refused with a log line.
void PostEvent(EventHandler* target, const Event* event);

// Main thread only: delivers the events queued so far, in posting order,
// and removes them. Events that handlers post meanwhile wait for the next
// dispatch, and a handler may destroy other handlers (their entries are
// dropped) without disturbing the walk.
void DispatchPostedEvents();

// How many events wait in the queue.
size_t GetPostedEventCount();
