// A text while it is on screen: TGText on top of TSText (scene/text/SText.h)
// ties the text to its speaker or owner, chooses its font and output mode,
// places it over the speaking character inside the visible area, wraps it
// into lines, starts and stops the speaker's talk animation, calls the five
// text hooks and the script language's hook lists, draws the text, and
// carries it across menus and savegames. THText adds the reaction to script
// writes of TextPosition.
//
// The running-text list (RunningTextList, one per process) names every text
// built by the full constructor, in construction order, without owning it;
// texts rebuilt from a savegame are not in it. The five hook names are
// process-wide too (TextHooks), empty at start: an empty name is not called.
//
// Ownership: whoever made a running text owns it (the game control's text
// lists, TRunningTexts in scene/text/RunningTexts.h); it deletes its
// ActiveText object from the database when it is destroyed. The speaker
// (TTextSpeaker, scene/text/TextSpeaker.h) is borrowed. An entity that shows a
// caption holds an RText pointing to the text; the text removes that record
// when it stops.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "database/EventHandler.h"
#include "database/ObjRef.h"
#include "foundation/Geometry.h"
#include "scene/registry/Components.h"
#include "scene/text/SText.h"
#include "scene/text/TextSpeaker.h"

struct TMatrix3;

// The script function names of the text hooks.
struct TTextHookNames {
  std::u16string started;   // TextStartedHook ("textStarted")
  std::u16string stopped;   // TextStoppedHook ("textStopped")
  std::u16string position;  // TextPositionHook ("setTextPosition")
  std::u16string render;    // TextRenderHook ("textRender")
  std::u16string text;      // TextTextHook ("textText")
};
TTextHookNames& TextHooks();
void SetTextStartedHook(const std::u16string& name);
void SetTextStoppedHook(const std::u16string& name);
void SetTextPositionHook(const std::u16string& name);
void SetTextRenderHook(const std::u16string& name);
void SetTextTextHook(const std::u16string& name);
std::u16string GetTextStartedHook();
std::u16string GetTextStoppedHook();
// The named hook with the ActiveText, when its name is set.
void CallTextStartedHook(const TPelObjRef& activeText);
void CallTextStoppedHook(const TPelObjRef& activeText);

class TFontManager;

// How far the drawn letters of the lines, their outline included, reach
// past the block the current font of `fonts` measures for them (which
// counts advances only), on either side: what a text kept inside the screen
// keeps free at the edges. 0 for a bitmap font or without fonts.
int32_t TextInkOverhang(const TFontManager* fonts, std::span<const std::u16string> lines);

class TGText;
struct TRunningTextList {
  std::vector<TGText*> texts;
};
TRunningTextList& RunningTextList();

class TGText : public TSText, public TRenderedText {
 public:
  // Starts the text at once (TGText::Init) and enters it in the running-text
  // list. `position` (may be null) places a text without speaker.
  TGText(const TPelObjRef& activeText, const TPelObjRef& text, TTextSpeaker* speaker, const TPelObjRef& owner,
         int32_t alignment, const TPelObjRef& font, const TPoint* position, bool background, bool speechAllowed);
  // A text read back from a savegame: the caller continues with
  // RestoreFromSavegame. Not in the running-text list.
  TGText(const TPelObjRef& activeText, const TPelObjRef& text);
  ~TGText() override;

  void Init(TTextSpeaker* speaker, const TPelObjRef& owner, int32_t alignment, const TPelObjRef& font,
            const TPoint* position, bool background);
  // Takes a new ActiveText and runs Init again.
  void Reinit(const TPelObjRef& activeText, TTextSpeaker* speaker, const TPelObjRef& owner, int32_t alignment,
              const TPelObjRef& font, const TPoint* position, bool background);

  void Stop() override;
  void NextPart() override;
  void Update(int32_t ms) override { TSText::Update(ms); }
  // Draws the lines at TextPosition (nothing while suspended, for an empty
  // part, or while the speaker is on another scene).
  void Render(const TMatrix3& transform, float alpha) override;
  // Places the text beside its speaker, kept inside the visible area.
  void UpdatePosition();
  // Wraps and measures the current part with the text font.
  void LayoutLines();
  TTextSpeaker* GetCharacter() const { return mSpeaker; }
  // The pan of the speech: -SpeakerSoundPanFactor at the view's left edge,
  // 0 in the middle, +factor at the right edge.
  int32_t ComputeSpeakerPan(const TTextSpeaker& speaker) const;

  void PrepareForSave();
  void RestoreFromSavegame();

  void SetRenderEntity(TEntity entity) { mRenderEntity = entity; }
  void ClearRenderEntity(TEntity entity) override;
  // Removes the RText of the render entity when it shows this text.
  void RemoveRenderComponent();
  TEntity GetRenderEntity() const { return mRenderEntity; }

  void Suspend() { mSuspended = true; }
  // Ends the suspension; a speaker that is not busy talks again.
  void Resume();

  const std::vector<std::u16string>& GetLines() const { return mLines; }
  const std::vector<int32_t>& GetLineWidths() const { return mLineWidths; }
  bool IsPositionSetByScript() const { return mPositionSetByScript; }
  bool IsPositionComputed() const { return mPositionComputed; }

 protected:
  bool mPositionSetByScript = false;

 private:
  // The speaker's part of stopping: its talk animation ends, the text
  // forgets it and TextOwner is cleared.
  void ReleaseSpeaker();

  std::vector<std::u16string> mLines;
  std::vector<int32_t> mLineWidths;
  bool mPositionComputed = false;
  TTextSpeaker* mSpeaker = nullptr;
  TEntity mRenderEntity = kNoEntity;
  bool mListed = false;
};

class THText final : public TGText, public TEventHandlerInterface {
 public:
  THText(const TPelObjRef& activeText, const TPelObjRef& text, TTextSpeaker* speaker, const TPelObjRef& owner,
         int32_t alignment, const TPelObjRef& font, const TPoint* position, bool background, bool speechAllowed);
  THText(const TPelObjRef& activeText, const TPelObjRef& text);
  ~THText() override;

  // A write of TextPosition by anyone but the text: the script placed it,
  // the drawing no longer pulls it back onto the screen.
  void OnFieldChanged(int32_t fieldId, TPellucineObject* object) override;
};

// A speaker is busy while its CharacterState is not standing.
bool IsSpeakerBusy(const TTextSpeaker& speaker);

// Menus and scene changes: every listed text stands still (suspended) / goes
// on, its idle speaker talking again; the idle speakers of texts on `scene`
// start their talk animations again.
void SuspendAllTexts();
void ResumeAllTexts();
void RestartTalkAnimationsOnScene(const TPelObjRef& scene);
