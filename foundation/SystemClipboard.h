// The operating system's clipboard as engine text, through SDL's video
// subsystem (which must be initialised: the player's start-up does it; tools
// and tests can call InitClipboardVideo).
//
// Unlike a wipe-then-write protocol, nothing here empties the user's clipboard
// before a new text is ready: Clear does nothing, and a text that could not be
// stored leaves the previous one in place and is reported as a failure.
#pragma once

#include <cstddef>
#include <string>

namespace SystemClipboard {

// Text larger than this (in UTF-8 bytes) is refused by GetText: clipboard
// content comes from any program.
inline constexpr size_t kDefaultMaxTextBytes = size_t(64) << 20;

// Always true; kept so that callers bracket their use as on other systems.
bool Open();
// No effect (see above).
void Clear();
// No effect.
void Close();
// Always true: GetText tells what there is.
bool IsTextAvailable();

// The clipboard's text, decoded from UTF-8; empty when it holds none. False
// (out emptied, with a log line) when the video subsystem is not running or
// the text is larger than `maxBytes`.
bool GetText(std::u16string& out, size_t maxBytes = kDefaultMaxTextBytes);
// Stores the text as UTF-8. False, with a log line, when the system refused
// it; the clipboard then keeps what it held.
bool SetText(const std::u16string& text);

// Starts SDL's video subsystem when it is not running (false when that
// fails); QuitClipboardVideo undoes one successful start.
bool InitClipboardVideo();
void QuitClipboardVideo();

}  // namespace SystemClipboard
