/*
 * Moves a cursor over a token vector that is already complete, handing out default-channel tokens
 * and answering queries about the ones it skips. The constructor inspects the vector once: if it
 * has the expected form, consume, LA, LT and seek work on ordinals among the default-channel
 * tokens, otherwise they walk the vector. In indexed mode p, a position in the vector, and q, its
 * ordinal, must change together so that p == Default(q). Text and range queries read the vector
 * directly and leave the cursor where it is.
 */
#include "ossel/parser/TokenStream.h"

#include <algorithm>
#include <stdexcept>

namespace {
constexpr size_t kDefaultChannel = antlr4::Token::DEFAULT_CHANNEL;
constexpr size_t kHiddenChannel = antlr4::Token::HIDDEN_CHANNEL;
}  // namespace

TTokenStream::TTokenStream(antlr4::TokenSource* source, const TokenVector* tokens)
    : source(source), tokens(tokens) {
  while (p < tokens->size() && at(p)->getChannel() == kHiddenChannel) ++p;
  const size_t count = tokens->size();
  // Positions must fit the uint32_t entries of mDefault, and the final end-of-file token is what
  // look-ups past the end are clamped to. Returning here or from the loop below leaves mIndexed
  // false, so the walking code serves the stream.
  if (count == 0 || count > UINT32_MAX || !isEof(count - 1) || at(count - 1)->getChannel() != kDefaultChannel) {
    return;
  }
  size_t defaults = 0;
  for (size_t i = 0; i < count; ++i) {
    antlr4::Token* token = at(i);
    const size_t channel = token->getChannel();
    if ((channel != kDefaultChannel && channel != kHiddenChannel) ||
        (i + 1 < count && token->getType() == antlr4::Token::EOF)) {
      return;
    }
    if (channel == kDefaultChannel) ++defaults;
  }
  mIndexed = true;
  mDefaultCount = defaults;
  mIdentity = defaults == count;  // nothing hidden: positions are their own
  if (!mIdentity) {
    mDefault.reserve(defaults);
    // Channels 0, 1, 1, 0, 0 give {0, 3, 4}, so ordinal 1 stands for position 3.
    for (size_t i = 0; i < count; ++i) {
      if (at(i)->getChannel() == kDefaultChannel) mDefault.push_back(static_cast<uint32_t>(i));
    }
  }
  q = 0;  // p is the first default-channel token
}

TTokenStream::~TTokenStream() = default;

// Gives i itself when it is on the channel, else the first later position that is. The walk also
// ends at an end-of-file token or at the last token, whatever their channel, so a caller that
// needs the channel must check the result.
size_t TTokenStream::nextTokenOnChannel(size_t i, size_t channel) const {
  const size_t count = tokens->size();
  if (count == 0) return 0;
  if (i >= count) return count - 1;
  if (at(i)->getChannel() == channel) return i;
  while (!isEof(i) && i + 1 < count) {
    ++i;
    if (at(i)->getChannel() == channel) break;
  }
  return i;
}

// Backward counterpart of nextTokenOnChannel: it ends at an end-of-file token or at position 0
// even if that token is on another channel.
size_t TTokenStream::previousTokenOnChannel(size_t i, size_t channel) const {
  const size_t count = tokens->size();
  if (count == 0) return 0;
  if (i >= count) return count - 1;
  if (isEof(i)) return i;
  while (at(i)->getChannel() != channel) {
    if (i == 0) return 0;
    --i;
    if (isEof(i)) break;
  }
  return i;
}

void TTokenStream::consume() {
  if (mIndexed) {
    // The last ordinal is the end-of-file token; the cursor may rest on it but not pass it.
    if (q + 1 >= mDefaultCount) throw antlr4::IllegalStateException("cannot consume EOF");
    p = Default(++q);
    return;
  }
  if (tokens->empty() || (p + 1 >= tokens->size() && LA(1) == antlr4::Token::EOF)) {
    throw antlr4::IllegalStateException("cannot consume EOF");
  }
  p = nextTokenOnChannel(p + 1, kDefaultChannel);
}

