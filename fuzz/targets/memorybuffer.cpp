// The memory buffer's whole-content transforms over outside bytes: inflation
// into a bounded target and in place, the password cipher (its own inverse,
// also when split in pieces), and compression that must inflate back.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "foundation/MemoryBuffer.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr uint64_t kInflateLimit = 1 << 20;

bool Same(const TMemoryBuffer& buffer, const uint8_t* data, size_t size) {
  return buffer.GetSize() == size && (size == 0 || std::memcmp(buffer.GetData(), data, size) == 0);
}

// The bytes in a block of their own size (appending would reserve megabytes
// of room for growth on every run).
void Fill(TMemoryBuffer& buffer, const uint8_t* data, size_t size) {
  if (size == 0) return;
  fuzz::Check(buffer.Allocate(size), "allocation");
  std::memcpy(buffer.GetData(), data, size);
  buffer.SetSize(size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  TMemoryBuffer input;
  Fill(input, data, size);

  TMemoryBuffer inflated;
  input.Decompress(inflated, kInflateLimit);
  fuzz::Check(inflated.GetSize() <= kInflateLimit, "inflation stays within its limit");
  TMemoryBuffer inPlace;
  Fill(inPlace, data, size);
  const bool inPlaceOk = inPlace.DecompressInPlace(kInflateLimit);
  if (!inPlaceOk) fuzz::Check(Same(inPlace, data, size), "failed inflation keeps the content");

  // In parts: each part told extends the last, and the answer is the
  // whole inflation's.
  struct TParts : TInflateProgress {
    const uint8_t* block = nullptr;
    uint64_t bytes = 0;
    bool grows = true;
    void Produced(const uint8_t* at, uint64_t told) override {
      grows = grows && (!block || at == block) && told > bytes;
      block = at, bytes = told;
    }
  } parts;
  TMemoryBuffer inParts;
  Fill(inParts, data, size);
  const bool inPartsOk = inParts.DecompressInPlace(kInflateLimit, &parts);
  fuzz::Check(parts.grows, "each part told extends the last");
  fuzz::Check(inPartsOk == inPlaceOk, "inflation in parts succeeds as the whole one does");
  if (inPartsOk) fuzz::Check(Same(inParts, inPlace.GetData(), size_t(inPlace.GetSize())), "parts give the whole output");

  // The cipher in two pieces with a carried counter equals one pass.
  TMemoryBuffer whole;
  Fill(whole, data, size);
  whole.Encipher(u"pw\u00e9");
  const size_t split = size ? data[0] % (size + 1) : 0;
  TMemoryBuffer first, second;
  Fill(first, data, split);
  Fill(second, data + split, size - split);
  uint64_t counter = 0;
  first.Encipher(u"pw\u00e9", &counter);
  second.Encipher(u"pw\u00e9", &counter);
  fuzz::Check(first.GetSize() + second.GetSize() == whole.GetSize(), "pieces add up");
  fuzz::Check(Same(first, whole.GetData(), split) && Same(second, whole.GetData() + split, size - split),
              "piecewise cipher equals the whole");
  whole.Decipher(u"pw\u00e9");
  fuzz::Check(Same(whole, data, size), "decipher undoes encipher");

  TMemoryBuffer packed;
  Fill(packed, data, size);
  if (packed.Compress()) {
    TMemoryBuffer back;
    fuzz::Check(packed.Decompress(back, size), "compressed content inflates");
    fuzz::Check(Same(back, data, size), "compression round trip");
  }
  return 0;
}
