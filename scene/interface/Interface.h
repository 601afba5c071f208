// TGInterface: the run-time interface of one Interfaces object of the game
// (a character's on-screen panel): its buttons (Button.h) with their command
// pictures, the inventory items of the current character in its placeholder
// slots with the scroll window and the scroll buttons (Item.h), its
// background picture drawn with its visibility and the fade of it, its
// layout position, the hit test of its buttons and slots, the script
// behaviours of the interface and of its action areas, and its reactions to
// the fields of its Interfaces object. It also watches, once for all its
// buttons, the value objects and variable conditions their conditions depend
// on, so that one change refreshes the interface once.
//
// It is the game control's THInterface (scene/SceneRuntimeService.h): the
// scene runtime service makes one per GameInterfaces object at game load;
// the game control's interface list owns it for the whole game and decides
// which are displayed, lays them out and draws them.
//
// Ownership: the interface owns its entity, every button it creates (each
// once, whatever lists hold it), every item of its items, its background
// picture and one script reference of each of its behaviours. Buttons and
// items are child entities of its entity.
//
// Main thread only. Field changes arrive synchronously from the setter that
// made them.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "database/EventHandler.h"
#include "database/ObjRef.h"
#include "foundation/Geometry.h"
#include "scene/SceneRuntimeService.h"
#include "scene/registry/Registry.h"
#include "scene/registry/SharedSetters.h"

class TButton;
class TItem;
class TPictureIO;
class TPellucineObjectList;
struct TScriptObject;

// The clock of the visibility fades: milliseconds of the monotonic clock. A
// process-wide object (TProcessWide<TInterfaceClock>, made on first use);
// tests swap in one they move by hand.
class TInterfaceClock {
 public:
  virtual ~TInterfaceClock() = default;
  virtual int64_t NowMs() const;
};

class TGInterface final : public EComponent, public THInterface, public TEventHandlerInterface {
 public:
  // Builds the buttons, selects the active command, refreshes; then listens
  // to the Interfaces object.
  explicit TGInterface(const TPelObjRef& interface);
  ~TGInterface() override;
  TGInterface(const TGInterface&) = delete;
  TGInterface& operator=(const TGInterface&) = delete;

  // THInterface: the game control's view.
  const TPelObjRef& GetInterfaceObject() const override { return mInterface; }
  int32_t GetEntity() const override { return static_cast<int32_t>(entity); }
  int32_t FindObjectEntity(const TPelObjRef& object) const override;
  bool ContainsPoint(TPoint point) const override;
  void Draw() override;
  void Refresh(bool refreshHover) override;
  void Deactivate() override;
  void UpdateItems(const TPellucineObjectList& items) override;
  TPoint GetPosition() const override { return mPosition; }
  void SetPosition(TPoint position) override { mPosition = position; }
  int32_t GetWidth() const override { return mRect.width; }
  int32_t GetHeight() const override { return mRect.height; }
  bool IsShown() const override { return mShown; }
  int32_t FindEntityAt(TPoint point) const override;
  int32_t GetItemSlot(int32_t itemEntity) const override;
  void AttachBehaviours() override;
  void ClearItems() override;
  void RestoreAfterLoad() override;

  void OnFieldChanged(int32_t fieldId, TPellucineObject* previous) override;

  void UpdateShown();
  void StartVisibilityFade(int32_t percent, int32_t milliseconds);
  void UpdateVisibility();
  void SelectCommand(const TPelObjRef& command, bool propagate);
  void SetBorder(const TPointList& points);
  void UpdateScrollState();
  void OnFixedUpdate();

  // Behaviours attached and removed by scripts.
  void AttachBehaviour(TScriptObject* instance) override;
  void RemoveBehaviour(TScriptObject* instance) override;
  void SendMouseEvent(int32_t type, TPoint position, int32_t extra);

  // The data the buttons' conditions depend on: counted per object, the
  // interface listening while any button needs it.
  void WatchData(const TWatchedList& objects);
  void UnwatchData(const TWatchedList& objects);

  // What tests and the game control look at.
  float GetVisibility() const { return mVisibility; }
  const TRect& GetRect() const { return mRect; }
  TPictureIO& GetBackground() const { return *mBackground; }
  const std::vector<TButton*>& GetButtons() const { return mAllButtons; }
  const std::vector<TButton*>& GetActionAreas() const { return mActionAreas; }
  const std::vector<TButton*>& GetCommandButtons() const { return mCommandButtons; }
  const std::vector<TButton*>& GetPlaceholders() const { return mPlaceholders; }
  TButton* GetScrollUpButton() const { return mScrollUp; }
  TButton* GetScrollDownButton() const { return mScrollDown; }
  TButton* GetActiveCommandButton() const { return mActiveCommandButton; }
  const std::vector<std::unique_ptr<TItem>>& GetItems() const { return mItems; }
  int32_t GetSlotCount() const { return mSlotCount; }
  const std::vector<TScriptObject*>& GetBehaviours() const { return mBehaviours; }
  // The key of the button and item maps.
  static uint64_t LinkKey(const TLink& link) {
    return uint64_t(uint32_t(link.objectId)) << 32 | uint32_t(link.tableIndex);
  }
  // The button of a Buttons object; null when none shows it.
  TButton* FindButton(const TPelObjRef& button) const;

 private:
  void BuildButtons();
  TButton* CreateButton(const TPelObjRef& button);
  void KeepByKind(TButton* button);
  void ShowCommandPictures();
  void SyncButtons();
  void DeleteButton(TButton* button);
  void RebuildButtonMap();
  void ClampScrollPosition();
  // The slot number of a placeholder (its place among the active
  // placeholders); -1 for an inactive one or another button.
  int32_t SlotOf(const TButton* placeholder) const;
  void PlaceItems();
  int32_t ItemCount() const { return static_cast<int32_t>(mItems.size()); }
  int32_t ScrollPosition() const;

  TPelObjRef mInterface;
  std::vector<TScriptObject*> mBehaviours;  // one script reference each
  bool mShown = false;
  float mVisibility = 1.0f;
  float mFadeStart = 0.0f;
  float mFadeTarget = 1.0f;
  int32_t mFadeDuration = 0;
  TRect mRect;
  TPolygonList mBorder;
  std::unique_ptr<TPictureIO> mBackground;
  std::vector<TButton*> mActionAreas;
  std::vector<TButton*> mCommandButtons;
  std::vector<std::unique_ptr<TItem>> mItems;
  TButton* mScrollUp = nullptr;
  TButton* mScrollDown = nullptr;
  std::vector<TButton*> mPlaceholders;
  std::vector<TButton*> mAllButtons;
  std::vector<std::unique_ptr<TButton>> mOwnedButtons;  // each button once
  std::unordered_map<uint64_t, int32_t> mButtonMap;     // Buttons link -> index in mAllButtons
  std::unordered_map<uint64_t, int32_t> mItemMap;       // item link -> index in mItems
  TButton* mActiveCommandButton = nullptr;
  int32_t mSlotCount = 0;
  TPoint mPosition;
  int64_t mFadeClockStart = 0;
  struct TWatch {
    TPelObjRef object;
    int32_t count = 0;
  };
  std::unordered_map<const TPellucineObject*, TWatch> mWatched;
};
