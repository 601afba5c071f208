#include "foundation/Thread.h"

#include <SDL.h>

#include <utility>

TMutex::TMutex() : mHandle(SDL_CreateMutex()) {}

TMutex::~TMutex() { Destroy(); }

int TMutex::Lock() { return SDL_LockMutex(mHandle); }

bool TMutex::TryLock() { return SDL_TryLockMutex(mHandle) == 0; }

int TMutex::Unlock() { return SDL_UnlockMutex(mHandle); }

void TMutex::Destroy() {
  // Cleared so that the destructor after an explicit Destroy does not free
  // the handle twice.
  if (mHandle) SDL_DestroyMutex(mHandle);
  mHandle = nullptr;
}

TSemaphore::TSemaphore() : mHandle(SDL_CreateSemaphore(0)) {}

TSemaphore::~TSemaphore() {
  if (mHandle) SDL_DestroySemaphore(mHandle);
}

int TSemaphore::Post() { return SDL_SemPost(mHandle); }

int TSemaphore::Wait() { return SDL_SemWait(mHandle); }

bool TSemaphore::WaitTimeout(uint32_t milliseconds) {
  return SDL_SemWaitTimeout(mHandle, milliseconds) == 0;
}

wxThread::~wxThread() = default;

int wxThread::ThreadMain(void* self) {
  static_cast<wxThread*>(self)->Entry();
  return 0;
}

SDL_Thread* wxThread::Create() {
  // A second start while the first thread is not yet waited for would run
  // the body twice on one object and lose the first handle.
  if (mThread) return nullptr;
  mThread = SDL_CreateThread(&wxThread::ThreadMain, "wxThread", this);
  return mThread;
}

int wxThread::Wait(int* exitStatus) {
  // SDL frees the thread on the first wait; a second one would touch freed
  // memory, so the handle is dropped here.
  if (!mThread) return -1;
  int status = 0;
  SDL_WaitThread(mThread, &status);
  mThread = nullptr;
  if (exitStatus) *exitStatus = status;
  return 0;
}

void TSideTask::Start(std::function<void()> work) {
  Wait();
  mWork = std::move(work);
  if (!Create()) Entry();
}

int TSideTask::Entry() {
  try {
    if (mWork) mWork();
  } catch (...) {
    mError = std::current_exception();
  }
  return 0;
}

void TSideTask::Finish() {
  Wait();
  if (mError) std::rethrow_exception(std::exchange(mError, nullptr));
}

// Constructed before any ordinary static object (so static initialisers
// elsewhere may already log) and therefore destroyed after all of them.
TMutex LogMutex __attribute__((init_priority(101)));
TMutex NetworkFileMutex __attribute__((init_priority(101)));
