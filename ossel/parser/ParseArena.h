// Bump-pointer memory for the many small objects of one lex or parse: the
// tokens (TOsselCompactToken and TOsselToken, made by the lexer and
// TOsselTokenFactory) and the parse tree (the contexts and terminal nodes the
// parser makes through TOsselTreeTracker). The runtime deletes tokens through
// their virtual destructor; their class-level operator delete gives nothing
// back, and the arena frees its blocks all at once when it goes.
//
// Ownership: TOsselLexing owns the arena of its tokens, TOsselParse the
// arena of its tree; each outlives what it holds. The tree tracker, a member
// of the generated parser, owns the contexts and nodes it made and puts them
// in the arena made current on the calling thread (TOsselArenaScope), or on
// the heap when none is, so a parser used without TOsselParse works as
// before. One thread per arena and per tracker.
#pragma once

#include <antlr4-runtime.h>

#include "ossel/parser/OsselTree.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

struct TOsselTokenOrigin;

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

  // What the compact tokens of one lexer and input share, kept here: the
  // arena outlives its tokens.
  TOsselTokenOrigin* Origin(antlr4::TokenSource* source, antlr4::CharStream* input);

 private:
  friend class TOsselArenaScope;
  static constexpr size_t kAlign = alignof(std::max_align_t) < 8 ? alignof(std::max_align_t) : 8;
  // Blocks of kBlockSize from the heap until kLargeFrom bytes are taken,
  // then blocks of kLargeBlockSize mapped with their pages present (one
  // system call instead of a page fault per 4 KB, for at most one block's
  // pages unused): a small lex or parse keeps small blocks. (Asking the
  // kernel for huge pages instead made it compact memory at the faults,
  // which cost more than the faults it saved.)
  static constexpr size_t kBlockSize = 256 * 1024;
  static constexpr size_t kLargeBlockSize = 1024 * 1024;
  static constexpr size_t kLargeFrom = 2 * 1024 * 1024;

  struct TBlock {
    char* memory;
    size_t size;
    bool mapped;
  };

  void Grow(size_t size);

  std::vector<TBlock> mBlocks;
  std::vector<std::unique_ptr<TOsselTokenOrigin>> mOrigins;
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
// contextSuperClass): a ParserRuleContext, made by TOsselTreeTracker, which
// notes its class and size (for a compact tree and for taking it back).
class TOsselRuleContext : public antlr4::ParserRuleContext {
 public:
  using antlr4::ParserRuleContext::ParserRuleContext;

  const std::type_info* mClass = nullptr;
  uint32_t mBytes = 0;  // in an arena; 0 on the heap
};

// The terminal node the parser makes for each matched token: what the
// runtime's TerminalNodeImpl does, without its virtual base (which error
// nodes need, not these), so a word smaller.
class TOsselTerminalNode final : public antlr4::tree::TerminalNode {
 public:
  explicit TOsselTerminalNode(antlr4::Token* symbol) : mSymbol(symbol) {}

  antlr4::Token* getSymbol() override { return mSymbol; }
  void setParent(antlr4::RuleContext* parent) override;
  antlr4::misc::Interval getSourceInterval() override;
  antlrcpp::Any accept(antlr4::tree::ParseTreeVisitor* visitor) override;
  std::string getText() override;
  std::string toStringTree(antlr4::Parser* parser, bool pretty = false) override;
  std::string toString() override;
  std::string toStringTree(bool pretty = false) override;

 private:
  antlr4::Token* mSymbol;
};

// The tracker of the generated parser (it stands in for the runtime's
// ParseTreeTracker under the same name and call): makes the contexts and
// the terminal nodes of the tree and destroys them when it goes.
//
// In an arena it also takes back what the generated code leaves behind: a
// rule with labelled alternatives first makes a plain context of the rule,
// then the labelled one from it (createInstance<Label>(plain)), after which
// the plain one is unreachable; its memory serves the next context of its
// size. Terminal nodes own nothing, so in an arena they are not recorded
// and simply go with it.
//
// Building a compact tree (UseTree), the tracker records nothing: the
// parser hands each finished context to Close, which makes its node and
// takes the context back, and no terminal nodes are made.
class TOsselTreeTracker {
 public:
  TOsselTreeTracker() = default;
  ~TOsselTreeTracker();
  TOsselTreeTracker(const TOsselTreeTracker&) = delete;
  TOsselTreeTracker& operator=(const TOsselTreeTracker&) = delete;

