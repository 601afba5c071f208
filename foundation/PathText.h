// Path text without the file system. Inside the engine the separator is "\";
// "/" appears only at the operating-system boundary (ToPathFormat style 1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Every "/" becomes "\", then doubled backslashes after the first character
// collapse left to right (a leading "\\" stays a pair).
void NormalizePath(std::u16string& path);
void AssignNormalizedPath(std::u16string& target, std::u16string_view path);
void AssignNormalizedPathUtf8(std::u16string& target, const char* utf8);
// Normalised copy with each "prev\.." component pair removed.
std::u16string ResolvePath(std::u16string_view path);
// Style 1: every "\" becomes "/"; any other style: unchanged.
std::u16string ToPathFormat(std::u16string_view path, int32_t style);
bool IsAbsolutePath(std::u16string_view path);
// The path as a user reads it in a message: in the system's "/" form, with
// each run of separators shown as one.
std::u16string ShownPath(std::u16string_view path);
// Narrow text, in place: every "\" becomes "/" (stored project paths).
void ToForwardSlashes(std::string& text);
// The bytes [begin, end) with every "\" turned into "/".
std::string ForwardSlashedCopy(const char* begin, const char* end);

// The text after the last "." of the file name; empty when it has none.
std::u16string GetFileExtension(std::u16string_view path);
// Replaces the file name's extension (given without "."); appends "." and
// the extension when the name has none.
void SetFileExtension(std::u16string& path, std::u16string_view extension);
std::u16string GetFileNameFromPath(std::u16string_view path);
std::u16string GetFileBaseName(std::u16string_view path);
void SetFileBaseName(std::u16string& path, std::u16string_view name);
// Inserts name + "\" right after the last separator (at the start if none).
void InsertPathDirectory(std::u16string& path, std::u16string_view name);
// Both normalise `path` in place and treat every backslash-separated piece
// except the last (the file name, possibly empty) as a directory.
int32_t CountPathDirectories(std::u16string& path);
std::vector<std::u16string> SplitPathDirectories(std::u16string& path);
