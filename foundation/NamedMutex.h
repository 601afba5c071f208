// A per-user, per-name lock that another process can see: the single-instance
// guard of start-up. Backed by an exclusive flock on a lock file in the
// user's runtime directory; the lock goes away when the holder closes it or
// exits, whatever way it ends.
#pragma once

#include <cstdint>
#include <string>

class TNamedMutex {
 public:
  // The code recorded when another holder (another process, or an earlier
  // CreateNamedMutex in this one) already has the name.
  static constexpr uint32_t kErrorAlreadyExists = 183;

  TNamedMutex() = default;
  ~TNamedMutex();
  TNamedMutex(TNamedMutex&& other) noexcept;
  TNamedMutex& operator=(TNamedMutex&& other) noexcept;
  TNamedMutex(const TNamedMutex&) = delete;
  TNamedMutex& operator=(const TNamedMutex&) = delete;

  // True when the name was already held when this object was created.
  bool AlreadyExists() const { return mErrorCode == kErrorAlreadyExists; }
  // 0 when this object holds the name, kErrorAlreadyExists, or the system's
  // error number when the lock file could not be opened.
  uint32_t ErrorCode() const { return mErrorCode; }
  bool IsOpen() const { return mFd >= 0; }
  // Releases the name; a second call does nothing.
  void Close();

 private:
  friend TNamedMutex CreateNamedMutex(const std::u16string& name);

  int mFd = -1;
  uint32_t mErrorCode = 0;
};

// Opens the lock of that name and tries to take it without waiting. The
// handle stays open when the name is already held (AlreadyExists is true).
TNamedMutex CreateNamedMutex(const std::u16string& name);

// The lock file that stands for `name` (exposed for tests and diagnostics).
std::string NamedMutexPath(const std::u16string& name);
