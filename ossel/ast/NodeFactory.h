// The node factory: an empty node of a kind, with the initial values of its
// class and no span, as the stored-code reader makes them before it fills
// them. Kinds outside the table of 44 give no node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CodeBuffer;
class INode;

std::unique_ptr<INode> MakeNodeOfKind(uint32_t kind);

// The stored-code reader's step: the empty node of the kind, filled by its
// INode::Deserialize from the buffer at the position; `read` is what that
// answered (false, and no node, for a kind outside the table).
std::unique_ptr<INode> MakeAndReadNodeOfKind(uint32_t kind, CodeBuffer& buffer, size_t& position, bool& read);
