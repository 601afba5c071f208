/*
 * Drives the XML writers through small documents and compares the produced bytes with literal
 * text, so line ends, indentation, escaping and attribute order are all pinned. Most tests write
 * into a string writer and look at what follows the declaration. Larger samples are written twice,
 * plainly and again compressed, enciphered or through a file, and the two outputs are compared
 * after undoing the transformation. One test feeds the output to the XML reader to show that
 * written values read back. Name ids must be registered before writing, and Finish must come
 * before finished output is compared.
 */
#include "foundation/XmlWriter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "foundation/CompactString.h"
#include "foundation/Geometry.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/Sprite.h"
#include "foundation/XmlNames.h"
#include "foundation/XmlReader.h"

#include "tests/foundation/LogCapture.h"
#include "tests/foundation/LogLevelScope.h"
#include "tests/foundation/CommaLocale.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

// Body cuts the declaration off by its length without looking at it, so a changed declaration
// shows up clearly in NewWriterHoldsTheDeclaration and as shifted text elsewhere.
const std::string kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// The size is passed explicitly, so zero bytes in compressed or enciphered output do not cut the
// string short.
std::string Text(const TMemoryBuffer& b) {
  return std::string(reinterpret_cast<const char*>(b.GetData()), b.GetSize());
}

// What the writer produced after the declaration line.
std::string Body(const TXMLWriter& w) { return Text(w.GetText()).substr(kDeclaration.size()); }

// Widens byte by byte, which is right for ASCII alone; a path with UTF-8 bytes above 0x7F would
// come out as wrong characters.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A document that uses most value forms, large when repeated.
void WriteSample(TXMLWriter& w, int repeat) {
  w.BeginBlock(eXMLName_SaveGame);
  for (int i = 0; i < repeat; ++i) {
    // For i = 1 this gives id 1, float 0.250000, value F and a rect with top -1 and bottom -1 + 40
    // - 1 = 38; WrittenDocumentParsesBack relies on these numbers.
    w.BeginElement(eXMLName_rect);
    w.WriteIntAttribute(eXMLName_id, i);
    w.WriteStringAttribute(eXMLName_name, TCompactString("a&b <\"c\">"));
    w.WriteFloatAttribute(eXMLName_float, 0.25f * float(i));
    w.WriteBoolAttribute(eXMLName_value, i % 2 == 0);
    // True leaves the element open for the children below, so it needs the matching EndElement;
    // false would end it at once with "/>".
    w.EndStartTag(true);
    w.WriteRect(eXMLName_rect, TRect(i, -i, 30, 40));
    w.WritePoint(eXMLName_point, TPoint(i, 2 * i));
    w.WriteIntList(eXMLName_int, {1, -2, i});
    w.EndElement(eXMLName_rect);
  }
  w.EndElement(eXMLName_SaveGame);
}

class XmlWriterTest : public testing::Test {
 protected:
  // The writer turns ids into names through the registered table. This runs before each test, so
  // registering has to bear repetition within one process.
  void SetUp() override { RegisterXMLNames(); }
};

TEST_F(XmlWriterTest, NewWriterHoldsTheDeclaration) {
  TXMLStringWriter w;
  EXPECT_EQ(Text(w.GetOutput()), kDeclaration);
  // At least 4 MiB is reserved up front although the text is still just the declaration.
  EXPECT_GE(w.GetOutput().GetCapacity(), 0x400000u);
  EXPECT_EQ(w.GetDepth(), 0);
}

TEST_F(XmlWriterTest, ElementLineAndIndentation) {
  TXMLStringWriter w;
  w.BeginElement(eXMLName_rect);
  w.WriteIntAttribute(eXMLName_top, 5);
  w.EndStartTag(false);
  EXPECT_EQ(Body(w), "<rect top=\"5\"/>\r\n");

  TXMLStringWriter deep;
  deep.BeginBlock(eXMLName_SaveGame);
  deep.BeginBlock(eXMLName_Links);
  deep.BeginElement(eXMLName_rect);
  deep.WriteIntAttribute(eXMLName_top, 5);
  deep.EndStartTag(false);
  deep.EndElement(eXMLName_Links);
  deep.EndElement(eXMLName_SaveGame);
  EXPECT_EQ(Body(deep),
            "<SaveGame>\r\n\t<Links>\r\n\t\t<rect top=\"5\"/>\r\n\t</Links>\r\n</SaveGame>\r\n");
}

