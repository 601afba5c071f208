// TArgVariant: the tagged value that script calls pass in and out (hook
// arguments and results, script-command arguments). The script-command layer
// builds on it; the scene runtime and the actions fill and read it when they
// call the script hooks through the Lua host's seam. A result variant's type,
// preset with Reset, says what the caller expects back.
//
// Plain value; any thread, though script calls happen on the main thread.
#pragma once

#include <cstdint>
#include <string>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"

class TArgVariant {
 public:
  // The type numbers scripts and results use.
  enum EType : int32_t {
    kEmpty = 0,
    kBool = 1,
    kInt = 2,
    kFloat = 3,
    kPoint = 4,
    kObject = 5,
    kString = 6,
  };

  TArgVariant() = default;

  EType GetType() const { return mType; }
  // Empties the value and gives it the type (a result's expected type).
  void Reset(EType type) {
    *this = TArgVariant();
    mType = type;
  }
  void SetBool(bool value) {
    Reset(kBool);
    mInt = value ? 1 : 0;
  }
  void SetInt(int32_t value) {
    Reset(kInt);
    mInt = value;
  }
  void SetFloat(double value) {
    Reset(kFloat);
    mFloat = value;
  }
  void SetPoint(TPoint value) {
    Reset(kPoint);
    mPoint = value;
  }
  void SetObjectPtr(const TPelObjRef& object) {
    Reset(kObject);
    mObject = object;
  }
  void SetString(std::u16string value) {
    Reset(kString);
    mString = std::move(value);
  }

  // False unless the type is bool.
  bool GetBool() const { return mType == kBool && mInt != 0; }
  // The int when the type is int, else 0.
  int32_t GetInt() const { return mType == kInt ? mInt : 0; }
  double GetFloat() const { return mType == kFloat ? mFloat : 0.0; }
  TPoint GetPoint() const { return mType == kPoint ? mPoint : TPoint(); }
  const TPelObjRef& GetObject() const { return mObject; }
  // The text when the type is string, else empty.
  const std::u16string& GetString() const { return mString; }

 private:
  EType mType = kEmpty;
  int32_t mInt = 0;
  double mFloat = 0.0;
  TPoint mPoint;
  TPelObjRef mObject;
  std::u16string mString;
};
