/*
 * Hands out memory in blocks that are released together, and builds on it the tokens and tree
 * nodes of a parse. A compact token keeps only narrow fields: its line and column are worked out
 * from line starts shared through an origin the arena owns, and figures that do not fit this
 * scheme go into the origin's map under the token's address. Tokens and arena nodes must therefore
 * be destroyed before their arena, as their destructors still touch its memory.
 */
#include "ossel/parser/ParseArena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <new>

namespace {

thread_local TOsselArena* gCurrentArena = nullptr;

}  // namespace

// Runs no destructors for the objects placed in the blocks; each block goes back the way it was
// obtained.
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
  // Judged before this block is added: eight blocks of 256 KB reach 2 MB, so the ninth is the
  // first to be mapped.
  const bool large = mReserved >= kLargeFrom;
  const size_t unit = large ? kLargeBlockSize : kBlockSize;
  // Rounds up to whole units, at least one: 300,000 bytes with a 262,144-byte unit gives two
  // units, 524,288 bytes.
  const size_t blockSize = (std::max(size, unit) + unit - 1) / unit * unit;
  // Making room first means the push_back below cannot throw and leak the new block.
  mBlocks.reserve(mBlocks.size() + 1);
  char* block = nullptr;
  if (large) {
    void* mapped = mmap(nullptr, blockSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapped != MAP_FAILED) block = static_cast<char*>(mapped);
  }
  // Settled before the heap fallback, so that a block obtained after a failed mmap is later freed,
  // not unmapped.
  const bool mapped = block != nullptr;
  if (!block) block = static_cast<char*>(std::malloc(blockSize));
  if (!block) throw std::bad_alloc();
  mBlocks.push_back(TBlock{block, blockSize, mapped});
  // The unused tail of the previous block is given up until the arena goes.
  mNext = block;
  mEnd = mNext + blockSize;
  mReserved += blockSize;
}

TOsselArena* TOsselArena::Current() { return gCurrentArena; }

// Saving the previous arena lets scopes nest; they must end in reverse order on the same thread.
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
  // Only the destructor runs here, since the memory belongs to the arena.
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
  // Empty text stays unset, so getText reads it from the input.
  if (!text.empty()) token->setText(text);
  return token;
}

std::unique_ptr<antlr4::CommonToken> TOsselTokenFactory::create(size_t type, const std::string& text) {
  return std::unique_ptr<antlr4::CommonToken>(new (mArena->Allocate(sizeof(TOsselToken)))
                                                  TOsselToken(type, text));
}

static_assert(sizeof(void*) != 8 || sizeof(TOsselCompactToken) == 32, "a compact token is four words");

TOsselTokenOrigin* TOsselArena::Origin(antlr4::TokenSource* source, antlr4::CharStream* input) {
  // A lexer's tokens keep the returned pointer; each origin is allocated separately, so growth of
  // the vector does not move it.
  for (const auto& origin : mOrigins) {
    if (origin->source == source && origin->input == input) return origin.get();
  }
  mOrigins.push_back(std::make_unique<TOsselTokenOrigin>());
  mOrigins.back()->source = source;
  mOrigins.back()->input = input;
  return mOrigins.back().get();
}

// A new line is taken only when it begins past every token placed so far:
// then the last line beginning at or before a placed token's start is its
// own, whatever comes later.
bool TOsselTokenOrigin::Place(size_t line, size_t column, size_t start) {
  // A column past the start would make the subtraction below wrap around.
  if (column > start || line >= UINT32_MAX) return false;
  const size_t lineStart = start - column;
  // Start 12 at column 2 puts the line's beginning at 10; a further token on that line must give
  // 10 too. A refused token leaves the lines unchanged.
  if (!lines.empty() && line == lines.back().line) {
    if (lineStart != lines.back().start) return false;
  } else if (lines.empty() || (line > lines.back().line && lineStart > lastStart)) {
    lines.push_back(TLine{static_cast<uint32_t>(line), static_cast<uint32_t>(lineStart)});
  } else {
    return false;
  }
  // Tokens on one line may arrive out of order, hence the maximum.
  lastStart = std::max(lastStart, static_cast<uint32_t>(start));
  return true;
}

