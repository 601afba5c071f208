// The text of a movie's ASS subtitle events (outside input: it comes from the
// movie file): the dialogue lines are cut from their fields, override tags
// and escapes are dropped. The text answered is never longer than the input
// and holds no brace.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/FuzzSupport.h"
#include "sound/movie/MoviePlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const std::string_view ass(reinterpret_cast<const char*>(data), size);
  std::string text;
  if (!MovieSubtitleText(ass, text)) return 0;
  fuzz::Check(text.size() <= size, "the text is not longer than the event");
  fuzz::Check(ass.find("Dialogue:") != std::string_view::npos, "a text comes from a dialogue line");
  fuzz::Check(text.find_first_of("{}") == std::string::npos, "override tags and braces are dropped");
  return 0;
}
