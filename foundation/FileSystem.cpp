/*
 * Lets code that uses Windows-style paths (backslashes, UTF-16, names without regard to case) work
 * on a POSIX file system. ToSystemPath is the centre: it fixes separators and dots as text, then
 * matches relative names against the directories on disk. Those matches use a listing cache shared
 * by all threads behind one mutex. File queries and changes, directory creation, copying and the
 * wxDir walk reach the disk through it. Failures come back as false, empty or default values, some
 * with a log line.
 */
#include "foundation/FileSystem.h"

#include <SDL.h>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "foundation/Log.h"
#include "foundation/NetworkFile.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "foundation/WideString.h"

// ---------------------------------------------------------------------------
// Case folding for name lookups. Windows compares names through an upper-case
// table; folding the common Latin, Greek and Cyrillic letters covers the
// names games use.

namespace {

// Gives the lower-case form of one UTF-16 unit, or the unit itself when no rule covers it. Where a
// fixed distance applies it is 32, except for 0x400 to 0x40F, where it is 80: 0x401 becomes 0x451.
// 0xD7 is the multiplication sign and 0x3A2 is unassigned, hence the exclusions.
char16_t FoldUnit(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  if (c >= 0x100 && c <= 0x17F) {
    // Upper and lower case alternate in this block, but which of them is even changes along the
    // way: 0x100 goes to 0x101, while 0x139 goes to 0x13A. The lower case of 0x178 lies outside
    // the block, at 0xFF.
    const bool evenUpper = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
    if (evenUpper) return (c % 2 == 0) ? static_cast<char16_t>(c + 1) : c;
    if (c == 0x178) return 0xFF;
    return (c % 2 == 1) ? static_cast<char16_t>(c + 1) : c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return static_cast<char16_t>(c + 32);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  return c;
}

std::u16string FoldName(std::string_view utf8) {
  std::u16string text = FromUtf8(utf8);
  for (char16_t& c : text) c = FoldUnit(c);
  return text;
}

// lstat looks at the entry itself, so a link whose target is gone still counts as existing.
bool ExistsNoFollow(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Cached listing of one directory, keyed by device and inode so that a change
// of the current directory cannot mix up relative names; a listing is read
// again when the directory's modification time moves.
struct TDirKey {
  dev_t device;
  ino_t inode;
  bool operator<(const TDirKey& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};
struct TCachedListing {
  struct timespec mtime;
  struct timespec readTime;
  // Kept sorted, by folded and then by stored name, because LookUp searches it with lower_bound.
  std::vector<std::pair<std::u16string, std::string>> names;  // folded, as stored
};

// Guards gListings and the listings in it; FindNameNoCase holds it even while reading a directory.
std::mutex gListingMutex;
std::map<TDirKey, TCachedListing> gListings;
constexpr size_t kMaxCachedListings = 4096;
// File systems stamp times from a coarse clock (and some in whole seconds),
// so a directory changed shortly after it was read can keep its time. A
// listing read this close to the directory's time is not trusted for misses.
constexpr int64_t kRacyListingNs = 2'000'000'000;

int64_t Nanoseconds(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

void ReadListing(const std::string& dirPath, const struct stat& st, TCachedListing& listing) {
  // This time comes from a stat made before the directory is read. An entry added during the
  // reading normally moves the directory's time past it, so the next lookup reads again.
  listing.mtime = st.st_mtim;
  ::clock_gettime(CLOCK_REALTIME, &listing.readTime);
  listing.names.clear();
  if (DIR* stream = ::opendir(dirPath.c_str())) {
    while (struct dirent* entry = ::readdir(stream)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      listing.names.emplace_back(FoldName(entry->d_name), entry->d_name);
    }
    ::closedir(stream);
  }
  std::sort(listing.names.begin(), listing.names.end());
}

// The name in the listing that folds to `wanted` (the first byte-wise when
// several differ only in case) and still exists.
bool LookUp(const TCachedListing& listing, const std::string& dir, const std::u16string& wanted,
            std::string& found) {
  // The empty string sorts before any stored name, so the search lands on the first entry with
  // this folded form.
  auto pos = std::lower_bound(listing.names.begin(), listing.names.end(), std::make_pair(wanted, std::string()));
  for (; pos != listing.names.end() && pos->first == wanted; ++pos) {
    // The cache may hold a name deleted since, so each candidate is checked on disk.
    if (ExistsNoFollow(dir + pos->second)) {
      found = pos->second;
      return true;
    }
  }
  return false;
}

// Finds `name` without regard to case in the directory `dir` ("" for the
// current directory, else ending with "/").
bool FindNameNoCase(const std::string& dir, const std::string& name, std::string& found) {
  const std::string dirPath = dir.empty() ? std::string(".") : dir;
  struct stat st;
  if (::stat(dirPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const TDirKey key{st.st_dev, st.st_ino};
  const std::u16string wanted = FoldName(name);

  std::lock_guard<std::mutex> lock(gListingMutex);
  auto it = gListings.find(key);
  if (it == gListings.end()) {
    if (gListings.size() >= kMaxCachedListings) gListings.clear();
    it = gListings.emplace(key, TCachedListing()).first;
    ReadListing(dirPath, st, it->second);
  } else if (Nanoseconds(it->second.mtime) != Nanoseconds(st.st_mtim)) {
    ReadListing(dirPath, st, it->second);
  } else {
    // A hit can be used at once, as LookUp has checked it on disk. A miss counts only if the
    // listing was read at least two seconds after the directory's time: with a time of 100.0 s, a
    // listing read at 100.5 s is read again, one read at 103 s is believed.
    if (LookUp(it->second, dir, wanted, found)) return true;
    const bool racy = Nanoseconds(it->second.readTime) - Nanoseconds(it->second.mtime) < kRacyListingNs;
    if (!racy) return false;
    ReadListing(dirPath, st, it->second);
  }
  return LookUp(it->second, dir, wanted, found);
}

// Windows share paths lose one of their two leading backslashes in some
// callers; put it back before the system is asked.
std::u16string WithShareBackslash(const std::u16string& path) {
  // "\server\x" becomes "\\server\x". A rooted path such as "\tmp\x" gets the extra backslash too,
  // but Linux treats the resulting leading "//" as "/".
  if (path.size() >= 3 && path[0] == u'\\' && path[1] != u'\\') return u"\\" + path;
  return path;
}

bool StatPath(const std::u16string& path, struct stat& st) {
  return ::stat(ToSystemPath(WithShareBackslash(path)).c_str(), &st) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// System-path layer

std::string ToSystemPathText(std::u16string_view path) {
  std::string text = ToUtf8(path);
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.find('.') == std::string::npos) return text;

  // Windows takes "." and ".." apart as text before it looks at the disk
  // ("save\..\x" names "x" even when "save" does not exist); do the same.
  std::vector<std::string> parts;
  bool dotted = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(start, end - start);
    dotted = dotted || part == "." || part == "..";
    parts.push_back(std::move(part));
    start = end + 1;
  }
  if (!dotted) return text;

  const bool rooted = text[0] == '/';
  const bool trailingSlash = text.back() == '/';
  std::vector<std::string> kept;
  for (std::string& part : parts) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." takes back the name before it. With none left it is dropped in a rooted path, since
      // the root is its own parent, and kept in a relative one: "..\a\.\b" gives "../a/b".
      if (!kept.empty() && kept.back() != "..") kept.pop_back();
      else if (!rooted) kept.push_back(part);
      continue;
    }
    kept.push_back(std::move(part));
  }
  std::string result = rooted ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) result += '/';
    result += kept[i];
  }
  if (trailingSlash && !kept.empty()) result += '/';
  // A path that cancels out, such as "a\..", must become "." because the system does not take an
  // empty string for the current directory.
  if (result.empty()) result = ".";
  return result;
}

std::string ToSystemPath(std::u16string_view path) {
  std::string text = ToSystemPathText(path);
  // Absolute paths are returned without a search, so their case has to be right already. A
  // relative path that exists as written skips the work below.
  if (text.empty() || text[0] == '/' || ExistsNoFollow(text)) return text;

  std::string built;
  // Goes false at the first name not found on disk; nothing can exist below it, so the rest is
  // copied as written. A path for a new file thus still finds its existing directories: if the
  // disk has "data" with nothing like "sub" in it, "DATA\Sub\New.txt" becomes "data/Sub/New.txt".
  bool resolving = true;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string component = text.substr(start, end - start);
    const bool last = end == text.size();
    if (!component.empty()) {
      std::string name = component;
      if (resolving && component != "." && component != "..") {
        std::string found;
        if (ExistsNoFollow(built + component)) {
          // exact case exists
        } else if (FindNameNoCase(built, component, found)) {
          name = found;
        } else {
          resolving = false;
        }
      }
      built += name;
    }
    if (!last) built += '/';
    start = end + 1;
  }
  return built;
}

void ClearDirectoryListingCache() {
  std::lock_guard<std::mutex> lock(gListingMutex);
  gListings.clear();
}

bool IsRootedPath(std::u16string_view path) {
  if (path.empty()) return false;
  return IsAbsolutePath(path) || path[0] == u'\\' || path[0] == u'/';
}

// ---------------------------------------------------------------------------
// Path parts

std::u16string GetPathDirectory(const std::u16string& path) {
  // An existing directory is its own answer and comes back unchanged, with no backslash added. Any
  // other path is cut after its last backslash, and one without a backslash gives an empty string.
  // Forward slashes do not separate here.
  if (DirExists(path)) return path;
  const size_t slash = path.rfind(u'\\');
  if (slash == std::u16string::npos) return std::u16string();
  return path.substr(0, slash + 1);
}

void SetFileNameInPath(std::u16string& path, const std::u16string& name) {
  path = GetPathDirectory(path) + name;
  NormalizePath(path);
}

void MoveToDirectory(std::u16string& path, const std::u16string& directory) {
  path = directory + u"/" + GetFileNameFromPath(path);
  NormalizePath(path);
}

void MakeRelativePath(std::u16string& path, const std::u16string& base) {
  const std::u16string dir = GetPathDirectory(base);
  if (!dir.empty() && path.compare(0, dir.size(), dir) == 0) path.erase(0, dir.size());
  // The directory may have come without a closing backslash, which is then left in front: "data\x"
  // less "data" leaves "\x".
  if (!path.empty() && path[0] == u'\\') path.erase(0, 1);
}

void MakeRelativeToCurrentDir(std::u16string& path) {
  std::u16string current = GetCurrentDir();
  NormalizePath(current);
  MakeRelativePath(path, current);
}

// ---------------------------------------------------------------------------
// Queries and changes

bool DirExists(const std::u16string& path) {
  struct stat st;
  return !path.empty() && StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool PathDirExists(const std::u16string& path) { return DirExists(GetPathDirectory(path)); }

bool DiskFileExists(const std::u16string& path) {
  struct stat st;
  return !path.empty() && StatPath(path, st) && !S_ISDIR(st.st_mode);
}

bool FileExists(const std::u16string& path) {
  // While the network link is up, the remote side alone decides and the local disk is not asked.
  if (IsNetworkFileLinkConnected()) return RemoteFileExists(path);
  return DiskFileExists(path);
}

bool CheckFileExists(const std::u16string& path) { return FileExists(path); }

// Creates each missing directory from the top down; those made before a failure stay. The mode
// argument is ignored, and new directories get 0777 less the process umask.
bool MakeDirectoryTree(const std::u16string& path, int /*mode*/) {
  const std::u16string resolved = ResolvePath(path);
  std::vector<std::string> pieces;
  SplitNarrow(ToUtf8(resolved).c_str(), '\\', pieces);

  std::vector<std::string> cleaned;
  // Drops empty pieces and lets ".." take back the piece before it, but not a leading empty piece,
  // which stands for the root.
  for (size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0 && pieces[i] == "..") {
      if (!cleaned.empty() && !(cleaned.size() == 1 && cleaned[0].empty())) cleaned.pop_back();
      continue;
    }
    if (i > 0 && pieces[i].empty()) continue;
    cleaned.push_back(pieces[i]);
  }
  if (cleaned.empty()) return true;

  // A leading empty piece is the root of an absolute path: it exists.
  std::string prefix;
  size_t first = 0;
  if (cleaned[0].empty()) {
    prefix = "\\";
    first = 1;
  }
  // The prefix grows by one piece per round: for "\a\b" it is "\a" and then "\a\b".
  for (size_t i = first; i < cleaned.size(); ++i) {
    if (i > first) prefix += '\\';
    prefix += cleaned[i];
    const std::u16string widePrefix = FromUtf8(prefix);
    if (DirExists(widePrefix)) continue;
    const std::string systemPath = ToSystemPath(widePrefix);
    // Another process may create the directory between the test and mkdir. EEXIST is accepted
    // then, but not when a plain file has taken the name.
    if (::mkdir(systemPath.c_str(), 0777) != 0 && !(errno == EEXIST && DirExists(widePrefix))) {
      PEL_LOG_ERROR(u"Error creating directory %s", widePrefix.c_str());
      return false;
    }
  }
  return true;
}

void CreatePathDirectory(const std::u16string& path) { MakeDirectoryTree(GetPathDirectory(path), 511); }

bool RemoveFile(const std::u16string& path) {
  if (::unlink(ToSystemPath(path).c_str()) == 0) return true;
  PEL_LOG_ERROR(u"couldn't unlink %s", ShownPath(path).c_str());
  return false;
}

bool RenameFile(const std::u16string& from, const std::u16string& to) {
  // rename replaces an existing destination file and fails between different file systems.
  if (::rename(ToSystemPath(from).c_str(), ToSystemPath(to).c_str()) == 0) return true;
  PEL_LOG_ERROR(u"couldn't rename %s to %s", ShownPath(from).c_str(), ShownPath(to).c_str());
  return false;
}

bool FileStat(const std::u16string& path, TFileStat& out) {
  // Reset first, because GetFileModTime and GetFileTimes ignore the result and use what the record
  // holds after a failure.
  out = TFileStat();
  const std::string systemPath = ToSystemPath(WithShareBackslash(path));
  struct statx sx;
  if (::statx(AT_FDCWD, systemPath.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  out.device = static_cast<int32_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor));
  out.inode = static_cast<uint16_t>(sx.stx_ino);
  out.mode = sx.stx_mode;
  out.linkCount = static_cast<int32_t>(sx.stx_nlink);
  out.userId = static_cast<int32_t>(sx.stx_uid);
  out.groupId = static_cast<int32_t>(sx.stx_gid);
  out.specialDevice = static_cast<int32_t>(makedev(sx.stx_rdev_major, sx.stx_rdev_minor));
  out.size = static_cast<int64_t>(sx.stx_size);
  out.accessTime = sx.stx_atime.tv_sec;
  out.modificationTime = sx.stx_mtime.tv_sec;
  // Without a recorded creation time the mask lacks STATX_BTIME, and the time of the last status
  // change is used.
  out.creationTime = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime.tv_sec : sx.stx_ctime.tv_sec;
  return true;
}

int64_t GetFileModTime(const std::u16string& path) {
  std::u16string normalized = path;
  NormalizePath(normalized);
  TFileStat st;
  FileStat(normalized, st);
  return st.modificationTime;
}

bool LinkOrCopyFile(const std::u16string& source, const std::u16string& destination) {
  // After a hard link both names share one content, so a later write in place through either shows
  // in both. Links cannot cross file systems; the copy covers that case.
  if (::link(ToSystemPath(source).c_str(), ToSystemPath(destination).c_str()) == 0) return true;
  return CopyFileData(source, destination);
}

bool CopyFileData(const std::u16string& source, const std::u16string& destination) {
  std::FILE* in = std::fopen(ToSystemPath(source).c_str(), "rb");
  if (!in) return false;
  std::FILE* out = std::fopen(ToSystemPath(destination).c_str(), "wb");
  if (!out) {
    std::fclose(in);
    return false;
  }
  bool ok = true;
  char buffer[8192];
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof(buffer), in);
    if (got == 0) break;
    if (std::fwrite(buffer, 1, got, out) != got) {
      ok = false;
      break;
    }
  }
  // fread returns 0 both at the end and on an error; ferror tells them apart.
  if (std::ferror(in)) ok = false;
  std::fclose(in);
  // Buffered data may be written only now, so a full disk can first show up here. A failed copy
  // leaves the partial destination in place.
  if (std::fclose(out) != 0) ok = false;
  if (!ok) PEL_LOG_ERROR(u"couldn't copy %s to %s", source.c_str(), destination.c_str());
  return ok;
}

