// The written form of nodes that resolution has rewritten: what the
// stored-code writer writes, cloning copies and printing shows in place of a
// lowered or wrapped node.
#pragma once

#include "ossel/ast/Nodes.h"

// The expression as written of an interpolation part that resolution wrapped
// into part.ToString(...): the receiver of the call's member access.
INode* WrittenPart(INode* part);

// The body of a lambda as written: once lowered, its inner copy (the body of
// the closure class's method "Call") holds it.
INode* WrittenLambdaBody(const FunctionNode& lambda);

// The value of a creation's member initialiser as written: resolution moves
// it into the assignment it makes.
INode* WrittenInitializerValue(const NewInitializer& entry);
