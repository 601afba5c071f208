// Recording fakes of the shell's service seams: every call a test cares
// about is appended, as text, to one shared log, so a test can check which
// calls the game control made and in what order. The fakes of the seams the
// scene runtime shares (Lua host, sound, script run time, 3D models,
// developer tools) are in tests/support/RecordingSeams.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "actions/runtime/ActionShellService.h"
#include "game/services/AppServices.h"
#include "database/FieldIds.h"
#include "database/PellucineObject.h"
#include "scene/interaction/InteractionState.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/support/RecordingSeams.h"

// A run-time interface that records what the game control asks of it.
class TRecordingInterface final : public THInterface {
 public:
  TRecordingInterface(TCallLog& log, const TPelObjRef& interface) : mLog(log), mInterface(interface) {}
  // The reference points into this object's own mInterface, so it is good only while the recording
  // interface lives.
  const TPelObjRef& GetInterfaceObject() const override { return mInterface; }
  int32_t GetEntity() const override { return -1; }
  // Neither entity query finds one and ContainsPoint answers false for every point, so these
  // answers are fixed whatever the test sets up, and none of the three leaves a line in the log.
  int32_t FindObjectEntity(const TPelObjRef&) const override { return -1; }
  bool ContainsPoint(TPoint) const override { return false; }
  void Deactivate() override { mLog.Add("interface.Deactivate " + Id()); }
  void AttachBehaviours() override { mLog.Add("interface.AttachBehaviours " + Id()); }

 private:
  // The database object id as text, so a test can build the expected line from the interface
  // object it created itself.
  std::string Id() const { return std::to_string(mInterface.GetIdLink().objectId); }
  TCallLog& mLog;
  TPelObjRef mInterface;
};

// A run-time character that records its placement and rebuilds its
// interface list through the actions' shell, as the character runtime does.
class TRecordingCharacter final : public TShellCharacter {
 public:
  TRecordingCharacter(TCallLog& log, const TPelObjRef& character) : mLog(log), mCharacter(character) {}
  const TPelObjRef& GetCharacterObject() const override { return mCharacter; }
  int32_t GetEntity() const override { return -1; }
  void Update(int32_t) override {}
  std::vector<THInterface*> GetInterfaces() const override { return mInterfaces; }
  // Starts from an empty list each time, so repeated calls don't pile up duplicates. The result
  // follows the order of the character's links and is a snapshot: interfaces loaded or unloaded
  // later show up after the next call.
  void UpdateInterfaces() override {
    mInterfaces.clear();
    TPellucineObjectList links;
    mCharacter.GetLinks(fid::CharacterInterfaces, true, links);
    for (TPellucineObject* raw : links) {
      // A linked interface the shell has not loaded comes back null and is left out, so the list
      // can be shorter than the character's links.
      if (THInterface* loaded = ActionShell().FindLoadedInterface(TPelObjRef::FromPointer(raw))) {
        mInterfaces.push_back(loaded);
      }
    }
  }
  // "character.PlaceOnScene <character> <scene> <x>,<y> <direction>"
  void PlaceOnScene(const TPelObjRef& scene, TPoint position, int32_t direction) override {
    // Object 7 put on scene 3 at (100, 200) with direction 1 is logged as "character.PlaceOnScene
    // 7 3 100,200 1".
    mLog.Add("character.PlaceOnScene " + std::to_string(mCharacter.GetIdLink().objectId) + " " +
             std::to_string(scene.GetIdLink().objectId) + " " + std::to_string(position.x) + "," +
             std::to_string(position.y) + " " + std::to_string(direction));
  }

 private:
  TCallLog& mLog;
  TPelObjRef mCharacter;
  // Borrowed pointers to interfaces the action shell found; this class does not delete them. After
  // one is destroyed, UpdateInterfaces must run before the list is used again.
  std::vector<THInterface*> mInterfaces;
};

