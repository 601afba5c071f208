// The memory of syntax-tree nodes: an arena of 256 KiB blocks per thread.
// Nodes are carved from the thread's current block one after another; each
// block counts the nodes it holds, and a block whose last node is freed (and
// that no thread carves from any more) goes back to a cache of empty blocks
// for later nodes (each block is a mapping of its own, kept once mapped: a
// process reads trees of about the same size again and again, and taking
// fresh pages from the system again costs a read about as much as the read
// itself, as the heap's blocks were kept too). The nodes of a module are
// made together and freed together (every load, every clone), so their
// blocks empty as a whole: making a node is a pointer bump and a count of
// the thread's own, freeing one a count of its block, with none of the
// heap's per-chunk bookkeeping. The arrays of node lists and of the nodes'
// lists of names and formats, the nodes' side records, types held through a
// pointer and the blocks of type arguments come from here too, counted as
// nodes are.
//
// Frees are counted without a shared count where they can be: a node of the
// block the thread carves from takes one off the thread's own count of
// nodes made there, and the frees of a run of nodes in one other block (a
// tree freed in the order it was made) are summed by the thread and taken
// off that block's count at once, when the thread frees a node of another
// block, or at its exit. Until then that one block stays in use.
//
// The usual making and freeing are inline (NodeMemory.h); the rest is here.
//
// A node may be freed on another thread than the one that made it (the
// counts are atomic). Nodes larger than 4 KiB, and every node in sanitizer
// builds (so that ASan still sees each node's use after free), come from the
// global heap. Blocks and the cache are never touched by static destructors
// of this file, so nodes of process-wide objects may be freed last of all.
#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "ossel/ast/NodeMemory.h"

