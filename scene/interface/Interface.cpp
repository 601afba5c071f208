// The run-time interface: construction, the button lists, refresh, command
// selection, the visibility fade, drawing, hit tests and field changes. The
// item slots and scrolling are in InterfaceItems.cpp.
#include "scene/interface/Interface.h"

#include <algorithm>
#include <utility>

#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/RuntimeHelpers.h"
#include "foundation/Log.h"
#include "foundation/ProcessWide.h"
#include "graphicslib/GraphicsInterface.h"
#include "media/fonts/FontManager.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/services/BehaviourList.h"
#include "scene/interface/Button.h"
#include "scene/interface/Item.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/Components.h"
#include "scene/registry/SceneSystems.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/SceneShellService.h"
#include "storage/Stopwatch.h"

namespace {


void FixedUpdate(EComponent* listener, const void*) { static_cast<TGInterface*>(listener)->OnFixedUpdate(); }

// Copies the links into references of its own, so callers can create and delete buttons while
// walking the result. Entries may be empty, which is why the callers check for that.
std::vector<TPelObjRef> ButtonObjects(const TPelObjRef& interface) {
  TPellucineObjectList list;
  interface.GetLinks(fid::InterfaceButtons, true, list);
  std::vector<TPelObjRef> objects;
  objects.reserve(list.Size());
  for (size_t i = 0; i < list.Size(); ++i) objects.push_back(TPelObjRef::FromPointer(list.At(i)));
  return objects;
}

}  // namespace

int64_t TInterfaceClock::NowMs() const {
  // One stopwatch, made on the first call, serves all later ones. The fade code uses only
  // differences between two readings, so where it starts does not matter.
  static const TStopwatch sClock;
  return sClock.ElapsedMs();
}

// The entity has to exist before BuildButtons makes it the parent of the buttons. The interface
// object is attached last, so the InterfaceActiveCommand link set while building does not come
// back through OnFieldChanged.
TGInterface::TGInterface(const TPelObjRef& interface)
    : mInterface(interface), mBackground(std::make_unique<TPictureIO>()) {
  ERegistry& registry = GetRegistry();
  entity = registry.CreateEntity();
  mFadeClockStart = TProcessWide<TInterfaceClock>::Instance().NowMs();
  registry.Emplace<RTransform>(entity);
  const uint32_t kind = ListenerKind<TGInterface>();
  registry.SetPointer(kind, EventKind<FixedUpdateEvent>(), FixedUpdate);
  Subscribe(kind);
  BuildButtons();
  if (!mInterface.IsEmpty()) mInterface.AttachScriptObject(this, false);
}

// The lists of plain pointers are emptied before mOwnedButtons, so none of them is left pointing
// at a deleted button.
TGInterface::~TGInterface() {
  DetachFromAllObjects();
  DestroyBehaviours(mBehaviours);
  GetRegistry().DestroyEntity(entity);
  mActiveCommandButton = nullptr;
  mScrollUp = mScrollDown = nullptr;
  mAllButtons.clear();
  mActionAreas.clear();
  mCommandButtons.clear();
  mPlaceholders.clear();
  // The buttons are deleted here in the body and not left to member destruction, because each
  // TButton destructor calls UnwatchData, which needs mWatched alive.
  mOwnedButtons.clear();
  mSlotCount = 0;
  mItems.clear();
}

// ---- buttons ----

