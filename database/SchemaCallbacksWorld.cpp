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
// Mode of the default writes in these callbacks; the objects are still being built, so nothing is
// announced.
constexpr ENotifyMode kQuiet = ENotifyMode::Never;
}  // namespace

// Besides its plain values a game needs children that other defaults rely on: a loading object,
// one language and five interface classes. The language is created before it is linked, and the
// classes exist before the first interface is made.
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
  // The standard language is the one just created in the language list, so a new game has a single
  // language object in both roles.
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

  // The order of these names matters: children are created one after the other, and NewInterface
  // links a new interface to the class that comes first by order number. Moving "MainInterface"
  // from the front would change that default.
  for (const char16_t* name :
       {u"MainInterface", u"Inventory", u"SecondaryInterface", u"OptionsInterface", u"Miscellaneous"}) {
    TPellucineObject* interfaceClass = pel_game::CreateChild(game, eInterfaceClasses, fid::GameInterfaceClasses);
    // A class that could not be created is skipped and the remaining names are still tried.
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
  // Seeding has to come before this call, or the id would depend on how far the random sequence
  // had already run. The number is stored as decimal text.
  game->SetString(fid::GameId, FormatString(u"%d", Rand()), kQuiet);
}

// Start values of a running game, kept in one table so that GameState and GameStateValues cannot
// disagree. The subtitle position starts at (-1, -1), which differs from a real position at the
// corner (0, 0).
constexpr TStateValue kGameStateValues[] = {
    TStateValue::Int(fid::GameTextOutput, 0),
    TStateValue::Int(fid::GameObjectTextOutput, 0),
    TStateValue::Bool(fid::GameHideCursor, false),
    TStateValue::Bool(fid::GameHideInterfaces, false),
    TStateValue::Bool(fid::GameQuake, false),
    TStateValue::Int(fid::GameTextSpeed, 100),
    TStateValue::Point(fid::GameVideoSubtitlePosition, -1, -1),
    TStateValue::Int(fid::GameShaderExclude, 0),
    TStateValue::Int(fid::GameOverlayVisibility, 0),
    TStateValue::Int(fid::GameOverlayColor, 0),
};

void GameState(TPellucineObject* game) { game->SetStateValues(kGameStateValues); }
// Gives out a view of the constant table without copying it; the table lives as long as the
// program.
std::span<const TStateValue> GameStateValues() { return kGameStateValues; }

// The name is a child text and the remaining fields are constants. Brightness and shader set are
// missing here because they belong to the state values below.
void NewScene(TPellucineObject* scene) {
  pel_game::CreateChild(scene, eTexts, fid::SceneName);
  scene->SetBool(fid::SceneScrollOnEdges, false, kQuiet);
  scene->SetInt(fid::SceneMusicVolume, 0, kQuiet);
  scene->SetInt(fid::SceneMusicBalance, 0, kQuiet);
  scene->SetInt(fid::SceneSavegameScrollStep, 1, kQuiet);
}

// Used for applying and for reporting the scene state, so a value added here reaches both.
constexpr TStateValue kSceneStateValues[] = {
    TStateValue::Int(fid::SceneBrightness, 100),
    TStateValue::Int(fid::SceneShaderSet, -1),
};

void SceneState(TPellucineObject* scene) { scene->SetStateValues(kSceneStateValues); }
std::span<const TStateValue> SceneStateValues() { return kSceneStateValues; }

// Both scroll factors start at 100, so the two axes behave alike until one is changed. Visibility,
// scale and rotation come from the state table instead.
void NewObject(TPellucineObject* object) {
  pel_game::CreateChild(object, eTexts, fid::ObjectName);
  object->SetInt(fid::ObjectScrollFactorX, 100, kQuiet);
  object->SetInt(fid::ObjectScrollFactorY, 100, kQuiet);
}

constexpr TStateValue kObjectStateValues[] = {
    TStateValue::Int(fid::ObjectVisibility, 100),
    TStateValue::Int(fid::ObjectDestVisibility, 100),
    TStateValue::Point(fid::ObjectOffset, 0, 0),
    TStateValue::Float(fid::ObjectRotation, 0.0f),
    TStateValue::Point(fid::ObjectRotationCenter, -1, -1),
    TStateValue::Int(fid::ObjectShaderSet, -1),
    TStateValue::Float(fid::ObjectScale, 1.0f),
    TStateValue::Float(fid::ObjectScaleX, 1.0f),
    TStateValue::Float(fid::ObjectScaleY, 1.0f),
    TStateValue::Int(fid::ObjectMatrixId, 1),
};

void ObjectState(TPellucineObject* object) { object->SetStateValues(kObjectStateValues); }
std::span<const TStateValue> ObjectStateValues() { return kObjectStateValues; }

// The action is created with its own callback first and gets its execution type afterwards, so the
// value written here is the one that stays. NewAction sets a type only below scene objects and
// does not compete with it.
void NewAreaAction(TPellucineObject* areaAction) {
  if (TPellucineObject* action = pel_game::CreateChild(areaAction, eActions, fid::AreaActionAction))
    action->SetInt(fid::ActionExecutionType, 29, kQuiet);
  // An any link is a value of its own and differs from an empty one: it resolves to the
  // any-object, whereas an empty link names nothing.
  areaAction->SetLinkToAny(fid::AreaActionCharacter, false);
}

void NewCurve(TPellucineObject* curve) { curve->SetInt(fid::CurveType, 0, kQuiet); }

}  // namespace pel_schema