// Stands in for the scene runtime by logging each request as a "scene." line and doing none of the
// work. Tests steer it through its public fields: a fixed cursor answer, whether interfaces are
// made, and a hook that runs in the middle of a scene change. Scene changes and character moves
// report success, so a caller's failure path is not reached through this fake.
class TRecordingScene final : public TSceneRuntimeService {
 public:
  explicit TRecordingScene(TCallLog& log) : mLog(log) {}
  void SetUpSceneSystems() override { mLog.Add("scene.SetUpSceneSystems"); }
  void UpdateAnimations(int32_t dt) override { mLog.Add("scene.UpdateAnimations " + std::to_string(dt)); }
  bool IsActiveCursorTarget(const TInteractionState&) override {
    mLog.Add("scene.IsActiveCursorTarget");
    return activeTarget;
  }
  void UpdateSceneSystems(int32_t dt, TPoint shake) override {
    // A step of 16 with a shake of (2, -1) gives "scene.UpdateSceneSystems 16 2,-1".
    mLog.Add("scene.UpdateSceneSystems " + std::to_string(dt) + " " + std::to_string(shake.x) + "," +
             std::to_string(shake.y));
  }
  void DeleteRunningAnimations() override { mLog.Add("scene.DeleteRunningAnimations"); }
  void BuildActionAreas(const TPellucine&) override { mLog.Add("scene.BuildActionAreas"); }
  void DeleteActionAreas() override { mLog.Add("scene.DeleteActionAreas"); }
  // With `makeInterfaces`, a TRecordingInterface.
  std::unique_ptr<THInterface> CreateInterface(const TPelObjRef& interface) override {
    // The null result leaves no log line, so a test that expects interface lines must set the flag
    // before the interface is created.
    if (!makeInterfaces) return nullptr;
    return std::make_unique<TRecordingInterface>(mLog, interface);
  }
  TResult<void> ChangeScene(const TPelObjRef& scene, bool fade, bool keepMusic) override {
    // The flags appear as words only when set: scene 5 with both gives "scene.ChangeScene 5 fade
    // keepMusic", with neither just "scene.ChangeScene 5".
    mLog.Add("scene.ChangeScene " + std::to_string(scene.GetIdLink().objectId) + (fade ? " fade" : "") +
             (keepMusic ? " keepMusic" : ""));
    // Runs after the line above is logged and before the call returns, so whatever the hook causes
    // to be logged follows the ChangeScene line.
    if (onChangeScene) onChangeScene();
    return Success();
  }
  TResult<void> SetCharacterToObject(const TPelObjRef& character, const TPelObjRef& object, bool fade,
                                     int32_t direction) override {
    // Both branches of the fade text end in a space, which keeps the direction a separate word: "4
    // 9 fade 2" with a fade, "4 9 2" without.
    mLog.Add("scene.SetCharacterToObject " + std::to_string(character.GetIdLink().objectId) + " " +
             std::to_string(object.GetIdLink().objectId) + (fade ? " fade " : " ") + std::to_string(direction));
    return Success();
  }

  bool activeTarget = false;
  bool makeInterfaces = false;
  std::function<void()> onChangeScene;  // inside ChangeScene, while the change runs

 private:
  TCallLog& mLog;
};

// Logs what the game control asks of the action system as "actions." lines, without running any
// action. Starting an action does not add it to activeActions; a test fills that list itself, and
// the onExecute hook lets it act at the point in the frame where running actions would be
// executed.
class TRecordingActions final : public TActionService {
 public:
  explicit TRecordingActions(TCallLog& log) : mLog(log) {}
  void ExecuteRunningActions(int32_t dt, bool skip) override {
    mLog.Add("actions.ExecuteRunningActions " + std::to_string(dt) + (skip ? " skip" : ""));
    // Called after the step is logged, so lines caused by the hook come behind it.
    if (onExecute) onExecute();
  }
  void RemoveFinishedActions() override { mLog.Add("actions.RemoveFinishedActions"); }
  void DeleteAllRunningActions() override { mLog.Add("actions.DeleteAllRunningActions"); }
  void StartAction(const TPelObjRef& action) override {
    mLog.Add("actions.StartAction " + std::to_string(action.GetIdLink().objectId));
  }
  void SkipCutscene() override { mLog.Add("actions.SkipCutscene"); }

