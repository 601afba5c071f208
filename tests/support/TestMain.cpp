// The main of every test program. Under AddressSanitizer the leak check runs
// here, at the end of main, rather than from the sanitizer's own exit
// handler: by then the GL driver's exit handlers have torn down its threads
// and their thread-local blocks while the leak checker still lists them, and
// its tracer thread crashed reading them ("Tracer caught signal 11") after
// every test had passed. At the end of main every thread and every block is
// still whole, and what the exit handlers would free is still reachable.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

// The leak checker does not follow dynamic TLS through its __tls_get_addr
// hook: it kept stale ranges of the GL driver's thread-local blocks, which
// stay reachable from the thread's own TLS. ASAN_OPTIONS set by the caller
// take precedence.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
  // Ends the program with the leak checker's report when something leaked;
  // the check at exit is then skipped.
  __lsan_do_leak_check();
#endif
  return result;
}
