#include "storage/internal/ProjectBinaryReader.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "database/TableIndex.h"
#include "database/FieldValue.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/SchemaBuild.h"
#include "database/StoredFields.h"
#include "database/Table.h"
#include "database/TypeGroup.h"
#include "foundation/CompactString.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/ProcessWide.h"
#include "foundation/WholeInflate.h"
#include "storage/File.h"
#include "storage/internal/ProjectBinaryProgress.h"
#include "storage/internal/ProjectBinaryValues.h"
#include "storage/ProjectXmlReader.h"

using namespace pel_binary;

namespace {

// The deepest tree a writer makes is root, table, object group, field; a
// deeper one is damage, and must not recurse the stack away.
constexpr int32_t kMaxTreeDepth = 8;

// What a load keeps between its passes, in TProcessWide<TKeptBinaryProject>
// (main thread, made on first use): the decompressed data of the last
// preload pass for the full pass, and the file (or "(memory)") whose data the
// walk reads, which every error names with, where a cursor is at hand, the
// byte offset in the inflated data.
struct TKeptBinaryProject {
  TMemoryBuffer data;
  bool valid = false;
  std::u16string sourceName;
};
TKeptBinaryProject& Kept() { return TProcessWide<TKeptBinaryProject>::Instance(); }

void BinaryError(const TBinaryCursor* in, const char16_t* format, ...) {
  // A cursor that ran out because the inflation failed met no damage of its
  // own: the reading thread logged what it found.
  if (gLogLevel < 0 || (in && in->InflowFailed())) return;
  va_list args;
  va_start(args, format);
  const std::u16string what = FormatStringV(format, args);
  va_end(args);
  if (in)
    LogMessage(0, u"Binary project %s: %s (at byte %lld of the inflated data)", Kept().sourceName.c_str(), what.c_str(),
               static_cast<long long>(in->Position()));
  else
    LogMessage(0, u"Binary project %s: %s", Kept().sourceName.c_str(), what.c_str());
}

struct TNode {
  int32_t id = 0;
  std::vector<TNode> children;
};

bool ReadNode(TBinaryCursor& in, TNode& node, int32_t depth) {
  int32_t count;
  if (!in.I16(node.id) || !in.I16(count)) {
    BinaryError(&in, u"the schema tree ends early");
    return false;
  }
  if (node.id < 0 || node.id > kMaxNodeId || count < 0 || count > kMaxChildren) {
    BinaryError(&in, u"invalid schema node (id %d, %d children)", node.id, count);
    return in.Fail();
  }
  if (count > 0 && depth >= kMaxTreeDepth) {
    BinaryError(&in, u"the schema tree is nested too deeply");
    return in.Fail();
  }
  // Every child takes at least four bytes.
  if (!in.Has(static_cast<uint64_t>(count) * 4)) {
    BinaryError(&in, u"the schema tree ends early");
    return in.Fail();
  }
  node.children.resize(static_cast<size_t>(count));
  for (TNode& child : node.children)
    if (!ReadNode(in, child, depth + 1)) return false;
  return true;
}

bool IsHeaderItem(int32_t id) {
  return id == kNameItem || id == kIdItem || id == kOrderItem || id == kLastModifiedItem;
}

struct TFieldPlan {
  const TFieldDescriptor* descriptor;
  int32_t id;
  int32_t kind;
  // The value's place in the inline block of an object made from the group,
  // -1 when it is kept elsewhere (or nowhere).
  int32_t offset;
  // The encoded size of a value of a fixed size (bool, number, point,
  // link) kept in the block; 0 for every other value.
  uint32_t bytes = 0;
  // On the first of a run of such values in a row: how many there are and
  // their encoded bytes together; 0 elsewhere.
  uint32_t runFields = 0;
  uint64_t runBytes = 0;
};

uint32_t FixedEncodedSize(int32_t kind) {
  switch (kind) {
    case eFieldBool: return 1;
    case eFieldInt:
    case eFieldFloat: return 4;
    case eFieldPoint: return 8;
    case eFieldLink: return static_cast<uint32_t>(kLinkBytes);
    default: return 0;
  }
}

// Marks the runs of fixed-size values kept in the block, so that a new
// object's values are checked against the data once a run.
void PlanRuns(std::vector<TFieldPlan>& plan) {
  for (TFieldPlan& f : plan) f.bytes = f.offset >= 0 ? FixedEncodedSize(f.kind) : 0;
  for (size_t i = 0; i < plan.size();) {
    if (plan[i].bytes == 0) {
      ++i;
      continue;
    }
    size_t end = i;
    uint64_t bytes = 0;
    while (end < plan.size() && plan[end].bytes != 0) bytes += plan[end++].bytes;
    plan[i].runFields = static_cast<uint32_t>(end - i);
    plan[i].runBytes = bytes;
    i = end;
  }
}

// The listed fields with their descriptors; a field the group does not know
// leaves its value without a kind and the rest of the data out of step.
bool PlanFields(const TNode& list, TTypeGroup& group, const std::u16string& tableName,
                std::vector<TFieldPlan>& out) {
  out.clear();
  for (const TNode& child : list.children) {
    if (IsHeaderItem(child.id)) continue;
    const TFieldDescriptor* d = group.FindField(child.id);
    if (!d) {
      BinaryError(nullptr, u"field %d is unknown in table %s", child.id, tableName.c_str());
      return false;
    }
    const bool inBlock = !d->IsExternal() && d->GetOffset() >= 0 &&
                         static_cast<uint64_t>(d->GetOffset()) + d->GetValueSize() <= group.GetInlineSize();
    out.push_back({d, child.id, d->GetKind(), inBlock ? d->GetOffset() : -1});
  }
  return true;
}

void UnregisterLinks(TPellucine& db, const TLink& self, const TLinkValue& v) {
  if (!v.link.IsEmpty() && !v.IsChild()) db.RemoveLink(self, v.link, v.fieldId);
}

void UnregisterLinks(TPellucine& db, const TLink& self, const TLinkList& list) {
  for (const TLinkValue& v : list)
    if (!v.IsChild()) db.RemoveLink(self, v.link, v.fieldId);
}

void RegisterOne(TPellucine& db, const TLink& self, const TLinkValue& v, int32_t fieldId) {
  // An empty link refers to nothing and has no place in the index.
  if (v.link.IsEmpty()) return;
  if (v.IsChild()) db.AddParentRecord(self, v.link, fieldId);
  else db.AddLink(self, v.link, fieldId, false);
}

void RegisterLinks(TPellucine& db, const TLink& self, const TLinkValue& v, int32_t fieldId) {
  if (!v.IsAny()) RegisterOne(db, self, v, fieldId);
}

void RegisterLinks(TPellucine& db, const TLink& self, const TLinkList& list, int32_t fieldId) {
  for (const TLinkValue& v : list) RegisterOne(db, self, v, fieldId);
}

// Savegame data set what a savegame stores, and links, which can only name
// the game's own objects: the values of the project alone (a script's code,
// a plug-in's folder, a block's configuration) are read past, so a savegame
// from outside cannot change the game's code.
bool IsPassedOverInSavegames(const TFieldDescriptor& d) {
  return !d.IsStorageClass(true) && d.GetKind() != eFieldLink && d.GetKind() != eFieldLinkList;
}

// The values of one object (or, with a null object, read past). The
// visitor's switch on the kind is the one branch per field: plain numbers
// and links are decoded here, with one bounds check per value; the other
// kinds go through ReadFieldValue.
bool ReadFields(TBinaryCursor& in, TPellucine& db, TPellucineObject* object, const std::vector<TFieldPlan>& plan,
                bool savegame, bool links) {
  bool read = true;
  for (const TFieldPlan& f : plan) {
    TPellucineObject* target = savegame && IsPassedOverInSavegames(*f.descriptor) ? nullptr : object;
    VisitStoredField(target, *f.descriptor, [&](const TFieldDescriptor&, auto slot) {
      constexpr int32_t kind = decltype(slot)::kKind;
      if constexpr (kind == eFieldBool) {
        const uint8_t* p = in.Take(1);
        read = p != nullptr;
        if (p && slot) *slot.value = *p != 0;
      } else if constexpr (kind == eFieldInt || kind == eFieldFloat) {
        const uint8_t* p = in.Take(4);
        read = p != nullptr;
        if (p && slot) {
          const int32_t bits = LoadI32(p);
          std::memcpy(slot.value, &bits, 4);  // an int, or a float's bits
        }
      } else if constexpr (kind == eFieldLink) {
        if (slot && links && savegame) UnregisterLinks(db, object->GetIdLink(), *slot.value);
        const uint8_t* p = in.Take(kLinkBytes);
        read = p != nullptr;
        if (p && slot) {
          DecodeLink(p, f.id, *slot.value);
          if (links) RegisterLinks(db, object->GetIdLink(), *slot.value, f.id);
        }
      } else if constexpr (kind == eFieldLinkList) {
        if (!slot) {
          read = ReadFieldValue(in, nullptr, f.kind, f.id);
          return;
        }
        if (links && savegame) UnregisterLinks(db, object->GetIdLink(), *slot.value);
        read = ReadLinkList(in, *slot.value, f.id);
        if (read && links) RegisterLinks(db, object->GetIdLink(), *slot.value, f.id);
      } else {
        read = ReadFieldValue(in, slot.value, f.kind, f.id);
      }
    });
    if (!read) return false;
  }
  return true;
}

// One fixed-size value of a run, from bytes known to be there.
inline void DecodeFixed(TPellucine& db, const TLink& self, const TFieldPlan& f, uint8_t* block, const uint8_t* p) {
  void* slot = block + f.offset;
  switch (f.kind) {
    case eFieldBool: *static_cast<bool*>(slot) = *p != 0; break;
    case eFieldInt:
    case eFieldFloat: {
      const int32_t bits = LoadI32(p);
      std::memcpy(slot, &bits, 4);  // an int, or a float's bits
      break;
    }
    case eFieldPoint: DecodePoint(p, *static_cast<TPoint*>(slot)); break;
    default: {  // eFieldLink
      TLinkValue& value = *static_cast<TLinkValue*>(slot);
      DecodeLink(p, f.id, value);
      RegisterLinks(db, self, value, f.id);
      break;
    }
  }
}

// The values of a project object just made from its group: every planned
// value lies in its inline block at the planned place (see AllInBlock), so
// each is decoded straight into its slot without asking the descriptor.
// A run of fixed-size values is checked against the data once; where the
// data ends inside a run, the run is read value by value, so that the
// values before the end are kept and the cursor fails where it did.
bool ReadNewObjectFields(TBinaryCursor& in, TPellucine& db, TPellucineObject& object,
                         const std::vector<TFieldPlan>& plan) {
  if (plan.empty()) return true;
  void* first = object.GetFieldAddress(*plan[0].descriptor);
  if (!first) return ReadFields(in, db, &object, plan, false, true);
  uint8_t* block = static_cast<uint8_t*>(first) - plan[0].offset;
  const TLink self = object.GetIdLink();
  const TFieldPlan* f = plan.data();
  const TFieldPlan* const last = f + plan.size();
  while (f != last) {
    if (f->runFields != 0) {
      const TFieldPlan* const end = f + f->runFields;
      if (const uint8_t* p = in.TakeIfThere(f->runBytes)) {
        for (; f != end; p += f->bytes, ++f) DecodeFixed(db, self, *f, block, p);
        continue;
      }
      for (; f != end; ++f) {
        if (f->kind == eFieldPoint && !in.Has(8)) return ReadFieldValue(in, block + f->offset, f->kind, f->id);
        const uint8_t* p = in.Take(f->bytes);
        if (!p) return false;
        DecodeFixed(db, self, *f, block, p);
      }
      continue;
    }
    void* slot = block + f->offset;
    switch (f->kind) {
      case eFieldLinkList: {
        TLinkList& list = *static_cast<TLinkList*>(slot);
        if (!ReadLinkList(in, list, f->id)) return false;
        RegisterLinks(db, self, list, f->id);
        break;
      }
      case eFieldString:
      case eFieldPath: {
        // As TBinaryCursor::String, without a call for the usual empty text.
        TCompactString& text = *static_cast<TCompactString*>(slot);
        uint64_t at;
        int32_t n;
        if (!in.StringBytes(at, n)) return false;
        if (n > 0) text.Assign(in.BytesAt(at), n);
        else if (text.IsSet()) text.Clear();
        break;
      }
      case eFieldPointList:
        if (!ReadFixedList(in, *static_cast<TPointList*>(slot), 8, DecodePoint)) return false;
        break;
      default:
        if (!ReadFieldValue(in, slot, f->kind, f->id)) return false;
    }
    ++f;
  }
  return true;
}

// The state callback of a table, worked out once for its new objects: the
// inline block a new object starts from with the callback's values already
// in it, and whether the callback finds a new object's value different (and
// so marks the object modified). Not usable, and the callback runs for each
// object, where the group has no table of the values, a value takes a setter
// or a value shares its place with one the data give.
struct TStatePlan {
  std::vector<uint8_t> block;
  struct TSlot {
    int32_t fieldId;
    uint32_t offset;
    uint32_t size;
  };
  std::vector<TSlot> slots;
  bool usable = false;
  bool marksModified = false;
};

TStatePlan PlanState(const TTypeGroup& group, const std::vector<TFieldPlan>& plan) {
  TStatePlan state;
  const std::span<const TStateValue> values = group.GetStateValues();
  if (values.empty() || group.GetInlineSize() == 0) return state;
  // A new object's block before the callback: the group's initial block.
  state.block.resize(group.GetInlineSize());
  std::memcpy(state.block.data(), group.GetInitialBlock(), state.block.size());
  for (const TStateValue& v : values) {
    if (v.TakesSetter()) return state;
    const uint32_t offset = group.GetInlineSlot(v.fieldId) ^ TTypeGroup::KindBits(v.kind);
    if (offset > TTypeGroup::kSlotOffsetMask) return state;
    uint32_t size = 0;
    switch (v.kind) {
      case eFieldBool: size = sizeof(bool); break;
      case eFieldInt:
      case eFieldFloat: size = 4; break;
      case eFieldPoint: size = sizeof(TPoint); break;
      default: return state;
    }
    if (static_cast<uint64_t>(offset) + size > state.block.size()) return state;
    for (const TFieldPlan& f : plan)
      if (f.offset >= 0 && offset < static_cast<uint64_t>(f.offset) + f.descriptor->GetValueSize() &&
          static_cast<uint64_t>(f.offset) < offset + size)
        return state;
    const bool changed = v.StoreInSlot(state.block.data() + offset);
    state.marksModified = state.marksModified || changed;
    state.slots.push_back({v.fieldId, offset, size});
  }
  state.usable = true;
  return state;
}

// What the state callback does, besides its values, to a new object of the
// planned table.
inline void FinishState(TPellucine& db, TPellucineObject& object, const TStatePlan& state) {
  if (state.marksModified) object.MarkModified();
  db.SetModified(true);
}

// A new object whose values ended early never met the state callback: its
// state values go back to the group's.
void TakeBackState(TPellucineObject& object, const TTypeGroup& group, const TStatePlan& state) {
  const auto* initial = static_cast<const uint8_t*>(group.GetInitialBlock());
  for (const TStatePlan::TSlot& slot : state.slots) {
    int32_t kind;
    if (void* at = object.FindInlineSlot(slot.fieldId, kind)) std::memcpy(at, initial + slot.offset, slot.size);
  }
}

bool AllInBlock(const std::vector<TFieldPlan>& plan) {
  for (const TFieldPlan& f : plan)
    if (f.offset < 0) return false;
  return true;
}

bool ReadGame(TBinaryCursor& in, TPellucine& db, const TNode& node, bool markers, bool savegame,
              int32_t loadMode, EventHandler* progress) {
  PostBinaryProgress(progress, u"ProgressLoad%s", -1, true);
  TPellucineObject* game = db.GetGameObject();
  TTypeGroup* group = game ? game->GetTypeGroup() : nullptr;
  if (!group) {
    // Without a Game object its values cannot be placed, and the data after
    // them cannot be found.
    BinaryError(nullptr, u"the database has no Game object");
    return false;
  }
  int32_t lastModified = 0;
  if (markers && !in.I32(lastModified)) return false;
  std::vector<TFieldPlan> plan;
  if (!PlanFields(node, *group, u"Game", plan)) return false;
  if (!ReadFields(in, db, game, plan, savegame, loadMode != 1)) return false;
  game->SetLoadedHeader(1, 1, lastModified, TCompactString());
  if (!savegame) group->RunStateCallback(game);
  return true;
}

// One table section. `skip`: the values are read past, nothing changes.
// `giveParents`: each object made takes its pending parent as it is made.
bool ReadTable(TBinaryCursor& in, TPellucine& db, const TNode& node, TTable& table, bool savegame,
               bool skip, bool giveParents) {
  if (node.children.size() != 1) {
    BinaryError(&in, u"malformed schema node of table %s", table.GetName().c_str());
    return in.Fail();
  }
  const TNode& list = node.children[0];
  TTypeGroup* group = table.GetTypeGroup();
  if (!group) {
    BinaryError(&in, u"table %s has no schema", table.GetName().c_str());
    return false;
  }
  std::vector<TFieldPlan> plan;
  if (!PlanFields(list, *group, table.GetName(), plan)) return false;
  const bool hasName = !list.children.empty() && list.children[0].id == kNameItem;
  const bool hasLastModified = list.children.size() > 3 && list.children[3].id == kLastModifiedItem;

  int32_t first, versionedId = -1, count;
  if (!in.I32(first)) return false;
  if (first == kSectionMarker && !in.I32(versionedId)) return false;
  if (!savegame && !skip && versionedId >= 0) table.SetVersionedId(versionedId);
  // Every object carries at least its id and order.
  if (!in.Count(8, count)) {
    BinaryError(&in, u"object count of table %s exceeds the data", table.GetName().c_str());
    return false;
  }
  const bool runCallback = !savegame && !skip;
  const bool direct = !savegame && AllInBlock(plan);
  if (direct) PlanRuns(plan);
  const TStatePlan state = runCallback && direct ? PlanState(*group, plan) : TStatePlan{};
  giveParents = giveParents && !savegame && !skip;
  if (giveParents) db.BeginParentsOf(table.GetIndex());
  for (int32_t i = 0; i < count; ++i) {
    int32_t id, order, lastModified = -1;
    // A new object keeps its name in its own block.
    uint64_t nameAt = 0;
    int32_t nameBytes = 0;
    if (hasName && !in.StringBytes(nameAt, nameBytes)) return false;
    if (!in.I32(id) || !in.I32(order)) return false;
    if (hasLastModified && !in.I32(lastModified)) return false;
    TPellucineObject* object = nullptr;
    bool made = false;
    // Savegame data never touch a table of the project alone.
    if (!skip && (!savegame || group->IsStorageClass(true))) {
      if (savegame && !table.IsSavegameTable()) object = table.FindById(TLink(id, table.GetIndex()));
      if (!object) {
        const bool named = nameBytes > 1 && in.BytesAt(nameAt)[0] != 0;
        object = table.AppendObjectWithId(id, named ? static_cast<size_t>(nameBytes) : 0,
                                          state.usable ? state.block.data() : nullptr);
        made = true;
        if (!object) {
          BinaryError(&in, u"invalid or repeated object id %d in table %s", id,
                        table.GetName().c_str());
          return in.Fail();
        }
        object->SetLoadedHeader(id, order, lastModified, in.BytesAt(nameAt), nameBytes);
        if (giveParents) db.GiveParentAsMade(*object);
      }
    }
    const bool read = made && direct ? ReadNewObjectFields(in, db, *object, plan)
                                      : ReadFields(in, db, object, plan, savegame, true);
    if (!read) {
      if (made && state.usable) TakeBackState(*object, *group, state);
      return false;
    }
    if (object) {
      if (runCallback && made && state.usable) FinishState(db, *object, state);
      else if (runCallback) group->RunStateCallback(object);
      table.RaiseIdCounter(id);
    }
  }
  return true;
}

bool WalkSections(TBinaryCursor& in, TPellucine& db, bool savegame, int32_t loadMode, int32_t* versionOut,
                  EventHandler* progress) {
  TNode root;
  if (!ReadNode(in, root, 0)) return false;

  int32_t first, projectType, revision, version;
  if (!in.I32(first)) return false;
  const bool markers = first == kSectionMarker;
  if (markers) {
    if (!in.I32(projectType)) return false;
  } else {
    projectType = first;
  }
  if (!in.I32(revision) || !in.I32(version)) {
    BinaryError(&in, u"the header values are missing");
    return false;
  }
  if (versionOut) *versionOut = version;
  if (version != kCurrentDataVersion) {
    db.BuildSchema(version);
    db.RecreateExternalFields();
  }
  db.SetProjectType(projectType);
  db.SetRevision(revision);

  bool loadingsRead = false;
  for (const TNode& node : root.children) {
    if (node.id == kVersionItem || node.id == kProjectTypeItem || node.id == kRevisionItem) continue;
    if (node.id == kGameNode) {
      if (!ReadGame(in, db, node, markers, savegame, loadMode, progress)) return false;
      continue;
    }
    // The preload pass reads past what lies before the Loadings table and
    // stops after it.
    if (loadMode == 0 && loadingsRead) break;
    const int32_t index = db.GetTableIndexByNameId(node.id, true);
    TTable* table = db.GetTableByIndex(index);
    if (!table) {
      // The section has no length: what follows cannot be found.
      BinaryError(&in, u"unknown table %d", node.id);
      return false;
    }
    const bool isLoadings = index == eLoadings;
    const bool skip = (loadMode == 0 && !isLoadings) || (loadMode != 0 && loadMode != 2 && isLoadings);
    if (!skip) PostBinaryProgress(progress, u"ProgressLoad%s", index, true);
    // The preload pass leaves the parents to the full pass that follows.
    if (!ReadTable(in, db, node, *table, savegame, skip, loadMode != 0)) {
      if (in.Failed()) BinaryError(&in, u"table %s runs past the end of the data", table->GetName().c_str());
      return false;
    }
    if (isLoadings) loadingsRead = true;
  }
  return true;
}

// A walk that fails leaves no parent given as made: the records stay
// pending, as a failed load leaves them.
bool WalkData(TBinaryCursor& in, TPellucine& db, bool savegame, int32_t loadMode, int32_t* versionOut,
              EventHandler* progress) {
  if (WalkSections(in, db, savegame, loadMode, versionOut, progress)) return true;
  db.TakeBackGivenParents();
  return false;
}

bool WalkKeptData(TPellucine& db, bool savegame, int32_t loadMode, int32_t* versionOut, EventHandler* progress) {
  TBinaryCursor in(Kept().data.GetData(), Kept().data.GetSize());
  return WalkData(in, db, savegame, loadMode, versionOut, progress);
}

// The zlib stream in `data` inflated whole at once into a block of at
// most `raw` bytes, which replaces it; false, with `data` untouched, for any
// stream it does not inflate within that (the inflation in parts then tells
// what is wrong). A stream inflated so, its checksum checked, is one zlib
// inflates to the same bytes; only several times slower.
bool InflateWhole(TMemoryBuffer& data, uint64_t raw) {
  // Deflate inflates at most 1032 bytes from one; beyond that the announced
  // size is wrong, and the inflation in parts finds out how.
  constexpr uint64_t kMostInflatedPerByte = 1032;
  if (raw == 0 || raw > (data.GetSize() + 1) * kMostInflatedPerByte || raw > 0x7FFFFFFF) return false;
  TMemoryBuffer whole;
  size_t produced = 0;
  if (!whole.Allocate(raw) ||
      !InflateZlibWhole(data.GetData(), static_cast<size_t>(data.GetSize()), whole.GetData(), static_cast<size_t>(raw),
                        &produced) ||
      !whole.SetSize(produced))
    return false;
  data = std::move(whole);
  return true;
}

// The stored data is in `data`: inflate it when its size differs from the
// size before compression (a stream that inflates whole at once, else in
// parts, telling `inflow` of each part as it comes).
bool InflateStored(TMemoryBuffer& data, const uint8_t* header, const std::u16string& name,
                   TBinaryInflow* inflow = nullptr) {
  TBinaryCursor h(header + 8, 4);
  int32_t rawWord = 0;
  h.I32(rawWord);
  const uint64_t raw = static_cast<uint32_t>(rawWord);
  if (data.GetSize() == raw || InflateWhole(data, raw)) return true;
  if (!data.DecompressInPlace(raw, inflow)) {
    PEL_LOG_ERROR(u"Binary project %s: the data cannot be inflated", name.c_str());
    return false;
  }
  return true;
}

uint64_t StoredSize(const uint8_t* header) {
  TBinaryCursor h(header + 12, 4);
  int32_t word = 0;
  h.I32(word);
  return static_cast<uint32_t>(word);
}

// The file's header, its stored data read whole and inflated into `data`
// (telling `inflow` of the inflated parts); touches nothing else, so it may
// run on any thread.
bool ReadStoredData(TPedFile& file, TMemoryBuffer& data, TBinaryInflow* inflow = nullptr) {
  uint8_t header[kHeaderSize];
  if (file.Read(header, kHeaderSize) != kHeaderSize || std::memcmp(header, kMagic, 4) != 0) {
    PEL_LOG_ERROR(u"Binary project %s: the header is missing", file.GetFileName().c_str());
    return false;
  }
  const uint64_t stored = StoredSize(header);
  const int64_t length = file.GetLength();
  const uint64_t available = length > file.Tell() ? static_cast<uint64_t>(length - file.Tell()) : 0;
  if (stored > available) {
    PEL_LOG_ERROR(u"Binary project %s is truncated: %d bytes announced, %d present", file.GetFileName().c_str(),
                  static_cast<int32_t>(stored), static_cast<int32_t>(available));
    return false;
  }
  // One read into a block of exactly the stored size.
  if (!data.Allocate(stored ? stored : 1)) return false;
  uint64_t got = 0;
  while (got < stored) {
    const uint64_t want = stored - got > 0x40000000u ? 0x40000000u : stored - got;
    const uint32_t n = file.Read(data.GetData() + got, static_cast<uint32_t>(want));
    if (n == 0) break;
    got += n;
  }
  data.SetSize(got);
  if (got < stored) {
    PEL_LOG_ERROR(u"Binary project %s is truncated at byte %lld", file.GetFileName().c_str(),
                  static_cast<long long>(kHeaderSize + got));
    return false;
  }
  return InflateStored(data, header, file.GetFileName(), inflow);
}

// The objects of an emptied database leave many small freed chunks, which
// the C library's allocator merges at its next request above the small
// sizes: the first in the walk would pay for it. A load whose data is still
// being inflated on the reading thread asks for one now, while it waits.
void MergeFreedChunks() {
  void* volatile block = std::malloc(4096);
  std::free(block);
}

bool Finish(TPellucine& db, int32_t loadMode, bool ok) {
  if (ok && loadMode == 0) {
    if (TPellucineObject* game = db.GetGameObject()) game->FreeExternalFields();
    Kept().valid = true;
    return true;
  }
  ReleaseKeptBinaryData();
  return ok;
}

}  // namespace

