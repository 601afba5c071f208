// The binary project form: byte layout against the independent Python writer,
// reading its files, savegame updates, the two-pass load and damaged files.
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/FieldValue.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/TextConvert.h"
#include "storage/File.h"
#include "storage/internal/ProjectBinaryReader.h"
#include "storage/internal/ProjectBinaryValues.h"
#include "storage/internal/ProjectBinaryWriter.h"
#include "storage/ProjectLoad.h"
#include "tests/storage/ProjectBinaryTestSupport.h"
#include "tests/storage/StorageTestSupport.h"

using namespace binary_test;

namespace {

std::vector<uint8_t> Bytes(const TMemoryBuffer& b) {
  return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetSize());
}

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The data inside a binary image (inflated when stored compressed).
std::vector<uint8_t> Inflate(const TMemoryBuffer& image) {
  EXPECT_GE(image.GetSize(), 16u);
  const uint8_t* p = image.GetData();
  const uint32_t raw = Le32(p + 8);
  const uint32_t stored = Le32(p + 12);
  EXPECT_EQ(image.GetSize(), 16u + stored);
  TMemoryBuffer data;
  data.AppendBytes(p + 16, stored);
  if (raw != stored) {
    EXPECT_TRUE(data.DecompressInPlace(raw));
  }
  return Bytes(data);
}

// A stored (not compressed) image of the first `size` bytes of the data
// inflated from `image`, with the header's sizes set to match.
std::vector<uint8_t> StoredPrefix(const TMemoryBuffer& image, const std::vector<uint8_t>& data, size_t size) {
  std::vector<uint8_t> stored(image.GetData(), image.GetData() + 16);
  for (const size_t word : {8, 12})
    for (int b = 0; b < 4; ++b) stored[word + size_t(b)] = static_cast<uint8_t>((size >> (8 * b)) & 0xFF);
  stored.insert(stored.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
  return stored;
}

bool ReadFile(TPellucine& db, const std::string& path, bool savegame, int32_t mode, int32_t* version = nullptr) {
  TPedFile file;
  if (!file.Open(FromUtf8(path))) return false;
  file.DetectBinary();
  file.SetSavegame(savegame ? 1 : 0);
  return ReadBinaryProject(db, file, mode, nullptr, version, nullptr);
}

template <typename T>
const T& Value(TPellucineObject* o, int32_t field, int32_t kind) {
  return *static_cast<const T*>(o->GetValue(field, kind));
}

bool HasRecord(const TPellucine& db, const TLink& from, const TLink& to, int32_t field) {
  for (const TLinkRecord& r : db.GetLinkTable())
    if (r.from == from && r.to == to && r.fieldId == field) return true;
  return false;
}

// What the fixture database holds, as read back.
void ExpectFixtureContent(TBinaryTestDatabase& db, bool markers) {
  EXPECT_EQ(db.GetProjectType(), 1);
  EXPECT_EQ(db.GetRevision(), 3);
  TPellucineObject* game = db.GetGameObject();
  EXPECT_EQ(game->GetLastModified(), markers ? 5 : 0);
  EXPECT_EQ(Value<int32_t>(game, kGameInt, eFieldInt), 7);
  EXPECT_STREQ(Value<TCompactString>(game, kGameString, eFieldString).CStr(), "abc");
  EXPECT_STREQ(Value<TCompactString>(game, kGamePath, eFieldPath).CStr(), "a/b");
  const TLinkValue& gameLink = Value<TLinkValue>(game, kGameLink, eFieldLink);
  EXPECT_EQ(gameLink.link, TLink(5, 0));
  EXPECT_EQ(gameLink.fieldId, kGameLink);
  EXPECT_FALSE(gameLink.IsChild());

  TTable& things = db.Table(kThings);
  EXPECT_EQ(things.GetVersionedId(), markers ? 4 : -1);
  ASSERT_EQ(things.GetObjectCount(), 2);
  TPellucineObject* a = things.FindById(2);
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->GetName().CStr(), "first");
  EXPECT_EQ(a->GetOrder(), 1);
  EXPECT_EQ(a->GetLastModified(), 3);
  EXPECT_TRUE(Value<bool>(a, kBool, eFieldBool));
  EXPECT_EQ(Value<TIntList>(a, kIntList, eFieldIntList), (TIntList{1, -2}));
  const auto& links = Value<TLinkList>(a, kLinkList, eFieldLinkList);
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].link, TLink(5, 0));
  EXPECT_TRUE(links[0].IsChild());
  EXPECT_EQ(links[0].fieldId, kLinkList);
  EXPECT_TRUE(links[1].IsAny());
  const auto& bits = Value<TBoolList>(a, kBoolList, eFieldBoolList);
  ASSERT_EQ(bits.GetBitCount(), 3u);
  EXPECT_TRUE(bits.Get(0));
  EXPECT_FALSE(bits.Get(1));
  EXPECT_TRUE(bits.Get(2));
  const auto& sprite = Value<TSprite>(a, kSprite, eFieldSprite);
  EXPECT_STREQ(sprite.GetPathUtf8().CStr(), "p/q.png");
  EXPECT_STREQ(sprite.GetName().CStr(), "spr");
  EXPECT_EQ(sprite.GetPosition(), TPoint(3, 4));
  EXPECT_EQ(sprite.GetTransparency(), 1);
  EXPECT_EQ(sprite.GetTransparentColor(), 0xFF00FF);
  EXPECT_EQ(sprite.GetPause(), -1);
  EXPECT_EQ(Value<float>(a, kFloat, eFieldFloat), 1.5f);
  const auto& texts = Value<TTextLanguageList>(a, kTextLanguages, eFieldTextLanguageList);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_STREQ(texts[0].text.CStr(), "hi");
  EXPECT_STREQ(texts[0].speechPath.CStr(), "s.ogg");
  EXPECT_EQ(texts[0].languageId, 2);
  EXPECT_EQ(Value<TPoint>(a, kPoint, eFieldPoint), TPoint(8, 9));
  const TRect& rect = Value<TRect>(a, kRect, eFieldRect);
  EXPECT_EQ(rect.x + rect.y * 10 + rect.width * 100 + rect.height * 1000, 4321);
  const auto& strings = Value<TStringList>(a, kStringList, eFieldStringList);
  ASSERT_EQ(strings.size(), 2u);
  EXPECT_STREQ(strings[0].CStr(), "x");
  EXPECT_FALSE(strings[1].IsSet());

  TPellucineObject* b = things.FindById(5);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(b->GetName().IsSet());
  EXPECT_EQ(b->GetOrder(), 2);
  EXPECT_EQ(b->GetLastModified(), -1);
  EXPECT_EQ(things.GetIdCounter(), 6);  // above every loaded id

  EXPECT_EQ(db.Table(kNotes).GetObjectCount(), 0);  // savegame-only
  ASSERT_EQ(db.Table(kMarks).GetObjectCount(), 1);
  TPellucineObject* mark = db.Table(kMarks).FindById(3);
  ASSERT_NE(mark, nullptr);
  EXPECT_STREQ(mark->GetName().CStr(), "m");
  EXPECT_EQ(Value<int32_t>(mark, kMarkInt, eFieldInt), -5);

  // Plain links are indexed; child links wait as parent records; an any
  // entry refers to nothing.
  EXPECT_TRUE(HasRecord(db, TLink(1, -1), TLink(5, 0), kGameLink));
  EXPECT_EQ(db.GetLinkTable().size(), 1u);
  ASSERT_EQ(db.GetPendingParents().size(), 1u);
  EXPECT_EQ(db.GetPendingParents()[0].parent, TLink(2, 0));
  EXPECT_EQ(db.GetPendingParents()[0].child, TLink(5, 0));
  EXPECT_EQ(db.GetPendingParents()[0].fieldId, kLinkList);
}

}  // namespace

