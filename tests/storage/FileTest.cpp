/*
 * Exercises reading, seeking and writing through TFile, both on whole files and on views that
 * cover a byte range of a larger file, and the binary detection and version checks of TPedFile.
 * The view tests share a patterned 2000-byte file with a 10-byte view at offset 1000, and compare
 * what they read with the same bytes in memory. Positions and lengths of a view count from its own
 * start, not from that of the file. The remaining tests use stored fixtures or files they write to
 * a temporary folder.
 */
#include <string>

#include <gtest/gtest.h>

#include "StorageTestSupport.h"
#include "foundation/MemoryBuffer.h"
#include "storage/ComposedFile.h"
#include "storage/File.h"
#include "storage/MemoryFile.h"

using namespace storage_test;

namespace {
// Neighbouring bytes differ, and the i / 251 term keeps the pattern from repeating every 256
// bytes: byte 0 is 0, but byte 256 is (1792 + 1) & 0xFF = 1. A read from a wrong offset therefore
// shows up in a comparison.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

class FileView : public ::testing::Test {
 protected:
  void SetUp() override {
    mBytes = Pattern(2000);
    WriteWholeFile(mFolder / "container.bin", mBytes);
    // The view covers bytes 1000 to 1009 of the file, with 990 more after it, so a read that ran
    // past the view would return real bytes instead of stopping.
    ASSERT_TRUE(mView.OpenInContainer(mFolder.Wide("container.bin"), u"pw", 1000, 10));
  }
  TTempFolder mFolder;
  std::string mBytes;
  TFile mView;
};
}  // namespace

TEST_F(FileView, ReadsStopAtTheViewEnd) {
  char buffer[64];
  EXPECT_EQ(mView.GetLength(), 10);
  EXPECT_EQ(mView.Tell(), 0);
  ASSERT_EQ(mView.Read(buffer, 64), 10u);
  EXPECT_EQ(std::string(buffer, 10), mBytes.substr(1000, 10));
  EXPECT_EQ(mView.Read(buffer, 64), 0u);
  EXPECT_TRUE(mView.Eof());
  EXPECT_EQ(mView.GetPassword(), u"pw");
  EXPECT_EQ(mView.GetFileName(), mFolder.Wide("container.bin"));
}

TEST_F(FileView, SeekOrigins) {
  uint8_t byte = 0;
  // From End the offset counts backwards, so 3 gives position 10 - 3 = 7. Reading one byte moves
  // to 8, and -2 from there gives 6.
  ASSERT_TRUE(mView.Seek(3, ESeekOrigin::End));
  EXPECT_EQ(mView.Tell(), 7);
  ASSERT_TRUE(mView.ReadByte(byte));
  EXPECT_EQ(byte, static_cast<uint8_t>(mBytes[1007]));
  ASSERT_TRUE(mView.Seek(-2, ESeekOrigin::Current));
  EXPECT_EQ(mView.Tell(), 6);
  ASSERT_TRUE(mView.Seek(1, ESeekOrigin::Start));
  uint32_t word = 0;
  // Multi-byte reads take the most significant byte first. From position 1 the four bytes lead to
  // 5 and the next two to 7, where the checks below expect to stay.
  ASSERT_TRUE(mView.ReadU32BE(word));
  EXPECT_EQ(word, ReadBigEndianU32(mBytes.data() + 1001));
  uint16_t half = 0;
  ASSERT_TRUE(mView.ReadU16BE(half));
  EXPECT_EQ(half, (uint8_t(mBytes[1005]) << 8) | uint8_t(mBytes[1006]));
  // Unknown origins keep the position; the view never reaches before its start.
  ASSERT_TRUE(mView.Seek(100, static_cast<ESeekOrigin>(9)));
  EXPECT_EQ(mView.Tell(), 7);
  EXPECT_FALSE(mView.Seek(-1, ESeekOrigin::Start));
  // From position 7 this would land on -1, as would 11 back from the end of the 10 bytes. A
  // refused seek leaves the position alone.
  EXPECT_FALSE(mView.Seek(-8, ESeekOrigin::Current));
  EXPECT_FALSE(mView.Seek(11, ESeekOrigin::End));
  EXPECT_EQ(mView.Tell(), 7);
  // Past the end is allowed and reads nothing.
  ASSERT_TRUE(mView.Seek(50, ESeekOrigin::Start));
  EXPECT_EQ(mView.Read(&byte, 1), 0u);
  EXPECT_TRUE(mView.Eof());
}

