// The running scene: construction, entering and leaving, the scroll state
// and menu transitions, and the field changes of its Scenes object. Its
// objects, characters and point query are in SceneObjects.cpp.
#include "scene/scene/Scene.h"

#include <algorithm>
#include <utility>

#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "database/RuntimeHelpers.h"
#include "foundation/Services.h"
#include "foundation/SpriteLuaText.h"
#include "media/particles/Particles.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/object/Object.h"
#include "scene/object/ObjectComponents.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/Components.h"
#include "scene/services/BehaviourList.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/ScriptRuntimeService.h"
#include "scene/text/RunningText.h"
#include "sound/SoundInterface.h"

namespace {

constexpr float kParticleOrder = 1000.0f;
constexpr int32_t kMusicFadeMs = 3000;

// The registry calls listeners through a plain function pointer, so this restores the type. The
// cast holds because the function is registered only for the listener kind of THScene.
void FixedUpdate(EComponent* listener, const void*) { static_cast<THScene*>(listener)->OnFixedUpdate(); }

// An unset extent of the scrollable area: (0, 0) or (-1, 1).
bool IsUnset(int32_t start, int32_t extent) { return (start == 0 && extent == 0) || (start == -1 && extent == 1); }

}  // namespace

// Creates the scene's entity with the components that later methods fetch without asking whether
// they exist, such as RSceneScroll and RBrightness. Removing one here breaks those methods.
THScene::THScene(TSceneHost& host, TSceneScrollMemory& scroll)
    : mHost(host), mScroll(scroll), mBackground(std::make_unique<TPictureIO>()) {
  ERegistry& registry = GetRegistry();
  entity = registry.CreateEntity();
  registry.Emplace<ERenderable>(entity);
  // The sprite holds a raw pointer; the picture still belongs to mBackground and must outlive this
  // component.
  registry.Emplace<RSprite>(entity, RSprite{mBackground.get()});
  registry.Emplace<RTransform>(entity);
  registry.Emplace<RSceneScroll>(entity);
  registry.Emplace<RColor>(entity);
  registry.Emplace<RBrightness>(entity);
  registry.Emplace<EActive>(entity);
  registry.Emplace<TGScene*>(entity, this);
  const uint32_t kind = ListenerKind<THScene>();
  // The function is stored per listener kind and event kind, not per scene, so constructing
  // another scene just sets the same pointer again. It is in place before this scene subscribes.
  registry.SetPointer(kind, EventKind<FixedUpdateEvent>(), FixedUpdate);
  Subscribe(kind);
}

THScene::~THScene() {
  // Detaching comes first, so that field changes no longer reach an object being torn down. The
  // entity is destroyed in the body, before the members go, because its sprite points into
  // mBackground.
  DetachFromScene();
  ReleaseBehaviours(mBehaviours);
  ERegistry& registry = GetRegistry();
  registry.DestroyEntity(entity);
  // A scene deleted without leaving it does not keep its particle entity.
  if (mParticleEntity >= 0) registry.DestroyEntity(static_cast<TEntity>(std::exchange(mParticleEntity, -1)));
  ClearObjects();
}

void THScene::AttachToScene(const TPelObjRef& scene) {
  // An empty scene is ignored before detaching, so the scene attached so far stays attached.
  if (scene.IsEmpty()) return;
  DetachFromScene();
  mScene = scene;
  mScene.AttachScriptObject(this, false);
}

void THScene::DetachFromScene() {
  // mScene keeps its value, so the scene's fields can still be read after detaching.
  if (!mScene.IsEmpty()) mScene.DetachScriptObject(this);
}

bool THScene::IsMenu() const { return mScene.GetBool(fid::SceneIsMenu); }

// ---- entering and leaving ----

void THScene::Enter() {
  // Prepare comes first so that the background size, scroll record and menu state are settled
  // before objects are created. The opening actions start last, when objects, texts and particles
  // are in place.
  Prepare();
  CreateObjects();
  mHost.RelinkObjectTexts();
  CreateParticleSystem();
  mSnoopMarkers.Reset();
  UpdateRunningAnimations(0);
  StartSceneActions(eAtBeginningOfScene);
}

void THScene::Leave() {
  mBackground->ReleaseTexture();
  mLightMap.Unload();
  StartSceneActions(eAtEndOfScene);
  // The member is set to -1 as the entity is destroyed, which keeps the destructor from destroying
  // it a second time.
  if (mParticleEntity >= 0) GetRegistry().DestroyEntity(static_cast<TEntity>(std::exchange(mParticleEntity, -1)));
}

void THScene::Prepare() {
  // Going from one menu to another keeps the position saved when the last ordinary scene was left.
  // The order below matters too: the scroll state needs the loaded background's size, and
  // ApplyRequestedScroll needs both the completed area and any request made by MenuTransition.
  if (!mScroll.previousWasMenu) mScroll.saved = mScroll.leftScene;
  LoadBackground();
  LoadLightMap();
  SetBrightnessFromField();
  CompleteScrollState();
  MenuTransition();
  ApplyRequestedScroll();
  RestartTalkAnimationsOnScene(mScene);
  mHost.LayoutInterfaces();
  SelectSceneCursor();
}