size_t TTokenStream::LA(ssize_t i) {
  if (i > 0 && mIndexed) {
    // Looking past the end keeps giving end-of-file: with three default-channel tokens and q = 1,
    // LA(5) computes min(5, 2) and reads ordinal 2.
    return at(Default(std::min(q + static_cast<size_t>(i) - 1, mDefaultCount - 1)))->getType();
  }
  antlr4::Token* token = LT(i);
  // No token (k = 0, or before the first token): the invalid type.
  return token ? token->getType() : antlr4::Token::INVALID_TYPE;
}

// Lands on the first default-channel token at or after index, or on the last one when there is
// none. With mDefault {0, 3, 4} and q = 2, seek(1) steps back to ordinal 1, position 3, because
// ordinal 0 lies before the index.
void TTokenStream::seek(size_t index) {
  if (mIndexed) {
    if (index == p) return;
    // Prediction seeks back over the few tokens it looked at: step there.
    constexpr size_t kSteps = 16;
    size_t n = q;
    if (index < p) {
      while (n > 0 && q - n < kSteps && Default(n - 1) >= index) --n;
      if (n == 0 || Default(n - 1) < index) {
        q = n;
        p = Default(q);
        return;
      }
    } else {
      while (n + 1 < mDefaultCount && n - q < kSteps && Default(n) < index) ++n;
      if (Default(n) >= index || n + 1 == mDefaultCount) {
        q = n;
        p = Default(q);
        return;
      }
    }
    // The target is more than kSteps ordinals away. The binary search relies on mDefault having
    // been filled in ascending order; without hidden tokens the index is already the ordinal.
    if (mIdentity) {
      q = std::min(index, mDefaultCount - 1);
    } else {
      const auto at = std::lower_bound(mDefault.begin(), mDefault.end(), index);
      q = at == mDefault.end() ? mDefaultCount - 1 : static_cast<size_t>(at - mDefault.begin());
    }
    p = Default(q);
    return;
  }
  p = nextTokenOnChannel(index, kDefaultChannel);
}

antlr4::Token* TTokenStream::LT(ssize_t k) {
  if (k == 0 || tokens->empty()) return nullptr;
  if (mIndexed) {
    if (k > 0) return at(Default(std::min(q + static_cast<size_t>(k) - 1, mDefaultCount - 1)));
    const size_t back = static_cast<size_t>(-k);
    // LT(-1) is the default-channel token just before the cursor; at q = 0 there is none.
    return q >= back ? at(Default(q - back)) : nullptr;
  }
  if (k < 0) return LB(static_cast<size_t>(-k));
  size_t i = std::min(p, tokens->size() - 1);
  for (ssize_t n = 1; n < k; ++n) {
    if (isEof(i) || i + 1 >= tokens->size()) break;
    i = nextTokenOnChannel(i + 1, kDefaultChannel);
  }
  return at(i);
}

antlr4::Token* TTokenStream::LB(size_t k) {
  // Fewer than k positions before p cannot hold k default-channel tokens, so no walk is needed.
  if (k == 0 || p < k) return nullptr;
  size_t i = p;
  for (size_t n = 0; n < k; ++n) {
    if (i == 0) return nullptr;  // no token before the start
    i = previousTokenOnChannel(i - 1, kDefaultChannel);
  }
  // The backward walk ends on token 0 when no default-channel token lies
  // before; a hidden token there is not a token of this stream.
  return at(i)->getChannel() == kDefaultChannel ? at(i) : nullptr;
}

antlr4::Token* TTokenStream::get(size_t index) const {
  if (index >= tokens->size()) {
    throw antlr4::IndexOutOfBoundsException("token index " + std::to_string(index) +
                                            " out of range 0.." + std::to_string(tokens->size()));
  }
  return at(index);
}

// Joins the tokens from a to b inclusive, hidden ones too, so comments inside the range are part
// of the text. The end-of-file token ends the loop and adds nothing; an interval whose start lies
// past its end gives an empty string.
std::string TTokenStream::getText(const antlr4::misc::Interval& interval) {
  const ssize_t a = interval.a;
  const ssize_t b = interval.b;
  if (a < 0 || b < 0 || tokens->empty()) return std::string();
  const size_t stop = std::min(static_cast<size_t>(b), tokens->size() - 1);
  std::string text;
  for (size_t i = static_cast<size_t>(a); i <= stop; ++i) {
    if (isEof(i)) break;
    text += at(i)->getText();
  }
  return text;
}

