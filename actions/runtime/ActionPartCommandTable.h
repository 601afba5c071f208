// The action-part command table: one row per command id {id, name, flags,
// handler, cutscene catch-up}. Ids, names and flags are the database's list
// (database/ActionPartCommands.h); the handlers come from the command
// families, one file each (FlowCommands.cpp: pauses, jumps, calling actions,
// the If commands, values, conditions and scripts; SceneCharacterCommands.cpp;
// TextSoundCommands.cpp). An id whose row has no
// handler goes to the plugin action parts.
//
// The interpreter dispatches through this table only: there is no switch
// over command ids. The table is process-wide (TProcessWide, made on first
// use with every family's handlers); a test swaps in its own with
// TProcessWideScope and sets handlers of its own on it.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "database/ActionPartCommands.h"

class TActionPartCall;
class TGAction;
class TPellucineObject;
struct TSkipRecord;

// Runs one part; see TActionPartCall for what it may change.
using TActionPartHandler = void (*)(TActionPartCall& call);
// Undoes what an already executed part of a cutscene left running, when the
// cutscene is skipped (the part lies between the cutscene's begin and the
// action's current part).
using TActionPartCatchUp = void (*)(TPellucineObject& part, TGAction& action, int32_t frameTimeMs,
                                    TSkipRecord* record);

struct TActionPartCommandRow {
  int32_t id = 0;
  std::string_view name;
  uint32_t flags = 0;  // acmd::kIf, acmd::kElseIfByAltInt2, acmd::kMayWait
  TActionPartHandler handler = nullptr;
  TActionPartCatchUp catchUp = nullptr;
};

// What a family gives for one of its ids.
struct TActionPartHandlerEntry {
  int32_t id = 0;
  TActionPartHandler handler = nullptr;
  TActionPartCatchUp catchUp = nullptr;
};

class TActionPartCommandTable {
 public:
  // The database's rows with the handlers of every family.
  TActionPartCommandTable();
  // Null outside 0 .. MaxActionpartCommand.
  const TActionPartCommandRow* Find(int32_t id) const {
    return id >= 0 && id < acmd::kCommandCount ? &mRows[static_cast<size_t>(id)] : nullptr;
  }
  // Replaces the handler and catch-up of an id (ignored outside the ids).
  void SetHandler(int32_t id, TActionPartHandler handler, TActionPartCatchUp catchUp = nullptr);
  void Add(std::span<const TActionPartHandlerEntry> family);
  std::span<const TActionPartCommandRow> Rows() const { return mRows; }

 private:
  std::array<TActionPartCommandRow, acmd::kCommandCount> mRows;
};

// The process-wide table.
TActionPartCommandTable& ActionPartCommands();

// The families.
std::span<const TActionPartHandlerEntry> FlowCommandHandlers();
// Scene and character changes, moves, scrolling, character properties.
std::span<const TActionPartHandlerEntry> SceneCharacterCommandHandlers();
// Texts, dialogs, sounds, music, buses and videos.
std::span<const TActionPartHandlerEntry> TextSoundCommandHandlers();
// Interfaces, cursor, items, commands and the saved object.
std::span<const TActionPartHandlerEntry> InterfaceCommandHandlers();
// Animations, fades, motion, the earthquake, light maps and brightness.
std::span<const TActionPartHandlerEntry> AnimationEffectCommandHandlers();
// Savegames, cutscenes, the language and quitting.
std::span<const TActionPartHandlerEntry> GameControlCommandHandlers();