std::pair<size_t, size_t> TOsselTokenOrigin::Position(uint32_t start) const {
  // Finds the first line beginning after `start` and steps back one: with lines beginning at 0 and
  // 10, start 12 gives the second line, column 2. Needs a start that Place accepted, or there may
  // be no line to step back to.
  auto after = std::upper_bound(lines.begin(), lines.end(), start,
                                [](uint32_t value, const TLine& entry) { return value < entry.start; });
  const TLine& entry = *(after - 1);
  return {entry.line, start - entry.start};
}

// The figures must have passed Fits, as they are narrowed unchecked. Storing stop plus one lets a
// stop of -1 wrap to 0, and getStopIndex turns it back.
TOsselCompactToken::TOsselCompactToken(TOsselTokenOrigin* origin, size_t type, size_t channel, size_t start,
                                       size_t stop, size_t line, size_t charPositionInLine)
    : mOrigin(origin),
      mStart(static_cast<uint32_t>(start)),
      mStopPlusOne(static_cast<uint32_t>(stop + 1)),
      mType(type == static_cast<size_t>(-1) ? kEofType : static_cast<uint16_t>(type)),
      mChannel(static_cast<uint8_t>(channel)) {
  // Place may add a line to the shared origin; when it refuses, all the figures are kept apart,
  // because getters of a flagged token read only the map.
  if (!origin->Place(line, charPositionInLine, start)) {
    TOsselTokenOrigin::TSet& set = origin->set[this];
    set.type = type;
    set.channel = channel;
    set.line = line;
    set.column = charPositionInLine;
    mFlags = kApart;
  }
}

TOsselCompactToken::~TOsselCompactToken() {
  if (mFlags) mOrigin->set.erase(this);
}

bool TOsselCompactToken::Fits(size_t type, size_t channel, size_t start, size_t stop, size_t, size_t) {
  // A stop of -1 wraps to 0 in the sum below and so fits.
  constexpr size_t kLimit = UINT32_MAX - 1;
  return TypeFits(type) && channel < kMaxChannel && start < kLimit && stop + 1 < kLimit;
}

// Moves the token's figures into the map on the first call, so that changing one keeps the others;
// a token never returns to its narrow fields.
TOsselTokenOrigin::TSet& TOsselCompactToken::SetApart() {
  TOsselTokenOrigin::TSet& set = mOrigin->set[this];
  if (!mFlags) {
    set.type = WidenType(mType);
    set.channel = mChannel;
    const std::pair<size_t, size_t> position = mOrigin->Position(mStart);
    set.line = position.first;
    set.column = position.second;
    mFlags = kApart;
  }
  return set;
}

size_t TOsselCompactToken::getLine() const { return mFlags ? Set().line : mOrigin->Position(mStart).first; }

size_t TOsselCompactToken::getCharPositionInLine() const {
  return mFlags ? Set().column : mOrigin->Position(mStart).second;
}

std::string TOsselCompactToken::getText() const {
  if (mFlags & kOwnText) return Set().text;
  antlr4::CharStream* input = mOrigin->input;
  if (!input) return "";
  const size_t size = input->size();
  const size_t stop = getStopIndex();
  // An empty range at the start, with stop -1, fails this test as well and yields the end marker.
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
  // The copy has no input to read from, so the text must be given to it.
  copy.setText(getText());
  return copy.toString();
}

void TOsselCompactToken::setText(const std::string& text) {
  SetApart().text = text;
  // Without this flag a token set apart still takes its text from the input.
  mFlags |= kOwnText;
}

void TOsselCompactToken::setType(size_t type) {
  // The narrow field can change in place only while it is the one being read; a type such as
  // 70,000 does not fit and sets the token apart.
  if (!mFlags && TypeFits(type)) {
    mType = type == static_cast<size_t>(-1) ? kEofType : static_cast<uint16_t>(type);
  } else {
    SetApart().type = type;
  }
}

// The line is derived from entries other tokens share, so a change has to be held apart.
void TOsselCompactToken::setLine(size_t line) { SetApart().line = line; }

void TOsselCompactToken::setCharPositionInLine(size_t pos) { SetApart().column = pos; }

void TOsselCompactToken::setChannel(size_t channel) {
  if (!mFlags && channel < kMaxChannel) {
    mChannel = static_cast<uint8_t>(channel);
  } else {
    SetApart().channel = channel;
  }
}

// The invalid index, -1, wraps to 0, the field's initial value.
void TOsselCompactToken::setTokenIndex(size_t index) { mIndexPlusOne = static_cast<uint32_t>(index + 1); }