TEST_F(FileView, ReadToBufferAndCopy) {
  TMemoryBuffer buffer;
  ASSERT_TRUE(mView.Seek(2, ESeekOrigin::Start));
  EXPECT_EQ(mView.ReadToBuffer(buffer, 3), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), 3), mBytes.substr(1002, 3));
  // A count of 0 means everything up to the view's end: 5 bytes remain after position 5. Each call
  // replaces what the buffer held, so the next one, made at the end, leaves it empty.
  EXPECT_EQ(mView.ReadToBuffer(buffer, 0), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), 5), mBytes.substr(1005, 5));
  EXPECT_EQ(mView.ReadToBuffer(buffer, 100), 0u);
  EXPECT_EQ(buffer.GetSize(), 0u);

  // The copy holds the whole view although the position is already at its end. A missing target
  // folder is not created, so the second copy fails.
  ASSERT_TRUE(mView.CopyToFile(mFolder.Wide("copy.bin")));
  EXPECT_EQ(ReadWholeFile(mFolder / "copy.bin"), mBytes.substr(1000, 10));
  EXPECT_FALSE(mView.CopyToFile(mFolder.Wide("missing-dir/copy.bin")));
}

TEST_F(FileView, ClosedFilesReadNothing) {
  // After Close the queries still give defined answers: position 0, at the end, and no bytes read.
  mView.Close();
  char buffer[4];
  EXPECT_EQ(mView.Read(buffer, 4), 0u);
  EXPECT_FALSE(mView.Seek(0, ESeekOrigin::Start));
  EXPECT_EQ(mView.Tell(), 0);
  EXPECT_TRUE(mView.Eof());
  EXPECT_FALSE(mView.IsOpened());
  EXPECT_FALSE(mView.CopyToFile(mFolder.Wide("never.bin")));
}

TEST_F(FileView, ViewLengthIsCutAtTheFileEnd) {
  TFile view;
  // The length becomes the smaller of the one asked for and what the file has left, here 2000 -
  // 1990 = 10. The requested length does not fit a signed 32-bit integer. A start beyond the end
  // still opens, with length 0.
  ASSERT_TRUE(view.OpenInContainer(mFolder.Wide("container.bin"), u"", 1990, 4000000000u));
  EXPECT_EQ(view.GetLength(), 10);
  ASSERT_TRUE(view.OpenInContainer(mFolder.Wide("container.bin"), u"", 3000, 10));
  EXPECT_EQ(view.GetLength(), 0);
  EXPECT_TRUE(view.Eof());
}