void THScene::LoadBackground() {
  mBackground->Assign(*mScene.GetSprite(fid::SceneSprite));
  // A picture that cannot be read is logged by the picture layer; the scene
  // then has no size.
  if (!mBackground->GetPath().empty()) static_cast<void>(mBackground->EnsureLoaded(0));
}

void THScene::SetBrightnessFromField() {
  // The field is a percentage: 75 becomes 0.75. Limiting it to 0..100 is done in OnFieldChanged,
  // not here.
  GetRegistry().Get<RBrightness>(entity).brightness = static_cast<float>(mScene.GetInt(fid::SceneBrightness)) / 100.0f;
}

void THScene::CompleteScrollState() {
  RSceneScroll& scroll = GetRegistry().Get<RSceneScroll>(entity);
  const TSize screen = mHost.GetResolution();
  scroll.viewWidth = screen.width;
  scroll.viewHeight = screen.height;
  scroll.sceneWidth = mBackground->GetWidth();
  scroll.sceneHeight = mBackground->GetHeight();
  // A copy is completed, so the scene's stored field keeps its unset values.
  TRect area = *mScene.GetRect(fid::SceneScrollableArea);
  // Each axis is judged by itself, and before -1 is replaced below, since -1 is part of the unset
  // mark. With a 1920 by 1080 picture, x 0, width 0, y -1, height 1 becomes x 0, width 1920, y 0,
  // height 1080.
  if (IsUnset(area.x, area.width)) area.width = scroll.sceneWidth;
  if (IsUnset(area.y, area.height)) area.height = scroll.sceneHeight;
  if (area.x == -1) area.x = 0;
  if (area.y == -1) area.y = 0;
  scroll.scrollableArea = area;
  scroll.scrollOnEdges = mScene.GetBool(fid::SceneScrollOnEdges);
}

void THScene::MenuTransition() {
  // Work is done only when crossing between menu and ordinary scene; between two scenes of the
  // same kind neither branch runs. The branches mirror each other, so whatever one suspends the
  // other has to resume.
  const bool menu = IsMenu();
  if (!menu && mScroll.previousWasMenu) {
    mHost.ResumeActionsAfterMenu();
    ContinueAnimationsAfterMenu();
    ResumeAllTexts();
    mHost.ReleaseMenuCapture();
    TPelObjRef game = TPelObjRef::FromPointer(mScene.GetDatabase()->GetGameObject());
    const TPelObjRef hidden = game.GetLinkedObject(fid::GameHiddenDialog);
    if (!hidden.IsEmpty()) {
      mHost.StartDialog(hidden);
      // Cleared once the dialog is started, or the next return from a menu would start it again.
      game.ClearLink(fid::GameHiddenDialog, true);
    }
  } else if (menu && !mScroll.previousWasMenu) {
    mHost.SuspendActionsForMenu();
    StopAnimationsForMenu();
    SuspendAllTexts();
    const TPelObjRef dialog = mHost.GetRunningDialog();
    if (!dialog.IsEmpty()) {
      TPelObjRef game = TPelObjRef::FromPointer(mScene.GetDatabase()->GetGameObject());
      // The running dialog is noted in the Game object before it is stopped, because that link is
      // what the return from the menu uses to start it again.
      game.SetLink(fid::GameHiddenDialog, dialog, true);
      mHost.StopDialog();
    }
    // Replaces any earlier request; ApplyRequestedScroll uses it up later in the same Prepare.
    mScroll.requested = mScroll.saved;
  }
  // Menus do not touch this, so during a menu it still names the scene that was left.
  if (!menu) mScroll.lastNonMenuScene = mScene;
}

void THScene::ApplyRequestedScroll() {
  // (-1, -1) stands for no request, and the view then goes to the current character.
  if (mScroll.requested == TPoint(-1, -1)) {
    mHost.ScrollToCurrentCharacter();
    return;
  }
  RSceneScroll& scroll = GetRegistry().Get<RSceneScroll>(entity);
  const TRect& area = scroll.scrollableArea;
  // For a start of 100 and an extent of 800, a request of 1000 becomes 900 and one of 40 becomes
  // 100. The lower bound is applied last, so it wins even if the extent is negative.
  const auto clamp = [](int32_t value, int32_t low, int32_t extent) {
    return static_cast<float>(std::max(low, std::min(value, low + extent)));
  };
  scroll.scrollX = clamp(mScroll.requested.x, area.x, area.width);
  scroll.scrollY = clamp(mScroll.requested.y, area.y, area.height);
  // A request counts once; without this reset the next scene would take it over instead of going
  // to its character.
  mScroll.requested = TPoint(-1, -1);
}

void THScene::SelectSceneCursor() {
  if (IsMenu()) {
    mHost.SelectCursor(mScene.GetLinkedObject(fid::SceneCursor));
    return;
  }
  const TPelObjRef game = TPelObjRef::FromPointer(mScene.GetDatabase()->GetGameObject());
  const TPelObjRef command = game.GetLinkedObject(fid::GameActiveCommand);
  // The command's own cursor link is only tested; the command itself is what gets selected.
  // Without a command or such a link the present cursor stays.
  if (!command.IsEmpty() && !command.GetLinkedObject(fid::ButtonCursor).IsEmpty()) mHost.SelectCursor(command);
}

