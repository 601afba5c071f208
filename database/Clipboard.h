// The clipboard of object sets. A set of objects, each with its subtree, is
// copied to the system clipboard as a project-data XML document written from
// a temporary database, TPellucineClipboard, that has the game's tables and
// schema and a Game object of its own listing the copied objects. Pasting
// reads such a text into a fresh clipboard database and copies its objects
// under a parent field of the target with new ids, links among them
// redirected to the copies.
//
// The clipboard database also keeps a stash stack: an object subtree taken
// out of a database together with the links that pointed at it, which can
// be put back later.
//
// Reading and writing project XML belongs to the storage layer, which sits
// above the database: it installs the two text functions below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

#include "database/Pellucine.h"
#include "database/PellucineObject.h"

class TPelObjRef;

// Field and name ids of the clipboard's Game table (fixed XML names).
enum : int32_t {
  kClipboardGameNameId = 37,          // "Clipboard"
  kClipboardObjectsField = 38,        // "ClipboardObjects": the copied objects, in copy order
  kClipboardParentTableField = 56,    // "ClipboardParentTable": carried only
  kClipboardParentFieldField = 57,    // "ClipboardParentField": carried only
};

// A clipboard text larger than this (UTF-8 bytes) is refused: it may come
// from any program. The limit can be lowered (tests) and raised.
inline constexpr size_t kMaxClipboardTextBytes = size_t(64) << 20;
void SetClipboardTextLimit(size_t bytes);
size_t GetClipboardTextLimit();

// The clipboard's XML text forms come from the clipboardText slot of the
// services record (foundation/Services.h): the writer gives the whole
// database as a project-data XML text (no compression, no cipher), the
// reader reads one into the database (false, with a log line, when the text
// is not well-formed or the reader refuses it).

class TPellucineClipboard : public TPellucine {
 public:
  // The game's 44 tables and schema (data version 199) and an empty Game
  // object of the clipboard's own group. The field-name dictionary must be
  // registered already (a game database has done it).
  TPellucineClipboard();
  ~TPellucineClipboard() override;

  // The clipboard keeps the schema it was built with.
  void BuildSchema(int32_t) override {}

  // Copies each object with its own id and its subtree in, then lists the
  // objects in ClipboardObjects. An id held already is copied once.
  void AddObjects(const TPellucineObjectList& objects);
  void AddObjectTree(const TPelObjRef& object);
  // Reads a clipboard text into this (empty) database and settles parents
  // and links; false for an empty, oversized or unreadable text.
  [[nodiscard]] bool ReadText(const std::u16string& text);
  // This database as a clipboard text; false when it cannot be written.
  [[nodiscard]] bool WriteText(std::u16string& text);
  // Copies the listed objects with their subtrees under parent's field of
  // the target (new ids, links among the copies redirected); `pasted` gets
  // the top copies. False, with nothing changed, when the parent's table has
  // no such field or a listed object's table is not the field's link table.
  bool PasteInto(TPellucine& target, const TPelObjRef& parent, int32_t fieldId, TPellucineObjectList& pasted);

  // ---- stash ----
  // Copies the subtree in and remembers the links of other objects of its
  // database that point into it.
  void StashObjectTree(const TPelObjRef& object);
  // The top entry's objects (empty when there is no entry).
  void GetStashedObjects(TPellucineObjectList& out) const;
  void DropStash(const TLink& link);
  // Puts the top entry's objects back into the target (only the object of
  // `link` joins its parent's field), restores the remembered links, pops
  // the entry; `out` becomes the target's object of `link`.
  void RestoreStash(TPelObjRef& out, const TLink& link, TPellucine& target);
  size_t GetStashDepth() const { return mStash.size(); }

 private:
  struct StashEntry {
    TPellucineObjectList objects;
    std::vector<TLinkRecord> records;
  };

  // Copies the subtree below `object`; `copied` holds every object copied
  // so far, so a document whose objects own each other ends.
  void PasteChildTrees(TPellucine& target, const TPelObjRef& object, std::unordered_set<uint64_t>& copied,
                       int depth);
  void AddObjectTree(const TPelObjRef& object, int depth);
  void StashObject(TPellucine& source, const TPelObjRef& object, StashEntry& entry, int depth);

  std::deque<StashEntry> mStash;
};

// Puts the objects and their subtrees on the system clipboard. False when
// the text could not be made or stored; the clipboard then keeps what it
// held.
bool CopyObjectsToClipboard(const TPellucineObjectList& objects);
// Pastes the system clipboard's object set under parent's field of the
// target (see TPellucineClipboard::PasteInto).
bool PasteObjectsFromClipboard(TPellucine& target, const TPelObjRef& parent, int32_t fieldId,
                               TPellucineObjectList& pasted);