bool GetFileTimes(const std::u16string& path, int64_t* access, int64_t* modification,
                  int64_t* creation) {
  std::u16string normalized = path;
  NormalizePath(normalized);
  TFileStat st;
  FileStat(normalized, st);
  if (access) *access = st.accessTime;
  if (modification) *modification = st.modificationTime;
  if (creation) *creation = st.creationTime;
  return true;
}

std::u16string GetCurrentDir() {
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size())) return FromUtf8(buffer.data());
    // ERANGE means the buffer is too small. It doubles from 4096 bytes up to 1 MiB; any other
    // error, or a longer path, gives an empty string.
    if (errno != ERANGE || buffer.size() >= (1u << 20)) return std::u16string();
    buffer.resize(buffer.size() * 2);
  }
}

bool SetCurrentDirToPathDir(const std::u16string& path) {
  const std::u16string dir = WithShareBackslash(GetPathDirectory(path));
  if (dir.empty()) return false;
  // The current directory belongs to the whole process, so relative paths change their meaning in
  // all threads.
  return ::chdir(ToSystemPath(dir).c_str()) == 0;
}

bool SetCurrentDirToNormalizedPathDir(const std::u16string& path) {
  std::u16string normalized = path;
  NormalizePath(normalized);
  return SetCurrentDirToPathDir(normalized);
}

