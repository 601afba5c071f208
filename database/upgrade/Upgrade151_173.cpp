// Project-data upgrade, the steps for data versions 150 to 172: particle
// positions, texture counts, shadows, SDL key codes of key-triggered
// actions, the move of texts into the text-language lists of the Texts, and
// the Game's mouse settings turned into actions.
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "database/Pellucine.h"
#include "database/upgrade/UpgradeSteps.h"

namespace pel_upgrade {
namespace {

// Truncation toward zero; NaN gives 0 and values beyond the int range the
// nearest bound, where a plain conversion would be undefined.
int32_t TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Key numbers of the older keyboard scheme to SDL 2 key codes.
int32_t ToSdlKeyCode(int32_t key) {
  switch (key) {
    case 273: return 0x40000052;  // up
    case 274: return 0x40000051;  // down
    case 275: return 0x4000004F;  // right
    case 276: return 0x40000050;  // left
    default: break;
  }
  if (key >= 282 && key <= 293) return key + 0x3FFFFF20;  // F1..F12
  return key;
}

void Step160(TPellucine& db, int32_t version) {
  ForEachObject(db, kOutfits, [&](TObj& o) {
    const int32_t t = version < 143 ? 0 : o.GetInt(fOutfitModelShadowTranslucency);
    o.SetInt(fOutfitModelShadowVisibility, static_cast<uint32_t>(t) > 100 ? -1 : 100 - t, kQuiet);
    o.SetInt(fOutfitModelShadow, 2, kQuiet);
    o.SetInt(fOutfitModelAmbientOcclusion, 50, kQuiet);
  });
}

// Each TextLanguages object with a text or a speech file becomes one entry
// of its Text's own list; the table is emptied afterwards.
void Step167(TPellucine& db) {
  ForEachObject(db, kTexts, [](TObj& text) {
    void* slot = text.GetValue(fTextTextLanguages, eFieldTextLanguageList);
    if (!slot) return;
    TTextLanguageList& entries = AsTextLanguageListValue(slot);
    for (TObj* source : GetLinks(&text, fTextAll, false)) {
      void* textSlot = source->GetValue(fTextLanguageText, eFieldString);
      void* soundSlot = source->GetValue(fTextLanguageSound, eFieldPath);
      TCompactString* sourceText = textSlot ? &AsStringValue(textSlot) : nullptr;
      TCompactString* sourceSound = soundSlot ? &AsPathValue(soundSlot) : nullptr;
      const bool hasText = sourceText && sourceText->IsSet();
      const bool hasSound = sourceSound && sourceSound->IsSet();
      if (!hasText && !hasSound) continue;
      TextLanguageEntry entry;
      TObj* language = LinkedObject(source, fTextLanguageLanguage);
      entry.languageId = IsLive(language) ? language->GetObjectId() : -1;
      if (sourceText) entry.text = std::move(*sourceText);
      if (sourceSound) entry.speechPath = std::move(*sourceSound);
      entries.push_back(std::move(entry));
    }
  });
  ClearTable(db, kTextLanguages);
}

void Step171(TPellucine& db) {
  ForEachObject(db, kFonts, [](TObj& f) {
    f.SetBool(fFontTrueTypeFont, false, kQuiet);
    f.SetFloat(fFontSize, 12.0f, kQuiet);
    f.SetFloat(fFontBorderSize, 2.0f, kQuiet);
  });
  ForEachObject(db, kActionParts, [](TObj& p) {
    if (Command(p) == kSetCommand) p.SetInt(fActionPartInt, 0, kQuiet);
  });
  TObj* game = Game(db);
  auto isActionSetting = [](int32_t v) { return v == 3 || v == 4; };
  if (!isActionSetting(game->GetInt(fGameLeftMouseClick))) ClearLink(game, fGameLeftClickAction);
  const int32_t right = game->GetInt(fGameRightMouseClick);
  if (!isActionSetting(right)) {
    ClearLink(game, fGameRightClickAction);
    if (right == 1 || right == 2) {
      TObj* action = CreateObject(db, kActions, game, fGameRightClickAction);
      TObj* part = action ? CreateObject(db, kActionParts, action, fActionActionParts) : nullptr;
      if (part) {
        SetCommand(*part, kSetCommand);
        part->SetInt(fActionPartInt, right, kQuiet);
      }
    }
  }
  if (!isActionSetting(game->GetInt(fGameLeftMouseDblClick))) ClearLink(game, fGameLeftDblClickAction);
  if (!isActionSetting(game->GetInt(fGameLeftMouseHold))) ClearLink(game, fGameLeftHoldAction);
  if (!isActionSetting(game->GetInt(fGameLeftMouseHolding))) ClearLink(game, fGameLeftHoldingAction);
  ForEachObject(db, kObjects, [](TObj& o) {
    TObj* sprite = LinkedObject(&o, fObjectSprite);
    if (IsLive(sprite) && TableOf(sprite) == kSprites && sprite->GetSprite(fSpriteSprite)->IsEmpty())
      DeleteObject(sprite);
  });
}

}  // namespace

void RunSteps151To173(TPellucine& db, int32_t version) {
  TObj* game = Game(db);
  if (version < 152)
    ForEachObject(db, kParticles, [](TObj& p) {
      p.SetInt(fParticlePosX, TruncateToInt(p.GetFloat(fParticleXPos)), kQuiet);
      p.SetInt(fParticlePosY, TruncateToInt(p.GetFloat(fParticleYPos)), kQuiet);
    });
  if (version >= 151 && version <= 153)
    game->SetInt(fGamePreallocatedTextures,
                 WrapAdd(game->GetInt(fGamePreallocatedTextures4Bpt), game->GetInt(fGamePreallocatedTextures3Bpt)),
                 kQuiet);
  if (version < 159)
    ForEachObject(db, kActionParts, [](TObj& p) {
      if (Command(p) == kPlayVideo && p.GetInt(fActionPartAltInt) == 2) p.SetInt(fActionPartAltInt, 3, kQuiet);
    });
  if (version < 160) Step160(db, version);
  if (version < 163)
    ForEachObject(db, kOutfits, [](TObj& o) {
      o.SetInt(fOutfitRandomMinTime, 10000, kNotifyIfChanged);
      o.SetInt(fOutfitRandomMaxTime, 30000, kNotifyIfChanged);
    });
  if (version < 164) game->SetInt(fSpeakerSoundPanFactor, 8, kQuiet);
  if (version < 165)
    for (TObj* action : GetLinks(game, fGameActions, true))
      action->SetInt(fActionExecutionType, ToSdlKeyCode(action->GetInt(fActionExecutionType)), kNotifyIfChanged);
  if (version < 167) Step167(db);
  if (version < 168)
    ForEachObject(db, kOutfits, [](TObj& o) { o.SetBool(fOutfitSlideWalkAnimation, true, kNotifyIfChanged); });
  if (version < 171) Step171(db);
  if (version < 173) {
    game->SetInt(fGameLeftHoldBehaviour, 0, kQuiet);
    game->SetInt(fGameMiddleClickBehaviour, 0, kQuiet);
    game->SetInt(fGameRightClickBehaviour, 0, kQuiet);
  }
}

}  // namespace pel_upgrade
