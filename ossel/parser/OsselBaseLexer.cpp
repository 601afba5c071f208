#include "ossel/parser/OsselBaseLexer.h"

#include "ossel/parser/ParseArena.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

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

constexpr size_t kInvalid = 0;

bool IsSpace(size_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
bool IsNameStart(size_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(size_t c) { return c >= '0' && c <= '9'; }
bool IsNamePart(size_t c) { return IsNameStart(c) || IsDigit(c); }

// A default-mode rule that is one fixed text of punctuation with no action,
// command or predicate: its ATN is a chain of single characters. Gives the
// text, or nothing.
std::string PlainLiteral(const antlr4::atn::ATN& atn, size_t rule) {
  std::string text;
  antlr4::atn::ATNState* state = atn.ruleToStartState[rule];
  for (size_t steps = 0; steps < 64; ++steps) {
    if (state->getStateType() == antlr4::atn::ATNState::RULE_STOP) return text;
    if (state->transitions.size() != 1) return {};
    const antlr4::atn::Transition* transition = state->transitions[0];
    if (transition->getSerializationType() == antlr4::atn::Transition::ATOM) {
      const size_t c = static_cast<const antlr4::atn::AtomTransition*>(transition)->_label;
      if (c >= 128 || IsNamePart(c) || IsSpace(c)) return {};
      text += static_cast<char>(c);
    } else if (transition->getSerializationType() != antlr4::atn::Transition::EPSILON) {
      return {};
    }
    state = transition->target;
  }
  return {};
}

// Token types of the grammar's fixed texts, read from the vocabulary and the
// lexer's ATN: the keywords, and per first character the punctuation tokens
// beginning with it, longest first, for the characters that begin no other
// kind of default-mode token (a comment, a regular expression, a string, a
// token with an action): there the longest fixed text that matches is what
// the ATN would match.
struct TPlainTypes {
  struct TLiteral {
    std::string text;
    size_t type;
  };
  std::unordered_map<std::string, size_t> keywords;
  std::vector<TLiteral> punctuation[128];
  size_t name = kInvalid;
  size_t integer = kInvalid;
  size_t simpleName = kInvalid;
  size_t doubleDollar = kInvalid;
  size_t verbatimQuote = kInvalid;
  size_t closingQuote = kInvalid;
  size_t regularText = kInvalid;
  size_t verbatimText = kInvalid;
  size_t blockOpen = kInvalid;
  size_t blockClose = kInvalid;
  size_t bar = kInvalid;
  size_t barBar = kInvalid;
  size_t barAssign = kInvalid;
  size_t stringStart = kInvalid;
  size_t verbatimStart = kInvalid;
  size_t wideStart = kInvalid;
  size_t wideVerbatimStart = kInvalid;
  size_t holeOpen = kInvalid;
  size_t formatText = kInvalid;
  size_t formatEnd = kInvalid;
  size_t fraction = kInvalid;

  TPlainTypes(const antlr4::dfa::Vocabulary& vocabulary, const antlr4::atn::ATN& atn) {
    for (size_t type = 1; type <= vocabulary.getMaxTokenType(); ++type) {
      const std::string literal = vocabulary.getLiteralName(type);
      if (literal.size() < 3 || literal.front() != '\'' || literal.back() != '\'') continue;
      const std::string text = literal.substr(1, literal.size() - 2);
      if (std::all_of(text.begin(), text.end(), [](char c) { return IsNameStart(static_cast<unsigned char>(c)); })) {
        keywords.emplace(text, type);
      }
    }
    bool mixed[128] = {};  // begins a token that is not a plain literal
    antlr4::atn::ATNState* modeStart = atn.modeToStartState.empty() ? nullptr : atn.modeToStartState[0];
    for (size_t i = 0; modeStart && i < modeStart->transitions.size(); ++i) {
      antlr4::atn::ATNState* target = modeStart->transitions[i]->target;
      const size_t rule = target->ruleIndex;
      if (rule >= atn.ruleToTokenType.size()) continue;
      const std::string text = PlainLiteral(atn, rule);
      if (!text.empty()) {
        punctuation[static_cast<unsigned char>(text[0])].push_back(TLiteral{text, atn.ruleToTokenType[rule]});
        continue;
      }
      const antlr4::misc::IntervalSet first = atn.nextTokens(atn.ruleToStartState[rule]);
      for (size_t c = 0; c < 128; ++c) {
        if (first.contains(c)) mixed[c] = true;
      }
    }
    for (size_t c = 0; c < 128; ++c) {
      if (mixed[c]) punctuation[c].clear();
      std::stable_sort(punctuation[c].begin(), punctuation[c].end(),
                       [](const TLiteral& a, const TLiteral& b) { return a.text.size() > b.text.size(); });
    }
    for (size_t type = 1; type <= vocabulary.getMaxTokenType(); ++type) {
      const std::string symbol = vocabulary.getSymbolicName(type);
      if (symbol == "NAME") name = type;
      if (symbol == "INT") integer = type;
      if (symbol == "SIMPLE_NAME") simpleName = type;
      if (symbol == "DOUBLE_DOLLAR") doubleDollar = type;
      if (symbol == "VERBATIM_DOUBLE_QUOTE_INSIDE") verbatimQuote = type;
      if (symbol == "DOUBLE_QUOTE_INSIDE") closingQuote = type;
      if (symbol == "REGULAR_STRING_INSIDE") regularText = type;
      if (symbol == "VERBATIM_INSIDE_STRING") verbatimText = type;
      if (symbol == "BLOCK_OPEN") blockOpen = type;
      if (symbol == "BLOCK_CLOSE") blockClose = type;
      if (symbol == "T5") bar = type;
      if (symbol == "T11") barBar = type;
      if (symbol == "TABO") barAssign = type;
      if (symbol == "INTERPOLATED_REGULAR_STRING_START") stringStart = type;
      if (symbol == "INTERPOLATED_VERBATIM_STRING_START") verbatimStart = type;
      if (symbol == "INTERPOLATED_REGULAR_WSTRING_START") wideStart = type;
      if (symbol == "INTERPOLATED_VERBATIM_WSTRING_START") wideVerbatimStart = type;
      if (symbol == "OPEN_BRACE_INSIDE") holeOpen = type;
      if (symbol == "FORMAT_STRING") formatText = type;
      if (symbol == "CLOSE_BRACE_INSIDE") formatEnd = type;
      if (symbol == "FLOAT") fraction = type;
    }
  }
};

}  // namespace

OsselBaseLexer::OsselBaseLexer(antlr4::CharStream* input) : antlr4::Lexer(input) {}

OsselBaseLexer::~OsselBaseLexer() = default;

std::unique_ptr<antlr4::Token> OsselBaseLexer::nextToken() {
  std::unique_ptr<antlr4::Token> token = NextPlainToken();
  if (!token) token = antlr4::Lexer::nextToken();
  if (token && token->getChannel() == antlr4::Token::DEFAULT_CHANNEL) {
    hasLastToken = true;
    lastTokenType = token->getType();
  }
  return token;
}

// What the runtime's nextToken does for these tokens, without the ATN: the
// longest match in the default mode (white space is skipped; a keyword's
// exact text is the keyword, a longer word a name; punctuation as above),
// the same positions, the same end-of-input flag.
std::unique_ptr<antlr4::Token> OsselBaseLexer::NextPlainToken() {
  if (!mSimulator) mSimulator = getInterpreter<antlr4::atn::LexerATNSimulator>();
  if (!mSimulator || !_input) return nullptr;
  static const TPlainTypes types(getVocabulary(), getATN());
  const auto modeNumber = [this](const char* name) {
    const auto& modes = getModeNames();
    return static_cast<size_t>(std::find(modes.begin(), modes.end(), name) - modes.begin());
  };
  static const size_t stringMode = modeNumber("INTERPOLATION_STRING");
  static const size_t formatMode = modeNumber("INTERPOLATION_FORMAT");
  // The rule's action and commands, run once the token's text is consumed.
  enum class EAction { None, CloseString, OpenString, OpenVerbatimString, Bar, OpenBrace, CloseBrace, OpenHole,
                       CloseFormat };
  // The input's code points read in place where the lexer was given them,
  // else through the stream.
  const char32_t* text = mCodePoints && mCodePoints->size() == _input->size() ? mCodePoints->data() : nullptr;
  const size_t size = text ? mCodePoints->size() : 0;
  size_t at = 0;  // the next code point
  const auto la = [&](size_t i) -> size_t {
    if (!text) return _input->LA(static_cast<ssize_t>(i));
    const size_t k = at + i - 1;
    return k < size ? static_cast<size_t>(text[k]) : antlr4::Token::EOF;
  };
  // The simulator's consume, n times: the line and column move as it would
  // move them.
  const auto advance = [&](size_t n) {
    if (!text) {
      for (size_t i = 0; i < n; ++i) mSimulator->consume(_input);
      return;
    }
    size_t line = mSimulator->getLine();
    size_t column = mSimulator->getCharPositionInLine();
    for (size_t k = at; k < at + n; ++k) {
      if (text[k] == U'\n') {
        ++line;
        column = 0;
      } else {
        ++column;
      }
    }
    mSimulator->setLine(line);
    mSimulator->setCharPositionInLine(column);
    at += n;
    _input->seek(at);
  };
  for (;;) {
    if (hitEOF) return nullptr;
    if (text) at = _input->index();
    size_t length = 0;
    size_t ttype = kInvalid;
    EAction action = EAction::None;
    if (mode == formatMode) {
      // '}}' is format text, '}' ends the format part, anything else up to
      // a '}' is format text.
      const size_t first = la(1);
      if (first == antlr4::Token::EOF) return nullptr;
      if (first == '}') {
        if (la(2) == '}') {
          length = 2, ttype = types.formatText;
        } else {
          length = 1, ttype = types.formatEnd, action = EAction::CloseFormat;
        }
      } else {
        length = 1;
        for (;;) {
          const size_t c = la(length + 1);
          if (c == antlr4::Token::EOF || c == '}') break;
          ++length;
        }
        ttype = types.formatText;
      }
    } else if (mode == stringMode) {
      const size_t first = la(1);
      const bool inVerbatim = InVerbatimString();
      if (first == '$') {
        const size_t second = la(2);
        if (second == '$') {
          length = 2, ttype = types.doubleDollar;
        } else if (second == '{') {
          length = 2, ttype = types.holeOpen, action = EAction::OpenHole;
        } else if (IsNameStart(second)) {
          length = 2;
          while (IsNamePart(la(length + 1))) ++length;
          ttype = types.simpleName;
        }
      } else if (first == '"') {
        if (inVerbatim && la(2) == '"') {
          length = 2, ttype = types.verbatimQuote;
        } else {
          length = 1, ttype = types.closingQuote, action = EAction::CloseString;
        }
      } else if (first != antlr4::Token::EOF && (inVerbatim || first != '\\')) {
        // A run of text: up to a quote, a '$' or (regular strings) a backslash.
        length = 1;
        for (;;) {
          const size_t c = la(length + 1);
          if (c == antlr4::Token::EOF || c == '"' || c == '$' || (!inVerbatim && c == '\\')) break;
          ++length;
        }
        ttype = inVerbatim ? types.verbatimText : types.regularText;
      }
      if (ttype == kInvalid) return nullptr;  // escapes, errors
    } else if (mode != DEFAULT_MODE) {
      return nullptr;
    }
    const size_t first = la(1);
    if (ttype == kInvalid && IsSpace(first)) {
      size_t spaces = 1;
      while (IsSpace(la(spaces + 1))) ++spaces;
      advance(spaces);
      if (la(1) == antlr4::Token::EOF) hitEOF = true;
      if (hitEOF) return nullptr;  // the runtime emits the end of input
      continue;
    }
    if (ttype != kInvalid) {
      // a string or format token, taken above
    } else if (first == 'L' && la(2) == '"') {
      length = 2, ttype = types.wideStart, action = EAction::OpenString;
    } else if (first == '"') {
      length = 1, ttype = types.stringStart, action = EAction::OpenString;
    } else if (first == '@') {
      if (la(2) == '"') {
        length = 2, ttype = types.verbatimStart, action = EAction::OpenVerbatimString;
      } else if (la(2) == 'L' && la(3) == '"') {
        length = 3, ttype = types.wideVerbatimStart, action = EAction::OpenVerbatimString;
      }
    } else if (first == '{') {
      length = 1, ttype = types.blockOpen, action = EAction::OpenBrace;
    } else if (first == '}') {
      length = 1, ttype = types.blockClose, action = EAction::CloseBrace;
    } else if (first == '|') {
      const size_t second = la(2);
      if (second == '|') {
        length = 2, ttype = types.barBar;
      } else if (second == '=') {
        length = 2, ttype = types.barAssign;
      } else {
        length = 1, ttype = types.bar, action = EAction::Bar;
      }
    } else if (IsNameStart(first)) {
      length = 1;
      while (IsNamePart(la(length + 1))) ++length;
      std::string word;
      if (length <= 10) {
        for (size_t i = 1; i <= length; ++i) word += static_cast<char>(la(i));
        const auto keyword = types.keywords.find(word);
        ttype = keyword != types.keywords.end() ? keyword->second : types.name;
      } else {
        ttype = types.name;  // longer than every keyword
      }
    } else if (IsDigit(first)) {
      length = 1;
      while (IsDigit(la(length + 1))) ++length;
      size_t after = la(length + 1);
      ttype = types.integer;
      if (after == '.' && IsDigit(la(length + 2))) {
        // A fraction: its digits, then an optional 'd'.
        length += 2;
        while (IsDigit(la(length + 1))) ++length;
        after = la(length + 1);
        if (after == 'e' || after == 'E') return nullptr;  // an exponent: the ATN's
        if (after == 'd') ++length;
        ttype = types.fraction;
      } else if (after == '.' || after == 'e' || after == 'E' || after == 'l' || after == 'L' || after == 'x' ||
                 after == 'X') {
        // Suffixes, an integer before '..', exponents and hexadecimal forms
        // go to the ATN.
        return nullptr;
      }
    } else if (first < 128) {
      for (const TPlainTypes::TLiteral& literal : types.punctuation[first]) {
        size_t i = 1;
        while (i < literal.text.size() &&
               la(i + 1) == static_cast<unsigned char>(literal.text[i])) {
          ++i;
        }
        if (i == literal.text.size()) {
          length = i;
          ttype = literal.type;
          break;
        }
      }
    }
    if (ttype == kInvalid) return nullptr;
    token.reset();
    channel = antlr4::Token::DEFAULT_CHANNEL;
    tokenStartCharIndex = _input->index();
    tokenStartCharPositionInLine = mSimulator->getCharPositionInLine();
    tokenStartLine = mSimulator->getLine();
    _text.clear();
    type = ttype;
    advance(length);
    switch (action) {
      case EAction::None: break;
      case EAction::CloseString:
        CloseString();
        popMode();
        break;
      case EAction::OpenString:
      case EAction::OpenVerbatimString:
        OpenString(action == EAction::OpenVerbatimString);
        pushMode(stringMode);
        break;
      case EAction::Bar: AfterBar(); break;
      case EAction::OpenBrace: OpenBrace(); break;
      case EAction::CloseBrace: CloseBrace(); break;
      case EAction::OpenHole:
        OpenHole();
        channel = antlr4::Token::HIDDEN_CHANNEL;
        pushMode(DEFAULT_MODE);
        break;
      case EAction::CloseFormat:
        CloseFormat();
        channel = antlr4::Token::HIDDEN_CHANNEL;
        popMode();
        break;
    }
    if (la(1) == antlr4::Token::EOF) hitEOF = true;
    emit();
    return std::move(token);
  }
}

antlr4::Token* OsselBaseLexer::emit() {
  const size_t stop = getCharIndex() - 1;
  if (!mArena || !_text.empty() ||
      !TOsselCompactToken::Fits(type, channel, tokenStartCharIndex, stop, tokenStartLine,
                                tokenStartCharPositionInLine)) {
    return antlr4::Lexer::emit();
  }
  antlr4::Lexer::emit(std::unique_ptr<antlr4::Token>(new (mArena->Allocate(sizeof(TOsselCompactToken)))
      TOsselCompactToken(mArena->Origin(this, _input), type, channel, tokenStartCharIndex, stop,
                         tokenStartLine, tokenStartCharPositionInLine)));
  return token.get();
}

std::vector<std::unique_ptr<antlr4::Token>> OsselBaseLexer::getAllTokens() {
  std::vector<std::unique_ptr<antlr4::Token>> tokens;
  // Scripts run at about three code points a token: room for half as many
  // tokens as code points is seldom outgrown, and what stays unused is never
  // touched (growing by doubling would copy the vector and touch its pages
  // again each time).
  if (_input) tokens.reserve(_input->size() / 2 + 16);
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
