// TComposedFile: one packed container file ("PEL3"). The directory is read
// lazily, once, under the container's own lock; after a successful reading it
// never changes and is read without the lock. The file whose directory was
// read stays open beside it, and entry views read it at their own offsets
// (pread), so loader threads and the main thread read entries of one
// container in parallel without opening the file for each entry. (A file the
// network-file mode serves is opened per entry, as before.)
//
// File layout (unsigned 32-bit big-endian integers):
//   "PEL3", entry count N (at most 99999), then the 16*N + 6 byte directory
//   block through the password transform: "HDR", N records {offset from the
//   data area, stored length, source length, flags}, "END"; the data area
//   follows at 16*N + 14. Entries have no names: keys carry their index.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Error.h"
#include "foundation/Thread.h"

class TFile;
class TSharedReadFile;
class TMemoryBuffer;
class TComposedFile;
class TMemoryFile;
class PathKeyMap;
class EventHandler;
class wxFile;

inline constexpr uint32_t kMaxComposedFileEntries = 99999;

struct ComposedFileEntry {
  ComposedFileEntry() = default;
  // Copies normalise the name as a path.
  ComposedFileEntry(const ComposedFileEntry& other);
  ComposedFileEntry& operator=(const ComposedFileEntry& other);

  std::u16string name;             // empty for entries read from a file
  TMemoryBuffer* data = nullptr;   // builder only, not owned
  uint32_t offset = 0;             // after reading: absolute position in the file
  uint32_t storedLength = 0;
  uint32_t sourceLength = 0;
  uint32_t flags = 0;
};

// A container that cannot be opened, and one that is read again after it
// had failed, call the containerHooks of the services record
// (foundation/Services.h) with the container's lock held.

class TComposedFile {
 public:
  TComposedFile() = default;
  ~TComposedFile() = default;
  TComposedFile(const TComposedFile&) = delete;
  TComposedFile& operator=(const TComposedFile&) = delete;

  // Stores path and password and marks the directory to be read. A number
  // >= 0 is appended to the extension with three digits ("ps" + 2 -> "ps002");
  // -1 reads the directory now and returns the result; any other value
  // leaves the path as it is and reads on first use (returns true).
  // Not for use while other threads read this container.
  [[nodiscard]] bool Open(std::u16string_view path, std::u16string_view password, int32_t number);

  // Back to the state after construction: no entries, no path, both flags
  // clear. Not for use while other threads read this container.
  void Reset();

  // Reads the directory when it is still to be read or the last attempt
  // failed; true when the directory is read (an empty one included). A
  // failure is logged (level 0) from TryReadDirectory's error.
  [[nodiscard]] bool ReadDirectory();
  // The same without logging. The errors name the container's path:
  // "Failed to initialize the composed file '%s'. Could not open." (NotFound:
  // no such file; TooLarge: more entries than a container holds), "The file %s
  // is not a composed file." (Truncated: shorter than the header, read again
  // on the next access; BadFormat: no "PEL3"), "Failed to initialize the
  // composed file '%s'. Invalid header." (Truncated: the directory ends
  // early; WrongPassword: the deciphered directory lacks its frame).
  [[nodiscard]] TResult<void> TryReadDirectory();

  // Does not read the directory.
  int GetEntryCount() const;
  // Reads the directory first when needed; null outside the directory.
  const ComposedFileEntry* GetEntry(int index);
  // Opens the entry as a bounded view carrying its flags; the key becomes
  // the file's entry path (the picture readers key the header transform
  // with it).
  [[nodiscard]] bool OpenEntry(TFile& file, std::u16string_view key, int index);
  // Copies the stored bytes of the entry into the memory file. A copy that
  // falls short (truncated container) gives true and an empty memory file.
  [[nodiscard]] bool ReadEntry(TMemoryFile& memory, std::u16string_view key, int index);
  // Copies the entry as a view into a new temporary file (registered for
  // DeleteTempFiles); uses the directory already in memory.
  bool ExtractEntry(int index, std::u16string& outPath, std::u16string_view name,
                    std::u16string_view extension);

