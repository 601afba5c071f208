/*
 * Checks the password cipher from three sides: against a reference computed by a separate Python
 * script, against a known key, and against itself when the same data is cut into pieces. The
 * helpers at the top make a predictable input, copy a buffer's content out and turn it into hex
 * text for comparison. The counter passed by pointer carries the position in the 16-byte key from
 * one call to the next, so pieces must be enciphered in stream order with the same counter.
 * Passing no counter starts at key byte 0.
 */
#include "foundation/PasswordCipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/MemoryBuffer.h"

namespace {

std::vector<uint8_t> Sequence(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i);
  return v;
}

std::vector<uint8_t> CipherBytes(const TMemoryBuffer& b) {
  return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetSize());
}

std::string Hex(const std::vector<uint8_t>& v) {
  std::string s;
  // Two hex digits and the terminating zero; with less room snprintf would cut off the second
  // digit.
  char two[3];
  for (uint8_t b : v) {
    std::snprintf(two, sizeof two, "%02x", b);
    s += two;
  }
  return s;
}

// The reference comes from Python's hashlib, not from our MD5.
std::string PythonReference(const char* password, int count) {
  // popen hands this joined text to a shell, so the password has to be a plain word without blanks
  // or shell syntax.
  const std::string command = std::string(PEL_PYTHON) + " " + PEL_TEST_SOURCE_DIR +
                              "/tests/fixtures/cipher_reference.py " + password + " " +
                              std::to_string(count);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "";
  std::string out;
  char chunk[256];
  while (std::fgets(chunk, sizeof chunk, pipe)) out += chunk;
  pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

TEST(PasswordCipherTest, MatchesIndependentReference) {
  const std::string expected = PythonReference("pw", 40);
  // Each of the 40 bytes gives two hex digits. A pipe that could not be opened gives an empty
  // text, which stops the test here.
  ASSERT_EQ(expected.size(), 80u) << "reference script did not run";
  TMemoryBuffer b;
  const auto input = Sequence(40);
  b.AppendBytes(input.data(), input.size());
  EXPECT_TRUE(b.Encipher(u"pw"));
  EXPECT_EQ(Hex(CipherBytes(b)), expected);
}

TEST(PasswordCipherTest, KnownKeyBytes) {
  // MD5("pw") begins 8fe4c11451281c09: the key is those 16 ASCII codes.
  const TCipherKey key = MakeCipherKey(u"pw");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(key.bytes), 16), "8fe4c11451281c09");
}

TEST(PasswordCipherTest, PiecesWithCounterEqualWhole) {
  const auto input = Sequence(32);
  TMemoryBuffer whole;
  whole.AppendBytes(input.data(), 32);
  whole.Encipher(u"secret");

  uint64_t counter = 0;
  TMemoryBuffer first, second;
  first.AppendBytes(input.data(), 20);
  second.AppendBytes(input.data() + 20, 12);
  first.Encipher(u"secret", &counter);
  // 20 bytes use the key once in full and then 4 bytes more, so the counter is 4. The next 12
  // bytes bring it to 16, which is kept as 16 and not folded to 0.
  EXPECT_EQ(counter, 4u);
  second.Encipher(u"secret", &counter);
  EXPECT_EQ(counter, 16u);
  auto joined = CipherBytes(first);
  const auto tail = CipherBytes(second);
  joined.insert(joined.end(), tail.begin(), tail.end());
  EXPECT_EQ(joined, CipherBytes(whole));

  // Counter 16: the next byte uses key byte 0.
  TMemoryBuffer next;
  next.AppendByte(0);
  next.Encipher(u"secret", &counter);
  EXPECT_EQ(next.GetData()[0], MakeCipherKey(u"secret").bytes[0]);
  EXPECT_EQ(counter, 1u);
}

TEST(PasswordCipherTest, ManyPieceSizesMatchWholeStream) {
  // Covers the word-at-a-time path at every start offset.
  std::vector<uint8_t> input(1000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = uint8_t(i * 7 + 3);
  auto whole = input;
  ApplyPasswordCipher(u"k\u00e9y", whole.data(), whole.size(), nullptr);
  auto pieces = input;
  uint64_t counter = 0;
  size_t pos = 0;
  for (size_t step = 1; pos < pieces.size(); ++step) {
    // Step 37 gives a piece of length 0, which must leave data and counter alone. Steps 1 to 36
    // cover 666 bytes, and the last piece is cut to the 9 that remain.
    const size_t n = std::min(step % 37, pieces.size() - pos);
    ApplyPasswordCipher(u"k\u00e9y", pieces.data() + pos, n, &counter);
    pos += n;
  }
  EXPECT_EQ(pieces, whole);
}

TEST(PasswordCipherTest, EmptyPasswordIsIdentity) {
  const auto input = Sequence(40);
  TMemoryBuffer b;
  b.AppendBytes(input.data(), input.size());
  uint64_t counter = 5;
  EXPECT_TRUE(b.Encipher(u"", &counter));
  EXPECT_EQ(CipherBytes(b), input);
  EXPECT_EQ(counter, 5u);
}

TEST(PasswordCipherTest, TwiceRestoresAndEmptyContentKeepsCounter) {
  const auto input = Sequence(77);
  TMemoryBuffer b;
  b.AppendBytes(input.data(), input.size());
  b.Encipher(u"pw");
  // Without this check a cipher that changed nothing would pass the round trip.
  EXPECT_NE(CipherBytes(b), input);
  b.Decipher(u"pw");
  EXPECT_EQ(CipherBytes(b), input);

  TMemoryBuffer empty;
  uint64_t counter = 7;
  EXPECT_TRUE(empty.Encipher(u"pw", &counter));
  EXPECT_EQ(counter, 7u);
}

TEST(PasswordCipherTest, TextAfterZeroDoesNotChangeTheKey) {
  // The explicit length 5 keeps the zero and the text after it in the string; without it the
  // constructor would stop at "ab".
  const TCipherKey a = MakeCipherKey(std::u16string(u"ab\0cd", 5));
  const TCipherKey b = MakeCipherKey(std::u16string(u"ab\0zz", 5));
  const TCipherKey c = MakeCipherKey(u"ab");
  EXPECT_EQ(std::memcmp(a.bytes, b.bytes, 16), 0);
  EXPECT_EQ(std::memcmp(a.bytes, c.bytes, 16), 0);
}

TEST(PasswordCipherTest, CachedKeyFollowsPasswordChanges) {
  // A zero byte enciphers to the key byte itself, so x and y show which key each call used.
  uint8_t x[1] = {0}, y[1] = {0};
  ApplyPasswordCipher(u"one", x, 1, nullptr);
  ApplyPasswordCipher(u"two", y, 1, nullptr);
  EXPECT_EQ(x[0], MakeCipherKey(u"one").bytes[0]);
  EXPECT_EQ(y[0], MakeCipherKey(u"two").bytes[0]);
}

}  // namespace
