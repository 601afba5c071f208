/*
 * Keeps the running game's characters, interfaces, texts, key bindings and delayed script calls,
 * and answers lookups on them. Construction sets up the scene systems, makes the game and only
 * then publishes the control process-wide; destruction releases everything in a fixed order and
 * withdraws it last. Characters are found through an index of list positions, interfaces by
 * walking the displayed ones in order. Settings such as hidden interfaces are read from the Game
 * object on each call, so a change there counts at once.
 */
#include "app/GameControl.h"

#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "database/TableIndex.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "foundation/Services.h"
#include "storage/ComposedFile.h"
#include "storage/Containers.h"

namespace {
// Drops the table index, so an object of another table with the same number would give the same
// key. FindEntity therefore checks the table first.
uint32_t CharacterKey(const TPelObjRef& character) {
  return static_cast<uint32_t>(character.GetIdLink().objectId);
}

// The container layer calls this from whatever thread misses a part file;
// the event reaches the engine-event handler on the next frame.
void PostComposedFileMissing(TComposedFile& container, const char* what) {
  // The argument has the form "path;what"; a null `what` leaves "path;", so the separator is
  // present either way.
  std::string argument = ToUtf8(container.GetPath());
  argument += ';';
  if (what) argument += what;
  QueueEngineEvent("ComposedFileMissing", std::move(argument));
}
}  // namespace

void AddAppServices(TServices& services) {
  services.containerHooks.missing = &PostComposedFileMissing;
  services.loadScreenTarget = [](THGameControl* control) -> TLoadScreenTarget* { return control; };
}

TGameControl::TGameControl() {
  // Points into this very object, so the control must stay at its address.
  mScreenControl = &mSceneControl;
  AppServices().scene->SetUpSceneSystems();
  mGame = std::make_unique<TPellucineGame>();
  // Comes last, so no one finds a half-built control; the game's own constructor cannot reach it
  // this way.
  TProcessWide<TGameControl>::Install(this);
}

TGameControl::~TGameControl() {
  const TAppServices& services = AppServices();
  DeleteLoadingControl();
  mBusy = true;

  // Animations are deleted while the models are still cached.
  services.scene->DeleteRunningAnimations();
  services.models->Clear3DModelCache();
  services.actions->DeleteAllRunningActions();

  // Remembered here because the reset below loses it; the Game object's link is cleared only when
  // there was a text.
  const bool hadCurrentText = mCurrentText != nullptr;
  mBackgroundTexts.clear();
  mObjectTexts.clear();
  mCurrentText.reset();
  if (hadCurrentText) GetGameObject().ClearLink(fid::GameCurrentText, true);

  // These do not own their characters, so they are emptied before the list deletes them.
  mCurrentCharacter = nullptr;
  mScrollCharacter = nullptr;
  mCharacters.clear();
  // The index stores positions in the list and would point at nothing once that is empty.
  mCharacterIndex.Clear();

  mKeyBindings.clear();
  ReleasePartContainers();
  mObjectsUnderCursor.clear();

  // Holds plain pointers to the objects owned by the next list, so it goes first.
  mDisplayedInterfaces.clear();
  mInterfaces.clear();
  services.scene->DeleteActionAreas();

  // The timer and tween entries own script references; give them back.
  for (FunctionTween& entry : mFunctionTweens) services.lua->ReleaseReference(entry.reference);
  // Clearing the lists alone would lose the reference numbers and leave the Lua values held.
  for (DelayedLuaCall& entry : mDelayedLuaCalls) services.lua->ReleaseReference(entry.reference);
  for (DelayedObjectCall& entry : mDelayedObjectCalls) services.scripts->ObjectDecRef(entry.object);
  mFunctionTweens.clear();
  mDelayedLuaCalls.clear();
  mDelayedObjectCalls.clear();

  // Last, so that code run by the steps above can still find the control.
  TProcessWide<TGameControl>::UninstallIf(this);
}

