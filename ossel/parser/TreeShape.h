// The shape notation of Ossel parse trees used by ossel-parse --shape and the
// tests: a context is its class name without "Context" followed by its shown
// children in parentheses, "EAddSub(a, -, EUnary(-, b))". Shown children are
// the sub-rules and the tokens other than brackets and separators; a context
// with a single child stands for that child (so a name used as an expression
// is just "a", while "(a)" is Fexp(a)). Text parts of strings are quoted:
// Interpolated_regular_string("a", x, "b").
#pragma once

#include <antlr4-runtime.h>

#include <string>

#include "ossel/parser/OsselTree.h"

// Trees of TOsselParse are at most TOsselParse::kMaxTreeDepth deep; the
// printer recurses once per level. The compact tree prints as the context
// tree of the same parse.
std::string OsselTreeShape(antlr4::tree::ParseTree* tree);
std::string OsselTreeShape(const TOsselTree* tree);

// The context's class name without "Context" ("EAddSub", "Stat").
std::string OsselContextName(const antlr4::tree::ParseTree* tree);