  const std::u16string& GetPath() const { return mPath; }
  const std::u16string& GetPassword() const { return mPassword; }
  int32_t GetNumber() const { return mNumber; }
  int32_t GetKind() const { return mKind; }
  void SetKind(int32_t kind) { mKind = kind; }
  bool NeedsReading() const { return mNeedsReading.load(std::memory_order_acquire); }
  bool HasFailed() const { return mFailed.load(std::memory_order_acquire); }
  // How often the directory was read from the file (diagnostics and tests).
  int GetDirectoryReadCount() const { return mDirectoryReads.load(std::memory_order_relaxed); }

  // ---- Building (ComposedFileBuilder.cpp, see ComposedFileBuilder.h) ----
  // Empties the entries and sets number, kind and write-directory flag.
  void ResetForBuild(int32_t number, int32_t kind, bool writeDirectory);
  // A numbered container: kind 8 when whole, else 7.
  void ResetNumbered(int32_t number, std::u16string_view path, bool writeDirectory, bool whole);
  // Adds the caller's buffer, which must live until the build; always true.
  bool AddBuffer(TMemoryBuffer& buffer, std::u16string_view name, std::u16string& key,
                 uint32_t flags);
  // Adds a file on disk once per table; a path already in the table gives
  // its first key and adds nothing. False, with a warning, for a missing
  // file (unless kEntryLengthFromFile) or a path without a file name.
  bool AddFile(std::u16string_view path, std::u16string& key, PathKeyMap& table, uint32_t flags);
  // The lettered key text ("png#g#-01#00003#") for an extension and index.
  std::u16string& MakeKey(std::u16string& key, std::u16string_view extension, int index) const;
  // Writes the container to its own path / to `path` (normalised, with the
  // part extension). False when the output cannot be written or any entry
  // fails; a target that existed is then left as it was. The password is
  // never logged.
  bool Build(std::u16string_view password, wxFile* log, EventHandler* progress);
  bool BuildTo(std::u16string_view path, std::u16string_view password, wxFile* log,
               EventHandler* progress);

  // The builder's side works on these directly.
  std::vector<ComposedFileEntry>& GetEntries() { return mEntries; }
  void SetPath(std::u16string_view path) { mPath = path; }
  const std::u16string& GetPrefixPath() const { return mPrefixPath; }
  void SetPrefixPath(std::u16string_view path) { mPrefixPath = path; }
  void SetNumber(int32_t number) { mNumber = number; }
  bool GetWriteDirectory() const { return mWriteDirectory; }
  void SetWriteDirectory(bool write) { mWriteDirectory = write; }

 private:
  // The key of entry `index` named `name`, by this container's kind.
  std::u16string EntryKey(std::u16string_view name, int index) const;
  bool NeedsDirectory() const { return NeedsReading() || HasFailed(); }
  // Gets the directory when needed; false means "no entry can be served".
  bool EnsureDirectory();
  bool ReadDirectoryLocked();
  TResult<void> TryReadDirectoryLocked();
  // The errors of a failed reading; FailOpening marks the container failed
  // (and tells the missing-container hook), InvalidHeader broken.
  TError FailOpening(EErrorCode code);
  TError NotComposed(EErrorCode code) const;
  TError InvalidHeader(EErrorCode code);
  void MarkBroken();
  // A bounded view of the entry: over the held file, else opened by path.
  bool OpenView(TFile& view, const ComposedFileEntry& entry) const;

  std::vector<ComposedFileEntry> mEntries;
  // The file the directory was read from; null before, after a failed
  // reading and for a file served remotely. Set with the entries.
  std::shared_ptr<const TSharedReadFile> mShared;
  std::u16string mPath;
  std::u16string mPrefixPath;
  int32_t mNumber = 0;
  int32_t mKind = 0;
  bool mWriteDirectory = false;
  std::u16string mPassword;
  // Tested without the lock: released after the entries are in place, so a
  // reader that sees both clear also sees the finished directory.
  std::atomic<bool> mNeedsReading{false};
  std::atomic<bool> mFailed{false};
  std::atomic<int> mDirectoryReads{0};
  TMutex mLock;
};
