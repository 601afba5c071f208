// Test helper of the game-font tests: a small owner that finds fonts by the
// object id of their data object, as the font manager does for links.
#pragma once

#include <memory>
#include <vector>

#include "database/ObjRef.h"
#include "media/fonts/CFont.h"

class TTestFontList : public TFontOwner {
 public:
  TCFont* FindFont(const TPelObjRef& object) override {
    for (auto& font : fonts)
      if (font->GetFontObject().GetIdLink().objectId == object.GetIdLink().objectId) return font.get();
    return nullptr;
  }
  TCFont& Add(const TPelObjRef& object) {
    fonts.push_back(std::make_unique<TCFont>(object, this));
    return *fonts.back();
  }
  std::vector<std::unique_ptr<TCFont>> fonts;
};
