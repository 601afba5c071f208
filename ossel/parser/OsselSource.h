// Entry points of the Ossel front end for callers that hold source text:
// text in, tokens (TOsselLexing) or a parse tree (TOsselParse) and the
// errors out. Nothing here throws: the runtime's exceptions are caught at the
// call and become errors, and inputs nested deeper than the parser can take
// on its stack are refused with an error instead of overflowing it.
//
// Both objects own everything the result points into (the decoded input, the
// lexer, the tokens and, for a parse, the parser that owns the tree), so a
// token or context stays valid exactly as long as its object. One thread per
// object; objects on different threads share only the recognizers' static
// tables, whose locking is the runtime's.
#pragma once

#include <antlr4-runtime.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class OsselLexer;
class TOsselArena;
class TOsselTokenFactory;

// One lexical or syntax error: 1-based line, 0-based column (in code points),
// and the runtime's message ("token recognition error at: '@'").
struct TOsselDiagnostic {
  size_t line = 0;
  size_t column = 0;
  std::string message;
};

// Collects the errors reported to a recognizer instead of printing them.
class TOsselErrorCollector : public antlr4::BaseErrorListener {
 public:
  void syntaxError(antlr4::Recognizer* recognizer, antlr4::Token* offendingSymbol, size_t line,
                   size_t charPositionInLine, const std::string& msg, std::exception_ptr e) override;
  std::vector<TOsselDiagnostic> errors;
};

// What the reports of an analysis read of a lexing's tokens, kept when the
// tokens themselves go (TOsselLexing::ReleaseTokens): each token's first
// and last code point, and its line and column through a table of the
// lines tokens start on (a token that table cannot place starts an entry
// of its own; an entry's line is the one after its predecessor's unless a
// short list of jumps says otherwise). Under two and a half bytes a token
// instead of the token's forty (under four and a half with the types), and
// eight a line: a token's start is one byte
// past the start of its group of 16 tokens (a group of source text spans
// far fewer than 255 code points) and its length one byte; the few tokens
// that do not fit (255 code points or more past their group's first, 255 or
// more long, placed oddly by the lexer) are listed apart.
class TTokenPositions {
 public:
  TTokenPositions() = default;
  // With `withTypes`, each token's type and its text where the input does
  // not hold it are kept too (TOsselLexing::CompactTokens).
  explicit TTokenPositions(const std::vector<std::unique_ptr<antlr4::Token>>& tokens, bool withTypes = false);

  size_t size() const { return mStartOffsets.size(); }
  size_t Start(size_t index) const { return StartOf(index); }
  // The last code point, as the token gave it (start - 1 for an empty one,
  // and for every token once the stops are dropped).
  size_t Stop(size_t index) const { return static_cast<size_t>(StopPlusOne(index)) - 1; }
  size_t Line(size_t index) const;
  size_t Column(size_t index) const { return StartOf(index) - mLines[LineOf(index)].start; }
  bool IsEof(size_t index) const { return mLastIsEof && index + 1 == size(); }
  // Kept with types only (0 without).
  size_t Type(size_t index) const {
    if (index >= mTypes.size()) return 0;
    return mTypes[index] == kEofType ? antlr4::Token::EOF : mTypes[index];
  }
  // The token's own text when it is not the input's, or null.
  const std::string* OwnText(size_t index) const;
  // The first token with a text of its own (size() for none).
  size_t FirstOwnText() const { return mOwnTexts.empty() ? size() : mOwnTexts.front().first; }
  // The kept types, one a token (none without types), kEofType for the
  // end of file: for readers that read them in bulk.
  static constexpr uint16_t kEofType = UINT16_MAX;
  std::span<const uint16_t> Types() const { return mTypes; }
  // Asks the processor to fetch the figures of the tokens [first, last] and
  // the part of `text` they lie in (empty: none) ahead of their reading.
  void Prefetch(size_t first, size_t last, std::string_view text) const;
  // Forgets the types and texts, keeping the positions.
  void DropTypes() {
    std::vector<uint16_t>().swap(mTypes);
    std::vector<std::pair<uint32_t, std::string>>().swap(mOwnTexts);
  }
  // Forgets the tokens' last code points, keeping their starts, lines and
  // columns: for readers that place tokens, never measure them.
  void DropStops() {
    std::vector<uint8_t>().swap(mLengths);
    std::vector<std::pair<uint32_t, uint32_t>>().swap(mListedStops);
  }
  // The token index the last token was made with (the end of file keeps
  // the index of its making).
  size_t LastTokenIndex() const { return mLastIndex; }

