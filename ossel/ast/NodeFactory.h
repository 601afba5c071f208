// The node factory: an empty node of a kind, with the initial values of its
// class and no span, as the stored-code reader makes them before it fills
// them. Kinds outside the table of 44 give no node.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ossel/ast/Node.h"

std::unique_ptr<INode> MakeNodeOfKind(uint32_t kind);

// The stored-code reader's step for one kind, called with the position just
// past the node's kind byte: the empty node, filled by its
// INode::Deserialize from the buffer at the position, or null when the node
// nests too deep or could not be read (the read has failed then). The caller
// owns the node. One reader per kind, in kind order.
using NodeReader = INode* (*)(CodeBuffer& buffer, size_t& position);
extern const std::array<NodeReader, kNodeKindCount> kNodeReaders;
