#include "foundation/ProcessWide.h"

#include <gtest/gtest.h>

#include "foundation/Services.h"

#include <memory>

namespace {

struct TCounted {
  explicit TCounted(int v = 0) : value(v) { ++alive; }
  ~TCounted() { --alive; }
  int value;
  static inline int alive = 0;
};

struct TAbstract {
  virtual ~TAbstract() = default;
  virtual int Answer() const = 0;
};
struct TFake : TAbstract {
  int Answer() const override { return 42; }
};

TEST(ProcessWideTest, OwnedAndBorrowedObjectsAndTheirLifetimes) {
  ASSERT_EQ(TProcessWide<TCounted>::Get(), nullptr);
  TProcessWide<TCounted>::Install(std::make_unique<TCounted>(1));
  EXPECT_EQ(TProcessWide<TCounted>::Get()->value, 1);
  EXPECT_EQ(TCounted::alive, 1);

  // Replacing an owned object destroys it; a borrowed one is left to its owner.
  TCounted mine(2);
  TProcessWide<TCounted>::Install(&mine);
  EXPECT_EQ(TCounted::alive, 1);
  EXPECT_EQ(TProcessWide<TCounted>::Get(), &mine);
  TProcessWide<TCounted>::UninstallIf(nullptr);  // not the installed one: stays
  EXPECT_EQ(TProcessWide<TCounted>::Get(), &mine);
  TProcessWide<TCounted>::UninstallIf(&mine);
  EXPECT_EQ(TProcessWide<TCounted>::Get(), nullptr);
  EXPECT_EQ(TCounted::alive, 1);

  // Instance makes one on first use and keeps it.
  TCounted& made = TProcessWide<TCounted>::Instance();
  EXPECT_EQ(&made, &TProcessWide<TCounted>::Instance());
  EXPECT_EQ(TCounted::alive, 2);
  TProcessWide<TCounted>::Uninstall();
  EXPECT_EQ(TCounted::alive, 1);
}

// The one owner (the graphics back end's case: a fall-back replaces the
// first, shutdown empties the slot, a second shutdown finds it empty).
TEST(ProcessWideTest, AnOwnedObjectIsDeletedExactlyOnce) {
  TProcessWide<TCounted>::Install(std::make_unique<TCounted>(1));
  TCounted* first = TProcessWide<TCounted>::Get();
  ASSERT_NE(first, nullptr);
  TProcessWide<TCounted>::Install(std::make_unique<TCounted>(2));  // a fall-back replaces it
  EXPECT_EQ(TCounted::alive, 1);
  EXPECT_EQ(TProcessWide<TCounted>::Get()->value, 2);
  TProcessWide<TCounted>::Uninstall();
  TProcessWide<TCounted>::Uninstall();  // a second shutdown deletes nothing
  EXPECT_EQ(TCounted::alive, 0);
  EXPECT_EQ(TProcessWide<TCounted>::Get(), nullptr);
}

TEST(ProcessWideTest, ScopesNestAndRestoreWhatWasThere) {
  TCounted outer(7);
  TProcessWide<TCounted>::Install(&outer);
  {
    TProcessWideScope<TCounted> fresh(3);
    EXPECT_EQ(TProcessWide<TCounted>::Get()->value, 3);
    EXPECT_EQ(fresh->value, 3);
    {
      TProcessWideScope<TCounted> none(nullptr);
      EXPECT_EQ(TProcessWide<TCounted>::Get(), nullptr);
      // Something installed inside a scope goes with the scope.
      TProcessWide<TCounted>::Install(std::make_unique<TCounted>(9));
    }
    EXPECT_EQ(TProcessWide<TCounted>::Get()->value, 3);
  }
  EXPECT_EQ(TProcessWide<TCounted>::Get(), &outer);
  EXPECT_EQ(TCounted::alive, 1);
  TProcessWide<TCounted>::Uninstall();

  TProcessWideScope<TAbstract> fake(std::make_unique<TFake>());
  EXPECT_EQ(TProcessWide<TAbstract>::Get()->Answer(), 42);
}

// A services slot that reads through the process-wide slot (the sound
// system's): the record stays as it was installed while the object is made
// and deleted; a slot given an object directly (a test's fake) holds it.
TEST(ProcessWideTest, AServicesLinkFollowsTheProcessWideObjectWhileTheRecordStays) {
  const TServiceLink<TAbstract> through = TServiceLink<TAbstract>::Through(&TProcessWide<TAbstract>::Get);
  EXPECT_EQ(through.Get(), nullptr);
  EXPECT_FALSE(through != nullptr);
  {
    TProcessWideScope<TAbstract> made(std::make_unique<TFake>());
    EXPECT_EQ(through.Get(), made.Get());
    EXPECT_EQ(through->Answer(), 42);
    const TAbstract* asPointer = through;
    EXPECT_EQ(asPointer, made.Get());
  }
  EXPECT_EQ(through.Get(), nullptr) << "the object went; the link answers null";

  TFake fake;
  TServiceLink<TAbstract> direct = through;
  direct = &fake;
  EXPECT_EQ(direct.Get(), &fake);
  TProcessWideScope<TAbstract> other(std::make_unique<TFake>());
  EXPECT_EQ(direct.Get(), &fake) << "a given object is not replaced by the process-wide one";
  direct = nullptr;
  EXPECT_EQ(direct.Get(), nullptr);
}

}  // namespace
