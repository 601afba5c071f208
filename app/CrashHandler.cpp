/*
 * Writes a text report when a fatal signal arrives, and shows modal boxes in a child process. The
 * setters copy names and paths into the fixed arrays of one shared state; the signal handler later
 * reads them to write the report, then the log line, then start the updater, and raises the signal
 * again. Boxes go through a fork, a wait and a temporary swap of signal handlers, tied together by
 * a few volatile globals. The operating system's name is built separately, from texts gathered
 * first and parsed afterwards.
 */
#include "app/CrashHandler.h"

#include <SDL.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"

extern char** environ;

namespace {
// Counts the terminating zero.
constexpr size_t kPathCapacity = 1024;

// Everything the handler reads, prepared outside it. Plain arrays: nothing
// is allocated or freed once a signal may arrive.
struct TCrashState {
  char name[256] = "Application";
  char directory[kPathCapacity] = "";
  char reportPath[kPathCapacity] = "Application.dmp";
  char logPath[kPathCapacity] = "";
  char updater[kPathCapacity] = "";
  bool installed = false;
};
// The setters write this without a lock, while a signal may read it at any moment.
TCrashState gCrash;

// Cuts by bytes and always terminates: a 300-byte name in a 256-byte array keeps 255 bytes. The
// capacity must be at least 1, or the subtraction wraps.
void CopyText(char* target, size_t capacity, std::string_view text) {
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(target, text.data(), n);
  target[n] = '\0';
}

// Must follow every change of directory or name, since the handler reads only the finished path.
// "/tmp/dumps" and "Game" give "/tmp/dumps/Game.dmp"; an empty directory gives the relative
// "Game.dmp".
void UpdateReportPath() {
  std::string path = gCrash.directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += gCrash.name;
  path += ".dmp";
  CopyText(gCrash.reportPath, kPathCapacity, path);
}

// ---- async-signal-safe output ----

void Put(int fd, const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = ::write(fd, text, left);
    // Giving up on an error keeps a full disk from trapping the handler in this loop.
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

// Collects the digits lowest first and then reverses them: 26 in base 16 yields 'a', '1' and
// prints "0x1a". The do-while makes zero print one digit.
void PutNumber(int fd, unsigned long long value, unsigned base) {
  char digits[32];
  int n = 0;
  do {
    const unsigned d = static_cast<unsigned>(value % base);
    digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
    value /= base;
  } while (value != 0 && n < 31);
  char out[34];
  int i = 0;
  if (base == 16) {
    out[i++] = '0';
    out[i++] = 'x';
  }
  while (n > 0) out[i++] = digits[--n];
  out[i] = '\0';
  Put(fd, out);
}

// Returns literals, so the handler needs no library lookup that might allocate or lock.
const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

void CopyFile(int fd, const char* path) {
  const int in = ::open(path, O_RDONLY | O_CLOEXEC);
  if (in < 0) return;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = ::read(in, buffer, sizeof buffer)) > 0) {
    ssize_t done = 0;
    // One write may take only part of the buffer; `done` marks where the next one continues.
    while (done < got) {
      const ssize_t written = ::write(fd, buffer + done, static_cast<size_t>(got - done));
      if (written <= 0) break;
      done += written;
    }
  }
  ::close(in);
}

