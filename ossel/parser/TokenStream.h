// TTokenStream: the parser's token stream over a token vector lexed in full
// beforehand (OsselBaseLexer::getAllTokens). It hands the parser the default
// channel only, like the runtime's CommonTokenStream, while the hidden tokens
// (comments, the shebang line, the braces of interpolation holes) stay
// reachable through the hidden-token queries.
//
// The caller owns the vector and its tokens and keeps them alive until the
// parser is gone; the stream never changes them. One thread at a time.
#pragma once

#include <antlr4-runtime.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TTokenStream : public antlr4::TokenStream {
 public:
  using TokenVector = std::vector<std::unique_ptr<antlr4::Token>>;

  // Positions the stream on the first token that is not hidden. `tokens`
  // should end with the end-of-file token, as getAllTokens leaves it.
  TTokenStream(antlr4::TokenSource* source, const TokenVector* tokens);
  ~TTokenStream() override;

  // IntStream
  void consume() override;
  size_t LA(ssize_t i) override;
  ssize_t mark() override { return 0; }
  void release(ssize_t) override {}
  size_t index() override { return p; }
  void seek(size_t index) override;
  size_t size() override { return tokens->size(); }
  std::string getSourceName() const override { return std::string(); }

  // TokenStream
  antlr4::Token* LT(ssize_t k) override;
  antlr4::Token* get(size_t index) const override;
  antlr4::TokenSource* getTokenSource() const override { return source; }
  std::string getText(const antlr4::misc::Interval& interval) override;
  std::string getText() override;
  std::string getText(antlr4::RuleContext* ctx) override;
  std::string getText(antlr4::Token* start, antlr4::Token* stop) override;

  // The buffered stream's own queries.
  void reset() { seek(0); }
  std::vector<antlr4::Token*> get(size_t start, size_t stop) const;
  antlr4::Token* LB(size_t k);
  std::vector<antlr4::Token*> getTokens(size_t start, size_t stop, size_t type) const;
  std::vector<antlr4::Token*> getTokens(size_t start, size_t stop, const std::vector<size_t>& types) const;
  std::vector<antlr4::Token*> getTokens(size_t start, size_t stop) const;
  std::vector<antlr4::Token*> getTokens() const;
  std::vector<antlr4::Token*> getHiddenTokensToRight(size_t index);
  std::vector<antlr4::Token*> getHiddenTokensToRight(size_t index, ssize_t channel);
  std::vector<antlr4::Token*> getHiddenTokensToLeft(size_t index);
  std::vector<antlr4::Token*> getHiddenTokensToLeft(size_t index, ssize_t channel);
  void fill() {}

 private:
  antlr4::Token* at(size_t i) const { return (*tokens)[i].get(); }
  bool isEof(size_t i) const { return at(i)->getType() == antlr4::Token::EOF; }
  size_t nextTokenOnChannel(size_t i, size_t channel) const;
  size_t previousTokenOnChannel(size_t i, size_t channel) const;
  std::vector<antlr4::Token*> filterForChannel(size_t from, size_t to, ssize_t channel) const;

  antlr4::TokenSource* source;
  const TokenVector* tokens;
  size_t p = 0;

  // For a vector as the lexer leaves it (one end-of-file token, last, on the
  // default channel; channels 0 and 1 only): the positions of the
  // default-channel tokens (none kept when every token is one: then each is
  // its own), and which of them p is. The walks over the vector then become
  // look-ups with the same results.
  uint32_t Default(size_t n) const { return mIdentity ? static_cast<uint32_t>(n) : mDefault[n]; }
  bool mIndexed = false;
  bool mIdentity = false;
  size_t mDefaultCount = 0;
  std::vector<uint32_t> mDefault;
  size_t q = 0;
};
