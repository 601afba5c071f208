// FFmpegLock: the one process-wide mutex around FFmpeg's stream probing and
// its decoder opening and closing. The FFmpeg sound decoder takes it in Open
// and in its destructor; the movie player takes it around the same calls of
// its own, so the two never open or close codecs at once. Decoding itself
// runs outside it.
//
// The lock is made on first use, thread-safely, and lives until the process
// exits; any thread may take it.
#pragma once

class TMutex;

TMutex& FFmpegLock();
