#include "ossel/ast/NameTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ossel/ast/TokenNodeMap.h"
#include "tests/foundation/CommandOutput.h"
#include "tests/foundation/LogCapture.h"

namespace {

using namespace std::string_literals;

// The lines "HEXKEY HASH" of tests/fixtures/name_hash_reference.py.
std::vector<std::pair<std::string, uint32_t>> ReferenceHashes() {
  std::vector<std::pair<std::string, uint32_t>> rows;
  std::istringstream lines(CommandOutput(PythonFixtureCommand("name_hash_reference.py")));
  std::string hex;
  uint32_t hash = 0;
  while (lines >> hex >> hash) {
    std::string key;
    if (hex != "-") {
      for (size_t i = 0; i + 1 < hex.size(); i += 2)
        key.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    rows.emplace_back(key, hash);
  }
  return rows;
}

TEST(OsselNameHash, MatchesAnIndependentReference) {
  const auto rows = ReferenceHashes();
  ASSERT_EQ(rows.size(), 200u);
  for (const auto& [key, hash] : rows) EXPECT_EQ(NameHash(key), hash) << "key of " << key.size() << " bytes";
}

TEST(OsselNameHash, EdgeCases) {
  EXPECT_EQ(NameHash(""), 0u);
  // 0xE9 adds -23: the same as hashing the mixing steps from h = -23.
  uint32_t h = static_cast<uint32_t>(-23);
  h += h << 10;
  h ^= h >> 6;
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  EXPECT_EQ(NameHash("\xE9"), h);
  EXPECT_EQ(NameHash("ab\0cd"s), NameHash("ab"));
}

TEST(OsselNameTable, FindAtAndTheEndPosition) {
  NameTable<int> table;
  EXPECT_EQ(table.BucketCount(), 128u);
  const auto miss = table.Find("Foo");
  EXPECT_EQ(miss.bucket, 128u);
  EXPECT_EQ(miss.node, nullptr);
  EXPECT_EQ(miss.table, &table);
  EXPECT_TRUE(miss == table.End());

  table.At("Foo") = 7;
  EXPECT_EQ(table.Count(), 1u);
  const auto hit = table.FindText("Foo");
  ASSERT_NE(hit.node, nullptr);
  EXPECT_EQ(hit.bucket, NameHash("Foo") % 128);
  EXPECT_EQ(hit.node->value, 7);
  EXPECT_EQ(table.At("Foo"), 7);  // an existing key adds nothing
  EXPECT_EQ(table.Count(), 1u);

  table.At("");  // the empty key lives in bucket 0 with the empty value
  EXPECT_EQ(table.Find("").bucket, 0u);
  EXPECT_EQ(table.Find("").node->value, 0);

  ScopeSymbolMap symbols;
  const ScopeSymbol& fresh = symbols.At("x");
  EXPECT_EQ(fresh.definition, nullptr);
  EXPECT_EQ(fresh.node, nullptr);
  EXPECT_EQ(fresh.number, -1);
}

TEST(OsselNameTable, KeysDifferingAfterAZeroShareABucketAndStayApart) {
  NameTable<int> table;
  const std::string a = "ab\0cd"s, b = "ab\0xy"s;
  table.At(a) = 1;
  table.At(b) = 2;
  table.At("ab") = 3;
  EXPECT_EQ(table.Count(), 3u);
  const auto pa = table.Find(a), pb = table.Find(b), pab = table.Find("ab");
  EXPECT_EQ(pa.bucket, pb.bucket);
  EXPECT_EQ(pa.bucket, pab.bucket);
  EXPECT_EQ(pa.node->value, 1);
  EXPECT_EQ(pb.node->value, 2);
  EXPECT_EQ(pab.node->value, 3);
  EXPECT_EQ(table.FindText("ab").node->value, 3);  // a text stops at its zero
  // Chain order is insertion order.
  const auto& chain = table.ChainOf(pa.bucket);
  ASSERT_EQ(chain.size(), 3u);
  EXPECT_EQ(chain[0]->KeyView(), a);
  EXPECT_EQ(chain[1]->KeyView(), b);
  EXPECT_EQ(chain[2]->KeyView(), "ab");
}

TEST(OsselNameTable, EraseUnlinksAndReports) {
  // One bucket: every key in one chain.
  NameTable<int> table(1);
  table.At("first") = 1;
  table.At("second") = 2;
  table.At("third") = 3;
  EXPECT_FALSE(table.Erase("missing"));
  EXPECT_EQ(table.Count(), 3u);
  EXPECT_TRUE(table.Erase("first"));
  EXPECT_EQ(table.ChainOf(0).front()->KeyView(), "second");
  EXPECT_EQ(table.Count(), 2u);
  EXPECT_TRUE(table.Erase("third"));  // the chain's tail
  EXPECT_EQ(table.ChainOf(0).size(), 1u);
  EXPECT_FALSE(table.Erase("first"));
  EXPECT_EQ(table.Find("first").node, nullptr);
  EXPECT_EQ(table.Lookup("second") ? *table.Lookup("second") : 0, 2);
  int visited = 0;
  table.ForEach([&](std::string_view, int value) { visited += value; });
  EXPECT_EQ(visited, 2);
}

// One chain well past the sixteen keys a bucket tags itself, with keys that
// share their first sixteen bytes or differ only in length; erasing from the
// front, the middle and the tagged edge keeps the order and every other key.
TEST(OsselNameTable, LongChainsAndLongKeysKeepOrderThroughErase) {
  NameTable<int> table(1);
  std::vector<std::string> keys;
  for (int i = 0; i < 40; ++i) {
    keys.push_back(i % 2 ? "SharedSixteenPre" + std::to_string(i) : "k" + std::string(static_cast<size_t>(i), 'x'));
  }
  for (int i = 0; i < 40; ++i) table.At(keys[static_cast<size_t>(i)]) = i;
  for (const int gone : {0, 15, 16, 21, 39}) {
    ASSERT_TRUE(table.Erase(keys[static_cast<size_t>(gone)]));
    keys[static_cast<size_t>(gone)].clear();
  }
  EXPECT_EQ(table.Count(), 35u);
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    const std::string& key = keys[static_cast<size_t>(i)];
    if (key.empty()) continue;
    expected.push_back(key);
    const auto hit = table.Find(key);
    ASSERT_NE(hit.node, nullptr) << key;
    EXPECT_EQ(hit.node->value, i) << key;
  }
  std::vector<std::string> order;
  for (const auto* node : table.ChainOf(0)) order.emplace_back(node->KeyView());
  EXPECT_EQ(order, expected);
  EXPECT_EQ(table.Find("SharedSixteenPre").node, nullptr);  // a prefix of stored keys
  EXPECT_EQ(table.Find("SharedSixteenPre8").node, nullptr);
  EXPECT_EQ(table.Find("k" + std::string(38, 'x') + "y").node, nullptr);
  table.At("late") = 99;  // appended behind the rest
  EXPECT_EQ(table.ChainOf(0).back()->KeyView(), "late");
}

TEST(OsselNameTable, NeverGrowsChainsGetLonger) {
  NameTable<int> table;
  for (int i = 0; i < 1000; ++i) table.At("name" + std::to_string(i)) = i;
  EXPECT_EQ(table.BucketCount(), 128u);
  EXPECT_EQ(table.Count(), 1000u);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(table.Find("name" + std::to_string(i)).node->value, i);
  size_t longest = 0;
  for (uint32_t b = 0; b < table.BucketCount(); ++b) {
    longest = std::max(longest, table.ChainOf(b).size());
  }
  EXPECT_GT(longest, 1000u / 128u);
}

// Rounds of inserts and erases against a plain map: every key present is
// found with its value and bucket, every key erased is missed, whatever the
// keys' lengths (short, 16 bytes, long, with zero bytes) and however the
// look-up index has grown and had holes closed.
TEST(OsselNameTable, LookUpsAgreeWithAPlainMapThroughErasesAndGrowth) {
  NameTable<int> table;
  std::map<std::string, int> oracle;
  const auto keyOf = [](int i) {
    switch (i % 4) {
      case 0:
        return "k" + std::to_string(i);
      case 1:
        return "SixteenBytesKey" + std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i);
      case 2:
        return "a\0" + std::to_string(i) + "\0z"s;
      default:
        return std::string(static_cast<size_t>(i % 40), 'q') + std::to_string(i);
    }
  };
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 600; ++i) {
      const std::string key = keyOf(i * 7 + round);
      table.At(key) = i;
      oracle[key] = i;
    }
    int erased = 0;
    for (auto it = oracle.begin(); it != oracle.end();) {
      if (erased++ % 3 == round) {
        ASSERT_TRUE(table.Erase(it->first));
        EXPECT_FALSE(table.Erase(it->first));
        EXPECT_EQ(table.Find(it->first).node, nullptr);
        it = oracle.erase(it);
      } else {
        ++it;
      }
    }
    ASSERT_EQ(table.Count(), oracle.size());
    for (const auto& [key, value] : oracle) {
      const auto hit = table.Find(key);
      ASSERT_NE(hit.node, nullptr) << round << " " << key;
      EXPECT_EQ(hit.node->value, value);
      EXPECT_EQ(hit.bucket, NameHash(key) % table.BucketCount());
    }
    for (int i = 0; i < 600; ++i) EXPECT_EQ(table.Find("missing" + std::to_string(i)).node, nullptr);
  }
  table.Clear();
  EXPECT_EQ(table.Find(keyOf(0)).node, nullptr);
  table.At("again") = 5;
  EXPECT_EQ(table.Lookup("again") ? *table.Lookup("again") : 0, 5);
}

