// The engine's password transform: a repeating 16-byte XOR whose key is the
// first 16 characters of the MD5 text of the password's UTF-8 form. It is its
// own inverse. An empty password means "stored in the clear" everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

struct TCipherKey {
  uint8_t bytes[16];
};

// The key of a non-empty password: the UTF-8 form up to its first zero byte,
// MD5 in lowercase hex, the first 16 characters as their ASCII codes.
TCipherKey MakeCipherKey(std::u16string_view password);

// XORs data[0 .. size-1] with the key stream. The counter, when given, is how
// many key bytes of the current 16-byte cycle are used already; it is read
// first and stored back after a non-empty run (1 to 16), so a stream
// transformed in pieces matches one transform of the whole.
void ApplyCipherKey(const TCipherKey& key, uint8_t* data, size_t size, uint64_t* counter);

// MakeCipherKey (cached for the last password of this thread) and
// ApplyCipherKey; an empty password changes nothing, counter included.
void ApplyPasswordCipher(std::u16string_view password, uint8_t* data, size_t size,
                         uint64_t* counter);