TEST(ProjectBinaryTest, ValueEncodingsMatchTheFormat) {
  using pel_binary::TBinaryOut;
  using pel_binary::WriteFieldValue;
  struct TCase {
    const char* name;
    std::function<void(TBinaryOut&)> write;
    std::vector<uint8_t> bytes;
  };
  const TCase cases[] = {
      {"string abc",
       [](TBinaryOut& out) {
         TCompactString s("abc");
         WriteFieldValue(out, &s, eFieldString);
       },
       {4, 0, 0, 0, 'a', 'b', 'c', 0}},
      {"empty string",
       [](TBinaryOut& out) {
         TCompactString s;
         WriteFieldValue(out, &s, eFieldString);
       },
       {0, 0, 0, 0}},
      {"link 5/3, parent",
       [](TBinaryOut& out) {
         TLinkValue v = TLinkValue::ForField(TLink(5, 3), 700, true);
         WriteFieldValue(out, &v, eFieldLink);
       },
       {5, 0, 0, 0, 3, 0, 0, 0, 0, 1}},
      {"any link",
       [](TBinaryOut& out) {
         TLinkValue v = TLinkValue::Any();
         WriteFieldValue(out, &v, eFieldLink);
       },
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0}},
      {"bool list of three",
       [](TBinaryOut& out) {
         TBoolList bits;
         bits.Push(true);
         bits.Push(false);
         bits.Push(true);
         WriteFieldValue(out, &bits, eFieldBoolList);
       },
       {3, 0, 0, 0, 1, 0, 1}},
      {"no kind 5",
       [](TBinaryOut& out) {
         int32_t v = 9;
         WriteFieldValue(out, &v, 5);
       },
       {}},
  };
  for (const TCase& c : cases) {
    TMemoryBuffer buffer;
    TBinaryOut out(buffer);
    c.write(out);
    EXPECT_EQ(Bytes(buffer), c.bytes) << c.name;
  }
}

TEST(ProjectBinaryTest, PathValuesTurnBackslashesIntoSlashesInTheDatabaseToo) {
  TCompactString path("dir\\sub\\file.png");
  TMemoryBuffer buffer;
  pel_binary::TBinaryOut out(buffer);
  pel_binary::WriteFieldValue(out, &path, eFieldPath);
  const std::string written(reinterpret_cast<const char*>(buffer.GetData()) + 4, buffer.GetSize() - 4);
  EXPECT_EQ(written, std::string("dir/sub/file.png", 17));
  // The value writer reads its slot; the binary writer slashes the database's
  // own path before it writes it.
  EXPECT_STREQ(path.CStr(), "dir\\sub\\file.png");
  pel_binary::ForwardSlashStoredPath(path);
  EXPECT_STREQ(path.CStr(), "dir/sub/file.png");
}

// A database with nothing to store: only the Game object without fields.
class TEmptyDatabase : public TPellucine {
 public:
  TEmptyDatabase() : TPellucine(std::make_unique<TTypeGroup>(nullptr, 116, -1, 2, -1, -1, -1, -1), 199) {
    GetFieldMap().Reset(TFieldMap::kGameFieldCount);
    GetGameTypeGroup()->ResetForVersion(199, 199);
    CreateGameObject();
  }
  void BuildSchema(int32_t) override {}
};

TEST(ProjectBinaryTest, EmptyDatabaseWritesTheBareTree) {
  TEmptyDatabase db;
  db.SetProjectType(0);
  db.SetRevision(2);
  TMemoryBuffer image;
  ASSERT_TRUE(WriteBinaryProjectToBuffer(db, nullptr, false, image));
  ASSERT_EQ(std::memcmp(image.GetData(), "PBIN", 4), 0);
  EXPECT_EQ(Le32(image.GetData() + 4), 0u);
  const std::vector<uint8_t> expected = {
      100, 0, 4, 0,  53, 0, 0, 0,  54, 0, 0, 0,  17, 0, 0, 0,  116, 0, 0, 0,  // tree
      0xB6, 0x4A, 0x05, 0x06, 0, 0, 0, 0, 2, 0, 0, 0, 199, 0, 0, 0,         // marker, header values
      0xFF, 0xFF, 0xFF, 0xFF};                                               // Game lastModified (never)
  EXPECT_EQ(Inflate(image), expected);
}

TEST(ProjectBinaryTest, ProjectAndSavegameDataMatchTheIndependentWriter) {
  for (bool savegame : {false, true}) {
    TBinaryTestDatabase db;
    db.Fill();
    TMemoryBuffer image;
    ASSERT_TRUE(WriteBinaryProjectToBuffer(db, nullptr, savegame, image));
    ASSERT_EQ(std::memcmp(image.GetData(), "PBIN", 4), 0);
    EXPECT_EQ(Le32(image.GetData() + 4), 3u) << "objects written";
    const auto expected = ReadBytes(BinaryFixture(savegame ? "savegame_raw.bin" : "project_raw.bin"));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(Le32(image.GetData() + 8), expected.size());
    EXPECT_EQ(Inflate(image), expected) << (savegame ? "savegame" : "project");
    // The path went out with a slash and the database followed.
    EXPECT_STREQ(Value<TCompactString>(db.GetGameObject(), kGamePath, eFieldPath).CStr(), "a/b");
  }
}

TEST(ProjectBinaryTest, TemporaryObjectsAreLeftOut) {
  TBinaryTestDatabase db;
  db.Fill();
  db.Table(kThings).FindById(5)->SetTemporary(true);
  TMemoryBuffer image;
  ASSERT_TRUE(WriteBinaryProjectToBuffer(db, nullptr, false, image));
  EXPECT_EQ(Le32(image.GetData() + 4), 2u);
  TBinaryTestDatabase back;
  ASSERT_TRUE(ReadBinaryProjectFromMemory(back, image.GetData(), image.GetSize(), false, 2, nullptr, nullptr));
  EXPECT_EQ(back.Table(kThings).GetObjectCount(), 1);
}

TEST(ProjectBinaryTest, ReadsTheIndependentFilesInEveryStoredForm) {
  for (const char* name : {"project.pbin", "project_stored.pbin", "nomarkers.pbin"}) {
    SCOPED_TRACE(name);
    TBinaryTestDatabase db;
    int32_t version = -1;
    ASSERT_TRUE(ReadFile(db, BinaryFixture(name), false, 2, &version));
    EXPECT_EQ(version, 199);
    ExpectFixtureContent(db, std::string(name) != "nomarkers.pbin");
    EXPECT_FALSE(HasKeptBinaryData());
  }
}

TEST(ProjectBinaryTest, ReadAndWrittenAgainGivesTheSameBytes) {
  TBinaryTestDatabase db;
  ASSERT_TRUE(ReadFile(db, BinaryFixture("project.pbin"), false, 2));
  TMemoryBuffer image;
  ASSERT_TRUE(WriteBinaryProjectToBuffer(db, nullptr, false, image));
  EXPECT_EQ(Inflate(image), ReadBytes(BinaryFixture("project_raw.bin")));
}

