// The running scene's light map, snoop markers and savegame slots: what the
// render pass, the main loop, the action parts and the game control ask of
// the scene, answered by the objects the scene owns for them
// (SceneLightMap.h, SnoopMarkers.h, SavegameSlots.h).
#include <SDL.h>

#include "media/pictures/PictureIO.h"
#include "scene/registry/Components.h"
#include "scene/scene/Scene.h"

void THScene::LoadLightMap() {
  mLightMap.Load(mScene, TSize(mBackground->GetWidth(), mBackground->GetHeight()));
}

void THScene::SetLightmapFade(int32_t duration) { mLightMap.SetFade(duration); }

uint32_t THScene::GetLightmapColor(TPoint point, const TPelObjRef& object) {
  return mLightMap.GetColor(object, point, GetRegistry().Get<RBrightness>(entity).brightness);
}

void THScene::ShowSnoopMarkers(bool show, int32_t duration) { mSnoopMarkers.Show(show, duration, mObjects); }

void THScene::UpdateSnoopFade(int32_t dt) { mSnoopMarkers.Update(dt, mObjects); }

void THScene::DrawSavegamePictures() {
  mLightMap.StepFade(SDL_GetTicks());
  mSavegameSlots.DrawPictures(GetRegistry().Get<RTransform>(entity).matrix);
}

void THScene::DrawSavegameNames() { mSavegameSlots.DrawNames(GetRegistry().Get<RTransform>(entity).matrix); }

TSceneSavegame* THScene::GetSavegame(bool create) { return mSavegameSlots.GetSavegame(create); }
TSceneSavegame* THScene::GetSavegameAt(TPoint point) { return mSavegameSlots.GetSavegameAt(point); }
void THScene::SelectSavegameAt(TPoint point) { mSavegameSlots.SelectSavegameAt(point); }
void THScene::SetSelectedSavegame(int32_t index) { mSavegameSlots.SetSelectedSavegame(index); }
void THScene::DeleteSelectedSavegame() { mSavegameSlots.DeleteSelectedSavegame(); }
void THScene::ScrollSavegames(bool up) { mSavegameSlots.ScrollSavegames(up); }