void TGameControl::EngineEventHandler(const std::string&, const std::string&) {}

TPelObjRef TGameControl::GetGameObject() const {
  // The handle is empty until the constructor has made the game.
  return mGame ? TPelObjRef::FromPointer(mGame->GetGameObject()) : TPelObjRef();
}

// ---- characters ----

void TGameControl::AddCharacter(std::unique_ptr<TGCharacter> character) {
  if (!character) return;
  // The size before the push is the new character's position: the first gets 0, the third 2.
  // Removing or reordering single entries would make the index wrong.
  mCharacterIndex.Insert(CharacterKey(character->GetCharacterObject()), static_cast<int32_t>(mCharacters.size()));
  mCharacters.push_back(std::move(character));
}

// The result belongs to the list and is valid until the list is cleared. An empty or unknown
// handle gives null.
TGCharacter* TGameControl::FindCharacter(const TPelObjRef& character) const {
  if (character.IsEmpty()) return nullptr;
  int32_t position = -1;
  if (!mCharacterIndex.Find(CharacterKey(character), position)) return nullptr;
  if (position < 0 || static_cast<size_t>(position) >= mCharacters.size()) return nullptr;
  return mCharacters[static_cast<size_t>(position)].get();
}

// The fallback may itself be null, so callers must check the result.
TGCharacter* TGameControl::GetCharacterOrCurrent(const TPelObjRef& character) const {
  TGCharacter* found = FindCharacter(character);
  return found ? found : mCurrentCharacter;
}

void TGameControl::UpdateCharacters(int32_t dt) {
  const TGScene* scene = GetCurrentScene();
  // Characters stand still in a menu; without any scene they are still updated.
  if (scene && scene->IsMenu()) return;
  for (const std::unique_ptr<TGCharacter>& character : mCharacters) character->Update(dt);
}

// Appends to `out` without clearing it, and keeps duplicates when several characters in the scene
// share a sound.
void TGameControl::CollectWalkingSounds(std::vector<std::u16string>& out) const {
  const TGScene* scene = GetCurrentScene();
  if (!scene) return;
  for (const std::unique_ptr<TGCharacter>& character : mCharacters) {
    const TPelObjRef& object = character->GetCharacterObject();
    if (!(object.GetLinkedObject(fid::CharacterScene) == scene->GetSceneObject())) continue;
    std::u16string sound = object.GetPath(fid::CharacterWalkingSound);
    if (sound.empty()) continue;
    NormalizePath(sound);
    out.push_back(std::move(sound));
  }
}

// ---- interfaces ----

std::vector<THInterface*> TGameControl::GetInterfaces() const {
  // The pointers stay owned by the control; they must not be deleted or kept past its interfaces.
  std::vector<THInterface*> all;
  all.reserve(mInterfaces.size());
  for (const std::unique_ptr<THInterface>& interface : mInterfaces) all.push_back(interface.get());
  return all;
}

THInterface* TGameControl::FindDisplayedInterface(const TPelObjRef& object) const {
  for (THInterface* interface : mDisplayedInterfaces) {
    if (interface->GetInterfaceObject() == object) return interface;
  }
  return nullptr;
}

// Where displayed interfaces overlap, the first in the list wins. The position used is the last
// one stored by the mouse handler, which stores none during a video.
THInterface* TGameControl::GetInterfaceAtMouse() const {
  const TPelObjRef game = GetGameObject();
  if (game.GetBool(fid::GameHideInterfaces)) return nullptr;
  const TGScene* scene = GetCurrentScene();
  if (game.GetBool(fid::GameAutoHideInterfacesInMenu) && scene &&
      scene->GetSceneObject().GetBool(fid::SceneIsMenu)) {
    return nullptr;
  }
  for (THInterface* interface : mDisplayedInterfaces) {
    if (interface->ContainsPoint(mMousePosition)) return interface;
  }
  return nullptr;
}

