// The engine's window on the file system: the system-path layer, path parts
// that consult the disk, existence tests, directory creation, file status,
// the standard directories and directory enumeration.
//
// Engine paths keep "\" as separator; they become "/" only here, at the
// system call. Games are authored on a file system that ignores case, so a
// relative path that does not exist with its exact case is looked up again
// component by component without regard to case.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---- System-path layer ----

// The UTF-8 text handed to the system for an engine path: every "\" becomes
// "/" (so a leading single "\" is the root), nothing else changes.
std::string ToSystemPathText(std::u16string_view path);
// ToSystemPathText, then, for a relative path that does not exist as written,
// each component is matched without regard to case against the listing of
// the directory found so far (listings are cached and re-read when the
// directory changes). Components after the first one that matches nothing
// are kept as written, so the result also serves for creating a new file in
// an existing directory whose name differs in case.
std::string ToSystemPath(std::u16string_view path);
// Drops every cached directory listing.
void ClearDirectoryListingCache();
// True for a path that does not depend on the current directory: a drive
// letter ("C:"), a share ("\\"), or a leading "\" or "/" (the root here).
bool IsRootedPath(std::u16string_view path);

// ---- Path parts that consult the file system ----

// The path itself when it names an existing directory; else the text up to
// and including the last backslash; empty when there is none.
std::u16string GetPathDirectory(const std::u16string& path);
void SetFileNameInPath(std::u16string& path, const std::u16string& name);
void MoveToDirectory(std::u16string& path, const std::u16string& directory);
void MakeRelativePath(std::u16string& path, const std::u16string& base);
void MakeRelativeToCurrentDir(std::u16string& path);

// ---- Queries and changes ----

struct TFileStat {
  int32_t device = 0;
  uint16_t inode = 0;
  uint32_t mode = 0;
  int32_t linkCount = 0;
  int32_t userId = 0;
  int32_t groupId = 0;
  int32_t specialDevice = 0;
  int64_t size = 0;  // full 64-bit size
  int64_t accessTime = 0;
  int64_t modificationTime = 0;
  int64_t creationTime = 0;  // birth time where the file system keeps one, else status-change time
};

bool DirExists(const std::u16string& path);
bool PathDirExists(const std::u16string& path);
// With the developer link connected: the tool's answer for a relative path
// (asked once per path and run); otherwise the disk: exists and is no
// directory.
bool FileExists(const std::u16string& path);
bool CheckFileExists(const std::u16string& path);
// The disk test alone.
bool DiskFileExists(const std::u16string& path);
// Creates the directory and every missing parent; the mode is not used.
// Logs "Error creating directory %s" and returns false at the first failure.
bool MakeDirectoryTree(const std::u16string& path, int mode);
void CreatePathDirectory(const std::u16string& path);
bool RemoveFile(const std::u16string& path);
bool RenameFile(const std::u16string& from, const std::u16string& to);
// Zeroes the record, then fills it; a missing file leaves it zero. False when
// the file could not be queried.
bool FileStat(const std::u16string& path, TFileStat& out);
inline bool GetFileStatus(const std::u16string& path, TFileStat& out) { return FileStat(path, out); }
int64_t GetFileModTime(const std::u16string& path);
// Never remote. False when an open, a read or a write fails.
bool CopyFileData(const std::u16string& source, const std::u16string& destination);
// A second name for the file (a hard link); a copy where the file system
// has no links. `destination` must not exist. Never remote.
bool LinkOrCopyFile(const std::u16string& source, const std::u16string& destination);
// Always true; a missing file gives times of 0.
bool GetFileTimes(const std::u16string& path, int64_t* access, int64_t* modification,
                  int64_t* creation);

std::u16string GetCurrentDir();
bool SetCurrentDirToPathDir(const std::u16string& path);
// The same on a normalised copy of the path.
bool SetCurrentDirToNormalizedPathDir(const std::u16string& path);

// First existing directory of TMPDIR, TMP, TEMP and "/tmp" ("." when none),
// followed by "/".
std::u16string GetTempDir();

// Ids of the per-user folders (their Windows values, which callers pass on).
inline constexpr int kCsidlAppData = 0x1A;       // $XDG_CONFIG_HOME, default ~/.config
inline constexpr int kCsidlLocalAppData = 0x1C;  // $XDG_DATA_HOME, default ~/.local/share
// Empty for an unknown id or when no home directory can be found.
std::u16string GetShellFolder(int csidl);
bool GetShellFolder(std::u16string& out, int csidl);
std::u16string GetAppDataDir();
std::u16string GetLocalAppDataDir();
// The program's own directory, ending with a separator; empty when unknown.
std::u16string GetExecutableDir();

int GetProcessorCount();
int64_t GetTimeNow();
// Local time now, in the runtime library's shared record.
std::tm* GetLocalTimeNow();
std::tm* LocalTimeOf(int64_t time, std::tm& out);
inline int32_t LowInt32(int64_t value) { return static_cast<int32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu); }
inline uint32_t LowUInt32(int64_t value) { return static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu); }

// ---- Directory enumeration ----

// Only '*' is special; a star gives way to the first character after it that
// matches, without backtracking ("*.png" matches "a.png", not "a.b.png").
bool MatchesPattern(std::u16string_view name, std::u16string_view pattern);

inline constexpr int kDirFilesOnly = 1;
inline constexpr int kDirDirectoriesOnly = 2;

// Lists one directory. Entries come in a fixed order (names compared without
// regard to case, then byte-wise), never "." or "..".
class wxDir {
 public:
  wxDir();
  explicit wxDir(const std::u16string& name);
  ~wxDir();
  wxDir(const wxDir&) = delete;
  wxDir& operator=(const wxDir&) = delete;

  [[nodiscard]] bool Open(const std::u16string& name);
  bool IsOpened() const;
  // Kind kDirFilesOnly, kDirDirectoriesOnly or anything else for both.
  bool GetFirst(std::u16string& name, const std::u16string& pattern, int kind);
  bool GetNext(std::u16string& name);

 private:
  struct TListing;
  std::unique_ptr<TListing> mListing;
  std::u16string mPattern;
  std::u16string mName;
  int mKind = 0;
};

// Names (not paths) of the subdirectories.
void ListSubdirectories(const std::u16string& directory, std::vector<std::u16string>& out);
// Every file below the directory relative to it ("name", "sub\name"); the
// contents of subdirectories come before the files directly inside.
void ListFilesRecursive(const std::u16string& directory, std::vector<std::u16string>& out,
                        const std::u16string& prefix = std::u16string());
