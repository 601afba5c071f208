#include "scene/registry/Pool.h"

void TSparseSet::GrowSparse(TEntity entity) {
  // Reserved first: resize alone would double the capacity.
  const size_t length = GrownSize(mSparse.size(), entity);
  mSparse.reserve(length);
  mSparse.resize(length, kAbsent);
}

void TSparseSet::EraseAt(uint32_t position) {
  const uint32_t last = Size() - 1;
  if (MoveLastInto(position)) SwapValues(position, last);
  mDense.pop_back();
  PopValue();
}

void TSparseSet::CloseHoles() {
  Touch();
  // From the end: every position above the one closed holds an entity, so
  // the last entry moved into a hole is never a hole itself.
  for (uint32_t position = Size(); position-- > 0;) {
    if (mDense[position] == kNoEntity) EraseAt(position);
  }
  mHoles = 0;
}

void TSparseSet::SwapPositions(uint32_t a, uint32_t b) {
  Touch();
  std::swap(mDense[a], mDense[b]);
  mSparse[mDense[a]] = a;
  mSparse[mDense[b]] = b;
  SwapValues(a, b);
}

void TSparseSet::Respect(const TSparseSet& other) {
  if (mWalks > 0) return;
  uint32_t next = Size();
  for (uint32_t i = other.Size(); i-- > 0 && next > 0;) {
    const uint32_t position = PositionOf(other.EntityAt(i));
    if (position == kAbsent) continue;
    // A pool that follows already is left untouched.
    if (position != --next) SwapPositions(position, next);
  }
}