void WriteLogLine(const char* text, bool withPath) {
  if (gCrash.logPath[0] == '\0') return;
  // Without O_CREAT a log file that does not exist yet is not made. O_APPEND puts each write at
  // the file's current end, even if the logger has it open too.
  const int fd = ::open(gCrash.logPath, O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  Put(fd, text);
  if (withPath) {
    Put(fd, "'");
    Put(fd, gCrash.reportPath);
    Put(fd, "'");
  }
  Put(fd, "\n");
  ::close(fd);
}

void StartUpdater() {
  if (gCrash.updater[0] == '\0') return;
  const pid_t child = ::fork();
  // Covers the parent and a failed fork (-1) alike.
  if (child != 0) return;  // the crashed process does not wait
  // The report path is the updater's first argument. execve returns only on failure, and _exit
  // then ends the child without running the exit handlers copied from the parent.
  char* argv[] = {gCrash.updater, gCrash.reportPath, nullptr};
  ::execve(gCrash.updater, argv, environ);
  ::_exit(127);
}

// The report is closed before the log line names it and before the updater starts, so both refer
// to a finished file. The signal stays blocked while this runs, so the one raised at the end takes
// effect on return.
void CrashFilter(int sig, siginfo_t* info, void*) {
  const int fd = ::open(gCrash.reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) {
    Put(fd, "Abnormal program termination: ");
    Put(fd, SignalName(sig));
    Put(fd, " (signal ");
    PutNumber(fd, static_cast<unsigned long long>(sig), 10);
    Put(fd, ") at address ");
    PutNumber(fd, reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16);
    Put(fd, "\nProcess ");
    PutNumber(fd, static_cast<unsigned long long>(::getpid()), 10);
    Put(fd, "\n\nBacktrace:\n");
    // Deeper stacks are cut at 64 frames. The symbols go straight to the descriptor because
    // backtrace_symbols would allocate.
    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    Put(fd, "\nLoaded objects:\n");
    // The mappings let a maintainer turn the backtrace's absolute addresses into offsets within
    // each loaded object.
    CopyFile(fd, "/proc/self/maps");
    ::close(fd);
    WriteLogLine("Abnormal program termination. Saved dump file to ", true);
  } else {
    WriteLogLine("Abnormal program termination. Failed to create dump file ", true);
  }
  StartUpdater();
  // The handler was installed for one delivery: the default action ends the
  // process with the signal.
  ::raise(sig);
}

// Builds a string and so may allocate: for the setters, not for the handler.
std::string SystemPath(std::u16string_view path) { return ToSystemPathText(path); }

// ---- the message box's process ----
//
// SDL shows an X11 box in a process of its own (and a Wayland box through
// zenity), waits for it in a loop that a caught signal does not end, and
// leaves that process behind when ours is killed. So the box runs in a child
// of ours: every process forked while it is shown (ours and SDL's) dies with
// its parent, and a termination signal to ours closes the box.

volatile sig_atomic_t gBoxChild = 0;
volatile sig_atomic_t gBoxSignalled = 0;
// Read in the fork handlers: set in the parent before its fork, inherited by
// the box's process, where it marks SDL's fork too.
volatile sig_atomic_t gBoxForking = 0;
volatile pid_t gForkingParent = 0;
// Blocking, handling and restoring all loop over this list.
constexpr int kBoxSignals[] = {SIGTERM, SIGINT, SIGHUP};

void BeforeFork() {
  if (gBoxForking) gForkingParent = ::getpid();
}

// The parent-death signal is not inherited across fork, so each new process has to ask for it
// again. Other forks, such as the updater's from the main process, pass through untouched.
void AfterForkInChild() {
  if (!gBoxForking) return;
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != gForkingParent) ::_exit(0);  // the parent went before the line above
}

void CloseBoxOnSignal(int) {
  gBoxSignalled = 1;
  // The check matters: kill with 0 would reach the whole process group.
  if (gBoxChild > 0) ::kill(static_cast<pid_t>(gBoxChild), SIGKILL);
}
}  // namespace