// A loaded object keeps its name in its own block: every name reads back as
// written, and stays right through a rename, a copy into another object, and
// a reload that empties the objects while handles still hold them.
TEST(ProjectBinaryTest, LoadedNamesStayWithTheirObjects) {
  const std::string longName(70000, 'n');  // more than an object keeps beside its fields
  const struct {
    const char* what;
    std::string bytes;  // with the terminating NUL
  } names[] = {
      {"empty", ""},
      {"one letter", std::string("a", 2)},
      {"a usual name", std::string("Object 12345", 13)},
      {"an inner NUL", std::string("ab\0cd", 6)},
      {"a long name", longName + '\0'},
  };
  TBinaryTestDatabase source;
  int32_t id = 1;
  for (const auto& n : names) {
    TPellucineObject* o = source.Table(kThings).AppendObjectWithId(id);
    TCompactString name;
    name.Assign(n.bytes.data(), static_cast<int32_t>(n.bytes.size()));
    o->SetLoadedHeader(id++, 1, 1, std::move(name));
  }
  TMemoryBuffer image;
  ASSERT_TRUE(WriteBinaryProjectToBuffer(source, nullptr, false, image));

  TBinaryTestDatabase db;
  ASSERT_TRUE(ReadBinaryProjectFromMemory(db, image.GetData(), image.GetSize(), false, 2, nullptr, nullptr));
  std::vector<TRefPtr<TPellucineObject>> held;
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(names)); ++i) {
    SCOPED_TRACE(names[i].what);
    const TPellucineObject* written = source.Table(kThings).FindById(i + 1);
    TPellucineObject* loaded = db.Table(kThings).FindById(i + 1);
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(TCompactString::Equals(loaded->GetName(), written->GetName()));
    EXPECT_EQ(loaded->GetName().GetSize(), written->GetName().GetSize());
    EXPECT_EQ(loaded->MemorySize(), written->MemorySize());
    held.emplace_back(loaded);
  }
  TPellucineObject* usual = held[2].Get();
  TPellucineObject* renamed = held[1].Get();
  EXPECT_TRUE(renamed->SetName(TCompactString("renamed")));
  db.Table(kThings).FindById(1)->CopyFields(*usual, false, nullptr);  // takes the name too
  EXPECT_STREQ(db.Table(kThings).FindById(1)->GetName().CStr(), "Object 12345");
  EXPECT_FALSE(db.Table(kThings).FindById(1)->GetName().IsBorrowed());

  db.ClearAll();
  ASSERT_TRUE(ReadBinaryProjectFromMemory(db, image.GetData(), image.GetSize(), false, 2, nullptr, nullptr));
  EXPECT_STREQ(usual->GetName().CStr(), "Object 12345");
  EXPECT_STREQ(renamed->GetName().CStr(), "renamed");
  EXPECT_EQ(held[4]->GetName().GetSize(), longName.size() + 1);
  EXPECT_STREQ(db.Table(kThings).FindById(3)->GetName().CStr(), "Object 12345");
  held.clear();
}

// Child links recorded while loading give each child its parent: the last
// record naming it wins, whether it came before the child's table (the Game
// naming Thing 2, both Things naming Mark 3), inside the child's own table
// (Thing 2 naming Thing 5) or after the child was made (Thing 5 naming
// Thing 2 again). A load that fails leaves every object without a parent
// and every record pending, as recorded.
TEST(ProjectBinaryTest, ChildrenTakeTheParentOfTheLastRecordNamingThem) {
  TBinaryTestDatabase source;
  auto child = [](int32_t id, int32_t table, int32_t field) { return TLinkValue::ForField(TLink(id, table), field, true); };
  source.Slot<TLinkValue>(source.GetGameObject(), kGameLink, eFieldLink) = child(2, kThings, kGameLink);
  TPellucineObject* two = source.Table(kThings).AppendObjectWithId(2);
  TPellucineObject* five = source.Table(kThings).AppendObjectWithId(5);
  source.Slot<TLinkList>(two, kLinkList, eFieldLinkList) = {child(3, kMarks, kLinkList), child(7, kMarks, kLinkList),
                                                            child(5, kThings, kLinkList)};
  source.Slot<TLinkList>(five, kLinkList, eFieldLinkList) = {child(3, kMarks, kLinkList), child(2, kThings, kLinkList)};
  for (int32_t id : {3, 4}) source.Table(kMarks).AppendObjectWithId(id);
  TMemoryBuffer image;
  ASSERT_TRUE(WriteBinaryProjectToBuffer(source, nullptr, false, image));
  const std::vector<uint8_t> data = Inflate(image);

  const struct {
    TLink object;
    TLink parent;  // after a whole load
  } expected[] = {
      {TLink(2, kThings), TLink(5, kThings)},
      {TLink(5, kThings), TLink(2, kThings)},
      {TLink(3, kMarks), TLink(5, kThings)},
      {TLink(4, kMarks), TLink()},
  };
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole data" : "data cut inside the last Mark");
    const std::vector<uint8_t> stored = StoredPrefix(image, data, whole ? data.size() : data.size() - 2);
    TBinaryTestDatabase db;
    TLogCapture log;
    ASSERT_EQ(ReadBinaryProjectFromMemory(db, stored.data(), stored.size(), false, 2, nullptr, nullptr), whole);
    ASSERT_EQ(db.GetPendingParents().size(), 6u);
    if (whole) db.ApplyPendingParents();
    for (const TPendingParent& record : db.GetPendingParents()) EXPECT_FALSE(record.given);
    for (const auto& e : expected) {
      SCOPED_TRACE(e.object.objectId);
      const TPellucineObject* object = db.Table(e.object.tableIndex).FindById(e.object);
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(object->GetParentLink(), whole ? e.parent : TLink());
      EXPECT_EQ(object->GetParentField(), whole && !e.parent.IsEmpty() ? kLinkList : -1);
    }
  }
}

// Text values of new objects (read on the walk's own path for them) come
// back byte for byte, the empty text among them.
TEST(ProjectBinaryTest, TextValuesOfNewObjectsReadAsWritten) {
  constexpr int32_t kMarkText = 651;
  const std::string texts[] = {"", std::string("x", 2), std::string("a\0b", 4), std::string(300, 't') + '\0'};
  TBinaryTestDatabase source;
  TBinaryTestDatabase db;
  for (TBinaryTestDatabase* d : {&source, &db})
    AddFields(d->Table(kMarks).GetTypeGroup(), {{kMarkText, eFieldString}, {kMarkInt, eFieldInt}});
  int32_t id = 1;
  for (const std::string& text : texts) {
    TPellucineObject* o = source.Table(kMarks).AppendObjectWithId(id);
    o->SetLoadedHeader(id++, 1, 1, TCompactString("m"));
    source.Slot<TCompactString>(o, kMarkText, eFieldString).Assign(text.data(), static_cast<int32_t>(text.size()));
    source.Slot<int32_t>(o, kMarkInt, eFieldInt) = id;
  }
  TMemoryBuffer image;
  ASSERT_TRUE(WriteBinaryProjectToBuffer(source, nullptr, false, image));
  ASSERT_TRUE(ReadBinaryProjectFromMemory(db, image.GetData(), image.GetSize(), false, 2, nullptr, nullptr));
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(texts)); ++i) {
    SCOPED_TRACE(i);
    TPellucineObject* o = db.Table(kMarks).FindById(i + 1);
    ASSERT_NE(o, nullptr);
    const TCompactString& text = Value<TCompactString>(o, kMarkText, eFieldString);
    EXPECT_EQ(text.ToStdString(), texts[i]);
    EXPECT_EQ(Value<int32_t>(o, kMarkInt, eFieldInt), i + 2);  // the value after it is in step
  }
}

