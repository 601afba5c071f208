/*
 * Fills one row per command id with the database's name and flags, then adds each family's
 * handlers through SetHandler, which also serves later replacements.
 */
#include "actions/runtime/ActionPartCommandTable.h"

#include "foundation/ProcessWide.h"

TActionPartCommandTable::TActionPartCommandTable() {
  for (const acmd::TCommandInfo& info : acmd::kCommandRows) {
    // The id itself is the index, so a lookup needs no search.
    TActionPartCommandRow& row = mRows[static_cast<size_t>(info.id)];
    row.id = info.id;
    row.name = info.name;
    row.flags = info.flags;
  }
  // One line per command family.
  Add(FlowCommandHandlers());
  Add(SceneCharacterCommandHandlers());
  Add(TextSoundCommandHandlers());
  Add(InterfaceCommandHandlers());
  Add(AnimationEffectCommandHandlers());
  Add(GameControlCommandHandlers());
}

void TActionPartCommandTable::SetHandler(int32_t id, TActionPartHandler handler, TActionPartCatchUp catchUp) {
  // Ids outside the table are dropped silently; inside it the later call wins, and an entry
  // without a catch-up clears the one set before.
  if (id < 0 || id >= acmd::kCommandCount) return;
  TActionPartCommandRow& row = mRows[static_cast<size_t>(id)];
  row.handler = handler;
  row.catchUp = catchUp;
}

void TActionPartCommandTable::Add(std::span<const TActionPartHandlerEntry> family) {
  for (const TActionPartHandlerEntry& entry : family) SetHandler(entry.id, entry.handler, entry.catchUp);
}

TActionPartCommandTable& ActionPartCommands() { return TProcessWide<TActionPartCommandTable>::Instance(); }
