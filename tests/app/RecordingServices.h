// Recording fakes of the shell's service seams: every call a test cares
// about is appended, as text, to one shared log, so a test can check which
// calls the game control made and in what order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/services/AppServices.h"
#include "scene/CommandState.h"
#include "tests/foundation/ServicesScope.h"

// The one list the fakes of this header write to. They hold it by reference, so entries from
// different services stand in the order the calls were made, and the list must outlive every fake
// that writes to it. Clear lets a test drop the entries of its set-up before the calls it wants to
// check.
class TCallLog {
 public:
  void Add(std::string call) { mCalls.push_back(std::move(call)); }
  const std::vector<std::string>& Calls() const { return mCalls; }
  void Clear() { mCalls.clear(); }
  // Compares the whole entry, arguments included, so "scene.ChangeScene 12" is not found when the
  // log holds "scene.ChangeScene 12 fade".
  bool Contains(const std::string& call) const {
    for (const std::string& c : mCalls) {
      if (c == call) return true;
    }
    return false;
  }

 private:
  std::vector<std::string> mCalls;
};

class TRecordingScene final : public TSceneRuntimeService {
 public:
  explicit TRecordingScene(TCallLog& log) : mLog(log) {}
  void SetUpSceneSystems() override { mLog.Add("scene.SetUpSceneSystems"); }
  void UpdateAnimations(int32_t dt) override { mLog.Add("scene.UpdateAnimations " + std::to_string(dt)); }
  // The command state is not recorded; the answer is whatever the test put in activeTarget.
  bool IsActiveCursorTarget(const CommandState&) override {
    mLog.Add("scene.IsActiveCursorTarget");
    return activeTarget;
  }
  void UpdateSceneSystems(int32_t dt, TPoint shake) override {
    mLog.Add("scene.UpdateSceneSystems " + std::to_string(dt) + " " + std::to_string(shake.x) + "," +
             std::to_string(shake.y));
  }
  void DeleteRunningAnimations() override { mLog.Add("scene.DeleteRunningAnimations"); }
  void DeleteActionAreas() override { mLog.Add("scene.DeleteActionAreas"); }
  // Answers no interface and leaves no trace in the log, so a test cannot tell from the log that
  // it was called.
  std::unique_ptr<THInterface> CreateInterface(const TPelObjRef&) override { return nullptr; }
  // Flags are written only when set, and the scene only by its object id, without its table. Scene
  // 12 with fade and without keepMusic gives "scene.ChangeScene 12 fade"; with neither flag the
  // entry ends after the id.
  void ChangeScene(const TPelObjRef& scene, bool fade, bool keepMusic) override {
    mLog.Add("scene.ChangeScene " + std::to_string(scene.GetIdLink().objectId) + (fade ? " fade" : "") +
             (keepMusic ? " keepMusic" : ""));
  }
  // The fade word stands between the ids and the direction: character 3 to object 7 with fade and
  // direction 2 gives "scene.SetCharacterToObject 3 7 fade 2", and without fade
  // "scene.SetCharacterToObject 3 7 2".
  void SetCharacterToObject(const TPelObjRef& character, const TPelObjRef& object, bool fade,
                            int32_t direction) override {
    mLog.Add("scene.SetCharacterToObject " + std::to_string(character.GetIdLink().objectId) + " " +
             std::to_string(object.GetIdLink().objectId) + (fade ? " fade " : " ") + std::to_string(direction));
  }

  bool activeTarget = false;

 private:
  TCallLog& mLog;
};

class TRecordingActions final : public TActionService {
 public:
  explicit TRecordingActions(TCallLog& log) : mLog(log) {}
  void ExecuteRunningActions(int32_t dt, bool skip) override {
    // Logged before the hook runs, so whatever onExecute causes comes after this entry in the log.
    mLog.Add("actions.ExecuteRunningActions " + std::to_string(dt) + (skip ? " skip" : ""));
    if (onExecute) onExecute();
  }
  void RemoveFinishedActions() override { mLog.Add("actions.RemoveFinishedActions"); }
  void DeleteAllRunningActions() override { mLog.Add("actions.DeleteAllRunningActions"); }
  bool DialogChoiceHasHighlight() override { return false; }
  void StartAction(const TPelObjRef& action) override {
    mLog.Add("actions.StartAction " + std::to_string(action.GetIdLink().objectId));
  }
  void SkipCutscene() override { mLog.Add("actions.SkipCutscene"); }

