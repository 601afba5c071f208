// Project-data upgrade, the steps for data versions 99 to 106: start values
// of fields that appeared then, and the first rewrites of retired
// action-part commands.
#include <string>

#include "database/Pellucine.h"
#include "database/upgrade/UpgradeSteps.h"
#include "foundation/WideString.h"

namespace pel_upgrade {
namespace {

void SwapLinks(TObj& part) {
  TObj* link = LinkedObject(&part, fActionPartLink);
  TObj* altLink = LinkedObject(&part, fActionPartAltLink);
  SetLink(&part, fActionPartLink, altLink, kNotifyAlways);
  SetLink(&part, fActionPartAltLink, link, kNotifyAlways);
}

// Trailing blanks and line feeds go, but never the text's first character.
void TrimTrailingBlanks(std::u16string& text) {
  if (text.size() <= 1) return;
  size_t end = text.size();
  while (end > 1 && (text[end - 1] == u' ' || text[end - 1] == u'\n')) --end;
  text.resize(end);
}

void Step100(TPellucine& db) {
  ForEachObject(db, kCharacters, [](TObj& c) {
    c.SetInt(fCharacterVisibility, 100, kQuiet);
    c.SetInt(fCharacterDestVisibility, 100, kQuiet);
  });
  ForEachObject(db, kObjects, [](TObj& o) {
    o.SetInt(fObjectVisibility, 100, kQuiet);
    o.SetInt(fObjectDestVisibility, 100, kQuiet);
  });
  ForEachObject(db, kScenes, [](TObj& s) { s.SetInt(fSceneBrightness, 100, kQuiet); });
  ForEachObject(db, kButtons, [](TObj& b) {
    b.SetInt(fButtonCommandType, b.GetInt(fButtonType), kQuiet);
    b.SetInt(fButtonType, b.GetInt(fButtonAction), kQuiet);
    b.SetBool(fButtonUseOnCurrentCharacter, b.GetBool(fButtonUseOnOwnCharacter), kQuiet);
  });
  ForEachObject(db, kDialogParts, [](TObj& p) {
    p.SetBool(fDialogPartConditionNegate, !p.GetBool(fDialogPartConditionValue), kQuiet);
  });
  ForEachObject(db, kActionParts, [](TObj& p) {
    switch (Command(p)) {
      case kChangeMusic: SetCommand(p, kSetMusic); break;
      case kCharacterGoto:
      case kSetCharacterToObject:
      case kGiveAllItemsToCharacter:
      case kCharacterGotoP:
      case 119: SwapLinks(p); break;
      case kRemoveAllItemsFromCharacter:
        SetLink(&p, fActionPartLink, LinkedObject(&p, fActionPartAltLink), kNotifyAlways);
        ClearLink(&p, fActionPartAltLink);
        break;
      default: break;
    }
  });
  ForEachObject(db, kFonts, [](TObj& f) {
    const std::u16string alphabet = f.GetString(fFontAlphabet);
    const size_t a = alphabet.find(u'a');
    const size_t j = a == std::u16string::npos ? 0 : a;
    TRectList letters;
    f.GetRectList(fFontLetters, letters);
    f.SetInt(fFontSpaceWidth, j < letters.size() ? letters[j].GetWidth() : 10, kQuiet);
  });
  TObj* game = Game(db);
  game->SetInt(fGameSceneComposedFiles, 0, kQuiet);
  game->SetInt(fGameCharacterComposedFiles, 0, kQuiet);
  game->SetInt(fGameMovieComposedFiles, 0, kQuiet);
  game->SetBool(fGameKeepCharacterSpritesDuringMenus, true, kQuiet);
  ForEachObject(db, kInterfaces, [](TObj& i) { i.SetBool(fInterfaceVisible, true, kQuiet); });
  game->SetBool(fGameAutoHideInterfacesInMenu, true, kQuiet);
  game->SetInt(fGameDisableInteractionDuringAnim, 1, kNotifyIfChanged);
  std::u16string about = game->GetString(fGameAbout);
  ReplaceString(about, u"<br>", u"<br/>", true);
  game->SetString(fGameAbout, about, kNotifyIfChanged);
  ForEachObject(db, kTextLanguages, [](TObj& t) {
    std::u16string text = t.GetString(fTextLanguageText);
    if (!text.empty()) {
      ReplaceString(text, u"<br>", u"<br/>", true);
      TrimTrailingBlanks(text);
    }
    t.SetString(fTextLanguageText, text, kNotifyIfChanged);
  });
  ForEachObject(db, kCursors, [](TObj& c) {
    const TPoint hotspot = *c.GetPoint(fCursorHotspot);
    for (int32_t field : {fCursorActiveAnimation, fCursorInactiveAnimation}) {
      TObj* animation = LinkedObject(&c, field);
      if (!IsLive(animation)) continue;
      animation->SetPoint(fAnimationCenter, hotspot, kNotifyIfChanged);
      animation->SetInt(fAnimationNumberOfLoops, 0, kNotifyIfChanged);
    }
  });
}

void Step101(TPellucine& db) {
  ForEachObject(db, kActionParts, [](TObj& p) {
    const int32_t command = Command(p);
    if (command < 1 || command > 4) return;
    SetCommand(p, command <= 2 ? kSetCondition : kIfCondition);
    p.SetInt(fActionPartInt, command % 2 == 1 ? 1 : 0, kQuiet);
  });
  TObj* game = Game(db);
  game->SetInt(fGameDisableInteractionDuringAnim, 0, kQuiet);
  if (game->GetInt(fGameLeftMouseHolding) == 3) game->SetInt(fGameLeftMouseHolding, 4, kQuiet);
}

void Step102(TPellucine& db) {
  ForEachObject(db, kActionParts, [](TObj& p) {
    switch (Command(p)) {
      case kCharacterGotoP: SetCommand(p, kCharacterGoto); [[fallthrough]];
      case kCharacterGoto: p.SetInt(fActionPartInt, 0, kQuiet); break;
      case kCharacterGotoXyp: SetCommand(p, kCharacterGotoXy); [[fallthrough]];
      case kCharacterGotoXy: p.SetInt(fActionPartAltInt2, 0, kQuiet); break;
      default: break;
    }
  });
}

void Step103(TPellucine& db) {
  ForEachObject(db, kObjects, [](TObj& o) {
    if (!o.GetBool(fObjectIsItem)) return;
    const TObjList actions = GetLinks(&o, fObjectActions, false);
    for (TObj* action : actions) {
      const int32_t type = action->GetInt(fActionExecutionType);
      if (type == 6) action->SetInt(fActionExecutionType, 17, kQuiet);
      else if (type == 3) action->SetInt(fActionExecutionType, 20, kQuiet);
    }
  });
}

void Step104(TPellucine& db) {
  ForEachObject(db, kDialogParts, [](TObj& p) {
    TObj* action = LinkedObject(&p, fDialogPartAction);
    if (!IsLive(action)) return;
    action->SetName(p.GetName());
    action->SetInt(fActionExecutionType, 5, kQuiet);
    // An action the dialog part owns moves over to the new field with its
    // ownership; clearing the owning link would delete it.
    if (LinkValue(&p, fDialogPartAction).IsChild()) {
      MoveChildLink(&p, fDialogPartAction, fDialogPartLinkedAction);
      return;
    }
    SetLink(&p, fDialogPartLinkedAction, action, kNotifyAlways);
    ClearLink(&p, fDialogPartAction);
  });
}

void Step105(TPellucine& db) {
  ForEachObject(db, kActionParts, [](TObj& p) {
    const int32_t command = Command(p);
    switch (command) {
      case 119:
        SetCommand(p, kCharacterGoto);
        p.SetInt(fActionPartInt, 1, kQuiet);
        break;
      case 120:
        SetCommand(p, kCharacterGotoXy);
        p.SetInt(fActionPartAltInt2, 1, kQuiet);
        break;
      case 118:
        SetCommand(p, kShowHideAnimation);
        p.SetInt(fActionPartAltInt, 1, kQuiet);
        break;
      case 104: SetCommand(p, kMakePause); break;
      case 41:
      case 42:
        SetCommand(p, kShowHideCursor);
        p.SetInt(fActionPartInt, command == 41 ? 1 : 0, kQuiet);
        break;
      case 43:
      case 44:
        SetCommand(p, kShowHideInterfaces);
        p.SetInt(fActionPartInt, command == 43 ? 1 : 0, kQuiet);
        break;
      default: break;
    }
  });
}

// One row of the command table of the step 106. A value of kKeep leaves the
// field unwritten; kOldInt and kOldAltInt take the value the part had.
constexpr int32_t kKeep = -1000001;
constexpr int32_t kOldInt = -1000002;
constexpr int32_t kOldAltInt = -1000003;
struct TRewrite106 {
  int32_t oldCommand;
  int32_t newCommand;  // kKeep: unchanged
  int32_t intValue;
  int32_t altInt;
  int32_t altInt2;
};
constexpr TRewrite106 kRewrites106[] = {
    {15, kCallExitAction, 0, kKeep, kKeep},
    {93, kCallExitAction, 1, kKeep, kKeep},
    {17, kAddRemoveItem, 0, kOldInt, kKeep},
    {18, kAddRemoveItem, 1, kOldInt, kKeep},
    {kShowHideAnimation, kKeep, 0, kOldInt, kOldAltInt},
    {20, kShowHideAnimation, 1, 0, 0},
    {21, kShowHideAnimation, 1, 0, 0},
    {kShowText, kKeep, 0, kKeep, kKeep},
    {35, kLoadSaveGame, 1, kOldInt, kKeep},
    {36, kLoadSaveGame, 0, kOldInt, kKeep},
    {62, kScrollSavegames, 0, kKeep, kKeep},
    {63, kScrollSavegames, 1, kKeep, kKeep},
    {64, kLoadSaveBookmark, 1, kOldInt, kOldAltInt},
    {65, kLoadSaveBookmark, 0, kOldInt, kOldAltInt},
    {67, kBeginEndCutscene, 0, kKeep, kKeep},
    {68, kBeginEndCutscene, 1, kKeep, kKeep},
    {kShowTextXy, kKeep, kKeep, kKeep, 0},
    {74, kSetVolume, 0, kOldInt, kOldAltInt},
    {75, kSetVolume, 1, kOldInt, kOldAltInt},
    {76, kSetVolume, 2, kOldInt, kOldAltInt},
    {101, kShowText, 1, kKeep, kKeep},
    {102, kShowTextXy, kKeep, kKeep, 1},
    {108, kStartStopEarthquake, 0, kOldInt, kOldAltInt},
    {109, kStartStopEarthquake, 1, kOldInt, kOldAltInt},
    {128, kPreloadUnloadAnimation, 0, kKeep, kKeep},
    {129, kPreloadUnloadAnimation, 1, kKeep, kKeep},
};

void Step106(TPellucine& db) {
  ForEachObject(db, kActionParts, [](TObj& p) {
    const int32_t command = Command(p);
    const int32_t oldInt = p.GetInt(fActionPartInt);
    const int32_t oldAltInt = p.GetInt(fActionPartAltInt);
    if (command == kShowHideCursor || command == kShowHideInterfaces) {
      p.SetInt(fActionPartInt, oldInt == 0 ? 1 : 0, kQuiet);
      return;
    }
    for (const TRewrite106& row : kRewrites106) {
      if (row.oldCommand != command) continue;
      auto value = [&](int32_t v) { return v == kOldInt ? oldInt : v == kOldAltInt ? oldAltInt : v; };
      if (row.newCommand != kKeep) SetCommand(p, row.newCommand);
      if (row.intValue != kKeep) p.SetInt(fActionPartInt, value(row.intValue), kQuiet);
      if (row.altInt != kKeep) p.SetInt(fActionPartAltInt, value(row.altInt), kQuiet);
      if (row.altInt2 != kKeep) p.SetInt(fActionPartAltInt2, value(row.altInt2), kQuiet);
      return;
    }
  });
}

void Step107(TPellucine& db) {
  TObj* game = Game(db);
  TObj* first = LinkedObject(game, fGameFirstCharacter);
  if (IsLive(first)) {
    const TObjList interfaces = GetLinks(first, fCharacterInterfaces, true);
    if (!interfaces.IsEmpty())
      SetLink(game, fGameActionTextFont, LinkedObject(interfaces.At(0), fInterfaceActionTextFont),
              kNotifyAlways);
  }
  ForEachObject(db, kActionParts, [](TObj& p) {
    const int32_t oldInt = p.GetInt(fActionPartInt);
    const int32_t oldAltInt = p.GetInt(fActionPartAltInt);
    const int32_t oldAltInt2 = p.GetInt(fActionPartAltInt2);
    if (Command(p) == kShowHideInterface) {
      p.SetInt(fActionPartInt, oldAltInt, kQuiet);
      p.SetInt(fActionPartAltInt, oldInt == 0 ? 1 : oldInt == 1 ? 0 : oldInt, kQuiet);
    } else if (Command(p) == kFadeInterface) {
      p.SetInt(fActionPartInt, oldAltInt2, kQuiet);
      p.SetInt(fActionPartAltInt, oldInt, kQuiet);
      p.SetInt(fActionPartAltInt2, oldAltInt, kQuiet);
    }
  });
  ForEachObject(db, kCursors, [](TObj& c) {
    for (int32_t field : {fCursorActiveAnimation, fCursorInactiveAnimation}) {
      TObj* animation = LinkedObject(&c, field);
      if (animation) animation->SetBool(fAnimationUseIndividualPause, true, kQuiet);
    }
  });
}

}  // namespace

void RunSteps100To107(TPellucine& db, int32_t version) {
  if (version < 100) Step100(db);
  if (version < 101) Step101(db);
  if (version < 102) Step102(db);
  if (version < 103) Step103(db);
  if (version < 104) Step104(db);
  if (version < 105) Step105(db);
  if (version < 106) Step106(db);
  if (version < 107) Step107(db);
}

}  // namespace pel_upgrade
