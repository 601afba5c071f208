#include "ossel/parser/OsselBaseLexer.h"

#include "ossel/parser/ParseArena.h"

namespace {

// Token types after which '/' divides (they end an operand). Kept as numbers
// here because the generated header includes this one.
constexpr size_t kDecrement = 29;      // '--'
constexpr size_t kIncrement = 31;      // '++'
constexpr size_t kNull = 58;
constexpr size_t kFalse = 59;
constexpr size_t kTrue = 60;
constexpr size_t kExpClose = 91;       // ')'
constexpr size_t kBlockClose = 92;     // '}'
constexpr size_t kName = 93;
constexpr size_t kInt = 94;
constexpr size_t kHex = 95;
constexpr size_t kFloat = 96;
constexpr size_t kHexFloat = 97;
constexpr size_t kCloseBraceInside = 115;
constexpr size_t kExpOpen = 89;        // '('

}  // namespace

OsselBaseLexer::OsselBaseLexer(antlr4::CharStream* input) : antlr4::Lexer(input) {}

OsselBaseLexer::~OsselBaseLexer() = default;

std::unique_ptr<antlr4::Token> OsselBaseLexer::nextToken() {
  std::unique_ptr<antlr4::Token> token = antlr4::Lexer::nextToken();
  if (token && token->getChannel() == antlr4::Token::DEFAULT_CHANNEL) {
    hasLastToken = true;
    lastTokenType = token->getType();
  }
  return token;
}

antlr4::Token* OsselBaseLexer::emit() {
  const size_t stop = getCharIndex() - 1;
  if (!mArena || !_text.empty() ||
      !TOsselCompactToken::Fits(type, channel, tokenStartCharIndex, stop, tokenStartLine,
                                tokenStartCharPositionInLine)) {
    return antlr4::Lexer::emit();
  }
  antlr4::Lexer::emit(std::unique_ptr<antlr4::Token>(new (mArena->Allocate(sizeof(TOsselCompactToken)))
      TOsselCompactToken(this, _input, type, channel, tokenStartCharIndex, stop, tokenStartLine,
                         tokenStartCharPositionInLine)));
  return token.get();
}

std::vector<std::unique_ptr<antlr4::Token>> OsselBaseLexer::getAllTokens() {
  std::vector<std::unique_ptr<antlr4::Token>> tokens;
  // The default factory and ours make CommonTokens, and the arena holds
  // compact tokens, all writable: no type test per token then (a
  // dynamic_cast across the runtime's library boundary compares names).
  const bool commonTokens = getTokenFactory() == antlr4::CommonTokenFactory::DEFAULT.get() ||
                            dynamic_cast<TOsselTokenFactory*>(getTokenFactory()) != nullptr;
  for (;;) {
    std::unique_ptr<antlr4::Token> token = nextToken();
    if (!token) break;
    if (token->getType() == antlr4::Token::EOF) {
      tokens.push_back(std::move(token));
      break;
    }
    if (commonTokens) {
      static_cast<antlr4::WritableToken*>(token.get())->setTokenIndex(tokens.size());
    } else if (auto* writable = dynamic_cast<antlr4::WritableToken*>(token.get())) {
      writable->setTokenIndex(tokens.size());
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

bool OsselBaseLexer::isRegexAllowed() const {
  if (!hasLastToken) return true;
  switch (lastTokenType) {
    case kDecrement:
    case kIncrement:
    case kNull:
    case kFalse:
    case kTrue:
    case kExpClose:
    case kBlockClose:
    case kName:
    case kInt:
    case kHex:
    case kFloat:
    case kHexFloat:
    case kCloseBraceInside:
      return false;
    default:
      return true;
  }
}

void OsselBaseLexer::setStrictDefault(bool value) {
  strictDefault = value;
  strictCurrent = value;
}

void OsselBaseLexer::onScopeOpen() {
  strictCurrent = !strictScopes.empty() && strictScopes.back() ? true : strictDefault;
  strictScopes.push_back(strictCurrent);
}

void OsselBaseLexer::onScopeClose() {
  if (!strictScopes.empty()) {
    strictCurrent = strictScopes.back();
    strictScopes.pop_back();
  } else {
    strictCurrent = strictDefault;
  }
}

void OsselBaseLexer::onStringLiteral() {
  // A directive is a string that opens a statement list: the first token of
  // the input or the one after '('. Elsewhere a string is a plain value.
  if (hasLastToken && lastTokenType != kExpOpen) return;
  const std::string text = getText();
  if (text == "\"use strict\"" || text == "'use strict'") {
    if (!strictScopes.empty()) strictScopes.pop_back();
    strictCurrent = true;
    strictScopes.push_back(true);
  }
}
