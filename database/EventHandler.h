// The interface through which run-time objects (scenes, buttons, characters,
// script objects ...) learn that a field of a data object they watch changed.
//
// A handler remembers the objects it is attached to and detaches itself from
// all of them when it is destroyed, so a data object's handler list never
// holds a dangling pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class TPellucineObject;

// The objects a handler is attached to, each at most once. Most handlers
// watch one or two objects, which are kept inline; a third moves them all to
// a list on the heap.
class TAttachedObjects {
 public:
  TAttachedObjects() = default;
  TAttachedObjects(const TAttachedObjects&) = delete;
  TAttachedObjects& operator=(const TAttachedObjects&) = delete;

  size_t size() const { return mMore ? mMore->size() : size_t(mInline[0] != nullptr) + (mInline[1] != nullptr); }
  void Add(TPellucineObject* object);
  // Looked for from the back, where the most recent are (a handler attached
  // to many objects leaves them in turn); the last one takes its place.
  void Remove(TPellucineObject* object);
  // Every object, in order; the list is empty afterwards.
  std::vector<TPellucineObject*> TakeAll();

 private:
  TPellucineObject* mInline[2] = {};  // filled from the front, while mMore is null
  std::unique_ptr<std::vector<TPellucineObject*>> mMore;
};

class TEventHandlerInterface {
 public:
  // `object`: for plain handlers the object a link argument of the change
  // resolves to (the previously linked object when a link was replaced), for
  // script-owned handlers the changed object itself. May be null.
  virtual void OnFieldChanged(int32_t fieldId, TPellucineObject* object) = 0;
  // The object was emptied (deleted from its database) and reads as empty
  // from now on; the handler stays attached until it detaches or the object
  // goes. Nothing by default.
  virtual void OnObjectEmptied(TPellucineObject* /*object*/) {}

  // Detaches from every data object this handler is attached to.
  void DetachFromAllObjects();
  size_t GetAttachedObjectCount() const { return mAttachedTo.size(); }

  virtual ~TEventHandlerInterface();

 protected:
  TEventHandlerInterface() = default;
  // A copy watches nothing until it is attached itself.
  TEventHandlerInterface(const TEventHandlerInterface&) {}
  TEventHandlerInterface& operator=(const TEventHandlerInterface&) { return *this; }

 private:
  friend class TPellucineObject;
  // Each object at most once (an object keeps one entry per handler).
  TAttachedObjects mAttachedTo;
};
