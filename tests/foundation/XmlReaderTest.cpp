#include "foundation/XmlReader.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "foundation/XmlNames.h"

#include "tests/foundation/LogCapture.h"
#include "tests/foundation/XmlParseReference.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/foundation/CommaLocale.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

bool Bool(const char* s) { return ParseXMLBool(s, s + std::strlen(s)); }
float Float(const char* s) { return ParseXMLFloat(s, s + std::strlen(s)); }
int32_t Int(const char* s) { return ParseXMLInt(s, s + std::strlen(s)); }

TEST(XmlReaderTest, BoolValues) {
  EXPECT_TRUE(Bool("T"));
  EXPECT_TRUE(Bool("t"));
  for (const char* no : {"F", "", "true", "1", "T ", "TT"}) EXPECT_FALSE(Bool(no)) << no;
  EXPECT_FALSE(ParseXMLBool(nullptr, nullptr));
}

TEST(XmlReaderTest, NumberValues) {
  EXPECT_FLOAT_EQ(Float("1.5"), 1.5f);
  EXPECT_FLOAT_EQ(Float("  -2.25xyz"), -2.25f);
  EXPECT_FLOAT_EQ(Float("abc"), 0.0f);
  EXPECT_FLOAT_EQ(Float("1e3"), 1000.0f);
  EXPECT_EQ(Int("42"), 42);
  EXPECT_EQ(Int(" -17abc"), -17);
  EXPECT_EQ(Int("+5"), 5);
  EXPECT_EQ(Int("x"), 0);
  EXPECT_EQ(Int("-2147483648"), INT32_MIN);
  // A colour written as its unsigned 32 bits reads back as the same bits.
  EXPECT_EQ(uint32_t(Int("4278255360")), 0xFF00FF00u);
  EXPECT_EQ(Int("99999999999999999999"), -1);  // LONG_MAX's low 32 bits, as atoi
  // The range bounds the number, not a terminator.
  const char* digits = "12345";
  EXPECT_EQ(ParseXMLInt(digits, digits + 2), 12);
  EXPECT_FLOAT_EQ(ParseXMLFloat(digits, digits + 3), 123.0f);
  const std::string longText = std::string(100, ' ') + "7.5";
  EXPECT_FLOAT_EQ(ParseXMLFloat(longText.data(), longText.data() + longText.size()), 7.5f);
}

// Plain decimals take a short way; every one must read as strtod reads it,
// to the bit (a fixed seed; the forms near the short way's limits too).
TEST(XmlReaderTest, PlainDecimalsReadAsStrtodReadsThem) {
  const auto expectSame = [](const std::string& text) {
    const float expected = float(std::strtod(text.c_str(), nullptr));
    const float got = ParseXMLFloat(text.data(), text.data() + text.size());
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << text;
  };
  for (const char* text : {"1.000000", "-0", "+7", "5.", ".5", "-.25", "0.1", "123456789012345",
                           "1234567890123456", "0.000000000000001", "999999999999999.", "16777217",
                           "3.4028235677973366e38", "1..5", "-", "+.", "1.5x", " 1.5"})
    expectSame(text);
  std::mt19937 random(39);
  for (int i = 0; i < 20000; ++i) {
    std::string text = random() % 4 == 0 ? "-" : "";
    const int digits = 1 + int(random() % 17);
    const int point = int(random() % (digits + 2));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += char('0' + random() % 10);
    }
    expectSame(text);
  }
}

TEST(XmlReaderTest, FloatsIgnoreTheProcessLocale) {
  CommaLocale comma;
  if (!comma.IsActive()) GTEST_SKIP() << "no locale with a decimal comma available";
  EXPECT_FLOAT_EQ(Float("3.25"), 3.25f);
  EXPECT_FLOAT_EQ(Float("3,25"), 3.0f);
}

