/*
 * Runs the texts on screen: it starts them with a font, owner and talk animation, wraps each part
 * into lines, places the block near its speaker and draws it. Starting a text fills the database
 * fields that later steps read; each new part is laid out again and marks the position as stale,
 * and drawing recomputes the position when needed. Scripts can step in at the start, stop, text,
 * position and render stages through hook names shared by all texts. Running texts register in a
 * process-wide list, which the suspend, resume and talk-restart functions at the end walk through.
 */
#include "scene/text/RunningText.h"

#include <algorithm>

#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/TableIndex.h"
#include "devtools/DeveloperToolsService.h"
#include "foundation/ProcessWide.h"
#include "foundation/Services.h"
#include "foundation/TextConvert.h"
#include "media/fonts/FontManager.h"
#include "media/fonts/FreetypeFont.h"
#include "scene/services/ArgVariant.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/SceneShellService.h"
#include "scene/services/ScriptRuntimeService.h"

namespace {

constexpr ENotifyMode kNotify = ENotifyMode::IfChanged;
constexpr int32_t kStanding = 2;  // CharacterState

// The current scene's scroll state; null before the first scene.
const RSceneScroll* CurrentSceneScroll() {
  const TEntity scene = SceneShell().GetCurrentSceneEntity();
  if (scene == kNoEntity) return nullptr;
  ERegistry& registry = GetRegistry();
  return registry.Has<RSceneScroll>(scene) ? &registry.Get<RSceneScroll>(scene) : nullptr;
}

std::u16string WithLineBreaks(std::u16string text) {
  // The tag shrinks to one character, so the search goes on right behind the new line break.
  for (size_t at = text.find(u"<br/>"); at != std::u16string::npos; at = text.find(u"<br/>", at + 1))
    text.replace(at, 5, u"\n");
  return text;
}

// The text font made current; null without fonts.
TFontManager* SelectTextFont(const TPelObjRef& activeText) {
  // The selection is state of the shared font manager: wrapping, measuring and drawing use
  // whatever font was selected last, so each of them needs this call first.
  TFontManager* fonts = SceneShell().GetFontManager();
  if (fonts) fonts->SelectFont(activeText.GetLinkedObject(fid::TextFont), true);
  return fonts;
}

void CallObjectHook(const std::u16string& name, const char* hook, const TPelObjRef& activeText) {
  if (name.empty()) return;
  DeveloperTools().SetActiveHookName(hook);
  LuaHost().CallLuaFunctionWithObject(ToUtf8(name), activeText);
}

// The hook `name` with the ActiveText; true with the script's answer in
// `result` (whose type says what is expected) when the call succeeded.
bool CallValueHook(const std::u16string& name, const char* hook, const TPelObjRef& activeText, TArgVariant& result) {
  // An empty name means that no hook is set. It counts as a failed call, and `result` keeps what
  // the caller put there.
  if (name.empty()) return false;
  DeveloperTools().SetActiveHookName(hook);
  TArgVariant argument;
  argument.SetObjectPtr(activeText);
  return LuaHost().CallLuaFunction(ToUtf8(name), std::span<const TArgVariant>(&argument, 1),
                                   std::span<TArgVariant>(&result, 1));
}

}  // namespace

// Measures how far the ink of a line's first or last glyph reaches beyond the advance widths. A
// first glyph with bearingX -3 gives 3 on the left; a last glyph with bearing 1, ink width 12 and
// advance 10 gives 1 + 12 - 10 = 3 on the right. The largest value of all lines counts for both
// sides; it is 0 without a TrueType font.
int32_t TextInkOverhang(const TFontManager* fonts, std::span<const std::u16string> lines) {
  TCFont* font = fonts ? fonts->GetCurrentFont() : nullptr;
  // A linked font is replaced by the font it names, step by step; the depth limit ends the walk
  // when links form a circle.
  for (int32_t depth = 0; font && font->IsLinked() && depth < kMaxFontLinkDepth; ++depth)
    font = font->GetOwner() ? font->GetOwner()->FindFont(font->GetLinkedFont()) : nullptr;
  TFreetypeFont* trueType = font ? font->GetTrueTypeFont() : nullptr;
  if (!trueType) return 0;
  const auto pair = [](char16_t high, char16_t low) {
    return high >= 0xD800 && high < 0xDC00 && low >= 0xDC00 && low < 0xE000;
  };
  const auto joined = [](char16_t high, char16_t low) {
    // For example D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return 0x10000u + ((uint32_t(high) - 0xD800u) << 10) + (uint32_t(low) - 0xDC00u);
  };
  int32_t overhang = 0;
  for (const std::u16string& line : lines) {
    const size_t n = line.size();
    if (n == 0) continue;
    const uint32_t head = n > 1 && pair(line[0], line[1]) ? joined(line[0], line[1]) : uint32_t(line[0]);
    const uint32_t tail = n > 1 && pair(line[n - 2], line[n - 1]) ? joined(line[n - 2], line[n - 1])
                                                                   : uint32_t(line[n - 1]);
    overhang = std::max(overhang, -trueType->GetGlyph(head).bearingX);
    const GlyphInfo& last = trueType->GetGlyph(tail);
    overhang = std::max(overhang, last.bearingX + (last.x1 - last.x0) - last.advance);
  }
  return std::min(overhang, 1000);
}

