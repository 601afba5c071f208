/*
 * Moves object subtrees between databases through a temporary one. Copying pastes each subtree in
 * under its own ids, lists the top objects on the Game object and has the installed writer turn
 * the database into text. Pasting reads text into a new clipboard database, checks the list
 * against the target field and duplicates the trees under new ids. The stash uses the same tables:
 * StashObjectTree pushes entries, and RestoreStash or DropStash takes the top one. Each recursive
 * walk is bounded by kMaxTreeDepth and also stops at objects already taken.
 */
#include "database/Clipboard.h"

#include <climits>
#include <unordered_set>

#include "database/ObjRef.h"
#include "database/SchemaBuild.h"
#include "database/Table.h"
#include "database/TypeGroup.h"
#include "database/internal/SchemaData.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "foundation/Services.h"
#include "foundation/SystemClipboard.h"
#include "foundation/TextConvert.h"

namespace {

// The largest clipboard text taken, a setting of the process (tests lower
// it): one object, TProcessWide<TClipboardTextLimit>, made on first use.
struct TClipboardTextLimit {
  size_t bytes = kMaxClipboardTextBytes;
};
size_t& TextLimit() { return TProcessWide<TClipboardTextLimit>::Instance().bytes; }

// Object trees are shallow; the bound only stops broken data (an object
// that owns its own owner) from recursing without end.
constexpr int kMaxTreeDepth = 1000;

// Object id in the upper half, table index in the lower: object 5 of table 2 gives
// 0x0000000500000002. The cast to uint32_t keeps a negative table index from spreading its sign
// bits over the object id.
uint64_t LinkKey(const TLink& link) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(link.objectId)) << 32) |
         static_cast<uint32_t>(link.tableIndex);
}

// Group id and versions -1; the short form gives storage class 2, so the
// Game object is written with project data.
std::unique_ptr<TTypeGroup> CreateClipboardGameGroup() {
  return std::make_unique<TTypeGroup>(nullptr, kClipboardGameNameId, -1, -1, -1);
}

void DefineClipboardGameSchema(TTypeGroup& group, int32_t buildVersion, int32_t currentVersion) {
  group.ResetForVersion(buildVersion, currentVersion);
  TFieldDescriptor objects, parentTable, parentField;
  objects.InitFull(kClipboardObjectsField, eFieldLinkList, 0, 1, -1, -1, -1, -2);
  parentTable.InitFull(kClipboardParentTableField, eFieldInt, 0, 1, -1, -1, -1, -2);
  parentField.InitFull(kClipboardParentFieldField, eFieldInt, 0, 1, -1, -1, -1, -2);
  group.AddField(objects);
  group.AddField(parentTable);
  group.AddField(parentField);
}

}  // namespace

void SetClipboardTextLimit(size_t bytes) { TextLimit() = bytes; }
size_t GetClipboardTextLimit() { return TextLimit(); }


// ---- construction ----

TPellucineClipboard::TPellucineClipboard() : TPellucine(CreateClipboardGameGroup(), kCurrentDataVersion) {
  // BuildSchema does nothing in this class, so the constructor defines the schema itself. All
  // tables are added in a first pass, and their fields are defined in a second one, when every
  // table already exists.
  GetGameTypeGroup()->SetDatabase(this);
  ReserveTables(kGameTableCount);
  for (int8_t index : GetTableConstructionOrder()) {
    const TTableSpec* spec = GetTableSpec(index);
    AddTable(spec->pluralNameId, index, FromUtf8(spec->enumName), FromUtf8(spec->singularName),
             FromUtf8(spec->pluralName), CreateTableTypeGroup(this, index), spec->activeLinkField,
             static_cast<uint8_t>(spec->flag));
  }
  GetFieldMap().Reset(TFieldMap::kGameFieldCount);
  DefineClipboardGameSchema(*GetGameTypeGroup(), kCurrentDataVersion, kCurrentDataVersion);
  for (int8_t index : GetTableConstructionOrder())
    if (TTable* table = GetTableByIndex(index))
      DefineTableSchema(*table->GetTypeGroup(), index, kCurrentDataVersion, kCurrentDataVersion);
  SetSchemaVersion(kCurrentDataVersion);
  ResetToEmptyGame();
}

// Empties the stash, newest entry first, before the base class takes the tables down.
TPellucineClipboard::~TPellucineClipboard() {
  while (!mStash.empty()) mStash.pop_back();
}

// ---- copy ----

void TPellucineClipboard::AddObjects(const TPellucineObjectList& objects) {
  for (TPellucineObject* object : objects) {
    if (object == nullptr) continue;
    AddObjectTree(TPelObjRef::FromObject(object), 0);
  }
  TPelObjRef game = TPelObjRef::FromPointer(GetGameObject());
  // Set after the trees are in, when the objects it names are held here. PasteInto reads this list
  // to tell the top objects from their descendants.
  game.SetLinks(kClipboardObjectsField, objects, true);
}

void TPellucineClipboard::AddObjectTree(const TPelObjRef& object) { AddObjectTree(object, 0); }

