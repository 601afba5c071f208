// peltool commands register themselves at static-initialisation time:
//
//   static int RunList(const PeltoolArgs& args);
//   static PeltoolCommand listCommand{"list", "PACKAGE [--password TEXT]", RunList};
//
// A command returns the process exit code. Arguments are UTF-8, without the
// program and command names.
#pragma once

#include <cstdio>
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

// Points the logger's standard output at standard error, so that standard
// output carries only the command's own output; returns a descriptor on the
// original standard output, or -1.
int SeparateOutputFromLog();
// The same as a stream; nullptr when it cannot be had.
std::FILE* SeparateOutputStreamFromLog();
// A path given on the command line as an engine path ("/" becomes "\").
std::u16string EnginePathArgument(const std::string& utf8);
