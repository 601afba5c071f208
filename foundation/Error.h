// TError and TResult<T>: what a loader hands back when it fails, instead of
// logging on the spot and answering false.
//
// An error is a code (what kind of failure, for callers that branch on it), a
// detail text (the line a user or author reads: it names the file and, for
// binary data, the byte offset) and optionally the inner error that caused it
// ("Failed to load ped file x.ped" over "TMemoryBuffer::Decompress failed").
// It is logged once, where it is reported: LogError writes the innermost
// error's line first and each outer one after it, the same lines the loaders
// wrote themselves before.
//
//   TResult<TPicture> LoadPicture(...);           // a value or an error
//   TResult<void> ReadHeader(...);                // success or an error
//   if (auto result = ReadHeader(file); !result) {
//     LogError(result.Error());
//     return false;
//   }
//
// Values, copyable, no exceptions; any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

enum class EErrorCode : int32_t {
  None = 0,
  NotFound,       // a file, entry or object that is not there
  CannotOpen,     // there, but it could not be opened (permissions, a lock)
  ReadFailed,     // an input/output error while reading
  WriteFailed,    // an input/output error while writing (a full disk)
  BadFormat,      // not of the expected format (a magic, a version)
  Corrupt,        // of the format, but its content breaks the format's rules
  Truncated,      // ends before the format says it does
  TooLarge,       // a size or count beyond what is accepted
  WrongPassword,  // a cipher's check failed
  Unsupported,    // a valid input of a kind this build cannot handle
  Internal,       // a fault of our own (a missing service, a broken invariant)
};

class TError {
 public:
  TError() = default;
  TError(EErrorCode code, std::u16string detail) : mCode(code), mDetail(std::move(detail)) {}
  TError(EErrorCode code, std::u16string detail, TError inner)
      : mCode(code), mDetail(std::move(detail)), mInner(std::make_shared<const TError>(std::move(inner))) {}

  EErrorCode Code() const { return mCode; }
  const std::u16string& Detail() const { return mDetail; }
  // The error this one wraps; null when it is the first cause.
  const TError* Inner() const { return mInner.get(); }
  // The innermost error's code (what finally went wrong).
  EErrorCode RootCode() const { return mInner ? mInner->RootCode() : mCode; }
  // Whether this error or one it wraps has `code`.
  bool Has(EErrorCode code) const { return mCode == code || (mInner && mInner->Has(code)); }

  // This error with `outer` wrapped around it.
  TError Wrap(EErrorCode code, std::u16string detail) && { return TError(code, std::move(detail), std::move(*this)); }
  TError Wrap(EErrorCode code, std::u16string detail) const& { return TError(code, std::move(detail), *this); }

  // "outer: inner: innermost" (for messages that show one line).
  std::u16string Describe() const;

 private:
  EErrorCode mCode = EErrorCode::None;
  std::u16string mDetail;
  std::shared_ptr<const TError> mInner;
};

// Writes the error's lines at `level` (0 error ... 3 debug), innermost first;
// lines with an empty detail are left out. Tests the log level first.
void LogError(const TError& error, int level = 0);

// A value of T, or the error that kept it from being made.
template <typename T>
class [[nodiscard]] TResult {
 public:
  TResult(T value) : mValue(std::move(value)) {}
  TResult(TError error) : mError(std::move(error)) {}

  bool Ok() const { return mValue.has_value(); }
  explicit operator bool() const { return Ok(); }
  // Only when Ok().
  T& Value() & { return *mValue; }
  const T& Value() const& { return *mValue; }
  T&& Value() && { return std::move(*mValue); }
  T* operator->() { return &*mValue; }
  const T* operator->() const { return &*mValue; }
  T& operator*() & { return *mValue; }
  // Only when !Ok().
  const TError& Error() const { return mError; }
  TError&& TakeError() { return std::move(mError); }

 private:
  std::optional<T> mValue;
  TError mError;
};

template <>
class [[nodiscard]] TResult<void> {
 public:
  TResult() = default;
  TResult(TError error) : mError(std::move(error)), mFailed(true) {}

  bool Ok() const { return !mFailed; }
  explicit operator bool() const { return Ok(); }
  const TError& Error() const { return mError; }
  TError&& TakeError() { return std::move(mError); }

 private:
  TError mError;
  bool mFailed = false;
};

// Success of a TResult<void>.
inline TResult<void> Success() { return {}; }
