#include "storage/ProjectXmlReader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/TableIndex.h"
#include "database/FieldIds.h"
#include "database/DataVersion.h"
#include "database/FieldValue.h"
#include "database/LoadProgressEvent.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/StoredFields.h"
#include "database/Table.h"
#include "database/TypeGroup.h"
#include "foundation/PathText.h"
#include "foundation/Log.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/TextConvert.h"
#include "foundation/XmlNames.h"
#include "foundation/XmlReader.h"
#include "storage/internal/ChunkedStream.h"
#include "storage/File.h"

namespace {

// The field-name dictionary starts here; lower ids are the fixed XML names.
constexpr int32_t kFirstFieldId = fid::PellucineAdventure;


const char16_t kPrefix[] = u"Error reading project file. ";

enum : int32_t {
  kStateRoot = 0,
  kStateGame = 1,
  kStateTable = 2,
  kStateObject = 3,
  kStateInObject = 4,
  kStateInSprite = 5,
};

// The document of a preload pass, kept for the full pass, with the text it
// was parsed from in place.
struct THeldDocument {
  TMemoryBuffer text;
  std::unique_ptr<TXMLDocument> document;

  void Release() {
    document.reset();
    text.Rewind();
  }
};

THeldDocument& Held() {
  static THeldDocument held;
  return held;
}

struct TReadState {
  TPellucine* database = nullptr;
  int32_t parserState = kStateRoot;
  bool savegame = false;
  int32_t expectedRootId = kProjectRootId;
  int32_t loadMode = kLoadModeSingle;
  int32_t* versionOut = nullptr;
  EventHandler* sink = nullptr;
  int32_t tableCount = 0;

