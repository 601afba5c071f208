// Shared pieces of the database tests: a small database with hand-made type
// groups, a log capture and a writer that records what it is asked to write.
#pragma once

#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "database/FieldDescriptor.h"
#include "database/FieldValue.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TypeGroup.h"
#include "foundation/CompactString.h"
#include "foundation/RefPtr.h"
#include "foundation/Log.h"
#include "foundation/ProjectFileWriter.h"
#include "foundation/Sprite.h"
#include "foundation/TextConvert.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"

namespace pel_test {

// The table indexes the small test databases give their scenes and objects.
inline constexpr int32_t kScenes = 0;
inline constexpr int32_t kObjects = 1;

// Owns the Game group; the tests add their own groups.
class TTestDatabase : public TPellucine {
 public:
  // The group handed to the base gets a null database, because the base's arguments are evaluated
  // before this database is constructed. The field map is sized in the body, ahead of any field a
  // test adds. A later Reset withdraws the fields already mapped, so a test that calls it again
  // has to rebuild its groups before it can use them.
  TTestDatabase() : TPellucine(std::make_unique<TTypeGroup>(nullptr, 116, -1, 2, -1, -1, -1, -1), 199) {
    GetFieldMap().Reset(TFieldMap::kGameFieldCount);
  }
  // With an empty body this adds no fields, so a test has to set up the groups and fields it
  // needs.
  void BuildSchema(int32_t) override {}
  using TPellucine::SetClearing;
};

// A new object held by its owning handle, which takes over the creation's
// reference: the object goes when the handle does (or at its Reset).
inline TRefPtr<TPellucineObject> NewObject(int32_t objectId, int32_t order, int32_t tableIndex, TPellucine* db,
                                           TTypeGroup* group) {
  // The object is given plain pointers to the database and the group. Declare both ahead of the
  // handle, so that destruction in reverse order releases the object first.
  return TRefPtr<TPellucineObject>::Adopt(TPellucineObject::Create(objectId, order, tableIndex, db, group));
}

// One field per kind, ids 600 + kind, plus the mirrored number fields of the
// Values table.
inline constexpr int32_t kFieldBase = 600;
// Gives the id under which MakeAllKindsGroup adds the field of a kind: kind 7, for instance, has
// id 607.
inline int32_t F(int32_t kind) { return kFieldBase + kind; }
// The order here is the order in which MakeAllKindsGroup adds the fields. Each kind stands once,
// as its id is derived from it and a repeat would add the same id twice.
inline const int32_t kAllKinds[] = {eFieldBool,      eFieldInt,       eFieldString,   eFieldPath,
                                    eFieldFloat,     eFieldRectList,  eFieldSpriteList,
                                    eFieldPointList, eFieldStringList, eFieldIntList,
                                    eFieldPathList,  eFieldFloatList, eFieldPoint,    eFieldRect,
                                    eFieldSprite,    eFieldLink,      eFieldLinkList,
                                    eFieldTextLanguageList, eFieldBoolList};

// The caller owns the group, while the group is tied to the field map of the database passed in.
inline std::unique_ptr<TTypeGroup> MakeAllKindsGroup(TPellucine* db, int32_t groupId = 20) {
  auto group = std::make_unique<TTypeGroup>(db, 327, groupId, 2, -1, -1, -1, -1);
  // This has to come before the fields are added, since a rebuild drops the fields the group had.
  group->ResetForVersion(199, 199);
  for (int32_t kind : kAllKinds) {
    TFieldDescriptor d;
    d.InitFull(kFieldBase + kind, kind, 2, -1, -1, -1, -1, -2);
    group->AddField(d);
  }
  // Int and float are present twice in the finished group: under their kind-based id and under
  // these ids.
  TFieldDescriptor vi, vf;
  vi.InitFull(fid::ValueInt, eFieldInt, 2, 1, -1, 43, -1, -2);
  vf.InitFull(fid::ValueFloat, eFieldFloat, 2, 184, -1, 184, -1, -2);
  group->AddField(vi);
  group->AddField(vf);
  return group;
}

// A group of table 327 rebuilt for version 199 without fields.
inline std::unique_ptr<TTypeGroup> MakeEmptyGroup(TPellucine* db, int32_t groupId) {
  auto group = std::make_unique<TTypeGroup>(db, 327, groupId, 2, -1, -1, -1, -1);
  group->ResetForVersion(199, 199);
  return group;
}

// A project-data field of every version.
inline void AddPlainField(TTypeGroup& group, int32_t id, int32_t kind) {
  TFieldDescriptor d;
  d.Init(id, kind, -1, -1);
  // Adding an id that another group of the same database holds moves it in the map: the earlier
  // group no longer finds the field, and its objects answer with the fall-back.
  group.AddField(d);
}

// Records each call as one line of text.
class TRecordingWriter : public TProjectFileWriter {
 public:
  // The lines stand in call order and are not cleared by the writer, so a test can compare the
  // whole sequence at once.
  std::vector<std::string> calls;

