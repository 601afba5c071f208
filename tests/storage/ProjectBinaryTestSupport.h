// A small database built in code for the binary-form tests, the same one
// tests/fixtures/make_pbin.py describes: a Game table with four fields, a
// table of both storage classes with one field of most kinds, a
// savegame-only table and a project-only table. Plus the fixture folder of
// that writer.
#pragma once

#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StorageTestSupport.h"
#include "database/FieldDescriptor.h"
#include "database/FieldValue.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/TypeGroup.h"
#include "foundation/CompactString.h"
#include "foundation/Sprite.h"

namespace binary_test {

// Builds a small database entirely in code and fills it with fixed values, so that binary-form
// tests have known content to write, read back and compare. The constructor lays down the schema
// in order: the game fields, then one type group per table, then the game object. Fill()
// afterwards writes the values through Slot(), which needs the field ids and kinds that the
// constructor registered. The constants below tie the two halves together, and the table constants
// also serve as the indexes given to GetTableByIndex(). The free functions at the end reach the
// files made by the Python fixture writer.
inline constexpr int32_t kThings = 0;  // storage class 2
inline constexpr int32_t kNotes = 1;   // savegame only
inline constexpr int32_t kMarks = 2;   // project only

inline constexpr int32_t kGameInt = 601, kGameString = 602, kGamePath = 603, kGameLink = 616;
inline constexpr int32_t kBool = 620, kIntList = 621, kLinkList = 622, kBoolList = 623, kSprite = 624,
                         kFloat = 625, kTextLanguages = 626, kPoint = 627, kRect = 628, kStringList = 629;
inline constexpr int32_t kNoteInt = 640, kNoteString = 641, kMarkInt = 650;

// Each pair is a field id followed by its kind. The rest of the descriptor is the same for every
// field, so fields differ in nothing else.
inline void AddFields(TTypeGroup* group, const std::vector<std::pair<int32_t, int32_t>>& fields) {
  group->ResetForVersion(199, 199);
  for (const auto& [id, kind] : fields) {
    TFieldDescriptor d;
    d.InitFull(id, kind, 2, -1, -1, -1, -1, -2);
    group->AddField(d);
  }
}

class TBinaryTestDatabase : public TPellucine {
 public:
  TBinaryTestDatabase() : TPellucine(std::make_unique<TTypeGroup>(nullptr, 116, -1, 2, -1, -1, -1, -1), 199) {
    GetFieldMap().Reset(TFieldMap::kGameFieldCount);
    AddFields(GetGameTypeGroup(), {{kGameInt, eFieldInt},
                                   {kGameString, eFieldString},
                                   {kGamePath, eFieldPath},
                                   {kGameLink, eFieldLink}});
    // Matches the three AddTable() calls below; change it together with them.
    ReserveTables(3);
    // The fourth argument is the storage class: 2 here, 1 for the savegame-only notes and 0 for
    // the project-only marks.
    auto things = std::make_unique<TTypeGroup>(this, 301, kThings, 2, -1, -1, -1, -1);
    AddFields(things.get(), {{kBool, eFieldBool},
                       {kIntList, eFieldIntList},
                       {kLinkList, eFieldLinkList},
                       {kBoolList, eFieldBoolList},
                       {kSprite, eFieldSprite},
                       {kFloat, eFieldFloat},
                       {kTextLanguages, eFieldTextLanguageList},
                       {kPoint, eFieldPoint},
                       {kRect, eFieldRect},
                       {kStringList, eFieldStringList}});
    // Ownership of the group passes on here and leaves the local pointer null, so its fields have
    // to be added before this call.
    AddTable(300, kThings, u"eThings", u"Thing", u"Things", std::move(things), -1, 0);
    auto notes = std::make_unique<TTypeGroup>(this, 303, kNotes, 1, -1, -1, -1, -1);
    AddFields(notes.get(), {{kNoteInt, eFieldInt}, {kNoteString, eFieldString}});
    AddTable(302, kNotes, u"eNotes", u"Note", u"Notes", std::move(notes), -1, 0);
    auto marks = std::make_unique<TTypeGroup>(this, 305, kMarks, 0, -1, -1, -1, -1);
    AddFields(marks.get(), {{kMarkInt, eFieldInt}});
    AddTable(304, kMarks, u"eMarks", u"Mark", u"Marks", std::move(marks), -1, 0);
    CreateGameObject();
    SetModified(false);
  }
  // The constructor has already built the schema, so there is nothing left to add here.
  void BuildSchema(int32_t) override {}

