// The commands the script start registers after the library modules, as
// one table of rows {Lua name, entry, descriptor} in registration order.
// getObject and getTime are not here: the Lua state's set-up registers them
// (ObjectCommands.h). A command whose family is not built yet has the entry
// of a placeholder class and no descriptor: its global exists and a call
// logs "No syntax defined for command %s".
//
// Adding a command: its class and descriptor in the family's file, then its
// row here in place of the placeholder.
#pragma once

#include <span>

#include "commands/framework/ScriptStart.h"

struct TCommandRow {
  const char* name;
  TCommandEntry entry;
  TCommandDescriptor describe;
};

std::span<const TCommandRow> ScriptCommandRows();
