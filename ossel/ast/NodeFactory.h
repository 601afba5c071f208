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

// The stored-code reader's step for one kind: the empty node, filled by its
// INode::Deserialize from the buffer at the position; `read` is what that
// answered. One reader per kind, in kind order.
using NodeReader = std::unique_ptr<INode> (*)(CodeBuffer& buffer, size_t& position, bool& read);
extern const std::array<NodeReader, kNodeKindCount> kNodeReaders;