void TGInterface::BuildButtons() {
  // No button exists yet, so this sets mShown and has nothing to switch on or off; the Refresh at
  // the end decides the buttons' state.
  UpdateShown();
  const std::vector<TPelObjRef> objects = ButtonObjects(mInterface);
  const TPelObjRef standard = mInterface.GetLinkedObject(fid::InterfaceStandardCommand);
  // The standard command becomes the active one. Without it the first command button in list order
  // does, and with no command button the link stays as it was.
  if (standard.IsEmpty()) {
    for (const TPelObjRef& object : objects) {
      if (!IsCommandButton(object)) continue;
      mInterface.SetLink(fid::InterfaceActiveCommand, object, false);
      break;
    }
  } else {
    mInterface.SetLink(fid::InterfaceActiveCommand, standard, false);
  }
  mBackground->Assign(*mInterface.GetSprite(fid::InterfaceSprite));
  mRect = TRect();
  TPointList border;
  mInterface.GetPointList(fid::InterfaceBorder, border);
  SetBorder(border);

  ERegistry& registry = GetRegistry();
  // The TButton constructor creates its entity under the registry's current parent. It must be set
  // before the loop, which reads EParent, and reset afterwards so that later entities do not
  // become children of this interface.
  registry.SetCurrentParent(static_cast<int32_t>(entity));
  const size_t n = objects.size();
  size_t created = 0;
  for (const TPelObjRef& object : objects) {
    if (object.IsEmpty()) continue;
    TButton* button = CreateButton(object);
    KeepByKind(button);
    mButtonMap[LinkKey(object.GetIdLink())] = static_cast<int32_t>(mAllButtons.size());
    mAllButtons.push_back(button);
    // Orders fall along the list: three objects get 2, 1 and 0. As FindEntityAt prefers the
    // highest order, the first listed button wins where areas overlap. A skipped empty object
    // lowers no one's order, so the values stay distinct.
    registry.Get<EParent>(button->entity).order = static_cast<float>(n - 1 - created);
    ++created;
  }
  registry.SetCurrentParent(-1);
  // Runs before Refresh because it sets mActiveCommandButton, and Refresh moves on to another
  // command when that button turns out inactive.
  ShowCommandPictures();
  Refresh(true);
}

// The unique_ptr kept here is the only owner; all other lists hold plain pointers. The caller has
// to set the registry's current parent first.
TButton* TGInterface::CreateButton(const TPelObjRef& button) {
  mOwnedButtons.push_back(std::make_unique<TButton>(button, this));
  return mOwnedButtons.back().get();
}

// Buttons of other kinds stay in mAllButtons alone. If several scroll buttons of one direction are
// listed, the last one is kept.
void TGInterface::KeepByKind(TButton* button) {
  ERegistry& registry = GetRegistry();
  switch (button->GetType()) {
    case eButtonPlaceholder:
      mPlaceholders.push_back(button);
      registry.Emplace<EPlaceholder>(button->entity);
      break;
    case eButtonScrollUp:
      mScrollUp = button;
      break;
    case eButtonScrollDown:
      mScrollDown = button;
      break;
    case eButtonCommand:
    case eButtonCommandInGroup:
      mCommandButtons.push_back(button);
      break;
    case eButtonActionArea:
      mActionAreas.push_back(button);
      break;
    default:
      break;
  }
}

// Compares by object, so with no active command all command buttons get their inactive picture.
void TGInterface::ShowCommandPictures() {
  const TPelObjRef active = mInterface.GetLinkedObject(fid::InterfaceActiveCommand);
  for (TButton* button : mCommandButtons) {
    const bool isActive = !active.IsEmpty() && button->GetButton() == active;
    button->ShowActiveSprite(isActive);
    if (isActive) mActiveCommandButton = button;
  }
}

// Returns null for an object without a button. The range check also covers a stored position that
// is past the end of mAllButtons.
TButton* TGInterface::FindButton(const TPelObjRef& button) const {
  auto at = mButtonMap.find(LinkKey(button.GetIdLink()));
  if (at == mButtonMap.end() || at->second < 0 || size_t(at->second) >= mAllButtons.size()) return nullptr;
  return mAllButtons[size_t(at->second)];
}

// Buttons are looked up before items, and -1 means that neither has the object. A negative
// position turns into a huge size_t and fails the range check.
int32_t TGInterface::FindObjectEntity(const TPelObjRef& object) const {
  const uint64_t key = LinkKey(object.GetIdLink());
  if (auto at = mButtonMap.find(key); at != mButtonMap.end() && size_t(at->second) < mAllButtons.size())
    return static_cast<int32_t>(mAllButtons[size_t(at->second)]->entity);
  if (auto at = mItemMap.find(key); at != mItemMap.end() && size_t(at->second) < mItems.size())
    return static_cast<int32_t>(mItems[size_t(at->second)]->entity);
  return -1;
}

// Drops the plain pointers first and deletes the button last. mButtonMap is not touched, so its
// positions are out of date until RebuildButtonMap runs, which SyncButtons does after its changes.
void TGInterface::DeleteButton(TButton* button) {
  const auto drop = [button](std::vector<TButton*>& list) { std::erase(list, button); };
  drop(mAllButtons);
  drop(mActionAreas);
  drop(mCommandButtons);
  drop(mPlaceholders);
  if (mScrollUp == button) mScrollUp = nullptr;
  if (mScrollDown == button) mScrollDown = nullptr;
  if (mActiveCommandButton == button) mActiveCommandButton = nullptr;
  std::erase_if(mOwnedButtons, [button](const std::unique_ptr<TButton>& owned) { return owned.get() == button; });
}