  // Dereferences the result unchecked, so the index must be one of the three table constants.
  TTable& Table(int32_t index) { return *GetTableByIndex(index); }

  // Returns a reference into the object's value, so assigning to it changes the object directly.
  // The cast is unchecked: T must be the C++ type that belongs to the kind, as int32_t does to
  // eFieldInt, and the field must exist in the object's group.
  template <typename T>
  T& Slot(TPellucineObject* object, int32_t fieldId, int32_t kind) {
    return *static_cast<T*>(object->GetValue(fieldId, kind));
  }

  // The content of the fixture writer's database.
  void Fill() {
    SetProjectType(1);
    SetRevision(3);
    TPellucineObject* game = GetGameObject();
    game->SetLastModified(5);
    Slot<int32_t>(game, kGameInt, eFieldInt) = 7;
    Slot<TCompactString>(game, kGameString, eFieldString) = TCompactString("abc");
    Slot<TCompactString>(game, kGamePath, eFieldPath) = TCompactString("a\\b");
    // Points at id 5 of table 0, which is the second thing; that object is appended only further
    // down.
    Slot<TLinkValue>(game, kGameLink, eFieldLink) = TLinkValue::ForField(TLink(5, 0), kGameLink, false);

    TTable& things = Table(kThings);
    things.SetVersionedId(4);
    TPellucineObject* a = things.AppendObjectWithId(2);
    a->SetLoadedHeader(2, 1, 3, TCompactString("first"));
    Slot<bool>(a, kBool, eFieldBool) = true;
    Slot<TIntList>(a, kIntList, eFieldIntList) = {1, -2};
    Slot<TLinkList>(a, kLinkList, eFieldLinkList) = {TLinkValue::ForField(TLink(5, 0), kLinkList, true),
                                                     TLinkValue::Any()};
    TBoolList bits;
    bits.Push(true);
    bits.Push(false);
    bits.Push(true);
    Slot<TBoolList>(a, kBoolList, eFieldBoolList) = bits;
    TSprite sprite;
    sprite.SetPath(TCompactString("p/q.png"));
    sprite.SetName(TCompactString("spr"));
    sprite.SetPosition(TPoint(3, 4));
    sprite.SetColorKey(0xFF00FF);
    Slot<TSprite>(a, kSprite, eFieldSprite) = sprite;
    // 1.5 has an exact binary representation, so it can be compared for equality after a round
    // trip.
    Slot<float>(a, kFloat, eFieldFloat) = 1.5f;
    TextLanguageEntry entry;
    entry.text = TCompactString("hi");
    entry.speechPath = TCompactString("s.ogg");
    entry.languageId = 2;
    Slot<TTextLanguageList>(a, kTextLanguages, eFieldTextLanguageList) = {entry};
    Slot<TPoint>(a, kPoint, eFieldPoint) = TPoint(8, 9);
    Slot<TRect>(a, kRect, eFieldRect) = TRect(1, 2, 3, 4);
    // The empty second string still counts as an entry, so the list has two elements.
    Slot<TStringList>(a, kStringList, eFieldStringList) = {TCompactString("x"), TCompactString()};

    // Gets a header with an empty name but no field values, unlike the first thing, whose ten
    // fields are all assigned.
    TPellucineObject* b = things.AppendObjectWithId(5);
    b->SetLoadedHeader(5, 2, -1, TCompactString());

    TPellucineObject* note = Table(kNotes).AppendObjectWithId(1);
    note->SetLoadedHeader(1, 1, 2, TCompactString("n"));
    Slot<int32_t>(note, kNoteInt, eFieldInt) = 42;
    Slot<TCompactString>(note, kNoteString, eFieldString) = TCompactString("note");

    TPellucineObject* mark = Table(kMarks).AppendObjectWithId(3);
    mark->SetLoadedHeader(3, 0, 0, TCompactString("m"));
    Slot<int32_t>(mark, kMarkInt, eFieldInt) = -5;
  }
};

// The folder of the fixtures of tests/fixtures/make_pbin.py.
inline const std::string& BinaryFixtureFolder() {
  // A function-local static: the Python writer is run on the first call only, and later calls in
  // the same process reuse its folder.
  static const std::string folder =
      storage_test::WritePythonFixtures("make_pbin.py", "pbin-fixtures-", "project.pbin");
  return folder;
}

inline std::string BinaryFixture(const std::string& name) { return BinaryFixtureFolder() + "/" + name; }

// Reads raw bytes through stream buffer iterators, which skip no whitespace. A file that cannot be
// opened gives an empty vector, not an error.
inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace binary_test