  // Leaves no line, so a comparison of the calls does not show whether the writer was finished.
  bool Finish() override { return true; }
  void BeginElement(int32_t id) override { Add("begin " + std::to_string(id)); }
  void BeginBlock(int32_t id) override { Add("block " + std::to_string(id)); }
  // Only the id goes into the line; the value itself is not recorded.
  void WriteValueAttribute(int32_t id, const TXMLValue&) override { Add("value " + std::to_string(id)); }
  void WriteBoolAttribute(int32_t id, bool v) override {
    // The parentheses are needed because + binds tighter than the conditional operator.
    Add("bool " + std::to_string(id) + "=" + (v ? "T" : "F"));
  }
  void WriteFloatAttribute(int32_t id, float v) override {
    // std::to_string prints a float with six decimals, so 2.5 is recorded as 2.500000.
    Add("float " + std::to_string(id) + "=" + std::to_string(v));
  }
  void WriteIntAttribute(int32_t id, int32_t v) override {
    Add("int " + std::to_string(id) + "=" + std::to_string(v));
  }
  void WriteStringAttribute(int32_t id, const TCompactString& t) override {
    Add("string " + std::to_string(id) + "=" + t.CStr());
  }
  // An element without children ends with "close" and gets no "end" line after it.
  void EndStartTag(bool children) override { Add(children ? "open" : "close"); }
  void EndElement(int32_t id) override { Add("end " + std::to_string(id)); }
  void WriteBoolList(int32_t id, const uint32_t*, uint64_t bits) override {
    // Records the number of bits and not their values: a list whose highest bit is 2 gives 3.
    Add("boollist " + std::to_string(id) + " " + std::to_string(bits));
  }
  void WriteTextLanguageList(int32_t id, const std::vector<TXMLTextLanguageItem>& e) override {
    std::string line = "textlanguages " + std::to_string(id);
    // Each item adds a blank and its three parts, as in "textlanguages 653 t|s.ogg|7". Both text
    // pointers are dereferenced, so they must be set.
    for (const auto& item : e)
      line += std::string(" ") + item.text->CStr() + "|" + item.speechPath->CStr() + "|" +
              std::to_string(item.languageId);
    Add(line);
  }
  // The list calls record the element count alone, so they tell a missing entry but not a wrong
  // one.
  void WriteFloatList(int32_t id, const std::vector<float>& v) override { AddList("floatlist", id, v.size()); }
  void WriteIntList(int32_t id, const std::vector<int32_t>& v) override { AddList("intlist", id, v.size()); }
  void WritePointList(int32_t id, const std::vector<TPoint>& v) override { AddList("pointlist", id, v.size()); }
  void WritePathList(int32_t id, const std::vector<TCompactString>& v) override {
    AddList("pathlist", id, v.size());
  }
  void WriteSpriteList(int32_t id, const std::vector<TSprite>& v) override {
    AddList("spritelist", id, v.size());
  }
  void WriteRectList(int32_t id, const std::vector<TRect>& v) override { AddList("rectlist", id, v.size()); }
  void WriteSprite(int32_t id, const TSprite& s) override {
    Add("sprite " + std::to_string(id) + " " + s.GetPathUtf8().CStr());
  }
  void WriteRect(int32_t id, const TRect& r) override {
    // Records width and height, unlike the text form of a rect field, which shows the last column
    // and row.
    Add("rect " + std::to_string(id) + " " + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
        std::to_string(r.width) + "," + std::to_string(r.height));
  }
  void WritePoint(int32_t id, const TPoint& p) override {
    Add("point " + std::to_string(id) + " " + std::to_string(p.x) + "," + std::to_string(p.y));
  }
  void WriteWideAttribute(int32_t id, std::u16string_view) override { Add("wide " + std::to_string(id)); }

 private:
  void Add(std::string line) { calls.push_back(std::move(line)); }
  void AddList(const char* what, int32_t id, size_t n) {
    Add(std::string(what) + " " + std::to_string(id) + " " + std::to_string(n));
  }
};

inline std::string Narrow(const std::u16string& text) { return ToUtf8(text); }

}  // namespace pel_test
