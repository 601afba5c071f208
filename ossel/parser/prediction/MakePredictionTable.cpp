// ossel-prediction-table OUTPUT.cpp SOURCE...
// Parses each Ossel SOURCE with SLL prediction alone (each must parse
// without errors), then writes the prediction DFAs the runtime filled on
// the way, and the follow set of every ATN state, into OUTPUT.cpp, the
// source of OsselPredictionTable(), whole or not at all. Run by the build.
// Exit 0 on success, 1 when a source does not parse or the DFAs do not fit
// the table's fields, 2 on a usage or file error.
#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "OsselParser.h"
#include "ossel/parser/OsselParse.h"
#include "ossel/parser/PredictionTable.h"
#include "ossel/parser/SourceFile.h"

namespace {

using TTable = TOsselPredictionTable;

// The table while it is being built. States point to their edges and predicates by first index and
// count, while edges and starts name states by number, so entries must keep their positions once
// added. When a value is too large for its field, fits becomes false and the narrowed numbers are
// meaningless; main then writes nothing.
struct TMadeTable {
  std::vector<TTable::TState> states;
  std::vector<TTable::TEdge> edges;
  std::vector<TTable::TPredicate> predicates;
  std::vector<TTable::TStart> starts;
  bool fits = true;
};

// The state's predicates as the table holds them; false when one is of
// another kind than a precedence predicate or none.
bool TablePredicates(const antlr4::dfa::DFAState& state, std::vector<TTable::TPredicate>& out) {
  for (const antlr4::dfa::DFAState::PredPrediction* pair : state.predicates) {
    // -1 marks an alternative without a predicate, which is why a real precedence must not be
    // negative.
    int precedence = -1;
    if (pair->pred != antlr4::atn::SemanticContext::NONE) {
      const auto* precedencePredicate =
          dynamic_cast<const antlr4::atn::SemanticContext::PrecedencePredicate*>(pair->pred.get());
      if (!precedencePredicate || precedencePredicate->precedence < 0 || precedencePredicate->precedence > INT16_MAX) {
        // Entries already appended to out stay there, so the caller passes a scratch vector and
        // discards it on failure.
        return false;
      }
      precedence = precedencePredicate->precedence;
    }
    if (pair->alt < 0 || pair->alt > UINT16_MAX) return false;
    out.push_back(TTable::TPredicate{static_cast<int16_t>(precedence), static_cast<uint16_t>(pair->alt)});
  }
  return true;
}

// Every state reachable from `start` through known edges, numbered in the
// order a breadth-first walk meets them; gives the start's number.
uint16_t AddStates(antlr4::dfa::DFAState* start, TMadeTable& table,
                   std::unordered_map<const antlr4::dfa::DFAState*, uint16_t>& numbers) {
  // Gives a state its number on first sight: the number is its position in table.states, where an
  // empty entry holds the place until the walk reaches the state. Queuing it only on first sight
  // makes the walk end even when edges form a cycle.
  const auto number = [&](antlr4::dfa::DFAState* state, std::deque<antlr4::dfa::DFAState*>& pending) {
    const auto known = numbers.find(state);
    if (known != numbers.end()) return known->second;
    // At most 65535 states fit, numbered 0 to 65534. The walk goes on after an overflow, and the
    // flag makes the result unusable.
    if (table.states.size() >= UINT16_MAX) table.fits = false;
    const auto index = static_cast<uint16_t>(table.states.size());
    numbers.emplace(state, index);
    table.states.push_back(TTable::TState{});
    pending.push_back(state);
    return index;
  };
  std::deque<antlr4::dfa::DFAState*> pending;
  const uint16_t first = number(start, pending);
  while (!pending.empty()) {
    antlr4::dfa::DFAState* state = pending.front();
    pending.pop_front();
    const uint16_t index = numbers.at(state);
    std::vector<std::pair<size_t, antlr4::dfa::DFAState*>> edges;
    // The runtime keys an edge by the token type itself, the end of input
    // (-1) included; the table by the type plus one.
    for (const auto& [type, target] : state->edges) {
      // Adding one turns type 5 into symbol 6 and wraps the end of input, the largest size_t,
      // round to 0. Edges to the runtime's shared error state are left out, so that state gets no
      // number.
      if (target && target != antlr4::atn::ATNSimulator::ERROR.get()) edges.emplace_back(type + 1, target);
    }
    // Sorting gives each state's edges ascending symbols. It also fixes the order in which new
    // states are numbered, so the output does not depend on how the runtime's container orders its
    // edges.
    std::sort(edges.begin(), edges.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    TTable::TState made{};
    // The state's edges form one unbroken run from here: number() below only queues targets, so no
    // other state appends edges in between.
    made.firstEdge = static_cast<uint32_t>(table.edges.size());
    made.edgeCount = static_cast<uint16_t>(edges.size());
    if (edges.size() > UINT16_MAX) table.fits = false;
    made.kind = TTable::kWalk;
    if (state->isAcceptState) {
      std::vector<TTable::TPredicate> predicates;
      // Predicates are collected apart first, so that a state the table cannot express adds
      // nothing to table.predicates.
      if (TablePredicates(*state, predicates)) {
        made.kind = TTable::kAccept;
        made.prediction = static_cast<uint16_t>(state->prediction);
        if (!predicates.empty() && state->prediction > UINT16_MAX) table.fits = false;
        if (predicates.empty() && state->prediction > UINT16_MAX) table.fits = false;
        made.firstPredicate = static_cast<uint16_t>(table.predicates.size());
        made.predicateCount = static_cast<uint8_t>(predicates.size());
        if (table.predicates.size() + predicates.size() > UINT16_MAX || predicates.size() > UINT8_MAX) {
          table.fits = false;
        }
        table.predicates.insert(table.predicates.end(), predicates.begin(), predicates.end());
      } else {
        // An accept state with a predicate the table has no form for; its edges are still written
        // below.
        made.kind = TTable::kLeave;
      }
    }
    // Edges are numbered as they are written, their targets as they are met.
    for (const auto& [symbol, target] : edges) {
      if (symbol > UINT16_MAX) table.fits = false;
      table.edges.push_back(TTable::TEdge{static_cast<uint16_t>(symbol), number(target, pending)});
    }
    if (made.kind != TTable::kAccept) made.prediction = 0;
    // Stored by index only now, since number() may have grown table.states in the loop above and a
    // reference taken earlier would dangle.
    table.states[index] = made;
  }
  return first;
}

// Turns the runtime's DFAs into one table, with starts ordered by decision and then by precedence.
// The DFAs hold only what earlier parses in this process explored, so main must finish parsing the
// sources first.
TMadeTable MakeTable() {
  TMadeTable table;
  std::vector<antlr4::dfa::DFA>& dfas = OsselParser::decisionDfas();
  for (size_t decision = 0; decision < dfas.size(); ++decision) {
    antlr4::dfa::DFA& dfa = dfas[decision];
    // A decision that no parse has reached has no start state, and so gets no entry in starts.
    if (!dfa.s0) continue;
    // Shared by all precedences of one decision: when a start state was already met from an
    // earlier one, AddStates just returns its number. State numbers themselves run on across
    // decisions.
    std::unordered_map<const antlr4::dfa::DFAState*, uint16_t> numbers;
    if (dfa.isPrecedenceDfa()) {
      // The start state of each precedence hangs off s0 by that number.
      std::vector<std::pair<size_t, antlr4::dfa::DFAState*>> starts(dfa.s0->edges.begin(), dfa.s0->edges.end());
      // Sorted so that starts come out by rising precedence, whatever the order of the edges
      // container.
      std::sort(starts.begin(), starts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
      for (const auto& [precedence, start] : starts) {
        if (!start || start == antlr4::atn::ATNSimulator::ERROR.get()) continue;
        if (precedence > static_cast<size_t>(INT16_MAX)) {
          table.fits = false;
          continue;
        }
        table.starts.push_back(TTable::TStart{static_cast<uint16_t>(decision), static_cast<int16_t>(precedence),
                                              AddStates(start, table, numbers)});
      }
    } else {
      // Precedence -1 marks a decision that does not depend on precedence; the real ones above are
      // 0 or more.
      table.starts.push_back(TTable::TStart{static_cast<uint16_t>(decision), -1, AddStates(dfa.s0, table, numbers)});
    }
  }
  return table;
}

// Gives the enumerator as source text to paste into the generated code, so renaming one in
// PredictionTable.h means changing it here as well.
const char* KindName(TTable::EKind kind) {
  switch (kind) {
    case TTable::kWalk: return "TOsselPredictionTable::kWalk";
    case TTable::kAccept: return "TOsselPredictionTable::kAccept";
    case TTable::kLeave: return "TOsselPredictionTable::kLeave";
  }
  return "TOsselPredictionTable::kLeave";
}

// Entry i belongs to ATN state number i, so a null state keeps an empty entry rather than being
// skipped.
std::vector<TTable::TFollow> MakeFollows(const antlr4::atn::ATN& atn) {
  std::vector<TTable::TFollow> follows(atn.states.size(), TTable::TFollow{{0, 0}, false, false});
  for (size_t i = 0; i < atn.states.size(); ++i) {
    if (!atn.states[i]) continue;
    const antlr4::misc::IntervalSet& next = atn.nextTokens(atn.states[i]);
    TTable::TFollow& follow = follows[i];
    // EPSILON in the set means that the end of the rule can be reached from this state without
    // consuming a token. Like EOF it is a special value outside 0..127, so each gets a flag
    // instead of a bit.
    follow.epsilon = next.contains(antlr4::Token::EPSILON);
    follow.eof = next.contains(antlr4::Token::EOF);
    for (size_t type = 0; type < 128; ++type) {
      // Two 64-bit words cover types 0 to 127: type 70 sets bit 6 of word 1.
      if (next.contains(type)) follow.types[type / 64] |= uint64_t{1} << (type % 64);
    }
  }
  return follows;
}

// Emits C++ source. The initializers are positional, so the values in each row must follow the
// field order of the matching struct in PredictionTable.h.
void Write(std::FILE* out, const TMadeTable& table, size_t decisions, const std::vector<TTable::TFollow>& follows) {
  std::fprintf(out, "// Written by ossel-prediction-table from the generated parser; not edited.\n");
  std::fprintf(out, "#include \"ossel/parser/PredictionTable.h\"\n\nnamespace {\n\n");
  std::fprintf(out, "// %zu states, %zu edges, %zu predicates, %zu start states.\n", table.states.size(),
              table.edges.size(), table.predicates.size(), table.starts.size());
  std::fprintf(out, "const TOsselPredictionTable::TState kStates[] = {\n");
  for (const TTable::TState& s : table.states) {
    std::fprintf(out, "  {%u, %u, %u, %u, %u, %s},\n", s.firstEdge, s.edgeCount, s.prediction, s.firstPredicate,
                s.predicateCount, KindName(s.kind));
  }
  std::fprintf(out, "};\n\nconst TOsselPredictionTable::TEdge kEdges[] = {\n");
  for (size_t i = 0; i < table.edges.size(); ++i) {
    // Eight edges to a line; the last edge always ends its line, so the closing brace starts a new
    // one.
    std::fprintf(out, "%s{%u, %u},%s", i % 8 == 0 ? "  " : " ", table.edges[i].symbol, table.edges[i].target,
                i % 8 == 7 || i + 1 == table.edges.size() ? "\n" : "");
  }
  std::fprintf(out, "};\n\nconst TOsselPredictionTable::TPredicate kPredicates[] = {\n");
  for (const TTable::TPredicate& p : table.predicates) std::fprintf(out, "  {%d, %u},\n", p.precedence, p.alternative);
  // C++ has no empty arrays, so a placeholder row stands in. The count written at the end comes
  // from the vector and remains 0.
  if (table.predicates.empty()) std::fprintf(out, "  {-1, 0},  // none\n");
  std::fprintf(out, "};\n\nconst TOsselPredictionTable::TStart kStarts[] = {\n");
  for (const TTable::TStart& s : table.starts) std::fprintf(out, "  {%u, %d, %u},\n", s.decision, s.precedence, s.state);
  std::fprintf(out, "};\n\nconst TOsselPredictionTable::TFollow kFollows[] = {\n");
  for (const TTable::TFollow& f : follows) {
    std::fprintf(out, "  {{0x%llxull, 0x%llxull}, %s, %s},\n", static_cast<unsigned long long>(f.types[0]),
                 static_cast<unsigned long long>(f.types[1]), f.eof ? "true" : "false", f.epsilon ? "true" : "false");
  }
  if (follows.empty()) std::fprintf(out, "  {{0, 0}, false, false},  // none\n");
  std::fprintf(out, "};\n\n}  // namespace\n\n");
  std::fprintf(out, "const TOsselPredictionTable& OsselPredictionTable() {\n");
  // The counts go in beside the array pointers, which carry no length. The number of decisions
  // includes those without a start state.
  std::fprintf(out,
               "  static const TOsselPredictionTable table{kStates, %zu, kEdges, %zu, kPredicates, %zu, kStarts, %zu, %zu,\n"
               "                                           kFollows, %zu};\n",
               table.states.size(), table.edges.size(), table.predicates.size(), table.starts.size(), decisions,
               follows.size());
  std::fprintf(out, "  return table;\n}\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: ossel-prediction-table OUTPUT.cpp SOURCE...\n");
    return 2;
  }
  // The parser objects are discarded after each source; what remains is the DFAs that OsselParser
  // keeps for the whole process, which grow with every source and are read by MakeTable
  // afterwards.
  for (int i = 2; i < argc; ++i) {
    std::string text;
    if (!ReadOsselSourceFile(argv[i], text)) {
      std::fprintf(stderr, "ossel-prediction-table: cannot read %s\n", argv[i]);
      return 2;
    }
    TOsselParse parse(EOsselTreeForm::Compact);
    if (!parse.Parse(text, EOsselStartRule::CompileUnit, EOsselPrediction::SllOnly)) {
      for (const TOsselDiagnostic& error : parse.Errors()) {
        std::fprintf(stderr, "%s:%zu:%zu %s\n", argv[i], error.line, error.column, error.message.c_str());
      }
      std::fprintf(stderr, "ossel-prediction-table: %s must parse without errors; fix it\n", argv[i]);
      return 1;
    }
  }
  // Parsing an empty text serves only to obtain a parser whose ATN can be read; whether it
  // succeeds does not matter.
  TOsselParse empty;
  (void)empty.Parse("", EOsselStartRule::CompileUnit);
  const std::vector<TTable::TFollow> follows = MakeFollows(empty.Parser()->getATN());
  const TMadeTable table = MakeTable();
  // Checked before the output is opened, so a table that does not fit leaves an earlier output
  // untouched.
  if (!table.fits) {
    std::fprintf(stderr, "ossel-prediction-table: the DFAs do not fit the table's 16-bit fields\n");
    return 1;
  }
  const std::string output = argv[1];
  // Written beside the output under another name, so that the rename can replace the output in one
  // step and a failed run leaves no half-written source for the build.
  const std::string partial = output + ".partial";
  std::FILE* out = std::fopen(partial.c_str(), "w");
  if (!out) {
    std::fprintf(stderr, "ossel-prediction-table: cannot write %s\n", partial.c_str());
    return 2;
  }
  Write(out, table, OsselParser::decisionDfas().size(), follows);
  // Flushing first brings out write errors still held back by buffering, such as a full disk.
  const bool written = std::fflush(out) == 0 && !std::ferror(out);
  // The order of the tests matters: fclose runs in every case, so the handle is closed before the
  // partial file is removed, and the rename is tried only when everything was written.
  if (std::fclose(out) != 0 || !written || std::rename(partial.c_str(), output.c_str()) != 0) {
    std::remove(partial.c_str());
    std::fprintf(stderr, "ossel-prediction-table: cannot write %s\n", output.c_str());
    return 2;
  }
  return 0;
}
