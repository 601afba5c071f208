// The drawing and font functions of the scripts' `graphics` table: boxes,
// gradients, lines and text through the graphics interface and the font
// manager of the game control. Without a graphics interface or a current
// font they draw nothing and measure nothing.
#include <lua.hpp>

#include <string>
#include <vector>

#include "database/FieldIds.h"
#include "foundation/Geometry.h"
#include "foundation/TextConvert.h"
#include "foundation/VectorMath.h"
#include "game/GameControl.h"
#include "graphicslib/GraphicsInterface.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "media/fonts/CFont.h"
#include "media/fonts/FontManager.h"

namespace {

// Read through luaL_checknumber, so a fractional coordinate such as 10.5 is accepted;
// luaL_checkinteger would raise an argument error for it.
int32_t CheckInt(lua_State* L, int index) { return pel_geometry::SaturateToInt32(luaL_checknumber(L, index)); }
// Keeps the low 24 bits only: 0xFF336699 becomes 0x336699. Opacity comes as an argument of its
// own, so a script cannot pass it in the top byte.
uint32_t CheckColor(lua_State* L, int index) { return static_cast<uint32_t>(luaL_checkinteger(L, index)) & 0xFFFFFFu; }
// A missing or nil alpha means 1.0. Other values are handed on without clamping.
float OptAlpha(lua_State* L, int index) { return static_cast<float>(luaL_optnumber(L, index, 1.0)); }

// Null without a game control. A manager can still lack a current font, so callers test both
// before they draw or measure.
TFontManager* Fonts() {
  TGameControl* control = GetGameControl();
  return control ? control->GetFontManager() : nullptr;
}

// Takes the length from Lua instead of stopping at a zero byte, so the whole string is converted.
// A number is accepted too, as luaL_checklstring turns it into text.
std::u16string CheckText(lua_State* L, int index) {
  size_t length = 0;
  const char* text = luaL_checklstring(L, index, &length);
  return FromUtf8(std::string_view(text, length));
}

}  // namespace

// The arguments are read before the font is tested, so a wrong argument raises its error even when
// nothing could be drawn.
int DrawFontFunction(lua_State* L) {
  const std::u16string text = CheckText(L, 1);
  const TPoint position(CheckInt(L, 2), CheckInt(L, 3));
  const float alpha = OptAlpha(L, 4);
  TFontManager* fonts = Fonts();
  if (!fonts || !fonts->GetCurrentFont() || text.empty()) return 0;
  TMatrix3 identity;
  identity.SetIdentity();
  fonts->DrawText(identity, text, 0, position, alpha);
  return 0;
}

int DrawBoxFunction(lua_State* L) {
  const TRect rect(CheckInt(L, 1), CheckInt(L, 2), CheckInt(L, 3), CheckInt(L, 4));
  const uint32_t color = CheckColor(L, 5);
  const float alpha = OptAlpha(L, 6);
  if (TGraphicsInterface* graphics = GetGraphicsInterface()) graphics->FillRect(rect, color, alpha);
  return 0;
}

// Each of the two colours has its own alpha, and each alpha defaults to 1.0 separately.
int DrawGradientFunction(lua_State* L) {
  const TRect rect(CheckInt(L, 1), CheckInt(L, 2), CheckInt(L, 3), CheckInt(L, 4));
  const uint32_t top = CheckColor(L, 5);
  const uint32_t bottom = CheckColor(L, 6);
  const float topAlpha = OptAlpha(L, 7);
  const float bottomAlpha = OptAlpha(L, 8);
  if (TGraphicsInterface* graphics = GetGraphicsInterface()) graphics->DrawGradient(rect, top, bottom, topAlpha, bottomAlpha);
  return 0;
}

int DrawLineFunction(lua_State* L) {
  const TPoint from(CheckInt(L, 1), CheckInt(L, 2));
  const TPoint to(CheckInt(L, 3), CheckInt(L, 4));
  const uint32_t color = CheckColor(L, 5);
  const float alpha = OptAlpha(L, 6);
  if (TGraphicsInterface* graphics = GetGraphicsInterface()) graphics->DrawLine(from, to, color, alpha);
  return 0;
}

// The result is a table in every case, empty without a font, so scripts can loop over it without a
// nil test.
int PerformLinebreaksFunction(lua_State* L) {
  const std::u16string text = CheckText(L, 1);
  std::vector<std::u16string> lines;
  if (TFontManager* fonts = Fonts(); fonts && fonts->GetCurrentFont()) fonts->WrapText(text, lines);
  lua_createtable(L, static_cast<int>(lines.size()), 0);
  for (size_t i = 0; i < lines.size(); ++i) {
    lua_pushstring(L, ToUtf8(lines[i]).c_str());
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 1;
}

// Returns one table with the width as x and the height as y, both 0 without a font.
int FontDimensionFunction(lua_State* L) {
  const std::u16string text = CheckText(L, 1);
  TFontManager* fonts = Fonts();
  const TSize size = fonts && fonts->GetCurrentFont() ? fonts->MeasureText(text) : TSize(0, 0);
  lua_createtable(L, 0, 2);
  lua_pushinteger(L, size.width);
  lua_setfield(L, -2, "x");
  lua_pushinteger(L, size.height);
  lua_setfield(L, -2, "y");
  return 1;
}

int FontLineHeightFunction(lua_State* L) {
  TFontManager* fonts = Fonts();
  lua_pushinteger(L, fonts && fonts->GetCurrentFont() ? fonts->GetLineHeight() : 0);
  return 1;
}

// Three results from 0 to 1, lowest byte first: 0x336699 gives 0.6, 0.4, 0.2. Bits above the 24th
// are masked away, and without a font the white default gives 1, 1, 1.
int FontColorFunction(lua_State* L) {
  TFontManager* fonts = Fonts();
  TCFont* font = fonts ? fonts->GetCurrentFont() : nullptr;
  const uint32_t color = font ? static_cast<uint32_t>(font->GetFontObject().GetInt(fid::FontColor)) : 0xFFFFFFu;
  for (int shift = 0; shift < 24; shift += 8) lua_pushnumber(L, static_cast<double>((color >> shift) & 0xFF) / 255.0);
  return 3;
}