// ---- hooks and the list ----

TTextHookNames& TextHooks() { return TProcessWide<TTextHookNames>::Instance(); }
void SetTextStartedHook(const std::u16string& name) { TextHooks().started = name; }
void SetTextStoppedHook(const std::u16string& name) { TextHooks().stopped = name; }
void SetTextPositionHook(const std::u16string& name) { TextHooks().position = name; }
void SetTextRenderHook(const std::u16string& name) { TextHooks().render = name; }
void SetTextTextHook(const std::u16string& name) { TextHooks().text = name; }
std::u16string GetTextStartedHook() { return TextHooks().started; }
std::u16string GetTextStoppedHook() { return TextHooks().stopped; }
void CallTextStartedHook(const TPelObjRef& activeText) {
  CallObjectHook(TextHooks().started, "TextStartedHook", activeText);
}
void CallTextStoppedHook(const TPelObjRef& activeText) {
  CallObjectHook(TextHooks().stopped, "TextStoppedHook", activeText);
}

TRunningTextList& RunningTextList() { return TProcessWide<TRunningTextList>::Instance(); }

bool IsSpeakerBusy(const TTextSpeaker& speaker) {
  return speaker.GetCharacterObject().GetInt(fid::CharacterState) != kStanding;
}

// ---- TGText ----

TGText::TGText(const TPelObjRef& activeText, const TPelObjRef& text, TTextSpeaker* speaker, const TPelObjRef& owner,
               int32_t alignment, const TPelObjRef& font, const TPoint* position, bool background,
               bool speechAllowed)
    : TSText(activeText, text, GetServices().sound, speechAllowed) {
  // Named before Init, so that the started hook called there already sees the name.
  mActiveText.SetName(text.GetName());
  Init(speaker, owner, alignment, font, position, background);
  // The list holds plain pointers and owns nothing; the destructor takes the entry out again. Init
  // has already run, so the started hook is called while this text is not yet listed.
  RunningTextList().texts.push_back(this);
  mListed = true;
}

// Runs no Init and makes no list entry; a text built this way gets its speaker from Reinit or
// RestoreFromSavegame.
TGText::TGText(const TPelObjRef& activeText, const TPelObjRef& text)
    : TSText(activeText, text, GetServices().sound, true) {}

// The order matters: the text leaves the list first, the stopped hook runs while the database
// object still exists, and that object is deleted last. The second removal of the render component
// does nothing unless mRenderEntity was set again in between.
TGText::~TGText() {
  if (mListed) {
    std::vector<TGText*>& texts = RunningTextList().texts;
    texts.erase(std::remove(texts.begin(), texts.end(), this), texts.end());
  }
  RemoveRenderComponent();
  if (mActiveText.GetBool(fid::TextActive)) CallTextStoppedHook(mActiveText);
  TSText::Stop();
  ReleaseSpeaker();
  RemoveRenderComponent();
  mActiveText.DeleteObject();
}

