/*
 * Starts other programs and bridges to the desktop and to shared libraries on a POSIX system.
 * Engine strings are turned into UTF-8 argument vectors, and both the detached and the captured
 * start go through one spawn helper. A detached child is handed to a background thread that
 * collects its exit status, while a captured child is read to the end of its output and then
 * waited for on the calling thread. The desktop openers check their target first and then start
 * xdg-open detached; the folder chooser is a captured run whose output is the answer.
 */
#include "foundation/Process.h"

#include <SDL.h>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"

extern char** environ;

namespace {

// Engine paths use '\'; the system wants '/'.
std::string SystemPath(const std::u16string& enginePath) {
  std::string path = ToUtf8(enginePath);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

// Only element 0 is a path to the system, so only it has its separators turned; a '\' in a later
// argument reaches the program unchanged.
std::vector<std::string> SystemArguments(const std::vector<std::u16string>& arguments) {
  std::vector<std::string> out;
  out.reserve(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) out.push_back(i == 0 ? SystemPath(arguments[i]) : ToUtf8(arguments[i]));
  return out;
}

// The pointers refer into the strings of `arguments`, so that vector must outlive them and stay
// unmodified. The closing null is how the started program finds the end of its argument list.
std::vector<char*> ArgumentPointers(std::vector<std::string>& arguments) {
  std::vector<char*> pointers;
  for (std::string& a : arguments) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Returns 0 or an error number.
int Spawn(std::vector<std::string> arguments, const posix_spawn_file_actions_t* actions, pid_t& pid) {
  if (arguments.empty() || arguments[0].empty()) return EINVAL;
  std::vector<char*> argv = ArgumentPointers(arguments);
  return posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ);
}

int WaitForExit(pid_t pid) {
  int status = 0;
  // A signal can interrupt the wait before the child has ended, so EINTR means wait again; any
  // other error gives -1.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Death by a signal is reported the way shells do it: signal 9 gives 128 + 9 = 137.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// A program started without waiting must still be reaped, or it lingers as a
// zombie for the rest of the game.
void ReapInBackground(pid_t pid) {
  std::thread([pid] { WaitForExit(pid); }).detach();
}

int StartDetached(const std::vector<std::string>& arguments) {
  pid_t pid = 0;
  int rc = Spawn(arguments, nullptr, pid);
  if (rc == 0) ReapInBackground(pid);
  return rc;
}

bool FindOnPath(const char* program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::string dirs = path;
  size_t start = 0;
  // With "/bin:/usr/bin" (13 characters) the first pass ends at 4 and the next starts at 5; that
  // one ends at 13, which sets start to 14 and stops the loop. Empty entries are skipped.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + program;
      if (access(candidate.c_str(), X_OK) == 0) return true;
    }
    start = end + 1;
  }
  return false;
}

// A descriptor of -1 counts as closed, and both are set to -1 afterwards, so a pair can be passed
// again or half closed beforehand.
void ClosePair(int fds[2]) {
  if (fds[0] >= 0) close(fds[0]);
  if (fds[1] >= 0) close(fds[1]);
  fds[0] = fds[1] = -1;
}

bool IsWebAddress(const std::u16string& address) {
  auto startsWithNoCase = [&](const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
      if (i >= address.size()) return false;
      char16_t c = address[i];
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
      if (c != static_cast<char16_t>(prefix[i])) return false;
    }
    return address.size() > i;  // something after the scheme
  };
  if (!startsWithNoCase("http://") && !startsWithNoCase("https://")) return false;
  for (char16_t c : address)
    if (c <= 0x20 || c == 0x7F) return false;  // no blanks or control characters
  return true;
}

// `target` goes to the opener and `shown` only into the log. True means that xdg-open was started;
// its own exit status is not looked at.
bool OpenWithDesktop(const std::string& target, const std::u16string& shown) {
  if (!FindOnPath("xdg-open")) {
    PEL_LOG_WARNING(u"No desktop opener (xdg-open) is installed to open %s", shown.c_str());
    return false;
  }
  int rc = StartDetached({"xdg-open", target});
  if (rc != 0) {
    PEL_LOG_WARNING(u"xdg-open could not be started for %s", shown.c_str());
    return false;
  }
  return true;
}

}  // namespace

int RunProgram(const std::vector<std::u16string>& arguments) { return StartDetached(SystemArguments(arguments)); }

