/*
 * Reads a packed container: one pass over the header and directory turns the records into entries,
 * and later calls open a bounded view on an entry's byte range. Opening normally just stores path
 * and password; the accessors go through GetEntry, which starts the reading on first use. The
 * reading runs under the lock, while entries are served without it, so the two atomic flags may
 * both be clear only once the entries are final. Which flag a failure leaves set decides whether
 * the next access tries again.
 */
#include "storage/ComposedFile.h"

#include <cstring>
#include <limits>
#include <utility>

#include "foundation/File.h"
#include "foundation/Error.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/PathText.h"
#include "foundation/Services.h"
#include "storage/File.h"
#include "storage/MemoryFile.h"
#include "storage/StandardPaths.h"

namespace {
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kRecordBytes = 16;
constexpr uint32_t kDirectoryFrameBytes = 6;  // "HDR" + "END"
}  // namespace

// A declared copy constructor suppresses the implicit move, so std::move on an entry and growth of
// the vector also copy and normalise.
ComposedFileEntry::ComposedFileEntry(const ComposedFileEntry& other)
    : name(other.name),
      data(other.data),
      offset(other.offset),
      storedLength(other.storedLength),
      sourceLength(other.sourceLength),
      flags(other.flags) {
  NormalizePath(name);
}

ComposedFileEntry& ComposedFileEntry::operator=(const ComposedFileEntry& other) {
  if (this != &other) {
    name = other.name;
    NormalizePath(name);
    data = other.data;
    offset = other.offset;
    storedLength = other.storedLength;
    sourceLength = other.sourceLength;
    flags = other.flags;
  }
  return *this;
}

bool TComposedFile::Open(std::u16string_view path, std::u16string_view password, int32_t number) {
  mPath = path;
  mPassword = password;
  if (number != -1) {
    if (number >= 0) {
      std::u16string extension = GetFileExtension(mPath);
      extension += FormatString(u"%03ld", number);
      SetFileExtension(mPath, extension);
    }
  }
  mNumber = number;
  // Entries of an earlier file stay in memory until the next reading clears them; this flag keeps
  // GetEntry from serving them meanwhile.
  mNeedsReading.store(true, std::memory_order_release);
  if (number == -1) return ReadDirectory();
  return true;
}

void TComposedFile::Reset() {
  TMutexLocker lock(mLock);
  mEntries.clear();
  mShared.reset();
  mPath.clear();
  mPassword.clear();
  mPrefixPath.clear();
  mNumber = 0;
  mWriteDirectory = false;
  mNeedsReading.store(false, std::memory_order_release);
  mFailed.store(false, std::memory_order_release);
}

int TComposedFile::GetEntryCount() const { return static_cast<int>(mEntries.size()); }

bool TComposedFile::ReadDirectory() {
  TMutexLocker lock(mLock);
  // Tested again under the lock: another thread may have finished the reading while this one
  // waited, and a second one would clear entries already in use.
  if (!NeedsDirectory()) return true;
  return ReadDirectoryLocked();
}

TError TComposedFile::FailOpening(EErrorCode code) {
  // Set before the other flag is cleared, so a thread testing without the lock cannot see both
  // clear. A container marked failed is read again on the next access, and each failed attempt
  // calls the hook.
  mFailed.store(true, std::memory_order_release);
  if (const ContainerMissingHook& missing = GetServices().containerHooks.missing) missing(*this, "not found");
  mNeedsReading.store(false, std::memory_order_release);
  return TError(code,
                FormatString(u"Failed to initialize the composed file '%s'. Could not open.", ShownPath(mPath).c_str()));
}

TError TComposedFile::NotComposed(EErrorCode code) const {
  return TError(code, FormatString(u"The file %s is not a composed file.", ShownPath(mPath).c_str()));
}

TError TComposedFile::InvalidHeader(EErrorCode code) {
  MarkBroken();
  return TError(code,
                FormatString(u"Failed to initialize the composed file '%s'. Invalid header.", ShownPath(mPath).c_str()));
}

