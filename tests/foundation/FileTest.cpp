/*
 * These tests drive wxFile against real files in a temporary directory that each test creates for
 * itself. Input is laid down with WriteBytes and output is checked with ReadBytes, both built on
 * standard streams, so an error in wxFile cannot hide behind itself. Tests that check written
 * content keep the wxFile in an inner scope or loop body, because its destructor has to close the
 * file before the bytes are read back.
 */
#include "foundation/File.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/FileSystem.h"
#include "tests/foundation/FileTestSupport.h"

namespace {

// Widens one char to one UTF-16 unit without decoding, so it is correct for ASCII text only.
std::u16string Utf16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

TEST(File, NeverOpenedAndMissingFileAreNotOpen) {
  TTestTempDir dir;
  wxFile never;
  EXPECT_FALSE(never.IsOpened());
  // A zero-byte read with a null buffer must return 0 on a file that was never opened, without
  // needing a handle.
  EXPECT_EQ(never.Read(nullptr, 0), 0u);

  wxFile file;
  EXPECT_FALSE(file.Open(dir.Wide("missing.bin"), EFileOpenMode::Read));
  EXPECT_FALSE(file.IsOpened());
  char byte;
  EXPECT_EQ(file.Read(&byte, 1), 0u);
  // A file that is not open reports its end, so a loop that reads until Eof stops at once after a
  // failed open.
  EXPECT_TRUE(file.Eof());
  // "rb" never creates the file.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.bin"));
}

TEST(File, SeekFromEndReadsTheLastBytes) {
  TTestTempDir dir;
  WriteBytes(dir / "ten.bin", "0123456789");
  wxFile file;
  ASSERT_TRUE(file.OpenForRead(dir.Wide("ten.bin")));
  // Four back from the end of ten bytes is position 6. The read asks for 8 bytes but only 4
  // remain, so the short count is the result and Eof turns true.
  EXPECT_TRUE(file.Seek(-4, ESeekOrigin::End));
  EXPECT_EQ(file.Tell(), 6);
  char buffer[8] = {};
  EXPECT_EQ(file.Read(buffer, 8), 4u);
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(file.Read(buffer, 8), 0u);

  // Seeking must also leave the end state reached above. Position 2 plus 3 is 5, and the byte
  // there is '5'.
  EXPECT_TRUE(file.Seek(2, ESeekOrigin::Start));
  EXPECT_TRUE(file.Seek(3, ESeekOrigin::Current));
  EXPECT_EQ(file.Read(buffer, 1), 1u);
  EXPECT_EQ(buffer[0], '5');
}

TEST(File, RefusedSeekIsReportedAndKeepsThePosition) {
  TTestTempDir dir;
  WriteBytes(dir / "ten.bin", "0123456789");
  wxFile file;
  ASSERT_TRUE(file.OpenForRead(dir.Wide("ten.bin")));
  ASSERT_TRUE(file.Seek(3, ESeekOrigin::Start));
  // Both targets lie before the start of the file: -1, and 10 - 20 = -10. The position set
  // earlier, 3, must survive both refusals.
  EXPECT_FALSE(file.Seek(-1, ESeekOrigin::Start));
  EXPECT_FALSE(file.Seek(-20, ESeekOrigin::End));
  EXPECT_EQ(file.Tell(), 3);

  wxFile closed;
  EXPECT_FALSE(closed.Seek(0, ESeekOrigin::Start));
}

TEST(File, LengthDoesNotMoveThePosition) {
  TTestTempDir dir;
  WriteBytes(dir / "ten.bin", "0123456789");
  wxFile file;
  ASSERT_TRUE(file.OpenForRead(dir.Wide("ten.bin")));
  ASSERT_TRUE(file.Seek(3, ESeekOrigin::Start));
  // Asked twice because a length found by seeking to the end would have to restore position 3 each
  // time.
  EXPECT_EQ(file.Length(), 10);
  EXPECT_EQ(file.Length(), 10);
  EXPECT_EQ(file.Tell(), 3);
}

TEST(File, EmptyFileIsAtEndRightAfterOpening) {
  TTestTempDir dir;
  WriteBytes(dir / "empty.bin", "");
  wxFile file;
  ASSERT_TRUE(file.OpenForRead(dir.Wide("empty.bin")));
  // Eof is true before a read was tried. The C library's feof would still be false here, since it
  // only reports a read that has already hit the end.
  EXPECT_TRUE(file.Eof());
  EXPECT_EQ(file.Length(), 0);
}

TEST(File, WriteModeCreatesAndEmpties) {
  TTestTempDir dir;
  {
    wxFile file;
    ASSERT_TRUE(file.Open(dir.Wide("new.txt"), EFileOpenMode::Write));
    EXPECT_EQ(file.Write("abc", 3), 3u);
  }
  EXPECT_EQ(ReadBytes(dir / "new.txt"), "abc");
  {
    wxFile file;
    // Opening for writing is enough to empty the file; nothing is written before the scope closes
    // it.
    ASSERT_TRUE(file.OpenWithMode(dir.Wide("new.txt"), u"wb"));
  }
  EXPECT_EQ(ReadBytes(dir / "new.txt"), "");
}

TEST(File, LastModeLetterDecides) {
  TTestTempDir dir;
  WriteBytes(dir / "f.txt", "keep");
  {
    // "r+b" and "wr" read only: nothing can be written, nothing is emptied.
    for (const char16_t* mode : {u"r+b", u"wr"}) {
      wxFile file;
      ASSERT_TRUE(file.OpenWithMode(dir.Wide("f.txt"), mode));
      EXPECT_EQ(file.Write("x", 1), 0u);
    }
  }
  EXPECT_EQ(ReadBytes(dir / "f.txt"), "keep");
  {
    wxFile file;
    // The last letter is w, so this opens for writing and drops the "keep" that the two modes
    // above left alone.
    ASSERT_TRUE(file.OpenWithMode(dir.Wide("f.txt"), u"rw"));
  }
  EXPECT_EQ(ReadBytes(dir / "f.txt"), "");
}

TEST(File, AppendModeCreatesAndAppends) {
  TTestTempDir dir;
  // The file is opened anew for each piece: the first pass creates it, the second must continue
  // after "one" rather than replace it.
  for (const char* piece : {"one", "two"}) {
    wxFile file;
    ASSERT_TRUE(file.OpenWithMode(dir.Wide("log.txt"), u"a"));
    EXPECT_EQ(file.WriteText(Utf16(piece)), 3u);
  }
  EXPECT_EQ(ReadBytes(dir / "log.txt"), "onetwo");
}

TEST(File, WriteLineAndWriteTextUseUtf8AndCrLf) {
  TTestTempDir dir;
  {
    wxFile file;
    ASSERT_TRUE(file.Open(dir.Wide("lines.txt"), EFileOpenMode::Write));
    EXPECT_EQ(file.WriteLine(u""), 2u);
    EXPECT_EQ(file.WriteLine(u"\u00e4b"), 5u);
    EXPECT_EQ(file.WriteText(u"\u20ac"), 3u);
    EXPECT_TRUE(file.Flush());
  }
  // The literal is split before the b because b is a hex digit and would otherwise be read as part
  // of the \xA4 escape.
  EXPECT_EQ(ReadBytes(dir / "lines.txt"), "\r\n\xC3\xA4" "b\r\n\xE2\x82\xAC");
}

TEST(File, DirectoryIsNoFile) {
  TTestTempDir dir;
  wxFile file;
  // POSIX allows a directory to be opened for reading, so the refusal needs a check beyond the
  // open call succeeding.
  EXPECT_FALSE(file.OpenForRead(dir.Wide()));
  EXPECT_FALSE(file.IsOpened());
}

TEST(File, ReopenAndCloseAreClean) {
  TTestTempDir dir;
  WriteBytes(dir / "a.txt", "A");
  WriteBytes(dir / "b.txt", "B");
  wxFile file;
  ASSERT_TRUE(file.OpenForRead(dir.Wide("a.txt")));
  // Opened again without Close: the second file replaces the first, and the read below must come
  // from b.txt.
  ASSERT_TRUE(file.OpenForRead(dir.Wide("b.txt")));
  char c = 0;
  EXPECT_EQ(file.Read(&c, 1), 1u);
  EXPECT_EQ(c, 'B');
  file.Close();
  EXPECT_FALSE(file.IsOpened());
  // A second Close on a closed file must do nothing.
  file.Close();
  EXPECT_FALSE(file.OpenForRead(dir.Wide("c.txt")));
  EXPECT_FALSE(file.IsOpened());
}

TEST(File, PositionsAndSizesBeyondFourGigabytes) {
  TTestTempDir dir;
  // 5 * 2^30 + 7 = 5368709127, too large for 32 bits. The int64_t operand matters, since shifting
  // a plain int 5 by 30 would overflow.
  const int64_t far = (int64_t{5} << 30) + 7;
  {
    wxFile file;
    ASSERT_TRUE(file.Open(dir.Wide("sparse.bin"), EFileOpenMode::Write));
    // Seeking past the end and writing one byte leaves a hole, so on file systems with sparse
    // files the test needs little disk space.
    ASSERT_TRUE(file.Seek(far, ESeekOrigin::Start));
    EXPECT_EQ(file.Tell(), far);
    EXPECT_EQ(file.Write("z", 1), 1u);
    EXPECT_EQ(file.Length(), far + 1);
  }
  wxFile file;
  ASSERT_TRUE(file.OpenForRead(dir.Wide("sparse.bin")));
  EXPECT_EQ(file.Length(), far + 1);
  ASSERT_TRUE(file.Seek(-1, ESeekOrigin::End));
  EXPECT_EQ(file.Tell(), far);
  char c = 0;
  EXPECT_EQ(file.Read(&c, 1), 1u);
  EXPECT_EQ(c, 'z');
  TFileStat st;
  ASSERT_TRUE(FileStat(dir.Wide("sparse.bin"), st));
  EXPECT_EQ(st.size, far + 1);
}

TEST(File, ReadFileToStringReturnsTheRawBytes) {
  TTestTempDir dir;
  // The length is passed because a string built from the bare literal would stop at the zero byte.
  WriteBytes(dir / "three.bin", std::string("a\0b", 3));
  WriteBytes(dir / "empty.bin", "");
  EXPECT_EQ(ReadFileToString(dir / "three.bin"), std::string("a\0b", 3));
  EXPECT_EQ(ReadFileToString(dir / "empty.bin"), "");
  // A missing file and a directory both give an empty string, so a caller cannot tell them from an
  // empty file by the result.
  EXPECT_EQ(ReadFileToString(dir / "missing.bin"), "");
  EXPECT_EQ(ReadFileToString(dir.Path()), "");
}

TEST(File, BackslashPathsReachTheDisk) {
  TTestTempDir dir;
  WriteBytes(dir / "sub/x.txt", "x");
  // On POSIX a backslash is an ordinary name character, so this finds sub/x.txt only if the
  // separator is converted first.
  std::u16string path = dir.Wide("sub\\x.txt");
  wxFile file;
  EXPECT_TRUE(file.OpenForRead(path));
  EXPECT_TRUE(wxFile::Exists(path));
}

}  // namespace
