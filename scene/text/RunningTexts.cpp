/*
 * Keeps the current speech text, the background texts and the captions, and creates, replaces,
 * advances, draws and deletes them. NewText pairs an ActiveText object from the database with a
 * THText, whose TextActive field then tells whether it still runs. A text can end inside its
 * constructor, in Update or in Skip, so the callers test that field afterwards. An ended current
 * text is deleted right after the step that ended it, while an ended background text stays in its
 * list until DrawTexts sweeps it out.
 */
#include "scene/text/RunningTexts.h"

#include <algorithm>

#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/TableIndex.h"
#include "foundation/Log.h"
#include "media/fonts/CFont.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "scene/text/RunningText.h"

namespace {

bool IsRunning(const TGText& text) { return text.GetTextObject().GetBool(fid::TextActive); }

// Deletes the first text `match` picks, stopped first.
template <typename Match>
void StopAndEraseFirst(std::vector<std::unique_ptr<TGText>>& texts, Match match) {
  for (auto it = texts.begin(); it != texts.end(); ++it) {
    if (!match(**it)) continue;
    // The text leaves the list before Stop runs, so a search of the list made during Stop no
    // longer finds it. The local pointer keeps it alive until the return, which destroys it.
    std::unique_ptr<TGText> text = std::move(*it);
    texts.erase(it);
    text->Stop();
    return;
  }
}

// Deletes the texts `match` picks, each stopped first.
template <typename Match>
void StopAndErase(std::vector<std::unique_ptr<TGText>>& texts, Match match) {
  for (auto it = texts.begin(); it != texts.end();) {
    if (match(**it)) {
      std::unique_ptr<TGText> text = std::move(*it);
      // Erasing already yields the element after the removed one, so the iterator is advanced only
      // for a text that stays.
      it = texts.erase(it);
      text->Stop();
    } else {
      ++it;
    }
  }
}

}  // namespace

// Without an entity nothing changes, and a text shown elsewhere stays there. The RText holds a
// plain pointer, so the text must live until that record is removed or replaced.
void AttachTextToEntity(TEntity entity, TGText& text) {
  if (entity == kNoEntity) return;
  if (text.GetRenderEntity() != entity) text.RemoveRenderComponent();
  ERegistry& registry = GetRegistry();
  if (registry.Has<RText>(entity)) {
    // The text shown here before must forget the entity, or it would go on naming one whose RText
    // belongs to another text.
    if (TRenderedText* replaced = registry.Get<RText>(entity).text; replaced && replaced != &text)
      replaced->ClearRenderEntity(entity);
  }
  registry.Emplace<RText>(entity, RText{&text});
  if (!registry.Has<ERenderable>(entity)) registry.Emplace<ERenderable>(entity);
  text.SetRenderEntity(entity);
}

TRunningTexts::TRunningTexts(TPellucine& database) : mDatabase(database) {}

// Clear reaches the game object through the database reference, so the database has to outlive
// this object.
TRunningTexts::~TRunningTexts() { Clear(); }

void TRunningTexts::Clear() {
  mBackground.clear();
  mObjectTexts.clear();
  DeleteCurrentText();
}

void TRunningTexts::DeleteCurrentText() {
  if (!mCurrent) return;
  // The link goes first, so GameCurrentText never names an ActiveText object that the text's
  // destructor is deleting.
  mDatabase.GetGame().ClearLink(fid::GameCurrentText, true);
  mCurrent.reset();
}

// With a speaker, the speaker's character object becomes the owner and `owner` is ignored. The
// constructor starts the text at once, so the result may already have ended. Null means that the
// database gave no ActiveText object.
std::unique_ptr<TGText> TRunningTexts::NewText(const TPelObjRef& text, TTextSpeaker* speaker, const TPelObjRef& owner,
                                               int32_t alignment, const TPelObjRef& font, TPoint position,
                                               bool background, bool speechAllowed) {
  const TPelObjRef active = mDatabase.CreateActiveObject(eActiveTexts, text);
  if (active.IsEmpty()) return nullptr;
  return std::make_unique<THText>(active, text, speaker, speaker ? speaker->GetCharacterObject() : owner, alignment,
                                  font, &position, background, speechAllowed);
}

TGText* TRunningTexts::ShowSpeechText(const TPelObjRef& text, TTextSpeaker* speaker, int32_t alignment,
                                      const TPelObjRef& font, TPoint position) {
  if (speaker) {
    const TPelObjRef character = speaker->GetCharacterObject();
    StopAndEraseFirst(mBackground, [&](const TGText& t) { return t.IsSpokenBy(character); });
  }
  // The old text stops while GameCurrentText still names it; only then are the link and the text
  // removed, and the new one is started with no current text in place.
  if (mCurrent) mCurrent->Stop();
  DeleteCurrentText();
  std::unique_ptr<TGText> created = NewText(text, speaker, TPelObjRef(), alignment, font, position, false, true);
  // A text that ended while being constructed is dropped here, before the link is written, so
  // GameCurrentText stays cleared.
  if (!created || !IsRunning(*created)) return nullptr;
  mDatabase.GetGame().SetLink(fid::GameCurrentText, created->GetTextObject(), true);
  mCurrent = std::move(created);
  return mCurrent.get();
}

TGText* TRunningTexts::AddBackgroundText(const TPelObjRef& text, TTextSpeaker* speaker, int32_t alignment,
                                         const TPelObjRef& font, TPoint position) {
  if (speaker && IsCharacterSpeaking(speaker->GetCharacterObject())) return nullptr;
  std::unique_ptr<TGText> created = NewText(text, speaker, TPelObjRef(), alignment, font, position, true, true);
  if (!created || !IsRunning(*created)) return nullptr;
  mBackground.push_back(std::move(created));
  return mBackground.back().get();
}