// A speaker takes precedence: the font comes from the character, and the `font` and `position`
// arguments are then ignored. The font and pan are settled before Start, the owner link before the
// started hook.
void TGText::Init(TTextSpeaker* speaker, const TPelObjRef& owner, int32_t alignment, const TPelObjRef& font,
                  const TPoint* position, bool background) {
  int32_t pan = 0;
  if (speaker) {
    mActiveText.SetLink(fid::TextFont, speaker->GetCharacterObject().GetLinkedObject(fid::CharacterFont), true);
    pan = ComputeSpeakerPan(*speaker);
  } else {
    mActiveText.SetLink(fid::TextFont, font, true);
    // Written without notification, because THText::OnFieldChanged takes a reported change of
    // TextPosition as a placement by script.
    if (position) mActiveText.SetPoint(fid::TextPosition, *position, ENotifyMode::Never);
  }
  // Only an owner outside the characters table selects the object output setting; a character or
  // an empty owner uses the general one.
  const bool objectText = !owner.IsEmpty() && owner.GetIdLink().tableIndex != eCharacters;
  const int32_t outputMode = GameInt(objectText ? fid::GameObjectTextOutput : fid::GameTextOutput);
  Start(outputMode, pan, speaker ? speaker->GetCharacterObject() : TPelObjRef());

  mSuspended = false;
  mActiveText.SetBool(fid::TextBackground, background, kNotify);
  mActiveText.SetInt(fid::TextAlignment, alignment, kNotify);
  mSpeaker = speaker;
  if (speaker) {
    mActiveText.SetLink(fid::TextOwner, speaker->GetCharacterObject(), true);
  } else if (owner.IsEmpty()) {
    mActiveText.ClearLink(fid::TextOwner, true);
  } else {
    mActiveText.SetLink(fid::TextOwner, owner, true);
  }
  // A text that is not active after Start gets neither the started hook nor a talk animation,
  // though its fields and speaker are set.
  if (!mActiveText.GetBool(fid::TextActive)) return;
  CallTextStartedHook(mActiveText);
  if (!speaker) return;
  const bool skeleton = speaker->HasSkeletonAnimation();
  // A background text does not interrupt a busy speaker. A foreground text stops the walk first,
  // and a skeleton animation lets the talk start without stopping it.
  if (background && IsSpeakerBusy(*speaker) && !skeleton) return;
  if (!skeleton) speaker->StopWalking();
  speaker->StartTalkAnimation(mLipSyncKeys, mSpeechSoundId);
}

// Only the handle is exchanged before Init runs again; the list entry and the render entity stay
// as they are.
void TGText::Reinit(const TPelObjRef& activeText, TTextSpeaker* speaker, const TPelObjRef& owner,
                    int32_t alignment, const TPelObjRef& font, const TPoint* position, bool background) {
  mActiveText = activeText;
  Init(speaker, owner, alignment, font, position, background);
}

// Maps the speaker's place in the view to -100 (left edge) through 100 (right edge), then scales
// it by the pan factor in percent. With a view 800 wide scrolled to 100 and a speaker at x 700, d
// is 600, 600 / 4 - 100 gives 50, and a factor of 50 makes it 25. Speakers outside the view count
// as standing at its edge.
int32_t TGText::ComputeSpeakerPan(const TTextSpeaker& speaker) const {
  const RSceneScroll* scroll = CurrentSceneScroll();
  if (!scroll || scroll->viewWidth <= 0) return 0;
  const int32_t factor = GameInt(fid::SpeakerSoundPanFactor);
  const int32_t left = static_cast<int32_t>(scroll->scrollX);
  const int32_t width = scroll->viewWidth;
  const int32_t d = std::clamp(speaker.GetPosition().x - left, 0, width);
  const int32_t centred = static_cast<int32_t>(d / static_cast<float>(width / 200.0) - 100.0);
  return static_cast<int32_t>(centred * (factor / 100.0));
}

// The base class moves to the part first, then the run time's hooks see it, and last the Lua hook
// may replace its text. The line layout follows them so that it wraps the final wording.
void TGText::NextPart() {
  TSText::NextPart();
  mPositionComputed = false;
  if (mActiveText.IsEmpty()) return;
  ScriptRuntime().RunTextTextHooks(mActiveText);
  TArgVariant result;
  result.Reset(TArgVariant::kString);
  if (CallValueHook(TextHooks().text, "TextTextHook", mActiveText, result)) {
    mActiveText.SetString(fid::TextCurrentText, result.GetString(), kNotify);
  }
  // An empty part keeps the earlier lines, but Render returns on the empty text before it uses
  // them.
  if (!mActiveText.GetString(fid::TextCurrentText).empty()) LayoutLines();
}

// Both lists are emptied before the font check, so they stay in step, one width for each line,
// even without fonts.
void TGText::LayoutLines() {
  mLines.clear();
  mLineWidths.clear();
  TFontManager* fonts = SelectTextFont(mActiveText);
  if (!fonts) return;
  fonts->WrapText(WithLineBreaks(mActiveText.GetString(fid::TextCurrentText)), mLines);
  for (const std::u16string& line : mLines) mLineWidths.push_back(fonts->MeasureText(line).width);
}