int RunProcessCaptured(const std::vector<std::u16string>& arguments, std::string& output, int* exitStatus) {
  int out[2] = {-1, -1};
  int in[2] = {-1, -1};
  // Close-on-exec from the start: no other program started meanwhile, on any
  // thread, inherits our ends of the pipes.
  if (pipe2(out, O_CLOEXEC) != 0) {
    PEL_LOG_ERROR(u"StdoutRd CreatePipe");
    return -1;
  }
  if (pipe2(in, O_CLOEXEC) != 0) {
    PEL_LOG_ERROR(u"Stdin CreatePipe");
    ClosePair(out);
    return -1;
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicates on 0, 1 and 2 do not carry the close-on-exec flag, so they survive into the
  // program while the original pipe ends close there.
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  pid_t pid = 0;
  int rc = Spawn(SystemArguments(arguments), &actions, pid);
  posix_spawn_file_actions_destroy(&actions);
  // Our copy of the input's write end is closed at once, so a program that
  // reads its standard input sees the end instead of waiting for ever.
  ClosePair(in);
  // This must come before the read loop: read reports the end only when no write end is left open,
  // and our own copy would keep it waiting for ever.
  close(out[1]);
  out[1] = -1;
  if (rc != 0) {
    PEL_LOG_ERROR(u"CreateProcess");
    ClosePair(out);
    return -1;
  }

  char chunk[4096];
  for (;;) {
    ssize_t got = read(out[0], chunk, sizeof chunk);
    if (got > 0) {
      output.append(chunk, static_cast<size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  ClosePair(out);
  // The wait comes after the output is drained. The other way round, a program that fills the pipe
  // would block on writing while we block on its exit.
  int status = WaitForExit(pid);
  if (exitStatus) *exitStatus = status;
  return 0;
}

bool OpenWithShell(const std::u16string& address) {
  if (!IsWebAddress(address)) {
    PEL_LOG_WARNING(u"Refused to open %s: only http and https addresses are opened", address.c_str());
    return false;
  }
  return OpenWithDesktop(ToUtf8(address), address);
}

bool OpenFileWithShell(const std::u16string& path) {
  std::string file = SystemPath(path);
  struct stat st;
  // stat follows symbolic links, so a link to a regular file is accepted, while a directory is
  // refused.
  if (file.empty() || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    PEL_LOG_WARNING(u"Cannot open %s: no such file", ShownPath(path).c_str());
    return false;
  }
  // A relative name starting with '-' would be taken for an option.
  if (file[0] == '-') file = "./" + file;
  return OpenWithDesktop(file, ShownPath(path));
}

bool ChooseFolderDialog(const std::u16string& title, const std::u16string&, std::u16string& path) {
  if (!FindOnPath("zenity")) return false;
  std::string chosen;
  int status = -1;
  // This blocks until the dialog is closed. A failed start and a non-zero exit status both end as
  // false, before `path` is touched.
  if (RunProcessCaptured({u"zenity", u"--file-selection", u"--directory", u"--title=" + title}, chosen, &status) !=
          0 ||
      status != 0)
    return false;
  while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
  if (chosen.empty()) return false;
  std::u16string folder = FromUtf8(chosen);
  for (char16_t& c : folder)
    if (c == u'/') c = u'\\';
  path = folder;
  return true;
}

std::u16string GetLoginUserName() {
  const char* name = std::getenv("USER");
  // An empty USER counts as unset and falls through to LOGNAME.
  if (!name || !*name) name = std::getenv("LOGNAME");
  return name ? FromUtf8(name) : std::u16string();
}

uint32_t GetTicks() { return SDL_GetTicks(); }

void SleepMilliseconds(uint32_t milliseconds) { SDL_Delay(milliseconds); }

std::u16string LibraryFileName(const std::u16string& baseName) { return baseName + u".so"; }

void* LoadDynamicLibrary(const std::u16string& name, int32_t flags) {
  std::string file = SystemPath(name);
  if (file.empty()) return nullptr;
  size_t slash = file.rfind('/');
  // The search starts at the last '/', so a ".so" in a directory name does not count:
  // "/x.so.d/libz" becomes "/x.so.d/libz.so", while "libz.so.1" stays as it is.
  if (file.find(".so", slash == std::string::npos ? 0 : slash) == std::string::npos) file += ".so";
  int mode = RTLD_NOW | RTLD_LOCAL;
  // RTLD_NOLOAD yields a handle only if the library is already in the process. That handle also
  // adds a reference, so it needs its own FreeDynamicLibrary.
  if (flags & kLibraryAlreadyLoaded) mode |= RTLD_NOLOAD;
  return dlopen(file.c_str(), mode);
}

// `handle` is overwritten on failure too, with null, so a handle held there before must be
// released first.
bool LoadLibraryHandle(void*& handle, const std::u16string& name, int32_t flags) {
  handle = LoadDynamicLibrary(name, flags);
  return handle != nullptr;
}

void* GetLibrarySymbol(void* library, const std::u16string& name, bool* found) {
  void* address = nullptr;
  if (library && !name.empty()) {
    dlerror();  // clear any earlier error
    address = dlsym(library, ToUtf8(name).c_str());
  }
  // A null library, an empty name and a symbol whose address is null all count as not found.
  if (found) *found = address != nullptr;
  return address;
}

bool FreeDynamicLibrary(void* library) { return library && dlclose(library) == 0; }