TEST(File, OpenReadWriteAndReuse) {
  TTempFolder folder;
  TFile file;
  EXPECT_FALSE(file.OpenRead(folder.Wide("missing.bin")));
  EXPECT_EQ(file.GetMode(), TFile::kClosed);
  // The name is kept even though the open failed.
  EXPECT_EQ(file.GetFileName(), folder.Wide("missing.bin"));

  ASSERT_TRUE(file.OpenWrite(folder.Wide("out.bin")));
  // A file open for writing reports -1 as its length; seeking to the end still works.
  EXPECT_EQ(file.GetLength(), -1);
  TMemoryBuffer buffer;
  buffer.AppendCString("0123456789");
  EXPECT_EQ(file.WriteBuffer(buffer, false), 10u);
  EXPECT_EQ(file.Tell(), 10);
  ASSERT_TRUE(file.Seek(0, ESeekOrigin::Start));
  // With true, the position is put back after the write; with false, as above, it moves on by the
  // bytes written.
  EXPECT_EQ(file.WriteBuffer(buffer, true), 10u);
  EXPECT_EQ(file.Tell(), 0);  // kept: the second copy overwrote the first
  ASSERT_TRUE(file.Seek(0, ESeekOrigin::End));  // the end of a file being written is its size
  EXPECT_EQ(file.Tell(), 10);
  ASSERT_TRUE(file.Seek(2, ESeekOrigin::Start));
  EXPECT_EQ(file.WriteBytes("ab", 2), 2u);
  file.Close();
  EXPECT_EQ(ReadWholeFile(folder / "out.bin"), "01ab456789");

  ASSERT_TRUE(file.OpenRead(folder.Wide("out.bin")));
  EXPECT_EQ(file.GetMode(), TFile::kReading);
  EXPECT_EQ(file.GetLength(), 10);
  // Writing to a file opened for reading is refused with a count of 0.
  EXPECT_EQ(file.WriteBytes("x", 1), 0u);
}

TEST(File, OpenByPath) {
  TLogCapture log;
  TFile file;
  // An empty path fails without a log line, and TryOpen gives it an error with an empty detail.
  EXPECT_FALSE(file.Open(u""));
  EXPECT_TRUE(log.Take().empty());
  const std::u16string missing = u"/no/such/dir/file.png";
  EXPECT_FALSE(file.Open(missing));
  EXPECT_EQ(log.Count("/no/such/dir/file.png could not be opened"), 1);  // once, where it is reported
  const TResult<void> result = file.TryOpen(missing);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.Error().Code(), EErrorCode::NotFound);
  EXPECT_EQ(result.Error().Detail(), u"/no/such/dir/file.png could not be opened");
  EXPECT_EQ(file.TryOpen(u"").Error().Detail(), u"");
  ASSERT_TRUE(file.Open(FixtureWide("three.0.src")));
  EXPECT_EQ(file.GetFlags(), 0);
  // GetPath returns the path with backslashes, so the expected value has its slashes converted
  // too.
  EXPECT_EQ(file.GetPath(), [] {
    std::u16string path = FixtureWide("three.0.src");
    for (char16_t& c : path) c = c == u'/' ? u'\\' : c;
    return path;
  }());
}

TEST(File, FlagAccessors) {
  TFile file;
  file.SetFlags(0x01 | 0x08);
  EXPECT_TRUE(file.IsCompressed());
  EXPECT_FALSE(file.IsEnciphered());
  EXPECT_TRUE(file.IsHeaderEnciphered());
  EXPECT_FALSE(file.IsChunked());
  // SetFlags replaces the earlier bits rather than adding to them, so 0x08 is gone again.
  file.SetFlags(0x02 | 0x10);
  EXPECT_TRUE(file.IsEnciphered());
  EXPECT_TRUE(file.IsChunked());
  EXPECT_FALSE(file.IsHeaderEnciphered());
  // Slashes become backslashes, and a doubled one shrinks to a single separator.
  file.SetPath(u"a//b/c.png");
  EXPECT_EQ(file.GetPath(), u"a\\b\\c.png");
}

TEST(PedFile, DetectBinary) {
  TPedFile binary;
  ASSERT_TRUE(binary.OpenRead(FixtureWide("binary.ped")));
  // Detection reads from the start and then goes back there, so the caller still gets the first
  // byte.
  binary.DetectBinary();
  EXPECT_TRUE(binary.IsBinary());
  EXPECT_EQ(binary.Tell(), 0);
  uint8_t first = 0;
  ASSERT_TRUE(binary.ReadByte(first));
  EXPECT_EQ(first, 'P');
  binary.DetectBinary();  // already known: nothing read, nothing moved
  EXPECT_EQ(binary.Tell(), 1);

  TPedFile shorter;
  ASSERT_TRUE(shorter.OpenRead(FixtureWide("pbi.ped")));
  shorter.DetectBinary();
  EXPECT_FALSE(shorter.IsBinary());
  EXPECT_EQ(shorter.Tell(), 0);

  // Inside a container the start is the entry's base offset.
  TComposedFile container;
  ASSERT_TRUE(container.Open(FixtureWide("three.pel"), u"pw", -1));
  TPedFile entry;
  ASSERT_TRUE(container.OpenEntry(entry, u"game.ped", 0));
  entry.DetectBinary();
  EXPECT_FALSE(entry.IsBinary());
  EXPECT_EQ(entry.Tell(), 0);
  char text[5] = {};
  ASSERT_EQ(entry.Read(text, 5), 5u);
  EXPECT_EQ(std::string(text, 5), "plain");
}

