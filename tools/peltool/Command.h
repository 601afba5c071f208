// peltool commands register themselves at static-initialisation time:
//
//   static int RunList(const PeltoolArgs& args);
//   static PeltoolCommand listCommand{"list", "PACKAGE [--password TEXT]", RunList};
//
// A command returns the process exit code. Arguments are UTF-8, without the
// program and command names.
#pragma once

#include <string>
#include <vector>

using PeltoolArgs = std::vector<std::string>;
using PeltoolRun = int (*)(const PeltoolArgs& args);

struct PeltoolCommand {
  PeltoolCommand(const char* name, const char* usage, PeltoolRun run);
  const char* name;
  const char* usage;
  PeltoolRun run;
  PeltoolCommand* next;
};

// Finds "--name VALUE" in args, removes both and returns the value; returns
// false when the option is absent.
bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value);
// Finds the flag "--name" in args and removes it.
bool TakeFlag(std::vector<std::string>& args, const std::string& name);