// The map stores positions in mAllButtons, not pointers, so removing, adding or reordering entries
// makes it wrong until it is built again.
void TGInterface::RebuildButtonMap() {
  mButtonMap.clear();
  for (size_t i = 0; i < mAllButtons.size(); ++i)
    mButtonMap[LinkKey(mAllButtons[i]->GetButton().GetIdLink())] = static_cast<int32_t>(i);
}

// Buttons whose objects left InterfaceButtons go; objects no button shows
// get one, listed as an action area whatever their kind.
void TGInterface::SyncButtons() {
  const std::vector<TPelObjRef> objects = ButtonObjects(mInterface);
  const auto listed = [&objects](const TPelObjRef& button) {
    return std::any_of(objects.begin(), objects.end(), [&](const TPelObjRef& o) { return o == button; });
  };
  bool changed = false;
  // Walks a copy because DeleteButton erases from mAllButtons, which would invalidate the loop's
  // iterators.
  for (TButton* button : std::vector<TButton*>(mAllButtons)) {
    if (listed(button->GetButton())) continue;
    DeleteButton(button);
    changed = true;
  }
  ERegistry& registry = GetRegistry();
  for (auto object = objects.rbegin(); object != objects.rend(); ++object) {
    // The check sees buttons added earlier in this loop, so an object listed twice still gets one
    // button.
    if (object->IsEmpty() || std::any_of(mAllButtons.begin(), mAllButtons.end(),
                                         [&](const TButton* b) { return b->GetButton() == *object; }))
      continue;
    if (object->GetInt(fid::ButtonType) != eButtonActionArea)
      PEL_LOG_ERROR(u"only action areas can be created/duplicated");
    registry.SetCurrentParent(static_cast<int32_t>(entity));
    TButton* button = CreateButton(*object);
    registry.SetCurrentParent(-1);
    mActionAreas.push_back(button);
    mAllButtons.push_back(button);
    changed = true;
  }
  // Both lists follow the objects' own order, lowest first. The stable sort leaves buttons of
  // equal order in the sequence they already had.
  const auto byOrder = [](const TButton* a, const TButton* b) {
    return a->GetButton().GetOrder() < b->GetButton().GetOrder();
  };
  std::stable_sort(mAllButtons.begin(), mAllButtons.end(), byOrder);
  std::stable_sort(mActionAreas.begin(), mActionAreas.end(), byOrder);
  if (changed) RebuildButtonMap();
}

// ---- shown state, refresh, commands ----

void TGInterface::UpdateShown() {
  const bool shown = mInterface.GetBool(fid::InterfaceVisible);
  if (shown == mShown) return;
  mShown = shown;
  if (shown) {
    Refresh(true);
    return;
  }
  for (TButton* button : mAllButtons) button->SetActive(false);
  for (const std::unique_ptr<TItem>& item : mItems) item->SetShown(false, false);
}

void TGInterface::Refresh(bool refreshHover) {
  // The size is read only when a picture is set but its size is still unknown; mRect needs it on
  // the next line.
  if (mBackground->GetWidth() == 0 && mBackground->GetHeight() == 0 && !mBackground->IsEmpty())
    mBackground->ReadSize();
  mRect = TRect(0, 0, mBackground->GetWidth(), mBackground->GetHeight());
  mSlotCount = 0;
  ERegistry& registry = GetRegistry();
  for (TButton* button : std::vector<TButton*>(mAllButtons)) {
    if (button->GetButton().IsEmpty()) {
      button->SetActive(false);
    } else if (button != mScrollUp && button != mScrollDown) {
      // The two scroll buttons are left out because their state does not come from a condition
      // here; UpdateScrollState follows once the slots are counted.
      button->SetActive(button->IsConditionMet());
    }
    // Counts the placeholders that are active after their condition was applied: of five with two
    // switched off, mSlotCount becomes 3. It was set to zero above, so repeated refreshes do not
    // add up.
    if (button->GetType() == eButtonPlaceholder && registry.Has<EActive>(button->entity)) ++mSlotCount;
  }
  // Has to wait until the loop is done, since it depends on the state the active command button
  // has just been given.
  if (mActiveCommandButton && !mActiveCommandButton->IsActive()) SelectNextInterfaceCommand(mInterface);
  UpdateScrollState();
  if (refreshHover) SceneShell().RefreshHover();
}

