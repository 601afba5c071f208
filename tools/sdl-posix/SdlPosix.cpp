// The SDL calls of the foundation's threads, locks, semaphores, ticks and
// sleep, and of its executable's folder, answered over POSIX for a program that
// links no SDL: the Ossel command-line tools, which open no window and play
// no sound. Each keeps the contract the foundation relies on: mutexes are
// recursive, a try-lock answers 0 when it took the lock and
// SDL_MUTEX_TIMEDOUT when another thread holds it, a wait with a timeout
// answers 0 or SDL_MUTEX_TIMEDOUT, a failure -1, the ticks count milliseconds
// from their first reading, and the base path is the executable's folder
// with a trailing '/' in memory the caller gives back with SDL_free.
#include <SDL_filesystem.h>
#include <SDL_mutex.h>
#include <SDL_stdinc.h>
#include <SDL_thread.h>
#include <SDL_timer.h>

#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

struct SDL_mutex {
  pthread_mutex_t id;
};

struct SDL_semaphore {
  sem_t id;
};

struct SDL_Thread {
  pthread_t id;
  SDL_ThreadFunction function;
  void* data;
  int status;
  char name[16];  // the kernel keeps 15 bytes of a thread's name
};

namespace {

uint64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

void* RunThread(void* handle) {
  // The process's signals (an interrupt, a hang-up, a child's end) go to the
  // main thread, never to a worker.
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGCHLD, SIGWINCH, SIGVTALRM, SIGPROF}) {
    sigaddset(&signals, signal);
  }
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  auto* thread = static_cast<SDL_Thread*>(handle);
  // Named by itself, before its body runs, which may read the name.
  if (thread->name[0] != '\0') pthread_setname_np(pthread_self(), thread->name);
  thread->status = thread->function(thread->data);
  return nullptr;
}

}  // namespace

extern "C" {

SDL_mutex* SDL_CreateMutex(void) {
  auto* mutex = new (std::nothrow) SDL_mutex;
  if (!mutex) return nullptr;
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  const int failed = pthread_mutex_init(&mutex->id, &attributes);
  pthread_mutexattr_destroy(&attributes);
  if (failed != 0) {
    delete mutex;
    return nullptr;
  }
  return mutex;
}

void SDL_DestroyMutex(SDL_mutex* mutex) {
  if (!mutex) return;
  pthread_mutex_destroy(&mutex->id);
  delete mutex;
}

int SDL_LockMutex(SDL_mutex* mutex) {
  if (!mutex) return -1;  // no lock was made
  return pthread_mutex_lock(&mutex->id) == 0 ? 0 : -1;
}

int SDL_TryLockMutex(SDL_mutex* mutex) {
  if (!mutex) return -1;
  const int result = pthread_mutex_trylock(&mutex->id);
  if (result == 0) return 0;
  return result == EBUSY ? SDL_MUTEX_TIMEDOUT : -1;
}

int SDL_UnlockMutex(SDL_mutex* mutex) {
  if (!mutex) return -1;
  return pthread_mutex_unlock(&mutex->id) == 0 ? 0 : -1;
}

SDL_sem* SDL_CreateSemaphore(Uint32 initialValue) {
  auto* semaphore = new (std::nothrow) SDL_semaphore;
  if (!semaphore) return nullptr;
  if (sem_init(&semaphore->id, 0, initialValue) != 0) {
    delete semaphore;
    return nullptr;
  }
  return semaphore;
}

void SDL_DestroySemaphore(SDL_sem* semaphore) {
  if (!semaphore) return;
  sem_destroy(&semaphore->id);
  delete semaphore;
}

int SDL_SemPost(SDL_sem* semaphore) {
  if (!semaphore) return -1;
  return sem_post(&semaphore->id) == 0 ? 0 : -1;
}

int SDL_SemWait(SDL_sem* semaphore) {
  if (!semaphore) return -1;
  int result;
  do {
    result = sem_wait(&semaphore->id);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : -1;
}

int SDL_SemWaitTimeout(SDL_sem* semaphore, Uint32 milliseconds) {
  if (!semaphore) return -1;
  if (milliseconds == SDL_MUTEX_MAXWAIT) return SDL_SemWait(semaphore);
  if (sem_trywait(&semaphore->id) == 0) return 0;
  if (milliseconds == 0) return SDL_MUTEX_TIMEDOUT;
  timespec deadline{};
  clock_gettime(CLOCK_REALTIME, &deadline);
  deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  int result;
  do {
    result = sem_timedwait(&semaphore->id, &deadline);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return 0;
  return errno == ETIMEDOUT ? SDL_MUTEX_TIMEDOUT : -1;
}

SDL_Thread* SDL_CreateThread(SDL_ThreadFunction function, const char* name, void* data) {
  auto* thread = new (std::nothrow) SDL_Thread{{}, function, data, 0, {}};
  if (!thread) return nullptr;
  if (name) std::strncpy(thread->name, name, sizeof thread->name - 1);
  if (pthread_create(&thread->id, nullptr, &RunThread, thread) != 0) {
    delete thread;
    return nullptr;
  }
  return thread;
}

void SDL_WaitThread(SDL_Thread* thread, int* status) {
  if (!thread) return;
  pthread_join(thread->id, nullptr);
  if (status) *status = thread->status;
  delete thread;
}

void SDL_Delay(Uint32 milliseconds) {
  timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {}
}

Uint32 SDL_GetTicks(void) {
  static const uint64_t start = MonotonicMilliseconds();
  return static_cast<Uint32>(MonotonicMilliseconds() - start);
}

char* SDL_GetBasePath(void) {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return nullptr;
  path[length] = '\0';
  char* slash = std::strrchr(path, '/');
  if (!slash) return nullptr;
  slash[1] = '\0';
  return strdup(path);
}

void SDL_free(void* memory) { std::free(memory); }

}  // extern "C"
