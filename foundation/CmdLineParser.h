// Splits the program arguments into "-name" options, with their values, and
// positional parameters. The caller describes the options it understands in
// a table closed by an entry of kind kCmdLineEnd.
//
// Only short names are matched, exactly and case-sensitively. A switch takes
// no value; an option always takes the next argument as its value, even one
// that starts with '-'. Arguments starting with "--" (three or more units)
// are skipped; unknown options are ignored and kept for the caller to report.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum : int32_t {
  kCmdLineSwitch = 0,
  kCmdLineOption = 1,
  kCmdLineParam = 2,  // documents a positional parameter; never matched
  kCmdLineEnd = 4,
};

// One entry of the caller's option table.
struct CmdLineEntryDesc {
  int32_t kind;
  const char* shortName;    // UTF-8, e.g. "r"; null for kCmdLineParam
  const char* longName;     // kept for help texts, not matched
  const char* description;  // kept, not used
  int32_t flags;            // kept, not read
};

class CmdLineParser {
 public:
  struct Description {
    int32_t kind = kCmdLineSwitch;
    std::u16string shortName;
    std::string longName;
    std::string description;
    int32_t flags = 0;
  };
  // {name, value}; a switch has an empty value.
  using FoundOption = std::pair<std::u16string, std::u16string>;

  CmdLineParser() = default;
  CmdLineParser(int argc, const char* const* argv) { SetCmdLine(argc, argv); }

  // Appends argv[1] .. argv[argc - 1], decoded from UTF-8; argv[0], the
  // program path, is skipped and a null entry gives an empty argument.
  void SetCmdLine(int argc, const char* const* argv);
  // Appends the entries of kinds switch, option and parameter up to the
  // kCmdLineEnd entry; other kinds are skipped.
  void SetDesc(const CmdLineEntryDesc* table);
  // Fills the found options and parameters; returns 0.
  int Parse();

  // True when the option was found; the first occurrence wins. The output
  // is left unchanged when it was not found. A numeric value that is not a
  // number reads as 0.
  bool Found(const std::u16string& name) const;
  bool Found(const std::u16string& name, std::u16string& value) const;
  bool Found(const std::u16string& name, int32_t& value) const;
  bool Found(const std::u16string& name, double& value) const;

  std::u16string GetFirstParameter() const;
  size_t GetParameterCount() const { return mParameters.size(); }

  const std::vector<std::u16string>& GetArguments() const { return mArguments; }
  const std::vector<Description>& GetDescriptions() const { return mDescriptions; }
  const std::vector<FoundOption>& GetFoundOptions() const { return mFound; }
  const std::vector<std::u16string>& GetParameters() const { return mParameters; }
  // The option arguments that matched no description, as written ("-zoom").
  const std::vector<std::u16string>& GetUnknownOptions() const { return mUnknown; }

 private:
  const FoundOption* FindOption(const std::u16string& name) const;

  std::vector<std::u16string> mArguments;
  std::vector<Description> mDescriptions;
  std::vector<FoundOption> mFound;
  std::vector<std::u16string> mParameters;
  std::vector<std::u16string> mUnknown;
};
