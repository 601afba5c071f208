#include "ossel/parser/OsselParse.h"

#include "OsselLexer.h"
#include "OsselParser.h"
#include "ossel/parser/ParseArena.h"
#include "ossel/parser/PredictionTable.h"
#include "ossel/parser/TokenStream.h"

#include <algorithm>
#include <bit>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace {

// Deepest chain of rule invocations the parser may open. Every nesting
// construct of the language (brackets, prefix operators, closures, nested
// conditionals, generic arguments, statement blocks) recurses through rule
// methods, so this bounds the parser's stack whatever the input: about 2.5 KB
// a level in the sanitizer build, a fraction of that optimised.
constexpr size_t kMaxRuleDepth = 1000;

// Thrown from rule entry past the limit. Not a RecognitionException, so no
// rule method catches it: it unwinds the whole parse, every rule's exit guard
// running on the way, and TOsselParse turns it into an error.
struct TNestingTooDeep {
  size_t line;
  size_t column;
};

// The runtime's error strategy with a faster test at the top of sync, which
// the generated code calls before every decision: whether the next token can
// follow the current state, from a bit set per state made once per parse
// instead of a copy of the state's token set per call. When the test fails
// the runtime's sync runs as before, so reports and recovery are its own.
class TOsselErrorStrategy : public antlr4::DefaultErrorStrategy {
 public:
  // With the build's table of follow sets, when it was made for this ATN.
  explicit TOsselErrorStrategy(const TOsselPredictionTable* table) : mTable(table) {}

  void sync(antlr4::Parser* recognizer) override {
    if (inErrorRecoveryMode(recognizer)) return;
    const size_t state = recognizer->getState();
    if (state >= mFollow.size()) mFollow.resize(recognizer->getATN().states.size());
    TFollow& follow = mFollow[state];
    if (!follow.known) Learn(recognizer, state, follow);
    if (follow.epsilon) return;
    const size_t next = recognizer->getTokenStream()->LA(1);
    if (next == antlr4::Token::EOF ? follow.eof : next < kTypes && follow.types.test(next)) return;
    antlr4::DefaultErrorStrategy::sync(recognizer);
  }

 private:
  static constexpr size_t kTypes = 128;
  struct TFollow {
    std::bitset<kTypes> types;
    bool eof = false;
    bool epsilon = false;
    bool known = false;
  };

  void Learn(antlr4::Parser* recognizer, size_t state, TFollow& follow) const {
    const antlr4::atn::ATN& atn = recognizer->getATN();
    if (mTable && mTable->followCount == atn.states.size()) {
      const TOsselPredictionTable::TFollow& made = mTable->follows[state];
      follow.epsilon = made.epsilon;
      follow.eof = made.eof;
      for (size_t type = 0; type < kTypes; ++type) follow.types.set(type, (made.types[type / 64] >> (type % 64)) & 1);
      follow.known = true;
      return;
    }
    const antlr4::misc::IntervalSet& next = atn.nextTokens(atn.states[state]);
    follow.epsilon = next.contains(antlr4::Token::EPSILON);
    follow.eof = next.contains(antlr4::Token::EOF);
    for (size_t type = 0; type < kTypes; ++type) follow.types.set(type, next.contains(type));
    follow.known = true;
  }

  std::vector<TFollow> mFollow;
  const TOsselPredictionTable* mTable;
};

