// Threads and locks over SDL's primitives.
//
// TMutex is recursive (the thread that holds it may lock it again and must
// unlock it as often). The two process-wide locks LogMutex and
// NetworkFileMutex exist before main runs and until every other static object
// is gone; when both are needed they are taken in that order, never the
// other way round (TLinkExchangeLock does it).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>

struct SDL_mutex;
struct SDL_semaphore;
struct SDL_Thread;

class TMutex {
 public:
  // Creates the SDL mutex; a failed creation leaves a null handle, on which
  // every operation fails harmlessly.
  TMutex();
  ~TMutex();
  TMutex(const TMutex&) = delete;
  TMutex& operator=(const TMutex&) = delete;

  // SDL results: 0 on success, negative on error.
  int Lock();
  // True only when the lock was taken; "would block" and errors give false.
  bool TryLock();
  int Unlock();
  // Releases the SDL mutex early; the holder is unusable afterwards.
  void Destroy();

  bool IsValid() const { return mHandle != nullptr; }

 private:
  SDL_mutex* mHandle;
};

// Holds a mutex for one scope.
class TMutexLocker {
 public:
  explicit TMutexLocker(TMutex& mutex) : mMutex(&mutex) { mMutex->Lock(); }
  ~TMutexLocker() { mMutex->Unlock(); }
  TMutexLocker(const TMutexLocker&) = delete;
  TMutexLocker& operator=(const TMutexLocker&) = delete;

 private:
  TMutex* mMutex;
};

// Counting semaphore starting at 0; a post before anyone waits is remembered.
class TSemaphore {
 public:
  TSemaphore();
  ~TSemaphore();
  TSemaphore(const TSemaphore&) = delete;
  TSemaphore& operator=(const TSemaphore&) = delete;

  int Post();
  // Blocks while the count is 0.
  int Wait();
  // Waits at most `milliseconds`; true when the count was taken.
  bool WaitTimeout(uint32_t milliseconds);

 private:
  SDL_semaphore* mHandle;
};

// Base of the engine's worker threads (named "wxThread"). Subclasses supply
// Entry; its result is ignored and the thread always exits with status 0.
// The object must outlive the body: owners make Entry return by their own
// means, call Wait, then delete the object.
class wxThread {
 public:
  wxThread() = default;
  // Does not wait for, detach or stop the thread.
  virtual ~wxThread();
  wxThread(const wxThread&) = delete;
  wxThread& operator=(const wxThread&) = delete;

  virtual int Entry() = 0;

  // Starts the thread; returns its SDL handle, or null when it could not be
  // started (nothing is logged) or is already running and not waited for.
  SDL_Thread* Create();
  // Blocks until the body has returned. Returns 0, or -1 when there is no
  // started thread to wait for (never started, or already waited for). The
  // thread's exit status is stored in `exitStatus` when given.
  int Wait(int* exitStatus = nullptr);

  bool IsStarted() const { return mThread != nullptr; }

 private:
  static int ThreadMain(void* self);

  SDL_Thread* mThread = nullptr;
};

// Work that runs on a thread of its own while the caller does something
// else; it runs at once on the calling thread when no thread can be had.
// Finish waits for it and throws again whatever the work threw, so the
// caller sees what it would have seen running the work itself. The
// destructor waits too.
class TSideTask final : private wxThread {
 public:
  TSideTask() = default;
  ~TSideTask() override { Wait(); }

  void Start(std::function<void()> work);
  void Finish();

 private:
  int Entry() override;

  std::function<void()> mWork;
  std::exception_ptr mError;
};

extern TMutex LogMutex;
extern TMutex NetworkFileMutex;

// Takes LogMutex and then NetworkFileMutex for one scope. Code that exchanges
// a request and its answer over the developer link holds this rather than
// NetworkFileMutex alone, so that a line it logs meanwhile cannot deadlock
// against a logging thread that holds LogMutex and waits for the link.
class TLinkExchangeLock {
 public:
  TLinkExchangeLock() : mLog(LogMutex), mLink(NetworkFileMutex) {}

 private:
  TMutexLocker mLog;
  TMutexLocker mLink;
};
