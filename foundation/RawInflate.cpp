#include "foundation/RawInflate.h"

#include <cstring>

namespace {

// One entry of a decoding table: what a code stands for and how many bits
// it takes. A link entry leads to a subtable for the codes longer than the
// table's root bits: its value is the subtable's start, its extra bits the
// subtable's width; entries there carry the whole code length.
struct TEntry {
  uint16_t value;  // literal byte, symbol, length or distance base, or subtable start
  uint8_t bits;    // bits the code takes (a link: the root bits)
  uint8_t info;    // kind << 4 | extra bits after the code
};

enum : uint8_t { kLiteral = 0, kBase = 1, kEndOfBlock = 2, kLink = 3, kInvalid = 4 };

constexpr uint8_t Info(uint8_t kind, uint32_t extra) { return static_cast<uint8_t>(kind << 4 | extra); }
inline uint32_t KindOf(TEntry e) { return e.info >> 4; }
inline uint32_t ExtraOf(TEntry e) { return e.info & 15u; }

constexpr TEntry kInvalidEntry = {0, 1, Info(kInvalid, 0)};

constexpr int kMaxCodeBits = 15;
constexpr int kLitLenRoot = 10;
constexpr int kDistRoot = 8;
constexpr int kCodeLengthRoot = 7;  // code length codes are at most 7 bits: no subtables
constexpr int kLitLenSymbols = 288;
constexpr int kDistSymbols = 32;
// The root, plus at most one subtable of the widest kind per code longer
// than the root.
constexpr size_t kLitLenEntries = (size_t(1) << kLitLenRoot) + kLitLenSymbols * (size_t(1) << (kMaxCodeBits - kLitLenRoot));
constexpr size_t kDistEntries = (size_t(1) << kDistRoot) + kDistSymbols * (size_t(1) << (kMaxCodeBits - kDistRoot));

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

TEntry LitLenEntry(int symbol, int bits) {
  const uint8_t b = static_cast<uint8_t>(bits);
  if (symbol < 256) return {static_cast<uint16_t>(symbol), b, Info(kLiteral, 0)};
  if (symbol == 256) return {0, b, Info(kEndOfBlock, 0)};
  if (symbol < 286) return {kLengthBase[symbol - 257], b, Info(kBase, kLengthExtra[symbol - 257])};
  return {0, b, Info(kInvalid, 0)};  // 286 and 287 have codes in the fixed set but mean nothing
}

TEntry DistEntry(int symbol, int bits) {
  const uint8_t b = static_cast<uint8_t>(bits);
  if (symbol < 30) return {kDistBase[symbol], b, Info(kBase, kDistExtra[symbol])};
  return {0, b, Info(kInvalid, 0)};  // 30 and 31: fixed codes that mean nothing
}

TEntry SymbolEntry(int symbol, int bits) {
  return {static_cast<uint16_t>(symbol), static_cast<uint8_t>(bits), Info(kLiteral, 0)};
}

uint32_t ReverseBits(uint32_t code, int length) {
  uint32_t reversed = 0;
  for (int i = 0; i < length; ++i, code >>= 1) reversed = reversed << 1 | (code & 1);
  return reversed;
}

enum class ECodeSet { CodeLengths, LitLen, Dist };

// The decoding table of a canonical code from its code lengths. Refuses
// what zlib refuses: an over-subscribed set, and an incomplete one unless
// it is a single one-bit code of the literal/length or distance alphabet.
// A distance code without any code is accepted (every use of it fails);
// code length codes without any code are refused here, as zlib refuses
// every block that has them, later.
template <typename MakeEntry>
bool BuildTable(const uint8_t* lengths, int symbols, int root, ECodeSet set, TEntry* table, MakeEntry makeEntry) {
  int lengthCount[kMaxCodeBits + 1] = {};
  for (int s = 0; s < symbols; ++s) ++lengthCount[lengths[s]];
  int longest = kMaxCodeBits;
  while (longest > 0 && lengthCount[longest] == 0) --longest;
  const size_t rootSize = size_t(1) << root;
  for (size_t i = 0; i < rootSize; ++i) table[i] = kInvalidEntry;
  if (longest == 0) return set == ECodeSet::Dist;
  int left = 1;
  for (int length = 1; length <= kMaxCodeBits; ++length) {
    left = (left << 1) - lengthCount[length];
    if (left < 0) return false;
  }
  if (left > 0 && (set == ECodeSet::CodeLengths || longest != 1)) return false;

  uint32_t next[kMaxCodeBits + 1] = {};
  uint32_t code = 0;
  lengthCount[0] = 0;
  for (int length = 1; length <= kMaxCodeBits; ++length) {
    code = (code + uint32_t(lengthCount[length - 1])) << 1;
    next[length] = code;
  }
  const int subWidth = longest > root ? longest - root : 0;
  size_t nextSubtable = rootSize;
  for (int s = 0; s < symbols; ++s) {
    const int length = lengths[s];
    if (length == 0) continue;
    const uint32_t reversed = ReverseBits(next[length]++, length);
    const TEntry entry = makeEntry(s, length);
    if (length <= root) {
      for (size_t i = reversed; i < rootSize; i += size_t(1) << length) table[i] = entry;
      continue;
    }
    TEntry& link = table[reversed & (rootSize - 1)];
    if (KindOf(link) != kLink) {
      link = {static_cast<uint16_t>(nextSubtable), static_cast<uint8_t>(root), Info(kLink, uint32_t(subWidth))};
      for (size_t i = 0; i < (size_t(1) << subWidth); ++i) table[nextSubtable + i] = kInvalidEntry;
      nextSubtable += size_t(1) << subWidth;
    }
    TEntry* subtable = table + link.value;
    for (size_t i = reversed >> root; i < (size_t(1) << subWidth); i += size_t(1) << (length - root))
      subtable[i] = entry;
  }
  return true;
}

// The tables of the fixed codes, built once.
struct TFixedTables {
  TEntry litLen[kLitLenEntries];
  TEntry dist[kDistEntries];
  TFixedTables() {
    uint8_t lengths[kLitLenSymbols];
    for (int s = 0; s < kLitLenSymbols; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    BuildTable(lengths, kLitLenSymbols, kLitLenRoot, ECodeSet::LitLen, litLen, LitLenEntry);
    for (int s = 0; s < kDistSymbols; ++s) lengths[s] = 5;
    BuildTable(lengths, kDistSymbols, kDistRoot, ECodeSet::Dist, dist, DistEntry);
  }
};

const TFixedTables& FixedTables() {
  static const TFixedTables tables;
  return tables;
}

inline uint64_t LoadLittleEndian64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// The inflation of one call. Bits are taken from the low end of a 64-bit
// buffer. Near the end of the input the buffer is filled with zero bytes
// past it (counted as the overrun); taking any of those bits means the data
// ended early, which fails the call.
class TInflater {
 public:
  TInflater(const uint8_t* src, size_t srcLength, uint8_t* dest, size_t destCapacity)
      : mSrc(src), mInEnd(src + srcLength), mDest(dest), mOutEnd(dest + destCapacity), mState{src, dest, 0, 0, 0} {}