TGText* TRunningTexts::AddObjectText(const TPelObjRef& text, const TPelObjRef& owner, int32_t alignment,
                                     const TPelObjRef& font, TPoint offset, TEntity entity) {
  RemoveObjectText(owner);
  // Speech is not allowed for a caption, so TSText::NextPart gives its last part a wait of -1 and
  // no timer ends it. It stays until it is replaced, removed or cleared, and unlike the other two
  // kinds it is not tested for having ended.
  std::unique_ptr<TGText> created = NewText(text, nullptr, owner, alignment, font, offset, true, false);
  if (!created) return nullptr;
  // The RText may point to the text before the list owns it, because moving the unique_ptr does
  // not move the text itself.
  AttachTextToEntity(entity, *created);
  mObjectTexts.push_back(std::move(created));
  return mObjectTexts.back().get();
}

void TRunningTexts::RemoveObjectText(const TPelObjRef& owner) {
  StopAndEraseFirst(mObjectTexts, [&](const TGText& t) { return t.IsSpokenBy(owner); });
}

void TRunningTexts::StopText(const TPelObjRef& text) {
  StopAndErase(mBackground, [&](const TGText& t) { return t.GetText() == text; });
  if (mCurrent && mCurrent->GetText() == text) {
    mCurrent->Stop();
    DeleteCurrentText();
  }
}

void TRunningTexts::StopActiveText(const TPelObjRef& activeText) {
  if (activeText.IsEmpty()) return;
  StopAndEraseFirst(mBackground, [&](const TGText& t) { return t.GetTextObject() == activeText; });
  if (mCurrent && mCurrent->GetTextObject() == activeText) DeleteCurrentText();
}

TGText* TRunningTexts::RestoreText(const TPelObjRef& activeText, bool current) {
  const TPelObjRef text = activeText.GetLinkedObject(fid::TextSavedObject);
  if (text.IsEmpty()) return nullptr;
  if (text.GetIdLink().tableIndex != eTexts) {
    // Savegame data from outside may link anything.
    PEL_LOG_WARNING(u"Running text (id: %d) of the savegame names no text (table %d, id: %d); it is left out.",
                    activeText.GetIdLink().objectId, text.GetIdLink().tableIndex, text.GetIdLink().objectId);
    return nullptr;
  }
  auto restored = std::make_unique<THText>(activeText, text);
  restored->RestoreFromSavegame();
  // When a current text exists already, `restored` has not been moved from and goes on to one of
  // the lists below. GameCurrentText is not written here, unlike in ShowSpeechText.
  if (current && !mCurrent) {
    mCurrent = std::move(restored);
    return mCurrent.get();
  }
  // A speech text names its speaking character as TextOwner: only another
  // owner makes a caption.
  const TPelObjRef owner = activeText.GetLinkedObject(fid::TextOwner);
  const bool caption = !owner.IsEmpty() && owner.GetIdLink().tableIndex != eCharacters;
  std::vector<std::unique_ptr<TGText>>& list = caption ? mObjectTexts : mBackground;
  list.push_back(std::move(restored));
  return list.back().get();
}

void TRunningTexts::SkipText() {
  if (!mCurrent || !IsRunning(*mCurrent)) return;
  const TPelObjRef game = mDatabase.GetGame();
  if (game.GetBool(fid::GameHideCursor) && !game.GetBool(fid::GameAlwaysAllowSkipText)) return;
  mCurrent->Skip();
  if (!IsRunning(*mCurrent)) DeleteCurrentText();
}

void TRunningTexts::Update(int32_t dt) {
  // The loop goes by index and reads the size anew on each pass, so a text appended to the list
  // during an update does not invalidate it. Ended texts are skipped, not erased, which keeps the
  // indexes steady.
  for (size_t i = 0; i < mBackground.size(); ++i) {
    if (IsRunning(*mBackground[i])) mBackground[i]->Update(dt);
  }
  if (!mCurrent || !IsRunning(*mCurrent)) return;
  mCurrent->Update(dt);
  if (mCurrent && !IsRunning(*mCurrent)) DeleteCurrentText();
}

void TRunningTexts::DrawTexts(const TMatrix3& transform) {
  StopAndErase(mBackground, [](const TGText& t) { return !IsRunning(t); });
  const bool keepOnScreen = GetKeepTextOnScreen();
  auto draw = [&](TGText& text) {
    const TTextSpeaker* speaker = text.GetCharacter();
    // Keep-on-screen is one shared setting, so it is set anew before each text and put back after
    // the last. A speaker whose CharacterMatrixId is 0 turns it off for that speaker's text alone.
    SetKeepTextOnScreen(!speaker || speaker->GetCharacterObject().GetInt(fid::CharacterMatrixId) != 0);
    text.Render(transform, 1.0f);
  };
  for (const std::unique_ptr<TGText>& text : mBackground) draw(*text);
  if (mCurrent && IsRunning(*mCurrent)) draw(*mCurrent);
  SetKeepTextOnScreen(keepOnScreen);
}

bool TRunningTexts::IsTextActive(const TPelObjRef& text) const {
  return mCurrent && mCurrent->GetText() == text && IsRunning(*mCurrent);
}

bool TRunningTexts::IsCharacterSpeaking(const TPelObjRef& character) const {
  // The current text must also be running, while a background text is matched by its owner alone:
  // TextOwner is cleared when a text releases its speaker, so an ended one no longer matches.
  if (mCurrent && IsRunning(*mCurrent) && mCurrent->IsSpokenBy(character)) return true;
  return std::any_of(mBackground.begin(), mBackground.end(),
                     [&](const std::unique_ptr<TGText>& t) { return t->IsSpokenBy(character); });
}
