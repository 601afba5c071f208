/*
 * Stores curves as keys with values or colours, evaluates them by linear interpolation and writes
 * them back as text lists. SetFromList splits a flat list of alternating keys and values, Evaluate
 * finds the segment through Locate, and the Describe methods emit the pairs in the same order. A
 * range holds two such curves, lower and upper, in one list.
 */
#include "media/particles/ValueCurve.h"

#include <algorithm>
#include <cmath>

#include "foundation/Format.h"
#include "foundation/TextConvert.h"

namespace {

// Where x falls on a curve of n points (n >= 2): the segment (lo, hi) and
// the fraction along it. The first i with x <= key[i] among the first n keys
// ends the segment (i = 0 extends the first segment, a zero-length step
// counts as 1); above the last key, or for NaN, the last point with
// fraction 0.
struct TCurveSegment {
  size_t lo;
  size_t hi;
  float f;
};

TCurveSegment Locate(const std::vector<float>& keys, size_t n, float x) {
  // Keys and values can differ in number, so the scan stops at the shorter of the two.
  const size_t scanned = std::min(n, keys.size());
  size_t i = 0;
  while (i < scanned && !(x <= keys[i])) ++i;
  if (i == scanned || keys.size() < 2) return {n - 1, n - 1, 0.0f};
  const size_t lo = i == 0 ? 0 : i - 1;
  const size_t hi = i == 0 ? 1 : i;
  float d = keys[hi] - keys[lo];
  if (d == 0.0f) d = 1.0f;
  // With keys 0, 0.5, 1 an x of 0.75 gives segment 1 to 2 and fraction 0.5; an x of -0.5 gives
  // segment 0 to 1 and fraction -1.
  return {lo, hi, (x - keys[lo]) / d};
}

// Values outside the range, and NaN, give 0. Negative ones wrap, so -1 becomes 0xFFFFFFFF; they go
// through int64_t because a direct conversion to unsigned is undefined.
uint32_t SaturatingTrunc(double v) {
  if (!(v > -2147483648.0 && v < 4294967296.0)) return 0;
  return v < 0 ? static_cast<uint32_t>(static_cast<int64_t>(v)) : static_cast<uint32_t>(v);
}

}  // namespace

void AppendCurveNumber(std::string& text, float value) { text += ExactNumberText(value); }

float ValueCurve::Evaluate(float x) const {
  const size_t n = mValues.size();
  if (n == 0) return 0.0f;
  if (n == 1) return mValues[0];
  const TCurveSegment seg = Locate(mKeys, n, x);
  return mValues[seg.lo] + seg.f * (mValues[seg.hi] - mValues[seg.lo]);
}

void ValueCurve::Clear() {
  // Swapping with an empty vector also frees the memory, which clear() would keep.
  std::vector<float>().swap(mValues);
  std::vector<float>().swap(mKeys);
}

void ValueCurve::SetFromList(const float* list, size_t count) {
  mValues.clear();
  mKeys.clear();
  // Even positions are keys, so an odd count leaves a last key without a value.
  for (size_t i = 0; i < count; ++i) (i % 2 == 0 ? mKeys : mValues).push_back(list[i]);
}

// The result tells the caller whether there is a trailing comma to remove.
bool ValueCurve::DescribePairs(std::string& text) const {
  const size_t pairs = std::min(mKeys.size(), mValues.size());
  for (size_t i = 0; i < pairs; ++i) {
    AppendCurveNumber(text, mKeys[i]);
    text += ',';
    AppendCurveNumber(text, mValues[i]);
    text += ',';
  }
  return pairs > 0;
}

void ValueCurve::Describe(std::string& text) const {
  text += '{';
  if (DescribePairs(text)) text.pop_back();
  text += '}';
}

void ValueCurveRange::SetFromList(const float* list, size_t count) {
  // Two curves of whole pairs plus one separator make an odd count, so an even list is simply
  // halved: 8 numbers give 4 and 4.
  if (count % 2 == 0) {
    mLower.SetFromList(list, count / 2);
    mUpper.SetFromList(list + count / 2, count / 2);
    return;
  }
  const float* end = list + count;
  const float* separator = std::find(list, end, kValueCurveRangeSeparator);
  mLower.SetFromList(list, static_cast<size_t>(separator - list));
  if (separator == end) {
    // Without a separator the whole list belongs to the lower curve.
    mUpper.SetFromList(nullptr, 0);
  } else {
    mUpper.SetFromList(separator + 1, static_cast<size_t>(end - separator - 1));
  }
}

void ValueCurveRange::Describe(std::string& text) const {
  text += '{';
  mLower.DescribePairs(text);
  text += "-10000,";
  if (mUpper.DescribePairs(text)) text.pop_back();
  text += '}';
}

uint32_t ColorCurve::Evaluate(float x) const {
  const size_t n = mColors.size();
  if (n == 0) return 0;
  if (n == 1) return mColors[0];
  const TCurveSegment seg = Locate(mKeys, n, x);
  uint32_t result = 0;
  // Only the three low bytes are interpolated, each on its own; the top byte of a blended colour
  // is 0.
  for (int shift = 0; shift <= 16; shift += 8) {
    const float previous = static_cast<float>((mColors[seg.lo] >> shift) & 0xFF);
    const float next = static_cast<float>((mColors[seg.hi] >> shift) & 0xFF);
    result |= (SaturatingTrunc((next - previous) * seg.f + previous) & 0xFF) << shift;
  }
  return result;
}

void ColorCurve::Clear() {
  std::vector<float>().swap(mKeys);
  std::vector<uint32_t>().swap(mColors);
}

void ColorCurve::SetFromList(const float* list, size_t count) {
  mKeys.clear();
  mColors.clear();
  for (size_t i = 0; i < count; ++i) {
    if (i % 2 == 0) {
      mKeys.push_back(list[i]);
    } else {
      // A float holds whole numbers up to 2^24 exactly, so three-byte colours arrive unchanged.
      mColors.push_back(SaturatingTrunc(list[i]));
    }
  }
}

void ColorCurve::Describe(std::string& text) const {
  text += '{';
  const size_t pairs = std::min(mKeys.size(), mColors.size());
  for (size_t i = 0; i < pairs; ++i) {
    AppendCurveNumber(text, mKeys[i]);
    text += ',';
    text += ToUtf8(FormatString(u"0x%x,", mColors[i]));
  }
  if (pairs > 0) text.pop_back();
  text += '}';
}
