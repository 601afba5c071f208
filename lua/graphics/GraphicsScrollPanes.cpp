// The scripts' side of the text scroll panes (lua/graphics/TextScrollPanes.h):
// `graphics.createTextScrollPane` and the userdata "Pellucine.TextScrollPane"
// that owns one pane. Methods: destroy, show, addText; read: scrollPosition,
// lineHeight; written: alwaysShowScrollbar, padding, scrollPosition, the
// seven picture paths, rect, bg9R, scroll9R and button. Other keys, other
// value types and non-string keys are ignored; after `destroy` (or once
// collected) every access does nothing and returns nothing.
#include <lua.hpp>

#include <memory>
#include <string_view>
#include <utility>

#include "foundation/TextConvert.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/graphics/TextScrollPanes.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/ObjectUserdata.h"

namespace {

// Raises a Lua argument error for any value that is not a pane userdata. It gives the slot rather
// than the pane, so that DestroyPane can null it in place.
TLuaTextScrollPane** PaneSlot(lua_State* L, int index) {
  return static_cast<TLuaTextScrollPane**>(luaL_checkudata(L, index, kTextScrollPaneMetatableName));
}

// The pane of argument 1; null once destroyed.
TLuaTextScrollPane* Pane(lua_State* L) { return *PaneSlot(L, 1); }

// Serves both `destroy` and `__gc`. The collector still calls it after an explicit destroy and
// then deletes null, which does nothing; this holds only because the slot is nulled here.
int DestroyPane(lua_State* L) {
  TLuaTextScrollPane** slot = PaneSlot(L, 1);
  delete *slot;
  *slot = nullptr;
  return 0;
}

int ShowPane(lua_State* L) {
  if (TLuaTextScrollPane* pane = Pane(L)) pane->Show();
  return 0;
}

// Takes numbers and numeric strings and raises for anything else. A fraction is cut, so 2.9 gives
// 2.
int32_t CheckInt(lua_State* L, int index) { return LuaNumberToInt32(luaL_checknumber(L, index)); }

// addText(textObject, fontObject, colour, indent, spacing, picturePath,
// pictureOffset [, alignment = 0]).
int AddPaneText(lua_State* L) {
  TLuaTextScrollPane* pane = Pane(L);
  // Returns before the other arguments are checked, so a call on a destroyed pane raises nothing,
  // whatever it passes.
  if (!pane) return 0;
  ScrollPaneText text;
  text.text = CheckObjectArg(L, 2, false);
  text.font = CheckObjectArg(L, 3, false);
  text.colour = CheckInt(L, 4);
  text.indent = CheckInt(L, 5);
  text.spacing = CheckInt(L, 6);
  const std::u16string picture = CheckScriptPath(L, 7);
  luaL_checktype(L, 8, LUA_TTABLE);
  static_cast<void>(ReadLuaPoint(L, 8, text.pictureOffset));  // a partial table keeps what it gave
  text.alignment = LuaNumberToInt32(luaL_optnumber(L, 9, 0));
  // An empty path leaves `text.picture` null. Otherwise the picture gets its path here and nothing
  // more; this function does not load it.
  if (!picture.empty()) {
    text.picture = std::make_unique<TPictureIO>();
    text.picture->SetPath(TCompactString(picture));
  }
  // Moved, so that the picture made above goes over to the pane together with the text.
  pane->AddText(std::move(text));
  return 0;
}

int PaneIndex(lua_State* L);
int PaneNewIndex(lua_State* L);

// Used twice: luaL_setfuncs fills the metatable from it, and PaneIndex searches it for method
// names. That search stops at the first name starting with an underscore, so plain methods must
// stay ahead of the metamethods; one placed after `__index` would read as nil.
const luaL_Reg kPaneMethods[] = {
    {"destroy", DestroyPane},
    {"show", ShowPane},
    {"addText", AddPaneText},
    {"__index", PaneIndex},
    {"__newindex", PaneNewIndex},
    {"__gc", DestroyPane},
    {nullptr, nullptr},
};

int PaneIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING) return 0;
  const std::string_view key = lua_tostring(L, 2);
  // With a function as `__index`, Lua does not search the metatable for methods itself, so they
  // are found here. This comes before the pane is looked at: `pane.show` still gives its function
  // after `destroy`, and calling it does nothing.
  for (const luaL_Reg* row = kPaneMethods; row->name && row->name[0] != '_'; ++row) {
    if (key == row->name) {
      lua_pushcfunction(L, row->func);
      return 1;
    }
  }
  TLuaTextScrollPane* pane = Pane(L);
  if (!pane) return 0;
  if (key == "scrollPosition") {
    lua_pushinteger(L, pane->GetScrollPosition());
  } else if (key == "lineHeight") {
    lua_pushinteger(L, pane->FirstLineStep());
  } else {
    return 0;
  }
  return 1;
}

