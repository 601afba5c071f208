// The game's running texts as the game control keeps them: the current
// speech text (its ActiveText is the game's GameCurrentText), the background
// texts and the object captions. The game control owns one TRunningTexts and
// forwards its text operations to it (ShowSpeechText, AddBackgroundText,
// AddObjectText, StopText, SkipText, the per-frame Update and DrawTexts);
// it is the one store of them: the savegame writes and rebuilds these lists,
// and nothing else keeps a text list beside them.
//
// Ownership: the lists own their texts (THText, scene/text/RunningText.h);
// a text is deleted once it has ended (its destructor deletes its ActiveText
// object). Captions are drawn and advanced by the scene passes through the
// RText of their owner's entity, not here; their entity is given by the
// caller, which finds it. Speakers are borrowed from the character runtime.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"
#include "scene/registry/Pool.h"

class TGText;
class TPellucine;
class TTextSpeaker;
struct TMatrix3;

// The entity shows the text through its RText (a text shown there before
// forgets that entity), and takes part in the render pass; the text records
// the entity. A text shown by another entity until now leaves it first.
void AttachTextToEntity(TEntity entity, TGText& text);

class TRunningTexts {
 public:
  explicit TRunningTexts(TPellucine& database);
  ~TRunningTexts();
  TRunningTexts(const TRunningTexts&) = delete;
  TRunningTexts& operator=(const TRunningTexts&) = delete;

  // Ends a background text of the same speaker and the current text, then
  // starts the text as the current speech text; one that ends at once is
  // deleted and the answer is null.
  TGText* ShowSpeechText(const TPelObjRef& text, TTextSpeaker* speaker, int32_t alignment, const TPelObjRef& font,
                         TPoint position);
  // Nothing (null) while the speaker speaks already.
  TGText* AddBackgroundText(const TPelObjRef& text, TTextSpeaker* speaker, int32_t alignment,
                            const TPelObjRef& font, TPoint position);
  // The owner's caption (replacing its earlier one), without speaker and
  // speech, at `offset`; `entity` (kNoEntity for none) shows it through an
  // RText.
  TGText* AddObjectText(const TPelObjRef& text, const TPelObjRef& owner, int32_t alignment, const TPelObjRef& font,
                        TPoint offset, TEntity entity);
  // Deletes the first caption of the owner.
  void RemoveObjectText(const TPelObjRef& owner);
  // Stops the running texts of the Text: the background ones are deleted,
  // the current one ends.
  void StopText(const TPelObjRef& text);
  // The first background text of that ActiveText object is stopped and
  // deleted; the current text goes too when it is that ActiveText's.
  void StopActiveText(const TPelObjRef& activeText);
  // A text of a loaded savegame (its ActiveText names the Text in
  // TextSavedObject) takes up its saved state and joins its list: the
  // current text when `current` (and none is current yet), else the
  // captions when its TextOwner is set and no character (a speech text's
  // owner is its speaker), else the background texts. Null (logged) for an
  // ActiveText without a Text or one that names another kind of object.
  TGText* RestoreText(const TPelObjRef& activeText, bool current);
  // Skips a part of the current speech text (while the cursor is hidden only
  // when the game always allows it); deletes it when it has ended.
  void SkipText();
  // The per-frame step of the background texts and the current text.
  void Update(int32_t dt);
  // Deletes the ended background texts, then draws the background texts and
  // the current one; keep-on-screen holds for a text without speaker and for
  // a speaker with a text matrix (CharacterMatrixId), as before afterwards.
  void DrawTexts(const TMatrix3& transform);

  // The current speech text shows the Text and runs.
  bool IsTextActive(const TPelObjRef& text) const;
  // The current speech text (while it runs) or a background text is the
  // character's.
  bool IsCharacterSpeaking(const TPelObjRef& character) const;
  TGText* GetCurrentText() const { return mCurrent.get(); }
  const std::vector<std::unique_ptr<TGText>>& GetBackgroundTexts() const { return mBackground; }
  const std::vector<std::unique_ptr<TGText>>& GetObjectTexts() const { return mObjectTexts; }
  // Deletes the current text and clears GameCurrentText (nothing without
  // one).
  void DeleteCurrentText();
  // Deletes every text: the background texts and the captions, then the
  // current one.
  void Clear();

 private:
  std::unique_ptr<TGText> NewText(const TPelObjRef& text, TTextSpeaker* speaker, const TPelObjRef& owner,
                                  int32_t alignment, const TPelObjRef& font, TPoint position, bool background,
                                  bool speechAllowed);

  TPellucine& mDatabase;
  std::unique_ptr<TGText> mCurrent;
  std::vector<std::unique_ptr<TGText>> mBackground;
  std::vector<std::unique_ptr<TGText>> mObjectTexts;
};
