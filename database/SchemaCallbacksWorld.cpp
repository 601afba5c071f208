// Callbacks of the Game table and of the tables of the game world: scenes,
// their objects, area actions and curves.
#include <string>

#include "database/FieldIds.h"
#include "database/internal/GameObjectAccess.h"
#include "database/PellucineObject.h"
#include "database/internal/SchemaCallbacks.h"
#include "database/TableIndex.h"
#include "foundation/Format.h"
#include "foundation/Random.h"

namespace pel_schema {

namespace {
constexpr ENotifyMode kQuiet = ENotifyMode::Never;
}  // namespace

void NewGame(TPellucineObject* game) {
  pel_game::CreateChild(game, eLoadings, fid::GameLoading);

  game->SetInt(fid::GameFadeDelay, 600, kQuiet);
  game->SetInt(fid::GameFadeEffect, 3, kQuiet);
  game->SetPoint(fid::GameWindowResolution, TPoint{640, 480}, kQuiet);
  game->SetInt(fid::GameScrollSpeed, 300, kQuiet);
  game->SetInt(fid::GameHoldTime, 600, kQuiet);
  game->SetInt(fid::GameMinificationFilter, 0, kQuiet);
  game->SetInt(fid::GameMagnificationFilter, 0, kQuiet);
  game->SetInt(fid::GameLeftClickBehaviour, 1, kQuiet);
  game->SetInt(fid::GameLeftHoldBehaviour, 0, kQuiet);
  game->SetInt(fid::GameMiddleClickBehaviour, 0, kQuiet);
  game->SetInt(fid::GameRightClickBehaviour, 0, kQuiet);

  TPellucineObject* language = pel_game::CreateChild(game, eLanguages, fid::GameLanguages);
  pel_game::SetLinkTo(game, fid::GameStandardLanguage, language);

  game->SetInt(fid::GameCommandBehaviour, 2, kQuiet);
  game->SetBool(fid::GameAlwaysAllowSkipText, false, kQuiet);
  game->SetInt(fid::GameDrawActionText, 1, kQuiet);
  game->SetInt(fid::GameSceneComposedFiles, 0, kQuiet);
  game->SetInt(fid::GameCharacterComposedFiles, 0, kQuiet);
  game->SetInt(fid::GameInterfaceComposedFiles, 0, kQuiet);
  game->SetInt(fid::GameGameComposedFiles, 0, kQuiet);
  game->SetInt(fid::GameMovieComposedFiles, 2, kQuiet);
  game->SetInt(fid::GameSpeakerTextAlignment, 0, kQuiet);
  game->SetInt(fid::GameTextAlignment, 2, kQuiet);
  game->SetBool(fid::GameKeepCharacterSpritesDuringMenus, true, kQuiet);
  game->SetInt(fid::GameDisableInteractionDuringAnim, 0, kQuiet);
  game->SetBool(fid::GameAutoHideInterfacesInMenu, true, kQuiet);

  for (const char16_t* name :
       {u"MainInterface", u"Inventory", u"SecondaryInterface", u"OptionsInterface", u"Miscellaneous"}) {
    TPellucineObject* interfaceClass = pel_game::CreateChild(game, eInterfaceClasses, fid::GameInterfaceClasses);
    if (interfaceClass) interfaceClass->SetString(fid::InterfaceClassName, std::u16string(name), kQuiet);
  }

  game->SetInt(fid::GamePictureCacheSize, 40, kQuiet);
  game->SetInt(fid::GameCursorHorizontalScrollDistance, 5, kQuiet);
  game->SetInt(fid::GameCursorVerticalScrollDistance, 5, kQuiet);
  game->SetInt(fid::GamePreloadPicThreads, 3, kQuiet);
  game->SetInt(fid::GamePreloadedPicBufferSize, 16384, kQuiet);
  game->SetInt(fid::GamePicBufferSize, 120000, kQuiet);
  game->SetInt(fid::SpeakerSoundPanFactor, 8, kQuiet);
  game->SetBool(fid::GameExecuteCalledActionImmediately, true, kQuiet);

  // Seeded from the time in seconds: games made within the same second share
  // their id.
  SeedRandom();
  game->SetString(fid::GameId, FormatString(u"%d", Rand()), kQuiet);
}

void GameState(TPellucineObject* game) {
  game->SetInt(fid::GameTextOutput, 0, kQuiet);
  game->SetInt(fid::GameObjectTextOutput, 0, kQuiet);
  game->SetBool(fid::GameHideCursor, false, kQuiet);
  game->SetBool(fid::GameHideInterfaces, false, kQuiet);
  game->SetBool(fid::GameQuake, false, kQuiet);
  game->SetInt(fid::GameTextSpeed, 100, kQuiet);
  game->SetPoint(fid::GameVideoSubtitlePosition, TPoint{-1, -1}, kQuiet);
  game->SetInt(fid::GameShaderExclude, 0, kQuiet);
  game->SetInt(fid::GameOverlayVisibility, 0, kQuiet);
  game->SetInt(fid::GameOverlayColor, 0, kQuiet);
}

void NewScene(TPellucineObject* scene) {
  pel_game::CreateChild(scene, eTexts, fid::SceneName);
  scene->SetBool(fid::SceneScrollOnEdges, false, kQuiet);
  scene->SetInt(fid::SceneMusicVolume, 0, kQuiet);
  scene->SetInt(fid::SceneMusicBalance, 0, kQuiet);
  scene->SetInt(fid::SceneSavegameScrollStep, 1, kQuiet);
}

void SceneState(TPellucineObject* scene) {
  scene->SetInt(fid::SceneBrightness, 100, kQuiet);
  scene->SetInt(fid::SceneShaderSet, -1, kQuiet);
}

void NewObject(TPellucineObject* object) {
  pel_game::CreateChild(object, eTexts, fid::ObjectName);
  object->SetInt(fid::ObjectScrollFactorX, 100, kQuiet);
  object->SetInt(fid::ObjectScrollFactorY, 100, kQuiet);
}

void ObjectState(TPellucineObject* object) {
  object->SetInt(fid::ObjectVisibility, 100, kQuiet);
  object->SetInt(fid::ObjectDestVisibility, 100, kQuiet);
  object->SetPoint(fid::ObjectOffset, TPoint{0, 0}, kQuiet);
  object->SetFloat(fid::ObjectRotation, 0.0f, kQuiet);
  object->SetPoint(fid::ObjectRotationCenter, TPoint{-1, -1}, kQuiet);
  object->SetInt(fid::ObjectShaderSet, -1, kQuiet);
  object->SetFloat(fid::ObjectScale, 1.0f, kQuiet);
  object->SetFloat(fid::ObjectScaleX, 1.0f, kQuiet);
  object->SetFloat(fid::ObjectScaleY, 1.0f, kQuiet);
  object->SetInt(fid::ObjectMatrixId, 1, kQuiet);
}

void NewAreaAction(TPellucineObject* areaAction) {
  if (TPellucineObject* action = pel_game::CreateChild(areaAction, eActions, fid::AreaActionAction))
    action->SetInt(fid::ActionExecutionType, 29, kQuiet);
  areaAction->SetLinkToAny(fid::AreaActionCharacter, false);
}

void NewCurve(TPellucineObject* curve) { curve->SetInt(fid::CurveType, 0, kQuiet); }

}  // namespace pel_schema
