// The player's command line: the option table handed to the foundation's
// CmdLineParser, and the evaluation of what it found into StartupSettings.
//
// An option is written with one dash and its short name, a value as the next
// argument ("-r 800x600"); other arguments are positional, the first being the
// game file. Invalid values are reported as warnings and leave the field as
// it was, but the field still counts as given on the command line.
//
// Both entry points work on plain argument vectors and parsers, so they can
// be driven from tests and fuzz targets without a process around them.
#pragma once

#include <string>
#include <string_view>

#include "game/StartupSettings.h"
#include "foundation/CmdLineParser.h"

// Every entry in order, closed by a kCmdLineEnd entry.
extern const CmdLineEntryDesc CommandLineOptions[];

// With fewer than two arguments returns true and records nothing; otherwise
// hands the arguments and CommandLineOptions to the parser and parses.
[[nodiscard]] bool ParseCommandLine(int argc, const char* const* argv, CmdLineParser& parser);

// Applies every option the parser found to `settings`, in the order of the
// option table. Nothing outside the record changes.
void EvaluateCommandLine(const CmdLineParser& parser, StartupSettings& settings);

// Hands the path settings to the per-user paths: the use-local-directory
// choice and, when given, the save-path override.
void ApplyPathSettings(const StartupSettings& settings);

// True when an argument in an option's place (not the value of an option) is
// "-h" or "--help": the player prints CommandLineUsage and ends with 0.
[[nodiscard]] bool IsHelpRequest(int argc, const char* const* argv);

// How to start the player, and every entry of CommandLineOptions with its
// value and description (UTF-8, lines ending in "\n"). `program` is the name
// shown in the first line.
std::string CommandLineUsage(std::string_view program);
