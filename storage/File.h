// TFile: the engine's file object above the low-level wxFile. It is either a
// whole disk file, opened for reading or writing, or a bounded read-only view
// of one entry inside a packed container (base offset, length, the entry's
// flags and the container's password). Stored bytes come back unchanged: a
// reader tests the flags that concern it and undoes those transforms itself.
//
// TPedFile adds what the project-data readers and writers need: the binary
// ("PBIN") flag, the read and write data versions and the savegame flag.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/Error.h"
#include "foundation/File.h"
#include "storage/ComposedFileFlags.h"

class TMemoryBuffer;

// A disk file held open for reading at explicit offsets (pread): the views
// of a container's entries on any number of threads share one descriptor
// and need no lock, since no read moves a shared position. The last holder
// closes it.
class TSharedReadFile {
 public:
  // Null when the path does not open as a disk file for reading; a path the
  // network-file mode serves is no disk file and gets null as well.
  static std::shared_ptr<const TSharedReadFile> Open(const std::u16string& path);
  ~TSharedReadFile();
  TSharedReadFile(const TSharedReadFile&) = delete;
  TSharedReadFile& operator=(const TSharedReadFile&) = delete;

  // At most count bytes from offset; fewer at the end of the file, 0 on a
  // failure.
  uint32_t ReadAt(int64_t offset, void* buffer, uint32_t count) const;
  // Measured each time; -1 when the file cannot be queried.
  int64_t Length() const;

 private:
  explicit TSharedReadFile(int descriptor) : mDescriptor(descriptor) {}
  int mDescriptor;
};

class TFile {
 public:
  enum Mode : int { kClosed = 0, kReading = 1, kWriting = 2 };

  TFile() = default;
  virtual ~TFile();
  TFile(const TFile&) = delete;
  TFile& operator=(const TFile&) = delete;

  // Opens a path or a container key (see Containers.h); an ordinary path is
  // read from disk even in a packed game. Logs its own failures (level 0)
  // from TryOpen's error.
  [[nodiscard]] bool Open(std::u16string_view pathOrKey);
  // The same without logging. NotFound errors: "%s could not be opened" (a
  // path), "Could not find container for file '%s'" (a key of no open
  // container), "Could not open file '%s' in container '%s'" (no such entry);
  // none for an empty path.
  [[nodiscard]] TResult<void> TryOpen(std::u16string_view pathOrKey);

  // Each open closes the file first, so a TFile can be reused. A failed open
  // leaves the file closed with the new file name stored.
  [[nodiscard]] bool OpenRead(std::u16string_view path);
  // A read-only view of [offset, offset + length) of the container file. A
  // length that runs past the end of the file is cut at the end, so a
  // damaged directory cannot make readers ask for memory the file lacks.
  [[nodiscard]] bool OpenInContainer(std::u16string_view containerPath, std::u16string_view password,
                       uint32_t offset, uint32_t length);
  // The same view over a container already held open: nothing is opened,
  // the reads go to the shared file at their own offsets.
  [[nodiscard]] bool OpenInContainer(std::shared_ptr<const TSharedReadFile> container,
                                     std::u16string_view containerPath, std::u16string_view password,
                                     uint32_t offset, uint32_t length);
  // Creates or truncates; the length is unknown (-1) while writing.
  [[nodiscard]] bool OpenWrite(std::u16string_view path);
  void Close();

  void SetFlags(int flags) { mFlags = flags; }
  int GetFlags() const { return mFlags; }
  // The entry path (a game path or key), normalised ("/" becomes "\").
  void SetPath(std::u16string_view name);
  const std::u16string& GetPath() const { return mEntryPath; }
  // The entry's source length from the container directory.
  void SetEntryWord(int word) { mEntryWord = word; }
  int GetEntryWord() const { return mEntryWord; }
  const std::u16string& GetPassword() const { return mPassword; }
  void SetPassword(std::u16string_view password) { mPassword = password; }

  // At most n bytes, never past the length; 0 at the end or when closed.
  uint32_t Read(void* buffer, uint32_t n);
  bool ReadByte(uint8_t& value);
  bool ReadU16BE(uint16_t& value);
  bool ReadU32BE(uint32_t& value);
  // Replaces the buffer's content by up to `limit` bytes from the position
  // (0, or a limit beyond the rest: everything that is left); returns the
  // count read.
  uint64_t ReadToBuffer(TMemoryBuffer& buffer, uint64_t limit);

