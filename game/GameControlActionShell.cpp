// The game control as the running actions and the run-time characters call
// it (the actionShell seam): their characters, interfaces, texts, dialogs,
// scene placements, video and quitting; and the game control's own steps
// those calls need (the current character's interfaces, ending every walk).
#include <algorithm>
#include <vector>

#include "actions/character/Character.h"
#include "actions/runtime/ActionShellService.h"
#include "game/GameControl.h"
#include "game/SceneControl.h"
#include "game/GameTimers.h"
#include "game/CharacterList.h"
#include "game/InterfaceList.h"
#include "game/Savegame.h"
#include "game/ScriptEventHandlers.h"
#include "database/FieldIds.h"
#include "database/Modes.h"
#include "database/PellucineObject.h"
#include "scene/interaction/InteractionState.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "scene/text/RunningText.h"
#include "scene/text/RunningTexts.h"

namespace {

// Hands the running actions' calls on to the game control, which is fetched per call and not kept,
// so an action may run while none exists and then gets a neutral answer: false, null, an empty
// list, or idle for the texts. Characters arrive as data handles and are looked up first; an empty
// handle means the current character for some calls and nobody for others. The cast here narrows a
// found character to the run-time class and gives null for any other kind. The game control's own
// layout walks the displayed interfaces in order, each docked one taking its share of the room
// left.
TGCharacter* RuntimeCharacter(TShellCharacter* character) { return dynamic_cast<TGCharacter*>(character); }

}  // namespace

// Hands the current character's items to its interfaces, then places every displayed interface
// that is shown. The order of the displayed list matters, as each docked interface starts where
// the earlier ones at its edge ended. The two arguments only change how a relative interface is
// placed and when the layout is skipped.
void TGameControl::LayoutInterfaces(bool atMouse, THInterface* interface) {
  const std::vector<THInterface*>& displayed = mInterfaces->GetDisplayed();
  if (const TGCharacter* current = RuntimeCharacter(GetCurrentCharacter())) {
    TPellucineObjectList items;
    current->GetCharacterObject().GetLinks(fid::CharacterItems, true, items);
    // This stands ahead of the early returns below, so the item lists are brought up to date even
    // on a menu scene or when the given interface is not displayed.
    for (THInterface* own : current->GetInterfaces()) own->UpdateItems(items);
  }
  // A given interface that is not displayed needs no layout. Null passes this test and lays out
  // all of them.
  if (interface && std::find(displayed.begin(), displayed.end(), interface) == displayed.end()) return;
  // Menu scenes are left as they are, while having no scene at all does not stop the layout.
  if (const TGScene* scene = GetCurrentScene(); scene && scene->IsMenu()) return;
  const TPelObjRef game = GetGameObject();
  // While the game hides its interfaces, only those marked InterfaceShowAlways are placed; the
  // others also take no room from the edges.
  const bool hidden = game.GetBool(fid::GameHideInterfaces);
  const int32_t fullWidth = mGameWidth;
  const int32_t fullHeight = mGameHeight;
  // The room still free, at first the whole game area. Top and left docks move its start and
  // shrink it, bottom docks only shrink it.
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = fullWidth;
  int32_t height = fullHeight;
  ERegistry& registry = GetRegistry();
  for (THInterface* shown : displayed) {
    TPelObjRef object = shown->GetInterfaceObject();
    // Skipped before any room is taken, so an interface that is not shown leaves no gap between
    // its neighbours.
    if (object.IsEmpty() || !shown->IsShown()) continue;
    if (hidden && !object.GetBool(fid::InterfaceShowAlways)) continue;
    // A size above 0 replaces the interface's own extent as the room it takes. With a size of 60
    // and a height of 80, the next top interface starts at 60, so the two overlap by 20.
    const int32_t size = object.GetInt(fid::InterfaceSize);
    const int32_t w = shown->GetWidth();
    const int32_t h = shown->GetHeight();
    // The offset may be missing from the object; the default point then stands in for it.
    const TPoint* offsetField = object.GetPoint(fid::InterfaceOffset);
    const TPoint offset = offsetField ? *offsetField : TPoint();
    TPoint position;
    switch (object.GetInt(fid::InterfaceDisplacement)) {
      case eInterfaceDisplacementTop: {
        position = TPoint(0, top);
        const int32_t taken = size > 0 ? size : h;
        top += taken;
        height -= taken;
        break;
      }
      case eInterfaceDisplacementBottom:
        // top + height is the lower end of the free room. In a game 600 high with a 50 high top
        // bar, a bottom bar of 100 lands at 50 + 550 - 100 = 500, and a second one of 40 at 50 +
        // 450 - 40 = 460.
        position = TPoint(0, top + height - h);
        height -= size > 0 ? size : h;
        break;
      case eInterfaceDisplacementLeft: {
        position = TPoint(left, 0);
        const int32_t taken = size > 0 ? size : w;
        left += taken;
        width -= taken;
        break;
      }
      case eInterfaceDisplacementRight:
        width -= size > 0 ? size : w;
        position = offset;
        break;
      case eInterfaceDisplacementAbsolute:
        position = offset;
        break;
      case eInterfaceDisplacementRelative:
        // Only the interface passed in follows the mouse, its offset being the point held under
        // the pointer. Other relative ones keep their position and are just brought back inside
        // the game area.
        position = atMouse && shown == interface ? TPoint(mMousePosition.x - offset.x, mMousePosition.y - offset.y)
                                                 : shown->GetPosition();
        if (position.x < 0) {
          position.x = 0;
        } else if (position.x + w > fullWidth) {
          // In a game 800 wide, an interface of 200 asked for at x 730 would end at 930 and is
          // moved to 600.
          position.x = fullWidth - w;
        }
        if (position.y < 0) {
          position.y = 0;
        } else if (position.y + h > fullHeight) {
          position.y = fullHeight - h;
        }
        break;
      // An unlisted displacement keeps the default point, which is still written below.
      default:
        break;
    }
    // The position is kept in three places, the data object, the run-time interface and the
    // entity's transform, and all must be set together to agree.
    object.SetPoint(fid::InterfacePosition, position, ENotifyMode::IfChanged);
    shown->SetPosition(position);
    const int32_t entity = shown->GetEntity();
    // A negative entity or one without a transform has nothing to move. The check has to come
    // before Get, which is asked for the component right after it.
    if (entity < 0 || !registry.Has<RTransform>(static_cast<TEntity>(entity))) continue;
    RTransform& transform = registry.Get<RTransform>(static_cast<TEntity>(entity));
    transform.matrix = TMatrix3::Translation(static_cast<float>(position.x), static_cast<float>(position.y));
    // The inverse is stored beside the matrix and has to change with it; for a plain translation
    // it is the same shift negated.
    transform.inverse = TMatrix3::Translation(static_cast<float>(-position.x), static_cast<float>(-position.y));
  }
}