// Leaves an empty directory that counts as read: later accesses get no entry and do not open the
// file again, unless an earlier opening failure is still flagged.
void TComposedFile::MarkBroken() {
  mEntries.clear();
  mShared.reset();
  mNeedsReading.store(false, std::memory_order_release);
}

bool TComposedFile::ReadDirectoryLocked() {
  TResult<void> result = TryReadDirectoryLocked();
  if (!result) LogError(result.Error());
  return result.Ok();
}

TResult<void> TComposedFile::TryReadDirectory() {
  TMutexLocker lock(mLock);
  if (!NeedsDirectory()) return Success();
  return TryReadDirectoryLocked();
}

TResult<void> TComposedFile::TryReadDirectoryLocked() {
  // Counts attempts, failed ones included.
  mDirectoryReads.fetch_add(1, std::memory_order_relaxed);
  // A directory read before (the container was opened again on another file)
  // must not survive a failed reading of the new one.
  mEntries.clear();
  mShared.reset();

  // The directory is read through the file the entries will be read from.
  std::shared_ptr<const TSharedReadFile> shared = TSharedReadFile::Open(mPath);
  TFile file;
  if (!(shared ? file.OpenInContainer(shared, mPath, u"", 0, std::numeric_limits<uint32_t>::max())
               : file.OpenRead(mPath)))
    return FailOpening(EErrorCode::NotFound);

  uint8_t header[kHeaderBytes];
  // Stays to be read: the file may still be being written.
  if (file.Read(header, kHeaderBytes) < kHeaderBytes) return NotComposed(EErrorCode::Truncated);
  if (std::memcmp(header, "PEL3", 4) != 0) {
    MarkBroken();
    return NotComposed(EErrorCode::BadFormat);
  }
  const uint32_t count = ReadBigEndianU32(header + 4);
  if (count > kMaxComposedFileEntries) {
    file.Close();
    return FailOpening(EErrorCode::TooLarge);
  }

  // The count was limited first, so this product cannot wrap and a damaged count cannot ask for a
  // huge block: 99999 records need 16 * 99999 + 6 = 1599990 bytes.
  const uint32_t blockBytes = kRecordBytes * count + kDirectoryFrameBytes;
  TMemoryBuffer block;
  if (!block.Allocate(blockBytes) ||
      file.Read(block.GetData(), blockBytes) < blockBytes || !block.SetSize(blockBytes))
    return InvalidHeader(EErrorCode::Truncated);
  block.Decipher(mPassword);
  const uint8_t* bytes = block.GetData();
  // With 2 records the block has 38 bytes and "END" must stand at 3 + 32 = 35.
  if (std::memcmp(bytes, "HDR", 3) != 0 ||
      std::memcmp(bytes + 3 + kRecordBytes * count, "END", 3) != 0)
    return InvalidHeader(EErrorCode::WrongPassword);  // or a damaged directory: the cipher check cannot tell

  // Offsets become absolute positions; one that would not fit in 32 bits
  // points past any readable file, so the entry reads as empty.
  const uint64_t dataStart = kHeaderBytes + blockBytes;
  mEntries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* record = bytes + 3 + kRecordBytes * i;
    ComposedFileEntry entry;
    // With 2 records the data area starts at 8 + 38 = 46, so a record offset of 100 becomes 146.
    // The sum is made in 64 bits to notice an overflow.
    const uint64_t absolute = dataStart + ReadBigEndianU32(record);
    entry.offset = absolute > std::numeric_limits<uint32_t>::max()
                       ? std::numeric_limits<uint32_t>::max()
                       : static_cast<uint32_t>(absolute);
    entry.storedLength = ReadBigEndianU32(record + 4);
    entry.sourceLength = ReadBigEndianU32(record + 8);
    entry.flags = ReadBigEndianU32(record + 12);
    mEntries.push_back(std::move(entry));
  }
  file.Close();
  mShared = std::move(shared);
  PEL_LOG_DEBUG(u"The composed file '%s' contains %ld files.", mPath.c_str(), count);
  if (mFailed.load(std::memory_order_relaxed)) {
    if (const ContainerRecoveredHook& recovered = GetServices().containerHooks.recovered) recovered();
    mFailed.store(false, std::memory_order_release);
  }
  // From here other threads use the entries without the lock. After an opening failure this flag
  // was already clear, and the store to mFailed above published them instead.
  mNeedsReading.store(false, std::memory_order_release);
  return Success();
}

