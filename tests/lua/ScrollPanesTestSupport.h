// Helpers of the text scroll pane tests (ScrollPanesTest.cpp and the GL
// block of GraphicsFrameGLTest.cpp): object values as globals, texts in the
// current language and the pane of a global pane value.
#pragma once

#include <lua.hpp>

#include <string>

#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "database/TableIndex.h"
#include "database/Texts.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/graphics/TextScrollPanes.h"
#include "lua/objects/ObjectUserdata.h"

namespace lua_test {

inline void SetGlobalObject(lua_State* L, const char* name, const TPelObjRef& object) {
  PushObjectUserdata(L, object);
  lua_setglobal(L, name);
}

// A new Texts object with these words in the current language (which a
// loaded game may have changed).
inline TPelObjRef MakeWords(TPellucine& database, const std::u16string& words) {
  TPelObjRef text = database.CreateObject(eTexts, TPelObjRef(), -1, false);
  GetOrAddTextEntryForLanguage(text.Get(), GetCurrentTextLanguageId()).text = TCompactString(words);
  return text;
}

// The pane of the global `name`; null when it holds none.
inline TLuaTextScrollPane* GlobalPane(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  TLuaTextScrollPane* pane = ToTextScrollPane(L, -1);
  lua_pop(L, 1);
  return pane;
}

}  // namespace lua_test