// Goes through the whole character list, whatever scene a character is on.
void TGameControl::FinishAllWalks() {
  for (const std::unique_ptr<TShellCharacter>& character : mCharacters->GetAll()) character->FinishWalk();
}

namespace {

// Each call goes to the game control while one exists; without one the
// answers are the neutral shell's. The destination commands reach the game
// control's interaction state through the scene shell (the base class's
// calls). The scene control's pending request and the sound ids and bus
// fades keep the neutral answers: there is no such step yet.
class TGameControlActionShell final : public TActionShellService {
 public:
  // ---- the saved object (the game control's interaction state) ----
  void SaveCurrentObject() override {
    if (TGameControl* control = GetGameControl()) control->GetCommandState().SaveCurrentObject();
  }
  void ExecuteSavedObject() override {
    if (TGameControl* control = GetGameControl()) control->GetCommandState().ExecuteSavedObject();
  }

  // ---- savegames ----
  bool SavegameExists(int32_t which) override {
    TGameControl* control = GetGameControl();
    return control && control->SavegameExists(which);
  }
  // A failure reaches the player's screen before it goes back to the action.
  TResult<void> SaveSavegame(int32_t slot) override {
    TGameControl* control = GetGameControl();
    if (!control) return NoGameControl();
    TResult<void> saved = control->SaveSavegame(slot);
    // The failure is shown here and still returned, so the action can react to it as well. Having
    // no game control returns earlier and shows nothing.
    if (!saved) ShowSavegameFailure(saved.Error(), true, false);
    return saved;
  }
  TResult<void> LoadSavegame(int32_t slot) override {
    TGameControl* control = GetGameControl();
    if (!control) return NoGameControl();
    TResult<void> loaded = control->LoadSavegame(slot);
    // Unlike for saving, the last argument tells whether any engine event handler is registered,
    // asked once the load has failed.
    if (!loaded) ShowSavegameFailure(loaded.Error(), false, !control->GetEventHandlers().engine.empty());
    return loaded;
  }
  void DeleteSavegame(int32_t slot) override {
    if (TGameControl* control = GetGameControl()) control->DeleteSavegame(slot);
  }
  bool IsLoadingSavegame() override {
    const TGameControl* control = GetGameControl();
    return control && control->IsLoadingSavegame();
  }