// Keeps the order of the Game object's links and skips those for which no interface is made.
// Nothing is cleared first, so a second call would add them all again.
void TGameControl::CreateInterfaces() {
  TPellucineObjectList links;
  GetGameObject().GetLinksOrdered(fid::GameInterfaces, links);
  for (TPellucineObject* object : links) {
    std::unique_ptr<THInterface> interface = AppServices().scene->CreateInterface(TPelObjRef::FromPointer(object));
    if (interface) mInterfaces.push_back(std::move(interface));
  }
}

// Searches the scene itself, its objects, the characters and then the displayed interfaces; -1
// means not found. A known character's entity is returned as it is, without looking on in the
// interfaces.
int32_t TGameControl::FindEntity(const TPelObjRef& object) const {
  if (const TGScene* scene = GetCurrentScene()) {
    if (scene->GetSceneObject() == object) return scene->GetEntity();
    const int32_t entity = scene->FindObjectEntity(object);
    if (entity >= 0) return entity;
  }
  if (object.GetIdLink().tableIndex == eCharacters) {
    if (const TGCharacter* character = FindCharacter(object)) return character->GetEntity();
  }
  for (const THInterface* interface : mDisplayedInterfaces) {
    if (interface->GetInterfaceObject() == object) return interface->GetEntity();
    const int32_t entity = interface->FindObjectEntity(object);
    if (entity >= 0) return entity;
  }
  return -1;
}

// ---- texts and dialogs ----

bool TGameControl::DrawDialog() {
  if (mRunningDialog.IsEmpty()) return false;
  // Switched on again with each call during a dialog, so an earlier switch-off does not last.
  mCursorControl->SetInteractionEnabled(true);
  return true;
}

// A finished text may still be held, so its active flag decides. Background texts do not count.
bool TGameControl::IsTextAndDialogIdle() const {
  const bool textActive = mCurrentText && mCurrentText->GetTextObject().GetBool(fid::TextActive);
  return !textActive && mRunningDialog.IsEmpty();
}

bool TGameControl::IsObjectTalking(const TPelObjRef& object) const {
  if (mCurrentText && mCurrentText->GetTextObject().GetBool(fid::TextActive) && mCurrentText->IsSpokenBy(object)) {
    return true;
  }
  for (const std::unique_ptr<TSText>& text : mBackgroundTexts) {
    // Unlike the current text, a background text counts for as long as it is in the list, whatever
    // its active flag says.
    if (text->IsSpokenBy(object)) return true;
  }
  return false;
}

bool TGameControl::IsCurrentText(const TPelObjRef& activeText) const {
  return mCurrentText && mCurrentText->GetTextObject() == activeText &&
         mCurrentText->GetTextObject().GetBool(fid::TextActive);
}

// ---- hover and resolution ----

void TGameControl::Hover(TPoint position) { mHoverMousePosition = position; }

void TGameControl::RepeatHover() {
  // Only the pair (-1, -1) means there is no position; a point with a single -1 is repeated.
  if (mHoverPosition.x == -1 && mHoverPosition.y == -1) return;
  Hover(mHoverPosition);
}

// An unlocked render size overrides the Game object's resolution. With neither, the previous size
// stays and is applied again.
void TGameControl::UpdateResolution() {
  if (mUnlockedRenderSize) {
    mGameWidth = mUnlockedRenderSize->width;
    mGameHeight = mUnlockedRenderSize->height;
  } else if (const TPoint* resolution = GetGameObject().GetPoint(fid::GameWindowResolution)) {
    mGameWidth = resolution->x;
    mGameHeight = resolution->y;
  }
  SetSize(mGameWidth, mGameHeight);
}

// ---- THGameControl ----

THGameControl::~THGameControl() { DetachFromAllObjects(); }

// Needs an existing Game object; the destructor's detaching is the counterpart.
void THGameControl::AttachToGameObject() { GetGameObject().AttachScriptObject(this, false); }