// A scope level is emptied and taken again for every block: emptied keeping
// its room, no key of an earlier round is found again, and the keys of the
// next round are found and kept in insertion order, in short and long
// chains (4 buckets: chains of some 40 keys).
TEST(OsselNameTable, EmptyingKeepingRoomForgetsEveryKey) {
  NameTable<int> table(4);
  for (int round = 0; round < 4; ++round) {
    const int keys = round == 2 ? 3 : 160;  // a round far smaller than the room kept
    std::vector<std::string> added;
    for (int i = 0; i < keys; ++i) {
      added.push_back("r" + std::to_string(round) + (i % 2 ? "-a-key-longer-than-sixteen-" : "-") + std::to_string(i));
      table.At(added.back()) = i;
    }
    ASSERT_EQ(table.Count(), static_cast<uint32_t>(keys));
    for (int i = 0; i < keys; ++i) {
      const int* value = table.Lookup(added[static_cast<size_t>(i)]);
      ASSERT_NE(value, nullptr) << round << " " << i;
      EXPECT_EQ(*value, i);
    }
    for (uint32_t bucket = 0; bucket < table.BucketCount(); ++bucket) {
      int last = -1;
      for (const auto* node : table.ChainOf(bucket)) {
        EXPECT_GT(node->value, last) << "insertion order in bucket " << bucket;
        last = node->value;
      }
    }
    table.ClearKeepingRoom();
    EXPECT_EQ(table.Count(), 0u);
    for (const std::string& key : added) EXPECT_EQ(table.Find(key).node, nullptr) << key;
    for (uint32_t bucket = 0; bucket < table.BucketCount(); ++bucket) EXPECT_TRUE(table.ChainOf(bucket).empty());
  }
  table.At("last") = 1;
  table.Clear();
  EXPECT_EQ(table.Lookup("last"), nullptr);
}

