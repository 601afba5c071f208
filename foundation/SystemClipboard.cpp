/*
 * Moves text between SDL's UTF-8 clipboard and the engine's UTF-16 strings. Reading and writing
 * both check first that the video subsystem runs, so InitClipboardVideo or another start has to
 * come before them. Failures are logged where they are found and answered with false, and no state
 * is kept here between calls.
 */
#include "foundation/SystemClipboard.h"

#include <SDL.h>

#include <cstring>

#include "foundation/Log.h"
#include "foundation/TextConvert.h"

namespace SystemClipboard {

bool Open() { return true; }
void Clear() {}
void Close() {}
bool IsTextAvailable() { return true; }

bool GetText(std::u16string& out, size_t maxBytes) {
  out.clear();
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    PEL_LOG_ERROR(u"Clipboard: cannot read the clipboard without the video subsystem");
    return false;
  }
  char* text = SDL_GetClipboardText();
  if (text == nullptr) return true;  // nothing there
  const size_t size = std::strlen(text);
  bool ok = true;
  // Measured in UTF-8 bytes before decoding, so an oversized text costs no conversion. This branch
  // must not return early, because the buffer from SDL is released below.
  if (size > maxBytes) {
    PEL_LOG_ERROR(u"Clipboard: refused a text of %lld bytes (the limit is %lld bytes)",
                  static_cast<long long>(size), static_cast<long long>(maxBytes));
    ok = false;
  } else {
    out = FromUtf8(std::string_view(text, size));
  }
  SDL_free(text);
  return ok;
}

bool SetText(const std::u16string& text) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
    PEL_LOG_ERROR(u"Clipboard: cannot write the clipboard without the video subsystem");
    return false;
  }
  const std::string utf8 = ToUtf8(text);
  if (SDL_SetClipboardText(utf8.c_str()) != 0) {
    const std::u16string reason = FromUtf8(SDL_GetError());
    PEL_LOG_ERROR(u"Clipboard: failed to set the clipboard text: %s", reason.c_str());
    return false;
  }
  return true;
}

bool InitClipboardVideo() {
  // SDL counts the starts of a subsystem, so each success here needs its own QuitClipboardVideo.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const std::u16string reason = FromUtf8(SDL_GetError());
    PEL_LOG_ERROR(u"Clipboard: failed to start the video subsystem: %s", reason.c_str());
    return false;
  }
  return true;
}

void QuitClipboardVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The video start also opened SDL's shared services (the session bus);
  // only a full quit closes them, and only when nothing else runs.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

}  // namespace SystemClipboard