TEST(ProjectBinaryTest, SavegameUpdatesExistingObjectsAndCreatesMissingOnes) {
  TBinaryTestDatabase db;
  TPellucineObject* existing = db.Table(kThings).AppendObjectWithId(2);
  existing->SetLoadedHeader(2, 9, 7, TCompactString("kept name"));
  db.Slot<float>(existing, kFloat, eFieldFloat) = 99.0f;
  // A plain link the savegame replaces: its index record must go.
  db.Slot<TLinkList>(existing, kLinkList, eFieldLinkList) = {
      TLinkValue::ForField(TLink(3, 2), kLinkList, false)};
  db.AddLink(TLink(2, 0), TLink(3, 2), kLinkList, true);
  // As the load does: what the read adds is appended behind the sorted part.
  db.BeginUnsortedLinks();

  ASSERT_TRUE(ReadFile(db, BinaryFixture("savegame.pbin"), true, 2));
  TTable& things = db.Table(kThings);
  ASSERT_EQ(things.GetObjectCount(), 2);
  TPellucineObject* a = things.FindById(2);
  EXPECT_EQ(a, existing);
  EXPECT_STREQ(a->GetName().CStr(), "kept name");  // the savegame carries no name here
  EXPECT_EQ(a->GetOrder(), 9);
  EXPECT_EQ(Value<float>(a, kFloat, eFieldFloat), 1.5f);
  EXPECT_FALSE(HasRecord(db, TLink(2, 0), TLink(3, 2), kLinkList));
  ASSERT_NE(things.FindById(5), nullptr);
  TPellucineObject* note = db.Table(kNotes).FindById(1);
  ASSERT_NE(note, nullptr);
  EXPECT_STREQ(note->GetName().CStr(), "n");
  EXPECT_EQ(note->GetLastModified(), 2);
  EXPECT_EQ(Value<int32_t>(note, kNoteInt, eFieldInt), 42);
  EXPECT_STREQ(Value<TCompactString>(note, kNoteString, eFieldString).CStr(), "note");
}

// Savegame data whose lists are empty empty the lists of the objects they
// update, the links' records going too.
TEST(ProjectBinaryTest, SavegameEmptyListsEmptyTheListsTheyUpdate) {
  storage_test::TTempFolder folder;
  TBinaryTestDatabase source;
  source.Table(kThings).AppendObjectWithId(2)->SetLoadedHeader(2, 1, 1, TCompactString());
  TMemoryBuffer image;
  ASSERT_TRUE(WriteBinaryProjectToBuffer(source, nullptr, true, image));
  const std::string path = folder / "empty-lists.pbin";
  storage_test::WriteWholeFile(path, std::string(reinterpret_cast<const char*>(image.GetData()), image.GetSize()));

  TBinaryTestDatabase db;
  TPellucineObject* existing = db.Table(kThings).AppendObjectWithId(2);
  db.Slot<TIntList>(existing, kIntList, eFieldIntList) = {4, 5};
  db.Slot<TLinkList>(existing, kLinkList, eFieldLinkList) = {TLinkValue::ForField(TLink(3, 2), kLinkList, false)};
  db.AddLink(TLink(2, 0), TLink(3, 2), kLinkList, true);
  db.BeginUnsortedLinks();
  ASSERT_TRUE(ReadFile(db, path, true, 2));
  EXPECT_TRUE(Value<TIntList>(existing, kIntList, eFieldIntList).empty());
  EXPECT_TRUE(Value<TLinkList>(existing, kLinkList, eFieldLinkList).empty());
  EXPECT_FALSE(HasRecord(db, TLink(2, 0), TLink(3, 2), kLinkList));
}

// A Loadings table registered first, then one ordinary table.
class TTwoPassDatabase : public TPellucine {
 public:
  static constexpr int32_t kLoadings = 21;
  static constexpr int32_t kScenes = 4;
  TTwoPassDatabase() : TPellucine(std::make_unique<TTypeGroup>(nullptr, 116, -1, 2, -1, -1, -1, -1), 199) {
    GetFieldMap().Reset(TFieldMap::kGameFieldCount);
    AddFields(GetGameTypeGroup(), {{kGameInt, eFieldInt}});
    ReserveTables(22);
    auto loadings = std::make_unique<TTypeGroup>(this, 401, kLoadings, 2, -1, -1, -1, -1);
    AddFields(loadings.get(), {{660, eFieldInt}});
    AddTable(400, kLoadings, u"eLoadings", u"Loading", u"Loadings", std::move(loadings), -1, 0);
    auto scenes = std::make_unique<TTypeGroup>(this, 403, kScenes, 2, -1, -1, -1, -1);
    AddFields(scenes.get(), {{661, eFieldInt}, {662, eFieldLink}});
    AddTable(402, kScenes, u"eScenes", u"Scene", u"Scenes", std::move(scenes), -1, 0);
    CreateGameObject();
  }
  void BuildSchema(int32_t) override {}
};

TEST(ProjectBinaryTest, PreloadKeepsTheDataForTheFullPass) {
  TTwoPassDatabase source;
  *static_cast<int32_t*>(source.GetGameObject()->GetValue(kGameInt, eFieldInt)) = 11;
  for (int32_t id : {0, 1}) {
    TPellucineObject* o = source.GetTableByIndex(TTwoPassDatabase::kLoadings)->AppendObjectWithId(id);
    *static_cast<int32_t*>(o->GetValue(660, eFieldInt)) = 100 + id;
  }
  TPellucineObject* scene = source.GetTableByIndex(TTwoPassDatabase::kScenes)->AppendObjectWithId(3);
  *static_cast<TLinkValue*>(scene->GetValue(662, eFieldLink)) = TLinkValue::ForField(TLink(1, 21), 662, false);
  TMemoryBuffer image;
  ASSERT_TRUE(WriteBinaryProjectToBuffer(source, nullptr, false, image));

  TTwoPassDatabase db;
  ASSERT_TRUE(ReadBinaryProjectFromMemory(db, image.GetData(), image.GetSize(), false, 0, nullptr, nullptr));
  EXPECT_TRUE(HasKeptBinaryData());
  EXPECT_EQ(*static_cast<int32_t*>(db.GetGameObject()->GetValue(kGameInt, eFieldInt)), 11);
  EXPECT_EQ(db.GetTableByIndex(TTwoPassDatabase::kLoadings)->GetObjectCount(), 2);
  EXPECT_EQ(db.GetTableByIndex(TTwoPassDatabase::kScenes)->GetObjectCount(), 0);

  // The full pass never touches the file again: no image is given.
  ASSERT_TRUE(ReadBinaryProjectFromMemory(db, nullptr, 0, false, 1, nullptr, nullptr));
  EXPECT_FALSE(HasKeptBinaryData());
  EXPECT_EQ(db.GetTableByIndex(TTwoPassDatabase::kLoadings)->GetObjectCount(), 2);
  EXPECT_EQ(db.GetTableByIndex(TTwoPassDatabase::kScenes)->GetObjectCount(), 1);
  EXPECT_EQ(db.GetLinkTable().size(), 1u);  // the scene's link, once

  TLogCapture log;
  EXPECT_FALSE(ReadBinaryProjectFromMemory(db, nullptr, 0, false, 1, nullptr, nullptr));
  EXPECT_EQ(log.Count("no preloaded data"), 1);
}