  bool Run(TRawInflateResult& result) {
    bool final = false;
    while (!final) {
      if (!Refill(mState)) return false;
      final = (mState.bits & 1) != 0;
      const uint32_t type = (mState.bits >> 1) & 3;
      mState.Drop(3);
      bool ok = false;
      if (type == 0) {
        ok = StoredBlock();
      } else if (type == 1) {
        const TFixedTables& fixed = FixedTables();
        ok = HuffmanBlock(fixed.litLen, fixed.dist);
      } else if (type == 2) {
        ok = DynamicBlock();
      }
      if (!ok) return false;
    }
    const uint64_t bitsTaken = uint64_t(mState.in - mSrc + mState.overrun) * 8 - mState.count;
    if (bitsTaken > uint64_t(mInEnd - mSrc) * 8) return false;
    result.produced = size_t(mState.out - mDest);
    result.consumed = size_t((bitsTaken + 7) / 8);
    return true;
  }

 private:
  // The reading state, copied into locals by the decoding loop.
  struct TState {
    const uint8_t* in;
    uint8_t* out;
    uint64_t bits;
    uint32_t count;
    uint32_t overrun;
    void Drop(uint32_t n) {
      bits >>= n;
      count -= n;
    }
    uint32_t Take(uint32_t n) {
      const uint32_t value = static_cast<uint32_t>(bits & ((uint64_t(1) << n) - 1));
      Drop(n);
      return value;
    }
  };
  // At least 56 bits in the buffer afterwards; false once the bits in it
  // are certainly past the input's end.
  bool Refill(TState& s) const {
    if (mInEnd - s.in >= 8) {
      s.bits |= LoadLittleEndian64(s.in) << s.count;
      s.in += (63 - s.count) >> 3;
      s.count |= 56;
      return true;
    }
    while (s.count <= 56) {
      uint64_t byte = 0;
      if (s.in < mInEnd)
        byte = *s.in++;
      else
        ++s.overrun;
      s.bits |= byte << s.count;
      s.count += 8;
    }
    return s.overrun <= 8;
  }
  static TEntry Lookup(const TEntry* table, int root, uint64_t bits) {
    TEntry e = table[bits & ((uint64_t(1) << root) - 1)];
    if (KindOf(e) == kLink) e = table[e.value + ((bits >> root) & ((uint64_t(1) << ExtraOf(e)) - 1))];
    return e;
  }

  bool StoredBlock() {
    mState.Drop(mState.count & 7);
    if (mState.count < 32 && !Refill(mState)) return false;
    const uint32_t length = mState.Take(16);
    const uint32_t check = mState.Take(16);
    if (length != (~check & 0xFFFFu)) return false;
    // The block's bytes are copied straight from the input: the bytes the
    // bit buffer holds are given back first.
    const uint64_t at = uint64_t(mState.in - mSrc + mState.overrun) - mState.count / 8;
    const uint64_t srcLength = uint64_t(mInEnd - mSrc);
    if (at > srcLength || srcLength - at < length || size_t(mOutEnd - mState.out) < length) return false;
    if (length) std::memcpy(mState.out, mSrc + at, length);
    mState.out += length;
    mState.in = mSrc + at + length;
    mState.overrun = 0;
    mState.bits = 0;
    mState.count = 0;
    return true;
  }

