// MD5 and SHA-1 digests in lowercase hexadecimal text. Both are the engine's
// own code: the MD5 text of a password is the key source of the password
// cipher, and scripts reach both digests through their libraries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The MD5 digest of the bytes as 32 lowercase hexadecimal characters.
std::string Md5Hex(const void* data, uint32_t length);

// The same for the bytes of a file; nullopt when the file cannot be opened or read.
std::optional<std::string> Md5HexOfFile(const std::string& path);

// The raw 16-byte MD5 digest.
void Md5Digest(const void* data, uint32_t length, uint8_t digest[16]);

namespace Sha1 {
struct Digest {
  uint8_t bytes[20];
};

// The input length is a 32-bit count: inputs of 512 MiB or more are outside
// the digest's bit count and not supported.
void Compute(const void* data, uint32_t length, Digest& digest);

// 40 lowercase hexadecimal characters and a terminating zero.
void HexDigest(const Digest& digest, char out[41]);

// Convenience: the hexadecimal text of the digest of the bytes.
std::string HexOf(const void* data, uint32_t length);
}  // namespace Sha1