 private:
  struct TLine {
    uint32_t firstToken;
    uint32_t start;  // the code point the line begins at
  };
  // The index of the line entry that places the token.
  size_t LineOf(size_t index) const;
  static constexpr size_t kGroupShift = 4;  // 16 tokens a group
  static constexpr uint8_t kListedStart = UINT8_MAX;
  static constexpr uint8_t kListedLength = UINT8_MAX;
  uint32_t StartOf(size_t index) const {
    const uint8_t offset = mStartOffsets[index];
    return offset != kListedStart ? mGroupStarts[index >> kGroupShift] + offset : Listed(mListedStarts, index);
  }
  uint32_t StopPlusOne(size_t index) const {
    if (mLengths.empty()) return StartOf(index);  // dropped
    return mLengths[index] != kListedLength ? StartOf(index) + mLengths[index] : Listed(mListedStops, index);
  }
  // The value listed for the token (0 when none is).
  static uint32_t Listed(const std::vector<std::pair<uint32_t, uint32_t>>& list, size_t index);

  std::vector<uint32_t> mGroupStarts;   // the start of each group's first token
  std::vector<uint8_t> mStartOffsets;   // start - the group's start, or kListedStart
  std::vector<uint8_t> mLengths;        // stop + 1 - start, or kListedLength; empty once dropped
  // (index, start) and (index, stop + 1) of the tokens listed apart, by
  // index, ascending.
  std::vector<std::pair<uint32_t, uint32_t>> mListedStarts;
  std::vector<std::pair<uint32_t, uint32_t>> mListedStops;
  std::vector<TLine> mLines;
  // (entry, line) of the first entry and of each whose line is not the one
  // after its predecessor's, by entry, ascending; an entry's line is its
  // jump's line plus its distance from the jump's entry.
  std::vector<std::pair<uint32_t, uint32_t>> mLineJumps;
  std::vector<uint16_t> mTypes;
  std::vector<std::pair<uint32_t, std::string>> mOwnTexts;  // by index, ascending
  size_t mLastIndex = 0;
  bool mLastIsEof = false;
};

// The figures of tokens that reports read, over the tokens themselves or
// over the positions kept once they are gone. A view: the tokens or
// positions must outlive it.
class TTokenFigures {
 public:
  TTokenFigures() = default;
  TTokenFigures(const std::vector<std::unique_ptr<antlr4::Token>>& tokens) : mTokens(&tokens) {}  // NOLINT: a view
  TTokenFigures(const TTokenPositions& positions) : mPositions(&positions) {}                    // NOLINT: a view

  size_t size() const { return mTokens ? mTokens->size() : mPositions ? mPositions->size() : 0; }
  // False for a null entry of a token list (its figures read 0).
  bool Has(size_t index) const { return !mTokens || (*mTokens)[index]; }
  size_t Line(size_t index) const {
    return mTokens ? (Has(index) ? (*mTokens)[index]->getLine() : 0) : mPositions->Line(index);
  }
  size_t Column(size_t index) const {
    return mTokens ? (Has(index) ? (*mTokens)[index]->getCharPositionInLine() : 0) : mPositions->Column(index);
  }
  size_t Start(size_t index) const {
    return mTokens ? (Has(index) ? (*mTokens)[index]->getStartIndex() : 0) : mPositions->Start(index);
  }
  size_t Stop(size_t index) const {
    return mTokens ? (Has(index) ? (*mTokens)[index]->getStopIndex() : 0) : mPositions->Stop(index);
  }
  bool IsEof(size_t index) const {
    return mTokens ? Has(index) && (*mTokens)[index]->getType() == antlr4::Token::EOF : mPositions->IsEof(index);
  }

 private:
  const std::vector<std::unique_ptr<antlr4::Token>>* mTokens = nullptr;
  const TTokenPositions* mPositions = nullptr;
};