std::u16string GetTempDir() {
  // The variables are tried in this order, and one that names no existing directory is passed
  // over. The result ends with a slash, so a file name can be appended directly.
  for (const char* name : {"TMPDIR", "TMP", "TEMP"}) {
    const char* value = std::getenv(name);
    if (value && *value) {
      const std::u16string dir = FromUtf8(value);
      if (DirExists(dir)) return dir + u"/";
    }
  }
  if (DirExists(u"/tmp")) return u"/tmp/";
  return u"./";
}

namespace {

std::string HomeDirectory() {
  const char* home = std::getenv("HOME");
  // The test for a slash turns down empty and relative values; the user database is asked next.
  if (home && *home == '/') return home;
  if (struct passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
  return std::string();
}

// The XDG base-directory rule: the variable when it holds an absolute path,
// else the default below the home directory.
std::u16string XdgDirectory(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  std::string dir;
  if (value && *value == '/') {
    dir = value;
  } else {
    const std::string home = HomeDirectory();
    if (home.empty()) return std::u16string();
    dir = home + "/" + fallback;
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return FromUtf8(dir);
}

}  // namespace

std::u16string GetShellFolder(int csidl) {
  switch (csidl) {
    case kCsidlAppData: return XdgDirectory("XDG_CONFIG_HOME", ".config");
    case kCsidlLocalAppData: return XdgDirectory("XDG_DATA_HOME", ".local/share");
    default: return std::u16string();
  }
}

bool GetShellFolder(std::u16string& out, int csidl) {
  out = GetShellFolder(csidl);
  return !out.empty();
}

std::u16string GetAppDataDir() { return GetShellFolder(kCsidlAppData); }
std::u16string GetLocalAppDataDir() { return GetShellFolder(kCsidlLocalAppData); }

std::u16string GetExecutableDir() {
  char* base = SDL_GetBasePath();
  if (!base) return std::u16string();
  std::u16string dir = FromUtf8(base);
  SDL_free(base);
  return dir;
}

int GetProcessorCount() {
  const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  if (count > 0) return static_cast<int>(count);
  // hardware_concurrency may return 0 when it cannot tell, so the result is held at 1 or more.
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? static_cast<int>(hardware) : 1;
}

int64_t GetTimeNow() { return static_cast<int64_t>(std::time(nullptr)); }

std::tm* GetLocalTimeNow() {
  const std::time_t now = std::time(nullptr);
  // The result points to shared storage that a later call can overwrite; LocalTimeOf fills the
  // caller's own record instead.
  return std::localtime(&now);
}

std::tm* LocalTimeOf(int64_t time, std::tm& out) {
  const std::time_t value = static_cast<std::time_t>(time);
  return ::localtime_r(&value, &out);
}

// ---------------------------------------------------------------------------
// Directory enumeration

bool MatchesPattern(std::u16string_view name, std::u16string_view pattern) {
  size_t n = 0;
  size_t p = 0;
  while (n < name.size()) {
    if (p >= pattern.size()) return false;
    // A star takes one name unit per round until a unit equals the pattern unit after the star;
    // that unit is then matched and the star left behind. For "a.txt" and "*.txt", the star takes
    // "a", the "." moves the pattern on to "t", and the rest is compared one to one. No other
    // character is special, and case matters.
    if (pattern[p] == u'*') {
      if (p + 1 < pattern.size() && pattern[p + 1] == name[n]) p += 2;
      ++n;
      continue;
    }
    if (pattern[p] != name[n]) return false;
    ++p;
    ++n;
  }
  // The name is used up, so the pattern must be too, or stand at a star: "a*" accepts "a".
  return p == pattern.size() || pattern[p] == u'*';
}

// A snapshot taken by Open, so files created or deleted during the walk do not change it. The
// index `next` marks the entry GetNext examines next.
struct wxDir::TListing {
  struct TEntry {
    std::u16string name;
    bool isFile;
    bool isDirectory;
  };
  std::vector<TEntry> entries;
  size_t next = 0;
};

wxDir::wxDir() = default;
wxDir::wxDir(const std::u16string& name) { static_cast<void>(Open(name)); }  // IsOpened tells
wxDir::~wxDir() = default;

bool wxDir::IsOpened() const { return mListing != nullptr; }

bool wxDir::Open(const std::u16string& name) {
  mListing.reset();
  mName = name;
  const std::string systemPath = ToSystemPath(name);
  DIR* stream = ::opendir(systemPath.empty() ? "." : systemPath.c_str());
  if (!stream) return false;

  auto listing = std::make_unique<TListing>();
  std::vector<std::pair<std::u16string, TListing::TEntry>> sorted;
  while (struct dirent* entry = ::readdir(stream)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    bool isFile = entry->d_type == DT_REG;
    bool isDirectory = entry->d_type == DT_DIR;
    // Some file systems report no type, so the entry is queried. A link with no target ends up as
    // neither kind, and walks limited to files or to directories skip it.
    if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
      // The kind of a link is the kind of what it points to.
      struct stat st;
      if (::fstatat(::dirfd(stream), entry->d_name, &st, 0) == 0) {
        isFile = S_ISREG(st.st_mode);
        isDirectory = S_ISDIR(st.st_mode);
      }
    }
    std::u16string wide = FromUtf8(entry->d_name);
    std::u16string key = wide;
    for (char16_t& c : key) c = FoldUnit(c);
    sorted.push_back({std::move(key), TListing::TEntry{std::move(wide), isFile, isDirectory}});
  }
  ::closedir(stream);
  // readdir promises no order; sorting by folded name, with the stored name for ties, makes walks
  // repeatable.
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
  });
  for (auto& item : sorted) listing->entries.push_back(std::move(item.second));
  mListing = std::move(listing);
  return true;
}

