// The frame paint of the master control: one frame of the running game in
// layers (draw hooks, scene, game behaviours, interfaces, text scroll panes,
// action text, cursor, overlay, developer overlays), then the end of the
// frame (the scene change's transition while one runs) and the
// presentation.
#include "game/FramePaint.h"

#include <algorithm>
#include <mutex>
#include <span>
#include <string>

#include "game/MasterControl.h"
#include "game/SceneControl.h"
#include "database/FieldIds.h"
#include "foundation/ProcessWide.h"
#include "foundation/Thread.h"
#include "foundation/VectorMath.h"
#include "graphicslib/FrameLock.h"
#include "graphicslib/texture/TextureMemory.h"
#include "media/fonts/FontManager.h"
#include "scene/registry/Components.h"
#include "scene/services/BehaviourList.h"
#include "scene/text/RunningText.h"

namespace {
// GameShaderExclude: where the frame is split into a layer that the scene
// shaders compose and one they leave alone.
enum : int32_t {
  kExcludeNothing = 0,
  kExcludeAfterScene = 1,
  kExcludeAfterPanes = 2,
  kExcludeAfterHooks = 3,
};

// The profiler category of a frame's paint.
constexpr int32_t kPaintProfilerCategory = 3;

size_t StageIndex(int32_t stage) { return static_cast<size_t>(stage + 1); }
bool IsStage(int32_t stage) { return stage >= -1 && stage < TDrawHooks::kStages - 1; }

// The frame so far is composed and a further layer begins.
void SplitLayer() {
  TRendererService& renderer = *AppServices().renderer;
  renderer.EndFrame(false, true);
  renderer.BeginFrame(false, 0);
}
}  // namespace

TDrawHooks& DrawHooks() { return TProcessWide<TDrawHooks>::Instance(); }

bool AddDrawFunc(int32_t stage, const std::string& code) {
  if (!IsStage(stage)) return false;
  DrawHooks().lua[StageIndex(stage)].push_back(code);
  return true;
}

