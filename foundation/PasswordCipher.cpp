#include "foundation/PasswordCipher.h"

#include <cstring>
#include <string>

#include "foundation/Hash.h"
#include "foundation/TextConvert.h"

TCipherKey MakeCipherKey(std::u16string_view password) {
  std::string keyText = ToUtf8(password);
  const size_t zero = keyText.find('\0');
  if (zero != std::string::npos) keyText.resize(zero);
  const std::string hex = Md5Hex(keyText.data(), uint32_t(keyText.size()));
  TCipherKey key;
  std::memcpy(key.bytes, hex.data(), 16);
  return key;
}

void ApplyCipherKey(const TCipherKey& key, uint8_t* data, size_t size, uint64_t* counter) {
  if (size == 0) return;
  const unsigned start = counter ? unsigned(*counter % 16) : 0;
  // The key turned so that its first byte is the one the run starts with;
  // then whole 16-byte blocks are XORed a word at a time.
  uint8_t turned[16];
  for (unsigned i = 0; i < 16; ++i) turned[i] = key.bytes[(start + i) % 16];
  uint64_t k0, k1;
  std::memcpy(&k0, turned, 8);
  std::memcpy(&k1, turned + 8, 8);
  size_t i = 0;
  for (; i + 16 <= size; i += 16) {
    uint64_t w0, w1;
    std::memcpy(&w0, data + i, 8);
    std::memcpy(&w1, data + i + 8, 8);
    w0 ^= k0;
    w1 ^= k1;
    std::memcpy(data + i, &w0, 8);
    std::memcpy(data + i + 8, &w1, 8);
  }
  for (size_t j = 0; i < size; ++i, ++j) data[i] ^= turned[j];
  if (counter) *counter = (start + (size - 1) % 16) % 16 + 1;
}

void ApplyPasswordCipher(std::u16string_view password, uint8_t* data, size_t size,
                         uint64_t* counter) {
  if (password.empty()) return;
  // Writers transform many pieces with one password; the key is derived once.
  thread_local std::u16string cachedPassword;
  thread_local TCipherKey cachedKey;
  if (cachedPassword.empty() || password != cachedPassword) {
    cachedKey = MakeCipherKey(password);
    cachedPassword.assign(password);
  }
  ApplyCipherKey(cachedKey, data, size, counter);
}