// A small table keeps its nodes in one list until it outgrows it: the
// bucket and chain order it reports, with keys erased and added again, is the
// one the chains have, before and after the keys are spread into them.
TEST(OsselNameTable, ASmallTableReportsTheChainsOrderBeforeAndAfterSpreading) {
  NameTable<int> table(4);
  std::vector<std::string> order;  // surviving keys in insertion order
  const auto expected = [&] {
    std::vector<std::string> keys;
    for (uint32_t bucket = 0; bucket < 4; ++bucket) {
      for (const std::string& key : order) {
        if (NameHash(key) % 4 == bucket) keys.push_back(key);
      }
    }
    return keys;
  };
  const auto check = [&](const char* when) {
    std::vector<std::string> walked;
    table.ForEach([&](std::string_view key, int) { walked.emplace_back(key); });
    EXPECT_EQ(walked, expected()) << when;
    std::vector<std::string> chained;
    for (uint32_t bucket = 0; bucket < 4; ++bucket) {
      for (const auto* node : table.ChainOf(bucket)) chained.emplace_back(node->KeyView());
    }
    EXPECT_EQ(chained, expected()) << when;
    EXPECT_EQ(table.Count(), order.size()) << when;
    for (const std::string& key : order) EXPECT_NE(table.Lookup(key), nullptr) << when << " " << key;
  };
  for (int i = 0; i < 14; ++i) {
    order.push_back("m" + std::to_string(i));
    table.At(order.back()) = i;
  }
  check("listed");
  for (const char* gone : {"m3", "m0", "m13"}) {
    ASSERT_TRUE(table.Erase(gone));
    EXPECT_FALSE(table.Erase(gone));
    EXPECT_EQ(table.Lookup(gone), nullptr);
    order.erase(std::find(order.begin(), order.end(), gone));
  }
  check("listed, after erasing");
  for (const char* back : {"m3", "extra-key-longer-than-sixteen", "x", "y", "z"}) {
    order.push_back(back);
    table.At(back) = 1;
  }
  ASSERT_EQ(order.size(), 16u);
  check("listed, full");
  for (int i = 0; i < 20; ++i) {
    order.push_back("n" + std::to_string(i));
    table.At(order.back()) = i;
  }
  check("spread into the chains");
  ASSERT_TRUE(table.Erase("m5"));
  order.erase(std::find(order.begin(), order.end(), "m5"));
  check("spread, after erasing");

  NameTable<int> scope(4);  // emptied keeping its room while still small
  scope.At("a") = 1;
  scope.At("b") = 2;
  scope.ClearKeepingRoom();
  EXPECT_EQ(scope.Count(), 0u);
  EXPECT_EQ(scope.Lookup("a"), nullptr);
  scope.At("b") = 3;
  EXPECT_EQ(*scope.Lookup("b"), 3);
}

