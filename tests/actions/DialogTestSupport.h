// The fixture of the dialog choice list tests: the action fixture (test
// world, recording seams, fresh running actions) with a recording owner in
// place of the game control, the list itself, and helpers that make dialog
// parts with their texts.
//
// The dialog fonts: unless a test gives its own, the hero's two dialog fonts
// are block fonts (tests/support/BlockFont.h: a line of n characters
// measures 10n x 12, the line height is 12).
#pragma once

#include <string>
#include <vector>

#include "actions/dialog/DialogChoiceList.h"
#include "database/FieldValue.h"
#include "database/Texts.h"
#include "media/fonts/FontManager.h"
#include "tests/actions/ActionsTestSupport.h"
#include "tests/support/BlockFont.h"

// The game control as the list sees it; StopDialog clears the list, as the
// game control's does.
class TRecordingDialogOwner final : public TDialogChoiceOwner {
 public:
  explicit TRecordingDialogOwner(TCallLog& log) : mLog(log) {}
  TPelObjRef GetCurrentCharacterObject() override { return character; }
  TSize GetScreenSize() override { return screen; }
  TFontManager* GetDialogFonts() override { return fonts; }
  void StopDialog() override {
    mLog.Add("owner.StopDialog");
    if (list) list->Clear();
  }

  TPelObjRef character;
  TSize screen{640, 480};
  TFontManager* fonts = nullptr;
  DialogChoiceList* list = nullptr;

 private:
  TCallLog& mLog;
};

class TDialogTest : public TActionsTest {
 protected:
  static constexpr int32_t kLineHeight = kBlockLine;
  static constexpr int32_t kSpace = 6;
  static constexpr TRect kArea{20, 300, 200, 100};

  TDialogTest() {
    inactiveFont = MakeBlockFont(Game());
    activeFont = MakeBlockFont(Game());
    GiveLook(world.hero);
    owner.character = world.hero;
    owner.fonts = &fonts;
    owner.list = &list;
  }

  // The character's dialog fonts, area and vertical space.
  void GiveLook(TPelObjRef& character) const {
    character.SetLink(fid::CharacterInactiveDialogFont, inactiveFont, false);
    character.SetLink(fid::CharacterActiveDialogFont, activeFont, false);
    character.SetRect(fid::CharacterDialogArea, kArea, ENotifyMode::Never);
    character.SetInt(fid::CharacterDialogVerticalSpace, kSpace, ENotifyMode::Never);
  }

  // The current-language words of a Texts object.
  static void SetWords(const TPelObjRef& text, const std::u16string& words) {
    GetOrAddTextEntryForLanguage(text.Get(), GetCurrentTextLanguageId()).text = TCompactString(words);
  }
  // A new part of the dialog, named and showing `words`.
  TPelObjRef AddDialogPart(const TPelObjRef& dialog, const std::u16string& words) {
    TPelObjRef part = Create(eDialogParts, words, dialog, fid::DialogDialogParts);
    part.SetBool(fid::DialogPartAvailable, true, ENotifyMode::Never);
    SetWords(part.GetLinkedObject(fid::DialogPartText), words);
    return part;
  }
  TPelObjRef MakeDialog(const std::u16string& name, const TPelObjRef& parent, int32_t field) {
    return Create(eDialogs, name, parent, field);
  }
  // Hovers the first line of the shown part and clicks it.
  void Choose(const TPelObjRef& part) {
    for (size_t i = 0; i < list.GetLineParts().size(); ++i) {
      if (list.GetAvailableParts().At(size_t(list.GetLineParts()[i])) != part.Get()) continue;
      const TRect& line = list.GetLineRects()[i];
      list.UpdateHover(TPoint(line.x + 1, line.y + 1));
      list.Click();
      return;
    }
    ADD_FAILURE() << "the part has no line";
  }
  // The names of the shown parts, in display order.
  std::vector<std::u16string> ShownParts() const {
    std::vector<std::u16string> names;
    for (size_t i = 0; i < list.GetAvailableParts().Size(); ++i)
      names.push_back(list.GetAvailableParts().At(i)->GetName().ToWString());
    return names;
  }

  TFontManager fonts;
  TPelObjRef inactiveFont;
  TPelObjRef activeFont;
  TRecordingDialogOwner owner{seams.log};
  DialogChoiceList list{owner};
};