TEST(XmlReaderTest, TextAndPathValues) {
  const char* text = "caf\xC3\xA9";
  EXPECT_EQ(ParseXMLText(text, text + 5), u"caf\u00e9");
  const char* path = "a/b\\\\c//d";
  EXPECT_EQ(ParseXMLPath(path, path + std::strlen(path)), u"a\\b\\c\\d");
}

TEST(XmlReaderTest, ParsesBomBlanksAndElement) {
  TTestTempDir dir;
  const std::string path = dir / "bom.xml";
  WriteBytes(path, "\xEF\xBB\xBF \r\n\t<a/>");
  auto document = LoadXMLDocument(path);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->FirstChild().GetName(), "a");
}

TEST(XmlReaderTest, ParseErrorHasMessageAndPosition) {
  TTestTempDir dir;
  const std::string path = dir / "junk.xml";
  WriteBytes(path, "junk<a/>");
  TXMLParseError error;
  TLogLevelScope level(3);
  TLogCapture capture;
  auto document = LoadXMLDocument(path, &error);
  const std::string log = capture.Text();
  EXPECT_EQ(document, nullptr);
  EXPECT_EQ(error.message, "expected <");
  EXPECT_EQ(error.offset, 0);
  EXPECT_NE(log.find("Failed to parse XML file"), std::string::npos) << log;

  TXMLParseError inner;
  EXPECT_EQ(TXMLDocument::Parse("<a><b></a>", &inner), nullptr);
  EXPECT_FALSE(inner.message.empty());
  EXPECT_GT(inner.offset, 0);
}

TEST(XmlReaderTest, MissingFileGivesNull) {
  EXPECT_EQ(LoadXMLDocument(std::string(PEL_TEST_BINARY_DIR) + "/no/such/file.xml"), nullptr);
}

TEST(XmlReaderTest, EngineSeparatorsInPath) {
  TTestTempDir dir;
  const std::string path = dir / "sep.xml";
  WriteBytes(path, "<r/>");
  std::string enginePath = path;
  for (char& c : enginePath) {
    if (c == '/') c = '\\';
  }
  EXPECT_NE(LoadXMLDocument(enginePath), nullptr);
}

TEST(XmlReaderTest, WalksNodesAndAttributes) {
  RegisterXMLNames();
  auto document = TXMLDocument::Parse(
      "<?xml version=\"1.0\"?>\r\n<root>\r\n\t<rect top=\"5\" left=\"-3\" path=\"a&amp;b\"/>\r\n"
      "\tsome text\r\n\t<point x=\"1\" y=\"2\"/>\r\n\t<T123 value=\"T\"/>\r\n</root>");
  ASSERT_NE(document, nullptr);
  const TXMLNode root = document->FirstChild("root");
  ASSERT_TRUE(root);
  EXPECT_FALSE(document->FirstChild("other"));

  TXMLNode rect = root.FirstChild();
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect.GetNameId(), eXMLName_rect);
  TXMLAttribute a = rect.FirstAttribute();
  EXPECT_EQ(a.GetNameId(), eXMLName_top);
  EXPECT_EQ(a.AsInt(), 5);
  a = a.Next();
  EXPECT_EQ(a.GetName(), "left");
  EXPECT_EQ(a.AsInt(), -3);
  EXPECT_EQ(rect.FindAttribute("path").AsText(), u"a&b");
  EXPECT_FALSE(rect.FindAttribute("missing"));
  EXPECT_FALSE(a.Next().Next());

  // Text pieces between elements are skipped by the element walk.
  const TXMLNode point = rect.NextSibling();
  EXPECT_EQ(point.GetName(), "point");
  EXPECT_EQ(point.FindAttribute("y").AsInt(), 2);
  const TXMLNode numbered = point.NextSibling();
  EXPECT_EQ(numbered.GetNameId(), 123);
  EXPECT_TRUE(numbered.FindAttribute("value").AsBool());
  EXPECT_FALSE(numbered.NextSibling());
  EXPECT_EQ(root.FirstChild("point").GetName(), "point");
  EXPECT_EQ(rect.NextSibling("T123").GetNameId(), 123);

  // Null nodes answer empty values.
  const TXMLNode none;
  EXPECT_EQ(none.GetName(), "");
  EXPECT_FALSE(none.FirstChild());
  EXPECT_FALSE(none.FirstAttribute());
}

