/*
 * Turns finished parser contexts into numbered nodes and reads back the tokens they refer to.
 * During a parse, child references wait on one pending stack, with frames marking where each open
 * context begins. Closing a context moves its share into the permanent reference array and pushes
 * the new node back as a child of the enclosing context. Once a lexing has been set, token reads
 * go through it, so they still work after compaction has emptied the token vector.
 */
#include "ossel/parser/OsselTree.h"

#include "ossel/parser/OsselSource.h"

#include <cxxabi.h>
#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstdlib>

size_t TOsselTree::RefTokenType(TRef ref) const {
  // An ErrorSymbol's index counts into mSymbols, not the token vector, so it must be told apart
  // before any position look-up. Node references must not be passed here.
  if (ref.Kind() == ERef::ErrorSymbol) return mSymbols[ref.Index()]->getType();
  return TypeAt(ref.Index());
}

std::string TOsselTree::RefTokenText(TRef ref) const {
  if (ref.Kind() == ERef::ErrorSymbol) return mSymbols[ref.Index()]->getText();
  return TextAt(ref.Index());
}

size_t TOsselTree::RefTokenIndex(TRef ref) const {
  if (ref.Kind() == ERef::ErrorSymbol) return mSymbols[ref.Index()]->getTokenIndex();
  return mLexing ? mLexing->TokenIndex(ref.Index()) : (*mTokens)[ref.Index()]->getTokenIndex();
}

size_t TOsselTree::TypeAt(uint32_t position) const {
  return mLexing ? mLexing->TokenType(position) : (*mTokens)[position]->getType();
}

std::string TOsselTree::TextAt(uint32_t position) const {
  return mLexing ? mLexing->TokenText(position) : (*mTokens)[position]->getText();
}

int32_t TOsselTree::TokenIndexAt(uint32_t position) const {
  if (position == kNoToken) return -1;
  const size_t count = mLexing ? mLexing->TokenCount() : mTokens->size();
  // Every token but the last has its position as its index; widening to size_t keeps the addition
  // from wrapping.
  if (position + size_t{1} < count) return static_cast<int32_t>(position);
  return static_cast<int32_t>(mLexing ? mLexing->TokenIndex(position) : (*mTokens)[position]->getTokenIndex());
}

size_t TOsselTree::TokenCount() const { return mLexing ? mLexing->TokenCount() : mTokens->size(); }

std::span<const uint16_t> TOsselTree::KeptTokenTypes() const {
  static_assert(kKeptEofType == TTokenPositions::kEofType);
  return mLexing ? mLexing->KeptTypes() : std::span<const uint16_t>();
}

bool TOsselTree::RefTokenTextView(TRef ref, std::string_view& text) const {
  return ref.Kind() != ERef::ErrorSymbol && mLexing && mLexing->TokenTextView(ref.Index(), text);
}

void TOsselTree::Prefetch(uint32_t first, uint32_t last) const {
  if (first > last || last >= mNodes.size()) return;
  mNodes.Prefetch(first, last);
  // A subtree's references are contiguous too, ending where the next node's begin; without any,
  // refsEnd - 1 would be wrong, hence the test below.
  const size_t refsEnd = last + size_t{1} < mNodes.size() ? mNodes[last + 1].firstChild : mRefs.size();
  if (refsEnd > mNodes[first].firstChild) mRefs.Prefetch(mNodes[first].firstChild, refsEnd - 1);
  const TNode& root = mNodes[last];
  if (mLexing && root.start != kNoToken && root.stop != kNoToken) mLexing->PrefetchTokens(root.start, root.stop);
}

void ReturnBlockPages(void* block, size_t bytes) {
#if defined(__unix__)
  static const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  // Rounds inwards, because partial pages may hold neighbouring heap data that MADV_DONTNEED would
  // discard. With 4096-byte pages, 10000 bytes at address 5000 give back only 8192 to 12288.
  const auto begin = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
  const auto end = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(page - 1);
  if (page > 0 && end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
#else
  (void)block;
  (void)bytes;
#endif
}

std::string OsselClassName(const std::type_info& type) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : type.name();
  std::free(demangled);
  const size_t colon = name.rfind("::");
  if (colon != std::string::npos) name.erase(0, colon + 2);
  const std::string suffix = "Context";
  // The strict comparison keeps a class named just "Context" from ending up with an empty name.
  if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
    name.resize(name.size() - suffix.size());
  }
  return name;
}

std::string TOsselTree::KindName(uint32_t kind) const { return OsselClassName(KindType(kind)); }

uint32_t TOsselTree::KindOf(const std::type_info* type, const antlr4::ParserRuleContext* context) {
  if (mKindSlots.empty()) mKindSlots.resize(kKindSlots);
  const size_t mask = kKindSlots - 1;
  for (size_t i = (reinterpret_cast<uintptr_t>(type) >> 4) & mask, probes = 0; probes < kKindSlots;
       i = (i + 1) & mask, ++probes) {
    TKindSlot& slot = mKindSlots[i];
    if (slot.type == type) return slot.kind;
    // Slots are never emptied, so a free one on the probe path proves the type is new.
    if (!slot.type) {
      slot.type = type;
      slot.kind = static_cast<uint32_t>(mKinds.size());
      mKinds.push_back(TKind{type, context->getRuleIndex()});
      return slot.kind;
    }
  }
  // More classes than slots: a linear look-up (no grammar of ours has them).
  for (size_t kind = 0; kind < mKinds.size(); ++kind) {
    if (mKinds[kind].type == type) return static_cast<uint32_t>(kind);
  }
  mKinds.push_back(TKind{type, context->getRuleIndex()});
  return static_cast<uint32_t>(mKinds.size() - 1);
}

uint32_t TOsselTree::Position(const antlr4::Token* token) const {
  if (!token) return kNoToken;
  const size_t index = token->getTokenIndex();
  // Comparing pointers as well as indices rejects conjured tokens, which are not in the vector
  // whatever index they carry.
  if (index < mTokens->size() && (*mTokens)[index].get() == token) return static_cast<uint32_t>(index);
  // The end-of-file token keeps the index it was made with.
  if (!mTokens->empty() && mTokens->back().get() == token) return static_cast<uint32_t>(mTokens->size() - 1);
  return kNoToken;
}

void TOsselTree::Close(const std::type_info* type, const antlr4::ParserRuleContext* context, bool reopen) {
  const uint32_t base = mFrames.empty() ? 0 : mFrames.back();
  const auto first = static_cast<uint32_t>(mRefs.size());
  for (size_t i = base; i < mPending.size(); ++i) mRefs.push_back(mPending[i]);
  mNodes.push_back(TNode{KindOf(type, context), first, Position(context->start), Position(context->stop)});
  mPending.resize(base);
  // With reopen the frame stays, so the new node lands at its base. For a+b+c, the node of a+b
  // becomes the first child, followed by + and c.
  if (!reopen && !mFrames.empty()) mFrames.pop_back();
  mHasRoot = mFrames.empty();
  mPending.push_back(Make(ERef::Node, mNodes.size() - 1));
}

// Kinds and their slots survive, so kind numbers stay the same in a second pass.
void TOsselTree::Clear() {
  mNodes.clear();
  mRefs.clear();
  mSymbols.clear();
  mPending.clear();
  mFrames.clear();
  mHasRoot = false;
}
