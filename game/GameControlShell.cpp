// The game control as the scene runtime calls it (the sceneShell seam),
// with its interaction state, and what the Game object's field handler asks
// of the game control.
#include "game/GameControl.h"
#include "game/SceneControl.h"
#include "game/CharacterList.h"
#include "game/GameScroll.h"
#include "game/Savegame.h"
#include "database/FieldIds.h"
#include "database/Modes.h"
#include "scene/services/SceneSavegames.h"
#include "scene/services/SceneShellService.h"

// Drops the whole interaction: the current object, the used item, the saved object and the objects
// under the cursor. The link is cleared before SyncSavedObject, so the command state is brought in
// line with the empty field and not with the old object.
void TGameControl::ResetCommandState() {
  mCommandState.ClearCurrentObject();
  mCommandState.ClearUsedItem();
  GetGameObject().ClearLink(fid::GameSavedObject, true);
  mCommandState.SyncSavedObject();
  mObjectsUnderCursor.clear();
}

namespace {

// Each call goes to the game control while one exists; without one the
// answers are the neutral shell's.
class TGameControlShell final : public TSceneShellService {
 public:
  // The answer for no entity is -1 here, so callers have to test the sign before using it as an
  // entity.
  int32_t FindEntity(const TPelObjRef& object) override {
    const TGameControl* control = GetGameControl();
    return control ? control->FindEntity(object) : -1;
  }
  void AddObjectText(const TPelObjRef& text, const TPelObjRef& owner, int32_t alignment, const TPelObjRef& font,
                     TPoint offset) override {
    if (TGameControl* control = GetGameControl()) control->AddObjectText(text, owner, alignment, font, offset);
  }
  // An unknown character falls back to the current one. Null is still possible: without a game
  // control, without a current character, or when the character has no speaker.
  TTextSpeaker* FindCharacterOrCurrent(const TPelObjRef& character) override {
    const TGameControl* control = GetGameControl();
    TShellCharacter* runtime = control ? control->FindCharacterOrCurrent(character) : nullptr;
    return runtime ? runtime->GetSpeaker() : nullptr;
  }
  void RefreshHover() override {
    if (TGameControl* control = GetGameControl()) control->RepeatHover();
  }
  // Clears the entity from the command state, so that the interaction does not go on naming an
  // object that is gone.
  void ForgetEntity(int32_t entity) override {
    if (TGameControl* control = GetGameControl()) control->GetCommandState().ForgetEntities(entity);
  }
  TFontManager* GetFontManager() override {
    const TGameControl* control = GetGameControl();
    return control ? control->GetFontManager() : nullptr;
  }
  // Without a scene the answer is the unsigned kNoEntity, unlike FindEntity and
  // GetCurrentCharacterEntity, which answer -1.
  uint32_t GetCurrentSceneEntity() override {
    const TGScene* scene = Scene();
    return scene ? static_cast<uint32_t>(scene->GetEntity()) : kNoEntity;
  }
  TPelObjRef GetCurrentSceneObject() override {
    const TGScene* scene = Scene();
    return scene ? scene->GetSceneObject() : TPelObjRef();
  }

