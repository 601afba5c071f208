#include "ossel/parser/ParseArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <new>

namespace {

thread_local TOsselArena* gCurrentArena = nullptr;

}  // namespace

TOsselArena::~TOsselArena() {
  for (const TBlock& block : mBlocks) {
    if (block.mapped) {
      (void)munmap(block.memory, block.size);
    } else {
      std::free(block.memory);
    }
  }
}

void TOsselArena::Grow(size_t size) {
  const bool large = mReserved >= kLargeFrom;
  const size_t unit = large ? kLargeBlockSize : kBlockSize;
  const size_t blockSize = (std::max(size, unit) + unit - 1) / unit * unit;
  mBlocks.reserve(mBlocks.size() + 1);
  char* block = nullptr;
  if (large) {
    void* mapped = mmap(nullptr, blockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapped != MAP_FAILED) block = static_cast<char*>(mapped);
  }
  const bool mapped = block != nullptr;
  if (!block) block = static_cast<char*>(std::malloc(blockSize));
  if (!block) throw std::bad_alloc();
  mBlocks.push_back(TBlock{block, blockSize, mapped});
  mNext = block;
  mEnd = mNext + blockSize;
  mReserved += blockSize;
}

TOsselArena* TOsselArena::Current() { return gCurrentArena; }

TOsselArenaScope::TOsselArenaScope(TOsselArena* arena) : mPrevious(gCurrentArena) { gCurrentArena = arena; }

TOsselArenaScope::~TOsselArenaScope() { gCurrentArena = mPrevious; }

void TOsselTerminalNode::setParent(antlr4::RuleContext* parent) { this->parent = parent; }

antlr4::misc::Interval TOsselTerminalNode::getSourceInterval() {
  if (!mSymbol) return antlr4::misc::Interval::INVALID;
  const size_t index = mSymbol->getTokenIndex();
  return antlr4::misc::Interval(index, index);
}

antlrcpp::Any TOsselTerminalNode::accept(antlr4::tree::ParseTreeVisitor* visitor) {
  return visitor->visitTerminal(this);
}

std::string TOsselTerminalNode::getText() { return mSymbol->getText(); }

std::string TOsselTerminalNode::toStringTree(antlr4::Parser*, bool) { return toString(); }

std::string TOsselTerminalNode::toString() {
  return mSymbol->getType() == antlr4::Token::EOF ? "<EOF>" : mSymbol->getText();
}

std::string TOsselTerminalNode::toStringTree(bool) { return toString(); }

TOsselTreeTracker::~TOsselTreeTracker() {
  for (antlr4::tree::ParseTree* node : mInArena) node->~ParseTree();
  for (antlr4::tree::ParseTree* node : mOnHeap) delete node;
}

std::unique_ptr<antlr4::CommonToken> TOsselTokenFactory::create(
    std::pair<antlr4::TokenSource*, antlr4::CharStream*> source, size_t type, const std::string& text,
    size_t channel, size_t start, size_t stop, size_t line, size_t charPositionInLine) {
  std::unique_ptr<antlr4::CommonToken> token(new (mArena->Allocate(sizeof(TOsselToken)))
                                                 TOsselToken(source, type, channel, start, stop));
  token->setLine(line);
  token->setCharPositionInLine(charPositionInLine);
  if (!text.empty()) token->setText(text);
  return token;
}

std::unique_ptr<antlr4::CommonToken> TOsselTokenFactory::create(size_t type, const std::string& text) {
  return std::unique_ptr<antlr4::CommonToken>(new (mArena->Allocate(sizeof(TOsselToken)))
                                                  TOsselToken(type, text));
}

TOsselTokenOrigin* TOsselArena::Origin(antlr4::TokenSource* source, antlr4::CharStream* input) {
  for (const auto& origin : mOrigins) {
    if (origin->source == source && origin->input == input) return origin.get();
  }
  mOrigins.push_back(std::make_unique<TOsselTokenOrigin>(TOsselTokenOrigin{source, input, {}}));
  return mOrigins.back().get();
}

TOsselCompactToken::TOsselCompactToken(TOsselTokenOrigin* origin, size_t type, size_t channel, size_t start,
                                       size_t stop, size_t line, size_t charPositionInLine)
    : mOrigin(origin),
      mType(Narrow(type)),
      mChannel(static_cast<uint32_t>(channel)),
      mLine(static_cast<uint32_t>(line)),
      mCharPositionInLine(static_cast<uint32_t>(charPositionInLine)),
      mStart(static_cast<uint32_t>(start)),
      mStopPlusOne(static_cast<uint32_t>(stop + 1)) {}

TOsselCompactToken::~TOsselCompactToken() {
  if (mHasText) mOrigin->texts.erase(this);
}

bool TOsselCompactToken::Fits(size_t type, size_t channel, size_t start, size_t stop, size_t line,
                              size_t charPositionInLine) {
  constexpr size_t kLimit = UINT32_MAX - 1;
  return (type < kLimit || type == static_cast<size_t>(-1)) && channel < kLimit && start < kLimit &&
         stop + 1 < kLimit && line < kLimit && charPositionInLine < kLimit;
}

std::string TOsselCompactToken::getText() const {
  if (mHasText) return mOrigin->texts.at(this);
  antlr4::CharStream* input = mOrigin->input;
  if (!input) return "";
  const size_t size = input->size();
  const size_t stop = getStopIndex();
  if (mStart < size && stop < size) {
    return input->getText(antlr4::misc::Interval(static_cast<size_t>(mStart), stop));
  }
  return "<EOF>";
}

std::string TOsselCompactToken::toString() const {
  // The runtime's notation, from a CommonToken with the same figures.
  antlr4::CommonToken copy(getType());
  copy.setChannel(getChannel());
  copy.setStartIndex(getStartIndex());
  copy.setStopIndex(getStopIndex());
  copy.setLine(getLine());
  copy.setCharPositionInLine(getCharPositionInLine());
  copy.setTokenIndex(getTokenIndex());
  copy.setText(getText());
  return copy.toString();
}

void TOsselCompactToken::setText(const std::string& text) {
  mOrigin->texts[this] = text;
  mHasText = true;
}

void TOsselCompactToken::setType(size_t type) { mType = Narrow(type); }

void TOsselCompactToken::setLine(size_t line) { mLine = static_cast<uint32_t>(line); }

void TOsselCompactToken::setCharPositionInLine(size_t pos) { mCharPositionInLine = static_cast<uint32_t>(pos); }

void TOsselCompactToken::setChannel(size_t channel) { mChannel = static_cast<uint32_t>(channel); }

void TOsselCompactToken::setTokenIndex(size_t index) { mIndexPlusOne = static_cast<uint32_t>(index + 1); }