// The texts of a compacted lexing's tokens, for a reader that reads many:
// each token's text as TOsselLexing::TokenTextView gives it, of a lexing
// that keeps the input's ASCII text. A view: the lexing must outlive it.
class TKeptTokenTexts {
 public:
  TKeptTokenTexts(const TTokenPositions& positions, std::string_view ascii)
      : mPositions(positions), mAscii(ascii), mFirstOwn(positions.FirstOwnText()) {}
  std::string_view Text(size_t position) const {
    if (position >= mFirstOwn) {
      if (const std::string* own = mPositions.OwnText(position)) return *own;
    }
    const size_t start = mPositions.Start(position);
    const size_t stop = mPositions.Stop(position);
    if (start >= mAscii.size() || stop >= mAscii.size()) return "<EOF>";
    return stop < start ? std::string_view() : mAscii.substr(start, stop - start + 1);
  }

 private:
  const TTokenPositions& mPositions;
  std::string_view mAscii;
  size_t mFirstOwn;
};

// Source text lexed in full.
class TOsselLexing {
 public:
  using TokenVector = std::vector<std::unique_ptr<antlr4::Token>>;

  TOsselLexing();
  ~TOsselLexing();
  TOsselLexing(const TOsselLexing&) = delete;
  TOsselLexing& operator=(const TOsselLexing&) = delete;

  // Decodes `utf8` (a leading byte-order mark is dropped) and lexes all of
  // it. Invalid UTF-8 gives one error naming the byte offset and no tokens
  // but EOF. True when no error was reported. Call once per object.
  [[nodiscard]] bool Lex(std::string_view utf8);

  // Empty once released (ReleaseTokens) or compacted (CompactTokens);
  // Figures() reads either way, and the Token... reads below too.
  const TokenVector& Tokens() const { return mTokens; }
  // A token's type, text and token index by its position in the list,
  // from the token or, once compacted, from what was kept of it.
  size_t TokenType(size_t position) const;
  std::string TokenText(size_t position) const;
  size_t TokenIndex(size_t position) const;
  // Once compacted: a token's text as a view of what the lexing keeps (the
  // same text TokenText gives, valid while the lexing is), or false when
  // the lexing cannot give one; and the kept types (see TTokenPositions).
  bool TokenTextView(size_t position, std::string_view& text) const;
  // Once compacted, of an input kept as ASCII: the texts, read as
  // TokenTextView reads them (empty otherwise).
  std::optional<TKeptTokenTexts> KeptTexts() const;
  // Once compacted: asks the processor to fetch what is kept of the tokens
  // [first, last] (their figures, types and texts) ahead of their reading.
  void PrefetchTokens(size_t first, size_t last) const;
  std::span<const uint16_t> KeptTypes() const { return mReleased ? mPositions.Types() : std::span<const uint16_t>(); }
  size_t TokenCount() const { return mReleased ? mPositions.size() : mTokens.size(); }
  TTokenFigures Figures() const { return mReleased ? TTokenFigures(mPositions) : TTokenFigures(mTokens); }
  bool TokensReleased() const { return mReleased; }
  const std::vector<TOsselDiagnostic>& Errors() const { return mErrors.errors; }
  OsselLexer* Lexer() const { return mLexer.get(); }
  // The source as the lexer read it, one code point per element; empty
  // once lexed when the source is all ASCII (its tokens' texts are then
  // kept as bytes) and once the texts are released.
  const std::u32string& CodePoints() const;
  // Whether the text was refused as invalid UTF-8 (no tokens but EOF).
  bool Undecodable() const { return mUndecodable; }

 private:
  friend class TOsselParse;
  class TInput;

  // Frees the code points (TOsselParse::ReleaseTokenTexts).
  void ReleaseText();
  // Frees the tokens, the lexer and their memory, keeping their positions
  // (TOsselParse::ReleaseTokens).
  void ReleaseTokens();
  // The same, keeping each token's type and text too (the text read from
  // the input, which stays): TOsselParse::CompactTokens.
  void CompactTokens();
  // Once released: forgets the tokens' last code points
  // (TOsselParse::ReleaseTokenStops).
  void ReleaseStops() {
    if (mReleased) mPositions.DropStops();
  }

  // The tokens' memory; it outlives them.
  std::unique_ptr<TOsselArena> mArena;
  std::unique_ptr<TOsselTokenFactory> mFactory;
  std::unique_ptr<TInput> mInput;
  std::unique_ptr<OsselLexer> mLexer;
  TokenVector mTokens;
  TOsselErrorCollector mErrors;
  TTokenPositions mPositions;  // once the tokens are released
  bool mReleased = false;
  bool mUndecodable = false;
};