// The check and the parse in two steps answer as ParseInPlace does.
TEST(XmlReaderTest, CheckedTextParsesAsParseInPlace) {
  std::string deep;
  for (int i = 0; i < 1001; ++i) deep += "<a>";
  TXMLCheckedText checked;
  TXMLParseError error;
  EXPECT_FALSE(TXMLDocument::CheckText(deep.data(), deep.size(), checked, &error));
  EXPECT_EQ(error.message, "elements nested too deeply");
  EXPECT_EQ(error.offset, 3000);
  EXPECT_NE(TXMLDocument::ParseInPlace(checked), nullptr);  // nothing checked: the empty text

  std::string text = "<r><e/></r>";
  ASSERT_TRUE(TXMLDocument::CheckText(text.data(), text.size(), checked));
  auto document = TXMLDocument::ParseInPlace(checked);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->FirstChild().FirstChild().GetName(), "e");
  std::string broken = "<r><e></r";
  ASSERT_TRUE(TXMLDocument::CheckText(broken.data(), broken.size(), checked));
  EXPECT_EQ(TXMLDocument::ParseInPlace(checked, &error), nullptr);
  EXPECT_FALSE(error.message.empty());
}

// The one-call list gives what the attribute walk gives: order, names,
// values (entities translated), name ids with the "T<number>" rule and -1
// for unknown names; it is emptied first.
TEST(XmlReaderTest, AttributeListMatchesTheAttributeWalk) {
  RegisterXMLNames();
  auto document = TXMLDocument::Parse("<r><e top=\"5\" T44=\"a&amp;b\" unknownName=\"\" x=\"1\" x=\"2\"/><f/></r>");
  ASSERT_NE(document, nullptr);
  const TXMLNode e = document->FirstChild().FirstChild();
  TXMLAttributeList list(3);
  e.GetAttributes(list);
  ASSERT_EQ(list.size(), 5u);
  size_t i = 0;
  for (TXMLAttribute a = e.FirstAttribute(); a; a = a.Next(), ++i) {
    EXPECT_EQ(list[i].nameId, a.GetNameId()) << i;
    EXPECT_EQ(list[i].name, a.GetName()) << i;
    EXPECT_EQ(list[i].value, a.GetValue()) << i;
  }
  EXPECT_EQ(list[0].nameId, eXMLName_top);
  EXPECT_EQ(list[1].nameId, eXMLName_value);
  EXPECT_EQ(list[1].value, "a&b");
  EXPECT_EQ(list[2].nameId, -1);
  e.NextSibling().GetAttributes(list);
  EXPECT_TRUE(list.empty());
  TXMLNode().GetAttributes(list);
  EXPECT_TRUE(list.empty());

  // A list already filled serves as hints only: names that differ from the
  // ones at their places, are shorter or longer, or differ in the last byte
  // of a long name still get their own ids.
  auto kinds = TXMLDocument::Parse(
      "<r><a top=\"1\" left=\"2\" lastModified=\"3\"/><a left=\"4\" top=\"5\" lastModifiee=\"6\" x=\"7\"/>"
      "<a lef=\"8\" topp=\"9\"/><a top=\"1\" left=\"2\" lastModified=\"3\"/></r>");
  ASSERT_NE(kinds, nullptr);
  for (TXMLNode a = kinds->FirstChild().FirstChild(); a; a = a.NextSibling()) {
    a.GetAttributes(list);
    size_t n = 0;
    for (TXMLAttribute attribute = a.FirstAttribute(); attribute; attribute = attribute.Next(), ++n) {
      ASSERT_LT(n, list.size());
      EXPECT_EQ(list[n].nameId, attribute.GetNameId()) << attribute.GetName();
      EXPECT_EQ(list[n].name, attribute.GetName());
      EXPECT_EQ(list[n].value, attribute.GetValue());
    }
    EXPECT_EQ(list.size(), n);
  }
}