// The runtime's simulator with a memory of this parse in front of the
// shared prediction DFA: each edge is read once through the runtime (under
// its lock, in its hash map), then from a flat table of the simulator's own.
// A DFA state and its edges stay as they are once added, as long as the
// recognizer's tables are not cleared (nothing here clears them), so a
// remembered edge stays right. One thread, like the parser.
//
// A prediction the DFA settles (an accepting state reached through known
// edges, with no predicates or with predicates that leave one alternative)
// is walked here; anything else (a missing edge, an error, a state that
// asks for full context, predicates that leave no alternative or several)
// goes to the runtime's adaptivePredict from the start, which decides,
// reports and fills the DFA as always.
//
// In SLL prediction the build's prediction table comes first: a decision
// it settles needs neither the runtime's DFA nor its lock.
class TOsselSimulator : public antlr4::atn::ParserATNSimulator {
 public:
  TOsselSimulator(antlr4::Parser* parser, const antlr4::atn::ATN& atn, std::vector<antlr4::dfa::DFA>& dfas,
                  antlr4::atn::PredictionContextCache& cache, const TOsselPredictionTable* table)
      : ParserATNSimulator(parser, atn, dfas, cache),
        mTable(table && table->decisionCount == dfas.size() && table->startCount > 0 ? table : nullptr) {
    if (!mTable) return;
    mFirstStart.assign(dfas.size(), kNoStart);
    for (size_t i = mTable->startCount; i-- > 0;) mFirstStart[mTable->starts[i].decision] = static_cast<uint32_t>(i);
  }

  size_t adaptivePredict(antlr4::TokenStream* input, size_t decision,
                         antlr4::ParserRuleContext* outerContext) override {
    if (mTable && getPredictionMode() == antlr4::atn::PredictionMode::SLL) {
      const size_t predicted = TablePredict(input, decision, outerContext);
      if (predicted != kUnsettled) return predicted;
    }
    antlr4::dfa::DFAState* state = StartState(decision);
    if (state) {
      const size_t index = input->index();
      size_t t = input->LA(1);
      const bool sll = getPredictionMode() == antlr4::atn::PredictionMode::SLL;
      while (true) {
        antlr4::dfa::DFAState* next = getExistingTargetState(state, t);
        if (!next || next == ERROR.get() || (next->requiresFullContext && !sll)) break;
        if (next->isAcceptState) {
          input->seek(index);
          if (next->predicates.empty()) return next->prediction;
          // The runtime's step for an accepting state with predicates (the
          // precedence of a left-recursive rule): all of them evaluated at
          // the decision's start. One alternative left settles it; none
          // (an error) or several (an ambiguity to report) are the
          // runtime's to handle.
          const antlrcpp::BitSet alts = evalSemanticContext(next->predicates, outerContext, true);
          if (alts.count() == 1) return static_cast<size_t>(alts.nextSetBit(0));
          break;
        }
        state = next;
        if (t != antlr4::Token::EOF) {
          input->consume();
          t = input->LA(1);
        }
      }
      input->seek(index);
    }
    return ParserATNSimulator::adaptivePredict(input, decision, outerContext);
  }

 protected:
  antlr4::dfa::DFAState* getExistingTargetState(antlr4::dfa::DFAState* previousD, size_t t) override {
    if (mEdges.empty()) mEdges.resize(kFirstCapacity);
    const size_t mask = mEdges.size() - 1;
    for (size_t i = Hash(previousD, t) & mask;; i = (i + 1) & mask) {
      TEdge& edge = mEdges[i];
      if (edge.from == previousD && edge.symbol == t) return edge.to;
      if (!edge.from) break;
    }
    antlr4::dfa::DFAState* to = ParserATNSimulator::getExistingTargetState(previousD, t);
    if (to) Remember(previousD, t, to);
    return to;
  }

 private:
  static constexpr size_t kUnsettled = SIZE_MAX;