  void LayoutInterfaces(bool atMouse, THInterface* interface) override {
    if (TGameControl* control = GetGameControl()) control->LayoutInterfaces(atMouse, interface);
  }
  // The unit is pixels per millisecond, while the Game field holds thousandths of it: a field
  // value of 500 is 0.5 here, as in ApplySavegameState.
  void SetScrollSpeed(float pixelsPerMs) override {
    if (TGameControl* control = GetGameControl()) control->GetScroll().SetScrollSpeed(pixelsPerMs);
  }
  void SetHoldTime(int32_t ms) override {
    if (TGameControl* control = GetGameControl()) control->SetHoldTime(ms);
  }
  // May be reached again from the field write inside TGameControl::ChangeCharacter, whose
  // mChangingCharacter flag turns that second call away.
  void ChangeCharacter(const TPelObjRef& character, bool fade, const TPelObjRef& scene) override {
    if (TGameControl* control = GetGameControl()) control->ChangeCharacter(character, fade, scene);
  }
  // An empty scene is ignored, so the running scene stays. The value counts as a flag: 0 is false,
  // and 1 or 2 are both true.
  void ChangeScene(const TPelObjRef& scene, bool fade, int32_t value) override {
    TGameControl* control = GetGameControl();
    if (control && !scene.IsEmpty()) control->GetSceneControl().ChangeScene(scene, fade, value != 0);
  }
  // Without a game control no change can be under way, so code waiting for the end of one does not
  // hang.
  bool IsChangingScene() override {
    TGameControl* control = GetGameControl();
    return control && control->GetSceneControl().IsChangingScene();
  }
  void SetScrollPosition(float x, float y) override {
    if (TGameControl* control = GetGameControl()) control->SetScrollPosition(x, y);
  }
  void ResetScrollToPoint() override {
    if (TGameControl* control = GetGameControl()) control->GetScroll().ResetScrollToPoint();
  }
  // Two steps are needed: the character list remembers whom the view follows, and
  // ScrollToCharacter moves the view there. Both get the same run-time character, which is the
  // current one when the given character is not found. The Game field itself is not written here.
  void SetScrollCharacter(const TPelObjRef& character) override {
    TGameControl* control = GetGameControl();
    if (!control) return;
    TShellCharacter* runtime = control->FindCharacterOrCurrent(character);
    control->GetCharacterList().SetScroll(runtime);
    control->ScrollToCharacter(runtime);
  }
  void SetCursorVisible(bool visible) override {
    // Cursor() is null without a game control as well as without a cursor control, so the cursor
    // calls do nothing in both cases.
    if (TCursorControl* cursor = Cursor()) cursor->SetVisible(visible);
  }
  void SetCursor(const TPelObjRef& cursorOrCommand) override {
    if (TCursorControl* cursor = Cursor()) cursor->SetCursor(cursorOrCommand);
  }
  void SetWaitCursor(const TPelObjRef& cursor) override {
    if (TCursorControl* control = Cursor()) control->SetWaitCursor(cursor);
  }
  void SyncSavedObject() override {
    if (TGameControl* control = GetGameControl()) control->GetCommandState().SyncSavedObject();
  }
  void SetUsedItem(const TPelObjRef& item, bool picked) override {
    if (TGameControl* control = GetGameControl()) control->GetCommandState().SetUsedItem(item, picked);
  }
  void ClearUsedItem() override {
    if (TGameControl* control = GetGameControl()) control->GetCommandState().ClearUsedItem();
  }
  void StartEarthquake(int32_t force, int32_t speed) override {
    if (TGameControl* control = GetGameControl()) control->StartShake(force, speed);
  }
  void StopEarthquake() override {
    if (TGameControl* control = GetGameControl()) control->StopShake();
  }
  // Without a game control the text is empty, so a caller can draw it without asking first.
  std::u16string GetActionText() override {
    TGameControl* control = GetGameControl();
    return control ? control->GetCommandState().GetActionText() : std::u16string();
  }

  // The interaction with the object under the cursor.
  TInteractionState* GetInteractionState() override {
    // The pointer leads into the game control's own state and is good only as long as that control
    // exists. Fetch it again instead of keeping it.
    TGameControl* control = GetGameControl();
    return control ? &control->GetCommandState() : nullptr;
  }
  // Gives -1 both without a game control and without a current character.
  int32_t GetCurrentCharacterEntity() override {
    const TGameControl* control = GetGameControl();
    const TShellCharacter* character = control ? control->GetCurrentCharacter() : nullptr;
    return character ? character->GetEntity() : -1;
  }
  // The list is the caller's own copy, but the interfaces in it are not: the pointers end with the
  // interfaces, for example when SetUpGame clears them.
  std::vector<THInterface*> GetActiveInterfaces() override {
    const TGameControl* control = GetGameControl();
    return control ? control->GetActiveInterfaces() : std::vector<THInterface*>();
  }
  // (-1, -1) is also what SetUpGame sets before the mouse has reported, so callers need to handle
  // just one value for no position.
  TPoint GetMousePosition() override {
    TGameControl* control = GetGameControl();
    return control ? control->GetMousePosition() : TPoint(-1, -1);
  }
  void AttachCursorItem(const TPelObjRef& item) override {
    if (TCursorControl* cursor = Cursor()) cursor->AttachItem(item);
  }
  void DropCursorItem() override {
    if (TCursorControl* cursor = Cursor()) cursor->DropItem();
  }

  // The savegame slots of a menu scene show the savegame directory's files,
  // each a TMSavegame of the slot, which draws its snapshot and name.
  bool ListSavegameNumbers(std::vector<int32_t>& numbers) override {
    // Reads the directory and needs no game control, so the slots can be listed without one.
    return ListSavegameNumbersIn(GetSavegameDirectory(), numbers);
  }
  // The first argument is false for a slot of a menu scene; the bookmarks in SaveSavegame and
  // LoadSavegame pass true. The size is that of the snapshot the slot draws, and the caller owns
  // the result.
  std::unique_ptr<TSceneSavegame> MakeSlotSavegame(int32_t number, TSize snapshot, TPellucine* database) override {
    return std::make_unique<TMSavegame>(false, number, snapshot.width, snapshot.height, database);
  }

 private:
  // Joins two cases in one null: no game control, and a game control without a current scene.
  static const TGScene* Scene() {
    const TGameControl* control = GetGameControl();
    return control ? control->GetCurrentScene() : nullptr;
  }
  static TCursorControl* Cursor() {
    const TGameControl* control = GetGameControl();
    return control ? control->GetCursorControl() : nullptr;
  }
};

}  // namespace

// The shell is made at the first call and lives until the program ends. It holds no data and asks
// for the game control at each call, so a reference kept by the scene runtime stays good when the
// game control is created or destroyed.
TSceneShellService& GameControlSceneShell() {
  static TGameControlShell shell;
  return shell;
}
