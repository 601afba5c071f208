// FrameLock: held by whoever draws and presents a whole frame on the main
// render target (the shell's paint, a self-painting movie), so that two
// frames are never open at once. LastPresentTicks: the SDL tick count of the
// last presented frame, written where the frame is presented.
#pragma once

#include <cstdint>
#include <mutex>

std::recursive_mutex& FrameLock();
uint32_t LastPresentTicks();
void SetLastPresentTicks(uint32_t ticks);