void TGInterface::Deactivate() {
  for (TButton* button : mAllButtons) {
    button->SetActive(false);
    // Called for buttons that were already inactive too, because SetActive returns early for them
    // and leaves the other animations running.
    button->StopAnimations();
  }
  for (const std::unique_ptr<TItem>& item : mItems) item->SetShown(false, false);
}

// Without propagate only the pictures and mActiveCommandButton change. With it, a command that is
// not empty is also stored in the current character, if there is one, and then in the game.
void TGInterface::SelectCommand(const TPelObjRef& command, bool propagate) {
  for (TButton* button : mCommandButtons) {
    const bool isCommand = !command.IsEmpty() && button->GetButton() == command;
    button->ShowActiveSprite(isCommand);
    if (isCommand) mActiveCommandButton = button;
  }
  if (!propagate || command.IsEmpty()) return;
  TPellucine* database = mInterface.GetDatabase();
  if (!database) return;
  TPelObjRef game = database->GetGame();
  TPelObjRef character = game.GetLinkedObject(fid::GameCurrentCharacter);
  if (!character.IsEmpty()) character.SetLink(fid::CharacterActiveCommand, command, false);
  game.SetLink(fid::GameActiveCommand, command, true);
}

void TGInterface::SetBorder(const TPointList& points) {
  SplitPolygonPoints(points, mBorder);
  // An empty border leaves mRect as it is, and ContainsPoint then tests the rectangle alone.
  if (!mBorder.IsEmpty()) mRect = GetPolygonsBounds(mBorder);
}

// ---- visibility ----

void TGInterface::StartVisibilityFade(int32_t percent, int32_t milliseconds) {
  // Starts from the present value, not from the old target, so a fade begun in the middle of
  // another goes on without a jump.
  mFadeStart = mVisibility;
  mFadeDuration = milliseconds;
  mFadeTarget = static_cast<float>(percent) / 100.0f;
  // With a duration of 0 the elapsed time cannot be below it, so the target is reached at once,
  // whatever the old clock start says.
  if (milliseconds == 0) UpdateVisibility();
  mFadeClockStart = TProcessWide<TInterfaceClock>::Instance().NowMs();
}

void TGInterface::UpdateVisibility() {
  // The exact comparison works because the last step assigns the target itself. Once there, the
  // alphas of buttons and items are no longer touched.
  if (mVisibility == mFadeTarget) return;
  const int64_t t = TProcessWide<TInterfaceClock>::Instance().NowMs() - mFadeClockStart;
  if (t < mFadeDuration) {
    // Linear between start and target. From 1.0 to 0.5 over 1000 ms, after 500 ms: 0.5 * (0.5 -
    // 1.0) + 1.0 = 0.75, passed on to the entities as 75 percent.
    mVisibility = static_cast<float>(t) / static_cast<float>(mFadeDuration) * (mFadeTarget - mFadeStart) + mFadeStart;
  } else {
    mVisibility = mFadeTarget;
  }
  const int32_t percent = static_cast<int32_t>(mVisibility * 100.0f);
  for (TButton* button : mAllButtons) FadeAlpha(button->entity, percent, 0);
  for (const std::unique_ptr<TItem>& item : mItems) FadeAlpha(item->entity, percent, 0);
}

// ---- drawing and hit tests ----

void TGInterface::Draw() {
  if (!mShown || mInterface.IsEmpty()) return;
  // Brings the fade up to date before the background and the action text below use mVisibility.
  UpdateVisibility();
  const TMatrix3 translation =
      TMatrix3::Translation(static_cast<float>(mPosition.x), static_cast<float>(mPosition.y));
  mBackground->Draw(translation, mVisibility, TColorBytes(), 1.0f, nullptr);
  const bool ownMatrix = mInterface.GetInt(fid::InterfaceMatrixId) == 0;
  // The result is kept and handed back at the end of the method, so the surrounding drawing
  // continues with the setting it had. An interface with a matrix id changes nothing.
  const bool sceneDrawing = ownMatrix ? SceneShell().SetSceneDrawing(false) : false;
  // The items need their places before RenderEntities draws the children.
  PlaceItems();
  RenderEntities(entity);
  if (mInterface.GetBool(fid::InterfaceDrawActionText)) {
    if (TFontManager* fonts = SceneShell().GetFontManager()) {
      // The font must be selected before measuring, or the width would belong to another font and
      // the text would be off centre.
      fonts->SelectFont(mInterface.GetLinkedObject(fid::InterfaceActionTextFont), false);
      const std::u16string text = SceneShell().GetActionText();
      const int32_t width = fonts->MeasureText(text).width;
      const TRect r = *mInterface.GetRect(fid::InterfaceActionTextRect);
      ERegistry& registry = GetRegistry();
      const TMatrix3 matrix = registry.Has<RTransform>(entity) ? registry.Get<RTransform>(entity).matrix : TMatrix3();
      // Centres the text horizontally and puts it at the top of the rectangle: with x 100, width
      // 200 and a text 60 wide it starts at 100 + 100 - 30 = 170. A text wider than the rectangle
      // sticks out on both sides.
      fonts->DrawText(matrix, text, 0, TPoint(r.x + (r.width >> 1) - (width >> 1), r.y), mVisibility);
    }
  }
  if (ownMatrix) SceneShell().SetSceneDrawing(sceneDrawing);
}

