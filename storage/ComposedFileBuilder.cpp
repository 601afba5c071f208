/*
 * Packs files and memory buffers into one container and hands out the text keys that name its
 * entries. Adding only records an entry and fixes its key from its index, so the order of adding
 * is the order in the file. The build writes an optional prefix, a zeroed directory, the data of
 * each entry, and then the real directory over the zeros, once offsets and sizes are known.
 * Pasting writes the final flags and lengths back into the entries, from which the directory is
 * made. Nothing here takes the container's lock, so building must not overlap with other use.
 */
#include "storage/ComposedFileBuilder.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "foundation/File.h"
#include "foundation/FileSystem.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "storage/ComposedFile.h"
#include "storage/ComposedFileFlags.h"
#include "storage/ComposedFileKey.h"
#include "storage/File.h"

namespace {
constexpr uint32_t kRecordBytes = 16;
constexpr uint32_t kHeaderBytes = 8;
constexpr uint32_t kDirectoryFrameBytes = 6;  // "HDR" + "END"
// A PNG starts with an 8-byte signature and the 4-byte length and type of its IHDR chunk; width
// and height follow as two 4-byte words, so the entry needs 24 bytes to hold them.
constexpr uint32_t kPictureHeaderStart = 16;
constexpr uint32_t kPictureHeaderBytes = 8;
constexpr int32_t kProgressStageEntries = 3;
constexpr uint32_t kCopyPiece = 8u * 1024u * 1024u;
// Directory offsets and lengths are 32-bit; an entry must end within them.
constexpr uint64_t kLargestContainerEnd = std::numeric_limits<uint32_t>::max();

// The engine's wide printf pads "-1" to "0-1"; keys need the C form "-01".
std::u16string AsciiFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::u16string AsciiFormat(const char* format, ...) {
  char text[64];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return FromUtf8(text);
}

void PutU32BE(uint8_t* out, uint32_t value) {
  out[0] = uint8_t(value >> 24);
  out[1] = uint8_t(value >> 16);
  out[2] = uint8_t(value >> 8);
  out[3] = uint8_t(value);
}

// Flags describe how the stored bytes were made, so a flag whose transform
// a paste does not apply must not reach the directory: a reader would undo
// something that never happened.
//  - Memory entries get compression and encipherment only.
//  - The companion file follows only entries stored as they are.
//  - The picture-header words are overwritten after the paste; in a
//    compressed or chunked entry that would break the stream, and in an
//    enciphered one the reader could not get the words back.
uint32_t StorableFlags(uint32_t flags, bool fromMemory, std::u16string_view name,
                       std::u16string_view container) {
  // This flag lets AddFile accept a file that does not exist yet; it says nothing about the stored
  // bytes.
  flags &= ~uint32_t(kEntryLengthFromFile);
  if (fromMemory) {
    const uint32_t dropped = flags & ~uint32_t(kEntryCompressed | kEntryEnciphered);
    if (dropped) {
      std::u16string nameText(name);
      PEL_LOG_WARNING(u"Flags 0x%x of '%s' are not applied to data in composed file '%s'.", dropped,
                      nameText.c_str(), std::u16string(container).c_str());
    }
    return flags & ~dropped;
  }
  if ((flags & kEntryTsvCompanion) && (flags & (kEntryCompressed | kEntryChunked)))
    flags &= ~uint32_t(kEntryTsvCompanion);
  if ((flags & kEntryPictureHeader) &&
      (flags & (kEntryCompressed | kEntryChunked | kEntryEnciphered | kEntryStartEnciphered))) {
    std::u16string nameText(name);
    PEL_LOG_WARNING(
        u"The picture header of '%s' is not transformed in composed file '%s': the entry is "
        u"compressed or enciphered.",
        nameText.c_str(), std::u16string(container).c_str());
    flags &= ~uint32_t(kEntryPictureHeader);
  }
  return flags;
}

// kTransformed also covers a source too short to change. An unreadable source costs the entry only
// its flag, while a failed write ends the build.
enum class PictureHeader { kTransformed, kSourceUnreadable, kWriteFailed };

// Overwrites the width and height words of the PNG just pasted at
// `entryStart` with their transform keyed by the source's base name, then
// returns to the end of the output.
PictureHeader TransformPastedPictureHeader(TFile& target, const std::u16string& source,
                                           int64_t entryStart, uint64_t entryBytes) {
  TFile png;
  if (!png.OpenRead(source)) {
    PEL_LOG_ERROR(u"Failed to read png file '%s'. Cannot encrypt header of png file in container.",
                  source.c_str());
    return PictureHeader::kSourceUnreadable;
  }
  uint32_t width = 0;
  uint32_t height = 0;
  // A source too short to have the words stays as it is (the readers leave
  // such a block alone too); writing them would run into the next entry.
  if (entryBytes < kPictureHeaderStart + kPictureHeaderBytes || !png.Seek(kPictureHeaderStart, ESeekOrigin::Start) ||
      !png.ReadU32BE(width) || !png.ReadU32BE(height))
    return PictureHeader::kTransformed;
  png.Close();
  TMemoryBuffer words;
  words.AppendU32BE(width).AppendU32BE(height);
  words.Encipher(GetFileBaseName(source));
  const int64_t end = target.Tell();
  bool written = target.Seek(entryStart + kPictureHeaderStart, ESeekOrigin::Start) &&
                 target.WriteBuffer(words, false) == kPictureHeaderBytes;
  // The seek comes first in the condition so that it runs even after a failed write; the next
  // entry must start at the old end.
  written = target.Seek(end, ESeekOrigin::Start) && written;
  return written ? PictureHeader::kTransformed : PictureHeader::kWriteFailed;
}

// Copies the prefix file to the start of the output; its size in `bytes`.
bool CopyPrefix(TFile& target, const std::u16string& prefixPath, uint64_t& bytes) {
  bytes = 0;
  TFile prefix;
  if (!prefix.OpenRead(prefixPath)) return false;
  TMemoryBuffer piece;
  while (!prefix.Eof()) {
    const uint64_t got = prefix.ReadToBuffer(piece, kCopyPiece);
    if (got == 0) break;
    if (target.WriteBuffer(piece, false) != got) return false;
    bytes += got;
  }
  return true;
}
}  // namespace

