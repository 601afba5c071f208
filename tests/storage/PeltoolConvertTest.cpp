// peltool convert, run as a separate program over the hand-written fixture
// project: saved in the binary form and as XML, each dumps like the original.
#include <string>

#include <gtest/gtest.h>

#include "StorageTestSupport.h"

using namespace storage_test;

namespace {

std::string Fixture() { return std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/small_project.ped"; }

std::string Dump(const std::string& path) {
  std::string out, err;
  EXPECT_EQ(RunCommand(Peltool("dump " + Quoted(path)), out, err), 0) << err;
  return out;
}

TEST(PeltoolConvert, BinaryAndXmlCopiesDumpLikeTheOriginal) {
  TTempFolder folder;
  const std::string original = Dump(Fixture());
  ASSERT_NE(original.find("<PellucineAdventure "), std::string::npos);
  for (const char* name : {"copy.peb", "copy.ped"}) {
    SCOPED_TRACE(name);
    std::string out, err;
    ASSERT_EQ(RunCommand(Peltool("convert " + Quoted(Fixture()) + " " + Quoted(folder / name)), out, err), 0)
        << err;
    const std::string saved = ReadWholeFile(folder / name);
    EXPECT_EQ(saved.substr(0, 4), std::string(name) == "copy.peb" ? "PBIN" : "<?xm");
    EXPECT_EQ(Dump(folder / name), original);
  }
  // Binary to binary, over the existing copy: the old one becomes the backup.
  std::string out, err;
  ASSERT_EQ(RunCommand(Peltool("convert " + Quoted(folder / "copy.peb") + " " + Quoted(folder / "copy.peb")), out,
                       err),
            0)
      << err;
  EXPECT_EQ(ReadWholeFile(folder / "copy.peb.bak").substr(0, 4), "PBIN");
  EXPECT_EQ(Dump(folder / "copy.peb"), original);
}

TEST(PeltoolConvert, UsageAndUnreadableInput) {
  TTempFolder folder;
  std::string out, err;
  EXPECT_EQ(RunCommand(Peltool("convert onlyone"), out, err), 2);
  EXPECT_NE(err.find("usage"), std::string::npos);
  WriteWholeFile(folder / "bad.peb", std::string("PBIN\0\0\0\0\x10\0\0\0\x10\0\0\0", 16));
  EXPECT_EQ(RunCommand(Peltool("convert " + Quoted(folder / "bad.peb") + " " + Quoted(folder / "out.ped")), out, err),
            1);
  EXPECT_FALSE(std::filesystem::exists(folder / "out.ped"));
}

}  // namespace