struct TPicturePathKey {
  const char* key;
  EPanePicture picture;
};
constexpr TPicturePathKey kPicturePathKeys[] = {
    {"bg", EPanePicture::kBackground},
    {"scroll", EPanePicture::kScroll},
    {"scrollUp", EPanePicture::kScrollUp},
    {"scrollDown", EPanePicture::kScrollDown},
    {"scrollHover", EPanePicture::kScrollHover},
    {"scrollUpHover", EPanePicture::kScrollUpHover},
    {"scrollDownHover", EPanePicture::kScrollDownHover},
};

void SetPaneNumber(TLuaTextScrollPane& pane, std::string_view key, int32_t value) {
  if (key == "padding") pane.SetPadding(value);
  if (key == "scrollPosition") pane.SetScrollPosition(value);
}

void SetPaneString(lua_State* L, TLuaTextScrollPane& pane, std::string_view key) {
  // The path is checked only once a key matches, so a string written to an unknown key never
  // reaches CheckScriptPath.
  for (const TPicturePathKey& row : kPicturePathKeys) {
    if (key == row.key) pane.SetPicturePath(row.picture, CheckScriptPath(L, 3));
  }
}

// Incomplete tables leave a partly set rectangle.
void SetPaneRect(lua_State* L, TLuaTextScrollPane& pane, std::string_view key) {
  // Points into the pane itself: ReadLuaRect writes straight to the live rectangle, and no setter
  // runs afterwards.
  TRect* rect = key == "rect"       ? &pane.Rect()
                : key == "bg9R"     ? &pane.BackgroundInsets()
                : key == "scroll9R" ? &pane.ThumbInsets()
                                    : nullptr;
  if (rect) static_cast<void>(ReadLuaRect(L, 3, *rect));
}

int PaneNewIndex(lua_State* L) {
  TLuaTextScrollPane* pane = Pane(L);
  if (!pane || lua_type(L, 2) != LUA_TSTRING) return 0;
  const std::string_view key = lua_tostring(L, 2);
  // The value's own type picks the setter, without conversion: `padding = "12"` goes to
  // SetPaneString and changes nothing, while `padding = 12.7` passes 12.
  switch (lua_type(L, 3)) {
    case LUA_TBOOLEAN:
      if (key == "alwaysShowScrollbar") pane->SetAlwaysShowScrollbar(lua_toboolean(L, 3) != 0);
      return 0;
    case LUA_TNUMBER:
      SetPaneNumber(*pane, key, LuaNumberToInt32(lua_tonumber(L, 3)));
      return 0;
    case LUA_TSTRING:
      SetPaneString(L, *pane, key);
      return 0;
    case LUA_TTABLE:
      SetPaneRect(L, *pane, key);
      return 0;
    case LUA_TUSERDATA:
      if (key == "button") {
        // A userdata that yields no object leaves the button as it was. Nil lands in the default
        // case, so it does not clear the button either.
        if (TPellucineObject* object = ToObjectUserdata(L, 3)) pane->SetButton(TPelObjRef::FromPointer(object));
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace

void RegisterTextScrollPaneMetatable(lua_State* L) {
  luaL_newmetatable(L, kTextScrollPaneMetatableName);
  luaL_setfuncs(L, kPaneMethods, 0);
  lua_pop(L, 1);
}

int CreateTextScrollPaneFunction(lua_State* L) {
  // The slot is nulled before the metatable brings in `__gc`: should making the pane fail, the
  // collector finds null instead of a stray pointer.
  auto** slot = static_cast<TLuaTextScrollPane**>(lua_newuserdata(L, sizeof(TLuaTextScrollPane*)));
  *slot = nullptr;
  luaL_setmetatable(L, kTextScrollPaneMetatableName);
  *slot = new TLuaTextScrollPane;
  return 1;
}

// Unlike PaneSlot it does not raise. Null stands both for another kind of value and for a
// destroyed pane; the userdata keeps ownership.
TLuaTextScrollPane* ToTextScrollPane(lua_State* L, int index) {
  auto** slot = static_cast<TLuaTextScrollPane**>(luaL_testudata(L, index, kTextScrollPaneMetatableName));
  return slot ? *slot : nullptr;
}
