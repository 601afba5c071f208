/*
 * Checks how the handle moves an object's reference count through adopting, copying, moving,
 * resetting and detaching. A small counted type exposes its count, and a counter in the test shows
 * whether the object still exists.
 */
#include "foundation/RefPtr.h"

#include <utility>

#include <gtest/gtest.h>

namespace {

// Counts like the engine's counted objects: the last Release deletes.
struct TRefCounted {
  // The counter belongs to the test and must outlive the object, whose destructor writes to it.
  explicit TRefCounted(int* alive) : alive(alive) { ++*alive; }
  ~TRefCounted() { --*alive; }
  void AddRef() { ++count; }
  void Release() {
    if (--count == 0) delete this;
  }
  // Starts at 1 for the creator, so a new object goes in through Adopt, which adds no reference.
  int count = 1;
  int* alive;
};

}  // namespace

TEST(RefPtr, EachHandleHoldsOneReference) {
  int alive = 0;
  auto* object = new TRefCounted(&alive);
  {
    TRefPtr<TRefCounted> first = TRefPtr<TRefCounted>::Adopt(object);  // the creation's reference
    EXPECT_EQ(object->count, 1);
    TRefPtr<TRefCounted> second(first);
    EXPECT_EQ(object->count, 2);
    TRefPtr<TRefCounted> third(std::move(second));
    EXPECT_EQ(object->count, 2);
    EXPECT_FALSE(second);
    const TRefPtr<TRefCounted>& same = third;
    third = same;  // self-assignment keeps the reference
    EXPECT_EQ(object->count, 2);
    second = first;
    EXPECT_EQ(object->count, 3);
    // The target gives up its own reference and takes over the source's, so the count drops from 3
    // to 2.
    second = std::move(third);
    EXPECT_EQ(object->count, 2);
    EXPECT_TRUE(first == object);
  }
  EXPECT_EQ(alive, 0);
}

TEST(RefPtr, ResettingToTheObjectOnlyItHoldsKeepsIt) {
  int alive = 0;
  TRefPtr<TRefCounted> handle = TRefPtr<TRefCounted>::Adopt(new TRefCounted(&alive));
  TRefCounted* object = handle.Get();
  handle.Reset(object);  // the new reference comes before the old one goes
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(object->count, 1);
  handle.Reset();
  EXPECT_EQ(alive, 0);
}

TEST(RefPtr, DetachHandsTheReferenceToTheCaller) {
  int alive = 0;
  TRefPtr<TRefCounted> handle = TRefPtr<TRefCounted>::Adopt(new TRefCounted(&alive));
  TRefCounted* object = handle.Detach();
  EXPECT_FALSE(handle);
  EXPECT_EQ(alive, 1);
  EXPECT_EQ(object->count, 1);
  object->Release();
  EXPECT_EQ(alive, 0);
}