  // Appends to what the caller already has in the vector and logs nothing.
  void CollectActiveActionObjects(std::vector<TPelObjRef>& out) override {
    out.insert(out.end(), activeActions.begin(), activeActions.end());
  }

  // Lets a test act in the middle of the update, as a running action would. It may stay unset; the
  // call is guarded because calling an empty std::function throws.
  std::function<void()> onExecute;
  std::vector<TPelObjRef> activeActions;  // what CollectActiveActionObjects answers

 private:
  TCallLog& mLog;
};

class TRecordingLua final : public TLuaHostService {
 public:
  explicit TRecordingLua(TCallLog& log) : mLog(log) {}
  void ClearStack() override {}
  // The argument is optional: null leaves it out of the entry. A double is written with six
  // decimals, so reference 7 with 0.5 gives "lua.RunLuaReference 7 0.500000". The result is read
  // after the hook, so onReference can still change what this call answers.
  bool RunLuaReference(int32_t reference, const double* argument) override {
    mLog.Add("lua.RunLuaReference " + std::to_string(reference) +
             (argument ? " " + std::to_string(*argument) : std::string()));
    if (onReference) onReference(reference);
    return referenceResult;
  }
  void ReleaseReference(int32_t reference) override { mLog.Add("lua.ReleaseReference " + std::to_string(reference)); }
  // The value is written by std::to_string with six decimals: assigning 1 to x is logged as
  // "lua.AssignVariable x 1.000000".
  void AssignVariable(std::string_view name, double value) override {
    mLog.Add("lua.AssignVariable " + std::string(name) + " " + std::to_string(value));
  }
  void RunLuaString(std::string_view code) override { mLog.Add("lua.RunLuaString " + std::string(code)); }
  void CallLuaFunction(std::string_view name) override { mLog.Add("lua.CallLuaFunction " + std::string(name)); }
  // Each UTF-16 unit is narrowed to one char, which keeps ASCII paths readable but garbles others,
  // so tests should use plain ASCII folders. The game argument is not recorded.
  void RegisterScriptCommands(TPellucineGame&, const std::u16string& configDir, const std::u16string& dataDir,
                              const std::u16string& logDir) override {
    mLog.Add("lua.RegisterScriptCommands " + std::string(configDir.begin(), configDir.end()) + " | " +
             std::string(dataDir.begin(), dataDir.end()) + " | " + std::string(logDir.begin(), logDir.end()));
  }
  void ShutdownScriptCommands() override { mLog.Add("lua.ShutdownScriptCommands"); }

  bool referenceResult = true;
  std::function<void(int32_t)> onReference;

 private:
  TCallLog& mLog;
};

class TRecordingSound final : public TSoundInterface {
 public:
  explicit TRecordingSound(TCallLog& log) : mLog(log) {}
  void Update() override { mLog.Add("sound.Update"); }
  // The last argument is not recorded, so a test cannot check it here. Path a.ogg with volume 80,
  // balance 0, loop and kind 2 gives "sound.StartSound a.ogg 80 0 loop kind 2".
  void StartSound(const std::u16string& path, int32_t volume, int32_t balance, bool loop, int32_t kind,
                  int32_t) override {
    mLog.Add("sound.StartSound " + std::string(path.begin(), path.end()) + " " + std::to_string(volume) + " " +
             std::to_string(balance) + (loop ? " loop" : "") + " kind " + std::to_string(kind));
  }
  void StopSoundFile(const std::u16string& path) override {
    mLog.Add("sound.StopSoundFile " + std::string(path.begin(), path.end()));
  }
  void StopAndDeleteAll() override { mLog.Add("sound.StopAndDeleteAll"); }
  // Neither logged nor kept: the getters below go on answering 100 whatever is set here.
  void SetVolumes(int32_t, int32_t, int32_t, int32_t, int32_t) override {}
  int32_t GetMusicVolume() const override { return 100; }
  int32_t GetSoundVolume() const override { return 100; }
  int32_t GetSpeechVolume() const override { return 100; }
  int32_t GetMovieVolume() const override { return 100; }
  int32_t GetGlobalVolume() const override { return 100; }
  void SetSoundOff(bool) override {}
  void PauseAll() override { mLog.Add("sound.PauseAll"); }
  void ResumeAll() override { mLog.Add("sound.ResumeAll"); }
  void UpdateVoices() override { mLog.Add("sound.UpdateVoices"); }
  void RetireFinishedVoices() override { mLog.Add("sound.RetireFinishedVoices"); }
  // Only the fact of the call is logged, not the event; movieTakesEvents decides whether the
  // caller is told that the movie used it.
  bool HandleMovieEvent(const SDL_Event&) override {
    mLog.Add("sound.HandleMovieEvent");
    return movieTakesEvents;
  }
  void CloseMovie() override { mLog.Add("sound.CloseMovie"); }

