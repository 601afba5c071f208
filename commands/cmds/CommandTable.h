// The commands the script start registers after the library modules, as
// one table of rows {Lua name, entry, descriptor} in registration order.
// getObject and getTime are not here: the Lua state's set-up registers them
// (ObjectCommands.h). Every row has its descriptor; an entry whose name has
// no syntax registered logs "No syntax defined for command %s" and does
// nothing (CommandEntryTest shows it).
//
// Adding a command: its class and descriptor in the family's file, then its
// row here.
#pragma once

#include <span>

#include "commands/framework/ScriptStart.h"

struct TCommandRow {
  const char* name;
  TCommandEntry entry;
  TCommandDescriptor describe;
};

std::span<const TCommandRow> ScriptCommandRows();
