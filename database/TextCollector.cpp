// The collector of a game's texts in their order of use.
#include <memory>
#include <unordered_set>
#include <vector>

#include "database/FieldIds.h"
#include "database/internal/GameObjectAccess.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "database/Texts.h"

using pel_game::IsLive;
using pel_game::LinkedObject;
using pel_game::LinkedObjects;
using pel_game::TableOf;

// Several callers below pass a LinkedObject result unchecked, so the action can be null here. A
// part may link to an object of another table, so only those from eTexts are added.
void CollectActionTexts(TPellucineObjectList& out, const TPellucineObject* action) {
  TPellucineObjectList parts;
  LinkedObjects(action, fid::ActionActionParts, true, parts);
  for (const TPellucineObject* part : parts) {
    TPellucineObject* linked = LinkedObject(part, fid::ActionPartLink);
    if (TableOf(linked) == eTexts) out.Add(linked);
  }
}

namespace {

// Depth-first along the dialogs the parts lead to, with an explicit stack so
// that a long chain of dialogs cannot exhaust the call stack. A dialog that
// is already being collected further up the chain is not entered again.
struct TDialogFrame {
  const TPellucineObject* dialog;
  TPellucineObjectList parts;
  size_t next = 0;             // the part to handle next
  bool returning = false;      // the dialog of part `next` has just been collected
};

// For each part the order is its own texts, then the whole dialog it leads to, then its action's
// texts. With dialog A holding p1 (leading to B) and p2, the output is p1's texts, all of B, p1's
// action texts, then p2's.
void CollectDialogChain(TPellucineObjectList& out, const TPellucineObject* dialog) {
  // Each frame has its own heap block, so a push that grows the vector moves only the pointers and
  // the frames stay put.
  std::vector<std::unique_ptr<TDialogFrame>> stack;
  // Holds just the dialogs now on the stack. If A leads to B and B back to A, the second A is
  // skipped, though the action of B's part is still collected; if two parts of A lead to B, B is
  // walked twice.
  std::unordered_set<const TPellucineObject*> inChain;
  auto enter = [&](const TPellucineObject* d) {
    auto frame = std::make_unique<TDialogFrame>();
    frame->dialog = d;
    LinkedObjects(d, fid::DialogDialogParts, true, frame->parts);
    inChain.insert(d);
    stack.push_back(std::move(frame));
  };
  auto actionTexts = [&](const TPellucineObject* part) {
    const TPellucineObject* action = LinkedObject(part, fid::DialogPartAction);
    if (TableOf(action) == eActions) CollectActionTexts(out, action);
  };

  enter(dialog);
  while (!stack.empty()) {
    TDialogFrame& top = *stack.back();
    // Back from the nested dialog: the index still points at the part that led there, so its
    // action is handled now and the index moves on.
    if (top.returning) {
      top.returning = false;
      actionTexts(top.parts.At(top.next++));
      continue;
    }
    if (top.next >= top.parts.Size()) {
      // Must come before pop_back, which destroys the frame that top refers to.
      inChain.erase(top.dialog);
      stack.pop_back();
      continue;
    }
    const TPellucineObject* part = top.parts.At(top.next);
    for (int32_t field : {fid::DialogPartText, fid::DialogPartAltText, fid::DialogPartAnswerText})
      if (TPellucineObject* text = LinkedObject(part, field)) out.Add(text);
    const TPellucineObject* next = LinkedObject(part, fid::DialogPartNextDialog);
    if (TableOf(next) == eDialogs && !inChain.count(next)) {
      // Set before entering, because the next pass works on the new frame. The index is left alone
      // here and advances on the return.
      top.returning = true;
      enter(next);  // `top` may dangle from here on
      continue;
    }
    actionTexts(part);
    ++top.next;
  }
}

void CollectActionListTexts(TPellucineObjectList& out, const TPellucineObject* holder, int32_t field,
                            bool sortByName) {
  TPellucineObjectList actions;
  LinkedObjects(holder, field, false, actions);
  if (sortByName) actions.SortByName();
  for (const TPellucineObject* action : actions) CollectActionTexts(out, action);
}

// Name sorts follow TCompactString::Compare (byte order), not stable.
void LinkedByName(const TPellucineObject* holder, int32_t field, TPellucineObjectList& out) {
  LinkedObjects(holder, field, false, out);
  out.SortByName();
}

void TableByName(TPellucine& database, int32_t table, TPellucineObjectList& out) {
  database.GetAllObjects(table, out, false);
  out.SortByName();
}

void CollectNamedObjectTexts(TPellucineObjectList& out, const TPellucineObject* object) {
  AppendTextIfNotEmpty(out, LinkedObject(object, fid::ObjectName));
  CollectActionListTexts(out, object, fid::ObjectActions, true);
}

// Texts that none of the walks below reaches are left out. Without a live game object nothing is
// added.
void CollectGameTexts(TPellucine& database, TPellucineObjectList& out) {
  const TPellucineObject* game = database.GetGameObject();
  if (!IsLive(game)) return;

  // A game with this name has texts directly among its scene links; they are taken as they come
  // and the rest of the walk is skipped.
  if (game->GetName().ToWString() == u"##TEXTS") {
    TPellucineObjectList linked;
    LinkedObjects(game, fid::GameSceneLinks, true, linked);
    for (TPellucineObject* object : linked)
      if (TableOf(object) == eTexts) out.Add(object);
    return;
  }

  TPellucineObjectList scenes, objects, areas, areaActions, items, sets, entries, characters,
      dialogs, all;
  LinkedByName(game, fid::GameSceneLinks, scenes);
  for (const TPellucineObject* scene : scenes) {
    LinkedByName(scene, fid::SceneObjects, objects);
    for (const TPellucineObject* object : objects) CollectNamedObjectTexts(out, object);
    CollectActionListTexts(out, scene, fid::SceneActions, true);
    LinkedByName(scene, fid::SceneActionAreas, areas);
    for (const TPellucineObject* area : areas) {
      LinkedObjects(area, fid::ActionAreaActions, true, areaActions);
      for (const TPellucineObject* areaAction : areaActions)
        CollectActionTexts(out, LinkedObject(areaAction, fid::AreaActionAction));
    }
  }

  LinkedByName(game, fid::GameItems, items);
  for (const TPellucineObject* item : items) CollectNamedObjectTexts(out, item);

  // Sets keep the order GetAllObjects gives; within a set the texts are sorted by their own names,
  // not by those of the entries.
  database.GetAllObjects(eCommentSets, sets, false);
  for (const TPellucineObject* set : sets) {
    LinkedObjects(set, fid::CommentSetEntries, true, entries);
    TPellucineObjectList texts;
    for (const TPellucineObject* entry : entries)
      if (TPellucineObject* text = LinkedObject(entry, fid::CommentSetEntryText)) texts.Add(text);
    texts.SortByName();
    for (TPellucineObject* text : texts) out.Add(text);
  }

  LinkedByName(game, fid::GameCharacterLinks, characters);
  for (const TPellucineObject* character : characters) {
    AppendTextIfNotEmpty(out, LinkedObject(character, fid::CharacterName));
    CollectActionListTexts(out, character, fid::CharacterActions, true);
    LinkedByName(character, fid::CharacterDialogs, dialogs);
    // Each dialog starts a walk with its own chain, so if A leads to B and the character holds
    // both, B is walked within A and again alone.
    for (const TPellucineObject* dialog : dialogs) CollectDialogTexts(out, dialog);
  }

  CollectActionListTexts(out, game, fid::GameActions, true);
  for (int32_t field : {fid::GameStartAction, fid::GameRightClickAction, fid::GameLeftDblClickAction,
                        fid::GameLeftHoldAction, fid::GameLeftHoldingAction})
    CollectActionTexts(out, LinkedObject(game, field));

  // The last three walks cover whole tables, so buttons, interfaces and frames count even if
  // nothing in the game links to them.
  TableByName(database, eButtons, all);
  for (const TPellucineObject* button : all) {
    AppendTextIfNotEmpty(out, LinkedObject(button, fid::ButtonName));
    CollectActionListTexts(out, button, fid::ButtonActions, false);
  }

  TableByName(database, eInterfaces, all);
  for (const TPellucineObject* iface : all)
    CollectActionTexts(out, LinkedObject(iface, fid::InterfaceLeaveAction));

  TableByName(database, eAnimationFrames, all);
  for (const TPellucineObject* frame : all)
    CollectActionTexts(out, LinkedObject(frame, fid::AnimationFrameAction));
}

}  // namespace

void CollectDialogTexts(TPellucineObjectList& out, const TPellucineObject* dialog) {
  if (!IsLive(dialog)) return;
  CollectDialogChain(out, dialog);
}

// For eTexts the order of use replaces the sorted flag, which is ignored, and the result is true
// even when nothing was collected.
bool CollectTableObjects(TPellucine& database, int32_t tableIndex, TPellucineObjectList& out,
                         bool sorted) {
  if (tableIndex != eTexts) return database.GetAllObjects(tableIndex, out, sorted);
  CollectGameTexts(database, out);
  return true;
}
