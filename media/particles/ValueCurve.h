// Keyframe curves of the particle emitters and the sound mixer: a position
// (a normalised age, a cycle position or any parameter) maps to a value by
// piecewise-linear interpolation between keys. Keys are expected in
// ascending order; nothing sorts them. Below the first key a curve continues
// with the slope of its first segment; above the last key it is flat.
//
// The Lua host fills the curves from flat lists of numbers; Describe gives
// the same lists back as Lua-table text (UTF-8).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ValueCurve {
 public:
  // 0 when empty, the single value when there is one; NaN answers the last
  // value.
  float Evaluate(float x) const;
  void Clear();
  // key, value, key, value, ...; an odd length leaves a last key without a
  // value.
  void SetFromList(const float* list, size_t count);
  void SetFromList(const std::vector<float>& list) { SetFromList(list.data(), list.size()); }
  // The two lists as they are, of any lengths (the sound mixer's stored form
  // keeps them apart); Evaluate uses the values that have keys.
  void SetLists(std::vector<float> keys, std::vector<float> values) {
    mKeys = std::move(keys);
    mValues = std::move(values);
  }
  // "{k,v,k,v}" with numbers that read back exactly.
  void Describe(std::string& text) const;

  bool IsEmpty() const { return mValues.empty(); }
  const std::vector<float>& Values() const { return mValues; }
  const std::vector<float>& Keys() const { return mKeys; }

 private:
  friend class ValueCurveRange;
  // The "k,v," pairs without braces; true when there was a pair.
  bool DescribePairs(std::string& text) const;

  std::vector<float> mValues;
  std::vector<float> mKeys;
};

// A random value between two curves: upper(p) * r + (1 - r) * lower(p).
class ValueCurveRange {
 public:
  float Evaluate(float p, float r) const { return mUpper.Evaluate(p) * r + (1.0f - r) * mLower.Evaluate(p); }
  // Odd length: the first -10000 separates the lower curve from the upper
  // one (no separator: all of it is the lower curve). Even length: the two
  // halves.
  void SetFromList(const float* list, size_t count);
  void SetFromList(const std::vector<float>& list) { SetFromList(list.data(), list.size()); }
  // "{lower pairs,-10000,upper pairs}".
  void Describe(std::string& text) const;

  ValueCurve& Lower() { return mLower; }
  ValueCurve& Upper() { return mUpper; }
  const ValueCurve& Lower() const { return mLower; }
  const ValueCurve& Upper() const { return mUpper; }

 private:
  ValueCurve mLower;
  ValueCurve mUpper;
};

inline constexpr float kValueCurveRangeSeparator = -10000.0f;

// A curve of 24-bit colours 0x00BBGGRR, interpolated per channel.
class ColorCurve {
 public:
  uint32_t Evaluate(float x) const;
  void Clear();
  // key, colour, key, colour, ... (each colour number truncated).
  void SetFromList(const float* list, size_t count);
  void SetFromList(const std::vector<float>& list) { SetFromList(list.data(), list.size()); }
  // "{k,0x..,k,0x..}".
  void Describe(std::string& text) const;

  bool IsEmpty() const { return mColors.empty(); }
  const std::vector<float>& Keys() const { return mKeys; }
  const std::vector<uint32_t>& Colors() const { return mColors; }

 private:
  std::vector<float> mKeys;
  std::vector<uint32_t> mColors;
};

// Appends a number of a description: the shortest text that reads back as
// the same float (a description is read again when the effect is loaded).
void AppendCurveNumber(std::string& text, float value);