bool wxDir::GetFirst(std::u16string& name, const std::u16string& pattern, int kind) {
  if (!mListing) return false;
  mPattern = pattern;
  mKind = kind;
  return GetNext(name);
}

bool wxDir::GetNext(std::u16string& name) {
  if (!mListing) return false;
  while (mListing->next < mListing->entries.size()) {
    // The index moves on before the filters run, so a rejected entry is not examined again.
    const TListing::TEntry& entry = mListing->entries[mListing->next++];
    if (mKind == kDirFilesOnly && !entry.isFile) continue;
    if (mKind == kDirDirectoriesOnly && !entry.isDirectory) continue;
    if (mPattern.empty() || MatchesPattern(entry.name, mPattern)) {
      name = entry.name;
      return true;
    }
  }
  return false;
}

void ListSubdirectories(const std::u16string& directory, std::vector<std::u16string>& out) {
  // Results are added to what `out` already holds; a directory that cannot be opened adds nothing.
  wxDir dir(directory);
  std::u16string name;
  for (bool more = dir.GetFirst(name, u"*", kDirDirectoriesOnly); more; more = dir.GetNext(name)) {
    out.push_back(name);
  }
}

void ListFilesRecursive(const std::u16string& directory, std::vector<std::u16string>& out,
                        const std::u16string& prefix) {
  std::u16string top = directory + u"\\";
  NormalizePath(top);
  // A call with an empty prefix strips its own directory, and the recursion hands that same text
  // down, so results stay relative to the top. For "data", the file "data\maps\a.bin" is stored as
  // "maps\a.bin". Files of subdirectories come before the directory's own.
  const std::u16string& strip = prefix.empty() ? top : prefix;

  std::vector<std::u16string> subdirectories;
  ListSubdirectories(directory, subdirectories);
  for (const std::u16string& sub : subdirectories) {
    std::u16string subPath = directory + u"\\" + sub;
    NormalizePath(subPath);
    ListFilesRecursive(subPath, out, strip);
  }

  wxDir dir(directory);
  std::u16string name;
  for (bool more = dir.GetFirst(name, u"*", kDirFilesOnly); more; more = dir.GetNext(name)) {
    std::u16string full = directory + u"\\" + name;
    NormalizePath(full);
    const size_t at = full.find(strip);
    if (at != std::u16string::npos) full.erase(at, strip.size());
    out.push_back(full);
  }
}
