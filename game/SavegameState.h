// What the game control keeps outside the database, in the form a savegame
// stores it: one sync function per kind of state, which both the writer
// (before the database is written) and the reader (after a savegame's data
// was read) run, so the two directions name the same fields in the same
// order and cannot drift apart. A TSavegameSync, a syncer of database
// fields (foundation/Sync.h), says the direction and the data version of
// the savegame; a field that came with version N is synced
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
#include <span>
#include <string>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"
#include "foundation/Sync.h"

class TGameControl;
class TPellucine;
struct ObjectTween;

// The savegame's syncer: the direction and version of every syncer
// (foundation/Sync.h), over the fields of database objects.
class TSavegameSync final : public TSyncDirection {
 public:
  TSavegameSync(bool loading, int32_t version) : TSyncDirection(version), mLoading(loading) {}
  bool IsLoading() const override { return mLoading; }

  // A field of `object` and a value of the game control: saving writes the
  // value into the field (silently for values, links without notification),
  // loading takes the field into the value.
  void Sync(TPelObjRef& object, int32_t fieldId, std::u16string& value) const;
  void Sync(TPelObjRef& object, int32_t fieldId, TPoint& value) const;
  void Sync(TPelObjRef& object, int32_t fieldId, TPelObjRef& value) const;

 private:
  bool mLoading;
};

// One kind of state a savegame carries besides the database, a row of the
// component table: its name, the first data version whose savegames carry
// it, what it does before the database is written (`prepare`: it writes
// its state into its data objects) and after a savegame's data was read
// (`restore`, of data `version`: it rebuilds itself from them). The rows run
// in table order both ways; a layer that keeps run-time state appends its
// row (sound, the Lua globals, Ossel objects and 3D poses will).
struct TSavegameComponent {
  const char* name;
  int32_t since;
  void (*prepare)(TGameControl& control);
  void (*restore)(TGameControl& control, int32_t version);
};
// The table, in the order the savegame writes and reads the rows: the game
// control's own fields (GameSaveGameName, GameCurrentScene,
// GameScrollPosition, GameDialog; read back, only the dialog is taken up:
// the scene is entered last), the texts, running actions, running
// animations, characters, the script event handlers (from data version
// 166, before the Lua state they name) and the Lua state through the Lua
// host (values only, ScriptVariables).
std::span<const TSavegameComponent> SavegameComponents();

// The game control's own fields, the table's first row.
void SyncShellState(TSavegameSync& s, TGameControl& control);
// Every row whose version the savegame has, in table order: prepare when
// `s` saves, restore when it loads.
void SyncSavegameState(const TSyncDirection& s, TGameControl& control);