// ---- PathKeyMap ----

PathKeyMap::PathKeyMap(uint32_t bucketCount) : mBuckets(bucketCount == 0 ? 1 : bucketCount) {}

// Mixes one UTF-16 unit at a time. The multiplications are shift-and-add steps: 1025 is x + (x <<
// 10), 9 is x + (x << 3), 32769 is x + (x << 15). Overflow wraps in unsigned arithmetic and is
// part of the mix; an empty text gives 0.
uint32_t PathKeyMap::Hash(std::u16string_view text) {
  uint32_t hash = 0;
  for (char16_t unit : text) {
    hash += unit;
    hash *= 1025u;
    hash ^= hash >> 6;
  }
  hash *= 9u;
  hash ^= hash >> 11;
  hash *= 32769u;
  return hash;
}

const std::u16string* PathKeyMap::Find(std::u16string_view path) const {
  // The constructor makes at least one bucket, so the modulo has a nonzero divisor. The text is
  // compared exactly, unit by unit, and the returned key belongs to the table.
  const auto& chain = mBuckets[Hash(path) % mBuckets.size()];
  for (const Node& node : chain)
    if (node.path == path) return &node.key;
  return nullptr;
}

void PathKeyMap::Insert(std::u16string_view path, std::u16string_view key) {
  if (Find(path)) return;
  mBuckets[Hash(path) % mBuckets.size()].push_back(Node{std::u16string(path), std::u16string(key)});
  ++mCount;
}

// ---- BuildProgressEvent ----

std::unique_ptr<Event> BuildProgressEvent::Clone() const {
  // Copied member by member: a field added to the event must be added here too, or a clone loses
  // it.
  auto copy = std::make_unique<BuildProgressEvent>();
  copy->type = static_cast<int32_t>(EventType::OtherButton);
  copy->stage = stage;
  copy->text = text;
  for (int i = 0; i < 4; ++i) copy->values[i] = values[i];
  for (int i = 0; i < 5; ++i) copy->totals[i] = totals[i];
  return copy;
}

// ---- Part names ----

std::u16string GetPartExtension(const TComposedFile& container) {
  // Scenes with number 2 give "ps002", with a negative number plain "ps"; 0 counts as a number and
  // gives "ps000". For a kind without a case the text is empty, and GetBuildPath then keeps the
  // path's own extension.
  const char* base = nullptr;
  bool numbered = true;
  switch (container.GetKind()) {
    case kComposedMain: base = "pel"; numbered = false; break;
    case kComposedScenes: base = "ps"; break;
    case kComposedCharacters: base = "pc"; break;
    case kComposedMovies: base = "pv"; break;
    case kComposedInterfaces: base = "pi"; break;
    case kComposedGameFiles: base = "po"; numbered = false; break;
    default: return std::u16string();
  }
  if (numbered && container.GetNumber() >= 0)
    return AsciiFormat("%s%03d", base, static_cast<int>(container.GetNumber()));
  return FromUtf8(base);
}