void TGText::UpdatePosition() {
  TArgVariant placed;
  placed.Reset(TArgVariant::kBool);
  // When the script answers true it has placed the text itself. mPositionComputed then stays
  // false, so the hook is asked again at the next drawing.
  if (CallValueHook(TextHooks().position, "TextPositionHook", mActiveText, placed) && placed.GetBool()) return;
  // A text without a speaker keeps the TextPosition it has.
  if (!mSpeaker || !GetServices().sceneShell) return;  // no game control
  mPositionComputed = true;
  const TRect box = mSpeaker->GetBoundingRect();
  TFontManager* fonts = SelectTextFont(mActiveText);
  const TSize size = fonts ? fonts->MeasureLines(mLines) : TSize();
  const int32_t w = size.width;
  const int32_t h = size.height;
  int32_t x = 0;
  int32_t y = 0;
  const RSceneScroll* scroll = CurrentSceneScroll();
  TRect area;
  if (scroll) {
    // A background text may use the whole scene, any other text only the part in view.
    area = mActiveText.GetBool(fid::TextBackground)
               ? TRect(0, 0, scroll->sceneWidth, scroll->sceneHeight)
               : TRect(static_cast<int32_t>(scroll->scrollX), static_cast<int32_t>(scroll->scrollY),
                       scroll->viewWidth, scroll->viewHeight);
  }
  // Above the speaker when the block fits below y 0 of the scene. A box at (300, 200) 50 wide and
  // a block of 120 by 40 give x = 300 + 25 - 60 = 265 and y = 160; the visible area is applied
  // only further down.
  if (box.y - h >= 0) {
    x = box.x + (box.width >> 1) - (w >> 1);
    y = box.y - h;
  } else {
    // Beside the speaker, on the side with more room; a tie goes right.
    y = box.y;
    x = box.x - area.x > area.GetRight() - box.GetRight() ? box.x - w : box.GetRight();
  }
  if (scroll) {
    // The right and bottom edges first, so that a block larger than the
    // area starts at its left and top edges; the letters' outline reaching
    // past the block stays inside as well.
    const int32_t outline = TextInkOverhang(fonts, mLines);
    // With a right edge of 800, x 700, width 120 and outline 3, the sum 822 is too far, so x
    // becomes 677.
    if (x + w - 1 + outline > area.GetRight()) x = area.GetRight() - w - outline;
    if (x - outline < area.x) x = area.x + outline;
    if (y + h - 1 > area.GetBottom()) y = area.GetBottom() - h;
    if (y < area.y) y = area.y;
  }
  // The stored point is the middle of the block's top edge, not its left corner: x 265 with width
  // 120 is kept as 325.
  mActiveText.SetPoint(fid::TextPosition, TPoint(x + w / 2, y), ENotifyMode::Never);
}

void TGText::Render(const TMatrix3& transform, float alpha) {
  if (mSuspended || mActiveText.IsEmpty()) return;
  TFontManager* fonts = SelectTextFont(mActiveText);
  if (WithLineBreaks(mActiveText.GetString(fid::TextCurrentText)).empty()) return;
  if (mSpeaker) {
    const TPelObjRef scene = mSpeaker->GetCharacterObject().GetLinkedObject(fid::CharacterScene);
    TPellucine* database = mActiveText.GetDatabase();
    // Spoken text shows only while the character's scene is the game's current one.
    if (!database || scene != database->GetGame().GetLinkedObject(fid::GameCurrentScene)) return;
  }
  // A busy speaker may move, so its text is placed anew at each drawing; for a standing one the
  // position holds until the next part. Without a speaker the call serves only the position hook.
  if (!mSpeaker || IsSpeakerBusy(*mSpeaker) || !mPositionComputed) UpdatePosition();
  if (mSpeaker) {
    ERegistry& registry = GetRegistry();
    const TEntity entity = mSpeaker->GetEntity();
    // The speaker's own alpha replaces the one passed in; the two are not multiplied.
    if (entity != kNoEntity && registry.Has<RColor>(entity)) alpha = registry.Get<RColor>(entity).a;
  }
  const TPoint position = *mActiveText.GetPoint(fid::TextPosition);
  const int32_t alignment = mActiveText.GetInt(fid::TextAlignment);
  bool handled = ScriptRuntime().RunTextRenderHooks(mActiveText, mLines, mLineWidths, position, alignment, alpha);
  if (!TextHooks().render.empty()) {
    DeveloperTools().SetActiveHookName("TextRenderHook");
    bool answer = false;
    // A successful Lua call has the last word: its answer overrides that of the run time's hooks,
    // in both directions. A failed call leaves theirs in force.
    if (LuaHost().CallTextRenderHook(ToUtf8(TextHooks().render), mActiveText, mLines, mLineWidths, position,
                                     alignment, alpha, answer)) {
      handled = answer;
    }
  }
  if (!handled && fonts) {
    fonts->DrawLines(transform, mLines, mLineWidths, alignment, position, alpha, !mPositionSetByScript);
  }
}