void TPellucineClipboard::AddObjectTree(const TPelObjRef& object, int depth) {
  if (object.IsEmpty()) return;
  // An id held already (listed twice, or inside another listed subtree) was
  // copied with its subtree before.
  if (PasteObject(object, false).IsEmpty()) return;
  // Checked after the paste: an object at depth 1000 is still copied, but its children are not.
  if (depth >= kMaxTreeDepth) return;
  TPellucineObjectList children;
  object.GetChildren(children);
  for (TPellucineObject* child : children)
    if (child != nullptr) AddObjectTree(TPelObjRef::FromObject(child), depth + 1);
}

bool TPellucineClipboard::WriteText(std::u16string& text) {
  text.clear();
  const TDatabaseTextWriter writer = GetServices().clipboardText.writer;
  if (writer == nullptr) {
    PEL_LOG_ERROR(u"Clipboard: no project text writer is installed");
    return false;
  }
  // An empty result counts as a failure, since ReadText would refuse it.
  if (!writer(*this, text) || text.empty()) {
    PEL_LOG_ERROR(u"Clipboard: failed to write the copied objects as text");
    text.clear();
    return false;
  }
  return true;
}

bool CopyObjectsToClipboard(const TPellucineObjectList& objects) {
  SystemClipboard::Open();
  // The user's clipboard stays as it is until the new text is ready.
  std::u16string text;
  // The inner block destroys the temporary database before the text goes to the system clipboard;
  // only the text is needed from then on.
  bool ok;
  {
    TPellucineClipboard clipboard;
    clipboard.AddObjects(objects);
    ok = clipboard.WriteText(text);
  }
  if (ok) ok = SystemClipboard::SetText(text);
  SystemClipboard::Close();
  return ok;
}

// ---- paste ----

bool TPellucineClipboard::ReadText(const std::u16string& text) {
  if (text.empty()) return false;
  // Each UTF-16 unit takes at least one UTF-8 byte, so the unit count is
  // checked first (it also keeps the byte count within int32).
  size_t bytes = text.size();
  if (bytes <= TextLimit() && TextLimit() <= size_t(INT32_MAX))
    bytes = static_cast<size_t>(Utf16ToUtf8(0, text.data(), static_cast<int32_t>(text.size()), nullptr, 0));
  if (bytes > TextLimit()) {
    PEL_LOG_ERROR(u"Clipboard: refused a text larger than the limit of %lld bytes",
                  static_cast<long long>(TextLimit()));
    return false;
  }
  const TDatabaseTextReader reader = GetServices().clipboardText.reader;
  if (reader == nullptr) {
    PEL_LOG_ERROR(u"Clipboard: no project text reader is installed");
    return false;
  }
  if (!reader(*this, text)) return false;
  // Parents and links are settled only once the reader has taken in the whole text.
  ApplyPendingParents();
  SortLinkTable();
  return true;
}

bool TPellucineClipboard::PasteInto(TPellucine& target, const TPelObjRef& parent, int32_t fieldId,
                                    TPellucineObjectList& pasted) {
  TPellucineObjectList listed;
  TPelObjRef::FromPointer(GetGameObject()).GetLinks(kClipboardObjectsField, false, listed);

  // An empty parent is looked up as table -1. All checks come before BeginCopy, so a refusal
  // leaves the target as it was.
  const int32_t parentTable = parent.IsEmpty() ? -1 : parent.GetIdLink().tableIndex;
  if (!target.GetFieldMap().IsValidId(fieldId)) {
    PEL_LOG_ERROR(u"Clipboard: cannot paste into field %d", fieldId);
    return false;
  }
  TTypeGroup* group = target.GetTableTypeGroup(parentTable);
  const TFieldDescriptor* field = group ? group->FindField(fieldId) : nullptr;
  if (field == nullptr) return false;
  const int32_t linkTable = field->GetLinkTable();
  // One null entry or one object of another table refuses the whole set. An empty list passes, and
  // the paste then succeeds with nothing in `pasted`.
  for (const TPellucineObject* object : listed)
    if (object == nullptr || object->GetTableIndex() != linkTable) return false;

  // Cleared only after the checks, so a refused paste leaves the caller's list alone.
  pasted.Clear();
  target.BeginCopy();
  std::unordered_set<uint64_t> copied;
  for (TPellucineObject* object : listed) {
    const TPelObjRef source = TPelObjRef::FromObject(object);
    // Skips an object listed twice or already copied inside an earlier listed subtree; such an
    // object is not added to `pasted`.
    if (!copied.insert(LinkKey(source.GetIdLink())).second) continue;
    TPelObjRef copy = target.DuplicateObject(source, parent.GetIdLink(), fieldId);
    if (!copy.IsEmpty()) pasted.Add(copy.Get());
    PasteChildTrees(target, source, copied, 0);
  }
  target.EndCopy(false);
  return true;
}

