// The crash handler and two small system services of the shell.
//
// The crash handler catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on
// its own stack. Inside the crashed process it uses async-signal-safe calls
// only: everything it needs (the report path, the log path, the updater's
// arguments) is prepared when it is configured, on the main thread. It
// writes a text report ("<name>.dmp" in the crash-dump directory: signal,
// address, backtrace, loaded objects; no game data or passwords), appends
// the report's log line to the log file, starts the updater program with the
// report's path when one is configured, and ends the process with the
// signal.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Installs the handler (once; later calls only rename the report). An empty
// name gives "Application". Until a directory is set the report goes to the
// current directory.
void InstallCrashHandler(std::u16string_view name);
// The report's directory (engine path); the text is cut at 1,023 bytes.
void SetCrashDumpDirectory(std::u16string_view directory);
// The log file the handler appends its line to (the one the logger writes).
void SetCrashLogFile(std::u16string_view path);
// The updater program started with the report's path; empty: none.
void SetCrashUpdater(std::u16string_view program);
// Where the report is written, as the system sees it (UTF-8).
std::string GetCrashReportPath();

// A modal error box with one "OK" button. Without a display, or with the
// environment variable PEL_NO_MESSAGE_BOXES set, the box is only logged.
// False when a termination signal closed the box instead of the user.
bool ShowMessageBox(const std::u16string& title, const std::u16string& text);
// Runs `show` (which blocks while a box is open) in a child process and
// waits for it. The child and every process it forks end with their parent;
// SIGTERM, SIGINT or SIGHUP while it runs ends the child and gives false.
bool RunMessageBoxProcess(const std::function<void()>& show);

// "<distribution> <kernel release> 64bit": the PRETTY_NAME (else NAME) of
// /etc/os-release and the kernel release of uname.
std::string GetOSName();
// The same from given texts (tests).
std::string MakeOSName(std::string_view osRelease, std::string_view kernelRelease, bool is64Bit);
