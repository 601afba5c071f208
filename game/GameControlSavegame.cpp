// The game control's savegame operations: saving a savegame or a bookmark,
// loading one (checked whole before anything of the running game changes),
// deleting and testing them, and the state the savegame's sync functions
// (SavegameState.h) hand over.
#include <ctime>

#include "game/GameControl.h"
#include "game/GameScroll.h"
#include "game/SceneControl.h"
#include "game/CharacterList.h"
#include "game/InterfaceList.h"
#include "game/Savegame.h"
#include "game/SavegameState.h"
#include "database/DataVersion.h"
#include "database/FieldIds.h"
#include "database/PellucineGame.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/TextConvert.h"
#include "foundation/XmlWriter.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/text/RunningText.h"
#include "storage/ComposedFile.h"
#include "storage/Containers.h"
#include "storage/ProjectLoad.h"
#include "storage/ProjectSave.h"
#include "storage/StandardPaths.h"

namespace {
// Entry 0 of the open savegame container (the slot in the name is not part
// of the lookup).
constexpr char16_t kSavegameStateKey[] = u"ptp_savedata.xml#g#-01#00000#";

TMSavegame* AsSavegame(TSceneSavegame* savegame) { return dynamic_cast<TMSavegame*>(savegame); }

// The menu scene's selected savegame; null without one.
TMSavegame* SelectedSavegame(TGScene* scene, bool create) {
  return scene ? AsSavegame(scene->GetSavegame(create)) : nullptr;
}
}  // namespace

namespace {
TError NoSlotSelected() { return TError(EErrorCode::NotFound, u"No savegame slot is selected."); }
}  // namespace

TResult<void> TGameControl::SaveSavegame(int32_t slot) {
  std::unique_ptr<TMSavegame> bookmark;
  TMSavegame* savegame = nullptr;
  if (slot == -1) {
    savegame = SelectedSavegame(GetCurrentScene(), true);
    if (!savegame) return NoSlotSelected();
  } else {
    bookmark = std::make_unique<TMSavegame>(true, slot, 0, 0, mGame.get());
    savegame = bookmark.get();
  }
  PrepareSavegame();
  TXMLStringWriter writer;
  TResult<void> written = Success();
  if (WriteSavegameData(*mGame, writer)) {
    written = savegame->Write(writer.GetOutput());
  } else {
    PEL_LOG_WARNING(u"SaveGame: Write to disk failed");
    written = TError(EErrorCode::Internal,
                     u"The state of the game could not be put into the savegame " + ShownPath(savegame->GetFilePath()) + u".");
  }
  DeleteTempFiles();
  // The saved Lua state is of no use once written.
  ResetSavegameTable(*mGame, eScriptVariables);
  GetGameObject().SetLink(fid::GameCurrentScene, mSceneControl->GetSceneObject(), false);
  return written;
}

TResult<void> TGameControl::LoadSavegame(int32_t slot) {
  std::unique_ptr<TMSavegame> bookmark;
  TMSavegame* savegame = nullptr;
  if (slot == -1) {
    savegame = SelectedSavegame(GetCurrentScene(), false);
    if (!savegame) return NoSlotSelected();
  } else {
    bookmark = std::make_unique<TMSavegame>(true, slot, 0, 0, mGame.get());
    bookmark->ReadInfo();
    savegame = bookmark.get();
  }
  mBusy = true;
  TResult<void> loaded = LoadSavegameFile(*savegame);
  mBusy = false;
  return loaded;
}

TResult<void> TGameControl::LoadSavegameFile(TMSavegame& savegame) {
  const std::u16string runningGame = GetFileNameFromPath(GetGameObject().GetPath(fid::GameComposedFile));
  const std::u16string& savedGame = savegame.GetGameFileName();
  const bool changeGame = !savedGame.empty() && IsPackedGame() && savedGame != runningGame;
  std::u16string file = savegame.GetFilePath();
  NormalizePath(file);
  const std::string fileUtf8 = ToUtf8(file);
  auto failed = [&](EErrorCode code, const char16_t* what) {
    EngineEventHandler("LoadingSavegameFailed", fileUtf8);
    return TError(code, u"The savegame " + ShownPath(file) + what);
  };
  // Whatever the outcome, the savegame's file is closed after the load: the
  // running game keeps nothing of it open.
  struct TCloseAfterLoad {
    ~TCloseAfterLoad() { GetSavegameContainer().Reset(); }
  } closeAfterLoad;
  if (!DiskFileExists(file)) return failed(EErrorCode::NotFound, u" is not there.");
  if (!OpenSavegameContainer(file, kSavegamePassword))
    return failed(EErrorCode::CannotOpen, u" could not be opened: it is empty, damaged or not of this game.");
  constexpr const char16_t* kDamagedState = u" is damaged: the state of the game in it does not read.";
  {
    // Read whole into a database of its own first: a damaged state entry
    // fails here, before anything of the running game changes.
    TPellucineGame check;
    if (!check.LoadSavegameData(kSavegameStateKey, kSavegamePassword)) return failed(EErrorCode::Corrupt, kDamagedState);
  }
  // A failed change leaves the running game; the state read below then
  // lands in it.
  if (changeGame) static_cast<void>(ChangeGame(savedGame, false));
  mLoadingSavegame = true;
  // The running texts go while their ActiveText objects are still the
  // running game's: the read below replaces those objects, and deleting a
  // text afterwards would clear the loaded GameCurrentText.
  DeleteAllTexts();
  int32_t version = kCurrentDataVersion;
  const bool read = mGame->LoadSavegameData(kSavegameStateKey, kSavegamePassword, &version);
  if (read) ApplySavegameState(version);
  mLoadingSavegame = false;
  if (!read) return failed(EErrorCode::Corrupt, kDamagedState);
  EngineEventHandler("LoadingSavegameSuccess", fileUtf8);
  return Success();
}