  template <typename T, typename... Args>
  T* createInstance(Args&&... args) {
    static_assert(std::is_base_of_v<antlr4::tree::ParseTree, T>, "a parse tree type");
    TOsselArena* arena = TOsselArena::Current();
    if (!arena) {
      T* result = new T(std::forward<Args>(args)...);
      mOnHeap.push_back(result);
      Note(result, 0);
      return result;
    }
    T* result = new (Take(arena, sizeof(T))) T(std::forward<Args>(args)...);
    if constexpr (!std::is_base_of_v<antlr4::tree::TerminalNode, T>) {
      Note(result, sizeof(T));
      if constexpr (sizeof...(Args) == 1) RecycleLabelSource<T>(args...);
      if (!mTree) mInArena.push_back(result);
      mLast = result;
    }
    return result;
  }

  // The compact tree the parser builds, or null for the context tree.
  void UseTree(TOsselTree* tree) { mTree = tree; }
  TOsselTree* Tree() const { return mTree; }
  // Makes the node of a finished context of the compact tree and takes the
  // context back (see TOsselTree::Close for `reopen`).
  void Close(antlr4::ParserRuleContext* context, bool reopen) {
    auto* own = static_cast<TOsselRuleContext*>(context);
    mTree->Close(own->mClass, context, reopen);
    if (own->mBytes) {
      const size_t size = own->mBytes;
      if (mLast == own) mLast = nullptr;
      own->~TOsselRuleContext();
      Give(own, size);
    }
  }

 private:
  template <typename T>
  static void Note(T* result, size_t size) {
    if constexpr (std::is_base_of_v<TOsselRuleContext, T>) {
      result->mClass = &typeid(T);
      result->mBytes = static_cast<uint32_t>(size);
    }
  }

  // The plain context a labelled one was made from, when it is the last
  // context made (the generated code makes it just before).
  template <typename T, typename A>
  void RecycleLabelSource(A* from) {
    if constexpr (std::is_base_of_v<antlr4::ParserRuleContext, A> && std::is_base_of_v<A, T> &&
                  !std::is_same_v<A, T>) {
      if (mLast == from && typeid(*from) == typeid(A)) {
        if (!mTree) mInArena.pop_back();
        mLast = nullptr;
        from->~A();
        Give(from, sizeof(A));
      }
    }
  }
  template <typename T, typename A>
  void RecycleLabelSource(const A&) {}

  void* Take(TOsselArena* arena, size_t size) {
    const size_t slot = size / kSlotUnit;
    if (size % kSlotUnit == 0 && slot < kSlots && mFree[slot]) {
      TFreeSlot* free = mFree[slot];
      mFree[slot] = free->next;
      return free;
    }
    return arena->Allocate(size);
  }
  void Give(void* memory, size_t size) {
    const size_t slot = size / kSlotUnit;
    if (size % kSlotUnit != 0 || slot >= kSlots) return;  // stays in the arena unused
    auto* free = static_cast<TFreeSlot*>(memory);
    free->next = mFree[slot];
    mFree[slot] = free;
  }

  struct TFreeSlot {
    TFreeSlot* next;
  };
  static constexpr size_t kSlotUnit = 8;
  static constexpr size_t kSlots = 64;  // sizes up to 504 bytes

  std::vector<antlr4::tree::ParseTree*> mInArena;  // destroyed in place
  std::vector<antlr4::tree::ParseTree*> mOnHeap;   // deleted
  TFreeSlot* mFree[kSlots] = {};                   // by size: contexts taken back
  antlr4::tree::ParseTree* mLast = nullptr;        // the context made last, while unchanged
  TOsselTree* mTree = nullptr;
};

