// TOsselTree: the parse tree of an Ossel source in compact form, which the
// parser builds instead of the runtime's context objects when asked to
// (EOsselTreeForm::Compact). Every finished rule context becomes one node
// (its class, its first and last token, its children); the context itself
// is taken back at once, so a parse holds only the contexts of the rules
// open at the time. Children are index ranges into one array of references,
// each a node or a token of the lexing's token vector; error nodes (tokens
// consumed in error recovery, tokens conjured up by single-token insertion)
// are references of their own.
//
// Nodes are numbered in the order they finish (children before their
// parent), so the root is the last node. The shape of a node and its
// children is that of the context tree the same parse would have built:
// a context's children in order, the tokens among them as terminal nodes.
//
// Ownership: the tree refers to the tokens of the lexing it was parsed from
// and, for conjured tokens, to tokens the parser's error strategy owns; it
// is valid while both are (TOsselParse keeps them together). Built by one
// thread, then read-only.
#pragma once

#include <antlr4-runtime.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

// Gives the whole pages inside a block that is about to be freed back to
// the system at once: the heap may keep the block for later allocations of
// other sizes, and the memory would otherwise stay resident until then.
void ReturnBlockPages(void* block, size_t bytes);

// A growing array in fixed chunks: no copying and no doubled peak when it
// grows, index access in two steps.
template <typename T>
class TOsselChunkedArray {
 public:
  static constexpr size_t kShift = 14;
  static constexpr size_t kChunk = size_t{1} << kShift;
  static constexpr size_t kLineBytes = 64;

  size_t size() const { return mSize; }
  const T& operator[](size_t i) const { return mChunks[i >> kShift][i & (kChunk - 1)]; }
  T& operator[](size_t i) { return mChunks[i >> kShift][i & (kChunk - 1)]; }
  // The elements [first, first + count) in place when they lie in one
  // chunk (count > 0), else null.
  const T* Run(size_t first, size_t count) const {
    return (first >> kShift) == ((first + count - 1) >> kShift) ? &mChunks[first >> kShift][first & (kChunk - 1)]
                                                                : nullptr;
  }
  // Asks the processor to fetch the elements [first, last] into its
  // caches ahead of their reading.
  void Prefetch(size_t first, size_t last) const {
    for (size_t i = first; i <= last && i < mSize;) {
      const T* at = &(*this)[i];
      __builtin_prefetch(at);
      const size_t inLine = (kLineBytes - reinterpret_cast<uintptr_t>(at) % kLineBytes + sizeof(T) - 1) / sizeof(T);
      i += inLine > 0 ? inLine : 1;
    }
  }
  void push_back(const T& value) {
    if ((mSize & (kChunk - 1)) == 0 && (mSize >> kShift) == mChunks.size()) {
      mChunks.push_back(std::make_unique<T[]>(kChunk));
    }
    (*this)[mSize++] = value;
  }
  void clear() {
    mChunks.clear();
    mSize = 0;
    mReleased = 0;
  }
  // Frees every chunk that lies wholly below `index`; reading an element
  // there afterwards is an error.
  void ReleaseBelow(size_t index) {
    for (; mReleased < mChunks.size() && ((mReleased + 1) << kShift) <= index; ++mReleased) {
      ReturnBlockPages(mChunks[mReleased].get(), kChunk * sizeof(T));
      mChunks[mReleased].reset();
    }
  }

 private:
  std::vector<std::unique_ptr<T[]>> mChunks;
  size_t mSize = 0;
  size_t mReleased = 0;  // chunks freed from the front
};

class TOsselLexing;

// A context class's name without "Context" ("EAddSub", "Stat").
std::string OsselClassName(const std::type_info& type);

class TOsselTree {
 public:
  using TokenVector = std::vector<std::unique_ptr<antlr4::Token>>;
  static constexpr uint32_t kNoToken = UINT32_MAX;