  // The table's walk: the prediction, or kUnsettled where the table does
  // not settle the decision (the input is back where it was then).
  size_t TablePredict(antlr4::TokenStream* input, size_t decision, antlr4::ParserRuleContext* outerContext) {
    const TOsselPredictionTable& table = *mTable;
    int32_t state = TableStart(decision);
    if (state < 0) return kUnsettled;
    const size_t index = input->index();
    size_t t = input->LA(1);
    size_t predicted = kUnsettled;
    while (true) {
      const TOsselPredictionTable::TState& from = table.states[state];
      const size_t symbol = t + 1;  // the end of input (-1) is 0
      const TOsselPredictionTable::TEdge* first = table.edges + from.firstEdge;
      const TOsselPredictionTable::TEdge* last = first + from.edgeCount;
      const TOsselPredictionTable::TEdge* edge = std::lower_bound(
          first, last, symbol, [](const TOsselPredictionTable::TEdge& e, size_t s) { return e.symbol < s; });
      if (edge == last || edge->symbol != symbol) break;
      const TOsselPredictionTable::TState& to = table.states[edge->target];
      if (to.kind == TOsselPredictionTable::kLeave) break;
      if (to.kind == TOsselPredictionTable::kAccept) {
        if (to.predicateCount == 0) {
          predicted = to.prediction;
          break;
        }
        // As for the runtime's DFA below: every predicate evaluated at the
        // decision's start; exactly one alternative left settles it.
        input->seek(index);
        uint64_t alternatives = 0;  // a bit per alternative
        const TOsselPredictionTable::TPredicate* predicates = table.predicates + to.firstPredicate;
        for (size_t i = 0; i < to.predicateCount; ++i) {
          const TOsselPredictionTable::TPredicate& p = predicates[i];
          if (p.alternative >= 64) return kUnsettled;
          if (p.precedence < 0 || parser->precpred(outerContext, p.precedence)) {
            alternatives |= uint64_t{1} << p.alternative;
          }
        }
        const bool one = alternatives != 0 && (alternatives & (alternatives - 1)) == 0;
        return one ? static_cast<size_t>(std::countr_zero(alternatives)) : kUnsettled;
      }
      state = edge->target;
      if (t != antlr4::Token::EOF) {
        input->consume();
        t = input->LA(1);
      }
    }
    input->seek(index);
    return predicted;
  }

  // The table's start state of the decision now, or -1.
  int32_t TableStart(size_t decision) const {
    const TOsselPredictionTable& table = *mTable;
    if (decision >= mFirstStart.size() || mFirstStart[decision] == kNoStart) return -1;
    const TOsselPredictionTable::TStart* end = table.starts + table.startCount;
    const TOsselPredictionTable::TStart* start = table.starts + mFirstStart[decision];
    if (start->precedence < 0) return start->state;
    const int precedence = parser->getPrecedence();
    for (; start != end && start->decision == decision; ++start) {
      if (start->precedence == precedence) return start->state;
    }
    return -1;
  }

  struct TEdge {
    antlr4::dfa::DFAState* from = nullptr;
    size_t symbol = 0;
    antlr4::dfa::DFAState* to = nullptr;
  };
  static constexpr size_t kFirstCapacity = 1024;

  static size_t Hash(const antlr4::dfa::DFAState* from, size_t t) {
    const uint64_t key = (reinterpret_cast<uintptr_t>(from) >> 4) * 0x9E3779B97F4A7C15ull + t;
    return static_cast<size_t>(key ^ (key >> 29));
  }

  void Remember(antlr4::dfa::DFAState* from, size_t t, antlr4::dfa::DFAState* to) {
    if (2 * (mCount + 1) > mEdges.size()) {
      std::vector<TEdge> old(mEdges.size() * 2);
      old.swap(mEdges);
      mCount = 0;
      for (const TEdge& edge : old) {
        if (edge.from) Insert(edge);
      }
    }
    Insert(TEdge{from, t, to});
  }

  void Insert(const TEdge& edge) {
    const size_t mask = mEdges.size() - 1;
    size_t i = Hash(edge.from, edge.symbol) & mask;
    while (mEdges[i].from) i = (i + 1) & mask;
    mEdges[i] = edge;
    ++mCount;
  }

  // The decision's DFA start state (for a precedence DFA, the one of the
  // parser's precedence now), remembered once there is one.
  antlr4::dfa::DFAState* StartState(size_t decision) {
    antlr4::dfa::DFA& dfa = decisionToDFA[decision];
    if (decision >= mStarts.size()) mStarts.resize(decisionToDFA.size());
    std::vector<antlr4::dfa::DFAState*>& starts = mStarts[decision];
    size_t slot = 0;
    if (dfa.isPrecedenceDfa()) {
      const int precedence = parser->getPrecedence();
      if (precedence < 0) return nullptr;
      slot = static_cast<size_t>(precedence);
    }
    if (slot < starts.size() && starts[slot]) return starts[slot];
    // The runtime sets start states under this lock.
    _stateLock.readLock();
    antlr4::dfa::DFAState* start =
        dfa.isPrecedenceDfa() ? dfa.getPrecedenceStartState(static_cast<int>(slot)) : dfa.s0;
    _stateLock.readUnlock();
    if (start) {
      if (slot >= starts.size()) starts.resize(slot + 1);
      starts[slot] = start;
    }
    return start;
  }

