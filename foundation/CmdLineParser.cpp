/*
 * Sorts program arguments into found options, positional parameters and unknown options, using a
 * table of descriptions. Arguments and descriptions are gathered first, in either order; Parse
 * then makes one pass over them, and the Found overloads search its result. Parse appends to its
 * lists without clearing them, so a second run would add the same entries again.
 */
#include "foundation/CmdLineParser.h"

#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "foundation/WideString.h"

void CmdLineParser::SetCmdLine(int argc, const char* const* argv) {
  if (argc > 1 && !argv) {
    PEL_LOG_ERROR(u"CmdLineParser: argument array is null (count %d)", argc);
    return;
  }
  for (int i = 1; i < argc; ++i) {
    std::u16string argument;
    AssignFromUtf8(argument, argv[i]);
    mArguments.push_back(std::move(argument));
  }
}

void CmdLineParser::SetDesc(const CmdLineEntryDesc* table) {
  if (!table) {
    PEL_LOG_ERROR(u"CmdLineParser: option table is null");
    return;
  }
  for (const CmdLineEntryDesc* entry = table; entry->kind != kCmdLineEnd; ++entry) {
    if (entry->kind != kCmdLineSwitch && entry->kind != kCmdLineOption && entry->kind != kCmdLineParam) {
      continue;
    }
    Description d;
    d.kind = entry->kind;
    AssignFromUtf8(d.shortName, entry->shortName);
    // Null texts are skipped because a std::string cannot be assigned from a null pointer.
    if (entry->longName) d.longName = entry->longName;
    if (entry->description) d.description = entry->description;
    d.flags = entry->flags;
    mDescriptions.push_back(std::move(d));
  }
}

int CmdLineParser::Parse() {
  for (size_t i = 0; i < mArguments.size(); ++i) {
    const std::u16string& argument = mArguments[i];
    // The length test lets a bare "--" through to the option lookup, where its name is "-".
    if (argument.size() >= 3 && argument[0] == u'-' && argument[1] == u'-') {
      mUnknown.push_back(argument);
      continue;
    }
    // A lone "-" has no name after the dash and therefore counts as a parameter.
    if (argument.size() < 2 || argument[0] != u'-') {
      mParameters.push_back(argument);
      continue;
    }
    const std::u16string name = argument.substr(1);
    bool known = false;
    for (const Description& d : mDescriptions) {
      if (d.kind != kCmdLineSwitch && d.kind != kCmdLineOption) continue;
      if (d.shortName.empty() || CompareStrings(d.shortName, name) != 0) continue;
      // Set before the value is looked for: an option that is the last argument has no value, so
      // it is neither found nor reported as unknown.
      known = true;
      if (d.kind == kCmdLineSwitch) {
        mFound.emplace_back(name, std::u16string());
      } else if (i + 1 < mArguments.size()) {
        // The next argument is the value whatever it looks like.
        ++i;
        mFound.emplace_back(name, mArguments[i]);
      }
      break;
    }
    if (!known) mUnknown.push_back(argument);
  }
  return 0;
}

// Returns the earliest match, or null; the pointer leads into mFound and holds only until that
// list changes.
const CmdLineParser::FoundOption* CmdLineParser::FindOption(const std::u16string& name) const {
  for (const FoundOption& option : mFound) {
    if (CompareStrings(option.first, name) == 0) return &option;
  }
  return nullptr;
}

bool CmdLineParser::Found(const std::u16string& name) const { return FindOption(name) != nullptr; }

bool CmdLineParser::Found(const std::u16string& name, std::u16string& value) const {
  const FoundOption* option = FindOption(name);
  if (!option) return false;
  value = option->second;
  return true;
}

bool CmdLineParser::Found(const std::u16string& name, int32_t& value) const {
  const FoundOption* option = FindOption(name);
  if (!option) return false;
  ToLong(option->second, value, 10);
  return true;
}

bool CmdLineParser::Found(const std::u16string& name, double& value) const {
  const FoundOption* option = FindOption(name);
  if (!option) return false;
  ToDouble(option->second, value);
  return true;
}

std::u16string CmdLineParser::GetFirstParameter() const {
  return mParameters.empty() ? std::u16string() : mParameters.front();
}
