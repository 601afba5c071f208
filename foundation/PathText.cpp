#include "foundation/PathText.h"

#include "foundation/TextConvert.h"
#include "foundation/WideString.h"

namespace {

constexpr size_t npos = std::u16string::npos;

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// Index just past the last "\" or "/", 0 when there is none.
size_t FileNameStart(std::u16string_view path) {
  for (size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return i;
  return 0;
}

// Index of the file name's last ".", npos when the name has none. A dot in a
// directory name is not an extension.
size_t ExtensionDot(std::u16string_view path) {
  const size_t dot = path.rfind(u'.');
  if (dot == npos || dot < FileNameStart(path)) return npos;
  return dot;
}

// The separator used by the file-name helpers: the last backslash, or the last
// "/" when the path has no backslash.
size_t LastSeparator(std::u16string_view path) {
  const size_t pos = path.rfind(u'\\');
  return pos != npos ? pos : path.rfind(u'/');
}

}  // namespace

void NormalizePath(std::u16string& path) {
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  // From index 1, so a leading "\\" (a network share) survives.
  ReplaceStringFrom(path, u"\\\\", u"\\", 1);
}

void AssignNormalizedPath(std::u16string& target, std::u16string_view path) {
  target.assign(path);
  NormalizePath(target);
}

void AssignNormalizedPathUtf8(std::u16string& target, const char* utf8) {
  AssignFromUtf8(target, utf8);
  NormalizePath(target);
}

// A ".." component removes itself and the component before it when that one is
// a name preceded by a backslash ("a\b\..\c" -> "a\c"). Dots inside a name
// ("c..txt") are not a parent step. The first component of the path (a
// relative "a", a drive "c:") is never removed, nor a "." or ".." component.
std::u16string ResolvePath(std::u16string_view path) {
  std::u16string p(path);
  NormalizePath(p);
  for (bool changed = true; changed;) {
    changed = false;
    size_t prevSep = npos;  // backslash before the previous component
    size_t sep = npos;      // backslash before the current component
    size_t start = 0;
    while (start <= p.size()) {
      size_t end = p.find(u'\\', start);
      if (end == npos) end = p.size();
      const std::u16string_view component(p.data() + start, end - start);
      if (component == u".." && prevSep != npos) {
        const std::u16string_view previous(p.data() + prevSep + 1, sep - prevSep - 1);
        if (previous != u".." && previous != u".") {
          p.erase(prevSep, end - prevSep);
          changed = true;
          break;
        }
      }
      if (end >= p.size()) break;
      prevSep = sep;
      sep = end;
      start = end + 1;
    }
  }
  return p;
}

std::u16string ToPathFormat(std::u16string_view path, int32_t style) {
  std::u16string out(path);
  if (style == 1)
    for (char16_t& c : out)
      if (c == u'\\') c = u'/';
  return out;
}

// Absolute forms: a drive ("c:..."), a network share ("\\server\..."), and on
// Linux the root: a path that begins with one backslash ("/home/x" normalises
// to "\home\x"), or with "/" when it has not been normalised yet. Everything
// else is relative to the current directory.
bool IsAbsolutePath(std::u16string_view path) {
  if (path.empty()) return false;
  if (path.size() >= 2 && path[1] == u':') return true;
  return path[0] == u'\\' || path[0] == u'/';
}

std::u16string GetFileExtension(std::u16string_view path) {
  const size_t dot = ExtensionDot(path);
  if (dot == npos) return {};
  return std::u16string(path.substr(dot + 1));
}

void SetFileExtension(std::u16string& path, std::u16string_view extension) {
  const size_t dot = ExtensionDot(path);
  if (dot != npos) {
    path.replace(dot + 1, npos, extension);
  } else if (!extension.empty()) {
    path.push_back(u'.');
    path.append(extension);
  }
}

std::u16string GetFileNameFromPath(std::u16string_view path) {
  const size_t sep = LastSeparator(path);
  if (sep == npos) return std::u16string(path);
  return std::u16string(path.substr(sep + 1));
}

std::u16string GetFileBaseName(std::u16string_view path) {
  std::u16string name = GetFileNameFromPath(path);
  const size_t dot = name.rfind(u'.');
  if (dot != npos) name.erase(dot);
  return name;
}

void SetFileBaseName(std::u16string& path, std::u16string_view name) {
  const size_t sep = LastSeparator(path);
  const size_t start = sep == npos ? 0 : sep + 1;
  size_t end = path.rfind(u'.');
  if (end == npos || (sep != npos && end < sep)) end = path.size();
  path.replace(start, end - start, name);
}

void InsertPathDirectory(std::u16string& path, std::u16string_view name) {
  const size_t sep = LastSeparator(path);
  const size_t at = sep == npos ? 0 : sep + 1;
  std::u16string piece(name);
  piece.push_back(u'\\');
  path.insert(at, piece);
}

int32_t CountPathDirectories(std::u16string& path) {
  NormalizePath(path);
  int32_t count = 0;
  for (char16_t c : path)
    if (c == u'\\') ++count;
  return count;
}

std::vector<std::u16string> SplitPathDirectories(std::u16string& path) {
  NormalizePath(path);
  std::vector<std::u16string> pieces;
  size_t start = 0;
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == u'\\') {
      pieces.emplace_back(path, start, i - start);
      start = i + 1;
    }
  }
  return pieces;
}

std::u16string ShownPath(std::u16string_view path) {
  std::u16string shown;
  shown.reserve(path.size());
  for (char16_t c : path) {
    if (c == u'\\') c = u'/';
    if (c == u'/' && !shown.empty() && shown.back() == u'/') continue;
    shown += c;
  }
  return shown;
}

void ToForwardSlashes(std::string& text) {
  for (char& c : text)
    if (c == '\\') c = '/';
}

std::string ForwardSlashedCopy(const char* begin, const char* end) {
  std::string text(begin ? begin : "", begin ? static_cast<size_t>(end - begin) : 0);
  ToForwardSlashes(text);
  return text;
}