bool TGInterface::ContainsPoint(TPoint point) const {
  // mRect and mBorder are relative to the interface, so its position is taken off first: with the
  // interface at (100, 50), the point (110, 70) is tested as (10, 20).
  const TPoint q(point.x - mPosition.x, point.y - mPosition.y);
  return mShown && mRect.Contains(q) && (mBorder.IsEmpty() || IsPointInPolygons(q, mBorder));
}

// The children under the point in draw order: the one with the highest
// order wins, of equal orders the one the walk meets last.
int32_t TGInterface::FindEntityAt(TPoint point) const {
  if (!mShown) return -1;
  ERegistry& registry = GetRegistry();
  TPool<EActive>& active = registry.GetPool<EActive>();
  TPool<RTransform>& transforms = registry.GetPool<RTransform>();
  TEntity hit = kNoEntity;
  float hitOrder = 0.0f;
  registry.Each<EParent, EInteractionArea>([&](TEntity child, EParent& parent, EInteractionArea& area) {
    // The walk covers the children of all interfaces, so others are dropped here, and so are
    // inactive ones, which cannot be hit.
    if (parent.parent != static_cast<int32_t>(entity) || !active.Contains(child) || !transforms.Contains(child))
      return;
    // The hit area is in the child's own coordinates, so the point goes through the inverse
    // transform. The third component of 1 makes the translation count.
    const TVector3 mapped =
        transforms.Get(child).inverse.Transform(TVector3(static_cast<float>(point.x), static_cast<float>(point.y), 1.0f));
    const TPoint q(static_cast<int32_t>(mapped.x), static_cast<int32_t>(mapped.y));
    if (!area.bounds.Contains(q) || !area.polygons || !IsPointInPolygons(q, *area.polygons)) return;
    if (hit != kNoEntity && parent.order < hitOrder) return;
    hit = child;
    hitOrder = parent.order;
  });
  if (hit == kNoEntity) return -1;
  // A hit on a placeholder stands for the item shown in it. Slot 2 at scroll position 3 gives item
  // 5; with only five items that index is out of range, and the placeholder's own entity is
  // returned.
  if (registry.Has<EPlaceholder>(hit) && registry.Has<TButton*>(hit)) {
    const int32_t slot = SlotOf(registry.Get<TButton*>(hit));
    const int32_t index = slot < 0 ? -1 : ScrollPosition() + slot;
    if (index >= 0 && index < ItemCount()) return static_cast<int32_t>(mItems[size_t(index)]->entity);
  }
  return static_cast<int32_t>(hit);
}

// ---- savegames ----

void TGInterface::RestoreAfterLoad() {
  // Comes first because ReshowAnimation does nothing for an inactive button, so the shown state
  // has to be settled before.
  UpdateShown();
  for (TButton* button : mAllButtons) button->ReshowAnimation();
  for (const std::unique_ptr<TItem>& item : mItems) item->ReshowAnimation();
  for (TButton* button : mAllButtons) RegisterAnimationOwnerEntity(button->entity);
  // Two fades in this order: the first has no duration and jumps to the stored visibility, which
  // the second then takes as its start on the way to the stored target.
  StartVisibilityFade(mInterface.GetInt(fid::InterfaceVisibility), 0);
  StartVisibilityFade(mInterface.GetInt(fid::InterfaceDestVisibility),
                      mInterface.GetInt(fid::InterfaceTimeToDestVisibility));
  ShowCommandPictures();
}