  // Origin 0 start, 1 current, 2 end (position = length - offset; for a file
  // being written the end is the current file size). A position before the
  // start is refused. False when closed or refused.
  bool Seek(int64_t offset, ESeekOrigin origin);
  int64_t Tell() const { return mMode != kClosed ? mPosition : 0; }
  int64_t GetLength() const { return mLength; }
  bool Eof();
  bool IsOpened() const;
  int GetMode() const { return mMode; }
  wxFile& GetRawFile() { return mFile; }
  const std::u16string& GetFileName() const { return mFileName; }

  bool IsCompressed() const { return (mFlags & kEntryCompressed) != 0; }
  bool IsEnciphered() const { return (mFlags & kEntryEnciphered) != 0; }
  bool IsHeaderEnciphered() const { return (mFlags & kEntryPictureHeader) != 0; }
  bool IsChunked() const { return (mFlags & kEntryChunked) != 0; }

  // Writes the whole buffer at the position; the position advances by the
  // count written unless keepPosition is set. Returns the count written.
  uint64_t WriteBuffer(const TMemoryBuffer& buffer, bool keepPosition);
  // Writes raw bytes at the position and advances it; returns the count.
  uint64_t WriteBytes(const void* data, uint64_t count);

  // Pasting container entries (FilePaste.cpp); the file is open for
  // writing and each paste appends at the position. `storedSize` is the
  // number of bytes written; a short write fails the paste.
  // Memory data: compressed (kEntryCompressed) and then enciphered
  // (kEntryEnciphered) with the password; other flags do not apply. The
  // caller's buffer is left unchanged.
  bool PasteData(const TMemoryBuffer& buffer, std::u16string_view password, int flags,
                 uint64_t& storedSize);
  // A whole file: chunked (kEntryChunked, see ChunkedStream.h), else one
  // zlib stream (kEntryCompressed), else stored as it is with the password
  // transform over all of it (kEntryEnciphered) or its first 300 bytes
  // (kEntryStartEnciphered), followed by a zero byte and the path + ".tsv"
  // companion (kEntryTsvCompanion; a missing companion counts 0 bytes).
  // `sourceSize` receives the source bytes read (companion included). False,
  // with nothing written, when the source cannot be opened; false when a
  // compression or a write fails.
  bool PasteFile(std::u16string_view sourcePath, std::u16string_view password, int flags,
                 uint64_t& storedSize, uint64_t* sourceSize = nullptr);

  // Copies the whole view (from its start) into a new file at the target
  // path. False when the file is not open, the target cannot be created or a
  // write falls short.
  bool CopyToFile(std::u16string_view targetPath);

 protected:
  wxFile mFile;
  std::u16string mFileName;   // the disk file or the container file
  std::u16string mEntryPath;  // game path or key of TFile::Open
  int mMode = kClosed;
  int mFlags = 0;
  int64_t mBase = 0;
  int64_t mPosition = 0;
  int64_t mLength = -1;
  int mEntryWord = 0;
  std::u16string mPassword;
  // Set for a view over a held container: mFile stays closed then.
  std::shared_ptr<const TSharedReadFile> mShared;

  // Puts the low-level file at base + position.
  bool SyncRawPosition();
  // At most n bytes from base + position of the low-level or the shared file.
  uint32_t RawRead(void* buffer, uint32_t n);
  // The view of [offset, offset + length) once the file is open.
  void StartView(uint32_t offset, uint32_t length, int64_t fileLength);
};

class TPedFile : public TFile {
 public:
  TPedFile() = default;
  ~TPedFile() override;

  // Looks for the "PBIN" magic at the start and rewinds to the start. Once
  // found, later calls do nothing.
  void DetectBinary();
  bool IsBinary() const { return mBinary != 0; }
  void SetVersions(int readVersion, int writeVersion) {
    mReadVersion = readVersion;
    mWriteVersion = writeVersion;
  }
  int GetReadVersion() const { return mReadVersion; }
  int GetWriteVersion() const { return mWriteVersion; }
  // The write version while writing, else the read version, tested against
  // [first, end) (end -1: no upper bound).
  bool IsVersionInRange(int first, int end) const;
  void SetSavegame(int savegame) { mSavegame = savegame; }
  bool IsSavegame() const { return mSavegame != 0; }

 protected:
  uint8_t mBinary = 0;
  int mReadVersion = -1;
  int mWriteVersion = -1;
  int mSavegame = 0;
};

// TFile::ReadByte as a free function.
inline bool ReadFileByte(TFile& file, uint8_t& value) { return file.ReadByte(value); }

// Applies the password transform in place to the first (up to) 300 bytes of a
// file; movie part files are stored that way and the transform is its own
// inverse. False when the file cannot be opened or is empty (it is then
// unchanged).
bool TransformFileHeader(std::u16string_view path, std::u16string_view password);

// The file's modification time, 0 when it cannot be queried.
int64_t GetFileModificationTime(std::u16string_view path);
