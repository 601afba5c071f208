// Project-data upgrade, the steps for data versions 150 to 172: particle
// positions, texture counts, shadows, SDL key codes of key-triggered
// actions, the move of texts into the text-language lists of the Texts, and
// the Game's mouse settings turned into actions.
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "database/Pellucine.h"
#include "database/internal/UpgradeSteps.h"

namespace pel_upgrade {
namespace {

// Truncation toward zero; NaN gives 0 and values beyond the int range the
// nearest bound, where a plain conversion would be undefined.
int32_t TruncateToInt(float value) {
  if (std::isnan(value)) return 0;
  // The largest int has no exact float, so the test uses 2^31 itself; the next float below it,
  // 2147483520, still converts. A value of -3.7 gives -3.
  if (value >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// Key numbers of the older keyboard scheme to SDL 2 key codes.
int32_t ToSdlKeyCode(int32_t key) {
  // Keys outside the cases and the F-key range pass through unchanged. The results lie far outside
  // both input ranges, so converting one again would not alter it.
  switch (key) {
    case 273: return 0x40000052;  // up
    case 274: return 0x40000051;  // down
    case 275: return 0x4000004F;  // right
    case 276: return 0x40000050;  // left
    default: break;
  }
  // Shifts the block of twelve keys by one constant: 282 becomes 0x4000003A and 293 becomes
  // 0x40000045.
  if (key >= 282 && key <= 293) return key + 0x3FFFFF20;  // F1..F12
  return key;
}

void Step160(TPellucine& db, int32_t version) {
  ForEachObject(db, eOutfits, [&](TObj& o) {
    // Data older than 143 counts as translucency 0 and so gets visibility 100; the stored field is
    // not read for it.
    const int32_t t = version < 143 ? 0 : o.GetInt(fid::OutfitModelShadowTranslucency);
    // Translucency turns into its complement, so 30 gives 70 and 100 gives 0. The unsigned cast
    // makes a negative value huge, so one comparison sends everything outside 0 to 100 to -1.
    o.SetInt(fid::OutfitModelShadowVisibility, static_cast<uint32_t>(t) > 100 ? -1 : 100 - t, kQuiet);
    o.SetInt(fid::OutfitModelShadow, 2, kQuiet);
    o.SetInt(fid::OutfitModelAmbientOcclusion, 50, kQuiet);
  });
}

// Each TextLanguages object with a text or a speech file becomes one entry
// of its Text's own list; the table is emptied afterwards.
void Step167(TPellucine& db) {
  ForEachObject(db, eTexts, [](TObj& text) {
    void* slot = text.GetValue(fid::TextTextLanguages, eFieldTextLanguageList);
    if (!slot) return;
    TTextLanguageList& entries = AsTextLanguageListValue(slot);
    for (TObj* source : GetLinks(&text, fid::TextAll, false)) {
      void* textSlot = source->GetValue(fid::TextLanguageText, eFieldString);
      void* soundSlot = source->GetValue(fid::TextLanguageSound, eFieldPath);
      TCompactString* sourceText = textSlot ? &AsStringValue(textSlot) : nullptr;
      TCompactString* sourceSound = soundSlot ? &AsPathValue(soundSlot) : nullptr;
      const bool hasText = sourceText && sourceText->IsSet();
      const bool hasSound = sourceSound && sourceSound->IsSet();
      if (!hasText && !hasSound) continue;
      TextLanguageEntry entry;
      TObj* language = LinkedObject(source, fid::TextLanguageLanguage);
      entry.languageId = IsLive(language) ? language->GetObjectId() : -1;
      // The strings are moved, not copied, which strips the source object; that is acceptable only
      // because the whole table is cleared once all Texts are done.
      if (sourceText) entry.text = std::move(*sourceText);
      if (sourceSound) entry.speechPath = std::move(*sourceSound);
      entries.push_back(std::move(entry));
    }
  });
  ClearTable(db, eTextLanguages);
}

void Step171(TPellucine& db) {
  ForEachObject(db, eFonts, [](TObj& f) {
    f.SetBool(fid::FontTrueTypeFont, false, kQuiet);
    f.SetFloat(fid::FontSize, 12.0f, kQuiet);
    f.SetFloat(fid::FontBorderSize, 2.0f, kQuiet);
  });
  // Has to come before the right-click block below, which stores 1 or 2 in the same field of a new
  // SetCommand part; run later, this loop would reset that value to 0.
  ForEachObject(db, eActionParts, [](TObj& p) {
    if (Command(p) == acmd::SetCommand) p.SetInt(fid::ActionPartInt, 0, kQuiet);
  });
  TObj* game = Game(db);
  auto isActionSetting = [](int32_t v) { return v == 3 || v == 4; };
  if (!isActionSetting(game->GetInt(fid::GameLeftMouseClick))) ClearLink(game, fid::GameLeftClickAction);
  const int32_t right = game->GetInt(fid::GameRightMouseClick);
  if (!isActionSetting(right)) {
    ClearLink(game, fid::GameRightClickAction);
    // A right-click setting of 1 or 2 becomes a new action under the Game, with one SetCommand
    // part whose int holds the setting. The old link is cleared first because the new action takes
    // the same field.
    if (right == 1 || right == 2) {
      TObj* action = CreateObject(db, eActions, game, fid::GameRightClickAction);
      TObj* part = action ? CreateObject(db, eActionParts, action, fid::ActionActionParts) : nullptr;
      if (part) {
        SetCommand(*part, acmd::SetCommand);
        part->SetInt(fid::ActionPartInt, right, kQuiet);
      }
    }
  }
  if (!isActionSetting(game->GetInt(fid::GameLeftMouseDblClick))) ClearLink(game, fid::GameLeftDblClickAction);
  if (!isActionSetting(game->GetInt(fid::GameLeftMouseHold))) ClearLink(game, fid::GameLeftHoldAction);
  if (!isActionSetting(game->GetInt(fid::GameLeftMouseHolding))) ClearLink(game, fid::GameLeftHoldingAction);
  ForEachObject(db, eObjects, [](TObj& o) {
    TObj* sprite = LinkedObject(&o, fid::ObjectSprite);
    // Only an empty picture is deleted. The table check comes before the read because SpriteSprite
    // is a field of eSprites, and it leaves links to other kinds of objects alone.
    if (IsLive(sprite) && TableOf(sprite) == eSprites && sprite->GetSprite(fid::SpriteSprite)->IsEmpty())
      DeleteObject(sprite);
  });
}

}  // namespace

// Each guard tests the version of the file as loaded, not a running one, so data of version 160
// skips Step160 and starts with the step below 163. The ascending order matters where a later step
// reads what an earlier one wrote.
void RunSteps151To173(TPellucine& db, int32_t version) {
  TObj* game = Game(db);
  if (version < 152)
    ForEachObject(db, eParticles, [](TObj& p) {
      p.SetInt(fid::ParticlePosX, TruncateToInt(p.GetFloat(fid::ParticleXPos)), kQuiet);
      p.SetInt(fid::ParticlePosY, TruncateToInt(p.GetFloat(fid::ParticleYPos)), kQuiet);
    });
  if (version >= 151 && version <= 153)
    game->SetInt(fid::GamePreallocatedTextures,
                 WrapAdd(game->GetInt(fid::GamePreallocatedTextures4Bpt), game->GetInt(fid::GamePreallocatedTextures3Bpt)),
                 kQuiet);
  if (version < 159)
    ForEachObject(db, eActionParts, [](TObj& p) {
      if (Command(p) == acmd::PlayVideo && p.GetInt(fid::ActionPartAltInt) == 2) p.SetInt(fid::ActionPartAltInt, 3, kQuiet);
    });
  if (version < 160) Step160(db, version);
  if (version < 163)
    ForEachObject(db, eOutfits, [](TObj& o) {
      o.SetInt(fid::OutfitRandomMinTime, 10000, ENotifyMode::IfChanged);
      o.SetInt(fid::OutfitRandomMaxTime, 30000, ENotifyMode::IfChanged);
    });
  if (version < 164) game->SetInt(fid::SpeakerSoundPanFactor, 8, kQuiet);
  if (version < 165)
    for (TObj* action : GetLinks(game, fid::GameActions, true))
      action->SetInt(fid::ActionExecutionType, ToSdlKeyCode(action->GetInt(fid::ActionExecutionType)), ENotifyMode::IfChanged);
  if (version < 167) Step167(db);
  // Step185 skips outfits with this flag, so walk steps from data older than 168 are not scaled by
  // frame pauses.
  if (version < 168)
    ForEachObject(db, eOutfits, [](TObj& o) { o.SetBool(fid::OutfitSlideWalkAnimation, true, ENotifyMode::IfChanged); });
  if (version < 171) Step171(db);
  if (version < 173) {
    game->SetInt(fid::GameLeftHoldBehaviour, 0, kQuiet);
    game->SetInt(fid::GameMiddleClickBehaviour, 0, kQuiet);
    game->SetInt(fid::GameRightClickBehaviour, 0, kQuiet);
  }
}

}  // namespace pel_upgrade