  TPellucineObject* object = nullptr;
  TTable* table = nullptr;
  TTypeGroup* group = nullptr;
  bool skip = false;
  int32_t tableElementId = -1;
  int32_t objectElementId = -1;
  int32_t fieldElementId = -1;
  int32_t fieldKind = -1;
  void* fieldValue = nullptr;
  // Entries the open link list held before this element: registered already.
  size_t listStart = 0;
  int32_t spriteElementId = -1;
  TSprite* sprite = nullptr;
  bool error = false;
  // The attributes of the element being started, with their name ids.
  TXMLAttributes attributes;
};

// ---- small readers over the parser's ranges ----

struct TRange {
  const char* begin = nullptr;
  const char* end = nullptr;
  bool found = false;
};

TRange ValueOf(const TXMLAttributeEntry& a) {
  const std::string_view v = a.value;
  return {v.data(), v.data() + v.size(), true};
}

// ParseDecimalInt over a range: an optional "-", then every character adds
// (c - '0') to ten times the value, without validation; 32-bit wrap-around.
int32_t RangeInt(const TRange& r) {
  const char* p = r.begin;
  if (p >= r.end) return 0;  // also the range of no value (both null)
  const bool negative = *p == '-';
  if (negative) ++p;
  uint32_t value = 0;
  for (; p < r.end; ++p) value = value * 10u + static_cast<uint32_t>(static_cast<int32_t>(*p) - '0');
  return static_cast<int32_t>(negative ? 0u - value : value);
}

int32_t IntOr(const TRange& r, int32_t fallback) { return r.found ? RangeInt(r) : fallback; }
bool BoolOf(const TRange& r) { return r.found && ParseXMLBool(r.begin, r.end); }

std::u16string Wide(std::string_view utf8) { return FromUtf8(utf8); }

// The name id of an element (as parsed); in savegame data the active-object
// tables and their objects also go by older names.
[[gnu::noinline]] int32_t SavegameAliasId(std::string_view name) {
  static const struct {
    std::string_view name;
    int32_t id;
  } kAliases[] = {{"TextSave", 531},      {"TextsSave", 532},      {"ActionSave", 533},
                  {"ActionsSave", 534},   {"AnimationSave", 535},  {"AnimationsSave", 536}};
  for (const auto& alias : kAliases)
    if (alias.name == name) return alias.id;
  return -1;
}

[[gnu::always_inline]] inline int32_t ElementId(const TXMLNode& element, bool savegame) {
  const int32_t id = element.ParsedNameId();
  if (id != -1 || !savegame) return id;
  return SavegameAliasId(element.GetName());
}

void Fail(TReadState& s) { s.error = true; }

// One event before the Game object (-1) and before each table; the text is
// posted as it stands, the listener puts the table's name in.
void PostLoadProgress(EventHandler* sink, int32_t tableIndex) {
  if (!sink) return;
  const LoadSaveProgressEvent event(u"ProgressLoad%s", tableIndex);
  PostEvent(sink, &event);
}

// Savegame data of another version: the Game object and the objects of the
// tables stored in both kinds of data get external blocks for the fields
// only that version has.
void PrepareSavegameSchema(TPellucine& database) {
  if (TPellucineObject* game = database.GetGameObject()) game->AllocExternalFields();
  for (TTable* table : database.GetRegisteredTables())
    if (table->GetTypeGroup() && table->GetTypeGroup()->GetStorageClass() == 2) table->RecreateExternalFields();
}

// Dictionary ids name fields; a fixed XML name below them counts only where
// the current object's group really holds it (the clipboard's Game element
// stores its object list and parent under such names).
bool IsFieldId(const TReadState& s, int32_t id) {
  if (!s.database->GetFieldMap().IsValidId(id)) return false;
  return id >= kFirstFieldId || (s.group && s.group->FindField(id));
}

// Savegame data set what a savegame stores, and links, which can only name
// the game's own objects: the values of the project alone (a script's code,
// a plug-in's folder, a block's configuration) and every field of a table of
// the project alone are passed over, so a savegame from outside cannot
// change the game's code.
bool IsPassedOver(const TReadState& s, int32_t id) {
  if (!s.savegame || !s.group) return false;
  if (!s.group->IsStorageClass(true)) return true;
  const TFieldDescriptor* d = s.group->FindField(id);
  return d && !d->IsStorageClass(true) && d->GetKind() != eFieldLink && d->GetKind() != eFieldLinkList;
}

// A link may name the Game table (-1) or a registered table; the empty link
// is (-1, -1).
bool IsLinkTable(const TReadState& s, int32_t table) { return table >= -1 && table < s.tableCount; }

// The table's plural name (its element name) for messages.
std::u16string TableName(const TReadState& s, const TTable* table) {
  return FromUtf8(s.database->GetTablePluralName(table->GetIndex(), false));
}

// The group's descriptor of the field: found inline; GetFieldDescriptor (its
// warning and the empty descriptor) only when the group does not hold it.
const TFieldDescriptor& Descriptor(const TReadState& s, int32_t id) {
  const TFieldDescriptor* d = s.group->FindField(id);
  return d ? *d : s.group->GetFieldDescriptor(id);
}

void RefuseFieldId(TReadState& s, int32_t id, std::string_view name) {
  PEL_LOG_ERROR(u"%sThe name %s (id: %d) names no field.", kPrefix, Wide(name).c_str(), id);
  Fail(s);
}

// ---- fields ----

// The value of a field the current object holds inline, with its kind; null
// when the group's descriptor must answer (as it does for every field the
// inline table does not hold, with the checks and messages of that path).
void* InlineField(const TReadState& s, int32_t id, int32_t& kind) {
  return s.object->GetTypeGroup() == s.group ? s.object->FindInlineSlot(id, kind) : nullptr;
}

// An attribute's value into a slot of a plain kind; other kinds are ignored.
// The numbers and flags of most objects' attributes are read here, texts
// and paths by the field layer.
void StoreAttributeValue(int32_t kind, void* slot, const TRange& value) {
  if (kind == eFieldInt) {
    *static_cast<int32_t*>(slot) = RangeInt(value);
  } else if (kind == eFieldBool) {
    AsBoolValue(slot) = ParseXMLBool(value.begin, value.end);
  } else if (kind == eFieldFloat) {
    AsFloatValue(slot) = ParseXMLFloat(value.begin, value.end);
  } else if (kind >= eFieldBool && kind <= eFieldFloat) {
    ReadFieldAttribute(value.begin, value.end, kind, slot);
  }
}

// A plain field given as an attribute of an object element.
void ReadAttributeField(TReadState& s, int32_t id, std::string_view name, const TRange& value) {
  int32_t kind = -1;
  if (void* slot = InlineField(s, id, kind)) {
    StoreAttributeValue(kind, slot, value);
    return;
  }
  if (!IsFieldId(s, id)) {
    RefuseFieldId(s, id, name);
    return;
  }
  VisitStoredField(s.object, Descriptor(s, id), [&value](const TFieldDescriptor&, auto slot) {
    if (slot) StoreAttributeValue(decltype(slot)::kKind, slot.value, value);
  });
}

// The names of an object element's header (and -1, no name), as bits id + 1.
constexpr uint64_t HeaderNameBit(int32_t id) { return uint64_t(1) << (id + 1); }
constexpr uint64_t kHeaderNameBits = HeaderNameBit(-1) | HeaderNameBit(eXMLName_name) | HeaderNameBit(eXMLName_id) |
                                     HeaderNameBit(eXMLName_order) | HeaderNameBit(eXMLName_lastModified);
static_assert(eXMLName_lastModified + 1 < 64);

// Every attribute of an object (or Game) element but its header.
void ReadAttributeFields(TReadState& s) {
  for (const TXMLAttributeEntry& a : s.attributes) {
    const int32_t id = a.nameId;
    const uint32_t bit = static_cast<uint32_t>(id) + 1u;
    if (bit < 64 && (kHeaderNameBits >> bit) & 1) continue;
    if (!IsPassedOver(s, id)) ReadAttributeField(s, id, a.name, ValueOf(a));
  }
}

size_t CountChildren(const TXMLNode& element) {
  size_t n = 0;
  for (TXMLNode c = element.FirstChild(); c; c = c.NextSibling()) ++n;
  return n;
}

// The values of the attributes with the given (distinct) name ids, found
// or not; of a name given twice the last counts. Elements in the writer's
// form hold exactly these in this order, which is checked first.
template <size_t N, size_t... I>
[[gnu::always_inline]] inline void PickValues(const TXMLAttributes& attributes, const int32_t (&ids)[N],
                                              TRange (&values)[N], std::index_sequence<I...>) {
  if (attributes.size() == N && ((attributes[I].nameId == ids[I]) && ...)) {
    ((values[I] = ValueOf(attributes[I])), ...);
    return;
  }
  for (const TXMLAttributeEntry& a : attributes)
    for (size_t i = 0; i < N; ++i)
      if (a.nameId == ids[i]) values[i] = ValueOf(a);
}
template <size_t N>
[[gnu::always_inline]] inline void PickValues(const TXMLAttributes& attributes, const int32_t (&ids)[N],
                                              TRange (&values)[N]) {
  PickValues(attributes, ids, values, std::make_index_sequence<N>());
}

// rect field and rect-list entry: far edges are inclusive.
void ReadRect(const TXMLAttributes& attributes, TRect& rect) {
  static constexpr int32_t kIds[] = {eXMLName_top, eXMLName_left, eXMLName_bottom, eXMLName_right};
  TRange values[4];
  PickValues(attributes, kIds, values);
  const TRange& top = values[0];
  const TRange& left = values[1];
  const TRange& bottom = values[2];
  const TRange& right = values[3];
  const int32_t t = IntOr(top, 0), l = IntOr(left, 0), b = IntOr(bottom, 0), r = IntOr(right, 0);
  rect.x = l;
  rect.y = t;
  // Compared in 64 bits: right + 1 must not overflow.
  if (int64_t(l) < int64_t(r) + 1) rect.width = static_cast<int32_t>(int64_t(r) - l + 1);
  if (int64_t(t) < int64_t(b) + 1) rect.height = static_cast<int32_t>(int64_t(b) - t + 1);
}

TPoint ReadPoint(const TXMLAttributes& attributes, int32_t fallback) {
  // The writer's form, the most frequent element, without the found checks.
  if (attributes.size() == 2 && attributes[0].nameId == eXMLName_x && attributes[1].nameId == eXMLName_y)
    return TPoint(RangeInt(ValueOf(attributes[0])), RangeInt(ValueOf(attributes[1])));
  static constexpr int32_t kIds[] = {eXMLName_x, eXMLName_y};
  TRange values[2];
  PickValues(attributes, kIds, values);
  return TPoint(IntOr(values[0], fallback), IntOr(values[1], fallback));
}

// Sprite attributes into a sprite; then the walk is inside the sprite.
void ReadSprite(TReadState& s, int32_t id, TSprite& sprite) {
  TRange path, name, pause, mode, color;
  for (const TXMLAttributeEntry& a : s.attributes) {
    switch (a.nameId) {
      case eXMLName_path: path = ValueOf(a); break;
      case eXMLName_name: name = ValueOf(a); break;
      case eXMLName_pause: pause = ValueOf(a); break;
      case eXMLName_Transparency: mode = ValueOf(a); break;
      case eXMLName_TranspColor: color = ValueOf(a); break;
      default: break;
    }
  }
  const std::string slashed = ForwardSlashedCopy(path.begin, path.end);
  sprite.SetName(TCompactString(name.begin, name.end));
  sprite.SetPath(TCompactString(slashed.data(), slashed.data() + slashed.size()));
  sprite.SetPause(IntOr(pause, 0));
  sprite.SetTransparency(IntOr(mode, -1), static_cast<uint32_t>(IntOr(color, 0)));
  s.sprite = &sprite;
  s.spriteElementId = id;
  s.parserState = kStateInSprite;
}

// A link field or a link-list entry; false (logged) when it names a table
// that does not exist.
bool ReadLink(TReadState& s, TLink& link, bool& parent, bool& any) {
  const TXMLAttributes& attributes = s.attributes;
  if (attributes.size() == 4 && attributes[0].nameId == eXMLName_parentLink && attributes[1].nameId == eXMLName_id &&
      attributes[2].nameId == eXMLName_tableId && attributes[3].nameId == eXMLName_LinkAny) {
    // The writer's form, the most frequent, without the found checks.
    link = TLink(RangeInt(ValueOf(attributes[1])), RangeInt(ValueOf(attributes[2])));
    parent = BoolOf(ValueOf(attributes[0]));
    any = BoolOf(ValueOf(attributes[3]));
  } else {
    static constexpr int32_t kIds[] = {eXMLName_parentLink, eXMLName_id, eXMLName_tableId, eXMLName_LinkAny};
    TRange values[4];  // in the order of kIds
    PickValues(attributes, kIds, values);
    link = TLink(IntOr(values[1], -1), IntOr(values[2], -2));
    parent = BoolOf(values[0]);
    any = BoolOf(values[3]);
  }
  if (any || IsLinkTable(s, link.tableIndex)) return true;
  PEL_LOG_ERROR(u"%sLink %s of %s (id: %d) names table %d, which does not exist.", kPrefix,
                GetXMLNameW(s.fieldElementId).c_str(), s.object->GetName().ToWString().c_str(),
                s.object->GetObjectId(), link.tableIndex);
  Fail(s);
  return false;
}

bool IsListKind(int32_t kind) {
  switch (kind) {
    case eFieldRectList:
    case eFieldSpriteList:
    case eFieldPointList:
    case eFieldStringList:
    case eFieldIntList:
    case eFieldPathList:
    case eFieldFloatList:
    case eFieldLinkList:
    case eFieldTextLanguageList:
    case eFieldBoolList: return true;
    default: return false;
  }
}

// The first attribute with that name id.
TRange FindValue(const TXMLAttributes& attributes, int32_t id) {
  for (const TXMLAttributeEntry& a : attributes)
    if (a.nameId == id) return ValueOf(a);
  return {};
}

// The element that opened a field.
void OpenField(TReadState& s, const TXMLNode& element, int32_t id) {
  void* slot = s.fieldValue;
  const int32_t kind = s.fieldKind;
  if (IsListKind(kind)) {
    const size_t n = CountChildren(element);
    switch (kind) {
      case eFieldRectList: AsRectListValue(slot).reserve(AsRectListValue(slot).size() + n); break;
      case eFieldSpriteList: AsSpriteListValue(slot).reserve(AsSpriteListValue(slot).size() + n); break;
      case eFieldPointList: AsPointListValue(slot).reserve(AsPointListValue(slot).size() + n); break;
      case eFieldStringList: AsStringListValue(slot).reserve(AsStringListValue(slot).size() + n); break;
      case eFieldIntList: AsIntListValue(slot).reserve(AsIntListValue(slot).size() + n); break;
      case eFieldPathList: AsPathListValue(slot).reserve(AsPathListValue(slot).size() + n); break;
      case eFieldFloatList: AsFloatListValue(slot).reserve(AsFloatListValue(slot).size() + n); break;
      case eFieldTextLanguageList:
        AsTextLanguageListValue(slot).reserve(AsTextLanguageListValue(slot).size() + n);
        break;
      case eFieldLinkList: {
        TLinkList& list = AsLinkListValue(slot);
        if (s.savegame) {
          // Savegame data replace the list; its plain links leave the index.
          const TLink& holder = s.object->GetIdLink();
          for (const TLinkValue& v : list)
            if (!v.IsChild() && !v.IsAny() && !v.link.IsEmpty())
              s.database->RemoveLink(holder, v.link, v.fieldId);
          list.clear();
        }
        list.reserve(list.size() + n);
        s.listStart = list.size();
        break;
      }
      default: break;  // bool list: bits need no room ahead
    }
    return;
  }
  switch (kind) {
    case eFieldRect: ReadRect(s.attributes, AsRectValue(slot)); break;
    case eFieldPoint: AsPointValue(slot) = ReadPoint(s.attributes, -1); break;
    case eFieldSprite: ReadSprite(s, id, AsSpriteValue(slot)); break;
    case eFieldLink: {
      TLink link;
      bool parent = false, any = false;
      if (!ReadLink(s, link, parent, any)) break;
      TLinkValue& value = AsLinkValue(slot);
      const TLink& holder = s.object->GetIdLink();
      if (s.savegame && !value.link.IsEmpty() && !value.IsChild() && !value.IsAny())
        s.database->RemoveLink(holder, value.link, value.fieldId);
      uint8_t flags = 0;
      if (parent) flags |= TLinkValue::kChild;
      if (any) flags |= TLinkValue::kAny;
      value = TLinkValue(link, static_cast<int16_t>(s.fieldElementId), flags);
      // The empty link refers to nothing: no record for it.
      if (any || link.IsEmpty()) break;
      if (parent) {
        s.database->AddPendingParent(holder, link, s.fieldElementId);
      } else {
        s.database->AddLink(holder, link, s.fieldElementId, false);
      }
      break;
    }
    default: break;  // plain kinds written as elements are ignored
  }
}

// A child element of an open list field.
void ReadEntry(TReadState& s, int32_t id) {
  void* slot = s.fieldValue;
  switch (s.fieldKind) {
    case eFieldRectList: {
      TRect rect;  // an entry starts from width and height 0
      ReadRect(s.attributes, rect);
      AsRectListValue(slot).push_back(rect);
      break;
    }
    case eFieldPointList: AsPointListValue(slot).push_back(ReadPoint(s.attributes, -1)); break;
    case eFieldSpriteList: {
      TSpriteList& list = AsSpriteListValue(slot);
      list.emplace_back();
      ReadSprite(s, id, list.back());
      break;
    }
    case eFieldLinkList: {
      TLink link;
      bool parent = false, any = false;
      if (!ReadLink(s, link, parent, any)) break;
      TLinkList& list = AsLinkListValue(slot);
      if (any) {
        list.push_back(TLinkValue::Any());
      } else {
        list.push_back(TLinkValue(link, static_cast<int16_t>(s.fieldElementId),
                                  parent ? TLinkValue::kChild : 0));
      }
      break;
    }
    case eFieldStringList:
      for (const TXMLAttributeEntry& a : s.attributes) {
        const int32_t aid = a.nameId;
        if (aid == eXMLName_text || aid == eXMLName_path) {
          const TRange v = ValueOf(a);
          AsStringListValue(slot).emplace_back(v.begin, v.end);
          break;
        }
      }
      break;
    case eFieldIntList:
      // Only an attribute named exactly "int".
      for (const TXMLAttributeEntry& a : s.attributes) {
        if (a.name == "int") {
          AsIntListValue(slot).push_back(RangeInt(ValueOf(a)));
          break;
        }
      }
      break;
    case eFieldPathList: {
      const TRange v = FindValue(s.attributes, eXMLName_path);
      if (!v.found) break;
      const std::string text = ForwardSlashedCopy(v.begin, v.end);
      AsPathListValue(slot).emplace_back(text.data(), text.data() + text.size());
      break;
    }
    case eFieldFloatList: {
      const TRange v = FindValue(s.attributes, eXMLName_float);
      if (v.found) AsFloatListValue(slot).push_back(ParseXMLFloat(v.begin, v.end));
      break;
    }
    case eFieldTextLanguageList: {
      TTextLanguageList& list = AsTextLanguageListValue(slot);
      list.emplace_back();
      TextLanguageEntry& entry = list.back();
      for (const TXMLAttributeEntry& a : s.attributes) {
        const int32_t aid = a.nameId;
        const TRange v = ValueOf(a);
        if (aid == eXMLName_path) {
          entry.speechPath = TCompactString(v.begin, v.end);
        } else if (aid == eXMLName_int) {
          entry.languageId = RangeInt(v);
        } else if (aid == eXMLName_Text || aid == fid::Text) {
          entry.text = TCompactString(v.begin, v.end);
        }
      }
      break;
    }
    case eFieldBoolList: {
      const TRange v = FindValue(s.attributes, eXMLName_value);
      if (v.found) AsBoolListValue(slot).Push(v.end - v.begin == 1 && *v.begin == 'T');
      break;
    }
    default: break;
  }
}

void CloseField(TReadState& s) {
  if (s.fieldKind == eFieldLinkList && s.fieldValue) {
    // The entries are registered once the list is complete; those an
    // earlier element of the same field added are registered already.
    const TLink& holder = s.object->GetIdLink();
    const TLinkList& list = AsLinkListValue(s.fieldValue);
    for (size_t i = std::min(s.listStart, list.size()); i < list.size(); ++i) {
      const TLinkValue& v = list[i];
      if (v.IsAny() || v.link.IsEmpty()) continue;
      if (v.IsChild()) {
        s.database->AddPendingParent(holder, v.link, v.fieldId);
      } else {
        s.database->AddLink(holder, v.link, v.fieldId, false);
      }
    }
  }
  if (s.fieldKind == eFieldSprite || s.fieldKind == eFieldSpriteList) s.sprite = nullptr;
  s.fieldElementId = -1;
  s.fieldKind = -1;
  s.fieldValue = nullptr;
}

// ---- start and end of elements ----

// Object names below this size are kept in the object's own block.
constexpr size_t kHeldNameSize = 256;

// False: the walk of this level ends.
bool StartRoot(TReadState& s, int32_t id, std::string_view name) {
  if (id != s.expectedRootId) {
    PEL_LOG_ERROR(u"%sExpected tag %s but found %s", kPrefix, GetXMLNameW(s.expectedRootId).c_str(),
                  Wide(name).c_str());
    Fail(s);
    return false;
  }
  TRange version, projectType, revision;
  for (const TXMLAttributeEntry& a : s.attributes) {
    switch (a.nameId) {
      case eXMLName_version: version = ValueOf(a); break;
      case eXMLName_projectType: projectType = ValueOf(a); break;
      case eXMLName_revision: revision = ValueOf(a); break;
      default: break;
    }
  }
  if (!version.found) {
    PEL_LOG_ERROR(u"%sMissing file version.", kPrefix);
    Fail(s);
    return true;  // the state stays: the first child is reported next
  }
  const int32_t fileVersion = RangeInt(version);
  if (fileVersion < 0) {
    PEL_LOG_ERROR(u"%sInvalid file version %d.", kPrefix, fileVersion);
    Fail(s);
    return true;
  }
  if (s.versionOut) *s.versionOut = fileVersion;
  if (fileVersion != kCurrentDataVersion) {
    s.database->BuildSchema(fileVersion);
    // The full pass keeps what the preload pass read into the block.
    TPellucineObject* game = s.database->GetGameObject();
    if (game && !(s.loadMode == kLoadModeFull && game->HasExternalFields())) game->AllocExternalFields();
    if (s.savegame) PrepareSavegameSchema(*s.database);
  }
  if (!s.savegame) {
    s.database->SetProjectType(IntOr(projectType, -1));
    s.database->SetRevision(IntOr(revision, -1));
  }
  s.parserState = kStateTable;
  return true;
}

void StartGame(TReadState& s, int32_t id) {
  PostLoadProgress(s.sink, -1);
  TPellucineObject* game = s.database->GetGameObject();
  if (!game) game = s.database->CreateGameObject();
  TTypeGroup* group = game ? game->GetTypeGroup() : nullptr;
  if (!s.skip) {
    if (!group) {
      PEL_LOG_ERROR(u"%sCould not find type group for game object.", kPrefix);
      Fail(s);
      s.skip = true;  // the element's content is not read
    } else {
      s.object = game;
      s.group = group;
      TRange lastModified = FindValue(s.attributes, eXMLName_lastModified);
      ReadAttributeFields(s);
      if (s.loadMode != kLoadModeFull)
        game->SetLoadedHeader(1, 1, IntOr(lastModified, -1), TCompactString());
    }
  }
  s.object = game;
  s.objectElementId = id;
  s.group = group;
  s.parserState = kStateInObject;
}

void StartTable(TReadState& s, int32_t id, std::string_view name) {
  const int32_t index = s.database->GetTableIndexByNameId(id, true);
  PostLoadProgress(s.sink, index);
  s.tableElementId = id;
  if ((s.loadMode == kLoadModePreload && index != eLoadings) ||
      (s.loadMode == kLoadModeFull && index == eLoadings)) {
    s.parserState = kStateObject;
    s.skip = true;
    return;
  }
  TTable* table = nullptr;
  if (!s.database->GetTable(index, table) || !table) {
    PEL_LOG_ERROR(u"%sFailed to get table %s (identifier %d).", kPrefix, Wide(name).c_str(), index);
    Fail(s);
    return;
  }
  TRange tableId = FindValue(s.attributes, eXMLName_tableId);
  TRange versionedId = FindValue(s.attributes, eXMLName_versionedId);
  const int32_t found = IntOr(tableId, -2);
  if (found != table->GetIndex()) {
    PEL_LOG_ERROR(u"%sTable %s has invalid identifier. Expected identifier %d but found %d.", kPrefix,
                  TableName(s, table).c_str(), table->GetIndex(), found);
    Fail(s);
    return;
  }
  if (!s.savegame) table->SetVersionedId(IntOr(versionedId, -1));
  TTypeGroup* group = table->GetTypeGroup();
  if (!group) {
    PEL_LOG_ERROR(u"%sCould not find type group for table %s", kPrefix, TableName(s, table).c_str());
    Fail(s);
    return;
  }
  s.table = table;
  s.group = group;
  s.parserState = kStateObject;
}

void StartObject(TReadState& s, int32_t id) {
  if (s.skip || s.object) return;
  s.objectElementId = id;
  TRange name, objectId, order, lastModified;
  int found = 0;
  const TXMLAttributes& attributes = s.attributes;
  for (size_t i = 0, n = attributes.size(); i < n && found < 4; ++i) {
    const TXMLAttributeEntry& a = attributes[i];
    switch (a.nameId) {
      case eXMLName_name: name = ValueOf(a); ++found; break;
      case eXMLName_id: objectId = ValueOf(a); ++found; break;
      case eXMLName_order: order = ValueOf(a); ++found; break;
      case eXMLName_lastModified: lastModified = ValueOf(a); ++found; break;
      default: break;
    }
  }
  const int32_t oid = IntOr(objectId, -1);
  TPellucineObject* object = nullptr;
  if (!s.savegame || s.table->IsSavegameTable()) {
    // A short name that neither starts nor ends with a zero byte goes to
    // room in the object's block, terminated as a string of its own would
    // be; others become a string of their own.
    const size_t nameSize = name.found ? size_t(name.end - name.begin) : 0;
    char held[kHeldNameSize];
    const bool inRoom = nameSize > 0 && nameSize < sizeof held && name.begin[0] != 0 && name.end[-1] != 0;
    object = s.table->AppendObjectWithId(oid, inRoom ? nameSize + 1 : 0);
    if (object && inRoom) {
      std::memcpy(held, name.begin, nameSize);
      held[nameSize] = 0;
      object->SetLoadedHeader(oid, IntOr(order, -1), IntOr(lastModified, -1), held, int32_t(nameSize + 1));
    } else if (object) {
      object->SetLoadedHeader(oid, IntOr(order, -1), IntOr(lastModified, -1),
                          TCompactString(name.begin, name.end));
    } else {
      // A second object with an id, or an id that is no object id: taking
      // it would replace or corrupt another object.
      PEL_LOG_ERROR(u"%sObject id %d of table %s is invalid or used twice.", kPrefix, oid,
                    TableName(s, s.table).c_str());
      Fail(s);
    }
  } else {
    object = s.database->GetObject(TLink(oid, s.table->GetIndex()));
  }
  s.object = object;
  if (object) ReadAttributeFields(s);
  s.parserState = kStateInObject;
}

void StartInObject(TReadState& s, const TXMLNode& element, int32_t id, std::string_view name) {
  if (s.skip) return;
  if (!s.object || (s.fieldElementId == -1 && id != -1 && IsPassedOver(s, id))) {
    // Nothing is read; the first element is remembered so that its end
    // is matched.
    if (s.fieldElementId == -1) {
      s.fieldElementId = id;
      s.fieldKind = -1;
      s.fieldValue = nullptr;
    }
    return;
  }
  if (s.fieldElementId != -1) {
    ReadEntry(s, id);
    return;
  }
  if (id == -1) return;  // an unknown name opens nothing
  int32_t kind = -1;
  if (void* slot = InlineField(s, id, kind)) {
    s.fieldElementId = id;
    s.fieldKind = kind;
    s.fieldValue = slot;
    OpenField(s, element, id);
    return;
  }
  if (!IsFieldId(s, id)) {
    RefuseFieldId(s, id, name);
    return;
  }
  const TFieldDescriptor& d = Descriptor(s, id);
  s.fieldElementId = id;
  s.fieldKind = -1;
  s.fieldValue = nullptr;
  // The slot is kept while the field's element is open; its entries arrive
  // as separate elements.
  VisitStoredField(s.object, d, [&s](const TFieldDescriptor& field, auto slot) {
    if (!slot || field.GetKind() < 0) return;
    s.fieldKind = field.GetKind();
    s.fieldValue = slot.value;
  });
  OpenField(s, element, id);
}

void StartInSprite(TReadState& s, int32_t id, std::string_view name) {
  if (s.skip) return;
  if (id == eXMLName_position) {
    if (s.sprite) s.sprite->SetPosition(ReadPoint(s.attributes, 0));
  } else if (id != eXMLName_cutting && id != eXMLName_transparent) {
    PEL_LOG_ERROR(u"%sFailed to read sprite. Expected tag %s but found %s.", kPrefix,
                  GetXMLNameW(eXMLName_position).c_str(), Wide(name).c_str());
    Fail(s);
  }
}

bool StartElement(TReadState& s, const TXMLNode& element, int32_t id, std::string_view name) {
  if (s.parserState == kStateTable && (id == fid::Game || id == eXMLName_Clipboard)) {
    s.parserState = kStateGame;
    if (s.loadMode == kLoadModeFull) s.skip = true;
  }
  switch (s.parserState) {
    case kStateRoot: return StartRoot(s, id, name);
    case kStateGame: StartGame(s, id); break;
    case kStateTable: StartTable(s, id, name); break;
    case kStateObject: StartObject(s, id); break;
    case kStateInObject: StartInObject(s, element, id, name); break;
    case kStateInSprite: StartInSprite(s, id, name); break;
    default: break;
  }
  return true;
}

void EndElement(TReadState& s, int32_t id, std::string_view name) {
  switch (s.parserState) {
    case kStateObject:
      if (id == s.tableElementId) {
        if (s.object) {
          Fail(s);
          break;
        }
        s.parserState = kStateTable;
        s.skip = false;
        s.table = nullptr;
        s.group = nullptr;
        s.tableElementId = -1;
      } else if (!s.skip) {
        const int32_t expected = s.objectElementId != -1 ? s.objectElementId : s.tableElementId;
        PEL_LOG_ERROR(u"%sFound invalid end tag. Excepted %s (id: %d) but found %s (id: %d).", kPrefix,
                      GetXMLNameW(expected).c_str(), expected, Wide(name).c_str(), id);
        Fail(s);
      }
      break;
    case kStateInObject:
      if (!s.skip && s.fieldElementId != -1 && id == s.fieldElementId) {
        if (s.object) {
          CloseField(s);
        } else {
          s.fieldElementId = -1;
          s.fieldKind = -1;
          s.fieldValue = nullptr;
        }
      } else if (id == s.objectElementId) {
        // The object-loaded step: the state fields, which project data do not
        // carry, get their start values (as the binary reader does).
        if (!s.savegame && !s.skip && s.object && s.group) s.group->RunStateCallback(s.object);
        if (s.table) {
          if (s.object) s.table->RaiseIdCounter(s.object->GetObjectId());
          s.parserState = kStateObject;
        } else {
          s.parserState = kStateTable;
          s.skip = false;
          s.group = nullptr;
        }
        s.object = nullptr;
        s.objectElementId = -1;
      }
      break;
    case kStateInSprite:
      if (s.skip) break;
      if (id == s.spriteElementId) {
        s.sprite = nullptr;
        s.spriteElementId = -1;
        s.parserState = kStateInObject;
        if (id == s.fieldElementId) {
          s.fieldElementId = -1;
          s.fieldKind = -1;
          s.fieldValue = nullptr;
        }
      } else if (id != eXMLName_position && id != eXMLName_cutting && id != eXMLName_transparent) {
        PEL_LOG_ERROR(u"%sFound invalid end tag. Excepted %s (id: %d) or %s (id: %d) but found %s (id: %d).",
                      kPrefix, GetXMLNameW(eXMLName_position).c_str(), int32_t(eXMLName_position),
                      GetXMLNameW(s.fieldElementId).c_str(), s.fieldElementId, Wide(name).c_str(), id);
        Fail(s);
      }
      break;
    default: break;
  }
}

// Whether the entries of an open list field of that kind are read by
// ReadEntry alone, the walk's state staying as it is (a sprite entry opens
// the sprite's own elements).
bool HasPlainEntries(int32_t kind) { return kind != eFieldSpriteList && IsListKind(kind); }

// The entries of an open list field from `element` on, as long as each is
// one the walk would only hand to ReadEntry: no children, a known name, and
// not the name of the open field or object (whose end the walk matches).
// Answers the first element it leaves to the walk.
TXMLNode ReadPlainEntries(TXMLNode element, TReadState& s) {
  for (; element; element = element.NextSibling()) {
    const int32_t id = ElementId(element, s.savegame);
    if (id == -1 || id == s.fieldElementId || id == s.objectElementId || element.FirstChild()) break;
    s.attributes = element.Attributes();
    ReadEntry(s, id);
  }
  return element;
}

void WalkProjectElements(const TXMLNode& first, TReadState& s) {
  if (s.skip) return;
  TXMLNode from = first;
  if (s.parserState == kStateInObject && s.object && s.fieldElementId != -1 && HasPlainEntries(s.fieldKind))
    from = ReadPlainEntries(from, s);
  for (TXMLNode element = from; element; element = element.NextSibling()) {
    const std::string_view name = element.GetName();
    const int32_t id = ElementId(element, s.savegame);
    s.attributes = element.Attributes();
    const bool goOn = StartElement(s, element, id, name);
    if (!goOn) return;
    if (TXMLNode child = element.FirstChild()) WalkProjectElements(child, s);
    if (id == -1) {
      // Not an error, but nothing after it on this level can be trusted.
      PEL_LOG_ERROR(u"%sFound unknown tag: %s.", kPrefix, Wide(name).c_str());
      return;
    }
    EndElement(s, id, name);
  }
}

void InitState(TReadState& s, TPellucine& database, bool savegame, int32_t rootId, int32_t mode,
               int32_t* versionOut, EventHandler* sink) {
  s.database = &database;
  s.savegame = savegame;
  s.expectedRootId = rootId;
  s.loadMode = mode;
  s.versionOut = versionOut;
  s.sink = sink;
  s.tableCount = database.GetTableCount();
}

// The parser's complaint with the text from 8 bytes before the place.
void LogParseError(const TXMLParseError& error, const char* text, uint64_t size) {
  std::string rest;
  if (error.offset >= 0 && uint64_t(error.offset) <= size) {
    const uint64_t from = error.offset > 8 ? uint64_t(error.offset) - 8 : 0;
    // The log line is cut long before this; the excerpt need not be longer.
    const uint64_t limit = std::min<uint64_t>(size - from, uint64_t(kLogLineCapacity));
    const char* p = text + from;
    size_t n = 0;
    while (n < limit && p[n]) ++n;
    rest.assign(p, n);
  }
  PEL_LOG_ERROR(u"Failed to read buffer of project file. File is corrupt. Error: %s Position: %d %s",
                FromUtf8(error.message).c_str(), int32_t(error.offset), FromUtf8(rest).c_str());
}

// Empties the held document and makes room for the file's text: one byte
// beyond it, so that appending the terminator does not copy the whole text
// into a larger block.
void ReserveText(TPedFile& file) {
  THeldDocument& held = Held();
  held.Release();
  if (file.IsChunked()) return;
  const int64_t rest = file.GetLength() - file.Tell();
  if (rest > 0) static_cast<void>(held.text.Allocate(static_cast<uint64_t>(rest) + 1));  // ReadToBuffer retries
}

// Reads and deciphers the file's text into the held block, terminated.
bool ReadText(TPedFile& file, std::u16string_view password) {
  THeldDocument& held = Held();
  TMemoryBuffer& text = held.text;
  if (file.IsChunked()) {
    if (!ReadChunkedText(file, password, text)) return false;
  } else {
    file.ReadToBuffer(text, 0);
    if (file.IsEnciphered() && !text.Decipher(password)) {
      PEL_LOG_ERROR(u"Failed to read buffer of project file. File is corrupt.");
      return false;
    }
    text.AppendByte(0);
  }
  if (text.HasFailed() || text.GetSize() == 0) {
    PEL_LOG_ERROR(u"Failed to read buffer of project file. File is corrupt.");
    held.Release();
    return false;
  }
  return true;
}

// The held text without its terminator.
char* HeldText() { return reinterpret_cast<char*>(Held().text.GetData()); }
uint64_t HeldTextSize() { return Held().text.GetSize() - 1; }

// Checks the held text for the parse (into `checked`). Zero bytes inside the
// text would end the parse early: the terminator must be the one appended.
bool CheckText(TXMLCheckedText& checked) {
  TXMLParseError error;
  if (!TXMLDocument::CheckText(HeldText(), HeldTextSize(), checked, &error)) {
    LogParseError(error, HeldText(), HeldTextSize());
    Held().Release();
    return false;
  }
  return true;
}

// Whether the held document has an element (logged when not).
bool HoldsElements() {
  THeldDocument& held = Held();
  if (!held.document->FirstChild()) {
    PEL_LOG_ERROR(u"Failed to read buffer of project file. File is empty.");
    held.Release();
    return false;
  }
  return true;
}

// Parses the checked text into the held document.
bool ParseText(const TXMLCheckedText& checked) {
  THeldDocument& held = Held();
  TXMLParseError error;
  held.document = TXMLDocument::ParseInPlace(checked, &error);
  if (!held.document) {
    LogParseError(error, HeldText(), HeldTextSize());
    held.Release();
    return false;
  }
  return HoldsElements();
}

bool ReadAndParse(TPedFile& file, std::u16string_view password) {
  ReserveText(file);
  TXMLCheckedText checked;
  return ReadText(file, password) && CheckText(checked) && ParseText(checked);
}

}  // namespace

