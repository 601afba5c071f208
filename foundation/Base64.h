// Base64 (standard alphabet, "=" padding, no line breaks). Carries compiled
// scripts, shader blobs and script functions inside text fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string Base64Encode(const void* data, uint32_t length);

// Decodes up to the first "=" or the first character outside the alphabet
// (a line break or a space ends the text there, without error). A trailing
// group of two or three characters yields one or two bytes; a single
// leftover character yields nothing.
std::string Base64Decode(std::string_view text);