  std::vector<TEdge> mEdges;  // open addressing; a null `from` is a free slot
  size_t mCount = 0;
  std::vector<std::vector<antlr4::dfa::DFAState*>> mStarts;  // by decision, then precedence
  const TOsselPredictionTable* mTable;  // null: none, or one of another grammar
  static constexpr uint32_t kNoStart = UINT32_MAX;
  std::vector<uint32_t> mFirstStart;  // by decision, the first of its table starts
};

// The generated parser with the depth limits, our simulator, and the
// compact tree: given one, the runtime builds no tree (no contexts linked
// as children, no terminal nodes) and every place that would add a child
// to the current context adds it to the compact tree instead, while each
// context that finishes becomes its node.
class TGuardedParser : public OsselParser {
 public:
  TGuardedParser(antlr4::TokenStream* input, TOsselTree* compact, const TOsselPredictionTable* table)
      : OsselParser(input), mCompact(compact) {
    delete _interpreter;  // the generated constructor's plain simulator
    _interpreter = new TOsselSimulator(this, getATN(), decisionDfas(), sharedContextCache(), table);
    if (mCompact) {
      _tracker.UseTree(mCompact);
      setBuildParseTree(false);
    }
  }

  // The runtime's enterRule and enterOuterAlt, without their checked casts
  // to the parent (a rule context in every parser tree).
  void enterRule(antlr4::ParserRuleContext* localctx, size_t state, size_t) override {
    CheckDepth(localctx);
    setState(state);
    _ctx = localctx;
    _ctx->start = _input->LT(1);
    if (mCompact) {
      mCompact->Open();
    } else if (_buildParseTrees && _ctx->parent) {
      auto* parent = static_cast<antlr4::ParserRuleContext*>(_ctx->parent);
      ReserveChildren(parent);  // localctx becomes its child
      parent->addChild(_ctx);
    }
    if (!_parseListeners.empty()) triggerEnterRuleEvent();
  }
  // A labelled alternative takes the place of the rule's plain context,
  // whose parent and position it copied (the tracker may have taken the
  // plain one back already, so only the new one is read).
  void enterOuterAlt(antlr4::ParserRuleContext* localctx, size_t altNum) override {
    localctx->setAltNumber(altNum);
    if (!mCompact && _buildParseTrees && _ctx != localctx && localctx->parent) {
      auto* parent = static_cast<antlr4::ParserRuleContext*>(localctx->parent);
      parent->removeLastChild();
      parent->addChild(localctx);
    }
    _ctx = localctx;
  }
  void pushNewRecursionContext(antlr4::ParserRuleContext* localctx, size_t state, size_t ruleIndex) override {
    if (mCompact && _parseListeners.empty()) {
      // The runtime's steps; the operand parsed so far becomes the first
      // child of the new context.
      antlr4::ParserRuleContext* previous = _ctx;
      previous->parent = localctx;
      previous->invokingState = state;
      previous->stop = _input->LT(-1);
      _ctx = localctx;
      _ctx->start = previous->start;
      _tracker.Close(previous, true);
    } else {
      ReserveChildren(localctx);  // takes the operand parsed so far, then the rest
      OsselParser::pushNewRecursionContext(localctx, state, ruleIndex);
    }
    if (!mRecursions.empty()) ++mRecursions.back().levels;
  }
  void unrollRecursionContexts(antlr4::ParserRuleContext* parentctx) override {
    if (mCompact && _parseListeners.empty()) {
      // The runtime's steps; the finished expression becomes a child of
      // the invoking rule's context.
      _precedenceStack.pop_back();
      _ctx->stop = _input->LT(-1);
      antlr4::ParserRuleContext* done = _ctx;
      _ctx = parentctx;
      done->parent = parentctx;
      _tracker.Close(done, false);
    } else {
      ReserveChildren(parentctx);  // the finished expression becomes its child
      OsselParser::unrollRecursionContexts(parentctx);
    }
    if (mRecursions.empty()) return;
    const TRecursion done = mRecursions.back();
    mRecursions.pop_back();
    size_t& outer = mRecursions.empty() ? mDeepestChain : mRecursions.back().deepestInside;
    outer = std::max(outer, done.levels + done.deepestInside);
  }
  void enterRecursionRule(antlr4::ParserRuleContext* localctx, size_t state, size_t ruleIndex,
                          int precedence) override {
    CheckDepth(localctx);
    OsselParser::enterRecursionRule(localctx, state, ruleIndex, precedence);
    if (mCompact) mCompact->Open();
    mRecursions.push_back(TRecursion{});
  }

