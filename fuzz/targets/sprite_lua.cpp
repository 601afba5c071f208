// Sprite table texts (the Lua host's sprite tables, read without running
// code); a text that reads writes back and reads again to the same sprite.
#include <cstdint>
#include <string>

#include "foundation/Sprite.h"
#include "foundation/SpriteLuaText.h"
#include "foundation/TextConvert.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 16384) return 0;
  {
    TLuaTextValue table;
    size_t offset = 0;
    const std::string text(fuzz::Bytes(data, size));
    if (!ParseLuaTableText(text, {}, table, offset)) fuzz::Check(offset <= text.size(), "an error is within the text");
  }
  TSprite sprite;
  if (!sprite.FromLuaText(FromUtf8(fuzz::Bytes(data, size)))) return 0;
  TSprite again;
  fuzz::Check(again.FromLuaText(sprite.ToLuaString()), "a written sprite table reads back");
  // A transparency number outside the modes is written back as
  // eTransparencyUndefined (the text names modes only), so only the modes
  // must survive.
  const int32_t mode = sprite.GetTransparency();
  if (mode >= TSprite::eTransparencyUndefined && mode <= TSprite::eTransparencyAlpha) {
    fuzz::Check(!again.Differs(sprite), "the sprite survives its table text");
  }
  return 0;
}