// Can be called repeatedly, since the pointer is cleared. The owner link goes only when there was
// a speaker, so a text owned by another object keeps its owner.
void TGText::ReleaseSpeaker() {
  if (!mSpeaker) return;
  mSpeaker->StopTalkAnimation();
  mSpeaker = nullptr;
  mActiveText.ClearLink(fid::TextOwner, true);
}

// The hook comes first, while the owner link and the speaker are still in place. Unlike the
// destructor, this keeps the list entry and the database object.
void TGText::Stop() {
  if (mActiveText.GetBool(fid::TextActive)) CallTextStoppedHook(mActiveText);
  TSText::Stop();
  ReleaseSpeaker();
  RemoveRenderComponent();
}

void TGText::ClearRenderEntity(TEntity entity) {
  if (mRenderEntity == entity) mRenderEntity = kNoEntity;
}

void TGText::RemoveRenderComponent() {
  if (mRenderEntity != kNoEntity) {
    ERegistry& registry = GetRegistry();
    const TEntity entity = mRenderEntity;
    // The entity may by now carry the component of another text, which must stay.
    if (registry.Has<RText>(entity) && registry.Get<RText>(entity).text == this) registry.Remove<RText>(entity);
  }
  mRenderEntity = kNoEntity;
}

void TGText::Resume() {
  // A busy speaker is left alone, but the text is resumed all the same.
  if (mSpeaker && !IsSpeakerBusy(*mSpeaker)) mSpeaker->StartTalkAnimation(mLipSyncKeys, mSpeechSoundId);
  mSuspended = false;
}

// RestoreFromSavegame reads the part's clock back from this field.
void TGText::PrepareForSave() { mActiveText.SetInt(fid::TextTimeElapsed, mPartClock, kNotify); }

// Rebuilds the members from the database fields, without Start or the started hook. The speaker is
// looked up again through the owner link, a negative elapsed time counts as 0, and the lines are
// wrapped anew from the stored text.
void TGText::RestoreFromSavegame() {
  mPositionComputed = false;
  mSuspended = false;
  mPartClock = std::max(0, mActiveText.GetInt(fid::TextTimeElapsed));
  const TPelObjRef owner = mActiveText.GetLinkedObject(fid::TextOwner);
  mSpeaker = !owner.IsEmpty() && owner.GetIdLink().tableIndex == eCharacters
                 ? SceneShell().FindCharacterOrCurrent(owner)
                 : nullptr;
  LayoutLines();
}

// ---- THText ----

THText::THText(const TPelObjRef& activeText, const TPelObjRef& text, TTextSpeaker* speaker, const TPelObjRef& owner,
               int32_t alignment, const TPelObjRef& font, const TPoint* position, bool background,
               bool speechAllowed)
    : TGText(activeText, text, speaker, owner, alignment, font, position, background, speechAllowed) {
  // Attached once the base constructor is done, so field changes made during Init are not reported
  // to this object.
  mActiveText.AttachScriptObject(this, false);
}

THText::THText(const TPelObjRef& activeText, const TPelObjRef& text) : TGText(activeText, text) {
  mActiveText.AttachScriptObject(this, false);
}

// Runs before ~TGText, which still changes and deletes the database object; by then that object
// must no longer refer to this one.
THText::~THText() { mActiveText.DetachScriptObject(this); }

void THText::OnFieldChanged(int32_t fieldId, TPellucineObject*) {
  if (fieldId == fid::TextPosition) mPositionSetByScript = true;
}

// ---- menus and scenes ----

void SuspendAllTexts() {
  for (TGText* text : RunningTextList().texts) text->Suspend();
}

void ResumeAllTexts() {
  // Walks a copy, so that a change to the list during the calls does not invalidate the iteration.
  const std::vector<TGText*> texts = RunningTextList().texts;
  for (TGText* text : texts) {
    if (text->IsSuspended()) text->Resume();
  }
}

// Only standing speakers whose character is in `scene` start talking again, with the keys and
// sound of their current text; whether the text is suspended is not asked.
void RestartTalkAnimationsOnScene(const TPelObjRef& scene) {
  const std::vector<TGText*> texts = RunningTextList().texts;
  for (TGText* text : texts) {
    TTextSpeaker* speaker = text->GetCharacter();
    if (!speaker || IsSpeakerBusy(*speaker)) continue;
    if (speaker->GetCharacterObject().GetLinkedObject(fid::CharacterScene) != scene) continue;
    speaker->StartTalkAnimation(text->GetLipSyncKeys(), text->GetSpeechSoundId());
  }
}