  // ---- characters and scenes ----
  void ChangeCharacter(const TPelObjRef& character, bool fade, const TPelObjRef& scene) override {
    if (TGameControl* control = GetGameControl()) control->ChangeCharacter(character, fade, scene);
  }
  void FinishAllWalks() override {
    if (TGameControl* control = GetGameControl()) control->FinishAllWalks();
  }
  void ResetCommandState() override {
    if (TGameControl* control = GetGameControl()) control->ResetCommandState();
  }
  // Only the named character; the current one for an empty handle.
  TGCharacter* FindCharacterOrCurrent(const TPelObjRef& character) override {
    const TGameControl* control = GetGameControl();
    if (!control) return nullptr;
    // A handle that names no known character gives null and does not fall back to the current one,
    // unlike the game control's own FindCharacterOrCurrent.
    return RuntimeCharacter(character.IsEmpty() ? control->GetCurrentCharacter() : control->FindCharacter(character));
  }
  bool IsSpeechTextRunning(const TPelObjRef& character) override {
    TGameControl* control = GetGameControl();
    // An empty handle means nobody here, not the current character.
    if (!control || character.IsEmpty()) return false;
    const TSText* current = control->GetRunningTexts().GetCurrentText();
    // The current text alone is not enough: its object must also be marked active, and this
    // character must be the speaker.
    return current && current->GetTextObject().GetBool(fid::TextActive) && current->IsSpokenBy(character);
  }
  // A skipped cutscene: the view at its scroll point at once.
  void FinishScrolling() override {
    if (TGameControl* control = GetGameControl()) control->JumpToScrollPoint();
  }
  void ScrollToCharacter(const TPelObjRef& character) override {
    if (TGameControl* control = GetGameControl()) control->ScrollToCharacter(control->FindCharacter(character));
  }
  void ChangeSceneWithCharacter(const TPelObjRef& scene, const TPelObjRef& character, TPoint position,
                                int32_t direction) override {
    TGameControl* control = GetGameControl();
    // The scene control takes the character before the scene, the reverse of this method's order.
    // Both have the same type, so the compiler would not notice a swap.
    if (control && !scene.IsEmpty())
      control->GetSceneControl().ChangeSceneWithCharacter(character, scene, true, position, direction);
  }
  void MoveCharacterToScene(const TPelObjRef& scene, const TPelObjRef& character, TPoint position) override {
    // An empty or unknown handle moves nobody. The caller gives no direction, so a fixed -1 is
    // passed in its place.
    if (TShellCharacter* runtime = Named(character)) runtime->PlaceOnScene(scene, position, -1);
  }
  void SetCharacterToObject(const TPelObjRef& character, const TPelObjRef& object, bool fade,
                            int32_t direction) override {
    TGameControl* control = GetGameControl();
    if (control && !object.IsEmpty()) control->GetSceneControl().SetCharacterToObject(character, object, fade, direction);
  }
  void PlaceCharacterAtObject(const TPelObjRef& character, const TPelObjRef& object, int32_t direction) override {
    TShellCharacter* runtime = CurrentOr(character);
    // The object supplies both halves of the placement: its position field gives the point, its
    // parent the scene. An empty object or one without a position leaves the character where it
    // is.
    const TPoint* position = object.IsEmpty() ? nullptr : object.GetPoint(fid::ObjectPosition);
    if (runtime && position) runtime->PlaceOnScene(object.GetParent(), *position, direction);
  }
  void PlaceCharacterAtPosition(const TPelObjRef& character, const TPelObjRef& scene, TPoint position,
                                int32_t direction) override {
    TShellCharacter* runtime = CurrentOr(character);
    if (!runtime) return;
    // With no scene given, the character is placed on the one its own data links to, so only its
    // position and direction are new.
    const TPelObjRef target =
        scene.IsEmpty() ? runtime->GetCharacterObject().GetLinkedObject(fid::CharacterScene) : scene;
    runtime->PlaceOnScene(target, position, direction);
  }
  TSize GetResolution() override {
    const TGameControl* control = GetGameControl();
    if (!control) return TSize();
    int32_t width = 0;
    int32_t height = 0;
    control->GetResolution(width, height);
    return TSize(width, height);
  }