  // A bound on the depth of the tree parsed so far: a path from the root
  // passes the first context of nested rule invocations (no more than the
  // deepest chain of ancestors any rule entry saw) and the contexts that
  // left-recursive invocations stack over their operands (one per operator;
  // only invocations nested in each other share a path), then a token.
  size_t TreeDepthBound() const {
    if (!mRecursions.empty()) return SIZE_MAX;  // stopped inside: unknown
    return mDeepestEntry + mDeepestChain + 1;
  }

  // The runtime's consume, with the terminal node taken from the arena. Error
  // recovery and parse listeners keep the runtime's path.
  antlr4::Token* consume() override {
    if (mCompact && _parseListeners.empty()) {
      antlr4::Token* token = getCurrentToken();
      mCompact->AddToken(_input->index(), _errHandler->inErrorRecoveryMode(this));
      if (token->getType() != antlr4::Token::EOF) _input->consume();
      return token;
    }
    if (!_buildParseTrees || !_parseListeners.empty() || _errHandler->inErrorRecoveryMode(this)) {
      return OsselParser::consume();
    }
    antlr4::Token* token = getCurrentToken();
    if (token->getType() != antlr4::Token::EOF) _input->consume();
    ReserveChildren(_ctx);
    _ctx->addChild(_tracker.createInstance<TOsselTerminalNode>(token));
    return token;
  }

  // The runtime's match; building a compact tree, a token conjured up by
  // single-token insertion becomes an error node there.
  antlr4::Token* match(size_t ttype) override {
    if (!mCompact) return OsselParser::match(ttype);
    antlr4::Token* token = getCurrentToken();
    if (token->getType() == ttype) {
      if (ttype == antlr4::Token::EOF) _matchedEOF = true;
      _errHandler->reportMatch(this);
      consume();
    } else {
      token = _errHandler->recoverInline(this);
      if (token->getTokenIndex() == INVALID_INDEX) mCompact->AddErrorSymbol(token);
    }
    return token;
  }

 private:
  // A context's first child brings room for three: the heap's smallest block
  // holds three pointers anyway, and most contexts with more than one child
  // have two or three, which then need no regrowing.
  static void ReserveChildren(antlr4::ParserRuleContext* ctx) {
    if (ctx && ctx->children.capacity() == 0) ctx->children.reserve(3);
  }

  // The context's ancestors are the rules open now; the walk stops at the
  // limit, so it costs the real depth, which is small in real sources.
  void CheckDepth(antlr4::ParserRuleContext* localctx) {
    size_t depth = 0;
    for (antlr4::tree::ParseTree* node = localctx; node; node = node->parent) {
      if (++depth > kMaxRuleDepth) {
        antlr4::Token* token = getCurrentToken();
        throw TNestingTooDeep{token ? token->getLine() : 0, token ? token->getCharPositionInLine() : 0};
      }
    }
    mDeepestEntry = std::max(mDeepestEntry, depth);
  }

  // One open invocation of exp or functioncallOrIndex: the contexts it has
  // stacked, and the most that invocations nested in it stacked on one path.
  struct TRecursion {
    size_t levels = 0;
    size_t deepestInside = 0;
  };
  std::vector<TRecursion> mRecursions;
  TOsselTree* mCompact;
  size_t mDeepestEntry = 0;
  size_t mDeepestChain = 0;
};

