/*
 * Tests the table that links XML names with numeric ids in both directions, and the hash map type
 * StringIdMap on its own. The name table is shared by the whole process, so names added by one
 * test remain for the next, and tests work from the current count instead of a fixed one. Narrow
 * lookup also accepts 'T' followed by digits as a direct id; wide lookup does not.
 */
#include "foundation/XmlNames.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"

namespace {

class XmlNamesTest : public testing::Test {
 protected:
  // Runs before each test in the fixture; repeating it is harmless because registration takes
  // effect once.
  void SetUp() override { RegisterXMLNames(); }
};

TEST_F(XmlNamesTest, BuiltInNames) {
  struct Case {
    int32_t id;
    const char* name;
  };
  for (const Case& c : {Case{1, "x"}, Case{6, "right"}, Case{22, "rect"}, Case{33, "SaveGame"},
                        Case{38, "ClipboardObjects"}, Case{51, "TranspColor"},
                        Case{56, "ClipboardParentTable"}, Case{58, "Text"}}) {
    EXPECT_STREQ(GetXMLName(c.id), c.name);
    EXPECT_EQ(GetXMLNameId(c.name), c.id) << c.name;
    EXPECT_EQ(GetXMLNameW(c.id), std::u16string(c.name, c.name + std::char_traits<char>::length(c.name)));
  }
  EXPECT_STREQ(GetXMLName(59), "DSunused");
  EXPECT_STREQ(GetXMLName(60), "DSunused");
  EXPECT_STREQ(GetXMLName(99), "DSunused");
  // Several ids share this name, but the lookup by name can return only one of them, 99.
  EXPECT_EQ(GetXMLNameId("DSunused"), 99);
  EXPECT_STREQ(GetXMLName(0), "");
  EXPECT_STREQ(GetXMLName(-3), "");
  EXPECT_STREQ(GetXMLName(911), "");
  EXPECT_EQ(GetXMLNameW(0), u"");
  // A lower bound, because AddXMLNameNeedsTheNextId adds a name that stays registered.
  EXPECT_GE(GetXMLNameCount(), 99);
}

TEST_F(XmlNamesTest, RegistrationHappensOnce) {
  const int32_t count = GetXMLNameCount();
  RegisterXMLNames();
  EXPECT_EQ(GetXMLNameCount(), count);
}

TEST_F(XmlNamesTest, NumberedNames) {
  EXPECT_EQ(GetXMLNameId("T123"), 123);
  EXPECT_EQ(GetXMLNameId("T910"), 910);
  // Leading zeros are allowed; the value counts, not the number of digits.
  EXPECT_EQ(GetXMLNameId("T0100"), 100);
  EXPECT_EQ(GetXMLNameId("T1"), -1);  // too short for the rule, and no name
  EXPECT_EQ(GetXMLNameId("Text"), 58);
  // Refused instead of becoming some other field id.
  EXPECT_EQ(GetXMLNameId("T911"), -1);
  // Too many digits for an integer: the value must be refused, not wrapped into a valid id.
  EXPECT_EQ(GetXMLNameId("T99999999999999999999"), -1);
  EXPECT_EQ(GetXMLNameId("T000"), -1);
  EXPECT_EQ(GetXMLNameId("T12x"), -1);
  EXPECT_EQ(GetXMLNameId("T1-2"), -1);
  // The length bounds the name: "T123" inside a longer text.
  EXPECT_EQ(GetXMLNameId("T12345", 4), 123);
  EXPECT_EQ(GetXMLNameId(nullptr, 0), -1);
  EXPECT_EQ(GetXMLNameId("nosuchname"), -1);
}

TEST_F(XmlNamesTest, WideLookupHasNoNumberRule) {
  EXPECT_EQ(GetXMLNameIdW(u"position"), 8);
  EXPECT_EQ(GetXMLNameIdW(u"T123"), -1);
}

TEST_F(XmlNamesTest, AddXMLNameNeedsTheNextId) {
  const int32_t count = GetXMLNameCount();
  TLogLevelScope level(3);
  TLogCapture capture;
  // Only count + 1 is accepted. Id 5 is taken and count + 2 would leave a hole, and neither
  // refusal may change the table.
  EXPECT_FALSE(AddXMLName("takenId", 5));
  EXPECT_FALSE(AddXMLName("gap", count + 2));
  const std::string log = capture.Text();
  EXPECT_NE(log.find("AddXMLName failed: takenId"), std::string::npos) << log;
  EXPECT_EQ(GetXMLNameCount(), count);
  EXPECT_STREQ(GetXMLName(5), "bottom");
  EXPECT_EQ(GetXMLNameId("takenId"), -1);

  EXPECT_TRUE(AddXMLName("XmlNamesTestName", count + 1, 1));
  EXPECT_EQ(GetXMLNameId("XmlNamesTestName"), count + 1);
  EXPECT_STREQ(GetXMLName(count + 1), "XmlNamesTestName");
}

TEST(StringIdMapTest, ChainsAndOverwrite) {
  // The keys are prefixes of one another, so sharing a chain shows that whole keys are compared,
  // not just their beginnings.
  StringIdMap map(1);  // one bucket: everything in one chain
  map.Insert("a", 1);
  map.Insert("ab", 2);
  map.Insert("abc", 3);
  // Inserting an existing key replaces its id, so the count stays at 3.
  map.Insert("ab", 20);
  EXPECT_EQ(map.GetCount(), 3u);
  int32_t id = 0;
  EXPECT_TRUE(map.Find("ab", id));
  EXPECT_EQ(id, 20);
  EXPECT_TRUE(map.Find("abc", id));
  EXPECT_EQ(id, 3);
  EXPECT_FALSE(map.Find("abcd", id));
  EXPECT_FALSE(map.Find("", id));
}

TEST(StringIdMapTest, HashTakesBytesAsSigned) {
  // h = ((0 + c) * 1025) ^ (>> 6), then the final mix.
  auto expected = [](int32_t c) {
    uint32_t h = uint32_t(c);
    // Multiplying by 1025 equals h + (h << 10); likewise 9 stands for a shift by 3 and 32769 for a
    // shift by 15.
    h *= 1025;
    h ^= h >> 6;
    h *= 9;
    h ^= h >> 11;
    h *= 32769;
    return h;
  };
  EXPECT_EQ(StringIdMap::Hash("A"), expected(65));
  // 0xC3 is 195, and 195 - 256 = -61 is its signed value, whatever the sign of char on the
  // platform.
  EXPECT_EQ(StringIdMap::Hash("\xC3"), expected(int32_t(0xC3) - 256));
  EXPECT_EQ(StringIdMap::Hash(""), 0u);
}

}  // namespace
