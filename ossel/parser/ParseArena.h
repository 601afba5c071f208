// Bump-pointer memory for the many small objects of one lex or parse: the
// tokens (TOsselToken, made by TOsselTokenFactory), the parse-tree contexts
// (every generated context derives from TOsselRuleContext) and the terminal
// nodes (TOsselTerminalNode). The runtime still deletes each of them through
// its virtual destructor; their class-level operator delete gives nothing
// back, and the arena frees its blocks all at once when it goes.
//
// Ownership: TOsselLexing owns the arena of its tokens, TOsselParse the
// arena of its tree; each outlives what it holds. Contexts and terminal nodes
// come from the arena made current on the calling thread (TOsselArenaScope)
// and from the heap when none is, so a parser used without TOsselParse works
// as before. One thread per arena.
#pragma once

#include <antlr4-runtime.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TOsselArena {
 public:
  TOsselArena() = default;
  ~TOsselArena();
  TOsselArena(const TOsselArena&) = delete;
  TOsselArena& operator=(const TOsselArena&) = delete;

  // `size` bytes aligned for any object of the parse (pointer alignment).
  void* Allocate(size_t size) {
    size = (size + kAlign - 1) & ~(kAlign - 1);
    if (static_cast<size_t>(mEnd - mNext) < size) Grow(size);
    void* result = mNext;
    mNext += size;
    return result;
  }

  // Bytes taken from the system so far.
  size_t Reserved() const { return mReserved; }

  // The arena current on this thread, or null.
  static TOsselArena* Current();

  // Memory for an object whose class routes its operator new here: from the
  // current arena, else from the heap. A word before the object says which,
  // for Release.
  static void* AllocateTagged(size_t size);
  static void ReleaseTagged(void* object) noexcept;

 private:
  friend class TOsselArenaScope;
  static constexpr size_t kAlign = alignof(std::max_align_t) < 8 ? alignof(std::max_align_t) : 8;
  // Blocks of kBlockSize until kHugeFrom bytes are taken, then blocks of
  // kHugeBlockSize that the kernel may back with huge pages: a large parse
  // then takes a page fault per 2 MB instead of per 4 KB, and a small one
  // keeps small blocks.
  static constexpr size_t kBlockSize = 256 * 1024;
  static constexpr size_t kHugeBlockSize = 2 * 1024 * 1024;
  static constexpr size_t kHugeFrom = 4 * 1024 * 1024;

  struct TFree {
    void operator()(char* block) const noexcept;
  };

  void Grow(size_t size);

  std::vector<std::unique_ptr<char, TFree>> mBlocks;
  char* mNext = nullptr;
  char* mEnd = nullptr;
  size_t mReserved = 0;
};

// Makes `arena` current on this thread for the scope's life.
class TOsselArenaScope {
 public:
  explicit TOsselArenaScope(TOsselArena* arena);
  ~TOsselArenaScope();
  TOsselArenaScope(const TOsselArenaScope&) = delete;
  TOsselArenaScope& operator=(const TOsselArenaScope&) = delete;

 private:
  TOsselArena* mPrevious;
};

// The base of every generated parse-tree context (the grammar's
// contextSuperClass): a plain ParserRuleContext whose memory comes from the
// current arena.
class TOsselRuleContext : public antlr4::ParserRuleContext {
 public:
  using antlr4::ParserRuleContext::ParserRuleContext;

  static void* operator new(size_t size) { return TOsselArena::AllocateTagged(size); }
  static void operator delete(void* object) noexcept { TOsselArena::ReleaseTagged(object); }
};

// The terminal node the parser makes for each matched token.
class TOsselTerminalNode : public antlr4::tree::TerminalNodeImpl {
 public:
  using antlr4::tree::TerminalNodeImpl::TerminalNodeImpl;

  static void* operator new(size_t size) { return TOsselArena::AllocateTagged(size); }
  static void operator delete(void* object) noexcept { TOsselArena::ReleaseTagged(object); }
};

// A token that lives in its factory's arena; deleting it gives nothing back.
class TOsselToken : public antlr4::CommonToken {
 public:
  using antlr4::CommonToken::CommonToken;

  static void operator delete(void*) noexcept {}
};

// The token the Ossel lexer emits into its arena: what CommonToken holds,
// in 32-bit fields (about half its size), read and written through the same
// Token and WritableToken operations with the same results. Fits tells
// whether a token's figures fit; the lexer makes a CommonToken otherwise.
class TOsselCompactToken : public antlr4::WritableToken {
 public:
  TOsselCompactToken(antlr4::TokenSource* source, antlr4::CharStream* input, size_t type, size_t channel,
                     size_t start, size_t stop, size_t line, size_t charPositionInLine);
  ~TOsselCompactToken() override;

  static bool Fits(size_t type, size_t channel, size_t start, size_t stop, size_t line,
                   size_t charPositionInLine);
  static void operator delete(void*) noexcept {}

  std::string getText() const override;
  size_t getType() const override { return Widen(mType); }
  size_t getLine() const override { return mLine; }
  size_t getCharPositionInLine() const override { return mCharPositionInLine; }
  size_t getChannel() const override { return mChannel; }
  size_t getTokenIndex() const override { return static_cast<size_t>(mIndexPlusOne) - 1; }
  size_t getStartIndex() const override { return mStart; }
  size_t getStopIndex() const override { return static_cast<size_t>(mStopPlusOne) - 1; }
  antlr4::TokenSource* getTokenSource() const override { return mSource; }
  antlr4::CharStream* getInputStream() const override { return mInput; }
  std::string toString() const override;

  void setText(const std::string& text) override;
  void setType(size_t type) override;
  void setLine(size_t line) override;
  void setCharPositionInLine(size_t pos) override;
  void setChannel(size_t channel) override;
  void setTokenIndex(size_t index) override;

 private:
  // All bits set in 32 stand for all bits set in size_t (EOF, no position).
  static uint32_t Narrow(size_t value) { return value == static_cast<size_t>(-1) ? UINT32_MAX : static_cast<uint32_t>(value); }
  static size_t Widen(uint32_t value) { return value == UINT32_MAX ? static_cast<size_t>(-1) : value; }

  antlr4::TokenSource* mSource;
  antlr4::CharStream* mInput;
  std::unique_ptr<std::string> mText;  // set only by setText
  uint32_t mType;
  uint32_t mChannel;
  uint32_t mLine;
  uint32_t mCharPositionInLine;
  uint32_t mStart;
  uint32_t mStopPlusOne;
  uint32_t mIndexPlusOne = 0;  // the invalid index
};

// Makes TOsselTokens in an arena, with the text rules of the runtime's
// default factory (text read from the input when the token is asked for it).
class TOsselTokenFactory : public antlr4::TokenFactory<antlr4::CommonToken> {
 public:
  explicit TOsselTokenFactory(TOsselArena* arena) : mArena(arena) {}

  std::unique_ptr<antlr4::CommonToken> create(std::pair<antlr4::TokenSource*, antlr4::CharStream*> source,
                                              size_t type, const std::string& text, size_t channel,
                                              size_t start, size_t stop, size_t line,
                                              size_t charPositionInLine) override;
  std::unique_ptr<antlr4::CommonToken> create(size_t type, const std::string& text) override;

 private:
  TOsselArena* mArena;
};