// Every element from `first` on, with its siblings and everything below:
// the ids the parse recorded are the lookups' answers, and the attribute
// view lists what the attribute walk lists.
void ExpectParsedIdsLookedUp(TXMLNode first) {
  for (TXMLNode e = first; e; e = e.NextSibling()) {
    SCOPED_TRACE(std::string(e.GetName()));
    EXPECT_EQ(e.ParsedNameId(), e.GetNameId());
    const TXMLAttributes attributes = e.Attributes();
    TXMLAttribute a = e.FirstAttribute();
    size_t n = 0;
    for (const TXMLAttributeEntry& entry : attributes) {
      ASSERT_TRUE(a) << n;
      EXPECT_EQ(entry.nameId, a.GetNameId()) << a.GetName();
      EXPECT_EQ(entry.name, a.GetName());
      EXPECT_EQ(entry.value, a.GetValue());
      EXPECT_EQ(attributes[n].name.data(), entry.name.data());
      a = a.Next();
      ++n;
    }
    EXPECT_FALSE(a);
    EXPECT_EQ(attributes.size(), n);
    ExpectParsedIdsLookedUp(e.FirstChild());
  }
}

// The parse records name ids through hints (the previous sibling's name,
// the names at their places in the last element of the same name, the
// names met last): names that come close to a hint get their own ids, in
// the in-place parse and in one or two pieces of the unchanged one.
TEST(XmlReaderTest, ParsedNameIdsAreTheLookedUpIds) {
  RegisterXMLNames();
  const char* cases[] = {
      // siblings one byte, or one byte of length, away from the one before
      "<r><top/><tor/><to/><topp/><top/><T44/><T45/><T4/><T911/><T0/><T12a/><x/><y/><x/></r>",
      // attributes that leave the places of the last element of their name
      R"(<r><a top="1" left="2" lastModified="3"/><a left="4" top="5" lastModifiee="6" x="7"/>)"
      R"(<a lef="8" topp="9"/><a top="1" left="2" lastModified="3"/><b top="1"/><a/></r>)",
      // long names with the same last eight bytes; unknown and known parents
      R"(<r><ClipboardParentTable XlipboardParentTable="1" ClipboardParentTable="2"/>)"
      R"(<XlipboardParentTable ClipboardParentTable="3"/><ClipboardParentTable/>)"
      R"(<unknown><x x="1" y="2"/></unknown><Link><x y="3" x="4"/></Link></r>)",
      // values with entities, names of elements that hold text
      R"(<r><text a="&lt;&amp;" text="&#65;">v&amp;w<int/>z</text><text text="b"/></r>)",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    const std::string text = c;
    auto inPlace = TXMLDocument::Parse(text);
    ASSERT_NE(inPlace, nullptr);
    ExpectParsedIdsLookedUp(inPlace->FirstChild());
    // Padding puts the split inside the elements.
    for (const std::string& sized : {text, std::string(text.size(), ' ') + text}) {
      for (const size_t pieceSize : {TXMLDocument::kParsedInPieces, size_t(0)}) {
        auto unchanged = TXMLDocument::ParseUnchanged(sized.data(), sized.size(), pieceSize);
        ASSERT_NE(unchanged, nullptr);
        ExpectParsedIdsLookedUp(unchanged->FirstChild());
      }
    }
  }
  EXPECT_EQ(TXMLNode().ParsedNameId(), -1);
  EXPECT_TRUE(TXMLNode().Attributes().empty());
}