// A listed table tells its keys apart by a one-byte tag of each, then by the
// whole key: over many tables of 16 keys (where some keys share a tag with
// another key or with a missing one) every key is found with its own value
// and every near miss (one byte changed, one byte longer, one shorter) is
// missed, also after erasing and once a cleared table has been spread again.
TEST(OsselNameTable, AListedTableTellsKeysApartBeyondTheirTags) {
  for (int round = 0; round < 300; ++round) {
    NameTable<int> table;
    std::vector<std::string> keys;
    const auto name = [&](int i) { return std::to_string(round * 16 + i).insert(0, 1, 'm'); };
    for (int i = 0; i < 16; ++i) keys.push_back(name(i));
    for (int i = 0; i < 16; ++i) table.At(keys[static_cast<size_t>(i)]) = i + 1;
    const auto check = [&](const char* when) {
      for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].empty()) continue;
        const int* value = table.Lookup(keys[i]);
        ASSERT_NE(value, nullptr) << when << " " << keys[i];
        EXPECT_EQ(*value, static_cast<int>(i) + 1) << when << " " << keys[i];
        std::string changed = keys[i];
        changed.back() = static_cast<char>(changed.back() + 10);
        for (const std::string& miss : {changed, keys[i] + "0", keys[i].substr(0, keys[i].size() - 1)}) {
          const int* other = table.Lookup(miss);
          const auto at = std::find(keys.begin(), keys.end(), miss);
          if (at == keys.end()) {
            EXPECT_EQ(other, nullptr) << when << " " << miss;
          } else {
            ASSERT_NE(other, nullptr) << when << " " << miss;
            EXPECT_EQ(*other, static_cast<int>(at - keys.begin()) + 1) << when << " " << miss;
          }
        }
      }
    };
    check("listed");
    for (const size_t gone : {size_t{0}, size_t{7}, size_t{15}}) {
      ASSERT_TRUE(table.Erase(keys[gone]));
      keys[gone].clear();
    }
    check("listed, after erasing");
    for (int i = 16; i < 20; ++i) {
      keys.push_back(name(i) + 'x');
      table.At(keys.back()) = i + 1;
    }
    check("spread");
    table.Clear();
    for (const std::string& key : keys) EXPECT_EQ(table.Lookup(key), nullptr);
    for (size_t i = 0; i < keys.size(); ++i) {
      if (!keys[i].empty()) table.At(keys[i]) = static_cast<int>(i) + 1;
    }
    check("cleared, spread again");
  }
}

TEST(OsselTypeKindTable, IsKeyedByNumber) {
  TypeKindClassMap kinds;
  EXPECT_EQ(kinds.BucketCount(), 128u);
  ClassDef* const marker = reinterpret_cast<ClassDef*>(&kinds);
  kinds.Insert(static_cast<uint32_t>(ETypeKind::String), marker);
  EXPECT_EQ(*kinds.Find(11), marker);
  EXPECT_EQ(kinds.Find(12), nullptr);
}