// Uses process-wide signal handlers and globals, so two calls must not overlap. The signals stay
// blocked whenever the handlers or the child's pid are being changed, and are open during the
// wait.
bool RunMessageBoxProcess(const std::function<void()>& show) {
  static std::once_flag handlers;
  // Registrations cannot be withdrawn, and a second one would run the handlers twice per fork.
  std::call_once(handlers, [] { ::pthread_atfork(&BeforeFork, nullptr, &AfterForkInChild); });
  sigset_t boxSignals;
  sigset_t previousMask;
  sigemptyset(&boxSignals);
  for (int sig : kBoxSignals) sigaddset(&boxSignals, sig);
  ::pthread_sigmask(SIG_BLOCK, &boxSignals, &previousMask);
  gBoxSignalled = 0;
  gBoxForking = 1;
  const pid_t child = ::fork();
  if (child == 0) {
    // The child would otherwise inherit the program's own handlers; with the defaults, these
    // signals simply end it.
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    for (int sig : kBoxSignals) ::sigaction(sig, &standard, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    // Anything `show` writes to memory stays in the child; the caller never sees it.
    show();
    ::_exit(0);  // nothing of the parent's (buffers, exit handlers) runs twice
  }
  gBoxForking = 0;
  // Without a child the box runs in this process, and no handlers have been swapped yet.
  if (child < 0) {
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    show();
    return true;
  }
  // Set before the signals are unblocked, so one that arrived during the fork finds the child to
  // kill.
  gBoxChild = child;
  struct sigaction close = {};
  close.sa_handler = &CloseBoxOnSignal;
  sigemptyset(&close.sa_mask);
  struct sigaction previous[std::size(kBoxSignals)] = {};
  for (size_t i = 0; i < std::size(kBoxSignals); ++i) ::sigaction(kBoxSignals[i], &close, &previous[i]);
  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  // The handler is installed without SA_RESTART, so a signal interrupts the wait; the next round
  // then reaps the killed child.
  while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
  ::pthread_sigmask(SIG_BLOCK, &boxSignals, nullptr);
  // The child is reaped and its pid may be reused, so the handler must no longer hold it.
  gBoxChild = 0;
  for (size_t i = 0; i < std::size(kBoxSignals); ++i) ::sigaction(kBoxSignals[i], &previous[i], nullptr);
  ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
  return gBoxSignalled == 0;
}

void InstallCrashHandler(std::u16string_view name) {
  CopyText(gCrash.name, sizeof gCrash.name, name.empty() ? std::string("Application") : ToUtf8(name));
  UpdateReportPath();
  if (gCrash.installed) return;
  gCrash.installed = true;

  // backtrace() loads its unwinder on first use; do that here, not in the
  // handler.
  void* warmUp[2];
  ::backtrace(warmUp, 2);

  // Static because the kernel keeps using it after the return. A stack overflow leaves no room for
  // the handler on the normal stack; sigaltstack covers the calling thread only.
  static char alternateStack[64 * 1024];
  stack_t stack = {};
  stack.ss_sp = alternateStack;
  stack.ss_size = sizeof alternateStack;
  ::sigaltstack(&stack, nullptr);

  struct sigaction action = {};
  action.sa_sigaction = &CrashFilter;
  // SA_RESETHAND restores the default action on entry, so a repeat of the same signal inside the
  // handler ends the process instead of recursing.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &action, nullptr);
}

void SetCrashDumpDirectory(std::u16string_view directory) {
  CopyText(gCrash.directory, kPathCapacity, SystemPath(directory));
  UpdateReportPath();
}

void SetCrashLogFile(std::u16string_view path) { CopyText(gCrash.logPath, kPathCapacity, SystemPath(path)); }

// The text is one program path: execve neither splits it into arguments nor searches PATH.
void SetCrashUpdater(std::u16string_view program) { CopyText(gCrash.updater, kPathCapacity, SystemPath(program)); }

std::string GetCrashReportPath() { return gCrash.reportPath; }

bool ShowMessageBox(const std::u16string& title, const std::u16string& text) {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  const bool noDisplay = (driver && std::strcmp(driver, "dummy") == 0) ||
                         (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"));
  // Being set is enough; even an empty value suppresses the box.
  if (std::getenv("PEL_NO_MESSAGE_BOXES") || noDisplay) {
    PEL_LOG_INFO(u"Message box \"%s\": %s", title.c_str(), text.c_str());
    return true;
  }
  // The box keeps pointers into these strings, so they must outlive the call below.
  const std::string utf8Title = ToUtf8(title);
  const std::string utf8Text = ToUtf8(text);
  SDL_MessageBoxButtonData button = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, 0, "OK"};
  SDL_MessageBoxData box = {SDL_MESSAGEBOX_ERROR, nullptr, utf8Title.c_str(), utf8Text.c_str(), 1, &button, nullptr};
  return RunMessageBoxProcess([&box] {
    int pressed = 0;
    SDL_ShowMessageBox(&box, &pressed);
  });
}

// Reads KEY=value lines, a later duplicate replacing an earlier one. PRETTY_NAME="Example 1" with
// kernel "6.1.0" and true gives "Example 1 6.1.0 64bit".
std::string MakeOSName(std::string_view osRelease, std::string_view kernelRelease, bool is64Bit) {
  std::string pretty;
  std::string plain;
  size_t begin = 0;
  while (begin < osRelease.size()) {
    size_t end = osRelease.find('\n', begin);
    if (end == std::string_view::npos) end = osRelease.size();
    std::string_view line = osRelease.substr(begin, end - begin);
    // Without a final newline this lands past the size, which ends the loop.
    begin = end + 1;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    std::string value(line.substr(equals + 1));
    // The length check keeps a lone quote from counting as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (line.substr(0, equals) == "PRETTY_NAME") pretty = value;
    if (line.substr(0, equals) == "NAME") plain = value;
  }
  // An empty PRETTY_NAME counts as missing, so NAME and then "Linux" step in.
  std::string name = !pretty.empty() ? pretty : !plain.empty() ? plain : "Linux";
  if (!kernelRelease.empty()) {
    name += ' ';
    name += kernelRelease;
  }
  name += is64Bit ? " 64bit" : " 32bit";
  return name;
}

std::string GetOSName() {
  std::ifstream in("/etc/os-release", std::ios::binary);
  const std::string osRelease((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  utsname system = {};
  const std::string kernel = ::uname(&system) == 0 ? system.release : "";
  // The pointer size describes this program: a 32-bit build on a 64-bit kernel reports "32bit".
  return MakeOSName(osRelease, kernel, sizeof(void*) == 8);
}
