/*
 * Compares the digest, Base64 and value-text helpers with fixed expected results. The published
 * vectors vouch for MD5 over memory, and a second test carries that over to MD5 over a file by
 * demanding equal digests from both routes. Base64 is encoded once and decoded two ways, into a
 * returned string and into caller memory with a report of how much text was used. The tests share
 * no state; a scratch file in the test binary directory lives only within the test that writes it.
 */
#include "foundation/Hash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Base64.h"
#include "foundation/Geometry.h"
#include "foundation/ValueText.h"

namespace {

struct DigestCase {
  std::string input;
  const char* md5;
  const char* sha1;
};

TEST(HashTest, PublishedVectors) {
  // The input is a std::string, so the length comes from size() and the million-byte case can be
  // built in place.
  const DigestCase cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"a", "0cc175b9c0f1b6a831c399e269772661", "86f7e437faa5a7fce15d1ddcb9eaeaea377667b8"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0",
       "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21",
       "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const auto& c : cases) {
    // A failure prints at most 20 characters of the input, which keeps the million-byte case out
    // of the log.
    EXPECT_EQ(Md5Hex(c.input.data(), uint32_t(c.input.size())), c.md5) << c.input.substr(0, 20);
    Sha1::Digest digest;
    Sha1::Compute(c.input.data(), uint32_t(c.input.size()), digest);
    // 20 digest bytes give 40 hex digits, plus the terminating NUL that EXPECT_STREQ relies on.
    char hex[41];
    Sha1::HexDigest(digest, hex);
    EXPECT_STREQ(hex, c.sha1) << c.input.substr(0, 20);
  }
}

TEST(HashTest, PaddingBoundaries) {
  // Lengths around the 56-byte padding edge, checked against the
  // one-million-"a" style: the digest of n bytes must not depend on how the
  // blocks split, so compare against a file read in 1024-byte pieces.
  const std::string path = std::string(PEL_TEST_BINARY_DIR) + "/hash_boundary.bin";
  // With 55 bytes, the marker byte and the 8-byte length just fill a 64-byte block; 56 bytes need
  // a second one. 1023 to 1025 straddle the read size, and 3000 makes two full pieces and a rest
  // of 952.
  for (size_t n : {55u, 56u, 57u, 63u, 64u, 65u, 1023u, 1024u, 1025u, 3000u}) {
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i) data[i] = char(i * 31);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(data.data(), 1, n, f);
    std::fclose(f);
    const auto fromFile = Md5HexOfFile(path);
    ASSERT_TRUE(fromFile.has_value());
    EXPECT_EQ(*fromFile, Md5Hex(data.data(), uint32_t(n))) << n;
  }
  std::remove(path.c_str());
  EXPECT_FALSE(Md5HexOfFile(path).has_value());
}

TEST(HashTest, UnreadableFileHasNoDigest) {
  // A directory opens for reading but every read fails: that is no file of
  // zero bytes.
  EXPECT_FALSE(Md5HexOfFile(PEL_TEST_BINARY_DIR).has_value());
}

TEST(HashTest, Base64Encoding) {
  EXPECT_EQ(Base64Encode("", 0), "");
  EXPECT_EQ(Base64Encode("M", 1), "TQ==");
  EXPECT_EQ(Base64Encode("Ma", 2), "TWE=");
  EXPECT_EQ(Base64Encode("Man", 3), "TWFu");
  // The bits regroup to 62, 63, 63, 62, the two last places of the alphabet.
  EXPECT_EQ(Base64Encode("\xfb\xff\xfe", 3), "+//+");
  EXPECT_EQ(Base64Encode("foobar", 6), "Zm9vYmFy");
}

TEST(HashTest, Base64DecodingStopsAtFirstForeignCharacter) {
  EXPECT_EQ(Base64Decode("Zm9vYmFy"), "foobar");
  EXPECT_EQ(Base64Decode("TQ=="), "M");
  EXPECT_EQ(Base64Decode("TWE="), "Ma");
  EXPECT_EQ(Base64Decode("TQ"), "M");       // two-character last group
  EXPECT_EQ(Base64Decode("TWFuT"), "Man");  // single leftover yields nothing
  // A line feed ends the decoding instead of being skipped, and "-" from the URL-safe alphabet is
  // as foreign as any other character.
  EXPECT_EQ(Base64Decode("TWFu\nTWFu"), "Man");
  EXPECT_EQ(Base64Decode("TWFu-TWFu"), "Man");
  EXPECT_EQ(Base64Decode(""), "");
  // 256 bytes are 85 groups of three and one byte over, so the round trip also passes through a
  // padded last group.
  std::string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  EXPECT_EQ(Base64Decode(Base64Encode(all.data(), uint32_t(all.size()))), all);
}

