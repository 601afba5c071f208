// Other programs, the desktop's opener, the clock and dynamic libraries.
//
// Programs are always started from an argument vector (element 0 is the
// program, searched on PATH when it holds no '/'; engine '\' separators in it
// become '/'); no text is ever handed to a shell, so arguments need no
// quoting and cannot smuggle in commands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Starts the program without waiting for it. Returns 0 when it was started,
// else the system's error number.
int RunProgram(const std::vector<std::u16string>& arguments);

// Runs the program with standard input at end of file and appends everything
// it writes to standard output and standard error to `output`, as it is.
// Returns 0 once the program has ended (its exit status goes to `exitStatus`
// when given: the exit code, or 128 + signal), -1 after logging the failed
// step ("CreateProcess" when it could not be started; `output` unchanged).
int RunProcessCaptured(const std::vector<std::u16string>& arguments, std::string& output,
                       int* exitStatus = nullptr);

// Hands a web address to the desktop's default program (xdg-open). Only
// http:// and https:// addresses are accepted: scripts call this, and any
// other scheme or a local path could start arbitrary programs. False, with a
// warning logged, when the address is refused or no opener is installed.
bool OpenWithShell(const std::u16string& address);
// Opens one of the engine's own files (the log after a fatal start-up error)
// with the desktop's default program. The path must name an existing file.
bool OpenFileWithShell(const std::u16string& path);

// Asks the user for a folder (zenity, when installed). True and the chosen
// folder in `path` (engine form, '\' separators); false and `path` unchanged
// when cancelled or when no chooser is available. `userData` is not used.
bool ChooseFolderDialog(const std::u16string& title, const std::u16string& userData, std::u16string& path);

// The login name from the environment (USER, else LOGNAME); empty if unset.
std::u16string GetLoginUserName();

// Milliseconds since SDL's start, wrapping at 2^32.
uint32_t GetTicks();
void SleepMilliseconds(uint32_t milliseconds);

// LoadDynamicLibrary flag: only find a library that is already loaded.
inline constexpr int32_t kLibraryAlreadyLoaded = 0x40;

// Loads a library by name with the system's search order; ".so" is appended
// when the file name has no ".so" in it ("libz" -> "libz.so"). With
// kLibraryAlreadyLoaded nothing is loaded. Null when not found; nothing is
// logged (callers treat a missing library as an absent service).
void* LoadDynamicLibrary(const std::u16string& name, int32_t flags);
bool LoadLibraryHandle(void*& handle, const std::u16string& name, int32_t flags);
std::u16string LibraryFileName(const std::u16string& baseName);
// The address of a function, or null; `found` tells which when given.
void* GetLibrarySymbol(void* library, const std::u16string& name, bool* found = nullptr);
// True when the library was released.
bool FreeDynamicLibrary(void* library);
