// The engine's wide printf. It differs from the C library's on purpose, and
// stored texts and games depend on these differences:
//   - conversions: % c d i u o x X p (P in FormatToBuffer only) f g s; any
//     other conversion prints nothing and takes no argument;
//   - padding is always on the left, '-' is accepted and ignored, u/o/x/X/p
//     always pad with '0'; "%05d" of -42 gives "00-42"; precision never cuts
//     a string nor pads an integer;
//   - f and g are the same: 0 prints "0" (no decimals), fraction digits are
//     truncated, never rounded, and FormatString picks 1 to 6 digits when no
//     precision is given (FormatToBuffer uses 6);
//   - %s takes const char16_t* (null prints "NULL"); %c an int (ASCII);
//   - d/i/u/o/x/X and the 'l' length are 32 bits (pass int32_t / uint32_t);
//     "ll" and "I64" are 64 bits (pass long long / unsigned long long).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

std::u16string FormatString(const char16_t* format, ...);
// Appends to `out`; returns out's new length.
int32_t FormatStringV(std::u16string& out, const char16_t* format, va_list args);
std::u16string FormatStringV(const char16_t* format, va_list args);

// A number written to be read back (descriptions, stored values): the
// shortest decimal without exponent that reads back as the same value, in
// the look of the engine's "%f" otherwise (0 gives "0", 2 gives "2.0", 0.25
// gives "0.25" where "%f" truncates it to "0.24"). Values that are not finite
// are printed as "%f" prints them.
std::string ExactNumberText(float value);
std::string ExactNumberText(double value);

// Writes at most capacity - 1 units and a NUL (nothing when capacity is 0);
// returns the number of units stored before the NUL.
int32_t FormatToBuffer(char16_t* buffer, int32_t capacity, const char16_t* format, ...);
int32_t FormatToBufferV(char16_t* buffer, int32_t capacity, const char16_t* format, va_list args);

// Number texts for radix 2..36 (upper-case letters), NUL-terminated, written
// into `out` (at least 66 units). Return the number of units before the NUL.
int32_t IntToText(int32_t value, char16_t* out, int32_t radix);
int32_t Int64ToText(int64_t value, char16_t* out, int32_t radix);
int32_t UIntToText(uint32_t value, char16_t* out, int32_t radix);
int32_t UInt64ToText(uint64_t value, char16_t* out, int32_t radix);

// Optional '-', then digits; "0x" followed by a hex digit selects base 16.
// Stores the position after the last digit in `end` when given. Saturates at
// the int32 range.
int32_t ParseWideInt(const char16_t* text, const char16_t** end);

// Small primitives over NUL-terminated wide text.
void LowerWide(char16_t* text);
void ReverseWide(char16_t* text);
// Copies at most capacity - 1 units and a NUL; returns the number copied, or
// the source length when capacity is 0.
int32_t CopyWideBounded(char16_t* dest, const char16_t* src, int32_t capacity);
// Difference of the first differing units among the first n, or 0.
int32_t CompareWideN(const char16_t* a, const char16_t* b, int32_t n);
// First position of `unit` in text, or null.
const char16_t* FindWideChar(const char16_t* text, char16_t unit);