// The particle container's settings are handed over as data (a table of
// values), never run as script text.
void THScene::CreateParticleSystem() {
  const TPelObjRef container = mScene.GetLinkedObject(fid::SceneParticleSystem);
  TLuaTextValue table;
  // With no container or unreadable settings no entity is made, and mParticleEntity stays as it
  // was.
  if (container.IsEmpty() || !ReadParticleSettings(container, table)) return;
  ERegistry& registry = GetRegistry();
  // The current parent is registry state that applies to entities created after it is set. It is
  // put back to -1 directly after the creation, ahead of the early return, or later entities would
  // also become children of this scene.
  registry.SetCurrentParent(static_cast<int32_t>(entity));
  const TEntity particles = registry.CreateEntity();
  registry.SetCurrentParent(-1);
  if (particles == kNoEntity) return;
  registry.Get<EParent>(particles).order = kParticleOrder;
  registry.Emplace<EActive>(particles);
  registry.Emplace<ERenderable>(particles);
  registry.Emplace<RColor>(particles);
  registry.Emplace<RTransform>(particles);
  // Recorded before the particle system is made, so Leave or the destructor removes the entity
  // even if no system results. A system that is made belongs to its RParticles component.
  mParticleEntity = static_cast<int32_t>(particles);
  if (TParticles* system = LuaHost().NewParticleSystem(table))
    registry.Emplace<RParticles>(particles).particles.reset(system);
}

void THScene::StartSceneActions(int32_t executionType) {
  TPellucineObjectList actions;
  // The links are gathered into a local list first, so an action that changes the scene's action
  // links does not disturb this loop.
  mScene.GetLinksOrdered(fid::SceneActions, actions);
  for (TPellucineObject* raw : actions) {
    const TPelObjRef action = TPelObjRef::FromPointer(raw);
    if (action.GetInt(fid::ActionExecutionType) == executionType) mHost.StartActionNow(action);
  }
}

void THScene::RenderBehaviours() { CallBehaviours(mBehaviours, EBehaviourCall::kRender, TBehaviourArgument()); }

void THScene::OnFixedUpdate() { CallBehaviours(mBehaviours, EBehaviourCall::kFixedUpdate, TBehaviourArgument()); }

// A scene's behaviours get neither Awake nor OnDestroy from scripts.
void THScene::AttachBehaviour(TScriptObject* instance) { AttachScriptBehaviour(mBehaviours, instance, false); }

void THScene::RemoveBehaviour(TScriptObject* instance) { RemoveBehaviourEntries(mBehaviours, instance, false); }

// ---- field changes ----

void THScene::OnFieldChanged(int32_t fieldId, TPellucineObject* /*previous*/) {
  // Several fields are mirrored in components of the scene's entity; these cases copy the new
  // value over, as the components do not read the database themselves.
  ERegistry& registry = GetRegistry();
  switch (fieldId) {
    case fid::SceneBackgroundMusic:
      if (TSoundInterface* sound = GetServices().sound) {
        sound->StartSound(mScene.GetPath(fid::SceneBackgroundMusic), TPelObjRef(), mScene.GetInt(fid::SceneMusicVolume),
                          mScene.GetInt(fid::SceneMusicBalance), true, 0, kMusicFadeMs, 0);
      }
      return;
    case fid::SceneObjects:
      FollowObjectList();
      return;
    case fid::SceneScrollOnEdges:
      registry.Get<RSceneScroll>(entity).scrollOnEdges = mScene.GetBool(fid::SceneScrollOnEdges);
      return;
    case fid::SceneScrollableArea:
      registry.Get<RSceneScroll>(entity).scrollableArea = *mScene.GetRect(fid::SceneScrollableArea);
      return;
    case fid::SceneBrightness: {
      const int32_t value = mScene.GetInt(fid::SceneBrightness);
      const int32_t clamped = std::clamp(value, 0, 100);
      // An out-of-range value is corrected in the database as well, without notification so that
      // this handler is not entered again: 130 is stored as 100 and shown as 1.0.
      if (clamped != value) mScene.SetInt(fid::SceneBrightness, clamped, ENotifyMode::Never);
      SetBrightnessFromField();
      return;
    }
    case fid::SceneLightMap:
      LoadLightMap();
      return;
    case fid::SceneCurrentWaySystem: {
      // The way system's parent is the scene it belongs to. Only characters standing in that scene
      // are reported to the host, which need not be all the characters it lists.
      const TPelObjRef waySystemScene = mScene.GetLinkedObject(fid::SceneCurrentWaySystem).GetParent();
      for (const TSceneCharacterEntry& character : mHost.GetCharacters()) {
        if (character.character.GetLinkedObject(fid::CharacterScene) == waySystemScene)
          mHost.WaySystemChanged(character.character);
      }
      return;
    }
    default:
      return;
  }
}