std::string NestingMessage(size_t limit) {
  return "nesting deeper than " + std::to_string(limit) + " levels";
}

bool IsOpener(size_t type) {
  switch (type) {
    case OsselLexer::EXP_OPEN:
    case OsselLexer::T38:
    case OsselLexer::BLOCK_OPEN:
    case OsselLexer::INTERPOLATED_REGULAR_WSTRING_START:
    case OsselLexer::INTERPOLATED_VERBATIM_WSTRING_START:
    case OsselLexer::INTERPOLATED_REGULAR_STRING_START:
    case OsselLexer::INTERPOLATED_VERBATIM_STRING_START:
      return true;
    default:
      return false;
  }
}

bool IsCloser(size_t type) {
  return type == OsselLexer::EXP_CLOSE || type == OsselLexer::T39 || type == OsselLexer::BLOCK_CLOSE ||
         type == OsselLexer::DOUBLE_QUOTE_INSIDE;
}

// Tokens that may stand inside a generic argument list.
bool IsTypeArgumentToken(size_t type) {
  return type == OsselLexer::NAME || type == OsselLexer::T20 || type == OsselLexer::T21 ||
         type == OsselLexer::T36 || type == OsselLexer::TARR;
}

}  // namespace

TOsselParse::TOsselParse(EOsselTreeForm form) : mForm(form) {}

TOsselParse::~TOsselParse() {
  mParser.reset();
  mStream.reset();
}

// Prediction looks ahead through a whole bracketed construct when its
// alternatives agree on the inside (a table and an array both start with
// '['), and the runtime walks such lookahead recursively; so the depth of
// brackets, strings and generic arguments is bounded before parsing starts.
bool TOsselParse::RefuseDeepNesting() {
  size_t brackets = 0;
  size_t angles = 0;
  for (const auto& token : mLexing.Tokens()) {
    if (token->getChannel() != antlr4::Token::DEFAULT_CHANNEL) continue;
    const size_t type = token->getType();
    if (IsOpener(type)) {
      ++brackets;
    } else if (IsCloser(type)) {
      if (brackets > 0) --brackets;
    }
    if (type == OsselLexer::T20) {
      ++angles;
    } else if (type == OsselLexer::T21) {
      if (angles > 0) --angles;
    } else if (!IsTypeArgumentToken(type)) {
      angles = 0;  // a comparison's '<' never closes: forget it at the next other token
    }
    if (brackets + angles > kMaxNesting) {
      mErrors.push_back(TOsselDiagnostic{token->getLine(), token->getCharPositionInLine(),
                                         NestingMessage(kMaxNesting)});
      return true;
    }
  }
  return false;
}

void TOsselParse::Refuse(uint32_t startPosition) {
  antlr4::Token* start = startPosition < mLexing.Tokens().size() ? mLexing.Tokens()[startPosition].get() : nullptr;
  mErrors.push_back(TOsselDiagnostic{start ? start->getLine() : 0, start ? start->getCharPositionInLine() : 0,
                                     NestingMessage(kMaxTreeDepth)});
  mCompactDone = false;
}

// The walk of CheckTreeDepth over the compact tree, in the same order, so
// that the same node is reported.
void TOsselParse::CheckCompactTreeDepth() {
  struct TItem {
    TOsselTree::TRef ref;
    size_t depth;
  };
  const TOsselTree& tree = *mCompact;
  std::vector<TItem> pending{{TOsselTree::TRef{tree.Root()}, 1}};
  while (!pending.empty()) {
    const TItem item = pending.back();
    pending.pop_back();
    if (item.depth > kMaxTreeDepth) {
      Refuse(item.ref.IsNode() ? tree.Node(item.ref.Index()).start : TOsselTree::kNoToken);
      return;
    }
    if (!item.ref.IsNode()) continue;
    const uint32_t node = item.ref.Index();
    const size_t count = tree.ChildCount(node);
    for (size_t i = 0; i < count; ++i) {
      const TOsselTree::TRef child = tree.Child(node, i);
      const bool inner = child.IsNode() && tree.ChildCount(child.Index()) > 0;
      if (inner || item.depth + 1 > kMaxTreeDepth) pending.push_back({child, item.depth + 1});
    }
  }
}

