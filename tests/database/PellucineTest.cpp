/*
 * Checks the bookkeeping a database does for itself: instance numbers, lookup of the game object,
 * the table of links between objects and the process-wide switch and language ids. Links are added
 * either in sorted place or at the end, and the tests follow what order, lookup and removal make
 * of them. The runtime switch outlives any one database, so a test that turns it on must turn it
 * off again.
 */
#include "database/Pellucine.h"

#include <gtest/gtest.h>

#include "database/Texts.h"
#include "tests/database/DatabaseTestSupport.h"

using namespace pel_test;

TEST(Pellucine, InstanceNumbersAndLiveCount) {
  // Other tests in the same process create databases too, so numbers and counts are compared
  // relatively, not with fixed values.
  const int32_t live = TPellucine::GetLiveDatabaseCount();
  TTestDatabase a;
  TTestDatabase b;
  EXPECT_EQ(b.GetInstanceNumber(), a.GetInstanceNumber() + 1);
  EXPECT_EQ(TPellucine::GetLiveDatabaseCount(), live + 2);
  EXPECT_EQ(a.GetRevision(), -1);
  EXPECT_EQ(a.GetSchemaVersion(), 0);
  EXPECT_EQ(a.GetDataVersion(), 199);
}

TEST(Pellucine, ResolvesTheGameObject) {
  TTestDatabase db;
  // The link resolves to null until the object exists; a second create then returns the same
  // pointer.
  EXPECT_EQ(db.GetObject(TLink(1, -1)), nullptr);
  TPellucineObject* game = db.CreateGameObject();
  EXPECT_EQ(db.CreateGameObject(), game);
  EXPECT_EQ(game->GetIdLink(), TLink(1, -1));
  EXPECT_EQ(db.GetObject(TLink(1, -1)), game);
  EXPECT_EQ(db.GetObject(TLink(-1, -1)), nullptr);
  EXPECT_EQ(db.GetObject(TLink(2, -1)), nullptr);
}

TEST(Pellucine, LinkTableStaysSorted) {
  TTestDatabase db;
  const TLink holderA(1, 4), holderB(2, 4);
  // Added out of order on purpose: table 2 sorts before table 6, target 3 before target 9, and the
  // two records for target 9 by holder.
  db.AddLink(holderB, TLink(9, 6), 700, true);
  db.AddLink(holderA, TLink(9, 6), 700, true);
  db.AddLink(holderA, TLink(3, 6), 701, true);
  db.AddLink(holderA, TLink(3, 6), 701, true);  // already there
  db.AddLink(holderA, TLink(5, 2), 702, true);
  ASSERT_EQ(db.GetLinkTable().size(), 4u);
  EXPECT_EQ(db.GetLinkTable()[0].to, TLink(5, 2));  // by target table first
  EXPECT_EQ(db.GetLinkTable()[1].to, TLink(3, 6));
  EXPECT_EQ(db.GetLinkTable()[2].from, holderA);
  EXPECT_EQ(db.GetLinkTable()[3].from, holderB);

  std::vector<TLinkRecord> referrers;
  db.GetReferrers(TLink(9, 6), referrers);
  ASSERT_EQ(referrers.size(), 2u);
  EXPECT_EQ(referrers[0].from, holderA);
  EXPECT_EQ(referrers[1].from, holderB);

  EXPECT_TRUE(db.RemoveLink(holderA, TLink(9, 6), 700));
  EXPECT_FALSE(db.RemoveLink(holderA, TLink(9, 6), 700));
  EXPECT_FALSE(db.RemoveLink(holderA, TLink(3, 6), 799));
  EXPECT_EQ(db.GetLinkTable().size(), 3u);
}

TEST(Pellucine, AppendedRecordsDuringALoad) {
  TTestDatabase db;
  db.AddLink(TLink(1, 1), TLink(2, 2), 700, true);
  // Marks one record as sorted. RemoveLink finds nothing beyond that count, so the next record
  // stays out of its reach until the sort.
  db.SetSortedLinkCount(static_cast<int32_t>(db.GetLinkTable().size()));
  db.AddLink(TLink(1, 1), TLink(1, 0), 700, false);  // appended unsorted
  EXPECT_EQ(db.GetLinkTable().back().to, TLink(1, 0));
  EXPECT_FALSE(db.RemoveLink(TLink(1, 1), TLink(1, 0), 700));  // not in the sorted part yet
  db.SortLinkTable();
  db.SetSortedLinkCount(-1);
  EXPECT_EQ(db.GetLinkTable().front().to, TLink(1, 0));
  EXPECT_TRUE(db.RemoveLink(TLink(1, 1), TLink(1, 0), 700));
}

TEST(Pellucine, RuntimeModeKeepsNoLinkTable) {
  TTestDatabase db;
  SetRuntimeModeSwitch(true);
  db.AddLink(TLink(1, 1), TLink(2, 2), 700, true);
  const bool removed = db.RemoveLink(TLink(1, 1), TLink(2, 2), 700);
  // Off again before the table is read, so the empty results show that nothing was stored.
  SetRuntimeModeSwitch(false);
  EXPECT_TRUE(db.GetLinkTable().empty());
  EXPECT_TRUE(removed);
  std::vector<TLinkRecord> referrers;
  db.GetReferrers(TLink(2, 2), referrers);
  EXPECT_TRUE(referrers.empty());
}

// Shutdown puts the database's process-wide state back to its start.
TEST(PellucineGlobals, ReleaseDatabaseGlobalsResetsTheRunTimeSwitchAndTheLanguages) {
  // Moved off their start values first, so the checks can tell a reset from untouched state.
  SetDatabaseRuntimeFlag(true);
  SetCurrentTextLanguageId(3);
  SetSpeechLanguageId(4);
  ReleaseDatabaseGlobals();
  EXPECT_FALSE(GetRuntimeModeSwitch());
  EXPECT_EQ(GetCurrentTextLanguageId(), -1);
  EXPECT_EQ(GetSpeechLanguageId(), -1);
}
