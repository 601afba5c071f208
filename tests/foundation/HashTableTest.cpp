/*
 * These tests check a table from 32-bit keys to values whose bucket count is chosen up front. Keys
 * that share a bucket are chained, so the table can hold far more entries than buckets.
 */
#include "foundation/HashTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(HashTable, InitBucketsGivesAnEmptyTableOfThatManyBuckets) {
  HashTable<int32_t> table;
  table.InitBuckets(1024);
  EXPECT_EQ(table.BucketCount(), 1024u);
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_EQ(table.Find(7), nullptr);
  table.Insert(7, 70);
  table.InitBuckets(16);  // starts again
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_EQ(table.Find(7), nullptr);
}

TEST(HashTable, KeysOfOneBucketChainAndAnExistingKeyIsReplaced) {
  HashTable<std::string> table(1024);
  table.Insert(65, "A");
  // The keys differ by multiples of the bucket count, so 65, 1089 and 2113 are equal modulo 1024.
  // Lookups in such a chain must compare the full key.
  table.Insert(65 + 1024, "A'");
  table.Insert(65 + 2048, "A''");
  table.Insert(65, "a");
  EXPECT_EQ(table.Size(), 3u);
  EXPECT_EQ(*table.Find(65), "a");
  EXPECT_EQ(*table.Find(65 + 1024), "A'");
  EXPECT_EQ(*table.Find(65 + 2048), "A''");
  EXPECT_EQ(table.Find(65 + 3072), nullptr);
  EXPECT_EQ(table.GetOrAdd(0xFFFFFFFFu), "");  // a new key gets an empty value
  EXPECT_EQ(table.Size(), 4u);
}

TEST(HashTable, AValueStaysInPlaceWhileOthersAreAddedAndClearKeepsTheBuckets) {
  HashTable<int32_t> table(8);
  int32_t& first = table.GetOrAdd(3);
  first = 30;
  // Adds 4900 keys to 8 buckets. The reference taken before must stay valid, so entries may not
  // move as chains grow.
  for (uint32_t key = 100; key < 5000; ++key) table.Insert(key, int32_t(key));
  EXPECT_EQ(&first, table.Find(3));
  EXPECT_EQ(first, 30);
  table.Clear();
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_EQ(table.BucketCount(), 8u);
  EXPECT_EQ(table.Find(3), nullptr);
}

}  // namespace