std::string TTokenStream::getText() {
  if (tokens->empty()) return std::string();
  return getText(antlr4::misc::Interval(0, static_cast<ssize_t>(tokens->size() - 1)));
}

std::string TTokenStream::getText(antlr4::RuleContext* ctx) {
  return ctx ? getText(ctx->getSourceInterval()) : std::string();
}

std::string TTokenStream::getText(antlr4::Token* start, antlr4::Token* stop) {
  if (!start || !stop) return std::string();
  // Relies on each token's index being its position in the vector.
  return getText(antlr4::misc::Interval(start->getTokenIndex(), stop->getTokenIndex()));
}

// Ends before an end-of-file token, whereas the getTokens overloads can return it.
std::vector<antlr4::Token*> TTokenStream::get(size_t start, size_t stop) const {
  std::vector<antlr4::Token*> result;
  if (tokens->empty()) return result;
  stop = std::min(stop, tokens->size() - 1);
  for (size_t i = start; i <= stop; ++i) {
    if (isEof(i)) break;
    result.push_back(at(i));
  }
  return result;
}

std::vector<antlr4::Token*> TTokenStream::getTokens(size_t start, size_t stop, size_t type) const {
  return getTokens(start, stop, std::vector<size_t>{type});
}

std::vector<antlr4::Token*> TTokenStream::getTokens(size_t start, size_t stop,
                                                    const std::vector<size_t>& types) const {
  std::vector<antlr4::Token*> result;
  // Out-of-range bounds are clamped to the vector rather than read past it.
  if (stop < start || tokens->empty() || start >= tokens->size()) return result;
  stop = std::min(stop, tokens->size() - 1);
  for (size_t i = start; i <= stop; ++i) {
    antlr4::Token* token = at(i);
    // An empty type list means no filter, which the overload without types uses.
    if (types.empty() || std::find(types.begin(), types.end(), token->getType()) != types.end()) {
      result.push_back(token);
    }
  }
  return result;
}

std::vector<antlr4::Token*> TTokenStream::getTokens(size_t start, size_t stop) const {
  return getTokens(start, stop, std::vector<size_t>());
}

std::vector<antlr4::Token*> TTokenStream::getTokens() const {
  std::vector<antlr4::Token*> result;
  result.reserve(tokens->size());
  for (const auto& token : *tokens) result.push_back(token.get());
  return result;
}

std::vector<antlr4::Token*> TTokenStream::filterForChannel(size_t from, size_t to, ssize_t channel) const {
  std::vector<antlr4::Token*> result;
  if (tokens->empty()) return result;
  to = std::min(to, tokens->size() - 1);
  for (size_t i = from; i <= to; ++i) {
    antlr4::Token* token = at(i);
    // Channel -1 stands for every channel but the default one.
    const bool take = channel == -1 ? token->getChannel() != kDefaultChannel
                                    : token->getChannel() == static_cast<size_t>(channel);
    if (take) result.push_back(token);
  }
  return result;
}

std::vector<antlr4::Token*> TTokenStream::getHiddenTokensToRight(size_t index) {
  return getHiddenTokensToRight(index, -1);
}

std::vector<antlr4::Token*> TTokenStream::getHiddenTokensToRight(size_t index, ssize_t channel) {
  if (index + 1 >= tokens->size()) return {};
  const size_t next = nextTokenOnChannel(index + 1, kDefaultChannel);
  // The walk may end on a last token that is itself hidden, so the position alone does not prove
  // there is nothing between. For channels 0, 1, 1, 0 and index 0, next is 3; the filter gets 1..3
  // and, for channel -1, drops the token at 3.
  if (next == index + 1 && at(next)->getChannel() == kDefaultChannel) return {};
  return filterForChannel(index + 1, next, channel);
}

std::vector<antlr4::Token*> TTokenStream::getHiddenTokensToLeft(size_t index) {
  return getHiddenTokensToLeft(index, -1);
}

std::vector<antlr4::Token*> TTokenStream::getHiddenTokensToLeft(size_t index, ssize_t channel) {
  if (index == 0 || index >= tokens->size()) return {};
  const size_t prev = previousTokenOnChannel(index - 1, kDefaultChannel);
  if (prev == index - 1) return {};
  // Both ends are left out: for channels 0, 1, 1, 0 and index 3, prev is 0 and the range is 1..2.
  return filterForChannel(prev + 1, index - 1, channel);
}