bool HasKeptBinaryData() { return Kept().valid; }

void ReleaseKeptBinaryData() {
  Kept().data.Clear();
  Kept().valid = false;
}

TBinaryDataReader::TBinaryDataReader(TPedFile& file) {
  mTask.Start([this, &file] {
    // Closed whatever happens: the walk may be waiting for more.
    try {
      mRead = ReadStoredData(file, mData, &mInflow);
    } catch (...) {
      mInflow.Close(false, nullptr, 0);
      throw;
    }
    mInflow.Close(mRead, mData.GetData(), mData.GetSize());
  });
}

bool TBinaryDataReader::Take(TMemoryBuffer& data) {
  mTask.Finish();
  data = std::move(mData);
  return mRead;
}

bool ReadBinaryProject(TPellucine& db, TPedFile& file, int32_t loadMode, TLoadScreenTarget* control,
                       int32_t* versionOut, EventHandler* progress, TBinaryDataReader* started) {
  if (control) control->ShowLoadProgress(0, 12);
  const bool savegame = file.IsSavegame();
  if ((loadMode == 0 || loadMode == 2) && started) {
    // The walk follows the inflation through the reader's inflow; the data
    // is kept only once the reader is done with it.
    ReleaseKeptBinaryData();
    Kept().sourceName = file.GetFileName();
    MergeFreedChunks();
    TBinaryCursor in(started->Inflow());
    const bool ok = WalkData(in, db, savegame, loadMode, versionOut, progress);
    if (!started->Take(Kept().data)) return Finish(db, 2, false);
    return Finish(db, loadMode, ok);
  }
  if (loadMode == 0 || loadMode == 2) {
    ReleaseKeptBinaryData();
    if (!ReadStoredData(file, Kept().data)) return Finish(db, 2, false);
  } else if (!Kept().valid) {
    PEL_LOG_ERROR(u"Binary project: no preloaded data for the full pass");
    return false;
  }
  Kept().sourceName = file.GetFileName();
  const bool ok = WalkKeptData(db, savegame, loadMode, versionOut, progress);
  return Finish(db, loadMode, ok);
}