TEST_F(XmlWriterTest, DepthBeyondTheTableIsClampedAndNeverNegative) {
  TXMLStringWriter w;
  // Depth counts on to 12 while the indentation stops at nine tabs: the first search below wants
  // nine after the line break, the second makes sure there is no tenth.
  for (int i = 0; i < 12; ++i) w.BeginBlock(eXMLName_Link);
  EXPECT_EQ(w.GetDepth(), 12);
  w.BeginElement(eXMLName_x);
  w.EndStartTag(false);
  EXPECT_NE(Body(w).find("\r\n\t\t\t\t\t\t\t\t\t<x/>"), std::string::npos);
  EXPECT_EQ(Body(w).find("\t\t\t\t\t\t\t\t\t\t<x/>"), std::string::npos);
  // Two more ends than blocks: the depth must stop at 0 instead of reaching -2.
  for (int i = 0; i < 14; ++i) w.EndElement(eXMLName_Link);
  EXPECT_EQ(w.GetDepth(), 0);
  EXPECT_EQ(Body(w).substr(Body(w).size() - 9), "</Link>\r\n");
}

TEST_F(XmlWriterTest, RectPointAndNumbers) {
  TXMLStringWriter w;
  // The arguments are left, top, width and height, but the edges are written inclusively: right =
  // 10 + 30 - 1 = 39, bottom = 20 + 40 - 1 = 59.
  w.WriteRect(eXMLName_rect, TRect(10, 20, 30, 40));
  w.WritePoint(eXMLName_point, TPoint(-1, 7));
  EXPECT_EQ(Body(w),
            "<rect top=\"20\" left=\"10\" bottom=\"59\" right=\"39\"/>\r\n"
            "<point x=\"-1\" y=\"7\"/>\r\n");

  TXMLStringWriter n;
  n.BeginElement(eXMLName_x);
  // INT32_MIN has no positive counterpart in 32 bits, so a conversion that negates first and
  // prints the digits afterwards would fail here.
  n.WriteIntAttribute(eXMLName_x, INT32_MIN);
  n.WriteIntAttribute(eXMLName_y, 0);
  n.WriteBoolAttribute(eXMLName_top, true);
  n.WriteBoolAttribute(eXMLName_left, false);
  // The expected text for 4000000000, which is past INT32_MAX, is 0, while 17 below is written
  // unchanged.
  n.WriteUnsignedAttribute(eXMLName_right, 4000000000u);
  n.WriteUnsignedAttribute(eXMLName_bottom, 17);
  n.WriteFloatAttribute(eXMLName_float, 1.5f);
  n.WriteFloatAttribute(eXMLName_value, -0.1f);
  n.EndStartTag(false);
  EXPECT_EQ(Body(n),
            "<x x=\"-2147483648\" y=\"0\" top=\"T\" left=\"F\" right=\"0\" bottom=\"17\" "
            "float=\"1.500000\" value=\"-0.100000\"/>\r\n");
}

TEST_F(XmlWriterTest, FloatsIgnoreAndKeepTheProcessLocale) {
  CommaLocale comma;
  if (!comma.IsActive()) GTEST_SKIP() << "no locale with a decimal comma installed";
  // Copied into a string because setlocale returns storage that a later call may overwrite.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  TXMLStringWriter w;
  w.BeginElement(eXMLName_x);
  w.WriteFloatAttribute(eXMLName_float, 2.5f);
  w.WriteValueAttribute(eXMLName_value, TXMLValue::FromFloat(2.5f));
  w.EndStartTag(false);
  EXPECT_NE(Body(w).find("float=\"2.500000\""), std::string::npos) << Body(w);
  EXPECT_EQ(Body(w).find(','), std::string::npos) << Body(w);
  EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
}

TEST_F(XmlWriterTest, ValueTexts) {
  EXPECT_EQ(TXMLValue().ToText(), u"");
  EXPECT_EQ(TXMLValue::FromInt(-42).ToText(), u"-42");
  EXPECT_EQ(TXMLValue::FromString(u"a&b").ToText(), u"a&amp;b");
  EXPECT_EQ(TXMLValue::FromText(u"<\"x\" & 'y'>").ToText(), u"&lt;&quot;x&quot; &amp; 'y'&gt;");
  EXPECT_EQ(TXMLValue::FromBool(true).ToText(), u"T");
  EXPECT_EQ(TXMLValue::FromBool(false).ToText(), u"F");
  // Three characters are compared, which leaves the number of decimals in this form open.
  EXPECT_EQ(TXMLValue::FromFloat(1.5f).ToText().substr(0, 3), u"1.5");
  EXPECT_EQ(TXMLValue::FromRelativePath(u"", u"c:\\base\\p.ped").ToText(), u"");
  EXPECT_EQ(TXMLValue::FromRelativePath(u"a\\b.png", u"").ToText(), u"a\\b.png");
  // The base's doubled slash counts as one separator and its file name is dropped, leaving the
  // folder proj to be removed from the path. The escaping still applies to what remains.
  EXPECT_EQ(TXMLValue::FromRelativePath(u"proj\\gfx\\a&b.png", u"proj//game.ped").ToText(),
            u"gfx\\a&amp;b.png");
  EXPECT_EQ(TXMLValue::FromRelativePath(u"other\\a.png", u"proj\\game.ped").ToText(),
            u"other\\a.png");
}