  bool movieTakesEvents = false;
  void ReadVolumeCategories(TPellucineGame&) override { mLog.Add("sound.ReadVolumeCategories"); }
  bool OpenMovie(const std::u16string& path) override {
    mLog.Add("sound.OpenMovie " + std::string(path.begin(), path.end()));
    return movieOpens;
  }
  bool UpdateMovie() override {
    mLog.Add("sound.UpdateMovie");
    // Tests the count before lowering it. With movieFrames at 2 the calls answer true, true,
    // false; the count is then -1 and further calls stay false until a test sets it again.
    return movieFrames-- > 0;
  }

  bool movieOpens = true;
  int32_t movieFrames = 0;  // UpdateMovie answers true this many times

 private:
  TCallLog& mLog;
};

// The object pointers are ignored and never followed, so the log shows that a call was made but
// not for which object.
class TRecordingScripts final : public TScriptRuntimeService {
 public:
  explicit TRecordingScripts(TCallLog& log) : mLog(log) {}
  void ObjectIncRef(TScriptObject*) override { mLog.Add("scripts.ObjectIncRef"); }
  void ObjectDecRef(TScriptObject*) override { mLog.Add("scripts.ObjectDecRef"); }
  void CallObject(TScriptObject*) override { mLog.Add("scripts.CallObject"); }
  void UpdateBehaviour(TScriptObject*, int32_t dt) override {
    mLog.Add("scripts.UpdateBehaviour " + std::to_string(dt));
  }
  void RegisterEngineTypes(TPellucineGame&) override { mLog.Add("scripts.RegisterEngineTypes"); }
  void ShutdownScriptRuntime() override { mLog.Add("scripts.ShutdownScriptRuntime"); }

 private:
  TCallLog& mLog;
};

class TRecordingModels final : public TModelCacheService {
 public:
  explicit TRecordingModels(TCallLog& log) : mLog(log) {}
  void Clear3DModelCache() override { mLog.Add("models.Clear3DModelCache"); }

 private:
  TCallLog& mLog;
};

class TRecordingDevtools final : public TDeveloperToolsService {
 public:
  explicit TRecordingDevtools(TCallLog& log) : mLog(log) {}
  // Samples are logged under "profile" instead of a service name, as in "profile 3 Paint". Their
  // ends are not logged, so the log shows the order in which samples begin but not how they nest.
  void ProfilerBeginSample(int32_t category, std::string_view name) override {
    mLog.Add("profile " + std::to_string(category) + " " + std::string(name));
  }
  void ProfilerEndSample(int32_t) override {}
  void SetActiveHookName(std::string_view name) override { mLog.Add("hook " + std::string(name)); }
  // "console <kind> <text> <code> <modifiers>"
  bool OfferConsoleKey(int32_t kind, const std::u16string& text, int32_t code, int32_t modifiers) override {
    mLog.Add("console " + std::to_string(kind) + " " + std::string(text.begin(), text.end()) + " " +
             std::to_string(code) + " " + std::to_string(modifiers));
    // The key is logged whether or not the console takes it, so a test can check both the offer
    // and what the caller does with the answer.
    return consoleTakesKeys;
  }
  void UpdateDeveloperInput() override { mLog.Add("devtools.UpdateDeveloperInput"); }
  void EndFrame() override { mLog.Add("devtools.EndFrame"); }

  bool consoleTakesKeys = false;
  void DebuggerHandshake() override { mLog.Add("devtools.DebuggerHandshake"); }
  void ShutdownDebuggerLink() override { mLog.Add("devtools.ShutdownDebuggerLink"); }

 private:
  TCallLog& mLog;
};

