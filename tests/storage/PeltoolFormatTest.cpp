// peltool format, run as a separate program: the engine's printf-style
// formatting from the command line, its arguments typed from the conversions.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace {

struct TRun {
  bool started = false;
  bool read = false;  // a first line came
  int status = -1;
  std::string line;  // the first line printed
};

// Runs `peltool format ARGS` (its error text thrown away) and reads what it prints.
TRun Format(const std::string& args) {
  TRun run;
  const std::string cmd = std::string(PEL_PELTOOL) + " format " + args + " 2>/dev/null";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return run;
  run.started = true;
  char line[256] = {};
  run.read = std::fgets(line, sizeof line, pipe) != nullptr;
  if (run.read) run.line = line;
  while (std::fgets(line, sizeof line, pipe)) {}
  run.status = pclose(pipe);
  return run;
}

// The run succeeds and its first line is `expected`.
void ExpectPrints(const std::string& args, const std::string& expected) {
  const TRun run = Format(args);
  ASSERT_TRUE(run.started);
  EXPECT_EQ(run.status, 0);
  ASSERT_TRUE(run.read);
  EXPECT_EQ(run.line, expected);
}

TEST(PeltoolFormat, PrintsUtf8) { ExpectPrints("'%d:%02d' 9 5", "9:05\n"); }

TEST(PeltoolFormat, TypesArgumentsFromConversions) {
  ExpectPrints("'%s|%x|%.2f|%c|%lld|%%|%5u' \xC3\xA9t\xC3\xA9 255 2.675 Z -9000000000 7",
               "\xC3\xA9t\xC3\xA9|ff|2.67|Z|-9000000000|%|00007\n");
}

TEST(PeltoolFormat, RejectsMissingOrBadArguments) {
  for (const char* args : {"'%d %d' 1", "'%d' abc", "'%d' 1 2"}) {
    const TRun run = Format(args);
    ASSERT_TRUE(run.started) << args;
    EXPECT_NE(run.status, 0) << args;
  }
}

}  // namespace