void TGameControl::DeleteSavegame(int32_t slot) {
  if (slot == -1) {
    TGScene* scene = GetCurrentScene();
    TMSavegame* savegame = SelectedSavegame(scene, false);
    if (!savegame) return;
    static_cast<void>(savegame->Delete());
    scene->DeleteSelectedSavegame();
    return;
  }
  TMSavegame bookmark(true, slot, 0, 0, mGame.get());
  static_cast<void>(bookmark.Delete());
}

bool TGameControl::SavegameExists(int32_t which) {
  TGScene* scene = GetCurrentScene();
  switch (which) {
    case -1: {
      const TMSavegame* savegame = SelectedSavegame(scene, false);
      return savegame && savegame->Exists();
    }
    case -2: {
      const TMSavegame* savegame = scene ? AsSavegame(scene->GetSavegameAt(GetMousePosition())) : nullptr;
      return savegame && savegame->Exists();
    }
    case -3: return AnySavegameExists();
    default: return which >= 0 && TMSavegame(true, which, 0, 0, mGame.get()).Exists();
  }
}

void TGameControl::PrepareSavegame() {
  TSavegameSync sync(false, kCurrentDataVersion);
  SyncSavegameState(sync, *this);
}

void TGameControl::ApplySavegameState(int32_t version) {
  TPelObjRef game = GetGameObject();
  mScroll->SetScrollSpeed(static_cast<float>(game.GetInt(fid::GameScrollSpeed) / 1000.0));
  // The scene to enter, before anything restored below can change the field.
  const TPelObjRef scene = game.GetLinkedObject(fid::GameCurrentScene);
  // The loaded data were written without telling anyone: the characters the
  // Game object names are made current and scrolled to here.
  mCharacters->SetCurrent(mCharacters->FindOrCurrent(game.GetLinkedObject(fid::GameCurrentCharacter)));
  for (THInterface* interface : mInterfaces->GetAll()) interface->ClearItems();
  TSavegameSync sync(true, version);
  SyncSavegameState(sync, *this);
  for (THInterface* interface : mInterfaces->GetAll()) interface->RestoreAfterLoad();
  mCommandState.SyncSavedObject();
  EnterSavedScene(scene);
}

void TGameControl::EnterSavedScene(const TPelObjRef& scene) {
  TPelObjRef game = GetGameObject();
  // The game may be played again while the saved scene fades in.
  mBusy = false;
  const TPoint scroll = *game.GetPoint(fid::GameScrollPosition);
  mSceneControl->SetPendingScrollPosition(scroll);
  // The view does not glide back to where it was heading before the load.
  mScroll->SetScrollTarget(static_cast<float>(scroll.x), static_cast<float>(scroll.y));
  if (!scene.IsEmpty()) mSceneControl->ChangeScene(scene, true, true);
  if (const TGScene* current = GetCurrentScene())
    mScroll->SetEdgeScroll(!game.GetBool(fid::GameScrollTo) && current->GetSceneObject().GetBool(fid::SceneScrollOnEdges));
  mCharacters->SetScroll(mCharacters->FindOrCurrent(game.GetLinkedObject(fid::GameScrollCharacter)));
  // Set again, so that everything that follows the language takes it up.
  const TPelObjRef language = game.GetLinkedObject(fid::GameStandardLanguage);
  game.ClearLink(fid::GameStandardLanguage, true);
  game.SetLink(fid::GameStandardLanguage, language, true);
  if (game.GetBool(fid::GameQuake)) {
    StartShake(game.GetInt(fid::GameQuakeForce), game.GetInt(fid::GameQuakeSpeed));
  } else {
    StopShake();
  }
  RepeatHover();
}

std::u16string TGameControl::MakeSavegameName() const {
  TShellCharacter* character = mCharacters->GetCurrent();
  const TPelObjRef scene =
      character ? character->GetCharacterObject().GetLinkedObject(fid::CharacterScene) : mSceneControl->GetSceneObject();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  return BuildSavegameName(scene, localtime_r(&now, &local));
}

void TGameControl::ApplySavedDialog(const TPelObjRef& dialog) {
  // The current character's interfaces, before the scene lays them out.
  RefreshDisplayedInterfaces();
  if (!mDialogChoices.GetDialog().IsEmpty() && mDialogChoices.GetDialog() != dialog) StopDialog();
  if (!dialog.IsEmpty() && mDialogChoices.GetDialog().IsEmpty()) StartDialog(dialog);
}
