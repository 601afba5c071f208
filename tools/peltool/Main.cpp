/*
 * Keeps a linked list of commands and runs the one whose name equals the first argument, returning
 * its exit code. Static PeltoolCommand objects push themselves onto the list before main walks it.
 * The helpers strip options from a command's arguments and keep log text out of its output.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Command.h"
#include "foundation/TextConvert.h"

namespace {
// Constant-initialised, so it is already null when the first command's constructor runs, whichever
// source file that is in.
PeltoolCommand* commands = nullptr;

void PrintUsage() {
  std::fprintf(stderr, "usage: peltool COMMAND ARGS...\n");
  std::vector<const PeltoolCommand*> sorted;
  for (const PeltoolCommand* c = commands; c; c = c->next) sorted.push_back(c);
  // List order depends on static initialisation across source files, which is unspecified.
  std::sort(sorted.begin(), sorted.end(),
            [](auto* a, auto* b) { return std::strcmp(a->name, b->name) < 0; });
  for (const PeltoolCommand* c : sorted) std::fprintf(stderr, "  peltool %s %s\n", c->name, c->usage);
}
}  // namespace

PeltoolCommand::PeltoolCommand(const char* n, const char* u, PeltoolRun r)
    : name(n), usage(u), run(r), next(commands) {
  commands = this;
}

bool TakeOption(std::vector<std::string>& args, const std::string& name, std::string& value) {
  // A name in last place has no value: it counts as absent and stays in args.
  for (size_t i = 0; i + 1 < args.size(); ++i) {
    if (args[i] == name) {
      value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return true;
    }
  }
  return false;
}

bool TakeFlag(std::vector<std::string>& args, const std::string& name) {
  auto it = std::find(args.begin(), args.end(), name);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

int SeparateOutputFromLog() {
  // Text still buffered here would otherwise come out on standard error after the dup2.
  std::fflush(stdout);
  const int outFd = ::dup(STDOUT_FILENO);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
  return outFd;
}

std::FILE* SeparateOutputStreamFromLog() {
  const int outFd = SeparateOutputFromLog();
  return outFd >= 0 ? ::fdopen(outFd, "w") : nullptr;
}

std::u16string EnginePathArgument(const std::string& utf8) {
  std::u16string path = FromUtf8(utf8);
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  return path;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage();
    return 2;
  }
  for (const PeltoolCommand* c = commands; c; c = c->next) {
    if (std::strcmp(c->name, argv[1]) == 0) return c->run(PeltoolArgs(argv + 2, argv + argc));
  }
  std::fprintf(stderr, "peltool: unknown command '%s'\n", argv[1]);
  PrintUsage();
  return 2;
}