  // ---- interfaces ----
  std::vector<THInterface*> GetDisplayedInterfaces() override {
    const TGameControl* control = GetGameControl();
    // The list comes back by value, so a caller may show or hide interfaces while looping over it
    // without upsetting the loop.
    return control ? control->GetActiveInterfaces() : std::vector<THInterface*>();
  }
  THInterface* FindLoadedInterface(const TPelObjRef& interface) override {
    const TGameControl* control = GetGameControl();
    return control ? control->GetInterfaceList().Find(interface) : nullptr;
  }
  void RefreshDisplayedInterfaces() override {
    if (TGameControl* control = GetGameControl()) control->RefreshDisplayedInterfaces();
  }
  void LayoutInterfaces() override {
    // A full layout with no interface at the mouse: relative ones keep their place, apart from
    // being held inside the game area.
    if (TGameControl* control = GetGameControl()) control->LayoutInterfaces(false, nullptr);
  }
  void UpdateInterfaceItems(THInterface* interface, const std::vector<TPelObjRef>& items) override {
    if (!interface) return;
    TPellucineObjectList list;
    // The interface takes a list of object pointers, so the handles are unwrapped in their given
    // order. An empty vector hands over an empty list.
    for (const TPelObjRef& item : items) list.Add(item.Get());
    interface->UpdateItems(list);
  }

  // ---- texts and dialogs ----
  bool IsTextAndDialogIdle() override {
    const TGameControl* control = GetGameControl();
    // Without a game control the answer is true, so an action that waits for the texts to end does
    // not wait forever.
    return !control || control->IsTextAndDialogIdle();
  }
  void ShowSpeechText(const TPelObjRef& text, const TPelObjRef& speaker, int32_t alignment, const TPelObjRef& font,
                      TPoint position) override {
    if (TGameControl* control = GetGameControl()) control->ShowSpeechText(text, speaker, alignment, font, position);
  }
  void AddBackgroundText(const TPelObjRef& text, const TPelObjRef& speaker, int32_t alignment, const TPelObjRef& font,
                         TPoint position) override {
    if (TGameControl* control = GetGameControl())
      control->ShowBackgroundText(text, speaker, alignment, font, position);
  }
  bool IsTextActive(const TPelObjRef& text) override {
    TGameControl* control = GetGameControl();
    return control && control->GetRunningTexts().IsTextActive(text);
  }
  void StopText(const TPelObjRef& text) override {
    if (TGameControl* control = GetGameControl()) control->GetRunningTexts().StopText(text);
  }
  void RemoveObjectText(const TPelObjRef& owner) override {
    if (TGameControl* control = GetGameControl()) control->RemoveObjectTextOf(owner);
  }
  void SkipText() override {
    if (TGameControl* control = GetGameControl()) control->SkipText();
  }
  bool IsCharacterSpeaking(const TPelObjRef& character) override {
    const TGameControl* control = GetGameControl();
    return control && control->IsObjectTalking(character);
  }
  void StartDialog(const TPelObjRef& dialog) override {
    if (TGameControl* control = GetGameControl()) control->StartDialog(dialog);
  }
  void StopDialog() override {
    if (TGameControl* control = GetGameControl()) control->StopDialog();
  }

  // ---- video, tweens and quitting ----
  bool IsVideoPlaying() override {
    const TGameControl* control = GetGameControl();
    return control && control->IsVideoPlaying();
  }
  // The master control's video has no use for the part's flag.
  bool PlayVideo(const std::u16string& path, bool /*flag*/, int32_t mode) override {
    TGameControl* control = GetGameControl();
    return control && control->PlayVideo(path, mode);
  }
  void AddObjectTween(const TPelObjRef& object, int32_t fieldId, const TActionTween& tween) override {
    TGameControl* control = GetGameControl();
    if (!control) return;
    ObjectTween entry;
    // Both axes get the same duration and so end together: from (0, 0) to (100, 50) in 1000 ms, x
    // and y each take the full 1000 ms. The timers advance them in the main loop, which leaves
    // them still while the game is paused.
    entry.x.Init(tween.fromX, tween.toX, tween.durationMs, nullptr, false, false);
    entry.y.Init(tween.fromY, tween.toY, tween.durationMs, nullptr, false, false);
    entry.target = object;
    entry.fieldId = fieldId;
    control->AddObjectTween(entry);
  }
  void RequestQuit() override {
    if (TGameControl* control = GetGameControl()) control->RequestQuit();
  }

 private:
  // The named character only; null for an empty handle.
  static TShellCharacter* Named(const TPelObjRef& character) {
    const TGameControl* control = GetGameControl();
    return control ? control->FindCharacter(character) : nullptr;
  }
  // The named character, the current one for an empty handle.
  static TShellCharacter* CurrentOr(const TPelObjRef& character) {
    const TGameControl* control = GetGameControl();
    if (!control) return nullptr;
    // An unknown handle gives null even when there is a current character, so callers must test
    // the result.
    return character.IsEmpty() ? control->GetCurrentCharacter() : control->FindCharacter(character);
  }
};

}  // namespace

// The one shell is built on the first call and lives until the program ends, so the reference may
// be kept. It adds no fields of its own, and a change of game control needs no update here.
TActionShellService& GameControlActionShell() {
  static TGameControlActionShell shell;
  return shell;
}