  // Appends to the caller's list without clearing it, and is not logged.
  void CollectActiveActionObjects(std::vector<TPelObjRef>& out) override {
    out.insert(out.end(), activeActions.begin(), activeActions.end());
  }
  // With `makeCharacters`, a TRecordingCharacter.
  std::unique_ptr<TShellCharacter> CreateCharacter(const TPelObjRef& character, const TPelObjRef&) override {
    if (!makeCharacters) return nullptr;
    return std::make_unique<TRecordingCharacter>(mLog, character);
  }
  bool makeCharacters = false;

  std::function<void()> onExecute;
  std::vector<TPelObjRef> activeActions;  // what CollectActiveActionObjects answers

 private:
  TCallLog& mLog;
};

// A picture of a fixed size that records its draws.
class TRecordingPicture final : public TPicture {
 public:
  TRecordingPicture(TCallLog& log, TSize size) : mLog(log), mSize(size) {}
  bool LoadFromFile(const std::u16string& path) override {
    // Each UTF-16 unit is narrowed to one char, so a path reads correctly in the log when it is
    // plain ASCII. The line is written even for a load that fails.
    mLog.Add("picture.Load " + std::string(path.begin(), path.end()));
    // No file is opened: any non-empty path succeeds and an empty one fails. Loading an empty path
    // later also turns a loaded picture back into an unloaded one of size 0 by 0.
    mLoaded = !path.empty();
    return mLoaded;
  }
  int32_t GetWidth() const override { return mLoaded ? mSize.width : 0; }
  int32_t GetHeight() const override { return mLoaded ? mSize.height : 0; }
  TPoint GetPosition() const override { return mPosition; }
  void SetPosition(TPoint position) override { mPosition = position; }
  // The position is not part of the line; a test that cares about placement has to read
  // GetPosition.
  void Draw(double) override { mLog.Add("picture.Draw"); }
  void DrawPart(const TRect& part, double) override {
    mLog.Add("picture.DrawPart " + std::to_string(part.x) + "," + std::to_string(part.y) + "," +
             std::to_string(part.width) + "," + std::to_string(part.height));
  }

 private:
  TCallLog& mLog;
  TSize mSize;
  TPoint mPosition;
  bool mLoaded = false;
};

