// The container commands of peltool, run as a separate program on the
// fixtures of the independent writer.
#include <string>

#include <gtest/gtest.h>

#include "StorageTestSupport.h"

using namespace storage_test;

namespace {
}  // namespace

TEST(PeltoolContainers, ListShowsAbsoluteOffsets) {
  const size_t size = ReadWholeFile(FixturePath("three.pel")).size();
  const size_t src0 = ReadWholeFile(FixturePath("three.0.src")).size();
  const size_t src1 = ReadWholeFile(FixturePath("three.1.src")).size();
  const size_t src2 = ReadWholeFile(FixturePath("three.2.src")).size();
  // Entries 0 and 2 are stored at their source size; entry 1 (compressed)
  // takes the rest of the file.
  const size_t start = 16 * 3 + 14;
  // The data starts at byte 62: 16 bytes for each of the three entries plus 14, the size of a
  // container without entries. Taking the start and the two known sizes from the file size leaves
  // the compressed size of entry 1.
  const size_t stored1 = size - start - src0 - src2;
  // Each line holds the index, offset, stored size, source size and flags. Offsets count from the
  // start of the file, so entry 1 begins at 62 plus the size of entry 0.
  const std::string expected = "0 " + std::to_string(start) + " " + std::to_string(src0) + " " +
                               std::to_string(src0) + " 0x00\n" + "1 " +
                               std::to_string(start + src0) + " " + std::to_string(stored1) + " " +
                               std::to_string(src1) + " 0x01\n" + "2 " +
                               std::to_string(start + src0 + stored1) + " " +
                               std::to_string(src2) + " " + std::to_string(src2) + " 0x02\n" +
                               "3 entries\n";
  std::string out, err;
  ASSERT_EQ(RunCommand(Peltool("list " + Quoted(FixturePath("three.pel")) + " --password pw"), out,
                       err),
            0)
      << err;
  EXPECT_EQ(out, expected);

  // A container without entries can be listed without a password.
  ASSERT_EQ(RunCommand(Peltool("list " + Quoted(FixturePath("empty.pel"))), out, err), 0) << err;
  EXPECT_EQ(out, "0 entries\n");
}

TEST(PeltoolContainers, ExtractGivesBackEverySource) {
  struct Case {
    const char* container;
    int count;
  };
  for (Case c : {Case{"three", 3}, Case{"flags", 7}}) {
    for (int i = 0; i < c.count; ++i) {
      const std::string src = std::string(c.container) + "." + std::to_string(i) + ".src";
      SCOPED_TRACE(src);
      std::string out, err;
      // The name is passed for every entry, although only one with a transformed picture header
      // depends on it, such as entry 3 of flags.pel.
      const std::string command = "extract " + Quoted(FixturePath(std::string(c.container) + ".pel")) +
                                  " " + std::to_string(i) + " --password pw --name pic.png";
      ASSERT_EQ(RunCommand(Peltool(command), out, err), 0) << err;
      // The entry itself is the whole standard output, so any extra message or newline there would
      // break the comparison.
      EXPECT_EQ(out, ReadWholeFile(FixturePath(src)));
    }
  }
}

TEST(PeltoolContainers, FailuresGoToStandardErrorWithoutThePassword) {
  struct Case {
    std::string args;
    int exitCode;
    const char* message;
  };
  const std::string three = Quoted(FixturePath("three.pel"));
  // Exit code 1 stands for a command that was understood but failed, 2 for arguments that do not
  // parse, such as the index x. Entry 3 is the first index out of range, as three.pel holds 0 to
  // 2.
  const Case cases[] = {
      {"list " + three + " --password Sekrit-Word", 1, "Invalid header."},
      {"extract " + three + " 0 --password Sekrit-Word", 1, "Invalid header."},
      {"list " + Quoted(FixturePath("short5.pel")), 1, "is not a composed file."},
      {"list " + Quoted(FixtureFolder() + "/missing.pel") + " --password Sekrit-Word", 1,
       "Could not open."},
      {"extract " + three + " 3 --password pw", 1, "has no entry 3"},
      // The picture header is keyed with the file name.
      {"extract " + Quoted(FixturePath("flags.pel")) + " 3 --password pw", 1, "--name"},
      {"extract " + three + " x --password pw", 2, "usage"},
      {"list", 2, "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string out, err;
    EXPECT_EQ(RunCommand(Peltool(c.args), out, err), c.exitCode);
    // Standard output stays empty on failure, so a caller that redirects an extract never takes an
    // error text for data.
    EXPECT_TRUE(out.empty()) << out;
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    // This has effect in the rows that pass Sekrit-Word. It searches for the first part only, so a
    // shortened echo of the password would be found too.
    EXPECT_EQ(err.find("Sekrit"), std::string::npos) << err;
  }
}