// A name added to the table after the parse: the recorded ids are the old
// table's until UpdateNameIds, then the table's, at every level.
TEST(XmlReaderTest, UpdateNameIdsTakesNamesAddedAfterTheParse) {
  RegisterXMLNames();
  auto document = TXMLDocument::Parse(
      R"(<XmlReaderTestLate XmlReaderTestLate="1"><a><XmlReaderTestLate top="2" XmlReaderTestLate="3"/></a>)"
      "</XmlReaderTestLate><XmlReaderTestLate/>");
  ASSERT_NE(document, nullptr);
  const TXMLNode root = document->FirstChild();
  EXPECT_EQ(root.ParsedNameId(), -1);
  const int32_t id = GetXMLNameCount() + 1;
  ASSERT_TRUE(AddXMLName("XmlReaderTestLate", id));
  EXPECT_EQ(root.ParsedNameId(), -1);
  document->UpdateNameIds();
  EXPECT_EQ(root.ParsedNameId(), id);
  EXPECT_EQ(root.Attributes()[0].nameId, id);
  const TXMLNode inner = root.FirstChild().FirstChild();
  EXPECT_EQ(inner.ParsedNameId(), id);
  EXPECT_EQ(inner.Attributes()[0].nameId, eXMLName_top);
  EXPECT_EQ(inner.Attributes()[1].nameId, id);
  EXPECT_EQ(root.NextSibling().ParsedNameId(), id);
  ExpectParsedIdsLookedUp(root);
}

TEST(XmlReaderTest, DeepNestingIsRefusedNotOverflowed) {
  std::string deep;
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  TXMLParseError error;
  EXPECT_EQ(TXMLDocument::Parse(deep, &error), nullptr);
  EXPECT_EQ(error.message, "elements nested too deeply");
  EXPECT_EQ(error.offset, 3000);

  // Empty elements, comments and quoted ">" do not add depth.
  std::string flat = "<r>";
  for (int i = 0; i < 5000; ++i) flat += "<e v=\"/>\" w='>'/><!-- <x> --><![CDATA[<y>]]>";
  flat += "</r>";
  EXPECT_NE(TXMLDocument::Parse(flat), nullptr);
  std::string nested;
  for (int i = 0; i < 500; ++i) nested += "<a k=\"1\">";
  for (int i = 0; i < 500; ++i) nested += "</a>";
  EXPECT_NE(TXMLDocument::Parse(nested), nullptr);

  // A quote in a name is a name's byte to the parser, but opens a value to
  // the check, which then misses the depth after it: the parse refuses it at
  // the same place, whole or in pieces.
  std::string hidden = "<r><\">";
  for (int i = 0; i < 200000; ++i) hidden += "<a>";
  EXPECT_EQ(TXMLDocument::Parse(hidden, &error), nullptr);
  EXPECT_EQ(error.message, "elements nested too deeply");
  EXPECT_EQ(error.offset, 3000);
  EXPECT_EQ(TXMLDocument::ParseUnchanged(hidden.data(), hidden.size()), nullptr);
  EXPECT_EQ(TXMLDocument::ParseUnchanged(hidden.data(), hidden.size(), 0), nullptr);
}