  // What a child reference stands for.
  enum class ERef : uint32_t {
    Node,        // a node of this tree
    Token,       // a matched token (its position in the token vector)
    ErrorToken,  // a token consumed while recovering from an error
    ErrorSymbol  // an error node for a token outside the vector (conjured)
  };
  struct TRef {
    uint32_t bits;
    ERef Kind() const { return static_cast<ERef>(bits >> 30); }
    uint32_t Index() const { return bits & kIndexMask; }
    bool IsNode() const { return Kind() == ERef::Node; }
  };
  // A node's children run from its firstChild to the next node's (nodes
  // are made one at a time, each with all its children).
  struct TNode {
    uint32_t kind;        // index into the kinds of this tree
    uint32_t firstChild;  // into the references
    uint32_t start;       // token vector positions, kNoToken for none
    uint32_t stop;
  };

  explicit TOsselTree(const TokenVector* tokens) : mTokens(tokens) {}
  TOsselTree(const TOsselTree&) = delete;
  TOsselTree& operator=(const TOsselTree&) = delete;

  size_t NodeCount() const { return mNodes.size(); }
  const TNode& Node(size_t index) const { return mNodes[index]; }
  // The last node finished: the start rule's.
  bool HasRoot() const { return mHasRoot; }
  uint32_t Root() const { return static_cast<uint32_t>(mNodes.size() - 1); }
  size_t ChildCount(uint32_t node) const {
    const size_t end = node + 1 < mNodes.size() ? mNodes[node + 1].firstChild : mRefs.size();
    return end - mNodes[node].firstChild;
  }
  TRef Child(uint32_t node, size_t i) const { return mRefs[mNodes[node].firstChild + i]; }
  // A node's children in place, `count` of them: null when it has none, or
  // when they cross from one chunk of references into the next (a node in
  // some thousands; read them through Child then).
  [[gnu::always_inline]] const TRef* ChildRun(uint32_t node, size_t& count) const {
    const uint32_t first = mNodes[node].firstChild;
    count = (node + size_t{1} < mNodes.size() ? mNodes[node + 1].firstChild : mRefs.size()) - first;
    return count > 0 ? mRefs.Run(first, count) : nullptr;
  }

  // The context class a node was made from, and its rule index.
  const std::type_info& KindType(uint32_t kind) const { return *mKinds[kind].type; }
  size_t KindRule(uint32_t kind) const { return mKinds[kind].rule; }
  size_t KindCount() const { return mKinds.size(); }
  template <typename T>
  bool Is(const TNode& node) const {
    return KindType(node.kind) == typeid(T);
  }
  // The context's class name without "Context" ("EAddSub", "Stat").
  std::string KindName(uint32_t kind) const;

  // No path from the root is longer than this (nodes and a token), as far
  // as the parse knows; SIZE_MAX when it does not.
  size_t DepthBound() const { return mDepthBound; }
  void SetDepthBound(size_t bound) { mDepthBound = bound; }

  // The token a non-node reference stands for (while the lexing holds its
  // tokens: see ReadTokensThrough).
  antlr4::Token* RefToken(TRef ref) const {
    return ref.Kind() == ERef::ErrorSymbol ? mSymbols[ref.Index()] : (*mTokens)[ref.Index()].get();
  }
  antlr4::Token* TokenAt(uint32_t position) const {
    return position == kNoToken ? nullptr : (*mTokens)[position].get();
  }
  // The reference to the token at a position.
  static TRef TokenRef(uint32_t position) { return Make(ERef::Token, position); }
  // The type, text and token index of the token a non-node reference, or a
  // position, stands for; these read a lexing whose tokens are compacted too.
  size_t RefTokenType(TRef ref) const;
  std::string RefTokenText(TRef ref) const;
  size_t RefTokenIndex(TRef ref) const;
  size_t TypeAt(uint32_t position) const;
  std::string TextAt(uint32_t position) const;
  // The token index of the token at a position, -1 for none: the position
  // itself, but for the end-of-file token, which keeps the index it was made
  // with.
  int32_t TokenIndexAt(uint32_t position) const;
  // For a reader that reads many tokens of a compacted lexing: how many
  // tokens there are, each token's kept type (kKeptEofType for the end of
  // file; empty unless compacted), and a token's text as a view of what the
  // lexing keeps (false when it keeps none: read RefTokenText then).
  static constexpr uint16_t kKeptEofType = UINT16_MAX;
  size_t TokenCount() const;
  std::span<const uint16_t> KeptTokenTypes() const;
  bool RefTokenTextView(TRef ref, std::string_view& text) const;
  // The lexing whose tokens the tree's references name, read through it
  // from now on: it may compact its tokens (TOsselLexing::CompactTokens),
  // and RefToken and TokenAt may then no longer be used.
  void ReadTokensThrough(const TOsselLexing* lexing) { mLexing = lexing; }
  const TOsselLexing* TokensReadThrough() const { return mLexing; }

