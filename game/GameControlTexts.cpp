// The game control's running texts: speech, background and object texts
// (captions) in the one store, TRunningTexts, and the captions shown again
// by their owners' entities after a scene's activation.
#include "game/GameControl.h"
#include "database/FieldIds.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "scene/object/Object.h"
#include "scene/text/RunningText.h"
#include "scene/text/RunningTexts.h"

namespace {

// The run-time character's speaker; none for an empty handle or a
// character without one.
TTextSpeaker* SpeakerOf(const TGameControl& control, const TPelObjRef& character) {
  if (character.IsEmpty()) return nullptr;
  // Looks for exactly this character and does not fall back to the current one, so a text of an
  // unknown character runs without a speaker instead of under the wrong one.
  TShellCharacter* runtime = control.FindCharacter(character);
  return runtime ? runtime->GetSpeaker() : nullptr;
}

// Translates between two ways of saying none: -1 becomes kNoEntity, while 7 stays 7. A bare cast
// would turn -1 into something that looks like an entity.
TEntity AsEntity(int32_t entity) { return entity < 0 ? kNoEntity : static_cast<TEntity>(entity); }

}  // namespace

void TGameControl::ShowSpeechText(const TPelObjRef& text, const TPelObjRef& character, int32_t alignment,
                                  const TPelObjRef& font, TPoint position) {
  mRunningTexts->ShowSpeechText(text, SpeakerOf(*this, character), alignment, font, position);
}

void TGameControl::ShowBackgroundText(const TPelObjRef& text, const TPelObjRef& character, int32_t alignment,
                                      const TPelObjRef& font, TPoint position) {
  mRunningTexts->AddBackgroundText(text, SpeakerOf(*this, character), alignment, font, position);
}

void TGameControl::AddObjectText(const TPelObjRef& text, const TPelObjRef& owner, int32_t alignment,
                                 const TPelObjRef& font, TPoint offset) {
  int32_t entity = FindEntity(owner);
  if (entity < 0) {
    // An object still being built is not found by FindEntity yet. When it adds its own caption,
    // its entity is taken from the object under construction, provided that this is the owner.
    if (const TObject* building = ConstructingObject(); building && building->GetObject() == owner)
      entity = static_cast<int32_t>(building->entity);
  }
  mRunningTexts->AddObjectText(text, owner, alignment, font, offset, AsEntity(entity));
}

// The leading :: is needed: without it the name would find this method again instead of the free
// function.
void TGameControl::AttachTextToEntity(int32_t entity, TGText& text) { ::AttachTextToEntity(AsEntity(entity), text); }

void TGameControl::SkipText() { mRunningTexts->SkipText(); }

TGText* TGameControl::GetCurrentText() const { return mRunningTexts->GetCurrentText(); }

void TGameControl::DeleteCurrentText() { mRunningTexts->DeleteCurrentText(); }

void TGameControl::RemoveObjectTextOf(const TPelObjRef& owner) { mRunningTexts->RemoveObjectText(owner); }

void TGameControl::StopTextOf(const TPelObjRef& activeText) { mRunningTexts->StopActiveText(activeText); }

void TGameControl::DeleteAllTexts() { mRunningTexts->Clear(); }

// Without a given scene the current one is used; with neither, nothing happens.
void TGameControl::ReattachObjectText(const TGScene* scene) {
  if (!scene) scene = GetCurrentScene();
  if (!scene) return;
  for (const std::unique_ptr<TGText>& text : mRunningTexts->GetObjectTexts()) {
    const TPelObjRef owner = text->GetTextObject().GetLinkedObject(fid::TextOwner);
    // The scene looks its objects up by entity, so owners from other tables are passed over.
    if (owner.IsEmpty() || owner.GetIdLink().tableIndex != eObjects) continue;
    const int32_t entity = scene->FindObjectEntity(owner);
    // The owner belongs to another scene or has no entity at the moment.
    if (entity < 0) continue;
    AttachTextToEntity(entity, *text);
    return;
  }
}

// Visits the current text first, then the background texts, then the captions. The loops run over
// the store's own lists, so the visitor must not add or delete texts.
void TGameControl::ForEachRunningText(const std::function<void(TGText&)>& visit) const {
  if (TGText* current = mRunningTexts->GetCurrentText()) visit(*current);
  for (const std::unique_ptr<TGText>& text : mRunningTexts->GetBackgroundTexts()) visit(*text);
  for (const std::unique_ptr<TGText>& text : mRunningTexts->GetObjectTexts()) visit(*text);
}

// Rebuilds the running texts from the loaded ActiveText objects. The old texts go first, so none
// of them runs on beside the restored ones.
void TGameControl::RestoreTexts() {
  // The loaded GameCurrentText names the text to take up again: read before
  // the texts still running go (deleting the current one clears the field).
  const TPelObjRef current = GetGameObject().GetLinkedObject(fid::GameCurrentText);
  DeleteAllTexts();
  TTable* table = nullptr;
  if (!mGame->GetTable(eActiveTexts, table) || !table) return;
  TPellucineObjectList objects;
  table->GetAllObjects(objects, false);
  for (size_t i = 0; i < objects.Size(); ++i) {
    const TPelObjRef active = TPelObjRef::FromPointer(objects.At(i));
    // Only the object named by the loaded link is restored as the current text.
    TGText* restored = mRunningTexts->RestoreText(active, active == current);
    const auto& captions = mRunningTexts->GetObjectTexts();
    // RestoreText does not say which kind of text it made. A new caption is the last of the object
    // texts, so if the last one is a different text, this is speech or a background text and needs
    // no entity.
    if (!restored || captions.empty() || captions.back().get() != restored) continue;
    // An owner without an entity gives -1, which AttachTextToEntity turns into kNoEntity.
    AttachTextToEntity(FindEntity(active.GetLinkedObject(fid::TextOwner)), *restored);
  }
  // The link stands for a text that runs, or for none.
  if (!mRunningTexts->GetCurrentText()) GetGameObject().ClearLink(fid::GameCurrentText, true);
}
