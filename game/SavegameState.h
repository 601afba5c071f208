// What the game control keeps outside the database, in the form a savegame
// stores it: one sync function per kind of state, which both the writer
// (before the database is written) and the reader (after a savegame's data
// was read) run, so the two directions name the same fields in the same
// order and cannot drift apart. A TSavegameSync says the direction and the
// data version of the savegame; a field that came with version N is synced
// behind `if (s.Since(N))`, so an older savegame leaves that state as it is.
//
// The script event handlers travel as one text in GameRegisteredEventHandlers
// (game/ScriptEventHandlers.h): it carries names only, which are looked up
// among the script's globals and never run as code, so a savegame from
// outside cannot smuggle code into a handler the game later calls.
//
// Main thread only; the functions touch the game control and the database
// they are given and nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"

class TGameControl;
class TPellucine;
struct ObjectTween;

class TSavegameSync {
 public:
  TSavegameSync(bool loading, int32_t version) : mLoading(loading), mVersion(version) {}
  bool IsLoading() const { return mLoading; }
  bool IsSaving() const { return !mLoading; }
  int32_t Version() const { return mVersion; }
  bool Since(int32_t version) const { return mVersion >= version; }

  // A field of `object` and a value of the game control: saving writes the
  // value into the field (silently for values, links without notification),
  // loading takes the field into the value.
  void Sync(TPelObjRef& object, int32_t fieldId, std::u16string& value) const;
  void Sync(TPelObjRef& object, int32_t fieldId, TPoint& value) const;
  void Sync(TPelObjRef& object, int32_t fieldId, TPelObjRef& value) const;

 private:
  bool mLoading;
  int32_t mVersion;
};

// The kinds of state, in the order the savegame writes and reads them.
// GameSaveGameName, GameCurrentScene, GameScrollPosition and GameDialog
// (read back, only the dialog is taken up here: the scene is entered last).
void SyncShellState(TSavegameSync& s, TGameControl& control);
// The texts, running actions, animations and characters (each writes its
// own state into its data objects, or rebuilds itself from them).
void SyncRunTimeState(TSavegameSync& s, TGameControl& control);
// GameRegisteredEventHandlers (from data version 166).
void SyncEventHandlers(TSavegameSync& s, TGameControl& control);
// The Lua state through the Lua host (values only, ScriptVariables).
void SyncScriptState(TSavegameSync& s, TGameControl& control);
// All of them in order.
void SyncSavegameState(TSavegameSync& s, TGameControl& control);