TEST_F(XmlWriterTest, AttributeAndTextWritersEscape) {
  TXMLStringWriter w;
  w.BeginElement(eXMLName_text);
  w.WriteStringAttribute(eXMLName_name, TCompactString("\"q\" & <t>"));
  // An empty string still writes its attribute, as path="".
  w.WriteStringAttribute(eXMLName_path, TCompactString());
  w.WriteWideAttribute(eXMLName_Text, u"caf\u00e9 & co");
  w.WriteNamedAttribute("plain", std::string_view("1<2"));
  w.WriteNamedAttribute("wide", std::u16string_view(u"a\"b"));
  w.WriteValueAttribute(eXMLName_value, TXMLValue::FromString(u"x>y"));
  // Called while the start tag is open: it writes the ">", the escaped text, the end tag and the
  // line break, so neither EndStartTag nor EndElement follows.
  w.WriteTextContent(eXMLName_text, u"if a < b && c");
  w.WriteTextLine(u"<raw & line>");
  EXPECT_EQ(Body(w),
            "<text name=\"&quot;q&quot; &amp; &lt;t&gt;\" path=\"\" Text=\"caf\xC3\xA9 &amp; co\" "
            "plain=\"1&lt;2\" wide=\"a&quot;b\" value=\"x&gt;y\">if a &lt; b &amp;&amp; c</text>\r\n"
            "&lt;raw &amp; line&gt;\r\n");
}

TEST_F(XmlWriterTest, NamedForms) {
  TXMLStringWriter w;
  w.BeginBlockNamed("Custom");
  w.OpenTag("leaf");
  w.WriteTextContent(u"leaf", u"v");
  w.EndElementNamed("Custom");
  // The constructor has already written one declaration; a call here simply appends another at the
  // current end.
  w.WriteDeclaration();
  EXPECT_EQ(Body(w), "<Custom>\r\n\t<leaf>v</leaf>\r\n</Custom>\r\n" + kDeclaration);
}

TEST_F(XmlWriterTest, UnknownIdHasEmptyName) {
  TXMLStringWriter w;
  // An id without a name is not refused: the tag is written with nothing after "<", which is not
  // well-formed XML.
  w.BeginElement(4000);
  w.WriteIntAttribute(eXMLName_x, 1);
  w.EndStartTag(false);
  EXPECT_EQ(Body(w), "< x=\"1\"/>\r\n");
}

TEST_F(XmlWriterTest, ListForms) {
  TXMLStringWriter empty;
  // The bool and text-language lists write nothing at all when empty, unlike the int list below,
  // which still writes its start and end tags.
  empty.WriteBoolList(eXMLName_Links, nullptr, 0);
  empty.WriteTextLanguageList(eXMLName_Links, {});
  EXPECT_EQ(Body(empty), "");
  empty.WriteIntList(eXMLName_Links, {});
  EXPECT_EQ(Body(empty), "<Links>\r\n</Links>\r\n");

  TXMLStringWriter w;
  const uint32_t words[2] = {0x5, 0x1};  // bits 0 and 2, then bit 32
  // 33 items reach one bit into the second word, so the last item tests the step from word to
  // word. Bits 0, 2 and 32 give the three "T" counted below.
  w.WriteBoolList(eXMLName_Links, words, 33);
  const std::string bools = Body(w);
  EXPECT_EQ(bools.substr(0, 30),
            "<Links>\r\n\t<value value=\"T\"/>\r\n");
  size_t trues = 0;
  for (size_t p = 0; (p = bools.find("\"T\"", p)) != std::string::npos; ++p) ++trues;
  EXPECT_EQ(trues, 3u);
  EXPECT_NE(bools.find("\t<value value=\"T\"/>\r\n</Links>\r\n"), std::string::npos);

  TXMLStringWriter lists;
  const TCompactString hello("hello"), speech("s\\1.ogg");
  // The item holds the addresses of the two strings, so they must live until the call returns.
  lists.WriteTextLanguageList(eXMLName_Links, {TXMLTextLanguageItem{&hello, &speech, 3}});
  lists.WriteFloatList(eXMLName_Links, {0.5f});
  lists.WritePathList(eXMLName_Links, {TCompactString("a/b//c.png")});
  lists.WritePointList(eXMLName_Links, {TPoint(1, 2)});
  // A one by one rect at the origin has 0 + 1 - 1 = 0 for its right and bottom edges.
  lists.WriteRectList(eXMLName_Links, {TRect(0, 0, 1, 1)});
  EXPECT_EQ(Body(lists),
            "<Links>\r\n\t<text Text=\"hello\" path=\"s\\1.ogg\" int=\"3\"/>\r\n</Links>\r\n"
            "<Links>\r\n\t<float float=\"0.500000\"/>\r\n</Links>\r\n"
            "<Links>\r\n\t<path path=\"a\\b\\c.png\"/>\r\n</Links>\r\n"
            "<Links>\r\n\t<point x=\"1\" y=\"2\"/>\r\n</Links>\r\n"
            "<Links>\r\n\t<rect top=\"0\" left=\"0\" bottom=\"0\" right=\"0\"/>\r\n</Links>\r\n");
}