// A picture of a fixed size that records its draws.
class TRecordingPicture final : public TPicture {
 public:
  TRecordingPicture(TCallLog& log, TSize size) : mLog(log), mSize(size) {}
  // No file is read: a path that is not empty counts as loaded, an empty one as failed. A failed
  // load also undoes an earlier good one, since mLoaded is set anew each time.
  bool LoadFromFile(const std::u16string& path) override {
    mLog.Add("picture.Load " + std::string(path.begin(), path.end()));
    mLoaded = !path.empty();
    return mLoaded;
  }
  // Zero until a load succeeds, as the size given to the constructor is only shown for a loaded
  // picture.
  int32_t GetWidth() const override { return mLoaded ? mSize.width : 0; }
  int32_t GetHeight() const override { return mLoaded ? mSize.height : 0; }
  TPoint GetPosition() const override { return mPosition; }
  void SetPosition(TPoint position) override { mPosition = position; }
  // The double argument is dropped here and in DrawPart, so the log cannot tell draws that differ
  // only in it.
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

class TRecordingRenderer final : public TRendererService {
 public:
  explicit TRecordingRenderer(TCallLog& log) : mLog(log) {}
  // Answers that no picture was uploaded, whatever was loaded before.
  int32_t UploadFinishedPictures() override {
    mLog.Add("renderer.UploadFinishedPictures");
    return 0;
  }
  // Not logged; a test sets the size to steer whether its caller goes on to trim the cache.
  int32_t GetSpriteCacheSize() override { return spriteCacheSize; }
  void TrimSpriteCache() override { mLog.Add("renderer.TrimSpriteCache"); }
  // The flag is written out in both states, unlike the optional words of the scene and sound
  // entries: a background frame on target 0 gives "renderer.BeginFrame true 0".
  void BeginFrame(bool background, int32_t target) override {
    mLog.Add(std::string("renderer.BeginFrame ") + (background ? "true " : "false ") + std::to_string(target));
  }
  void EndFrame(bool present, bool composition) override {
    mLog.Add(std::string("renderer.EndFrame ") + (present ? "true " : "false ") + (composition ? "true" : "false"));
  }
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
    // With two sizes listed, the first two calls get them in order and a third gets 0 by 0. The
    // index moves only while sizes are left; a test that refills the list must set nextPicture
    // back to 0 to start over.
    TSize size = nextPicture < pictureSizes.size() ? pictureSizes[nextPicture++] : TSize(0, 0);
    // The picture writes to the same log by reference, so it must not outlive the log even though
    // the caller owns it.
    return std::make_unique<TRecordingPicture>(mLog, size);
  }

  int32_t spriteCacheSize = 0;
  std::vector<TSize> pictureSizes;
  size_t nextPicture = 0;

 private:
  TCallLog& mLog;
};

// Time stands still unless a test changes now, so durations in a test are exact and do not depend
// on the machine.
class TManualClock final : public TFrameClock {
 public:
  uint32_t Ticks() override { return now; }
  uint32_t now = 1000;
};

// All fakes together, installed for the lifetime of the object.
class TRecordingServices {
 public:
  TRecordingServices()
      : mScope(std::make_unique<TServicesScope>([this](TServices& s) {
          // Runs first so that the assignments below replace any entry it made for these services;
          // the other way round it could overwrite the fakes.
          AddAppServices(s);
          s.sceneRuntime = &scene;
          s.actions = &actions;
          s.luaHost = &lua;
          s.sound = &sound;
          s.scriptRuntime = &scripts;
          s.modelCache = &models;
          s.developerTools = &devtools;
          s.renderer = &renderer;
          s.frameClock = &clock;
        })) {}
  // A copy would be unusable: the installed table points to this object's fakes, and these refer
  // to this object's log.
  TRecordingServices(const TRecordingServices&) = delete;
  TRecordingServices& operator=(const TRecordingServices&) = delete;

  // Declared before the fakes because each one binds to it when constructed; members are destroyed
  // in reverse, so it also goes after them.
  TCallLog log;
  TRecordingScene scene{log};
  TRecordingActions actions{log};
  TRecordingLua lua{log};
  TRecordingSound sound{log};
  TRecordingScripts scripts{log};
  TRecordingModels models{log};
  TRecordingDevtools devtools{log};
  TRecordingRenderer renderer{log};
  TManualClock clock;

 private:
  // Being last, it is also destroyed first, while the fakes its table points to are still alive.
  std::unique_ptr<TServicesScope> mScope;  // last: installed after the fakes exist
};