// Consumers walk trees recursively; a long left-associative chain (a + a +
// ... + a) is deep without any nesting in the source, so its depth is
// checked here, without recursion.
void TOsselParse::CheckTreeDepth() {
  struct TItem {
    antlr4::tree::ParseTree* node;
    size_t depth;
  };
  std::vector<TItem> pending{{mTree, 1}};
  while (!pending.empty()) {
    const TItem item = pending.back();
    pending.pop_back();
    if (item.depth > kMaxTreeDepth) {
      antlr4::Token* start = nullptr;
      if (auto* ctx = dynamic_cast<antlr4::ParserRuleContext*>(item.node)) start = ctx->getStart();
      mErrors.push_back(TOsselDiagnostic{start ? start->getLine() : 0,
                                         start ? start->getCharPositionInLine() : 0,
                                         NestingMessage(kMaxTreeDepth)});
      mTree = nullptr;
      return;
    }
    // Leaves (most nodes: the tokens) are checked here, not stacked.
    for (antlr4::tree::ParseTree* child : item.node->children) {
      if (!child->children.empty() || item.depth + 1 > kMaxTreeDepth) pending.push_back({child, item.depth + 1});
    }
  }
}

bool TOsselParse::Parse(std::string_view utf8, EOsselStartRule rule, EOsselPrediction prediction) {
  return Lex(utf8) && ParseLexed(rule, prediction);
}

bool TOsselParse::ParseTaking(std::string&& utf8, EOsselStartRule rule, EOsselPrediction prediction) {
  const bool lexed = Lex(utf8);
  std::string().swap(utf8);
  return lexed && ParseLexed(rule, prediction);
}

// False when the parse cannot go on (undecodable text, nesting too deep).
bool TOsselParse::Lex(std::string_view utf8) {
  (void)mLexing.Lex(utf8);
  mErrors = mLexing.Errors();
  if (mLexing.Undecodable()) return false;
  return !RefuseDeepNesting();
}

bool TOsselParse::ParseLexed(EOsselStartRule rule, EOsselPrediction prediction) {

  RunParser(rule, prediction == EOsselPrediction::Sll ? EOsselPrediction::SllOnly : prediction);
  if (prediction == EOsselPrediction::Sll && !mSyntaxErrors.errors.empty() && !mNestingTooDeep) {
    mUsedFullContext = true;
    RunParser(rule, EOsselPrediction::Ll);
  }
  mErrors.insert(mErrors.end(), mSyntaxErrors.errors.begin(), mSyntaxErrors.errors.end());
  // The walk only where the bound the parser kept does not settle it.
  const size_t bound = static_cast<TGuardedParser*>(mParser.get())->TreeDepthBound();
  if (mCompactDone) mCompact->SetDepthBound(bound);
  if ((mTree || mCompactDone) && bound > kMaxTreeDepth) {
    if (mTree) {
      CheckTreeDepth();
    } else {
      CheckCompactTreeDepth();
    }
  }
  return mErrors.empty();
}

void TOsselParse::ReleaseTree() {
  mTree = nullptr;
  mCompactDone = false;
  mParser.reset();  // with the contexts it still holds and the tokens it conjured
  mStream.reset();
  mCompact.reset();
  mArena.reset();
}

void TOsselParse::ReleaseParser() {
  // After a syntax error the tree may hold tokens the parser conjured in its
  // recovery, which the parser owns.
  if (mForm != EOsselTreeForm::Compact || !mSyntaxErrors.errors.empty()) return;
  mParser.reset();
  mStream.reset();
}

