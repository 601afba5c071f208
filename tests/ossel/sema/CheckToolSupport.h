// Runs the checking tool (ossel-check) on a source text written to a
// temporary file and answers what it prints.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/foundation/CommandOutput.h"

// `options` come before the file name, each followed by a space ("--types ").
inline std::string RunOsselCheck(const std::string& options, const std::string& source) {
  const std::string path = "/tmp/pel_ossel_check_" + std::to_string(getpid()) + ".oss";
  std::ofstream(path, std::ios::binary) << source;
  std::string output = CommandOutput(std::string("\"") + PEL_OSSEL_CHECK + "\" " + options + path);
  std::remove(path.c_str());
  return output;
}
