#include "graphicslib/texture/RectPacker.h"

#include <limits>

namespace {

// A lies inside B (equal rectangles lie inside each other).
bool IsInside(const TRect& a, const TRect& b) {
  return a.x >= b.x && a.y >= b.y && a.x + a.width <= b.x + b.width && a.y + a.height <= b.y + b.height;
}

// Closed extents meet: a shared edge or a single shared corner counts.
bool Touches(const TRect& a, const TRect& b) {
  return a.x <= b.x + b.width && b.x <= a.x + a.width && a.y <= b.y + b.height && b.y <= a.y + a.height;
}

// Removes every rectangle that lies inside another one; of two equal
// rectangles the earlier goes. Order of the survivors is kept.
void PruneContained(std::vector<TRect>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    for (size_t j = i + 1; j < list.size(); ++j) {
      if (IsInside(list[i], list[j])) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        --i;
        break;
      }
      if (IsInside(list[j], list[i])) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(j));
        --j;
      }
    }
  }
}

// Grows p over q when q lies against a full side of p; true when p changed
// (a zero-height or zero-width neighbour matches without changing anything).
bool GrowAlong(TRect& p, const TRect& q) {
  const bool spansX = q.x <= p.x && p.x + p.width <= q.x + q.width;
  const bool spansY = q.y <= p.y && p.y + p.height <= q.y + q.height;
  TRect grown = p;
  if (spansX && q.y + q.height == p.y) {
    grown = TRect(p.x, q.y, p.width, p.y + p.height - q.y);
  } else if (spansX && q.y == p.y + p.height) {
    grown = TRect(p.x, p.y, p.width, q.y + q.height - p.y);
  } else if (spansY && q.x + q.width == p.x) {
    grown = TRect(q.x, p.y, p.x + p.width - q.x, p.height);
  } else if (spansY && q.x == p.x + p.width) {
    grown = TRect(p.x, p.y, q.x + q.width - p.x, p.height);
  }
  if (grown == p) return false;
  p = grown;
  return true;
}

}  // namespace

RectPacker::RectPacker(int32_t width, int32_t height, bool allowRotation) { Init(width, height, allowRotation); }

void RectPacker::Init(int32_t width, int32_t height, bool allowRotation) {
  mWidth = width;
  mHeight = height;
  mAllowRotation = allowRotation;
  mUsed.clear();
  mFree.clear();
  mFree.push_back(TRect(0, 0, width, height));
}

TRect RectPacker::FindBottomLeft(int32_t width, int32_t height, int32_t& bestTop, int32_t& bestX) const {
  bestTop = std::numeric_limits<int32_t>::max();
  bestX = 0;
  TRect best;
  for (const TRect& f : mFree) {
    if (f.width >= width && f.height >= height) {
      const int32_t top = f.y + height;
      if (top < bestTop || (top == bestTop && f.x < bestX)) {
        best = TRect(f.x, f.y, width, height);
        bestTop = top;
        bestX = f.x;
      }
    }
    if (mAllowRotation && f.width >= height && f.height >= width) {
      const int32_t top = f.y + width;
      if (top < bestTop || (top == bestTop && f.x < bestX)) {
        best = TRect(f.x, f.y, height, width);
        bestTop = top;
        bestX = f.x;
      }
    }
  }
  return best;
}

TRect RectPacker::FindBottomLeft(int32_t width, int32_t height) const {
  int32_t top = 0;
  int32_t x = 0;
  return FindBottomLeft(width, height, top, x);
}

bool RectPacker::SplitFreeNode(const TRect& f, const TRect& u) {
  if (u.x >= f.x + f.width || u.x + u.width <= f.x || u.y >= f.y + f.height || u.y + u.height <= f.y) {
    return false;
  }
  if (u.y > f.y) mFree.push_back(TRect(f.x, f.y, f.width, u.y - f.y));
  if (u.y + u.height < f.y + f.height) {
    mFree.push_back(TRect(f.x, u.y + u.height, f.width, f.y + f.height - u.y - u.height));
  }
  if (u.x > f.x) mFree.push_back(TRect(f.x, f.y, u.x - f.x, f.height));
  if (u.x + u.width < f.x + f.width) {
    mFree.push_back(TRect(u.x + u.width, f.y, f.x + f.width - u.x - u.width, f.height));
  }
  return true;
}

void RectPacker::CommitRect(const TRect& used) {
  size_t n = mFree.size();
  for (size_t i = 0; i < n;) {
    // Copy: the split appends to the list it reads from.
    const TRect f = mFree[i];
    if (SplitFreeNode(f, used)) {
      mFree.erase(mFree.begin() + static_cast<std::ptrdiff_t>(i));
      --n;
    } else {
      ++i;
    }
  }
  PruneContained(mFree);
  mUsed.push_back(used);
}

void RectPacker::Free(const TRect& rect) {
  if (mUsed.empty()) return;
  for (size_t i = 0; i < mUsed.size(); ++i) {
    if (mUsed[i] == rect) {
      mUsed.erase(mUsed.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }

  // Gather the free rectangles connected to rect through touching.
  std::vector<TRect>& list = mMerge;
  list.clear();
  auto moveTouching = [this, &list](const TRect& around) {
    bool moved = false;
    for (size_t i = 0; i < mFree.size();) {
      if (Touches(mFree[i], around)) {
        list.push_back(mFree[i]);
        mFree.erase(mFree.begin() + static_cast<std::ptrdiff_t>(i));
        moved = true;
      } else {
        ++i;
      }
    }
    return moved;
  };
  moveTouching(rect);
  for (bool moved = true; moved;) {
    moved = false;
    for (size_t g = 0; g < list.size(); ++g) {
      const TRect around = list[g];
      if (moveTouching(around)) moved = true;
    }
  }
  list.push_back(rect);

  for (bool changed = true; changed;) {
    changed = false;
    for (size_t p = 0; p < list.size(); ++p) {
      for (size_t q = 0; q < list.size(); ++q) {
        if (p != q && GrowAlong(list[p], list[q])) changed = true;
      }
    }
  }
  PruneContained(list);
  mFree.insert(mFree.end(), list.begin(), list.end());
}

void RectPacker::Reset() {
  mUsed.clear();
  mFree.clear();
}

void RectPacker::Clear() {
  std::vector<TRect>().swap(mUsed);
  std::vector<TRect>().swap(mFree);
  std::vector<TRect>().swap(mMerge);
}
