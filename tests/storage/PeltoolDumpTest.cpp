// peltool dump, run as a separate program over the hand-written fixture
// project: table counts, the reader and the writer agreeing on a round trip,
// and the same project as a chunked, enciphered entry of a package.
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StorageTestSupport.h"

using namespace storage_test;

namespace {

std::string SmallProject() { return std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/small_project.ped"; }

// A newline at the end adds no empty line, so "a\nb\n" gives two lines, but empty lines in between
// are kept and counted.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(PeltoolDump, CountsOnePerTableInRegistrationOrder) {
  std::string out, err;
  ASSERT_EQ(RunCommand(Peltool("dump " + Quoted(SmallProject()) + " --counts"), out, err), 0) << err;
  const std::vector<std::string> lines = Lines(out);
  // This has to stop the test on a mismatch, because the fixed indexes below would otherwise read
  // past the end of the vector.
  ASSERT_EQ(lines.size(), 44u) << out;
  // The registry builds Loadings first.
  EXPECT_EQ(lines[0], "Loadings 1");
  EXPECT_EQ(lines[1], "Characters 1");
  EXPECT_EQ(lines[5], "Scenes 2");
  EXPECT_EQ(lines[7], "Objects 3");
  // The timing lines belong on standard error. On standard output they would add to the 44 lines
  // counted above.
  EXPECT_NE(err.find("SetupParents finished. Needed time: "), std::string::npos) << err;
  EXPECT_NE(err.find("SortLinks finished. Needed time: "), std::string::npos) << err;
}

TEST(PeltoolDump, CountsFailWhenTheOutputCannotBeWritten) {
  // A full disk must not pass for a written listing.
  const std::string line = Peltool("dump " + Quoted(SmallProject()) + " --counts") + " >/dev/full 2>/dev/null";
  // Writes to /dev/full fail with a "no space" error. For buffered output that may only show at
  // the flush, so the exit code has to take the flush into account.
  const int status = std::system(line.c_str());
  // std::system returns a wait status, not an exit code. Without this check, a run killed by a
  // signal could be mistaken for a reported failure.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
}

TEST(PeltoolDump, DumpReadBackDumpsTheSameText) {
  TTempFolder folder;
  std::string first, second, err;
  ASSERT_EQ(RunCommand(Peltool("dump " + Quoted(SmallProject())), first, err), 0) << err;
  // These two checks make sure there is real content, since two empty dumps would also be equal.
  ASSERT_NE(first.find("<PellucineAdventure "), std::string::npos);
  ASSERT_NE(first.find("GameGameName=\"Small Fixture\""), std::string::npos);
  // The dump is itself a loadable project. Saving it and dumping it again shows that nothing the
  // writer puts out is lost or changed by the reader.
  WriteWholeFile(folder / "dumped.ped", first);
  ASSERT_EQ(RunCommand(Peltool("dump " + Quoted(folder / "dumped.ped")), second, err), 0) << err;
  EXPECT_EQ(first, second);
}

TEST(PeltoolDump, ChunkedEncipheredPackageEntryDumpsLikeThePlainFile) {
  TTempFolder folder;
  std::string plain, key, packed, err;
  ASSERT_EQ(RunCommand(Peltool("dump " + Quoted(SmallProject())), plain, err), 0) << err;
  // Flags 0x12: chunked and enciphered.
  ASSERT_EQ(RunCommand(Peltool("pack " + Quoted(folder / "game.pel") + " --password s3cret " +
                               Quoted(SmallProject() + ":12")),
                       key, err),
            0)
      << err;
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  // Pack prints the key of the entry followed by a line end, which was stripped so that the key
  // can serve as an argument. An empty key here means that pack printed none.
  ASSERT_FALSE(key.empty());
  ASSERT_EQ(RunCommand(Peltool("dump " + Quoted(key) + " --package " + Quoted(folder / "game.pel") +
                               " --password s3cret"),
                       packed, err),
            0)
      << err;
  EXPECT_EQ(plain, packed);
  // This looks at the error text of the dump just run, so it must come before the next run reuses
  // err.
  EXPECT_EQ(err.find("s3cret"), std::string::npos);
  // The wrong password does not give a project.
  EXPECT_NE(RunCommand(Peltool("dump " + Quoted(key) + " --package " + Quoted(folder / "game.pel") +
                               " --password wrong"),
                       packed, err),
            0);
}

TEST(PeltoolDump, UsageAndMissingFile) {
  std::string out, err;
  // A missing argument gives exit code 2 and the usage text, while a project that cannot be opened
  // gives 1.
  EXPECT_EQ(RunCommand(Peltool("dump"), out, err), 2);
  EXPECT_NE(err.find("usage: peltool dump PROJECT"), std::string::npos) << err;
  EXPECT_EQ(RunCommand(Peltool("dump /nonexistent/none.ped"), out, err), 1);
  EXPECT_TRUE(out.empty());
}

}  // namespace