// Logs drawing and frame calls as "renderer." lines in call order and draws nothing. The two size
// queries answer from public fields and stay out of the log, so polling them does not disturb an
// expected sequence. Pictures it creates write to the same log, which shows their draws between
// the frame calls around them.
class TRecordingRenderer final : public TRendererService {
 public:
  explicit TRecordingRenderer(TCallLog& log) : mLog(log) {}
  int32_t UploadFinishedPictures() override {
    mLog.Add("renderer.UploadFinishedPictures");
    return 0;
  }
  int32_t GetSpriteCacheSize() override { return spriteCacheSize; }
  void TrimSpriteCache() override { mLog.Add("renderer.TrimSpriteCache"); }
  void BeginFrame(bool background, int32_t target) override {
    mLog.Add(std::string("renderer.BeginFrame ") + (background ? "true " : "false ") + std::to_string(target));
  }
  void EndFrame(bool present, bool composition) override {
    mLog.Add(std::string("renderer.EndFrame ") + (present ? "true " : "false ") + (composition ? "true" : "false"));
  }
  void DrawSceneTransition(int32_t kind, float progress) override {
    // std::to_string prints a float with six decimals, so kind 2 at progress 0.5 reads
    // "renderer.DrawSceneTransition 2 0.500000".
    mLog.Add("renderer.DrawSceneTransition " + std::to_string(kind) + " " + std::to_string(progress));
  }
  void CaptureScreen(bool hold) override { mLog.Add(std::string("renderer.CaptureScreen") + (hold ? " hold" : "")); }
  // The force flag is dropped, so forced and unforced releases look the same in the log.
  void ReleaseScreenCapture(bool) override { mLog.Add("renderer.ReleaseScreenCapture"); }
  void FillRect(const TRect& rect, uint32_t color, float alpha) override {
    // The colour is printed in decimal: 0xFF at alpha 1 over a 640 by 480 rectangle gives
    // "renderer.FillRect 0,0,640,480 255 1.000000".
    mLog.Add("renderer.FillRect " + std::to_string(rect.x) + "," + std::to_string(rect.y) + "," +
             std::to_string(rect.width) + "," + std::to_string(rect.height) + " " + std::to_string(color) + " " +
             std::to_string(alpha));
  }
  void Present() override { mLog.Add("renderer.Present"); }
  void ResetProjection() override { mLog.Add("renderer.ResetProjection"); }
  TSize GetRenderSize() override { return renderSize; }
  TSize renderSize{640, 480};
  void SetTextureFilters(int32_t minification, int32_t magnification) override {
    mLog.Add("renderer.SetTextureFilters " + std::to_string(minification) + " " + std::to_string(magnification));
  }
  void PreallocateTextures(int32_t count) override { mLog.Add("renderer.PreallocateTextures " + std::to_string(count)); }
  void SetPictureCacheSize(int32_t megabytes) override {
    mLog.Add("renderer.SetPictureCacheSize " + std::to_string(megabytes));
  }
  // The first picture made is the next size of `pictureSizes`, then the
  // one after, and so on (a loading control makes status, then background).
  std::unique_ptr<TPicture> CreatePicture() override {
    // Once the sizes run out, further pictures are 0 by 0 even after a successful load. With one
    // entry of 40 by 8, the first picture gets that size and the second gets 0 by 0.
    TSize size = nextPicture < pictureSizes.size() ? pictureSizes[nextPicture++] : TSize(0, 0);
    return std::make_unique<TRecordingPicture>(mLog, size);
  }

  int32_t spriteCacheSize = 0;
  std::vector<TSize> pictureSizes;
  // Index of the next size to hand out. It is not reset when pictureSizes is refilled, so a test
  // that replaces the list must set it back to 0.
  size_t nextPicture = 0;

 private:
  TCallLog& mLog;
};

// Time stands still until a test changes `now`, which makes frame steps exact and independent of
// the machine's speed.
class TManualClock final : public TFrameClock {
 public:
  uint32_t Ticks() override { return now; }
  uint32_t now = 1000;
};

// All fakes together, installed for the lifetime of the object: the seams
// the scene runtime shares (TRecordingSceneSeams) and the shell's own.
class TRecordingServices : public TRecordingSceneSeams {
 public:
  TRecordingServices()
      : mScope(std::make_unique<TServicesScope>([this](TServices& s) {
          // Runs before the two assignments, so the fake renderer and clock win over anything it
          // puts in those slots.
          AddAppServices(s);
          s.renderer = &renderer;
          s.frameClock = &clock;
        })) {}

  // The fakes keep references to the `log` inherited from the base class, which is built before
  // these members and destroyed after them.
  TRecordingScene scene{log};
  TRecordingActions actions{log};
  TRecordingRenderer renderer{log};
  TManualClock clock;

 private:
  std::unique_ptr<TServicesScope> mScope;  // last: installed after the fakes exist
  // Members are destroyed in reverse order, so the scopes end before the fakes they point to.
  // Moving a scope above its fake would break that.
  TProcessWideScope<TActionService> mActionsScope{&actions};
  TProcessWideScope<TSceneRuntimeService> mSceneScope{&scene};
};