std::u16string GetBuildPath(const TComposedFile& container, std::u16string_view path) {
  std::u16string target;
  AssignNormalizedPath(target, path);
  const std::u16string extension = GetPartExtension(container);
  if (!extension.empty()) SetFileExtension(target, extension);
  return target;
}

bool AddComposedFilePath(const TComposedFile& container, std::u16string_view path,
                         std::vector<std::u16string>& paths) {
  if (GetFileBaseName(path).empty()) {
    std::u16string text(path);
    PEL_LOG_WARNING(u"Invalid file path '%s'. Composed file was not added.", text.c_str());
    return false;
  }
  // The same name BuildTo writes, so the list names the real files.
  paths.push_back(GetBuildPath(container, path));
  return true;
}

// ---- TComposedFile: building ----

void TComposedFile::ResetForBuild(int32_t number, int32_t kind, bool writeDirectory) {
  mEntries.clear();
  mNumber = number;
  mKind = kind;
  mWriteDirectory = writeDirectory;
}

void TComposedFile::ResetNumbered(int32_t number, std::u16string_view path, bool writeDirectory,
                                  bool whole) {
  mEntries.clear();
  mPath = path;
  mNumber = number;
  mWriteDirectory = writeDirectory;
  mKind = whole ? kComposedNumberedWhole : kComposedNumberedEntry;
}

std::u16string& TComposedFile::MakeKey(std::u16string& key, std::u16string_view extension,
                                       int index) const {
  key = std::u16string(extension) +
        AsciiFormat("#%c#%03d#%05d#", static_cast<char>(ComposedFileKindLetter(mKind)),
                    static_cast<int>(mNumber), index);
  return key;
}

std::u16string TComposedFile::EntryKey(std::u16string_view name, int index) const {
  // Every form puts the real extension first, so the key is the name with
  // the key text appended; this also holds for a name without an extension.
  std::u16string key;
  AssignNormalizedPath(key, name);
  // For number 12 and index 3 the three forms end in "#012#m00000#", "#012#000003#" and, for a
  // kind with letter g, "#g#012#00003#". The first leaves the index out, since the key stands for
  // the whole container. Widths are minimums: a longer number makes the field wider and is not
  // cut.
  const int number = static_cast<int>(mNumber);
  if (mKind == kComposedNumberedWhole)
    key += AsciiFormat("#%03d#m00000#", number);
  else if (mKind == kComposedNumberedEntry)
    key += AsciiFormat("#%03d#%06d#", number, index);
  else
    key += AsciiFormat("#%c#%03d#%05d#", static_cast<char>(ComposedFileKindLetter(mKind)), number,
                       index);
  return key;
}

bool TComposedFile::AddBuffer(TMemoryBuffer& buffer, std::u16string_view name, std::u16string& key,
                              uint32_t flags) {
  ComposedFileEntry entry;
  entry.name = name;
  entry.data = &buffer;
  // Cut to the 32-bit limit so that a huge buffer does not wrap to a small length; BuildTo
  // replaces this value with the size really pasted.
  entry.storedLength = static_cast<uint32_t>(std::min<uint64_t>(buffer.GetSize(), kLargestContainerEnd));
  entry.flags = flags;
  // Taken before the entry is added, when the count equals the new entry's index.
  key = EntryKey(name, static_cast<int>(mEntries.size()));
  mEntries.push_back(entry);
  return true;
}

bool TComposedFile::AddFile(std::u16string_view path, std::u16string& key, PathKeyMap& table,
                            uint32_t flags) {
  // Looked up and later inserted under the caller's spelling, before normalising. A hit returns
  // the first key and ignores the flags of this call.
  if (const std::u16string* known = table.Find(path)) {
    AssignNormalizedPath(key, *known);
    return true;
  }
  if (path.empty()) return false;
  std::u16string normalized;
  AssignNormalizedPath(normalized, path);
  if (GetFileBaseName(normalized).empty() ||
      !(FileExists(normalized) || (flags & kEntryLengthFromFile))) {
    std::u16string text(path);
    PEL_LOG_WARNING(u"Failed to load file '%s'. File was not added.", text.c_str());
    return false;
  }
  TFileStat status;
  FileStat(normalized, status);
  uint64_t length = static_cast<uint64_t>(status.size);
  // The companion is the path with ".tsv" appended. With 100 bytes in the file and 20 in the
  // companion the length is 100 + 1 + 20 = 121.
  if (flags & kEntryTsvCompanion) {
    TFileStat companion;
    FileStat(normalized + u".tsv", companion);
    length += 1 + static_cast<uint64_t>(companion.size);
  }
  ComposedFileEntry entry;
  entry.name = path;
  entry.storedLength = static_cast<uint32_t>(std::min(length, kLargestContainerEnd));
  entry.flags = flags;
  key = EntryKey(path, static_cast<int>(mEntries.size()));
  mEntries.push_back(entry);
  table.Insert(path, key);
  return true;
}