// The parse answers for the nesting check only where no name holds a quote:
// a quote in an element's or an attribute's name (its first byte, a later
// one, one past the first 16 bytes) takes the check's scan into a value up
// to the next quote, past an end tag, so that the check counts 1,001 levels
// of a text two deep and refuses it, while the parse accepts it. Without
// quotes in names the parse's answer is given, and the check agrees.
TEST(XmlReaderTest, QuotesInNamesLeaveTheNestingCheckToRun) {
  const std::string longName(20, 'q');
  const struct {
    std::string repeated;
    bool misleads;
  } cases[] = {
      {"<a><q'/></a><q'/>", true},
      {"<a><'q/></a><'q/>", true},
      {"<a><" + longName + "\"" + longName + "/></a><" + longName + "\"" + longName + "/>", true},
      {"<a><q 'b='1'/></a><q 'b='1'/>", true},
      {"<a><q b'='1'/></a><q b'='1'/>", true},
      {"<a><q b\"=\"1\"/></a><q " + longName + "\"b=\"1\"/>", true},
      {"<a><q b='\"'/></a><q b=\"'\"/>", false},
      {"<a>'\"</a><q/>", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.repeated);
    std::string text = "<r>";
    for (int i = 0; i < 1001; ++i) text += c.repeated;
    text += "</r>";
    // Also where the second piece of two parses all of it (the split, past
    // the middle, comes right after "<r>").
    for (const std::string& sized : {text, std::string(text.size(), ' ') + text}) {
      for (const size_t pieceSize : {TXMLDocument::kParsedInPieces, size_t(0)}) {
        bool checkPassed = !c.misleads;
        EXPECT_NE(TXMLDocument::ParseUnchanged(sized.data(), sized.size(), pieceSize, &checkPassed), nullptr);
        EXPECT_EQ(checkPassed, !c.misleads);
      }
      std::string checkedText = sized;
      TXMLCheckedText checked;
      EXPECT_EQ(TXMLDocument::CheckText(checkedText.data(), checkedText.size(), checked), !c.misleads);
    }
    EXPECT_EQ(xmltest::CompareWithRapidxml(text), "");
  }
  bool checkPassed = true;
  EXPECT_EQ(TXMLDocument::ParseUnchanged("<a>", 3, TXMLDocument::kParsedInPieces, &checkPassed), nullptr);
  EXPECT_FALSE(checkPassed);
}

// The parser passes over a document type's internal subset whole: closing
// tags written in there must not buy depth for the elements after it (they
// did, and 200000 real levels overflowed the stack), nor tags in there cost
// any.
TEST(XmlReaderTest, DocumentTypeSubsetNeitherBuysNorCostsDepth) {
  std::string subset;
  for (int i = 0; i < 200000; ++i) subset += "</x>";
  std::string deep = "<!DOCTYPE d [" + subset + "]>";
  for (int i = 0; i < 200000; ++i) deep += "<a>";
  TXMLParseError error;
  EXPECT_EQ(TXMLDocument::Parse(deep, &error), nullptr);
  EXPECT_EQ(error.message, "elements nested too deeply");
  // Also inside an element, where the parser accepts a document type too.
  std::string inner = "<r><!DOCTYPE d [" + subset + "]>";
  for (int i = 0; i < 200000; ++i) inner += "<a>";
  EXPECT_EQ(TXMLDocument::Parse(inner, &error), nullptr);
  EXPECT_EQ(error.message, "elements nested too deeply");

  std::string opened;
  for (int i = 0; i < 2000; ++i) opened += "<x>";
  EXPECT_NE(TXMLDocument::Parse("<!DOCTYPE d [<!ELEMENT r ANY>" + opened + "[]]><r/>"), nullptr);
}

TEST(XmlReaderTest, ParseInPlaceUsesCallerText) {
  char text[] = "<a>hello</a>";
  auto document = TXMLDocument::ParseInPlace(text);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->FirstChild().GetValue(), "hello");
  EXPECT_NE(TXMLDocument::ParseInPlace(nullptr), nullptr);  // empty text: empty document
}