TProjectTextReader::TProjectTextReader(TPedFile& file, std::u16string_view password) : mPassword(password) {
  // The block is taken here: memory the reading thread took would come from
  // an allocator arena of its own, returned to the system when freed.
  ReserveText(file);
  mTask.Start([this, &file] { mRead = ReadText(file, mPassword); });
}

bool TProjectTextReader::Take() {
  mTask.Finish();
  if (!mRead) return false;
  // The parse builds the tree here, in memory this thread's allocator keeps
  // between loads. Mostly it answers for the nesting check as well; else
  // the check runs after it, and a refused or broken text goes the
  // one-thread way, which logs what it finds first, as the check and the
  // in-place parse find it.
  bool checkPassed = false;
  std::unique_ptr<TXMLDocument> document =
      TXMLDocument::ParseUnchanged(HeldText(), HeldTextSize(), TXMLDocument::kParsedInPieces, &checkPassed);
  if (!checkPassed) {
    TXMLCheckedText checked;
    if (!CheckText(checked)) return false;
    if (!document) return ParseText(checked);
  }
  Held().document = std::move(document);
  return HoldsElements();
}

bool LoadProjectText(TPellucine& database, TPedFile& file, std::u16string_view password,
                     int32_t expectedRootId, int32_t loadMode, int32_t* versionOut,
                     TLoadScreenTarget* control, EventHandler* progressSink, TProjectTextReader* started) {
  THeldDocument& held = Held();
  if (loadMode == kLoadModeFull) {
    if (!held.document) {
      PEL_LOG_ERROR(u"Failed to read buffer of project file. No preloaded document to read.");
      return false;
    }
  } else if (loadMode != kLoadModePreload && loadMode != kLoadModeSingle) {
    return false;
  } else if (!(started ? started->Take() : ReadAndParse(file, password))) {
    return false;
  }

  TReadState s;
  InitState(s, database, file.IsSavegame(), expectedRootId, loadMode, versionOut, progressSink);
  if (control) control->ShowLoadProgress(0, 12);
  held.document->UpdateNameIds();
  WalkProjectElements(held.document->FirstChild(), s);

  switch (loadMode) {
    case kLoadModePreload:
      // The document and its text stay for the full pass. The Game object's
      // older-version fields stay too: the upgrade after the full pass
      // needs them, and the full pass does not read the Game again. A failed
      // preload gets no full pass: nothing is kept for it.
      if (s.error) held.Release();
      return !s.error;
    case kLoadModeFull:
      held.Release();
      return true;
    default:
      held.Release();
      return !s.error;
  }
}

bool LoadProjectTextFromString(TPellucine& database, std::u16string_view text) {
  // A document of its own: a kept preload document must survive this.
  TXMLParseError error;
  std::unique_ptr<TXMLDocument> document = TXMLDocument::Parse(ToUtf8(text), &error);
  if (!document) {
    PEL_LOG_ERROR(u"Failed to read buffer from clipboard. Error: %s Position: %d",
                  FromUtf8(error.message).c_str(), int32_t(error.offset));
    return false;
  }
  TReadState s;
  InitState(s, database, false, kProjectRootId, kLoadModeSingle, nullptr, nullptr);
  WalkProjectElements(document->FirstChild(), s);
  return !s.error;
}

bool IsProjectDocumentHeld() { return Held().document != nullptr; }

void ReleaseProjectDocument() { Held().Release(); }
