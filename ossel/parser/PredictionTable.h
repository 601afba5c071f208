// The parser's prediction tables for SLL prediction, made at build time,
// and the tokens that may follow each state of its ATN.
//
// The runtime predicts an alternative by walking a DFA per decision, and
// computes each DFA state it lacks from the grammar's ATN the first time a
// parse needs it: the cost of a cold process, repeated in every process.
// These tables are those DFAs as a parse of a training source left them
// (ossel-prediction-table writes them into the build tree, from the
// generated parser), in flat constant arrays that every parser reads
// without locks. The states and edges of an SLL DFA are a function of the
// grammar alone, so an edge the table knows is the edge the runtime would
// compute; an edge it lacks, an error edge, or a state whose predicates are
// not the grammar's precedence predicates is left to the runtime, which
// then predicts as always. The follow sets are the runtime's nextTokens of
// every ATN state, the same in every parse.
//
// Immutable program data; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct TOsselPredictionTable {
  // One outgoing edge; `symbol` is the token type plus one (0 is the end of
  // input), ascending within a state.
  struct TEdge {
    uint16_t symbol;
    uint16_t target;  // a state index
  };
  // A predicate of an accepting state with its alternative: the precedence
  // predicate of a left-recursive rule (true when the parser's precedence
  // is at most `precedence`), or none (-1: always true).
  struct TPredicate {
    int16_t precedence;
    uint16_t alternative;
  };
  enum EKind : uint8_t {
    kWalk,    // read the next token
    kAccept,  // predicts `prediction`, or by its predicates when it has any
    kLeave,   // the runtime's to decide (predicates of another kind)
  };
  struct TState {
    uint32_t firstEdge;
    uint16_t edgeCount;
    uint16_t prediction;
    uint16_t firstPredicate;
    uint8_t predicateCount;
    EKind kind;
  };
  // The start state of a decision, per parser precedence for the decisions
  // of left-recursive rules (-1 for the others); sorted by decision.
  struct TStart {
    uint16_t decision;
    int16_t precedence;
    uint16_t state;
  };

  // The tokens that may come next in an ATN state of the parser, within
  // its rule (the error strategy's test before each decision): the token
  // types below 128 as bits, and whether the end of input or the end of the
  // rule may come.
  struct TFollow {
    uint64_t types[2];
    bool eof;
    bool epsilon;
  };

  const TState* states;
  size_t stateCount;
  const TEdge* edges;
  size_t edgeCount;
  const TPredicate* predicates;
  size_t predicateCount;
  const TStart* starts;
  size_t startCount;
  // Decisions of the parser the table was made from; checked against the
  // parser's before use.
  size_t decisionCount;
  const TFollow* follows;  // by ATN state
  size_t followCount;      // the parser's ATN states, checked likewise
};

// The table of this build (empty in the program that makes it).
const TOsselPredictionTable& OsselPredictionTable();