bool RemoveDrawFunc(int32_t stage, const std::string& code) {
  if (!IsStage(stage)) return false;
  std::vector<std::string>& list = DrawHooks().lua[StageIndex(stage)];
  const auto found = std::find(list.begin(), list.end(), code);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

void ClearDrawHooks() {
  TDrawHooks& hooks = DrawHooks();
  const TAppServices services = AppServices();
  for (int32_t stage = 0; stage < TDrawHooks::kStages; ++stage) {
    hooks.lua[stage].clear();
    std::vector<TScriptObject*> delegates;
    delegates.swap(hooks.delegates[stage]);
    for (TScriptObject* delegate : delegates) services.scripts->ObjectDecRef(delegate);
  }
}

void RunDrawHooks(int32_t stage) {
  if (!IsStage(stage)) return;
  const TDrawHooks& hooks = DrawHooks();
  const TAppServices services = AppServices();
  services.lua->RunDrawFunctions(hooks.lua[StageIndex(stage)]);
  const std::vector<TScriptObject*> delegates = hooks.delegates[StageIndex(stage)];
  for (TScriptObject* delegate : delegates) {
    services.scripts->ObjectIncRef(delegate);
    services.scripts->CallObject(delegate);
    services.scripts->ObjectDecRef(delegate);
  }
}

TPoint PlaceActionText(int32_t mode, TSize size, int32_t overhang, TPoint atCursor, const TRect& rect, TSize game) {
  if (mode == kActionTextAtCursor) {
    TPoint position = atCursor;
    const int32_t inked = size.width + std::max(0, overhang);
    if (position.x + inked > game.width) position.x = game.width - inked;
    if (position.y + size.height > game.height) position.y = game.height - size.height;
    return position;
  }
  if (mode == kActionTextInRect) return TPoint(rect.x + (rect.width >> 1) - (size.width >> 1), rect.y);
  return TPoint();
}

bool TMasterControl::IsGameShown() const {
  return mScreenControl && (mScreenControl->GetScene() || mScreenControl->IsChangingScene()) && !mVideoPlaying;
}

void TMasterControl::PaintFrame(bool present) {
  mSuspendedUntilPainted = false;
  if (present && mVideoPlaying) {
    PaintVideo();
    return;
  }
  // Before the game shows a scene, the player's own frame (the loading
  // screen's) is all there is.
  if (!IsGameShown()) return;
  // A self-painting movie draws whole frames too: never two at once.
  std::lock_guard frameLock(FrameLock());
  if (present) RenderMutex.Lock();
  const TAppServices services = AppServices();
  TRendererService& renderer = *services.renderer;
  const TPelObjRef game = mGame ? TPelObjRef::FromPointer(mGame->GetGameObject()) : TPelObjRef();
  if (present) {
    // Its first layer ends composed (at the frame's end or at the split) unless a
    // scene change draws the end: the renderer may keep it on the back buffer.
    const int32_t split = game.GetInt(fid::GameShaderExclude);
    if (split >= kExcludeNothing && split <= kExcludeAfterHooks && !mScreenControl->IsChangingScene())
      renderer.BeginComposedFrame(true);
    else
      renderer.BeginFrame(true, 0);
  }

  RunDrawHooks(-1);
  mScreenControl->Draw();
  CallBehaviours(mGameBehaviours, EBehaviourCall::kRender, TBehaviourArgument());
  RunDrawHooks(0);
  const int32_t exclude = game.GetInt(fid::GameShaderExclude);
  if (exclude == kExcludeAfterScene) SplitLayer();
  DrawInterfaces();
  for (TextScrollPane* pane : mInputConsumers) {
    if (pane && !pane->IsBoundToButton()) pane->Draw();
  }
  if (exclude == kExcludeAfterPanes) SplitLayer();

  TCursorControl& cursor = *mCursorControl;
  const bool interactive = cursor.IsInteractionEnabled() && cursor.IsVisible();
  bool cursorDrawn = false;
  if (!DrawTexts()) {
    const int32_t mode = game.GetInt(fid::GameDrawActionText);
    if (!DrawDialog() && mode != kActionTextOff && interactive) {
      if (mFontManager) mFontManager->SelectFont(game.GetLinkedObject(fid::GameActionTextFont), false);
      cursor.DrawCursor();
      cursorDrawn = true;
      const std::u16string& text = mCommandState.GetActionText();
      const TSize size = mFontManager ? mFontManager->MeasureText(text) : TSize();
      const TRect* rect = game.GetRect(fid::GameActionTextRect);
      const int32_t overhang = TextInkOverhang(mFontManager.get(), std::span<const std::u16string>(&text, 1));
      const TPoint position = PlaceActionText(mode, size, overhang, cursor.GetActionTextPosition(),
                                              rect ? *rect : TRect(), TSize(mGameWidth, mGameHeight));
      DrawActionText(text, position);
    }
  }
  RunDrawHooks(1);
  if (exclude == kExcludeAfterHooks) SplitLayer();
  if (!cursorDrawn && cursor.IsVisible()) {
    if (cursor.IsInteractionEnabled()) {
      cursor.DrawCursor();
    } else {
      cursor.DrawWaitCursor();
    }
  }

  const int32_t overlay = game.GetInt(fid::GameOverlayVisibility);
  if (overlay != 0) {
    const TSize target = renderer.GetRenderSize();
    renderer.FillRect(TRect(0, 0, target.width, target.height), static_cast<uint32_t>(game.GetInt(fid::GameOverlayColor)),
                      static_cast<float>(overlay) * 0.01f);
  }
  DrawDebug();
  if (mScreenControl->IsChangingScene()) {
    mScreenControl->UpdateTransition();
  } else if (present) {
    renderer.EndFrame(false, exclude == kExcludeNothing);
  }
  renderer.ResetProjection();
  UpdateDebug();
  if (!present) return;
  services.devtools->ProfilerEndSample(kPaintProfilerCategory);
  renderer.Present();
  mLastPresentTicks = services.clock->Ticks();
  SetLastPresentTicks(mLastPresentTicks);
  RenderMutex.Unlock();
}

void TMasterControl::DrawActionText(const std::u16string& text, TPoint position) {
  if (mFontManager) mFontManager->DrawText(TMatrix3(), text, 0, position, 1.0f);
}