// ---- field changes ----

void TGInterface::OnFieldChanged(int32_t fieldId, TPellucineObject* /*previous*/) {
  switch (fieldId) {
    case fid::InterfaceButtons:
      SyncButtons();
      return;
    case fid::InterfaceOffset:
    case fid::InterfaceDisplacement:
    case fid::InterfaceSize:
      SceneShell().LayoutInterfaces(false, this);
      return;
    case fid::InterfaceBorder: {
      TPointList border;
      mInterface.GetPointList(fid::InterfaceBorder, border);
      SetBorder(border);
      return;
    }
    case fid::InterfaceVisibility:
      StartVisibilityFade(mInterface.GetInt(fid::InterfaceVisibility), 0);
      return;
    // InterfaceTimeToDestVisibility has no case of its own and is read only at this moment, so it
    // has to be set before the target for a new duration to take effect.
    case fid::InterfaceDestVisibility:
      StartVisibilityFade(mInterface.GetInt(fid::InterfaceDestVisibility),
                          mInterface.GetInt(fid::InterfaceTimeToDestVisibility));
      return;
    case fid::InterfaceVisible:
      UpdateShown();
      SceneShell().LayoutInterfaces(true, this);
      return;
    case fid::InterfaceActiveCommand:
      SelectCommand(mInterface.GetLinkedObject(fid::InterfaceActiveCommand), true);
      return;
    case fid::InterfaceItemsScrollPosition:
      // Clamped first, so that the scroll state is worked out from a valid position.
      ClampScrollPosition();
      UpdateScrollState();
      return;
    // From the value objects and variable conditions the buttons depend on.
    case fid::ConditionValue:
    case fid::ValueInt:
      Refresh(true);
      return;
    default:
      return;
  }
}

// Attaches once per object and counts the users: two buttons sharing a value object give count 2
// and one attachment, so one change leads to one call of OnFieldChanged.
void TGInterface::WatchData(const TWatchedList& objects) {
  for (const TPelObjRef& object : objects) {
    if (object.IsEmpty()) continue;
    TWatch& watch = mWatched[object.Get()];
    if (watch.count++ > 0) continue;
    watch.object = object;
    watch.object.AttachScriptObject(this, false);
  }
}

// The counterpart of WatchData, to be called with a list that was watched before. Only the last
// user detaches and erases the entry; objects not found are skipped.
void TGInterface::UnwatchData(const TWatchedList& objects) {
  for (const TPelObjRef& object : objects) {
    auto at = mWatched.find(object.Get());
    if (at == mWatched.end() || --at->second.count > 0) continue;
    at->second.object.DetachScriptObject(this);
    mWatched.erase(at);
  }
}

// ---- behaviours ----

void TGInterface::AttachBehaviours() {
  for (const TPelObjRef& component : ScriptComponents(mInterface, fid::InterfaceComponents, true)) {
    TScriptObject* instance = LuaHost().CreateComponentScriptInstance(mInterface, component, entity);
    AwakeAndAppend(mBehaviours, instance);
  }
  // Only action areas get their ButtonComponents. The copy keeps the loop intact if a script's
  // Awake adds a button; one added that way is not visited in this pass.
  for (TButton* button : std::vector<TButton*>(mActionAreas)) {
    for (const TPelObjRef& component : ScriptComponents(button->GetButton(), fid::ButtonComponents, false)) {
      TScriptObject* instance = LuaHost().CreateComponentScriptInstance(mInterface, component, button->entity);
      if (instance) button->AddComponentBehaviour(instance);
    }
  }
}

void TGInterface::OnFixedUpdate() { CallBehaviours(mBehaviours, EBehaviourCall::kFixedUpdate, TBehaviourArgument()); }

void TGInterface::AttachBehaviour(TScriptObject* instance) { AttachScriptBehaviour(mBehaviours, instance); }

void TGInterface::RemoveBehaviour(TScriptObject* instance) { RemoveBehaviourEntries(mBehaviours, instance); }

void TGInterface::SendMouseEvent(int32_t type, TPoint position, int32_t extra) {
  const TScriptMouseEvent event{type, position, extra};
  TBehaviourArgument argument;
  // The argument borrows the local event, which is gone after the call, so behaviours have to read
  // it while they run.
  argument.mouse = &event;
  CallBehaviours(mBehaviours, EBehaviourCall::kMouseEvent, argument);
}
