// The compiler's name tables as the analysis uses them: the bucket of a name,
// whole-key equality past an embedded zero byte, and At inserting an empty
// value.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ossel/ast/Definitions.h"
#include "ossel/ast/NameTable.h"
#include "tests/foundation/CommandOutput.h"

namespace {

using namespace std::string_literals;

// Inserts the name before asking for its bucket, so a table gains an entry for each new name it is
// given; the entry counts checked below depend on that.
uint32_t BucketOf(ClassMap& table, std::string_view name) {
  // Static because the table keeps this pointer after the helper returns. One definition serves
  // all names, since only the bucket is read.
  static ClassDef placeholder;
  table.At(name) = &placeholder;
  return table.Find(name).bucket;
}

}  // namespace

TEST(OsselSemaNames, CoreClassNamesFallInTheirBuckets) {
  ClassMap table;
  EXPECT_EQ(BucketOf(table, "object"), 97u);
  EXPECT_EQ(BucketOf(table, "pobject"), 38u);
  EXPECT_EQ(BucketOf(table, "Array"), 17u);
  EXPECT_EQ(BucketOf(table, "Map"), 45u);
  EXPECT_EQ(BucketOf(table, "\xE9"), 127u);  // a byte above 127 counts as negative
}

TEST(OsselSemaNames, BucketsAgreeWithThePythonReferenceOnAThousandNames) {
  std::istringstream lines(CommandOutput(PythonFixtureCommand("class_name_buckets.py")));
  ClassMap table;
  std::string name;
  uint32_t bucket = 0;
  int compared = 0;
  while (lines >> name >> bucket) {
    EXPECT_EQ(BucketOf(table, name), bucket) << name;
    ++compared;
  }
  // Without this check, empty output from the script would run the loop zero times and pass.
  EXPECT_EQ(compared, 1000);
  EXPECT_EQ(table.Count(), 1000u);
}

TEST(OsselSemaNames, NamesEqualUpToAZeroByteShareABucketAndStayApart) {
  ClassMap table;
  ClassDef first;
  ClassDef second;
  // The s suffix keeps all three characters; read as a plain C string, both keys would end at the
  // zero byte and become "a".
  const std::string ab = "a\0b"s;
  const std::string ac = "a\0c"s;
  table.At(ab) = &first;
  table.At(ac) = &second;
  EXPECT_EQ(table.Count(), 2u);
  EXPECT_EQ(table.Find(ab).bucket, table.Find(ac).bucket);
  EXPECT_EQ(*table.Lookup(ab), &first);
  EXPECT_EQ(*table.Lookup(ac), &second);
  EXPECT_EQ(table.Lookup("a"), nullptr);
}

TEST(OsselSemaNames, AtInsertsAnEmptyValueAndFindMissesLeaveTheTable) {
  ClassMap table;
  EXPECT_EQ(table.Find("Foo").node, nullptr);
  EXPECT_EQ(table.Count(), 0u);
  EXPECT_EQ(table.At("Foo"), nullptr);
  EXPECT_EQ(table.Count(), 1u);
  // Asserted because the next line dereferences the node. A null node means the name is absent,
  // while a null value belongs to an entry that exists.
  ASSERT_NE(table.Find("Foo").node, nullptr);
  EXPECT_EQ(table.Find("Foo").node->value, nullptr);
}
