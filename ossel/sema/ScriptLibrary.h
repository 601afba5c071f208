// The part of the built-in script library that the coroutine lowering
// builds on, until the engine bindings load the library's stored blocks:
// the classes "CoroutineEnumerator<T>", "Coroutine<T>" (with `Current` and an
// overridable `Resume` returning bool) and "CoroutineVoid", written in Ossel
// and declared into the global class table once per process, and the
// suspending global functions "Delay" (object, int) and "NextFrame" (object)
// in the global value table, without entry points (the bindings give them
// theirs).
//
// The classes live until the process ends. Compiling thread only.
#pragma once

#include <string_view>

// The Ossel source of the library's coroutine classes.
std::string_view CoroutineLibrarySource();

// Registers the core types first; a second call does nothing.
void RegisterCoroutineLibrary();