TEST(PedFile, VersionRange) {
  struct Case {
    int version;
    int first;
    int end;
    bool inRange;
  };
  // The range includes first and excludes end, and an end of -1 leaves it open: 149 lies in 100 to
  // 150, but 150 does not.
  const Case cases[] = {{100, 100, -1, true}, {199, 100, -1, true}, {99, 100, -1, false},
                        {149, 100, 150, true}, {150, 100, 150, false}, {-1, 0, -1, false}};
  for (const Case& c : cases) {
    TPedFile reading;
    // A file that is not open for writing is judged by the first number; with 7 instead, the rows
    // expected to be in range would fail.
    reading.SetVersions(c.version, 7);
    EXPECT_EQ(reading.IsVersionInRange(c.first, c.end), c.inRange) << c.version;
  }
  TTempFolder folder;
  TPedFile writing;
  ASSERT_TRUE(writing.OpenWrite(folder.Wide("w.ped")));
  // While writing, the second number counts: 160 lies in 150 to 170, whereas 50 would have matched
  // 40 to 60.
  writing.SetVersions(50, 160);
  EXPECT_TRUE(writing.IsVersionInRange(150, 170));
  EXPECT_FALSE(writing.IsVersionInRange(40, 60));
  writing.SetSavegame(1);
  EXPECT_TRUE(writing.IsSavegame());
}

TEST(File, TransformFileHeader) {
  TTempFolder folder;
  // The 1000-byte source of entry 1 of "flags" is stored with its first 300
  // bytes through the cipher: transforming the plain file must give exactly
  // the stored bytes the independent writer produced.
  TComposedFile container;
  ASSERT_TRUE(container.Open(FixtureWide("flags.pel"), u"pw", -1));
  // ReadEntry hands out the bytes as stored, with the cipher still on them, which makes them the
  // expected result of the first transformation. The second one must bring the source back, since
  // the same operation serves both directions.
  for (int index : {1, 2}) {
    SCOPED_TRACE(index);
    TMemoryFile stored;
    ASSERT_TRUE(container.ReadEntry(stored, u"x", index));
    const std::string source = ReadWholeFile(FixturePath("flags." + std::to_string(index) + ".src"));
    WriteWholeFile(folder / "movie.pv001", source);
    ASSERT_TRUE(TransformFileHeader(folder.Wide("movie.pv001"), u"pw"));
    EXPECT_EQ(ReadWholeFile(folder / "movie.pv001"),
              std::string(reinterpret_cast<char*>(stored.GetData()), stored.GetSize()));
    ASSERT_TRUE(TransformFileHeader(folder.Wide("movie.pv001"), u"pw"));
    EXPECT_EQ(ReadWholeFile(folder / "movie.pv001"), source);
  }
  WriteWholeFile(folder / "empty.pv001", "");
  // An empty file has no header to transform and counts as a failure, like a missing one.
  EXPECT_FALSE(TransformFileHeader(folder.Wide("empty.pv001"), u"pw"));
  EXPECT_FALSE(TransformFileHeader(folder.Wide("missing.pv001"), u"pw"));
}

TEST(File, ModificationTime) {
  EXPECT_GT(GetFileModificationTime(FixtureWide("three.pel")), 0);
  // A time of 0 stands for a file that cannot be found.
  EXPECT_EQ(GetFileModificationTime(u"/no/such/file"), 0);
}
