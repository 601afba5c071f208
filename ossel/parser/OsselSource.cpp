#include "ossel/parser/OsselSource.h"

#include "OsselLexer.h"
#include "ossel/parser/ParseArena.h"

#include <algorithm>
#include <cstdio>
#include <typeinfo>

// An input stream over code points we decoded ourselves: the runtime's own
// UTF-8 loader throws on invalid input, ours reports the byte offset.
class TOsselLexing::TInput : public antlr4::ANTLRInputStream {
 public:
  void SetCodePoints(std::u32string codePoints) {
    _data = std::move(codePoints);
    p = 0;
  }
  const std::u32string& CodePoints() const { return _data; }
  // Gives the code points' memory back (an assignment would keep the room).
  void ReleaseCodePoints() {
    std::u32string().swap(_data);
    std::string().swap(mAscii);
    mKeptAscii = false;
    p = 0;
  }
  // Once lexed, a source all in ASCII (`text`: its bytes, one per code
  // point) keeps its text as those bytes instead of four per code point:
  // the tokens' texts and the size are read from them afterwards (the
  // lexer, which reads the code points, is done).
  void KeepAsciiText(std::string_view text) {
    mAscii.assign(text);
    std::u32string().swap(_data);
    mKeptAscii = true;
  }
  // The bytes of an ASCII text kept so, or null.
  const std::string* KeptAscii() const { return mKeptAscii ? &mAscii : nullptr; }
  size_t size() override { return mKeptAscii ? mAscii.size() : antlr4::ANTLRInputStream::size(); }
  using antlr4::ANTLRInputStream::getText;
  // A token's text: ASCII straight from the code points, anything else as
  // the runtime converts it.
  std::string getText(const antlr4::misc::Interval& interval) override {
    if (mKeptAscii) {
      // As the runtime reads its own text: the end clamped to the text.
      if (interval.a < 0 || interval.b < 0 || static_cast<size_t>(interval.a) >= mAscii.size()) return "";
      const auto first = static_cast<size_t>(interval.a);
      const size_t last = std::min(static_cast<size_t>(interval.b), mAscii.size() - 1);
      return last < first ? std::string() : mAscii.substr(first, last - first + 1);
    }
    if (interval.a < 0 || interval.b < interval.a || static_cast<size_t>(interval.b) >= _data.size()) {
      return antlr4::ANTLRInputStream::getText(interval);
    }
    const auto first = static_cast<size_t>(interval.a);
    const auto last = static_cast<size_t>(interval.b);
    std::string text(last - first + 1, '\0');
    for (size_t i = first; i <= last; ++i) {
      if (_data[i] >= 0x80) return antlr4::ANTLRInputStream::getText(interval);
      text[i - first] = static_cast<char>(_data[i]);
    }
    return text;
  }
  // The runtime's seek, which steps forward one consume at a time up to
  // the end at most, in one step.
  void seek(size_t index) override { p = std::min(index, _data.size()); }

 private:
  std::string mAscii;
  bool mKeptAscii = false;
};

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
// Returns the byte offset of the first bad sequence, or npos.
size_t DecodeUtf8(std::string_view text, std::u32string& out) {
  out.clear();
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  size_t i = 0;
  if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) i = 3;
  while (i < size) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    size_t length;
    char32_t cp;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, cp = lead & 0x07, minimum = 0x10000;
    } else {
      return i;
    }
    if (size - i < length) return i;
    for (size_t k = 1; k < length; ++k) {
      const unsigned char next = bytes[i + k];
      if ((next & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    out.push_back(cp);
    i += length;
  }
  return std::string_view::npos;
}

}  // namespace

void TOsselErrorCollector::syntaxError(antlr4::Recognizer*, antlr4::Token*, size_t line,
                                       size_t charPositionInLine, const std::string& msg,
                                       std::exception_ptr) {
  errors.push_back(TOsselDiagnostic{line, charPositionInLine, msg});
}

TOsselLexing::TOsselLexing()
    : mArena(std::make_unique<TOsselArena>()),
      mFactory(std::make_unique<TOsselTokenFactory>(mArena.get())),
      mInput(std::make_unique<TInput>()) {}

TOsselLexing::~TOsselLexing() {
  // Tokens read their text from the input through the lexer: they go first.
  mTokens.clear();
  mLexer.reset();
}

const std::u32string& TOsselLexing::CodePoints() const { return mInput->CodePoints(); }

void TOsselLexing::ReleaseText() { mInput->ReleaseCodePoints(); }

void TOsselLexing::ReleaseTokens() {
  if (mReleased) {
    mPositions.DropTypes();  // compacted before: the positions are all that is read now
    return;
  }
  mPositions = TTokenPositions(mTokens);
  mReleased = true;
  TokenVector().swap(mTokens);  // before the arena that holds them
  mLexer.reset();
  mArena.reset();
}

void TOsselLexing::CompactTokens() {
  if (mReleased) return;
  mPositions = TTokenPositions(mTokens, true);
  mReleased = true;
  TokenVector().swap(mTokens);
  mLexer.reset();
  mArena.reset();
}