// Through the loader: the form is told by the content, not the name, and the
// two passes share the kept data.
TEST(ProjectBinaryTest, LoadPedFileReadsBinaryDataInEveryMode) {
  storage_test::TTempFolder folder;
  TTwoPassDatabase source;
  TPellucineObject* scene = source.GetTableByIndex(TTwoPassDatabase::kScenes)->AppendObjectWithId(3);
  *static_cast<int32_t*>(scene->GetValue(661, eFieldInt)) = 77;
  TPellucineObject* loading = source.GetTableByIndex(TTwoPassDatabase::kLoadings)->AppendObjectWithId(0);
  *static_cast<int32_t*>(loading->GetValue(660, eFieldInt)) = 5;
  TMemoryBuffer image;
  ASSERT_TRUE(WriteBinaryProjectToBuffer(source, nullptr, false, image));
  const std::string path = folder / "named.ped";
  storage_test::WriteWholeFile(path, std::string(reinterpret_cast<const char*>(image.GetData()), image.GetSize()));

  TTwoPassDatabase db;
  int32_t version = -1;
  ASSERT_TRUE(LoadPedFile(db, FromUtf8(path), u"", kProjectData, 0, &version, nullptr, nullptr));
  EXPECT_EQ(version, 199);
  EXPECT_TRUE(HasKeptBinaryData());
  EXPECT_EQ(db.GetTableByIndex(TTwoPassDatabase::kScenes)->GetObjectCount(), 0);
  ASSERT_TRUE(LoadPedFile(db, FromUtf8(path), u"", kProjectData, 1, nullptr, nullptr, nullptr));
  EXPECT_FALSE(HasKeptBinaryData());
  EXPECT_EQ(db.GetTableByIndex(TTwoPassDatabase::kLoadings)->GetObjectCount(), 1);
  TPellucineObject* read = db.GetTableByIndex(TTwoPassDatabase::kScenes)->FindById(3);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(*static_cast<int32_t*>(read->GetValue(661, eFieldInt)), 77);

  TTwoPassDatabase single;
  ASSERT_TRUE(LoadPedFile(single, FromUtf8(path), u"", kProjectData, 2, nullptr, nullptr, nullptr));
  EXPECT_EQ(single.GetTableByIndex(TTwoPassDatabase::kScenes)->GetObjectCount(), 1);

  // A damaged binary file is the binary reader's failure, reported as such.
  storage_test::WriteWholeFile(path, std::string("PBIN\0\0\0\0\x10\0\0\0\x10\0\0\0", 16));
  TLogCapture log;
  EXPECT_FALSE(LoadPedFile(single, FromUtf8(path), u"", kProjectData, 2, nullptr, nullptr, nullptr));
  EXPECT_EQ(log.Count("Failed to load ped file named"), 1);  // once, where it is reported
  const TResult<void> result = TryLoadPedFile(single, FromUtf8(path), u"", kProjectData, 2, nullptr, nullptr, nullptr);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.Error().Code(), EErrorCode::Corrupt);
  EXPECT_EQ(result.Error().Detail(), u"Failed to load ped file named");
}

// Data inflated in several parts is walked while the reading thread still
// inflates it: every object arrives in order with its values, and a stream
// that fails after its first parts fails the load with the inflation's line
// alone (the walk, cut short by it, adds none of its own).
// The stored stream is taken as zlib's inflation takes it, whichever way it
// is inflated: an announced size above the inflated one and bytes after the
// checksum are accepted, an announced size below it and a wrong checksum
// fail with the inflation's line; from memory and from a file (read on the
// reader's thread).
TEST(ProjectBinaryTest, StoredStreamsAreTakenAsZlibTakesThem) {
  TBinaryTestDatabase source;
  source.Fill();
  TMemoryBuffer image;
  ASSERT_TRUE(WriteBinaryProjectToBuffer(source, nullptr, false, image));
  const std::string written(reinterpret_cast<const char*>(image.GetData()), image.GetSize());
  ASSERT_NE(Le32(image.GetData() + 8), Le32(image.GetData() + 12));  // stored compressed
  const std::vector<uint8_t> data = Inflate(image);
  auto withWord = [](std::string bytes, size_t at, uint32_t value) {
    for (int b = 0; b < 4; ++b) bytes[at + size_t(b)] = static_cast<char>((value >> (8 * b)) & 0xFF);
    return bytes;
  };
  const uint32_t raw = Le32(image.GetData() + 8);
  const uint32_t stored = Le32(image.GetData() + 12);
  std::string wrongSum = written;
  wrongSum.back() = static_cast<char>(wrongSum.back() ^ 0x01);
  const struct {
    const char* what;
    std::string image;
    bool loads;
  } rows[] = {
      {"as written", written, true},
      {"a larger size announced", withWord(written, 8, raw + 64), true},
      {"a smaller size announced", withWord(written, 8, raw - 1), false},
      {"bytes after the checksum", withWord(written, 12, stored + 5) + "tail.", true},
      {"a wrong checksum", wrongSum, false},
  };
  storage_test::TTempFolder folder;
  const std::string path = folder / "stream.ped";
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    storage_test::WriteWholeFile(path, r.image);
    for (const bool fromFile : {false, true}) {
      TBinaryTestDatabase back;
      TLogCapture log;
      const auto* bytes = reinterpret_cast<const uint8_t*>(r.image.data());
      const bool loaded =
          fromFile ? LoadPedFile(back, FromUtf8(path), u"", kProjectData, 2, nullptr, nullptr, nullptr)
                   : ReadBinaryProjectFromMemory(back, bytes, r.image.size(), false, 2, nullptr, nullptr);
      EXPECT_EQ(loaded, r.loads) << fromFile;
      EXPECT_EQ(log.Count("the data cannot be inflated"), r.loads ? 0 : 1) << fromFile;
      if (!r.loads) continue;
      TMemoryBuffer again;
      ASSERT_TRUE(WriteBinaryProjectToBuffer(back, nullptr, false, again));
      EXPECT_EQ(Inflate(again), data) << fromFile;
    }
  }
}

namespace {

// Loads the first `size` bytes of the data inflated from `image`.
bool LoadPrefix(TPellucine& db, const TMemoryBuffer& image, const std::vector<uint8_t>& data, size_t size) {
  const std::vector<uint8_t> cut = StoredPrefix(image, data, size);
  return ReadBinaryProjectFromMemory(db, cut.data(), cut.size(), false, 2, nullptr, nullptr);
}

// A Game without values and one table (index 0) of the given fields.
class TOneTableDatabase : public TPellucine {
 public:
  explicit TOneTableDatabase(const std::vector<std::pair<int32_t, int32_t>>& fields)
      : TPellucine(std::make_unique<TTypeGroup>(nullptr, 116, -1, 2, -1, -1, -1, -1), 199) {
    GetFieldMap().Reset(TFieldMap::kGameFieldCount);
    AddFields(GetGameTypeGroup(), {});
    ReserveTables(1);
    auto group = std::make_unique<TTypeGroup>(this, 301, 0, 2, -1, -1, -1, -1);
    AddFields(group.get(), fields);
    AddTable(300, 0, u"eThings", u"Thing", u"Things", std::move(group), -1, 0);
    CreateGameObject();
    SetModified(false);
  }
  void BuildSchema(int32_t) override {}
};

// One table whose values are all of a fixed size, which a new object reads
// as one run: an int, a float, a bool, a point and a link, 27 bytes.
class TRunDatabase : public TOneTableDatabase {
 public:
  static constexpr int32_t kInt = 660, kFloat = 661, kBool = 662, kPoint = 663, kLink = 664;
  TRunDatabase()
      : TOneTableDatabase({{kInt, eFieldInt}, {kFloat, eFieldFloat}, {kBool, eFieldBool}, {kPoint, eFieldPoint},
                           {kLink, eFieldLink}}) {}
};

}  // namespace