// A token that lives in its factory's arena; deleting it gives nothing back.
class TOsselToken : public antlr4::CommonToken {
 public:
  using antlr4::CommonToken::CommonToken;

  static void operator delete(void*) noexcept {}
};

// What the compact tokens of one lexer share: their token source and input,
// where the lines they start on begin, and the figures set on single tokens
// that their own fields do not hold (rare: the lexer never sets any).
struct TOsselTokenOrigin {
  antlr4::TokenSource* source;
  antlr4::CharStream* input;

  // A line with a token starting on it: its number and the input index it
  // begins at, in input order.
  struct TLine {
    uint32_t line;
    uint32_t start;
  };
  std::vector<TLine> lines;
  uint32_t lastStart = 0;  // the largest token start the lines account for

  // Whether `line` and `column` of a token starting at `start` are those the
  // lines give, adding its line when it is new; false for a token the lines
  // cannot place.
  bool Place(size_t line, size_t column, size_t start);
  // The line and column of a token Place accepted.
  std::pair<size_t, size_t> Position(uint32_t start) const;

  struct TSet {
    std::string text;
    size_t type = 0;
    size_t channel = 0;
    size_t line = 0;
    size_t column = 0;
  };
  std::unordered_map<const void*, TSet> set;
};

// The token the Ossel lexer emits into its arena: what CommonToken holds,
// in narrow fields, its line and column found from where it starts (the
// origin's lines), and the source, input and anything set apart shared per
// lexer (32 bytes instead of 112), read and written through the same Token
// and WritableToken operations with the same results. Fits tells whether a
// token's figures fit; the lexer makes a CommonToken otherwise.
class TOsselCompactToken : public antlr4::WritableToken {
 public:
  TOsselCompactToken(TOsselTokenOrigin* origin, size_t type, size_t channel, size_t start, size_t stop,
                     size_t line, size_t charPositionInLine);
  ~TOsselCompactToken() override;

  static bool Fits(size_t type, size_t channel, size_t start, size_t stop, size_t line,
                   size_t charPositionInLine);
  static void operator delete(void*) noexcept {}

  std::string getText() const override;
  size_t getType() const override { return mFlags ? Set().type : WidenType(mType); }
  size_t getLine() const override;
  size_t getCharPositionInLine() const override;
  size_t getChannel() const override { return mFlags ? Set().channel : mChannel; }
  size_t getTokenIndex() const override { return static_cast<size_t>(mIndexPlusOne) - 1; }
  size_t getStartIndex() const override { return mStart; }
  size_t getStopIndex() const override { return static_cast<size_t>(mStopPlusOne) - 1; }
  antlr4::TokenSource* getTokenSource() const override { return mOrigin->source; }
  antlr4::CharStream* getInputStream() const override { return mOrigin->input; }
  // Whether the text was set (setText): it is then not the input's.
  bool OwnsText() const { return (mFlags & kOwnText) != 0; }
  std::string toString() const override;

  void setText(const std::string& text) override;
  void setType(size_t type) override;
  void setLine(size_t line) override;
  void setCharPositionInLine(size_t pos) override;
  void setChannel(size_t channel) override;
  void setTokenIndex(size_t index) override;

 private:
  // Set apart: every figure is read from the origin's `set`, the text too
  // when it was set.
  enum : uint8_t { kApart = 1, kOwnText = 2 };
  static constexpr uint16_t kEofType = UINT16_MAX;
  static constexpr size_t kMaxChannel = UINT8_MAX;
  static bool TypeFits(size_t type) { return type < kEofType || type == static_cast<size_t>(-1); }
  static size_t WidenType(uint16_t type) { return type == kEofType ? static_cast<size_t>(-1) : type; }
  const TOsselTokenOrigin::TSet& Set() const { return mOrigin->set.at(this); }
  TOsselTokenOrigin::TSet& SetApart();

  TOsselTokenOrigin* mOrigin;
  uint32_t mStart;
  uint32_t mStopPlusOne;
  uint32_t mIndexPlusOne = 0;  // the invalid index
  uint16_t mType;
  uint8_t mChannel;
  uint8_t mFlags = 0;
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