TEST(HashTest, Base64DecodingIntoMemoryTellsWhereTheTextEnded) {
  struct Case {
    const char* text;
    std::string bytes;
    // Counts the characters before the first foreign one. Padding is not included, but a leftover
    // that yields no byte is: "TWFuT" uses 5 for three bytes.
    size_t used;
  };
  const Case cases[] = {
      {"Zm9vYmFy", "foobar", 8}, {"TQ==", "M", 2},  {"TWE=", "Ma", 3},       {"TWFuT", "Man", 5},
      {"TWFu\nTWFu", "Man", 4}, {"TW-Fu", "M", 2}, {"=TWFu", "", 0},        {"", "", 0},
      {"TWFuTWFu=", "ManMan", 8}};
  for (const Case& c : cases) {
    const std::string_view text(c.text);
    // Exactly the bound: ASan sees a write past it.
    std::vector<uint8_t> out(Base64DecodedBound(text.size()));
    // No case expects 99, so a call that leaves the value unset fails even for the empty text.
    size_t used = 99;
    const size_t written = Base64DecodeInto(text, out.data(), &used);
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(written)), c.bytes) << c.text;
    EXPECT_EQ(used, c.used) << c.text;
  }
  // A foreign character at every place of a longer text: the bytes before
  // it, as far as whole characters carry them.
  std::string source;
  // 48 bytes encode to 64 characters without padding, so each place replaced below held a
  // character of the alphabet.
  for (int i = 0; i < 48; ++i) source += char(i * 37 + 5);
  const std::string encoded = Base64Encode(source.data(), uint32_t(source.size()));
  for (size_t at = 0; at < encoded.size(); ++at) {
    std::string text = encoded;
    text[at] = '$';
    std::vector<uint8_t> out(Base64DecodedBound(text.size()));
    size_t used = 0;
    const size_t written = Base64DecodeInto(text, out.data(), &used);
    EXPECT_EQ(used, at);
    // Each character carries 6 bits, so `at` of them complete at * 3 / 4 bytes: 5 characters give
    // 3, 6 give 4, 7 give 5.
    EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<long>(written)), source.substr(0, at * 3 / 4)) << at;
  }
}

TEST(HashTest, SizeText) {
  int32_t w = -7, h = -7;
  EXPECT_TRUE(ParseSizeText(u"1280x720", w, h));
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  // The whole text must be digits, a small x and digits; a good start such as "12x34" in "12x34x5"
  // is not enough. On failure neither output is touched, not even when only the second number is
  // bad.
  for (const char16_t* bad : {u"1280X720", u"-1x2", u"1280 x 720", u"x720", u"1280x", u"",
                              u"12x34x5", u"1x2a", u"99999999999x1"}) {
    w = h = -7;
    EXPECT_FALSE(ParseSizeText(bad, w, h));
    EXPECT_EQ(w, -7);
    EXPECT_EQ(h, -7);
  }
}

TEST(HashTest, HexColour) {
  // Starting from 9 shows that a successful parse also sets the fourth component, to 0.
  TColor c(9, 9, 9, 9);
  EXPECT_TRUE(ParseHexColour(u"FF8000", c));
  EXPECT_EQ(c, TColor(255, 128, 0, 0));
  EXPECT_TRUE(ParseHexColour(u"0a0B0c", c));
  EXPECT_EQ(c, TColor(10, 11, 12, 0));
  for (const char16_t* bad : {u"#FF8000", u"FF800", u"GG0000", u"ff 000"}) {
    EXPECT_FALSE(ParseHexColour(bad, c));
  }
  EXPECT_EQ(c, TColor(10, 11, 12, 0));
}

// What follows the number is ignored, and text without a number gives 0, which the caller cannot
// tell from a real zero.
TEST(HashTest, LeadingNumbers) {
  EXPECT_EQ(TextToInt(u"42abc"), 42);
  EXPECT_EQ(TextToInt(u"none"), 0);
  EXPECT_FLOAT_EQ(TextToFloat(u"2.5x"), 2.5f);
  EXPECT_FLOAT_EQ(TextToFloat(u""), 0.0f);
}

}  // namespace