// Data that ends inside the last object's run keeps the values before the
// end, and fails at the first value not all there (a point's first word
// read, as ever), for every place of the end.
TEST(ProjectBinaryTest, DataEndingInsideARunKeepsTheValuesBeforeTheEnd) {
  TRunDatabase source;
  for (int32_t id : {1, 2}) {
    TPellucineObject* o = source.GetTableByIndex(0)->AppendObjectWithId(id);
    *static_cast<int32_t*>(o->GetValue(TRunDatabase::kInt, eFieldInt)) = 10 + id;
    *static_cast<float*>(o->GetValue(TRunDatabase::kFloat, eFieldFloat)) = 2.5f * id;
    *static_cast<bool*>(o->GetValue(TRunDatabase::kBool, eFieldBool)) = true;
    *static_cast<TPoint*>(o->GetValue(TRunDatabase::kPoint, eFieldPoint)) = TPoint(3 * id, 4 * id);
    ASSERT_TRUE(o->SetLink(TRunDatabase::kLink, TLink(1, 0), false));
  }
  TMemoryBuffer image;
  ASSERT_TRUE(WriteBinaryProjectToBuffer(source, nullptr, false, image));
  const std::vector<uint8_t> data = Inflate(image);
  TRunDatabase initial;
  const TPellucineObject& fresh = *initial.GetTableByIndex(0)->AppendObjectWithId(2);
  // The last object's values end the data.
  constexpr size_t kRun = 27;
  const size_t run = data.size() - kRun;
  // Where each value (a point's words each) starts in the run.
  constexpr size_t kStarts[] = {0, 4, 8, 9, 13, 17};
  for (size_t end = run; end <= data.size(); ++end) {
    SCOPED_TRACE(end - run);
    TRunDatabase back;
    TLogCapture log;
    const bool loaded = LoadPrefix(back, image, data, end);
    ASSERT_EQ(loaded, end == data.size());
    const TPellucineObject* o = back.GetTableByIndex(0)->FindById(2);
    ASSERT_NE(o, nullptr);
    // A value is kept when its bytes are all there (a point's words each).
    auto there = [&](size_t from, size_t bytes) { return run + from + bytes <= end; };
    EXPECT_EQ(o->GetInt(TRunDatabase::kInt), there(0, 4) ? 12 : fresh.GetInt(TRunDatabase::kInt));
    EXPECT_EQ(o->GetFloat(TRunDatabase::kFloat), there(4, 4) ? 5.0f : fresh.GetFloat(TRunDatabase::kFloat));
    EXPECT_EQ(o->GetBool(TRunDatabase::kBool), there(8, 1) || fresh.GetBool(TRunDatabase::kBool));
    const TPoint point = *o->GetPoint(TRunDatabase::kPoint), none = *fresh.GetPoint(TRunDatabase::kPoint);
    EXPECT_EQ(point.x, there(9, 4) ? 6 : none.x);
    EXPECT_EQ(point.y, there(13, 4) ? 8 : none.y);
    EXPECT_EQ(o->GetLink(TRunDatabase::kLink).link.objectId,
              there(17, 10) ? 1 : fresh.GetLink(TRunDatabase::kLink).link.objectId);
    if (loaded) continue;
    size_t failedAt = run;
    for (const size_t at : kStarts)
      if (run + at <= end) failedAt = run + at;
    EXPECT_EQ(log.Count("runs past the end"), 1);
    EXPECT_TRUE(log.Contains("at byte " + std::to_string(failedAt) + " ")) << failedAt;
  }
}

namespace {

// One table whose values mix the fixed sizes with lists and a text, the
// kinds a new object's walk reads itself, and one kind it hands on (the
// int list): an int, a link list, a text, a bool, a point list, an int list,
// a point and a link.
class TMixedDatabase : public TOneTableDatabase {
 public:
  static constexpr int32_t kInt = 670, kLinks = 671, kText = 672, kBool = 673, kPoints = 674, kInts = 675,
                           kPoint = 676, kLink = 677;
  TMixedDatabase()
      : TOneTableDatabase({{kInt, eFieldInt},
                           {kLinks, eFieldLinkList},
                           {kText, eFieldString},
                           {kBool, eFieldBool},
                           {kPoints, eFieldPointList},
                           {kInts, eFieldIntList},
                           {kPoint, eFieldPoint},
                           {kLink, eFieldLink}}) {}
};

}  // namespace