// With the length given, a zero byte inside the text still ends it for the
// nesting check as for the parser: what lies beyond neither counts nor
// hides anything before it. Cut both in a full 64-byte stretch of text and
// in the last short one.
TEST(XmlReaderTest, ParseInPlaceWithLengthEndsAtAZeroByte) {
  std::string deep;
  for (int i = 0; i < 2000; ++i) deep += "<a>";
  for (const size_t lead : {size_t(0), size_t(100)}) {
    std::string text = "<r>" + std::string(lead, ' ') + "</r>";
    text += std::string(1, '\0') + deep;
    auto document = TXMLDocument::ParseInPlace(text.data(), text.size());
    ASSERT_NE(document, nullptr) << lead;
    EXPECT_EQ(document->FirstChild().GetName(), "r");

    std::string refused = deep.substr(0, 3 * 1001) + text;
    TXMLParseError error;
    EXPECT_EQ(TXMLDocument::ParseInPlace(refused.data(), refused.size(), &error), nullptr);
    EXPECT_EQ(error.message, "elements nested too deeply");
    EXPECT_EQ(error.offset, 3000);
  }
}

// The parser is held against rapidxml's parse, which the files were written
// for, on every construct and every way to break one, and on damaged copies
// of a document that holds them all (bytes replaced by markup, the text cut):
// both accept or refuse alike, leave the same bytes in the text and give the
// same elements, values and attributes.
TEST(XmlReaderTest, ParsesAsRapidxmlDoes) {
  const std::string longName(40, 'n'), longValue(37, 'v');
  const std::vector<std::string> cases = {
      "<a b='1' c=\"2\"/>", "<a\tb = '1'\n/>", "<a b= '1' c =\"2\" d=\t'3'/>",
      "<a b='1'c='2'/>", "<a b c='1'/>", "<a b!='1'/>",
      "<a" + longName + " " + longName + "='" + longValue + "&amp;" + longValue + "'/>",
      "<a v=\"&amp;&apos;&quot;&lt;&gt;&#65;&#x42;&#1a;&#x10FFFF;&#xE9;&#2048;&unknown; &#;&\"/>",
      "<a v='&#x110000;'/>", "<a v='&#65'/>", "<a>&#99999999999999999999999;</a>", "<a>x&#65</a>",
      "<a> text &amp; more <b/> second</a>", "<a>&#0;<b/>then</a>", "<a>&#0;</a>", "<a><![CDATA[x]]>y</a>",
      "<a><![CDATA[x]></a>", "<a><!-- c --></a>", "<a><!-- c -></a>", "<?xml version='1.0'?><a/>",
      "<?xmlfoo?><a/>", "<?pi x", "<!DOCTYPE d [<!ELEMENT a [x]>]><a/>", "<!DOCTYPE d [", "<!DOCTYPE d",
      "<!foo><a/>", "<!-x><a/>", "<!foo", "<a", "<a b", "<a b=", "<a b='", "<a b='1", "<a>", "<a></a",
      "<a></a x>", "<a></b>", "<a></a  >", "</a>", "<>", "< a/>", "<a/ >", "<a/", "x<a/>", "<a/>x",
      "\xEF\xBB\xBF<a/>", "\xEF\xBB<a/>", "<a\x01" "b/>", "<a!b c='1'/>", "<a?/>", "<a><b><c/></b><d/></a><e/>",
      "", "   ", "<a>\r\n\t<b k='v'/>\r\n</a>", "<a b='x\"y' c=\"x'y\"/>", "<a b='1'>", "<a b='1'/",
      "<a b='" + longValue + "'", "<a" + longName, "<" + longName + "/>"};
  for (const std::string& text : cases) EXPECT_EQ(xmltest::CompareWithRapidxml(text), "") << text;

  std::string seed = "\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<!DOCTYPE d [<!ELEMENT x ANY>]>\r\n<root a=\"1\" b='two'>";
  for (int i = 0; i < 8; ++i) {
    seed += "\r\n\t<Object name=\"Object " + std::to_string(i) + " &amp; more\" id='" + std::to_string(i) +
            "'>text &#x41;&lt;<!-- note --><![CDATA[raw]]><point x=\"0\" y=\"&#1" + std::to_string(i) +
            ";\"/><?pi data?></Object>";
  }
  seed += "\r\n</root>\r\n";
  const std::string pieces[] = {"<", ">", "/", "'", "\"", "=", "&", "&#", ";", "!", "?", "-->", "]]>", "[", "]",
                                " ", "\n", std::string(1, '\0'), "x", "<a>", "</", "&#x1F;"};
  std::mt19937 random(77);
  for (int round = 0; round < 4000; ++round) {
    std::string text = seed;
    for (int edits = 1 + int(random() % 3); edits > 0; --edits) {
      const size_t at = random() % text.size();
      const std::string& piece = pieces[random() % std::size(pieces)];
      text.replace(at, random() % 3, piece);
    }
    if (random() % 4 == 0) text.resize(random() % text.size());
    ASSERT_EQ(xmltest::CompareWithRapidxml(text), "") << round << ": " << text;
  }
}