bool TOsselParse::ForgetSharedPredictions() {
  if (mParser) return false;
  std::vector<antlr4::dfa::DFA>& dfas = OsselParser::decisionDfas();
  std::vector<std::pair<antlr4::atn::DecisionState*, size_t>> decisions;
  decisions.reserve(dfas.size());
  for (const antlr4::dfa::DFA& dfa : dfas) decisions.emplace_back(dfa.atnStartState, dfa.decision);
  dfas.clear();  // each DFA frees its states
  for (const auto& [start, decision] : decisions) dfas.emplace_back(start, decision);
  return true;
}

void TOsselParse::ReleaseTokenTexts() { mLexing.ReleaseText(); }

void TOsselParse::CompactTokens() {
  if (!mErrors.empty() || mForm != EOsselTreeForm::Compact) return;
  ReleaseParser();
  if (mCompact) mCompact->ReadTokensThrough(&mLexing);
  mLexing.CompactTokens();
}

void TOsselParse::ReleaseTokens() {
  ReleaseTree();
  mLexing.ReleaseTokens();
}

void TOsselParse::ReleaseTokenStops() { mLexing.ReleaseStops(); }

void TOsselParse::RunParser(EOsselStartRule rule, EOsselPrediction prediction) {
  mTree = nullptr;
  mCompactDone = false;
  mParser.reset();  // frees the tree of an earlier pass
  mCompact.reset();
  mArena = std::make_unique<TOsselArena>();
  const TOsselArenaScope arenaScope(mArena.get());
  mSyntaxErrors.errors.clear();
  mStream = std::make_unique<TTokenStream>(mLexing.Lexer(), &mLexing.Tokens());
  if (mForm == EOsselTreeForm::Compact) mCompact = std::make_unique<TOsselTree>(&mLexing.Tokens());
  mParser = std::make_unique<TGuardedParser>(mStream.get(), mCompact.get(),
                                             mUsePredictionTable ? &OsselPredictionTable() : nullptr);
  mParser->setErrorHandler(
      std::make_shared<TOsselErrorStrategy>(mUsePredictionTable ? &OsselPredictionTable() : nullptr));
  mParser->removeErrorListeners();
  mParser->addErrorListener(&mSyntaxErrors);
  auto* simulator = mParser->getInterpreter<antlr4::atn::ParserATNSimulator>();
  switch (prediction) {
    case EOsselPrediction::Sll:
    case EOsselPrediction::SllOnly:
      simulator->setPredictionMode(antlr4::atn::PredictionMode::SLL);
      break;
    case EOsselPrediction::Ll:
      simulator->setPredictionMode(antlr4::atn::PredictionMode::LL);
      break;
    case EOsselPrediction::LlExactAmbiguity:
      simulator->setPredictionMode(antlr4::atn::PredictionMode::LL_EXACT_AMBIG_DETECTION);
      break;
  }

  try {
    switch (rule) {
      case EOsselStartRule::CompileUnit: mTree = mParser->compileUnit(); break;
      case EOsselStartRule::Block: mTree = mParser->block(); break;
      case EOsselStartRule::TypeEof: mTree = mParser->typeEof(); break;
      case EOsselStartRule::TypeList: mTree = mParser->typeList(); break;
    }
    if (mCompact) {
      mTree = nullptr;  // taken back when its rule finished
      mCompactDone = mCompact->HasRoot();
    }
  } catch (const TNestingTooDeep& deep) {
    mSyntaxErrors.errors.push_back(TOsselDiagnostic{deep.line, deep.column, NestingMessage(kMaxRuleDepth)});
    mNestingTooDeep = true;
    mTree = nullptr;
  } catch (const std::exception& e) {
    // Rule methods handle recognition errors themselves; anything else is
    // the runtime failing, reported rather than let through.
    antlr4::Token* token = mParser->getCurrentToken();
    mSyntaxErrors.errors.push_back(TOsselDiagnostic{token ? token->getLine() : 0,
                                                    token ? token->getCharPositionInLine() : 0,
                                                    std::string("parser failure: ") + e.what()});
    mTree = nullptr;
  } catch (...) {
    mSyntaxErrors.errors.push_back(TOsselDiagnostic{0, 0, "parser failure"});
    mTree = nullptr;
  }
}
