/*
 * Tests mutexes, semaphores, threads and named mutexes by running lambdas on real threads and, for
 * named mutexes, a second process. Results travel back through atomics that the lambdas capture by
 * reference, so each test waits for its threads before those locals go out of scope. Where order
 * matters, semaphores set it instead of sleeps. The cross-process test starts this same executable
 * again with a filter that selects one disabled test, hands it the name through an environment
 * variable and reads the answer from its output.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "foundation/NamedMutex.h"
#include "foundation/Process.h"
#include "foundation/TextConvert.h"
#include "foundation/Thread.h"

namespace {

// A wxThread whose body is a lambda.
class LambdaThread : public wxThread {
 public:
  explicit LambdaThread(std::function<int()> body) : mBody(std::move(body)) {}
  int Entry() override { return mBody(); }

 private:
  std::function<int()> mBody;
};

TEST(Mutex, TryLockFailsWhileAnotherThreadHoldsIt) {
  TMutex mutex;
  ASSERT_TRUE(mutex.IsValid());
  ASSERT_EQ(mutex.Lock(), 0);
  // The start value -1 means "not tried yet", so a body that never ran cannot pass for a failed
  // (0) or successful (1) TryLock.
  std::atomic<int> whileHeld{-1}, afterRelease{-1};
  TSemaphore released, probed;
  LambdaThread other([&] {
    whileHeld = mutex.TryLock() ? 1 : 0;
    probed.Post();
    released.Wait();
    afterRelease = mutex.TryLock() ? 1 : 0;
    if (afterRelease == 1) mutex.Unlock();
    return 0;
  });
  ASSERT_NE(other.Create(), nullptr);
  // The main thread keeps the mutex until the first attempt is over; without this wait it could
  // unlock early and the attempt would succeed.
  probed.Wait();
  EXPECT_EQ(whileHeld, 0);
  // Unlock comes before Post: the other way round, the second attempt could run while the mutex is
  // still held.
  mutex.Unlock();
  released.Post();
  EXPECT_EQ(other.Wait(), 0);
  EXPECT_EQ(afterRelease, 1);
}

TEST(Mutex, IsRecursiveForItsOwner) {
  TMutex mutex;
  mutex.Lock();
  // The hold count goes 1 after Lock, 2 after TryLock, 3 inside the locker's block, 2 after it and
  // 1 after the Unlock below.
  EXPECT_TRUE(mutex.TryLock());
  {
    TMutexLocker again(mutex);
  }
  mutex.Unlock();
  // Still held once: another thread must not get it.
  std::atomic<int> got{-1};
  // The attempt has to come from another thread, since the owner would succeed however often it
  // already holds the mutex.
  LambdaThread probe([&] {
    got = mutex.TryLock() ? 1 : 0;
    if (got == 1) mutex.Unlock();
    return 0;
  });
  probe.Create();
  probe.Wait();
  EXPECT_EQ(got, 0);
  // This matches the first Lock and brings the count to 0, so the second probe must succeed.
  mutex.Unlock();
  LambdaThread probe2([&] {
    got = mutex.TryLock() ? 1 : 0;
    if (got == 1) mutex.Unlock();
    return 0;
  });
  probe2.Create();
  probe2.Wait();
  EXPECT_EQ(got, 1);
}

TEST(Mutex, DestroyTwiceIsHarmless) {
  TMutex mutex;
  mutex.Destroy();
  EXPECT_FALSE(mutex.IsValid());
  mutex.Destroy();
  // A destroyed mutex refuses TryLock instead of granting it.
  EXPECT_FALSE(mutex.TryLock());
}

TEST(Mutex, ProcessWideLocksExistAndNest) {
  ASSERT_TRUE(LogMutex.IsValid());
  ASSERT_TRUE(NetworkFileMutex.IsValid());
  TLinkExchangeLock outer;
  TLinkExchangeLock inner;  // same thread again: recursive, no deadlock
  EXPECT_TRUE(LogMutex.TryLock());
  LogMutex.Unlock();
}

TEST(Semaphore, TwoPostsReleaseTwoWaiters) {
  TSemaphore semaphore;
  // A timeout of 0 polls without blocking, which shows that a new semaphore starts with no posts.
  EXPECT_FALSE(semaphore.WaitTimeout(0));
  std::atomic<int> passed{0};
  LambdaThread a([&] { semaphore.Wait(); ++passed; return 0; });
  LambdaThread b([&] { semaphore.Wait(); ++passed; return 0; });
  a.Create();
  b.Create();
  semaphore.Post();
  semaphore.Post();
  a.Wait();
  b.Wait();
  EXPECT_EQ(passed, 2);
  // Two posts were made and two waits took them, so nothing may be left over.
  EXPECT_FALSE(semaphore.WaitTimeout(0));
}

TEST(Semaphore, PostBeforeWaitIsRemembered) {
  TSemaphore semaphore;
  semaphore.Post();
  EXPECT_EQ(semaphore.Wait(), 0);
  EXPECT_FALSE(semaphore.WaitTimeout(0));
}

TEST(Semaphore, WaitTimeoutEndsAtAPostOrAtItsTime) {
  TSemaphore semaphore;
  EXPECT_FALSE(semaphore.WaitTimeout(20));  // nothing posted: the time runs out
  semaphore.Post();
  EXPECT_TRUE(semaphore.WaitTimeout(20));
  // A post from another thread ends a long wait early.
  TSemaphore started;
  LambdaThread poster([&] {
    // Holds the poster back until the main thread is about to start its long wait.
    started.Wait();
    SleepMilliseconds(10);
    semaphore.Post();
    return 0;
  });
  ASSERT_NE(poster.Create(), nullptr);
  started.Post();
  const uint32_t before = GetTicks();
  EXPECT_TRUE(semaphore.WaitTimeout(60000));
  // Half of the 60000 timeout is the limit, so a wait that simply ran out cannot pass, while a
  // slow machine still has plenty of room.
  EXPECT_LT(GetTicks() - before, 30000u);
  poster.Wait();
  EXPECT_FALSE(semaphore.WaitTimeout(0));
}

TEST(Thread, SecondStartBeforeWaitIsRefused) {
  TSemaphore go;
  std::atomic<int> runs{0};
  LambdaThread thread([&] {
    ++runs;
    // Keeps the first run alive, so the second Create surely meets a thread that is still running.
    go.Wait();
    return 0;
  });
  ASSERT_NE(thread.Create(), nullptr);
  EXPECT_EQ(thread.Create(), nullptr);
  go.Post();
  EXPECT_EQ(thread.Wait(), 0);
  EXPECT_EQ(runs, 1);
  // Once waited for, the object may run its body again.
  go.Post();
  // The post was made before this start, so the second run passes its go.Wait() at once.
  ASSERT_NE(thread.Create(), nullptr);
  EXPECT_EQ(thread.Wait(), 0);
  EXPECT_EQ(runs, 2);
}

TEST(Thread, ExitStatusIsZeroWhateverEntryReturns) {
  std::atomic<bool> bodyDone{false};
  char name[32] = {};
  LambdaThread thread([&] {
    pthread_getname_np(pthread_self(), name, sizeof name);
    bodyDone = true;
    return 42;
  });
  EXPECT_FALSE(thread.IsStarted());
  EXPECT_EQ(thread.Wait(), -1);  // nothing started yet
  ASSERT_NE(thread.Create(), nullptr);
  // The start value -7 is neither 0 nor the body's 42, so a status that Wait never wrote would
  // show up.
  int status = -7;
  EXPECT_EQ(thread.Wait(&status), 0);
  EXPECT_TRUE(bodyDone);
  EXPECT_EQ(status, 0);
  EXPECT_STREQ(name, "wxThread");
  EXPECT_EQ(thread.Wait(), -1);  // a second wait must not touch the freed thread
}

// --- named mutex ----------------------------------------------------------

std::u16string UniqueName(const char* tag) {
  // The process id keeps two test runs on one machine from meeting under the same name.
  return FromUtf8("PellucineTest-" + std::string(tag) + "-" + std::to_string(getpid()));
}

TEST(NamedMutex, FreshNameThenSameNameInThisProcess) {
  std::u16string name = UniqueName("local");
  TNamedMutex first = CreateNamedMutex(name);
  ASSERT_TRUE(first.IsOpen()) << first.ErrorCode();
  EXPECT_FALSE(first.AlreadyExists());
  TNamedMutex second = CreateNamedMutex(name);
  EXPECT_TRUE(second.IsOpen());
  EXPECT_TRUE(second.AlreadyExists());
  second.Close();
  second.Close();  // second close does nothing
  EXPECT_FALSE(second.IsOpen());
  first.Close();
  // Both handles are closed by now, so the name counts as new again.
  TNamedMutex third = CreateNamedMutex(name);
  EXPECT_FALSE(third.AlreadyExists());
  third.Close();
  std::remove(NamedMutexPath(name).c_str());
}

TEST(NamedMutex, NamesMapToDistinctFiles) {
  // Windows-style names hold '\'; names must neither escape the lock folder
  // nor collide after escaping.
  std::string a = NamedMutexPath(u"Local\\Game/One");
  // This is what the first name becomes if both separators are simply replaced by '_', so plain
  // replacement would make the two paths equal.
  std::string b = NamedMutexPath(u"Local_Game_One");
  std::string c = NamedMutexPath(u"../../etc/x");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  std::string dir = a.substr(0, a.rfind('/'));
  for (const std::string& p : {a, b, c}) EXPECT_EQ(p.substr(0, p.rfind('/')), dir) << p;
  std::u16string longA(600, u'x'), longB(600, u'x');
  // The names differ only in their last character, so cutting long names short would make them
  // collide.
  longB[599] = u'y';
  EXPECT_NE(NamedMutexPath(longA), NamedMutexPath(longB));
  // The difference counts the '/' and the file name, and keeps the name below the 255 bytes that
  // common Linux file systems allow.
  EXPECT_LT(NamedMutexPath(longA).size() - dir.size(), 250u);
}

// Run only as a child of the test below: reports what a second process sees.
TEST(NamedMutexChild, DISABLED_Probe) {
  // GoogleTest skips tests with the DISABLED_ prefix unless told otherwise, so a normal run never
  // gets here without the variable.
  const char* name = std::getenv("PEL_NAMED_MUTEX_PROBE");
  ASSERT_NE(name, nullptr);
  TNamedMutex probe = CreateNamedMutex(FromUtf8(name));
  // ProbeInChild searches for "probe:" and its callers compare the rest of the line exactly, so
  // this format must change together with them.
  std::printf("probe:open=%d already=%d\n", probe.IsOpen() ? 1 : 0, probe.AlreadyExists() ? 1 : 0);
}

std::u16string SelfPath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink adds no terminating NUL, so the length comes from its return value; a failed call
  // gives an empty path.
  return n > 0 ? FromUtf8(std::string(path, static_cast<size_t>(n))) : std::u16string();
}

std::string ProbeInChild(const std::u16string& name) {
  // The child finds the name in its inherited environment; the variable is removed again after the
  // run.
  setenv("PEL_NAMED_MUTEX_PROBE", ToUtf8(name).c_str(), 1);
  std::string output;
  int status = -1;
  int rc = RunProcessCaptured({SelfPath(), u"--gtest_filter=NamedMutexChild.DISABLED_Probe",
                               u"--gtest_also_run_disabled_tests"},
                              output, &status);
  unsetenv("PEL_NAMED_MUTEX_PROBE");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(status, 0) << output;
  // GoogleTest prints its own lines around the probe's, so only the text from the marker to the
  // line end is kept. Without a marker the whole output is returned, and the failed comparison
  // then shows it.
  size_t at = output.find("probe:");
  return at == std::string::npos ? output : output.substr(at, output.find('\n', at) - at);
}

TEST(NamedMutex, SecondProcessSeesAlreadyExists) {
  std::u16string name = UniqueName("cross");
  {
    // The handle has to stay open while the child runs, hence the block around it.
    TNamedMutex held = CreateNamedMutex(name);
    ASSERT_FALSE(held.AlreadyExists());
    EXPECT_EQ(ProbeInChild(name), "probe:open=1 already=1");
  }
  // Released with the handle: a new process now gets the name.
  EXPECT_EQ(ProbeInChild(name), "probe:open=1 already=0");
  std::remove(NamedMutexPath(name).c_str());
}

}  // namespace