  // ---- Building (the parser, through TOsselTreeTracker) ----
  // Opens the children of a new context.
  void Open() { mFrames.push_back(static_cast<uint32_t>(mPending.size())); }
  void AddToken(size_t position, bool error) {
    mPending.push_back(Make(error ? ERef::ErrorToken : ERef::Token, position));
  }
  void AddErrorSymbol(antlr4::Token* token) {
    mPending.push_back(Make(ERef::ErrorSymbol, mSymbols.size()));
    mSymbols.push_back(token);
  }
  // Makes a node of the context's children opened last, of class `type`;
  // the node becomes a child of the context opened before (or the root).
  // With `reopen`, the node instead becomes the first child of a context
  // that takes over its place (the next operator of a left-recursive rule).
  void Close(const std::type_info* type, const antlr4::ParserRuleContext* context, bool reopen);
  // Forgets everything (a second pass of the same parse).
  void Clear();

  // Asks the processor to fetch what a reader of the subtree of nodes
  // [first, last] (`last` its root, nodes numbered children first) reads:
  // the nodes, their child references and their tokens' kept figures and
  // texts. For a reader that knows which part of the tree it reads next.
  void Prefetch(uint32_t first, uint32_t last) const;

  // ---- Reading once (the tree creator, TOsselParse::CompactTreeToRelease) ----
  // Frees the memory of the nodes numbered below `node` and of their child
  // references, as far as it comes in whole chunks, for a reader that is
  // done with them; reading them afterwards is an error. `node` itself and
  // the nodes after it stay readable.
  void ReleaseBelow(uint32_t node) {
    if (node >= mNodes.size()) return;
    const uint32_t refs = mNodes[node].firstChild;
    mNodes.ReleaseBelow(node);
    mRefs.ReleaseBelow(refs);
  }

 private:
  static constexpr uint32_t kIndexMask = (uint32_t{1} << 30) - 1;
  static TRef Make(ERef kind, size_t index) {
    return TRef{(static_cast<uint32_t>(kind) << 30) | (static_cast<uint32_t>(index) & kIndexMask)};
  }
  uint32_t KindOf(const std::type_info* type, const antlr4::ParserRuleContext* context);
  uint32_t Position(const antlr4::Token* token) const;

  struct TKind {
    const std::type_info* type;
    size_t rule;
  };
  // type_info address to kind, open addressing (a grammar has a few hundred
  // context classes at most).
  static constexpr size_t kKindSlots = 512;
  struct TKindSlot {
    const std::type_info* type = nullptr;
    uint32_t kind = 0;
  };

  const TokenVector* mTokens;
  const TOsselLexing* mLexing = nullptr;
  TOsselChunkedArray<TNode> mNodes;
  TOsselChunkedArray<TRef> mRefs;
  std::vector<antlr4::Token*> mSymbols;
  std::vector<TKind> mKinds;
  std::vector<TKindSlot> mKindSlots;
  // While building: the children of the open contexts, and where each
  // open context's children begin.
  std::vector<TRef> mPending;
  std::vector<uint32_t> mFrames;
  bool mHasRoot = false;
  size_t mDepthBound = SIZE_MAX;
};
