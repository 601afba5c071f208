// peltool format FORMAT ARGS...: formats with the engine's wide printf and
// prints the UTF-8 result. Each argument is typed by its conversion letter:
// d i (integers; ll/I64 64-bit), u o x X (unsigned), p (pointer value),
// f g (double), s (text), c (the argument's first byte).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Command.h"
#include "foundation/Format.h"
#include "foundation/TextConvert.h"

namespace {

struct Piece {
  std::u16string format;  // literal text and at most one conversion
  char16_t conversion = 0;
  bool wide = false;  // ll or I64
};

// Cuts the format into pieces of one conversion each, so every piece can be
// given its single, correctly typed argument.
std::vector<Piece> SplitFormat(const std::u16string& format) {
  std::vector<Piece> pieces;
  Piece piece;
  size_t i = 0;
  while (i < format.size()) {
    if (format[i] != u'%') {
      piece.format.push_back(format[i++]);
      continue;
    }
    const size_t start = i++;
    while (i < format.size() && std::u16string_view(u"#+-0").find(format[i]) != std::u16string_view::npos) ++i;
    // Width and precision are read the way the engine reads them.
    const char16_t* base = format.c_str();
    const char16_t* end = nullptr;
    if (format[i] >= u'0' && format[i] <= u'9') {
      ParseWideInt(base + i, &end);
      i = static_cast<size_t>(end - base);
    }
    if (i < format.size() && format[i] == u'.') {
      ++i;
      if (format[i] >= u'0' && format[i] <= u'9') {
        ParseWideInt(base + i, &end);
        i = static_cast<size_t>(end - base);
      }
    }
    int length = 0;
    while (i < format.size()) {
      if (format[i] == u'h') {
        ++i;
      } else if (format[i] == u'l') {
        ++length;
        ++i;
      } else if (format[i] == u'I') {
        if (format.compare(i, 3, u"I64") == 0) {
          length = 2;
          i += 3;
        } else {
          ++i;
        }
      } else {
        break;
      }
    }
    if (i >= format.size()) {  // the engine ends the output inside a conversion
      piece.format.append(format, start, std::u16string::npos);
      break;
    }
    piece.format.append(format, start, i + 1 - start);
    piece.conversion = format[i++];
    piece.wide = length >= 2;
    pieces.push_back(std::move(piece));
    piece = Piece();
  }
  if (!piece.format.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

bool ParseInteger(const std::string& text, long long& value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  value = std::strtoll(text.c_str(), &end, 0);
  if (errno == 0 && *end == 0) return true;
  // Unsigned values above the signed range ("18446744073709551615").
  errno = 0;
  const unsigned long long u = std::strtoull(text.c_str(), &end, 0);
  value = static_cast<long long>(u);
  return errno == 0 && *end == 0 && text[0] != '-';
}

bool ParseDouble(const std::string& text, double& value) {
  if (text.empty()) return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == 0;
}

int RunFormat(const PeltoolArgs& args) {
  if (args.empty()) {
    std::fprintf(stderr, "usage: peltool format FORMAT ARGS...\n");
    return 2;
  }
  const std::vector<Piece> pieces = SplitFormat(FromUtf8(args[0]));
  std::u16string out;
  size_t next = 1;
  for (const Piece& piece : pieces) {
    const std::u16string_view known(u"cdiuoxXpfgs");  // FormatString has no P
    if (piece.conversion == 0 || known.find(piece.conversion) == std::u16string_view::npos) {
      out += FormatString(piece.format.c_str());
      continue;
    }
    if (next >= args.size()) {
      std::fprintf(stderr, "peltool format: missing argument %zu for %%%c\n", next, char(piece.conversion));
      return 2;
    }
    const std::string& arg = args[next++];
    const char16_t* f = piece.format.c_str();
    long long integer = 0;
    double real = 0;
    switch (piece.conversion) {
      case u's':
        out += FormatString(f, FromUtf8(arg).c_str());
        break;
      case u'c':
        out += FormatString(f, arg.empty() ? 0 : static_cast<int>(static_cast<unsigned char>(arg[0])));
        break;
      case u'f':
      case u'g':
        if (!ParseDouble(arg, real)) {
          std::fprintf(stderr, "peltool format: '%s' is not a number\n", arg.c_str());
          return 2;
        }
        out += FormatString(f, real);
        break;
      default:
        if (!ParseInteger(arg, integer)) {
          std::fprintf(stderr, "peltool format: '%s' is not an integer\n", arg.c_str());
          return 2;
        }
        if (piece.conversion == u'p')
          out += FormatString(f, reinterpret_cast<void*>(static_cast<uintptr_t>(integer)));
        else if (piece.wide)
          out += FormatString(f, integer);
        else if (piece.conversion == u'd' || piece.conversion == u'i')
          out += FormatString(f, static_cast<int>(integer));
        else
          out += FormatString(f, static_cast<unsigned int>(integer));
        break;
    }
  }
  if (next < args.size()) {
    std::fprintf(stderr, "peltool format: %zu unused argument(s)\n", args.size() - next);
    return 2;
  }
  std::printf("%s\n", ToUtf8(out).c_str());
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}

PeltoolCommand formatCommand{"format", "FORMAT ARGS...", RunFormat};

}  // namespace
