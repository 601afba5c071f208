// The making and freeing of a node in the node memory's usual case, inline:
// a bump of the carving thread's cursor, and a count of the thread's own for
// a node of the block it carves from or of the one other block whose frees it
// sums. Every other case (a fresh block, a node over 4 KiB, a free in a third
// block, a free past the thread's exit) is a call into NodeMemory.cpp, which
// also says how the blocks are kept. Included by Node.h and Type.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PEL_NODE_ARENA 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PEL_NODE_ARENA 0
#endif
#endif
#ifndef PEL_NODE_ARENA
#define PEL_NODE_ARENA 1
#endif

namespace node_memory_detail {

#if PEL_NODE_ARENA
inline constexpr size_t kBlockBytes = 256 * 1024;
// Nodes hold nothing aligned wider than a pointer: eight-byte steps keep
// the many nodes of 40, 56 or 72 bytes from padding to the next 16.
inline constexpr size_t kGranule = alignof(void*);
inline constexpr size_t kLargestInBlock = 4096;

struct BlockHeader;

// The thread's carving state. Plain data, set up before any code runs, so
// that the inline paths reach it without a check of the thread's first use;
// NodeMemory.cpp gives it up at the thread's exit.
struct TCarverState {
  BlockHeader* block = nullptr;
  char* cursor = nullptr;
  char* end = nullptr;
  int64_t made = 0;  // nodes carved from the block, less the thread's frees there, not yet in its count
  BlockHeader* freedBlock = nullptr;
  int64_t freed = 0;  // frees of freedBlock's nodes not yet taken off its count
  bool gone = false;  // past the thread's exit: frees go to the shared counts
  // While the thread keeps freed nodes for reuse (TNodeReuseScope), block,
  // cursor and end are null so that every making and freeing takes the calls of
  // NodeMemory.cpp; the carving state is kept here meanwhile.
  int reuseScopes = 0;
  BlockHeader* carvedBlock = nullptr;
  char* carvedCursor = nullptr;
  char* carvedEnd = nullptr;
};
inline TCarverState& ThisThreadsCarver() {
  static constinit thread_local TCarverState state{};
  return state;
}

[[gnu::noinline]] void* NewOutOfBlock(std::size_t size);
[[gnu::noinline]] void FreeOutOfBlock(void* pointer, std::size_t size);

inline BlockHeader* BlockOf(void* pointer) {
  return reinterpret_cast<BlockHeader*>(reinterpret_cast<uintptr_t>(pointer) & ~(uintptr_t{kBlockBytes} - 1));
}

inline void* New(std::size_t size) {
  const size_t bytes = (size + kGranule - 1) / kGranule * kGranule;
  TCarverState& carver = ThisThreadsCarver();
  if (size > kLargestInBlock || static_cast<size_t>(carver.end - carver.cursor) < bytes) [[unlikely]]
    return NewOutOfBlock(size);
  ++carver.made;
  void* memory = carver.cursor;
  carver.cursor += bytes;
  return memory;
}

// A tree is freed in about the order its nodes were carved, so the nodes
// freed next lie a little past the one freed now: asking for the memory a
// kilobyte on keeps several cache misses of a cold tree's free in flight
// instead of taking them one node at a time. A hint only (it never faults).
inline constexpr size_t kFreeReadAhead = 1024;

inline void Free(void* pointer, std::size_t size) {
  if (!pointer) return;
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(pointer) + kFreeReadAhead));
  TCarverState& carver = ThisThreadsCarver();
  BlockHeader* header = BlockOf(pointer);
  if (size <= kLargestInBlock) [[likely]] {
    if (header == carver.block) {
      --carver.made;
      return;
    }
    if (header == carver.freedBlock) {
      ++carver.freed;
      return;
    }
  }
  FreeOutOfBlock(pointer, size);
}
#else
inline void* New(std::size_t size) { return ::operator new(size); }
inline void Free(void* pointer, std::size_t) { ::operator delete(pointer); }
#endif

}  // namespace node_memory_detail

// While one is alive on a thread, the nodes the thread frees are kept on
// lists by size, still counted in their blocks, and the thread's next nodes
// of those sizes take their memory before carving any more: a pass that
// replaces nodes as it goes (resolution rewriting a tree in place) makes its
// new nodes in the holes the old ones leave. The last one to end gives the
// kept nodes back to their blocks' counts. For a pass only: a tree freed
// whole inside one keeps its blocks until the scope ends. No effect in
// sanitizer builds, where every node comes from the heap.
class TNodeReuseScope {
 public:
  TNodeReuseScope();
  ~TNodeReuseScope();
  TNodeReuseScope(const TNodeReuseScope&) = delete;
  TNodeReuseScope& operator=(const TNodeReuseScope&) = delete;
};