// Data that ends anywhere inside the last object, its header (a name, id,
// order, last change) or its values, lists and a text among them, makes
// the object only once its header is there, keeps every value whose bytes
// are all there (a point's words each) and fails where reading value by
// value stops: at a fixed value's start, a point's word, or a list's or
// text's count when the count is cut, else just after the count.
TEST(ProjectBinaryTest, DataEndingInsideAnObjectOfListsKeepsTheValuesBeforeTheEnd) {
  using D = TMixedDatabase;
  TMixedDatabase source;
  for (int32_t id : {1, 2}) {
    TPellucineObject* o = source.GetTableByIndex(0)->AppendObjectWithId(id);
    *static_cast<int32_t*>(o->GetValue(D::kInt, eFieldInt)) = 10 + id;
    *static_cast<TLinkList*>(o->GetValue(D::kLinks, eFieldLinkList)) = {
        TLinkValue::ForField(TLink(1, 0), D::kLinks, false), TLinkValue::ForField(TLink(2, 0), D::kLinks, false)};
    static_cast<TCompactString*>(o->GetValue(D::kText, eFieldString))->Assign("ab", 3);
    *static_cast<bool*>(o->GetValue(D::kBool, eFieldBool)) = true;
    *static_cast<TPointList*>(o->GetValue(D::kPoints, eFieldPointList)) = {TPoint(1, 2), TPoint(3, 4), TPoint(5, id)};
    *static_cast<TIntList*>(o->GetValue(D::kInts, eFieldIntList)) = {5, 6 * id};
    *static_cast<TPoint*>(o->GetValue(D::kPoint, eFieldPoint)) = TPoint(3 * id, 4 * id);
    ASSERT_TRUE(o->SetLink(D::kLink, TLink(1, 0), false));
    ASSERT_TRUE(o->SetName(TCompactString("Thing 2")));
  }
  TMemoryBuffer image;
  ASSERT_TRUE(WriteBinaryProjectToBuffer(source, nullptr, false, image));
  const std::vector<uint8_t> data = Inflate(image);
  TMixedDatabase initial;
  TPellucineObject* const fresh = initial.GetTableByIndex(0)->AppendObjectWithId(2);
  TPellucineObject* const written = source.GetTableByIndex(0)->FindById(2);
  enum EShape { kWhole, kWords, kCounted };  // how a value is read when cut
  const struct {
    int32_t field;
    int32_t kind;
    size_t bytes;
    EShape shape;
  } values[] = {
      {D::kInt, eFieldInt, 4, kWhole},          {D::kLinks, eFieldLinkList, 24, kCounted},
      {D::kText, eFieldString, 7, kCounted},    {D::kBool, eFieldBool, 1, kWhole},
      {D::kPoints, eFieldPointList, 28, kCounted}, {D::kInts, eFieldIntList, 12, kCounted},
      {D::kPoint, eFieldPoint, 8, kWords},      {D::kLink, eFieldLink, 10, kWhole},
  };
  // The header's parts: the name's length and bytes, the id, order and
  // last change.
  const struct {
    size_t bytes;
    EShape shape;
  } header[] = {{4 + 8, kCounted}, {4, kWhole}, {4, kWhole}, {4, kWhole}};
  size_t headerBytes = 0, objectBytes = 0;
  for (const auto& h : header) headerBytes += h.bytes;
  for (const auto& v : values) objectBytes += v.bytes;
  // The last object ends the data.
  const size_t start = data.size() - objectBytes;
  for (size_t end = start - headerBytes; end <= data.size(); ++end) {
    SCOPED_TRACE(end - start);
    TMixedDatabase back;
    TLogCapture log;
    const bool loaded = LoadPrefix(back, image, data, end);
    ASSERT_EQ(loaded, end == data.size());
    TPellucineObject* o = back.GetTableByIndex(0)->FindById(2);
    size_t at = start - headerBytes;
    size_t failedAt = 0;
    for (const auto& h : header) {
      if (at + h.bytes > end && failedAt == 0) failedAt = h.shape == kCounted && at + 4 <= end ? at + 4 : at;
      at += h.bytes;
    }
    ASSERT_EQ(o != nullptr, failedAt == 0);
    if (o) {
      EXPECT_STREQ(o->GetName().CStr(), "Thing 2");
    }
    for (const auto& v : values) {
      if (!o) break;
      SCOPED_TRACE(v.field);
      const bool there = at + v.bytes <= end;
      if (!there && failedAt == 0) failedAt = v.shape != kWhole && at + 4 <= end ? at + 4 : at;
      if (v.shape == kWords) {
        const TPoint point = *o->GetPoint(v.field);
        EXPECT_EQ(point.x, (failedAt == 0 || failedAt > at ? written : fresh)->GetPoint(v.field)->x);
        EXPECT_EQ(point.y, (there ? written : fresh)->GetPoint(v.field)->y);
      } else {
        const void* expected = (there ? written : fresh)->GetValue(v.field, v.kind);
        EXPECT_EQ(FieldValueDiffers(v.kind, o->GetValue(v.field, v.kind), expected), 0);
      }
      at += v.bytes;
    }
    if (loaded) continue;
    EXPECT_EQ(log.Count("runs past the end"), 1);
    EXPECT_TRUE(log.Contains("at byte " + std::to_string(failedAt) + " ")) << failedAt;
  }
}

namespace {

// One table of a stored int and point and four run-time values kept out of
// projects, with a state callback over its values table.
class TStateDatabase : public TPellucine {
 public:
  static constexpr int32_t kInt = 680, kPoint = 681, kStateInt = 682, kStateFloat = 683, kStateBool = 684,
                           kStatePoint = 685;
  TStateDatabase(TTypeGroup::TObjectCallback state, std::span<const TStateValue> values)
      : TPellucine(std::make_unique<TTypeGroup>(nullptr, 116, -1, 2, -1, -1, -1, -1), 199) {
    GetFieldMap().Reset(TFieldMap::kGameFieldCount);
    AddFields(GetGameTypeGroup(), {});
    ReserveTables(1);
    auto group = std::make_unique<TTypeGroup>(this, 301, 0, 2, -1, -1, -1, -1);
    group->ResetForVersion(199, 199);
    const struct {
      int32_t id;
      int32_t kind;
      int32_t storageClass;
    } fields[] = {{kStateInt, eFieldInt, 1},     {kInt, eFieldInt, 2},       {kStateFloat, eFieldFloat, 1},
                  {kStateBool, eFieldBool, 1},   {kPoint, eFieldPoint, 2},   {kStatePoint, eFieldPoint, 1}};
    for (const auto& f : fields) {
      TFieldDescriptor d;
      d.InitFull(f.id, f.kind, f.storageClass, -1, -1, -1, -1, -2);
      group->AddField(d);
    }
    group->SetStateCallback(state, values);
    AddTable(300, 0, u"eThings", u"Thing", u"Things", std::move(group), -1, 0);
    CreateGameObject();
    SetModified(false);
  }
  void BuildSchema(int32_t) override {}
  TTable& Things() { return *GetTableByIndex(0); }
};

using D = TStateDatabase;
constexpr TStateValue kApartValues[] = {TStateValue::Int(D::kStateInt, 100), TStateValue::Float(D::kStateFloat, 1.5f),
                                        TStateValue::Bool(D::kStateBool, false),
                                        TStateValue::Point(D::kStatePoint, -1, -1)};
// A new object's ints start at -1, floats at -1.0, bools false.
constexpr TStateValue kUnchangingValues[] = {TStateValue::Int(D::kStateInt, -1), TStateValue::Bool(D::kStateBool, false),
                                             TStateValue::Float(D::kStateFloat, -1.0f)};
constexpr TStateValue kOverStoredValues[] = {TStateValue::Int(D::kStateInt, 7), TStateValue::Int(D::kInt, 5),
                                             TStateValue::Point(D::kStatePoint, 2, 3)};
constexpr TStateValue kTwiceValues[] = {TStateValue::Int(D::kStateInt, 9), TStateValue::Int(D::kStateInt, 0)};
void ApartState(TPellucineObject* o) { o->SetStateValues(kApartValues); }
void UnchangingState(TPellucineObject* o) { o->SetStateValues(kUnchangingValues); }
void OverStoredState(TPellucineObject* o) { o->SetStateValues(kOverStoredValues); }
void TwiceState(TPellucineObject* o) { o->SetStateValues(kTwiceValues); }

// The source's object as a reader makes a new object: its stored values
// written into their slots, then the state callback run.
TPellucineObject* MadeAsLoaded(TStateDatabase& db, TPellucineObject& source) {
  TPellucineObject* o = db.Things().AppendObjectWithId(source.GetObjectId());
  *static_cast<int32_t*>(o->GetValue(D::kInt, eFieldInt)) = source.GetInt(D::kInt);
  *static_cast<TPoint*>(o->GetValue(D::kPoint, eFieldPoint)) = *source.GetPoint(D::kPoint);
  o->GetTypeGroup()->RunStateCallback(o);
  return o;
}

// Every plain value of the two objects alike, bit for bit.
void ExpectSameValues(const TPellucineObject& a, const TPellucineObject& b) {
  for (const auto& d : a.GetTypeGroup()->GetFields()) {
    SCOPED_TRACE(d->GetId());
    const void* x = a.GetFieldAddress(*d);
    const void* y = b.GetFieldAddress(*d);
    ASSERT_TRUE(x && y);
    EXPECT_EQ(std::memcmp(x, y, static_cast<size_t>(d->GetValueSize())), 0);
  }
}

}  // namespace

