// The table element and its object elements as project documents hold them.
#include <gtest/gtest.h>

#include <string>

#include "foundation/XmlWriter.h"
#include "tests/database/CopyMergeTestSupport.h"

using namespace pel_copy_test;

namespace {

// Part of both expectations: the second test shows the writer puts out this line even when the
// table adds no element of its own.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

// Written by hand from the document conventions: tab indentation, CR LF,
// attributes in the order name, id, order, lastModified, then the plain
// fields; all other fields as child elements; temporary objects left out.
constexpr char kGoldenScenes[] =
    "<Scenes newId=\"3\" versionedId=\"1\" tableId=\"0\">\r\n"
    "\t<Scene name=\"Hall &amp; &quot;Co&quot;\" id=\"0\" order=\"0\" lastModified=\"-1\" SceneContinueMusic=\"T\" CDTrack=\"7\" SceneBackgroundMusic=\"music\\a.ogg\">\r\n"
    "\t\t<SceneScrollableArea top=\"2\" left=\"1\" bottom=\"41\" right=\"30\"/>\r\n"
    "\t\t<SceneSavegameAreas>\r\n"
    "\t\t\t<rect top=\"0\" left=\"0\" bottom=\"9\" right=\"9\"/>\r\n"
    "\t\t</SceneSavegameAreas>\r\n"
    "\t\t<SceneObjects>\r\n"
    "\t\t\t<Link parentLink=\"T\" id=\"0\" tableId=\"1\" LinkAny=\"F\"/>\r\n"
    "\t\t</SceneObjects>\r\n"
    "\t\t<SceneCursor parentLink=\"F\" id=\"0\" tableId=\"1\" LinkAny=\"F\"/>\r\n"
    "\t</Scene>\r\n"
    "\t<Scene name=\"Yard\" id=\"2\" order=\"2\" lastModified=\"3\" SceneContinueMusic=\"F\" CDTrack=\"-1\" SceneBackgroundMusic=\"\">\r\n"
    "\t\t<SceneScrollableArea top=\"0\" left=\"0\" bottom=\"-1\" right=\"-1\"/>\r\n"
    "\t\t<SceneSavegameAreas>\r\n"
    "\t\t</SceneSavegameAreas>\r\n"
    "\t\t<SceneObjects>\r\n"
    "\t\t</SceneObjects>\r\n"
    "\t\t<SceneCursor parentLink=\"F\" id=\"-1\" tableId=\"-1\" LinkAny=\"F\"/>\r\n"
    "\t</Scene>\r\n"
    "</Scenes>\r\n";

// The length is passed explicitly, so the comparison covers exactly the bytes the writer produced
// and does not depend on a closing zero in the buffer.
std::string Text(const TXMLWriter& writer) {
  const TMemoryBuffer& buffer = writer.GetText();
  return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

class TableXmlTest : public ::testing::Test {
 protected:
  // The scenes are made in the order Hall, temporary, Yard and take ids 0, 1 and 2. The golden
  // text therefore has no id 1 but still shows newId 3. The setters use ENotifyMode::Never, and
  // the hall keeps lastModified -1.
  TableXmlTest() {
    EnsureFieldNamesRegistered();
    TPellucineObject* hall = db.Scene(u"Hall & \"Co\"");
    hall->SetBool(fid::SceneContinueMusic, true, ENotifyMode::Never);
    hall->SetInt(fid::CDTrack, 7, ENotifyMode::Never);
    hall->SetPath(fid::SceneBackgroundMusic, u"music\\a.ogg", ENotifyMode::Never);
    // Given as left, top, width, height, but written with inclusive edges: right is 1 + 30 - 1 =
    // 30 and bottom is 2 + 40 - 1 = 41. An empty rectangle at 0, 0 thus ends at -1, as Yard's
    // does.
    hall->SetRect(fid::SceneScrollableArea, TRect{1, 2, 30, 40}, ENotifyMode::Never);
    hall->SetRectList(fid::SceneSavegameAreas, {TRect{0, 0, 10, 10}}, ENotifyMode::Never);
    TPellucineObject* object = db.Make(kObjects, hall, fid::SceneObjects, u"object");
    // The same object is now linked twice: as a child in SceneObjects, written with parentLink
    // "T", and here as a plain reference, written with "F".
    hall->SetLink(fid::SceneCursor, object->GetIdLink(), false);
    db.Scene(u"temporary")->SetTemporary(true);
    db.Scene(u"Yard")->SetLastModified(3);
    db.Table(kScenes).SetVersionedId(1);
    db.Table(kScenes).GetTypeGroup()->CollectStoredFields(false, false, false);
  }

  TCopyTestDatabase db;
};

TEST_F(TableXmlTest, WritesTheTableAndItsObjectsInTheDocumentForm) {
  TXMLStringWriter writer;
  writer.SetDataVersion(199);
  EXPECT_TRUE(db.Table(kScenes).WriteXML(writer));
  EXPECT_EQ(Text(writer), std::string(kDeclaration) + kGoldenScenes);
}

TEST_F(TableXmlTest, ATableTheWriterDoesNotStoreIsLeftOut) {
  // The Scenes group holds project data only.
  TXMLStringWriter writer;
  writer.SetDataVersion(199);
  writer.SetSavegame(true);
  // Leaving the table out counts as success, so the result alone does not tell whether anything
  // was written.
  EXPECT_TRUE(db.Table(kScenes).WriteXML(writer));
  EXPECT_EQ(Text(writer), kDeclaration);
}

}  // namespace