size_t TOsselLexing::TokenType(size_t position) const {
  return mReleased ? mPositions.Type(position) : mTokens[position]->getType();
}

std::string TOsselLexing::TokenText(size_t position) const {
  if (!mReleased) return mTokens[position]->getText();
  if (const std::string* own = mPositions.OwnText(position)) return *own;
  // As a compact token reads its text: from the input while it lies there.
  const size_t start = mPositions.Start(position);
  const size_t stop = mPositions.Stop(position);
  const size_t size = mInput->size();
  if (start < size && stop < size) return mInput->getText(antlr4::misc::Interval(start, stop));
  return "<EOF>";
}

bool TOsselLexing::TokenTextView(size_t position, std::string_view& text) const {
  if (!mReleased) return false;
  const std::string* ascii = mInput->KeptAscii();
  if (!ascii) {
    const std::string* own = mPositions.OwnText(position);
    if (own) text = *own;
    return own != nullptr;
  }
  // As TokenText reads it, through the input's getText.
  text = TKeptTokenTexts(mPositions, *ascii).Text(position);
  return true;
}

std::optional<TKeptTokenTexts> TOsselLexing::KeptTexts() const {
  const std::string* ascii = mReleased ? mInput->KeptAscii() : nullptr;
  if (!ascii) return std::nullopt;
  return TKeptTokenTexts(mPositions, *ascii);
}

void TOsselLexing::PrefetchTokens(size_t first, size_t last) const {
  if (!mReleased) return;
  const std::string* ascii = mInput->KeptAscii();
  mPositions.Prefetch(first, last, ascii ? std::string_view(*ascii) : std::string_view());
}

size_t TOsselLexing::TokenIndex(size_t position) const {
  if (!mReleased) return mTokens[position]->getTokenIndex();
  return position + 1 == mPositions.size() ? mPositions.LastTokenIndex() : position;
}

TTokenPositions::TTokenPositions(const std::vector<std::unique_ptr<antlr4::Token>>& tokens, bool withTypes) {
  mGroupStarts.resize((tokens.size() + (size_t{1} << kGroupShift) - 1) >> kGroupShift);
  mStartOffsets.resize(tokens.size());
  mLengths.resize(tokens.size());
  uint32_t groupStart = 0;
  uint32_t lastLine = 0;  // the last entry's
  if (withTypes) mTypes.reserve(tokens.size());
  for (size_t i = 0; i < tokens.size(); ++i) {
    const antlr4::Token& token = *tokens[i];
    if (withTypes) {
      const size_t type = token.getType();
      mTypes.push_back(type == antlr4::Token::EOF || type >= kEofType ? kEofType : static_cast<uint16_t>(type));
      // A token's own text, or one of a kind whose text is not the input's.
      const auto* compact = typeid(token) == typeid(TOsselCompactToken) ? static_cast<const TOsselCompactToken*>(&token)
                                                                         : nullptr;
      if (!compact || compact->OwnsText()) {
        mOwnTexts.emplace_back(static_cast<uint32_t>(i), token.getText());
      }
    }
    const size_t start = token.getStartIndex();
    const size_t line = token.getLine();
    const size_t column = token.getCharPositionInLine();
    const auto kept = static_cast<uint32_t>(start);
    if ((i & ((size_t{1} << kGroupShift) - 1)) == 0) mGroupStarts[i >> kGroupShift] = groupStart = kept;
    if (kept >= groupStart && kept - groupStart < kListedStart) {
      mStartOffsets[i] = static_cast<uint8_t>(kept - groupStart);
    } else {
      mStartOffsets[i] = kListedStart;
      mListedStarts.emplace_back(static_cast<uint32_t>(i), kept);
    }
    const auto stopPlusOne = static_cast<uint32_t>(token.getStopIndex() + 1);
    if (stopPlusOne >= kept && stopPlusOne - kept < kListedLength) {
      mLengths[i] = static_cast<uint8_t>(stopPlusOne - kept);
    } else {
      mLengths[i] = kListedLength;
      mListedStops.emplace_back(static_cast<uint32_t>(i), stopPlusOne);
    }
    // The line entry in force places the token unless it begins a line of
    // its own, or the lexer placed it otherwise.
    const bool placed =
        !mLines.empty() && lastLine == line && start >= mLines.back().start && start - mLines.back().start == column;
    if (!placed) {
      if (mLines.empty() || line != lastLine + 1) {
        mLineJumps.emplace_back(static_cast<uint32_t>(mLines.size()), static_cast<uint32_t>(line));
      }
      mLines.push_back(TLine{static_cast<uint32_t>(i), static_cast<uint32_t>(start - column)});
      lastLine = static_cast<uint32_t>(line);
    }
  }
  mLastIsEof = !tokens.empty() && tokens.back()->getType() == antlr4::Token::EOF;
  mLastIndex = tokens.empty() ? 0 : tokens.back()->getTokenIndex();
  mLines.shrink_to_fit();
  mLineJumps.shrink_to_fit();
  mListedStarts.shrink_to_fit();
  mListedStops.shrink_to_fit();
}