bool TComposedFile::EnsureDirectory() {
  if (!NeedsDirectory()) return true;
  return ReadDirectory();
}

// The pointer leads into mEntries, so a new reading, a reset or an added entry can make it
// invalid.
const ComposedFileEntry* TComposedFile::GetEntry(int index) {
  if (!EnsureDirectory()) return nullptr;
  if (index < 0 || index >= static_cast<int>(mEntries.size())) return nullptr;
  return &mEntries[static_cast<size_t>(index)];
}

bool TComposedFile::OpenView(TFile& view, const ComposedFileEntry& entry) const {
  if (mShared) return view.OpenInContainer(mShared, mPath, mPassword, entry.offset, entry.storedLength);
  return view.OpenInContainer(mPath, mPassword, entry.offset, entry.storedLength);
}

bool TComposedFile::OpenEntry(TFile& file, std::u16string_view key, int index) {
  const ComposedFileEntry* entry = GetEntry(index);
  if (!entry) return false;
  if (gLogLevel >= 3) {
    const std::u16string keyText(key);
    PEL_LOG_DEBUG(u"Loading file '%s' from composed file '%s'.", keyText.c_str(), mPath.c_str());
  }
  bool opened = OpenView(file, *entry);
  // These are set even when the view did not open; the caller must go by the result. The view's
  // length is the stored one, so the source length travels as the entry word.
  file.SetFlags(static_cast<int>(entry->flags));
  file.SetEntryWord(static_cast<int>(entry->sourceLength));
  file.SetPath(key);
  return opened;
}

bool TComposedFile::ReadEntry(TMemoryFile& memory, std::u16string_view key, int index) {
  const ComposedFileEntry* entry = GetEntry(index);
  if (!entry) return false;
  // The same bounded view as OpenEntry: it never reads outside the entry.
  TFile view;
  if (!OpenView(view, *entry)) return false;

  // An entry that runs past the end of the file cannot be copied whole; say
  // so with an empty memory file instead of reserving what the file lacks.
  if (view.GetLength() < static_cast<int64_t>(entry->storedLength)) {
    memory.Free();
    return true;
  }
  // The memory file is reserved with a signed 32-bit size, so an entry of 2147483648 bytes or more
  // is refused before the cast could turn it negative.
  if (entry->storedLength > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ||
      !memory.Reserve(static_cast<int32_t>(entry->storedLength))) {
    std::u16string keyText(key);
    PEL_LOG_ERROR(u"Memory for memory file %s with length %d could not be reserved",
                  keyText.c_str(), static_cast<int32_t>(entry->storedLength));
    return false;
  }
  uint32_t got = 0;
  // Read may give fewer bytes than asked, so the copy goes on from what has arrived; zero bytes
  // ends it.
  while (got < entry->storedLength) {
    const uint32_t n = view.Read(memory.GetData() + got, entry->storedLength - got);
    if (n == 0) break;
    got += n;
  }
  if (got < entry->storedLength) memory.Free();
  return true;
}

bool TComposedFile::ExtractEntry(int index, std::u16string& outPath, std::u16string_view name,
                                 std::u16string_view extension) {
  const ComposedFileEntry* entry = GetEntry(index);
  if (!entry) return false;
  TFile view;
  if (!OpenView(view, *entry)) return false;
  view.SetFlags(static_cast<int>(entry->flags));
  // outPath is filled before the copy, so it may name a file even when the result is false.
  MakeTempPath(outPath, name, extension);
  return view.CopyToFile(outPath);
}
