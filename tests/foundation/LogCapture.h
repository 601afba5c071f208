// Installs a temporary log file for one scope and reads back what was logged.
#pragma once

#include <cstdio>
#include <string>

#include "foundation/Log.h"

class TLogCapture {
 public:
  TLogCapture() : mFile(std::tmpfile()) { SetLogFile(&mFile); }
  ~TLogCapture() {
    SetLogFile(nullptr);
    if (mFile) std::fclose(mFile);
  }
  std::string Text() {
    std::string text;
    if (!mFile) return text;
    std::fflush(mFile);
    long end = std::ftell(mFile);
    std::rewind(mFile);
    text.resize(static_cast<size_t>(end));
    size_t got = std::fread(text.data(), 1, text.size(), mFile);
    text.resize(got);
    std::fseek(mFile, 0, SEEK_END);
    return text;
  }

 private:
  std::FILE* mFile;
};
