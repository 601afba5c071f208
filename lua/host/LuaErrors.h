// The Lua error list: the messages of the Lua errors that reached the
// message handler (`debugerror`), newest last, for the developer tools. It
// keeps the last kLuaErrorListCapacity messages, so that a script failing
// every frame cannot grow it without end.
//
// Process-wide (TProcessWide); main thread only.
#pragma once

#include <cstddef>
#include <deque>
#include <string>

inline constexpr size_t kLuaErrorListCapacity = 256;

void RecordLuaError(const std::string& message);
const std::deque<std::string>& RecentLuaErrors();
void ClearLuaErrors();