// Blanks between elements, inside tags and at the end of the text, in runs
// of every length up to past two blocks of 16 bytes, of mixed blanks, ended
// by a tag, by bytes that are no blanks here (\v, \f) or by the end.
TEST(XmlReaderTest, BlankRunsOfEveryLength) {
  const char kBlanks[] = {' ', '\t', '\r', '\n'};
  for (size_t length = 0; length <= 40; ++length) {
    std::string run;
    for (size_t i = 0; i < length; ++i) run += kBlanks[(i * 3 + length) % 4];
    const std::string cases[] = {
        "<a>" + run + "<b/>" + run + "</a>" + run,
        "<a>" + run + "\v<b/>" + run + "\f</a>",
        "<a" + run + "b='1'" + run + "c=\"2\"" + run + "/>" + run + "<d" + run + "/>",
        "<a>" + run + "<b>" + run + "</b" + run + ">" + run,
        "<a>" + run,
    };
    for (const std::string& text : cases) EXPECT_EQ(xmltest::CompareWithRapidxml(text), "") << length << ": " << text;
  }
}

// Texts of a megabyte and more are parsed in pieces on two threads: these
// in two, the second from a guessed place past the middle (and in as many
// as there are places for the smallest piece size). Each case puts
// something else at the middle: the guess inside a comment and inside a value, text
// in the elements the pieces meet in (the first piece's text begins with a
// zero byte or not), elements closing past it up to the top level and
// beyond, a break in the second piece and one at the very end.
TEST(XmlParseInPiecesTest, LargeTextsParseAsInOnePiece) {
  const auto objects = [](int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
      text += "\r\n\t\t<Object name=\"Object " + std::to_string(i) + "\" id='" + std::to_string(i) +
              "'><point x=\"1\" y=\"2\"/></Object>";
    return text;
  };
  const std::string half = objects(12000);  // about 700 KB
  const std::vector<std::string> cases = {
      "<root><Objects>" + half + half + "</Objects></root>",
      "<root><Objects>" + half + "<!-- > <a> > <b/> -->" + half + "</Objects></root>",
      "<root><Objects>" + half + "<v k='> <a> > <b/>'/>" + half + "</Objects></root>",
      "<root>lead" + half + half + "tail</root>",
      "<root>&#0;" + half + half + "tail</root>",
      "<root><Objects>" + half + half + "</Objects>tail</root>",
      "<root><a><b><Objects>" + half + "</Objects></b></a>" + half + "</root><after/>",
      "<root><Objects>" + half + "</Objects></root><top/>" + half,
      "<root><Objects>" + half + half + "</Objects></root></stray>",
      "<root><Objects>" + half + "</Objects></root>" + half + "text",
      "<root><Objects>" + half + half + "<broken x=1/></Objects></root>",
      "<root><Objects>" + half + half + "</Objects></root",
      "<root><Objects>" + half + half + "</Objects>",
  };
  for (const std::string& text : cases) {
    ASSERT_GE(text.size(), TXMLDocument::kParsedInPieces);
    EXPECT_EQ(xmltest::CompareWithRapidxml(text), "") << text.substr(0, 40) << " ... " << text.substr(text.size() - 40);
  }
}

}  // namespace
