// Conversion between UTF-8 (files, libraries, the command line) and the
// engine's UTF-16 text. Invalid input never raises an error: undecodable bytes
// and unpaired surrogates are dropped unless a strict flag asks for -2.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Converter flags (engine callers pass 0).
enum : int32_t {
  kUtfCompose = 0x10,       // Utf8ToUtf16: compose base + mark pairs
  kUtf8Strict = 0x20,       // Utf8ToUtf16: invalid input returns -2
  kUtf16Strict = 0x40,      // Utf16ToUtf8: unpaired surrogate returns -2
};

// With a null output or capacity 0: the number of units the conversion needs.
// Otherwise the number of units written, -1 when the output is too small (the
// units written stay, unterminated), -2 in strict mode on invalid input.
int32_t Utf8ToUtf16(int32_t flags, const char* src, int32_t srcCount, char16_t* out, int32_t capacity);
// The same, with each character that composes with the one stored before it
// (ComposeCharacters) overwriting that one.
int32_t Utf8ToUtf16Composed(int32_t flags, const char* src, int32_t srcCount, char16_t* out,
                            int32_t capacity);
// Bytes needed (capacity 0 or null output) or written; -1 too small; -2 strict.
int32_t Utf16ToUtf8(int32_t flags, const char16_t* src, int32_t srcCount, char* out, int32_t capacity);

// Decodes one UTF-8 sequence whose lead byte has already been read; pos points
// just after the lead and is moved past what was consumed. Returns the code
// point or -1 (invalid or truncated).
int32_t DecodeUtf8Char(uint8_t lead, const uint8_t*& pos, const uint8_t* end);
// 1 for ASCII and invalid leads, else 2, 3 or 4.
int32_t Utf8SequenceLength(uint8_t lead);

// Resizes to exactly the decoded length; a null or empty text, or one from
// which nothing decodes, leaves the string unchanged.
void AssignFromUtf8(std::u16string& target, const char* utf8);
void AppendUtf8(std::u16string& target, const char* utf8);
// A null or empty text leaves the string unchanged.
void AssignUtf16AsUtf8(std::string& target, const char16_t* text);

std::string ToUtf8(std::u16string_view text);
std::string ToUtf8(const char16_t* text);  // null gives ""
std::string& ToUtf8String(std::u16string_view text, std::string& out);
std::u16string MakeWideFromUtf8(const char* utf8);
// Like MakeWideFromUtf8 over a counted text (embedded NULs are converted).
std::u16string FromUtf8(std::string_view utf8);
std::u16string FromUtf8(const char* utf8);  // null gives u""

// The character that `first` followed by `second` composes to, or 0.
char16_t ComposeCharacters(char16_t first, char16_t second);

// The composition table: per second character the index of its first pair (a
// closing entry holds the pair count), then pairs sorted by first character.
struct TCompositionIndexEntry {
  char16_t second;
  uint16_t firstPair;
};
struct TCompositionPair {
  char16_t first;
  char16_t composed;
};
inline constexpr int32_t kCompositionSecondCount = 70;
inline constexpr int32_t kCompositionPairCount = 1000;
extern const TCompositionIndexEntry kCompositionIndex[kCompositionSecondCount + 1];
extern const TCompositionPair kCompositionPairs[kCompositionPairCount];
