// The node factory: an empty node of a kind, with the initial values of its
// class and no span, as the stored-code reader makes them before it fills
// them. Kinds outside the table of 44 give no node.
#pragma once

#include <cstdint>
#include <memory>

class INode;

std::unique_ptr<INode> MakeNodeOfKind(uint32_t kind);
