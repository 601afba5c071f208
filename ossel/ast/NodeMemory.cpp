// The memory of syntax-tree nodes: an arena of 256 KiB blocks per thread.
// Nodes are carved from the thread's current block one after another; each
// block counts the nodes it holds, and a block whose last node is freed (and
// that no thread carves from any more) goes back to a small cache of empty
// blocks, or to the heap when the cache is full. The nodes of a module are
// made together and freed together (every load, every clone), so their
// blocks empty as a whole: making a node is a pointer bump and a count of
// the thread's own, freeing one a count of its block, with none of the
// heap's per-chunk bookkeeping. The arrays of node lists and the nodes'
// side records come from here too, counted as nodes are.
//
// Frees are counted without a shared count where they can be: a node of the
// block the thread carves from takes one off the thread's own count of
// nodes made there, and the frees of a run of nodes in one other block (a
// tree freed in the order it was made) are summed by the thread and taken
// off that block's count at once, when the thread frees a node of another
// block, or at its exit. Until then that one block stays in use.
//
// A node may be freed on another thread than the one that made it (the
// counts are atomic). Nodes larger than 4 KiB, and every node in sanitizer
// builds (so that ASan still sees each node's use after free), come from the
// global heap. Blocks and the cache are never touched by static destructors
// of this file, so nodes of process-wide objects may be freed last of all.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "ossel/ast/Node.h"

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

#if PEL_NODE_ARENA
namespace {

constexpr size_t kBlockBytes = 256 * 1024;
// Nodes hold nothing aligned wider than a pointer: eight-byte steps keep
// the many nodes of 40, 56 or 72 bytes from padding to the next 16.
constexpr size_t kGranule = alignof(void*);
constexpr size_t kLargestInBlock = 4096;
constexpr size_t kCachedBlocks = 64;  // 16 MiB of empty blocks kept for the next module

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
  if (!block) block = std::aligned_alloc(kBlockBytes, kBlockBytes);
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
    if (cache.empty.size() < kCachedBlocks) {
      cache.empty.push_back(header);
      return;
    }
  }
  std::free(header);
}

void Release(BlockHeader* header, int64_t count) {
  if (header->live.fetch_sub(count, std::memory_order_acq_rel) == count) GiveBlockBack(header);
}

BlockHeader* BlockOf(void* pointer) {
  return reinterpret_cast<BlockHeader*>(reinterpret_cast<uintptr_t>(pointer) & ~(uintptr_t{kBlockBytes} - 1));
}

// The block this thread carves from, and the frees it has summed for one
// other block; both are given up at thread exit.
struct Carver {
  BlockHeader* block = nullptr;
  char* cursor = nullptr;
  char* end = nullptr;
  int64_t made = 0;  // nodes carved from the block, less the thread's frees there, not yet in its count
  BlockHeader* freedBlock = nullptr;
  int64_t freed = 0;  // frees of freedBlock's nodes not yet taken off its count
  bool gone = false;  // past the thread's exit: frees go to the shared counts
  // Adds the nodes made to the block's count and gives up the carving share.
  void Leave() {
    if (block) Release(block, kCarvingShare - made);
    block = nullptr;
    made = 0;
  }
  // A fresh block to carve from (this one is left).
  [[gnu::noinline]] void TakeFreshBlock() {
    BlockHeader* fresh = TakeBlock();
    Leave();
    block = fresh;
    cursor = reinterpret_cast<char*>(fresh) + kHeaderBytes;
    end = reinterpret_cast<char*>(fresh) + kBlockBytes;
  }
  void TakeOffFreed() {
    if (freedBlock) Release(freedBlock, freed);
    freedBlock = nullptr;
    freed = 0;
  }
  void Free(BlockHeader* header) {
    if (header == block) {
      --made;
    } else if (header == freedBlock) {
      ++freed;
    } else {
      FreeInOtherBlock(header);
    }
  }
  // Takes the summed frees off their block and starts summing for this one.
  [[gnu::noinline]] void FreeInOtherBlock(BlockHeader* header) {
    if (gone) {
      Release(header, 1);
      return;
    }
    TakeOffFreed();
    freedBlock = header;
    freed = 1;
  }
  ~Carver() {
    // A node made after this (by a later destructor) takes a block of its
    // own; one freed after this counts on its block at once.
    TakeOffFreed();
    Leave();
    cursor = end = nullptr;
    gone = true;
  }
};

Carver& ThisThreadsCarver() {
  thread_local Carver carver;
  return carver;
}

}  // namespace

void* INode::operator new(std::size_t size) {
  if (size > kLargestInBlock) return ::operator new(size);
  const size_t bytes = (size + kGranule - 1) / kGranule * kGranule;
  Carver& carver = ThisThreadsCarver();
  if (static_cast<size_t>(carver.end - carver.cursor) < bytes) [[unlikely]]
    carver.TakeFreshBlock();
  ++carver.made;
  void* memory = carver.cursor;
  carver.cursor += bytes;
  return memory;
}

void INode::operator delete(void* pointer, std::size_t size) {
  if (!pointer) return;
  if (size > kLargestInBlock) {
    ::operator delete(pointer);
    return;
  }
  ThisThreadsCarver().Free(BlockOf(pointer));
}
#else
void* INode::operator new(std::size_t size) { return ::operator new(size); }
void INode::operator delete(void* pointer, std::size_t) { ::operator delete(pointer); }
#endif