// Pastes the children level by level. The call at depth 999 still copies its children and the one
// at depth 1000 returns at once, so at most 1000 levels below a top object are copied, the same
// reach as AddObjectTree.
void TPellucineClipboard::PasteChildTrees(TPellucine& target, const TPelObjRef& object,
                                          std::unordered_set<uint64_t>& copied, int depth) {
  if (depth >= kMaxTreeDepth) return;
  TPellucineObjectList children;
  object.GetChildren(children);
  for (TPellucineObject* child : children) {
    if (child == nullptr) continue;
    const TPelObjRef handle = TPelObjRef::FromObject(child);
    // A document that makes an object own one of its owners is cut there.
    if (!copied.insert(LinkKey(handle.GetIdLink())).second) continue;
    // Unlike a top object, a child is given no new parent or field here: only the listed objects
    // go under the caller's parent.
    target.DuplicateObject(handle, TLink(), -1);
    PasteChildTrees(target, handle, copied, depth + 1);
  }
}

bool PasteObjectsFromClipboard(TPellucine& target, const TPelObjRef& parent, int32_t fieldId,
                               TPellucineObjectList& pasted) {
  std::u16string text;
  // When the clipboard cannot be opened or has no text, `text` stays empty and ReadText refuses
  // it, so that case needs no branch of its own.
  if (SystemClipboard::Open() && SystemClipboard::IsTextAvailable())
    SystemClipboard::GetText(text, TextLimit());
  TPellucineClipboard clipboard;
  if (!clipboard.ReadText(text)) {
    SystemClipboard::Close();
    return false;
  }
  // Closed before the paste, which works from the private database alone.
  SystemClipboard::Close();
  return clipboard.PasteInto(target, parent, fieldId, pasted);
}

// ---- stash ----

void TPellucineClipboard::StashObjectTree(const TPelObjRef& object) {
  // The entry is pushed before the checks, so even an empty object adds one. Each call can thus be
  // paired with one RestoreStash or DropStash.
  mStash.emplace_back();
  StashEntry& entry = mStash.back();
  TPellucine* source = object.GetDatabase();
  if (source == nullptr || object.IsEmpty()) return;
  StashObject(*source, object, entry, 0);
  // Links inside the stashed set come back with the objects themselves.
  std::unordered_set<uint64_t> inside;
  // Filtered only after the whole walk, because a link may come from an object of the subtree that
  // is visited later than the one it points to.
  for (const TPellucineObject* copy : entry.objects) inside.insert(LinkKey(copy->GetIdLink()));
  std::erase_if(entry.records, [&](const TLinkRecord& r) { return inside.count(LinkKey(r.from)) != 0; });
}

void TPellucineClipboard::StashObject(TPellucine& source, const TPelObjRef& object, StashEntry& entry,
                                      int depth) {
  TPelObjRef held;
  // An id that already resolves here ends the walk, which also stops cycles and keeps an object
  // from being stashed twice.
  if (ResolveLink(object.GetIdLink(), held, false)) return;
  const TPelObjRef copy = PasteObject(object, false);
  if (copy.IsEmpty()) return;
  // Asks the source database, as the referrers live there. Links from within the subtree are
  // gathered too, and StashObjectTree removes them afterwards.
  source.GetReferrers(object.GetIdLink(), entry.records);
  entry.objects.Add(copy.Get());
  if (depth >= kMaxTreeDepth) return;
  TPellucineObjectList children;
  object.GetChildren(children);
  for (TPellucineObject* child : children)
    if (child != nullptr) StashObject(source, TPelObjRef::FromObject(child), entry, depth + 1);
}

void TPellucineClipboard::GetStashedObjects(TPellucineObjectList& out) const {
  if (mStash.empty()) {
    out.Clear();
    return;
  }
  out = mStash.back().objects;
}

// Ignores the link and drops whatever entry is on top, so calls must follow stack order.
void TPellucineClipboard::DropStash(const TLink&) {
  if (!mStash.empty()) mStash.pop_back();
}

void TPellucineClipboard::RestoreStash(TPelObjRef& out, const TLink& link, TPellucine& target) {
  if (mStash.empty()) {
    out.Reset();
    return;
  }
  StashEntry& entry = mStash.back();
  for (TPellucineObject* object : entry.objects) {
    const TPelObjRef handle = TPelObjRef::FromObject(object);
    // The ids are kept, which is what lets the remembered links find their objects again.
    target.PasteObject(handle, object->GetIdLink().IsEqual(link));
    TTable* table = nullptr;
    // Taken out of the clipboard's own table; an id that still resolved here would make
    // StashObject skip the object the next time.
    if (GetTable(object->GetTableIndex(), table) && table != nullptr) table->RemoveObject(object, true);
  }
  // Runs after all objects are back, since both ends of a link must resolve in the target. A
  // record whose referrer has gone in the meantime is skipped.
  for (const TLinkRecord& record : entry.records) {
    TPelObjRef from, to;
    if (target.ResolveLink(record.from, from, false) && target.ResolveLink(record.to, to, false))
      from.SetLink(record.fieldId, to, true);
  }
  mStash.pop_back();
  target.ResolveLink(link, out, true);
}