bool TComposedFile::Build(std::u16string_view password, wxFile* log, EventHandler* progress) {
  const std::u16string path = mPath;
  return BuildTo(path, password, log, progress);
}

bool TComposedFile::BuildTo(std::u16string_view path, std::u16string_view password, wxFile* log,
                            EventHandler* progress) {
  const std::u16string target = GetBuildPath(*this, path);
  if (!GetPathDirectory(target).empty() && !PathDirExists(target)) CreatePathDirectory(target);
  if (log) {
    log->WriteLine(FormatString(u"Container '%s'", target.c_str()));
    log->WriteLine(std::u16string(79, u'-'));
  }

  // Written beside the target and renamed over it once complete.
  const std::u16string temporary = target + u".tmp";
  TFile file;
  if (!file.OpenWrite(temporary)) {
    PEL_LOG_ERROR(u"Failed to create the composed file '%s'.", temporary.c_str());
    file.Close();
    return false;
  }
  // Errors from here up to the flush leave through this: the partial file is closed, then removed,
  // and an existing target stays untouched.
  auto fail = [&]() {
    file.Close();
    RemoveFile(temporary);
    return false;
  };

  uint64_t prefixBytes = 0;
  // A prefix path without a file is passed over; prefixBytes then stays 0 and no trailer is
  // written.
  if (!mPrefixPath.empty() && FileExists(mPrefixPath)) {
    if (!CopyPrefix(file, mPrefixPath, prefixBytes)) {
      PEL_LOG_ERROR(u"Failed to copy '%s' into composed file '%s'.", mPrefixPath.c_str(),
                    target.c_str());
      return fail();
    }
  }

  const uint32_t count = static_cast<uint32_t>(mEntries.size());
  if (mWriteDirectory && count > kMaxComposedFileEntries) {
    PEL_LOG_ERROR(u"The composed file '%s' cannot hold %u files.", target.c_str(), count);
    return fail();
  }
  const uint32_t blockBytes = kRecordBytes * count + kDirectoryFrameBytes;
  // The directory goes right after "PEL3" and the count: with a prefix of 1000 bytes it starts at
  // 1008, and 2 entries make it 38 bytes, so data begins at 1046.
  const int64_t placeholder = static_cast<int64_t>(prefixBytes) + kHeaderBytes;
  if (mWriteDirectory) {
    TMemoryBuffer header;
    // Magic and count are written plain; only the block behind them is enciphered, since a reader
    // needs the count to know the block's size.
    header.AppendBytes("PEL3", 4).AppendU32BE(count);
    header.Reserve(header.GetSize() + blockBytes);
    for (uint32_t i = 0; i < blockBytes; ++i) header.AppendByte(0);
    if (file.WriteBuffer(header, false) != header.GetSize()) {
      PEL_LOG_ERROR(u"Failed to write the header of composed file '%s'.", target.c_str());
      return fail();
    }
  }

  uint64_t dataBytes = 0;
  for (uint32_t i = 0; i < count; ++i) {
    ComposedFileEntry& entry = mEntries[i];
    const bool fromMemory = entry.data != nullptr;
    // The sizes come from what the paste actually read and wrote (a flag
    // 0x20 length included), so a source that changed since it was added
    // cannot make the directory disagree with the data.
    uint64_t sourceBytes = 0;
    const uint32_t flags = StorableFlags(entry.flags, fromMemory, entry.name, target);
    if (log) log->WriteLine(entry.name);

    const int64_t entryStart = file.Tell();
    uint64_t stored = 0;
    if (fromMemory) {
      sourceBytes = entry.data->GetSize();
      if (!file.PasteData(*entry.data, password, static_cast<int>(flags), stored)) {
        PEL_LOG_ERROR(u"Failed to paste data for '%s' into composed file '%s'.", entry.name.c_str(),
                      target.c_str());
        return fail();
      }
    } else {
      if (!file.PasteFile(entry.name, password, static_cast<int>(flags), stored, &sourceBytes)) {
        PEL_LOG_ERROR(u"Failed to paste file '%s' into composed file '%s'.", entry.name.c_str(),
                      target.c_str());
        return fail();
      }
    }
    // Starts as the flags the paste was given and loses the picture flag when the source could not
    // be read again, because the header words then stay plain.
    uint32_t storedFlags = flags;
    if (flags & kEntryPictureHeader) {
      switch (TransformPastedPictureHeader(file, entry.name, entryStart, stored)) {
        case PictureHeader::kTransformed: break;
        case PictureHeader::kSourceUnreadable: storedFlags &= ~uint32_t(kEntryPictureHeader); break;
        case PictureHeader::kWriteFailed:
          PEL_LOG_ERROR(u"Failed to paste file '%s' into composed file '%s'.", entry.name.c_str(),
                        target.c_str());
          return fail();
      }
    }
    // Checked before the casts below can cut a value. The end is the absolute one, so the prefix
    // counts against the limit too.
    if (static_cast<uint64_t>(entryStart) + stored > kLargestContainerEnd ||
        sourceBytes > kLargestContainerEnd) {
      PEL_LOG_ERROR(u"The composed file '%s' grows beyond 4 GiB with '%s'.", target.c_str(),
                    entry.name.c_str());
      return fail();
    }
    // Counted from the data area: entries of 100 and 50 stored bytes get offsets 0 and 100.
    // Reading adds the 46 bytes before the data of a two-entry container, giving 46 and 146.
    entry.offset = static_cast<uint32_t>(dataBytes);
    entry.storedLength = static_cast<uint32_t>(stored);
    entry.sourceLength = static_cast<uint32_t>(sourceBytes);
    // The entry keeps the reduced flags, so building the same entries again starts from them.
    entry.flags = storedFlags;
    dataBytes += stored;

    if (progress) {
      BuildProgressEvent event;
      event.stage = kProgressStageEntries;
      event.values[2] = static_cast<int32_t>(i);
      PostEvent(progress, &event);
    }
  }

  if (mWriteDirectory) {
    TMemoryBuffer block;
    block.Reserve(blockBytes);
    block.AppendBytes("HDR", 3);
    for (const ComposedFileEntry& entry : mEntries) {
      block.AppendU32BE(entry.offset)
          .AppendU32BE(entry.storedLength)
          .AppendU32BE(entry.sourceLength)
          .AppendU32BE(entry.flags);
    }
    block.AppendBytes("END", 3);
    // The frame is enciphered with the records, so that reading can test the password by it.
    // HasFailed catches a failed append in the unchecked chain above.
    if (block.HasFailed() || !block.Encipher(password)) {
      PEL_LOG_ERROR(u"Failed to encrypt header for composed file '%s'.", target.c_str());
      return fail();
    }
    const int64_t end = file.Tell();
    // The block must be exactly as long as the zeros it replaces, or it would run into the first
    // entry. The position then returns to the end for the trailer.
    if (!file.Seek(placeholder, ESeekOrigin::Start) || file.WriteBuffer(block, false) != block.GetSize() ||
        !file.Seek(end, ESeekOrigin::Start)) {
      PEL_LOG_ERROR(u"Failed to write the directory of composed file '%s'.", target.c_str());
      return fail();
    }
  }
  // The last 7 bytes hold the prefix length and "COM", so the prefix can be measured from the end
  // of the file: 1000 bytes give 00 00 03 E8 before the letters.
  if (prefixBytes > 0) {
    uint8_t trailer[7];
    PutU32BE(trailer, static_cast<uint32_t>(prefixBytes));
    trailer[4] = 'C';
    trailer[5] = 'O';
    trailer[6] = 'M';
    if (file.WriteBytes(trailer, sizeof trailer) != sizeof trailer) return fail();
  }

  // Buffered bytes can still fail to reach the disk, so the flush is tested before the old target
  // is replaced.
  const bool flushed = file.GetRawFile().Flush();
  file.Close();
  if (!flushed) {
    PEL_LOG_ERROR(u"Failed to write composed file '%s'.", target.c_str());
    RemoveFile(temporary);
    return false;
  }
  if (!RenameFile(temporary, target)) {
    RemoveFile(temporary);
    return false;
  }
  if (log) log->WriteLine(std::u16string(80, u'-'));
  return true;
}