VarNode* FakeNode(uintptr_t n) { return reinterpret_cast<VarNode*>(n * 16); }

TEST(OsselTokenNodeMap, GrowsTo67Then137) {
  TokenNodeMap map;
  EXPECT_EQ(map.BucketCount(), 31u);
  for (int32_t key = 0; key < 31; ++key) ASSERT_TRUE(map.Set(key, FakeNode(key + 1)));
  EXPECT_EQ(map.BucketCount(), 31u);  // every bucket filled, none chained
  EXPECT_EQ(map.PoolEntriesUsed(), 0u);
  ASSERT_TRUE(map.Set(31, FakeNode(32)));  // bucket 0 is occupied and the count has reached 31
  EXPECT_EQ(map.BucketCount(), 67u);
  for (int32_t key = 32; key < 67; ++key) ASSERT_TRUE(map.Set(key, FakeNode(key + 1)));
  EXPECT_EQ(map.BucketCount(), 67u);
  ASSERT_TRUE(map.Set(67, FakeNode(68)));
  EXPECT_EQ(map.BucketCount(), 137u);
  EXPECT_EQ(map.Count(), 68u);
  for (int32_t key = 0; key < 68; ++key) EXPECT_EQ(map.Find(key), FakeNode(key + 1)) << key;
  EXPECT_EQ(map.Find(68), nullptr);
}

TEST(OsselTokenNodeMap, ASecondSetReplacesTheNode) {
  TokenNodeMap map;
  ASSERT_TRUE(map.Set(5, FakeNode(1)));
  ASSERT_TRUE(map.Set(36, FakeNode(2)));  // 36 % 31 == 5: chained behind the head
  ASSERT_TRUE(map.Set(36, FakeNode(3)));
  ASSERT_TRUE(map.Set(5, FakeNode(4)));
  EXPECT_EQ(map.Count(), 2u);
  EXPECT_EQ(map.Find(5), FakeNode(4));
  EXPECT_EQ(map.Find(36), FakeNode(3));
  EXPECT_EQ(map.PoolEntriesUsed(), 1u);
  // A negative key hashes sign-extended, as an unsigned 64-bit number.
  ASSERT_TRUE(map.Set(-1, FakeNode(5)));
  EXPECT_EQ(map.Find(-1), FakeNode(5));
}

TEST(OsselTokenNodeMap, ChainedEntriesComeFromDoublingPoolBlocks) {
  TokenNodeMap map;
  ASSERT_TRUE(map.Rehash(1000));
  // 999 keys of one bucket: one head and 998 entries behind it, and the
  // count never reaches the bucket count, so the map does not grow.
  for (int32_t key = 0; key < 999; ++key) ASSERT_TRUE(map.Set(key * 1000, FakeNode(key + 1)));
  EXPECT_EQ(map.BucketCount(), 1000u);
  EXPECT_EQ(map.PoolEntriesUsed(), 998u);
  EXPECT_EQ(map.PoolBlockLengths(), (std::vector<uint32_t>{32, 64, 128, 256, 512, 1024}));
  for (int32_t key = 0; key < 999; ++key) ASSERT_EQ(map.Find(key * 1000), FakeNode(key + 1));
  // Growth moves them all into a fresh pool.
  ASSERT_TRUE(map.Set(999000, FakeNode(1000)));
  ASSERT_TRUE(map.Set(1000000, FakeNode(1001)));
  EXPECT_EQ(map.BucketCount(), 2003u);  // 2001 = 3 x 23 x 29
  for (int32_t key = 0; key <= 1000; ++key) ASSERT_EQ(map.Find(key * 1000), FakeNode(key + 1));
}

TEST(OsselTokenNodeMap, RehashRefusesZeroBucketsAndKeepsTheMap) {
  TLogCapture log(0);
  TokenNodeMap map;
  ASSERT_TRUE(map.Set(1, FakeNode(1)));
  EXPECT_FALSE(map.Rehash(0));
  EXPECT_TRUE(log.Contains("capacity must be at least 1."));
  EXPECT_EQ(map.BucketCount(), 31u);
  EXPECT_EQ(map.Find(1), FakeNode(1));
  ASSERT_TRUE(map.Rehash(7));
  EXPECT_EQ(map.Find(1), FakeNode(1));
}

}  // namespace