  bool DynamicBlock() {
    if (mState.count < 14 && !Refill(mState)) return false;
    const int litLenCount = int(mState.Take(5)) + 257;
    const int distCount = int(mState.Take(5)) + 1;
    const int codeLengthCount = int(mState.Take(4)) + 4;
    if (litLenCount > 286 || distCount > 30) return false;
    uint8_t codeLengths[19] = {};
    for (int i = 0; i < codeLengthCount; ++i) {
      if (mState.count < 3 && !Refill(mState)) return false;
      codeLengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(mState.Take(3));
    }
    TEntry codeLengthTable[size_t(1) << kCodeLengthRoot];
    if (!BuildTable(codeLengths, 19, kCodeLengthRoot, ECodeSet::CodeLengths, codeLengthTable, SymbolEntry))
      return false;
    uint8_t lengths[286 + 30];
    const int total = litLenCount + distCount;
    for (int have = 0; have < total;) {
      if (mState.count < 14 && !Refill(mState)) return false;
      const TEntry e = codeLengthTable[mState.bits & ((1u << kCodeLengthRoot) - 1)];
      mState.Drop(e.bits);
      const uint32_t symbol = e.value;
      if (symbol < 16) {
        lengths[have++] = static_cast<uint8_t>(symbol);
        continue;
      }
      uint8_t repeated = 0;
      int times;
      if (symbol == 16) {
        if (have == 0) return false;
        repeated = lengths[have - 1];
        times = 3 + int(mState.Take(2));
      } else if (symbol == 17) {
        times = 3 + int(mState.Take(3));
      } else {
        times = 11 + int(mState.Take(7));
      }
      if (have + times > total) return false;
      std::memset(lengths + have, repeated, size_t(times));
      have += times;
    }
    if (lengths[256] == 0) return false;  // no end-of-block code
    TEntry litLen[kLitLenEntries];
    TEntry dist[kDistEntries];
    return BuildTable(lengths, litLenCount, kLitLenRoot, ECodeSet::LitLen, litLen, LitLenEntry) &&
           BuildTable(lengths + litLenCount, distCount, kDistRoot, ECodeSet::Dist, dist, DistEntry) &&
           HuffmanBlock(litLen, dist);
  }

  // Codes up to the end-of-block code. A length and its distance take at
  // most 15 + 5 + 15 + 13 = 48 bits, so one refill covers a whole symbol.
  // The loop works on local copies of the state, so that they stay in
  // registers.
  bool HuffmanBlock(const TEntry* litLen, const TEntry* dist) {
    TState s = mState;
    for (;;) {
      if (s.count < 48 && !Refill(s)) return false;
      const TEntry e = Lookup(litLen, kLitLenRoot, s.bits);
      s.Drop(e.bits);
      const uint32_t kind = KindOf(e);
      if (kind == kLiteral) {
        if (s.out == mOutEnd) return false;
        *s.out++ = static_cast<uint8_t>(e.value);
        continue;
      }
      if (kind == kEndOfBlock) break;
      if (kind != kBase) return false;
      const size_t length = e.value + s.Take(ExtraOf(e));
      const TEntry d = Lookup(dist, kDistRoot, s.bits);
      s.Drop(d.bits);
      if (KindOf(d) != kBase) return false;
      const size_t distance = d.value + s.Take(ExtraOf(d));
      if (distance > size_t(s.out - mDest) || length > size_t(mOutEnd - s.out)) return false;
      s.out = CopyMatch(s.out, length, distance);
    }
    mState = s;
    return true;
  }

  // Writes the match at out; returns its end.
  uint8_t* CopyMatch(uint8_t* out, size_t length, size_t distance) const {
    const uint8_t* from = out - distance;
    uint8_t* const end = out + length;
    if (distance >= 8 && size_t(mOutEnd - out) >= length + 8) {
      // Whole words; the last may write up to 7 bytes past the match, which
      // later output overwrites (and which count for nothing before).
      do {
        std::memcpy(out, from, 8);
        out += 8;
        from += 8;
      } while (out < end);
    } else if (distance == 1) {
      std::memset(out, out[-1], length);
    } else {
      while (out < end) *out++ = *from++;
    }
    return end;
  }

  const uint8_t* const mSrc;
  const uint8_t* const mInEnd;
  uint8_t* const mDest;
  uint8_t* const mOutEnd;
  TState mState;
};

}  // namespace

bool InflateRaw(const uint8_t* src, size_t srcLength, uint8_t* dest, size_t destCapacity, TRawInflateResult& result) {
  static const uint8_t kNoInput = 0;
  uint8_t noOutput = 0;
  TInflater inflater(src ? src : &kNoInput, src ? srcLength : 0, dest ? dest : &noOutput, dest ? destCapacity : 0);
  return inflater.Run(result);
}
