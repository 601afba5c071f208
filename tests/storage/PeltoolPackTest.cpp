// peltool pack, run as a separate program: its containers against the
// independent Python writer, and round trips through peltool extract.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StorageTestSupport.h"
#include "foundation/Hash.h"

using namespace storage_test;

namespace {

// Comparing digests keeps a failure readable: it prints two short strings instead of up to 300000
// bytes.
std::string Sha1Of(const std::string& bytes) {
  return Sha1::HexOf(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The same size and seed give the same bytes on every run. Blocks of 512 bytes alternate, one of
// noise and then two of text: 0 to 511 is noise, 512 to 1535 text, 1536 to 2047 noise again.
std::string Mixed(size_t size, int seed) {
  std::string bytes(size, '\0');
  uint32_t x = 2463534242u + uint32_t(seed);
  for (size_t i = 0; i < size; ++i) {
    // Runs of text with noisy stretches, so that compression does something
    // but not everything.
    if ((i / 512) % 3 == 0) {
      // This is a xorshift step. It would stay at zero forever if x were ever zero, which the
      // start value and the small seeds used here avoid.
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      bytes[i] = char(x);
    } else {
      // The sentence is 44 characters long with its newline, so the index never reaches the
      // terminating zero.
      bytes[i] = "the quick brown fox jumps over the lazy dog\n"[i % 44];
    }
  }
  return bytes;
}

// Both writers get their arguments from here, so they see the same files and flags. The password
// is not quoted and must be a plain word for the shell.
std::string Arguments(const std::string& password, const std::vector<std::string>& files) {
  std::string arguments = password.empty() ? "" : " --password " + password;
  for (const std::string& file : files) arguments += " " + Quoted(file);
  return arguments;
}

// A failed ASSERT in a helper leaves only that helper, so the test goes on with whatever mKeys and
// the folder hold by then.
class PeltoolPack : public ::testing::Test {
 protected:
  // Runs in the folder, so the paths stay relative; the keys in mKeys.
  void PackOurs(const std::string& out, const std::string& password,
                const std::vector<std::string>& files) {
    std::string err;
    ASSERT_EQ(RunCommand(mCd + Peltool("pack " + out + Arguments(password, files)), mKeys, err), 0)
        << err;
    // An empty string is found in every text, so without this condition a run without a password
    // would always fail.
    if (!password.empty()) {
      EXPECT_EQ(err.find(password), std::string::npos) << err;
    }
  }
  // One run of the Python writer for several containers (its start is slow).
  void PackTheirs(const std::string& groups) {
    std::string out, err;
    const std::string python = Quoted(PEL_PYTHON) + " " +
                               Quoted(std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/make_pel3.py");
    ASSERT_EQ(RunCommand(mCd + python + groups, out, err), 0) << err;
  }
  // The name must be the file name used when packing, because a transformed picture header is
  // keyed with it. EXPECT is used because ASSERT cannot return from a function that yields a
  // string.
  std::string Extract(int index, const std::string& password, const std::string& name) {
    std::string out, err;
    EXPECT_EQ(RunCommand(Peltool("extract " + Quoted(mFolder / "ours.pel") + " " +
                                 std::to_string(index) + " --password " + password + " --name " +
                                 name),
                         out, err),
              0)
        << err;
    return out;
  }
  TTempFolder mFolder;
  // This is built from mFolder and so must be declared after it, as members are initialised in the
  // order of their declaration.
  const std::string mCd = "cd " + Quoted(mFolder.Path()) + " && ";
  std::string mKeys;
};
}  // namespace

TEST_F(PeltoolPack, NoFileIsTheEmptyContainer) {
  PackOurs("ours.pel", "", {});
  EXPECT_EQ(mKeys, "");
  EXPECT_EQ(ReadWholeFile(mFolder / "ours.pel"), ReadWholeFile(FixturePath("empty.pel")));
  EXPECT_EQ(ReadWholeFile(mFolder / "ours.pel").size(), 14u);
}

TEST_F(PeltoolPack, SameBytesAsTheIndependentWriter) {
  WriteWholeFile(mFolder / "a.txt", Mixed(3000, 1));
  WriteWholeFile(mFolder / "b.bin", Mixed(1000, 2));
  WriteWholeFile(mFolder / "d.txt", Mixed(700, 3));
  for (const char* lua : {"c.lua", "c1.lua", "c2.lua"}) {
    WriteWholeFile(mFolder / lua, "print('c')\n");
    WriteWholeFile(mFolder / (std::string(lua) + ".tsv"), "k\tv\r\n");
  }
  for (const char* png : {"pic.png", "p1.png", "p2.png", "p3.png"})
    WriteWholeFile(mFolder / png, ReadWholeFile(FixturePath("flags.3.src")));
  // At 10 bytes this picture ends inside the first 24 bytes, the stretch beyond which the
  // round-trip test finds a picture stored unchanged.
  WriteWholeFile(mFolder / "tiny.png", "\x89PNG short");

  struct Case {
    const char* name;
    std::vector<std::string> files;
  };
  // The number after the colon is read as hexadecimal, with or without 0x: 12 and 0x12 name the
  // same flags.
  const Case cases[] = {
      {"two entries", {"a.txt:3", "b.bin"}},
      {"each flag", {"a.txt:1", "b.bin:2", "d.txt:4", "c.lua:40", "pic.png:8", "tiny.png:8"}},
      {"chunked", {"a.txt:10", "b.bin:0x12"}},
      {"combinations the builder narrows",
       {"c1.lua:41", "c2.lua:50", "p1.png:0a", "p2.png:0c", "p3.png:9", "b.bin:20"}},
      {"same file twice", {"a.txt", "b.bin:2", "a.txt"}},
  };
  std::string groups;
  for (size_t i = 0; i < std::size(cases); ++i)
    groups += " --pack theirs" + std::to_string(i) + ".pel" + Arguments("pw", cases[i].files);
  PackTheirs(groups);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    PackOurs("ours.pel", "pw", cases[i].files);
    // Whole files are compared, so entry order, offsets and headers must agree as well as the
    // data. Each round overwrites ours.pel, while the other writer's files are numbered theirs0 to
    // theirs4.
    EXPECT_EQ(ReadWholeFile(mFolder / "ours.pel"),
              ReadWholeFile(mFolder / ("theirs" + std::to_string(i) + ".pel")));
  }
  // mKeys holds the keys of the last case only. Adding a.txt a second time gives the key of its
  // first entry, number 00000, again.
  EXPECT_EQ(mKeys, "a.txt#p#-01#00000#\nb.bin#p#-01#00001#\na.txt#p#-01#00000#\n");
}

TEST_F(PeltoolPack, RoundTripsThroughExtract) {
  struct Case {
    const char* file;
    std::string bytes;
    const char* flags;
  };
  const Case cases[] = {
      {"compressed.bin", Mixed(300000, 3), "3"},
      {"chunked.xml", Mixed(200000, 4), "12"},
      {"script.lua", Mixed(5000, 5), "40"},
      {"picture.png", ReadWholeFile(FixturePath("flags.3.src")), "8"},
      // The builder leaves the header words alone in an enciphered entry.
      {"enciphered.png", ReadWholeFile(FixturePath("flags.3.src")), "a"},
  };
  // The companion lies beside the script when it is packed, yet extract must return the script
  // alone: the comparison below is with the script's own bytes.
  WriteWholeFile(mFolder / "script.lua.tsv", "name\tvalue\r\n");
  std::vector<std::string> files;
  for (const Case& c : cases) {
    WriteWholeFile(mFolder / c.file, c.bytes);
    files.push_back(std::string(c.file) + ":" + c.flags);
  }
  PackOurs("ours.pel", "secret", files);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].file);
    EXPECT_EQ(Sha1Of(Extract(int(i), "secret", cases[i].file)), Sha1Of(cases[i].bytes));
  }
  // The picture header really is stored transformed.
  const std::string stored = ReadWholeFile(mFolder / "ours.pel");
  // The picture must not appear unchanged anywhere in the container, and that includes
  // enciphered.png, which has the same source.
  EXPECT_EQ(stored.find(cases[3].bytes), std::string::npos);
  // From byte 24 on the picture is stored as it was, so the transform touches nothing after its
  // first 24 bytes.
  EXPECT_NE(stored.find(cases[3].bytes.substr(24)), std::string::npos);
}

TEST_F(PeltoolPack, BadArgumentsFail) {
  std::string out, err;
  EXPECT_EQ(RunCommand(Peltool("pack"), out, err), 2);
  EXPECT_EQ(RunCommand(Peltool("pack " + Quoted(mFolder / "x.pel") + " " +
                               Quoted(mFolder / "missing.txt")),
                       out, err),
            1);
  // A pack that fails on a missing source leaves no container behind.
  EXPECT_FALSE(fs::exists(mFolder / "x.pel"));
}