TEST_F(XmlWriterTest, Sprites) {
  TSprite alpha;
  alpha.SetName(TCompactString("hero"));
  alpha.SetPath(TCompactString("gfx\\hero.png"));
  alpha.SetPosition(TPoint(3, 4));
  alpha.SetPause(12);
  TXMLStringWriter w;
  w.WriteSprite(eXMLName_sprite, alpha);
  EXPECT_EQ(Body(w),
            "<sprite name=\"hero\" pause=\"12\" path=\"gfx\\hero.png\" Transparency=\"2\">\r\n"
            "\t<position x=\"3\" y=\"4\"/>\r\n</sprite>\r\n");

  TSprite keyed;
  // With a colour key Transparency changes from 2 to 1 and TranspColor is added, as the unsigned
  // decimal of the 32 bits: 0xFF00FF00 is 4278255360.
  keyed.SetColorKey(0xFF00FF00u);
  TXMLStringWriter k;
  k.WriteSpriteList(eXMLName_Links, {keyed});
  EXPECT_NE(Body(k).find("Transparency=\"1\" TranspColor=\"4278255360\">"), std::string::npos)
      << Body(k);
}

TEST_F(XmlWriterTest, WrittenDocumentParsesBack) {
  TXMLStringWriter w;
  WriteSample(w, 3);
  TSprite keyed;
  keyed.SetColorKey(0x80000001u);
  // Written after SaveGame has closed, so it becomes a second top-level element and is looked up
  // on the document below, not under root.
  w.WriteSprite(eXMLName_sprite, keyed);
  ASSERT_TRUE(w.Finish());
  // The text is a temporary that is gone after this statement, so the test relies on the document
  // not needing it.
  auto document = TXMLDocument::Parse(Text(w.GetOutput()));
  ASSERT_NE(document, nullptr);
  const TXMLNode root = document->FirstChild();
  EXPECT_EQ(root.GetNameId(), eXMLName_SaveGame);
  const TXMLNode second = root.FirstChild().NextSibling();
  EXPECT_EQ(second.FindAttribute("id").AsInt(), 1);
  EXPECT_EQ(second.FindAttribute("name").AsText(), u"a&b <\"c\">");
  EXPECT_FLOAT_EQ(second.FindAttribute("float").AsFloat(), 0.25f);
  EXPECT_FALSE(second.FindAttribute("value").AsBool());
  const TXMLNode rect = second.FirstChild("rect");
  EXPECT_EQ(rect.FindAttribute("bottom").AsInt(), -1 + 40 - 1);
  const TXMLNode sprite = document->FirstChild("sprite");
  EXPECT_EQ(uint32_t(sprite.FindAttribute("TranspColor").AsInt()), 0x80000001u);
}

TEST_F(XmlWriterTest, CompressedOutputInflatesToThePlainText) {
  TXMLStringWriter plain;
  WriteSample(plain, 50);
  ASSERT_TRUE(plain.Finish());
  TXMLStringWriter packed;
  // Flags are set before the first write, and the packing is complete once Finish has returned.
  packed.SetFlags(TProjectFileWriter::kFlagCompress);
  WriteSample(packed, 50);
  ASSERT_TRUE(packed.Finish());
  EXPECT_LT(packed.GetOutput().GetSize(), plain.GetOutput().GetSize());
  ASSERT_TRUE(packed.GetOutput().DecompressInPlace(plain.GetOutput().GetSize()));
  EXPECT_EQ(Text(packed.GetOutput()), Text(plain.GetOutput()));
}