bool ReadBinaryProjectFromMemory(TPellucine& db, const uint8_t* data, size_t size, bool savegame,
                                 int32_t loadMode, int32_t* versionOut, EventHandler* progress) {
  if (loadMode == 0 || loadMode == 2) {
    ReleaseKeptBinaryData();
    if (!data || size < kHeaderSize || std::memcmp(data, kMagic, 4) != 0) {
      PEL_LOG_ERROR(u"Binary project: the header is missing");
      return false;
    }
    const uint64_t stored = StoredSize(data);
    if (stored > size - kHeaderSize) {
      PEL_LOG_ERROR(u"Binary project is truncated: %d bytes announced, %d present", static_cast<int32_t>(stored),
                    static_cast<int32_t>(size - kHeaderSize));
      return false;
    }
    if (!Kept().data.Allocate(stored ? stored : 1)) return false;
    if (stored) std::memcpy(Kept().data.GetData(), data + kHeaderSize, static_cast<size_t>(stored));
    Kept().data.SetSize(stored);
    if (!InflateStored(Kept().data, data, u"(memory)")) return Finish(db, 2, false);
  } else if (!Kept().valid) {
    PEL_LOG_ERROR(u"Binary project: no preloaded data for the full pass");
    return false;
  }
  Kept().sourceName = u"(memory)";
  const bool ok = WalkKeptData(db, savegame, loadMode, versionOut, progress);
  return Finish(db, loadMode, ok);
}
