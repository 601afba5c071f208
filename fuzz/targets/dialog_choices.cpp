// The dialog choice list of the running game on odd data: the game control
// (with the services the player fills for it) starts a dialog of the
// current character, whose look and parts come from the input, then the
// mouse hovers, clicks and turns the wheel over it, and it is drawn.
//
// Input: the first line holds the character's dialog area (x y width
// height) and vertical space as numbers; every further line is a dialog
// part: a flags number, a tab and its words (flag 1: not available, 2: use
// the alternative text, 4: the part ends the dialog, 8: removed when
// chosen). Lines past the parts, "x y" pairs, are the mouse's points.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "actions/ActionService.h"
#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/ObjRef.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "database/Texts.h"
#include "database/TypeGroup.h"
#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/GameServices.h"
#include "game/CharacterList.h"
#include "game/GameControl.h"
#include "scene/registry/Registry.h"
#include "scene/text/RunningText.h"

namespace {

class TDialogCharacter final : public TShellCharacter {
 public:
  explicit TDialogCharacter(TPelObjRef object) : mObject(std::move(object)) {}
  const TPelObjRef& GetCharacterObject() const override { return mObject; }
  int32_t GetEntity() const override { return -1; }
  void Update(int32_t) override {}

 private:
  TPelObjRef mObject;
};

void SetWords(const TPelObjRef& text, const std::u16string& words) {
  if (text.IsEmpty()) return;
  GetOrAddTextEntryForLanguage(text.Get(), GetCurrentTextLanguageId()).text = TCompactString(words);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 16 * 1024) return 0;
  TProcessWideScope<ERegistry> registryScope;
  TProcessWideScope<TRunningTextList> textsScope;
  fuzz::TGameServicesScope servicesScope;
  THGameControl control;
  TPellucineGame& game = *control.GetGame();
  TPelObjRef hero = game.CreateObject(eCharacters, TPelObjRef(), -1, false);
  hero.Get()->GetTypeGroup()->RunStateCallback(hero.Get());
  const TPelObjRef font = game.CreateObject(eFonts, TPelObjRef(), -1, false);
  hero.SetLink(fid::CharacterInactiveDialogFont, font, false);
  hero.SetLink(fid::CharacterActiveDialogFont, font, false);
  control.GetCharacterList().Add(std::make_unique<TDialogCharacter>(hero));
  control.GetCharacterList().SetCurrent(control.FindCharacter(hero));
  const TPelObjRef dialog = game.CreateObject(eDialogs, TPelObjRef(), -1, false);

  const std::string input(fuzz::Bytes(data, size));
  std::vector<TPoint> points;
  size_t start = 0;
  for (int32_t line_number = 0; start < input.size(); ++line_number) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    const std::string_view line(input.data() + start, end - start);
    start = end + 1;
    if (line_number == 0) {
      const std::vector<int32_t> look = fuzz::Numbers(line, 5);
      if (look.size() >= 4) hero.SetRect(fid::CharacterDialogArea, TRect(look[0], look[1], look[2], look[3]), ENotifyMode::Never);
      if (look.size() >= 5) hero.SetInt(fid::CharacterDialogVerticalSpace, look[4], ENotifyMode::Never);
      continue;
    }
    const size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      const std::vector<int32_t> point = fuzz::Numbers(line, 2);
      if (point.size() == 2) points.emplace_back(point[0], point[1]);
      continue;
    }
    const std::vector<int32_t> flags = fuzz::Numbers(line.substr(0, tab), 1);
    const int32_t f = flags.empty() ? 0 : flags[0];
    TPelObjRef part = game.CreateObject(eDialogParts, dialog, fid::DialogDialogParts, false);
    part.Get()->GetTypeGroup()->RunStateCallback(part.Get());
    part.SetBool(fid::DialogPartAvailable, (f & 1) == 0, ENotifyMode::Never);
    part.SetBool(fid::DialogPartUseAltText, (f & 2) != 0, ENotifyMode::Never);
    part.SetBool(fid::DialogPartReturn, (f & 4) != 0, ENotifyMode::Never);
    part.SetBool(fid::DialogPartRemove, (f & 8) != 0, ENotifyMode::Never);
    const std::u16string words = FromUtf8(std::string(line.substr(tab + 1)));
    SetWords(part.GetLinkedObject(fid::DialogPartText), words);
    SetWords(part.GetLinkedObject(fid::DialogPartAltText), words);
  }

  control.StartDialog(dialog);
  DialogChoiceList& choices = control.GetDialogChoices();
  for (const TPoint& point : points) {
    if (!choices.IsShown()) break;
    choices.UpdateHover(point);
    choices.Draw();
    choices.HandleWheel(point.x % 2 == 0 ? kDialogWheelUp : kDialogWheelDown);
    choices.Click();
  }
  control.StopDialog();
  return 0;
}