#if PEL_NODE_ARENA
namespace node_memory_detail {

// At the start of every block, which is aligned to its size so that a node's
// block is found from the node's address.
struct alignas(kGranule) BlockHeader {
  // Nodes in the block, plus kCarvingShare while a thread carves from it.
  // The carving thread counts the nodes it makes on its own and adds them
  // when it leaves the block: making a node touches no shared count, and no
  // number of frees can bring the count to 0 while the block is carved.
  std::atomic<int64_t> live;
};
constexpr int64_t kCarvingShare = int64_t{1} << 40;
constexpr size_t kHeaderBytes = (sizeof(BlockHeader) + kGranule - 1) / kGranule * kGranule;

namespace {

struct BlockCache {
  std::mutex mutex;
  std::vector<void*> empty;
};

// Made once and never destroyed: the last nodes may be freed by static
// destructors of other files.
BlockCache& Cache() {
  static BlockCache* cache = new BlockCache;
  return *cache;
}

// A block mapped on its own at an address aligned to its size, or null: a
// mapping of twice the size, less the parts before and after the aligned
// block. The heap's aligned blocks cost two pages more each (its header
// pages before the block), some 300 KiB on a 20,000-line module.
void* MapBlock() {
  void* mapped = mmap(nullptr, 2 * kBlockBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(mapped);
  const uintptr_t aligned = (start + kBlockBytes - 1) & ~(uintptr_t{kBlockBytes} - 1);
  if (aligned > start) (void)munmap(mapped, aligned - start);
  const uintptr_t after = aligned + kBlockBytes;
  if (after < start + 2 * kBlockBytes) (void)munmap(reinterpret_cast<void*>(after), start + 2 * kBlockBytes - after);
  return reinterpret_cast<void*>(aligned);
}

BlockHeader* TakeBlock() {
  void* block = nullptr;
  {
    BlockCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    if (!cache.empty.empty()) {
      block = cache.empty.back();
      cache.empty.pop_back();
    }
  }
  if (!block) block = MapBlock();
  if (!block) throw std::bad_alloc();
  auto* header = new (block) BlockHeader;
  header->live.store(kCarvingShare, std::memory_order_relaxed);  // the carving thread's share
  return header;
}

void GiveBlockBack(BlockHeader* header) {
  header->~BlockHeader();
  {
    BlockCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    try {
      cache.empty.push_back(header);
      return;
    } catch (const std::bad_alloc&) {
      // No room to list it: the block goes back to the system.
    }
  }
  (void)munmap(header, kBlockBytes);
}

void Release(BlockHeader* header, int64_t count) {
  if (header->live.fetch_sub(count, std::memory_order_acq_rel) == count) GiveBlockBack(header);
}

// Adds the nodes made to the carved block's count and gives up the carving
// share.
void Leave(TCarverState& carver) {
  BlockHeader*& block = carver.reuseScopes > 0 ? carver.carvedBlock : carver.block;
  if (block) Release(block, kCarvingShare - carver.made);
  block = nullptr;
  carver.made = 0;
}

// The nodes a thread keeps for reuse, a list for each size up to
// kLargestReused, linked through each node's first word.
constexpr size_t kLargestReused = 512;
constexpr size_t kReusedSizes = kLargestReused / kGranule;
struct TReuseLists {
  void* heads[kReusedSizes + 1];  // by granules
};
TReuseLists& ThisThreadsReuseLists() {
  static constinit thread_local TReuseLists lists{};
  return lists;
}

void Keep(void* pointer, size_t granules) {
  void*& head = ThisThreadsReuseLists().heads[granules];
  *static_cast<void**>(pointer) = head;
  head = pointer;
}

// A kept node of the size, or null. Only of the size: letting a node take
// a larger one (a granule or more over) left the peak of a resolution as
// it was or raised it, the larger nodes' memory then missing for their own
// size.
void* TakeKept(size_t granules) {
  void*& head = ThisThreadsReuseLists().heads[granules];
  void* memory = head;
  if (memory) head = *static_cast<void**>(memory);
  return memory;
}

// Takes the kept nodes off the counts of their blocks, a run of one block's
// nodes at once (a node's link is read before its block may go back).
void GiveBackKept() {
  for (void*& head : ThisThreadsReuseLists().heads) {
    BlockHeader* run = nullptr;
    int64_t count = 0;
    for (void* node = head; node;) {
      void* next = *static_cast<void**>(node);
      BlockHeader* header = BlockOf(node);
      if (header != run) {
        if (run) Release(run, count);
        run = header;
        count = 0;
      }
      ++count;
      node = next;
    }
    if (run) Release(run, count);
    head = nullptr;
  }
}

// Puts the carving state aside while nodes are kept (its fields null, so the
// inline paths fail) and back at the end: the two are the same exchange.
void SwapCarving(TCarverState& carver) {
  std::swap(carver.block, carver.carvedBlock);
  std::swap(carver.cursor, carver.carvedCursor);
  std::swap(carver.end, carver.carvedEnd);
}

void EndReuse(TCarverState& carver) {
  GiveBackKept();
  SwapCarving(carver);
}

void TakeOffFreed(TCarverState& carver) {
  if (carver.freedBlock) Release(carver.freedBlock, carver.freed);
  carver.freedBlock = nullptr;
  carver.freed = 0;
}

// Gives up the thread's block and summed frees at its exit. Made on the
// thread's first fresh block or first summed free, the first points where
// the thread holds either.
struct TCarverExit {
  TCarverExit() = default;
  TCarverExit(const TCarverExit&) = delete;
  TCarverExit& operator=(const TCarverExit&) = delete;
  ~TCarverExit() {
    // A node made after this (by a later destructor) takes a block of its
    // own; one freed after this counts on its block at once.
    TCarverState& carver = ThisThreadsCarver();
    if (carver.reuseScopes > 0) {
      EndReuse(carver);
      carver.reuseScopes = 0;
    }
    TakeOffFreed(carver);
    Leave(carver);
    carver.cursor = carver.end = nullptr;
    carver.gone = true;
  }
};

void MarkExit(TCarverState& carver) {
  if (carver.gone) return;
  [[maybe_unused]] thread_local TCarverExit exit;  // made once: its destructor runs at the thread's exit
}

}  // namespace

void* NewOutOfBlock(std::size_t size) {
  if (size > kLargestInBlock) return ::operator new(size);
  TCarverState& carver = ThisThreadsCarver();
  const size_t bytes = (size + kGranule - 1) / kGranule * kGranule;
  const bool reusing = carver.reuseScopes > 0;
  if (reusing) {
    // A kept node of the size, else the carved block's next memory.
    if (bytes <= kLargestReused && bytes > 0) {
      if (void* memory = TakeKept(bytes / kGranule)) return memory;
    }
    if (static_cast<size_t>(carver.carvedEnd - carver.carvedCursor) >= bytes) {
      ++carver.made;
      void* memory = carver.carvedCursor;
      carver.carvedCursor += bytes;
      return memory;
    }
  }
  MarkExit(carver);
  // A fresh block to carve from (this one is left).
  BlockHeader* fresh = TakeBlock();
  Leave(carver);
  char* cursor = reinterpret_cast<char*>(fresh) + kHeaderBytes;
  ++carver.made;
  void* memory = cursor;
  cursor += bytes;
  if (reusing) {
    carver.carvedBlock = fresh;
    carver.carvedCursor = cursor;
    carver.carvedEnd = reinterpret_cast<char*>(fresh) + kBlockBytes;
  } else {
    carver.block = fresh;
    carver.cursor = cursor;
    carver.end = reinterpret_cast<char*>(fresh) + kBlockBytes;
  }
  return memory;
}

// A node over 4 KiB goes to the heap; one of a third block takes the summed
// frees off their block and starts summing for its own.
void FreeOutOfBlock(void* pointer, std::size_t size) {
  if (size > kLargestInBlock) {
    ::operator delete(pointer);
    return;
  }
  TCarverState& carver = ThisThreadsCarver();
  BlockHeader* header = BlockOf(pointer);
  if (carver.gone) {
    Release(header, 1);
    return;
  }
  if (carver.reuseScopes > 0) {
    // Kept, still counted in its block; a larger node is counted off at
    // once (no frees are summed while nodes are kept, as the summed block
    // would take the inline path).
    const size_t bytes = (size + kGranule - 1) / kGranule * kGranule;
    if (bytes <= kLargestReused && bytes > 0) {
      Keep(pointer, bytes / kGranule);
    } else if (header == carver.carvedBlock) {
      --carver.made;
    } else {
      Release(header, 1);
    }
    return;
  }
  MarkExit(carver);
  TakeOffFreed(carver);
  carver.freedBlock = header;
  carver.freed = 1;
}

}  // namespace node_memory_detail

TNodeReuseScope::TNodeReuseScope() {
  using namespace node_memory_detail;
  TCarverState& carver = ThisThreadsCarver();
  if (carver.gone || carver.reuseScopes++ > 0) return;
  MarkExit(carver);  // the kept nodes are given back at the thread's exit at the latest
  TakeOffFreed(carver);
  SwapCarving(carver);
}

TNodeReuseScope::~TNodeReuseScope() {
  using namespace node_memory_detail;
  TCarverState& carver = ThisThreadsCarver();
  if (carver.reuseScopes == 0 || --carver.reuseScopes > 0) return;
  EndReuse(carver);
}
#else
TNodeReuseScope::TNodeReuseScope() = default;
TNodeReuseScope::~TNodeReuseScope() = default;
#endif