// A loaded object of a table with a state callback holds what the callback
// leaves on a new object with the loaded values, values and modified mark
// alike: for values apart from the data, values that change nothing (the
// object stays unmodified), values over a stored value (the callback's
// win) and one value set twice. The database counts as changed, as the
// callback leaves it. Data that end inside the last object leave it as the
// values before the end made it, without the callback's values or mark.
TEST(ProjectBinaryTest, LoadedObjectsHoldWhatTheStateCallbackLeaves) {
  const struct {
    const char* what;
    TTypeGroup::TObjectCallback callback;
    std::span<const TStateValue> values;
  } cases[] = {
      {"values apart from the data", ApartState, kApartValues},
      {"values that change nothing", UnchangingState, kUnchangingValues},
      {"values over a stored value", OverStoredState, kOverStoredValues},
      {"a value set twice", TwiceState, kTwiceValues},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TStateDatabase source(nullptr, {});
    for (int32_t id : {1, 2}) {
      TPellucineObject* o = source.Things().AppendObjectWithId(id);
      ASSERT_TRUE(o->SetInt(D::kInt, 40 + id, ENotifyMode::Never));
      ASSERT_TRUE(o->SetPoint(D::kPoint, TPoint(id, -id), ENotifyMode::Never));
    }
    TMemoryBuffer image;
    ASSERT_TRUE(WriteBinaryProjectToBuffer(source, nullptr, false, image));
    const std::vector<uint8_t> data = Inflate(image);

    TStateDatabase expected(c.callback, c.values);
    TStateDatabase back(c.callback, c.values);
    ASSERT_TRUE(LoadPrefix(back, image, data, data.size()));
    EXPECT_TRUE(back.IsModified());
    for (int32_t id : {1, 2}) {
      SCOPED_TRACE(id);
      const TPellucineObject* made = MadeAsLoaded(expected, *source.Things().FindById(id));
      const TPellucineObject* loaded = back.Things().FindById(id);
      ASSERT_NE(loaded, nullptr);
      EXPECT_EQ(loaded->IsModified(), made->IsModified());
      ExpectSameValues(*loaded, *made);
    }

    // The last object's int and point end the data.
    constexpr size_t kValueBytes = 12;
    TStateDatabase initial(c.callback, c.values);
    TPellucineObject* const fresh = initial.Things().AppendObjectWithId(2);
    for (size_t end = data.size() - kValueBytes; end < data.size(); ++end) {
      SCOPED_TRACE(end);
      TStateDatabase cut(c.callback, c.values);
      TLogCapture log;
      ASSERT_FALSE(LoadPrefix(cut, image, data, end));
      const TPellucineObject* o = cut.Things().FindById(2);
      ASSERT_NE(o, nullptr);
      EXPECT_FALSE(o->IsModified());
      for (const int32_t field : {D::kStateInt, D::kStateFloat, D::kStateBool, D::kStatePoint}) {
        SCOPED_TRACE(field);
        const TFieldDescriptor* d = o->GetTypeGroup()->FindField(field);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(std::memcmp(o->GetFieldAddress(*d), fresh->GetFieldAddress(*d), static_cast<size_t>(d->GetValueSize())),
                  0);
      }
    }
  }
}

TEST(ProjectBinaryTest, DataOfManyPartsIsWalkedWhileItIsInflated) {
  storage_test::TTempFolder folder;
  TTwoPassDatabase source;
  constexpr int32_t kCount = 40000;
  TTable* scenes = source.GetTableByIndex(TTwoPassDatabase::kScenes);
  for (int32_t id = 1; id <= kCount; ++id)
    *static_cast<int32_t*>(scenes->AppendObjectWithId(id)->GetValue(661, eFieldInt)) = id * 7;
  TMemoryBuffer image;
  ASSERT_TRUE(WriteBinaryProjectToBuffer(source, nullptr, false, image));
  ASSERT_GT(Le32(image.GetData() + 8), 4u * 256 * 1024);  // inflated in several parts
  const std::string whole(reinterpret_cast<const char*>(image.GetData()), image.GetSize());
  const std::string path = folder / "parts.ped";
  storage_test::WriteWholeFile(path, whole);

  TTwoPassDatabase db;
  ASSERT_TRUE(LoadPedFile(db, FromUtf8(path), u"", kProjectData, 2, nullptr, nullptr, nullptr));
  const TTable* read = db.GetTableByIndex(TTwoPassDatabase::kScenes);
  ASSERT_EQ(read->GetObjectCount(), kCount);
  int32_t expectedId = 1;
  for (TPellucineObject* o : read->GetObjects()) {
    ASSERT_EQ(o->GetObjectId(), expectedId);
    ASSERT_EQ(*static_cast<int32_t*>(o->GetValue(661, eFieldInt)), expectedId * 7);
    ++expectedId;
  }
  EXPECT_FALSE(HasKeptBinaryData());

  std::string wrongSum = whole;
  wrongSum.back() = static_cast<char>(wrongSum.back() ^ 0x10);
  // The stream ends early within a file whose header says so.
  const uint32_t cutStored = (Le32(image.GetData() + 12) * 3) / 4;
  std::string cut = whole.substr(0, 16 + cutStored);
  for (int b = 0; b < 4; ++b) cut[size_t(12 + b)] = static_cast<char>((cutStored >> (8 * b)) & 0xFF);
  for (const std::string& damaged : {wrongSum, cut}) {
    storage_test::WriteWholeFile(path, damaged);
    TTwoPassDatabase target;
    TLogCapture log;
    EXPECT_FALSE(LoadPedFile(target, FromUtf8(path), u"", kProjectData, 2, nullptr, nullptr, nullptr));
    EXPECT_EQ(log.Count("the data cannot be inflated"), 1);
    EXPECT_FALSE(log.Contains("of the inflated data"));
    EXPECT_FALSE(HasKeptBinaryData());
  }
}

namespace {

struct TCorruptCase {
  const char* file;
  const char* logText;
};

const TCorruptCase kCorruptCases[] = {
    {"children1000.pbin", "invalid schema node"},
    {"deep.pbin", "nested too deeply"},
    {"truncated.pbin", "truncated"},
    {"truncated_data.pbin", "truncated"},
    {"truncated_header.pbin", "truncated"},
    {"short_data.pbin", "past the end"},
    {"bigcount.pbin", "past the end"},
    {"bigobjects.pbin", "object count"},
    {"unknowntable.pbin", "unknown table"},
};

}  // namespace

TEST(ProjectBinaryTest, DamagedFilesFailWithALogLine) {
  for (const TCorruptCase& c : kCorruptCases) {
    SCOPED_TRACE(c.file);
    TBinaryTestDatabase db;
    TLogCapture log;
    EXPECT_FALSE(ReadFile(db, BinaryFixture(c.file), false, 2));
    // The line names the file and where in it (or in its inflated data) the
    // damage is.
    const std::vector<std::string> lines = log.Take();
    bool named = false;
    for (const std::string& line : lines)
      if (line.find(c.logText) != std::string::npos)
        named = line.find(c.file) != std::string::npos && line.find("byte") != std::string::npos;
    EXPECT_TRUE(named) << (lines.empty() ? std::string("no line") : lines.back());
    EXPECT_FALSE(HasKeptBinaryData());
  }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Under a 512 MiB address-space limit a reader that believed the counts
// would die allocating; a bounded one fails cleanly. (Sanitizers reserve
// far more address space than that, so this runs in plain builds.)
TEST(ProjectBinaryTest, DamagedFilesFailWithinALimitedAddressSpace) {
  for (const TCorruptCase& c : kCorruptCases) {
    SCOPED_TRACE(c.file);
    const std::string path = BinaryFixture(c.file);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit limit{512u << 20, 512u << 20};
      setrlimit(RLIMIT_AS, &limit);
      TBinaryTestDatabase db;
      _exit(ReadFile(db, path, false, 2) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
}
#endif
