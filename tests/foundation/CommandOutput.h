// Test helper: runs a shell command and returns everything it wrote to its
// standard output (empty when it could not be started). Tests use it to read
// the tables of the independent Python references in tests/fixtures/.
//   const std::string table = CommandOutput(PythonFixtureCommand("name_hash_reference.py"));
#pragma once

#include <cstdio>
#include <string>

inline std::string CommandOutput(const std::string& command) {
  std::string output;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  ::pclose(pipe);
  return output;
}

#if defined(PEL_PYTHON) && defined(PEL_TEST_SOURCE_DIR)
// The command that runs a script of tests/fixtures/ with the build's Python.
inline std::string PythonFixtureCommand(const std::string& script) {
  return std::string("\"") + PEL_PYTHON + "\" \"" + PEL_TEST_SOURCE_DIR + "/tests/fixtures/" + script + "\"";
}
#endif