TEST_F(XmlWriterTest, CompressedAndEncipheredOutput) {
  TXMLStringWriter plain;
  WriteSample(plain, 5);
  plain.Finish();
  TXMLStringWriter both;
  both.SetFlags(TProjectFileWriter::kFlagCompress | TProjectFileWriter::kFlagEncipher);
  both.SetPassword(u"pw");
  both.SetFileName(u"save\\slot.dat");
  EXPECT_EQ(both.GetOutputPath(), u"save\\slot.dat");
  WriteSample(both, 5);
  ASSERT_TRUE(both.Finish());
  TMemoryBuffer& out = both.GetOutput();
  // Undone in reverse order: the output was compressed first and enciphered second, so it must be
  // deciphered before it can inflate.
  out.Decipher(u"pw");
  ASSERT_TRUE(out.DecompressInPlace(plain.GetOutput().GetSize()));
  EXPECT_EQ(Text(out), Text(plain.GetOutput()));
}

TEST_F(XmlWriterTest, FileWriterMatchesStringWriterPastTheFlushSize) {
  const int repeat = 20000;  // well over 2 MiB of text
  TXMLStringWriter reference;
  WriteSample(reference, repeat);
  ASSERT_TRUE(reference.Finish());
  // Guards the test's purpose: with less text the file writer might not flush repeatedly, and the
  // joins between pieces would go untested.
  ASSERT_GT(reference.GetOutput().GetSize(), 2 * TXMLFileWriter::kFlushThreshold);

  TTestTempDir dir;
  const std::string path = dir / "xml_file_writer.xml";
  {
    // The inner block destroys the writer before the file is read back.
    TXMLFileWriter file(Wide(path));
    ASSERT_TRUE(file.IsOpened());
    WriteSample(file, repeat);
    ASSERT_TRUE(file.Finish());
  }
  EXPECT_EQ(ReadBytes(path), Text(reference.GetOutput()));

  // Enciphered in pieces with a running counter = enciphered at once.
  TXMLStringWriter cipherReference;
  cipherReference.SetFlags(TProjectFileWriter::kFlagEncipher);
  cipherReference.SetPassword(u"pw");
  WriteSample(cipherReference, repeat);
  ASSERT_TRUE(cipherReference.Finish());
  {
    TXMLFileWriter file(Wide(path));
    // The reference is enciphered but not compressed, and the bytes still match: the file writer
    // leaves the compress flag without effect.
    file.SetFlags(TProjectFileWriter::kFlagEncipher | TProjectFileWriter::kFlagCompress);
    file.SetPassword(u"pw");
    WriteSample(file, repeat);
    ASSERT_TRUE(file.Finish());
  }
  EXPECT_EQ(ReadBytes(path), Text(cipherReference.GetOutput()));
}

TEST_F(XmlWriterTest, FileWriterReportsOpenAndWriteFailures) {
  TLogLevelScope level(3);
  TLogCapture capture;
  TXMLFileWriter missing(Wide(std::string(PEL_TEST_BINARY_DIR) + "/no/such/dir/x.xml"));
  EXPECT_FALSE(missing.IsOpened());
  // Writing to a writer that failed to open must be harmless; the failure is reported by Finish.
  WriteSample(missing, 10);
  EXPECT_FALSE(missing.Finish());

  // A full device: every write fails.
  TXMLFileWriter full(u"/dev/full");
  // The device does not exist on every platform, so this part runs where it can be opened.
  if (full.IsOpened()) {
    WriteSample(full, 12000);
    EXPECT_FALSE(full.Finish());
  }
  const std::string log = capture.Text();
  EXPECT_NE(log.find("TXMLFileWriter"), std::string::npos) << log;
}

TEST_F(XmlWriterTest, VersionTestAndSavegameFlag) {
  TXMLStringWriter w;
  w.SetDataVersion(150);
  // The lower bound is inclusive, the upper exclusive, and -1 means no upper bound: 150 lies in
  // 150 to 151 but not in 100 to 150.
  EXPECT_TRUE(w.IsVersionInRange(100, -1));
  EXPECT_FALSE(w.IsVersionInRange(100, 150));
  EXPECT_TRUE(w.IsVersionInRange(150, 151));
  EXPECT_FALSE(w.IsVersionInRange(151, -1));
  EXPECT_FALSE(w.IsSavegame());
  w.SetSavegame(true);
  EXPECT_TRUE(w.IsSavegame());
}

}  // namespace