uint32_t TTokenPositions::Listed(const std::vector<std::pair<uint32_t, uint32_t>>& list, size_t index) {
  const auto at = std::lower_bound(list.begin(), list.end(), index,
                                   [](const std::pair<uint32_t, uint32_t>& entry, size_t i) { return entry.first < i; });
  return at != list.end() && at->first == index ? at->second : 0;
}

namespace {

// Fetches the bytes [begin, end) of one array a cache line at a time.
void PrefetchBytes(const void* begin, size_t bytes) {
  constexpr size_t kLine = 64;
  const auto* at = static_cast<const char*>(begin);
  for (size_t offset = 0; offset < bytes; offset += kLine) __builtin_prefetch(at + offset);
  if (bytes > 0) __builtin_prefetch(at + bytes - 1);
}

}  // namespace

void TTokenPositions::Prefetch(size_t first, size_t last, std::string_view text) const {
  if (first > last || last >= size()) return;
  const size_t count = last - first + 1;
  PrefetchBytes(&mStartOffsets[first], count * sizeof(mStartOffsets[0]));
  PrefetchBytes(&mLengths[first], count * sizeof(mLengths[0]));
  if (last < mTypes.size()) PrefetchBytes(&mTypes[first], count * sizeof(mTypes[0]));
  const size_t start = Start(first);
  const size_t stop = StopPlusOne(last);
  if (start < stop && stop <= text.size()) PrefetchBytes(text.data() + start, stop - start);
}

const std::string* TTokenPositions::OwnText(size_t index) const {
  const auto at = std::lower_bound(mOwnTexts.begin(), mOwnTexts.end(), index,
                                   [](const std::pair<uint32_t, std::string>& entry, size_t i) { return entry.first < i; });
  return at != mOwnTexts.end() && at->first == index ? &at->second : nullptr;
}

size_t TTokenPositions::LineOf(size_t index) const {
  const auto after = std::upper_bound(mLines.begin(), mLines.end(), index,
                                      [](size_t at, const TLine& entry) { return at < entry.firstToken; });
  return static_cast<size_t>(after - mLines.begin()) - 1;
}

size_t TTokenPositions::Line(size_t index) const {
  const size_t entry = LineOf(index);
  const auto after =
      std::upper_bound(mLineJumps.begin(), mLineJumps.end(), entry,
                       [](size_t at, const std::pair<uint32_t, uint32_t>& jump) { return at < jump.first; });
  const std::pair<uint32_t, uint32_t>& jump = *(after - 1);
  return jump.second + (entry - jump.first);
}

bool TOsselLexing::Lex(std::string_view utf8) {
  std::u32string codePoints;
  const size_t bad = DecodeUtf8(utf8, codePoints);
  if (bad != std::string_view::npos) {
    char message[96];
    std::snprintf(message, sizeof message, "invalid UTF-8 at byte offset %zu", bad);
    mErrors.errors.push_back(TOsselDiagnostic{1, 0, message});
    codePoints.clear();
    mUndecodable = true;
  }
  // Every byte a code point: the text is ASCII (after a byte-order mark).
  const size_t codePointCount = codePoints.size();
  const bool ascii = !mUndecodable && utf8.size() >= codePointCount &&
                     utf8.size() - codePointCount == (utf8.starts_with("\xEF\xBB\xBF") ? 3 : 0);
  mInput->SetCodePoints(std::move(codePoints));
  mLexer = std::make_unique<OsselLexer>(mInput.get());
  mLexer->setTokenFactory(mFactory.get());
  mLexer->UseArena(mArena.get());
  mLexer->UseCodePoints(&mInput->CodePoints());
  mLexer->removeErrorListeners();
  mLexer->addErrorListener(&mErrors);
  try {
    mTokens = mLexer->getAllTokens();
  } catch (const std::exception& e) {
    // The grammar's actions keep their stacks balanced; this is the net for
    // whatever the runtime itself may throw.
    mErrors.errors.push_back(TOsselDiagnostic{mLexer->getLine(), mLexer->getCharPositionInLine(),
                                              std::string("lexer failure: ") + e.what()});
    mTokens.clear();
  }
  if (mTokens.empty() || mTokens.back()->getType() != antlr4::Token::EOF) {
    mTokens.push_back(mLexer->getTokenFactory()->create(
        {mLexer.get(), mInput.get()}, antlr4::Token::EOF, "<EOF>", antlr4::Token::DEFAULT_CHANNEL,
        mInput->index(), mInput->index() - 1, mLexer->getLine(), mLexer->getCharPositionInLine()));
  }
  // Left with the room the lexer reserved: pages it never wrote take no
  // memory, and shrinking would copy every token pointer once more.
  // The tokens read their texts from the bytes of an ASCII text from now on.
  if (ascii) mInput->KeepAsciiText(utf8.substr(utf8.size() - codePointCount));
  return mErrors.errors.empty();
}
