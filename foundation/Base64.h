// Base64 (standard alphabet, "=" padding, no line breaks). Carries compiled
// scripts, shader blobs and script functions inside text fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

std::string Base64Encode(const void* data, uint32_t length);

// Decodes up to the first "=" or the first character outside the alphabet
// (a line break or a space ends the text there, without error). A trailing
// group of two or three characters yields one or two bytes; a single
// leftover character yields nothing.
std::string Base64Decode(std::string_view text);

// The most bytes Base64DecodeInto writes for a text of that many characters.
inline constexpr size_t Base64DecodedBound(size_t characters) { return characters / 4 * 3 + 2; }

// Base64Decode into the caller's memory, which holds at least
// Base64DecodedBound(text.size()) bytes; returns the bytes written. When
// `charactersUsed` is given it receives the characters decoded before the
// one that ended the text (text.size() when none did).
size_t Base64DecodeInto(std::string_view text, uint8_t* out, size_t* charactersUsed = nullptr);
