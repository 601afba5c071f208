// Recording fakes of the seams that the scene runtime, the actions and the
// shell call upward (the Lua host, script commands, sound and movies, the
// Ossel run time, skeletons and 3D models, the developer tools; the Ossel
// compile driver's code generation apart, with its own list): every call a
// test cares about is appended, as text, to one shared log (TCallLog), so a
// test can check which calls were made and in what order. Answers are public
// members a test sets. Header only; used by tests/scene, tests/actions,
// tests/app and tests/ossel.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devtools/DeveloperToolsService.h"
#include "foundation/Sprite.h"
#include "foundation/SpriteLuaText.h"
#include "foundation/TextConvert.h"
#include "scene/services/LuaHostService.h"
#include "scene/services/ActionStarter.h"
#include "scene/services/ModelCacheService.h"
#include "scene/interaction/InteractionState.h"
#include "scene/services/SceneShellService.h"
#include "scene/services/ScriptCommandService.h"
#include "scene/services/ScriptRuntimeService.h"
#include "sound/NeutralSound.h"
#include "ossel/ast/Definitions.h"
#include "ossel/sema/GeneratorFactory.h"
#include "tests/foundation/ServicesScope.h"

class TCallLog {
 public:
  void Add(std::string call) { mCalls.push_back(std::move(call)); }
  const std::vector<std::string>& Calls() const { return mCalls; }
  void Clear() { mCalls.clear(); }
  bool Contains(const std::string& call) const {
    for (const std::string& c : mCalls) {
      if (c == call) return true;
    }
    return false;
  }

 private:
  std::vector<std::string> mCalls;
};

class TRecordingLua final : public TLuaHostService {
 public:
  explicit TRecordingLua(TCallLog& log) : mLog(log) {}
  using TLuaHostService::CallLuaFunction;
  void ClearStack() override {}
  bool RunLuaReference(int32_t reference, const double* argument) override {
    mLog.Add("lua.RunLuaReference " + std::to_string(reference) +
             (argument ? " " + std::to_string(*argument) : std::string()));
    if (onReference) onReference(reference);
    return referenceResult;
  }
  void ReleaseReference(int32_t reference) override { mLog.Add("lua.ReleaseReference " + std::to_string(reference)); }
  void AssignVariable(std::string_view name, double value) override {
    mLog.Add("lua.AssignVariable " + std::string(name) + " " + std::to_string(value));
  }
  void RunLuaString(std::string_view code) override { mLog.Add("lua.RunLuaString " + std::string(code)); }
  void CallLuaFunction(std::string_view name) override { mLog.Add("lua.CallLuaFunction " + std::string(name)); }
  void RegisterScriptCommands(TPellucineGame&, const std::u16string& configDir, const std::u16string& dataDir,
                              const std::u16string& logDir) override {
    mLog.Add("lua.RegisterScriptCommands " + std::string(configDir.begin(), configDir.end()) + " | " +
             std::string(dataDir.begin(), dataDir.end()) + " | " + std::string(logDir.begin(), logDir.end()));
  }
  void ShutdownScriptCommands() override { mLog.Add("lua.ShutdownScriptCommands"); }

  // "lua.CallLuaFunction <name> <argument count>", the arguments kept in
  // `hookArguments`; the results are `hookResults` copied in order onto the
  // caller's.
  bool CallLuaFunction(std::string_view name, std::span<const TArgVariant> arguments,
                       std::span<TArgVariant> results) override {
    mLog.Add("lua.CallLuaFunction " + std::string(name) + " " + std::to_string(arguments.size()));
    hookArguments.assign(arguments.begin(), arguments.end());
    for (size_t i = 0; i < results.size() && i < hookResults.size(); ++i) results[i] = hookResults[i];
    return hookAnswer;
  }
  // Answers from `globalFunctions`.
  bool IsGlobalFunction(std::string_view name) override {
    for (const std::string& function : globalFunctions) {
      if (function == name) return true;
    }
    return false;
  }
  std::vector<std::string> globalFunctions;
  bool CallLuaFunctionRef(int32_t reference, std::span<const TArgVariant> arguments,
                          std::span<TArgVariant> results) override {
    mLog.Add("lua.CallLuaFunctionRef " + std::to_string(reference) + " " + std::to_string(arguments.size()));
    for (size_t i = 0; i < results.size() && i < hookResults.size(); ++i) results[i] = hookResults[i];
    return hookAnswer;
  }
  // "lua.CallTextRenderHook <name> <line count> <x>,<y>"; `handled` is
  // `renderHookHandled`.
  bool CallTextRenderHook(std::string_view name, const TPelObjRef&, const std::vector<std::u16string>& lines,
                          const std::vector<int32_t>&, TPoint position, int32_t, float, bool& handled) override {
    mLog.Add("lua.CallTextRenderHook " + std::string(name) + " " + std::to_string(lines.size()) + " " +
             std::to_string(position.x) + "," + std::to_string(position.y));
    handled = renderHookHandled;
    return hookAnswer;
  }
  bool renderHookHandled = false;
  bool CallLuaFunctionWithObject(std::string_view name, const TPelObjRef& object) override {
    mLog.Add("lua.CallLuaFunctionWithObject " + std::string(name) + " " +
             std::to_string(object.GetIdLink().objectId));
    if (onCallWithObject) onCallWithObject(name, object);
    return hookAnswer;
  }
  // Run by CallLuaFunctionWithObject after it logged the call (a script
  // hook's own work).
  std::function<void(std::string_view, const TPelObjRef&)> onCallWithObject;
  bool RunLuaStringKeepResult(std::string_view code, std::string_view chunk) override {
    mLog.Add("lua.RunLuaStringKeepResult " + std::string(chunk) + " " + std::string(code));
    return hookAnswer;
  }
  bool RunLuaStringNamed(std::string_view code, std::string_view chunk) override {
    mLog.Add("lua.RunLuaStringNamed " + std::string(chunk) + " " + std::string(code));
    return hookAnswer;
  }
  // "lua.RunLuaFile <path>"; succeeds with `hookAnswer`, else fails with
  // Internal.
  TResult<void> RunLuaFile(const std::u16string& path) override {
    mLog.Add("lua.RunLuaFile " + ToUtf8(path));
    if (hookAnswer) return Success();
    return TError(EErrorCode::Internal, u"the recording host ran nothing");
  }
  void RegisterActionPartFunction() override { mLog.Add("lua.RegisterActionPartFunction"); }
  // "lua.SetRegisteredActionParts <name>=<id> ..." in name order.
  void SetRegisteredActionParts(const std::map<std::string, int32_t>& parts) override {
    std::string line = "lua.SetRegisteredActionParts";
    for (const auto& [name, id] : parts) line += " " + name + "=" + std::to_string(id);
    mLog.Add(line);
  }
  void PushPellucineObject(const TPelObjRef& object) override {
    mLog.Add("lua.PushPellucineObject " + std::to_string(object.GetIdLink().objectId));
  }
  // "lua.SetGlobalObject <name> <object id>"
  void SetGlobalObject(std::string_view name, const TPelObjRef& object) override {
    mLog.Add("lua.SetGlobalObject " + std::string(name) + " " + std::to_string(object.GetIdLink().objectId));
  }
  // Answers `resultIsBoolean` with `resultValue`.
  bool PopBooleanResult(bool& value) override {
    mLog.Add("lua.PopBooleanResult");
    value = resultValue;
    return resultIsBoolean;
  }
  TScriptObject* CreateComponentScriptInstance(const TPelObjRef&, const TPelObjRef& component,
                                               uint32_t entity) override {
    mLog.Add("lua.CreateComponentScriptInstance " + std::to_string(component.GetIdLink().objectId) + " " +
             std::to_string(entity));
    return makeComponentInstance ? makeComponentInstance(component) : componentInstance;
  }
  TShader* GetScriptShader(int32_t index) override {
    mLog.Add("lua.GetScriptShader " + std::to_string(index));
    return nullptr;
  }
  void PrepareScriptShader(int32_t index, const TPelObjRef& object) override {
    mLog.Add("lua.PrepareScriptShader " + std::to_string(index) + " " + std::to_string(object.GetIdLink().objectId));
  }
  bool GetGraphicsMatrix(float (&matrix)[9]) override {
    if (graphicsMatrix.size() != 9) return false;
    for (int i = 0; i < 9; ++i) matrix[i] = graphicsMatrix[i];
    return true;
  }
  // "lua.NewParticleSystem <number of settings>"; what `makeParticles`
  // makes (the caller owns it), else null.
  TParticles* NewParticleSystem(const TLuaTextValue& settings) override;
  std::function<TParticles*()> makeParticles;
  TParticles* TakeParticlesFromStack() override {
    mLog.Add("lua.TakeParticlesFromStack");
    return nullptr;
  }
  void ClearParticlesUserdata(int32_t reference) override {
    mLog.Add("lua.ClearParticlesUserdata " + std::to_string(reference));
  }

  bool hookAnswer = false;
  std::vector<TArgVariant> hookArguments;  // of the last CallLuaFunction
  std::vector<TArgVariant> hookResults;
  bool resultIsBoolean = false;  // what a chunk left on the stack
  bool resultValue = false;
  TScriptObject* componentInstance = nullptr;
  // When set, makes the instance of each component instead.
  std::function<TScriptObject*(const TPelObjRef& component)> makeComponentInstance;
  std::vector<float> graphicsMatrix;  // "matrix1": nine numbers, else none
  bool referenceResult = true;
  std::function<void(int32_t)> onReference;

 private:
  TCallLog& mLog;
};

// A movie that records what is done to it and lives in the fake's list
// of movies made (the record of a closed, deleted movie stays).
class TRecordingMovie final : public TMovie {
 public:
  explicit TRecordingMovie(TCallLog& log, bool opens = true) : mLog(log), mOpens(opens) {}
  ~TRecordingMovie() override { mLog.Add("movie.Deleted"); }
  bool Init(bool) override { return true; }
  // "movie.Open <path>", then "movie.Options subtitles <x>,<y>
  // '<language>' audio '<language>' font <id> <fonts given>"; answers the
  // sound fake's movieOpens.
  bool Open(const std::u16string& path, const TMovieOpenOptions& options) override {
    mLog.Add("movie.Open " + std::string(path.begin(), path.end()));
    mLog.Add("movie.Options subtitles " + std::to_string(options.subtitlePosition.x) + "," +
             std::to_string(options.subtitlePosition.y) + " '" +
             std::string(options.subtitleLanguage.begin(), options.subtitleLanguage.end()) + "' audio '" +
             std::string(options.audioLanguage.begin(), options.audioLanguage.end()) + "' font " +
             std::to_string(options.subtitleFont) + (options.fonts ? " fonts" : " no fonts"));
    return mOpens;
  }
  void SetBlendMode(int32_t mode) override { mLog.Add("movie.SetBlendMode " + std::to_string(mode)); }
  void SetLoop(bool loop) override { mLog.Add(std::string("movie.SetLoop ") + (loop ? "on" : "off")); }
  int32_t GetWidth() const override { return 64; }
  int32_t GetHeight() const override { return 48; }
  bool Draw(float, float, float, float) override { return true; }
  void Close() override { mLog.Add("movie.Close"); }

 private:
  TCallLog& mLog;
  bool mOpens;
};

// Logs "sound.<operation> <arguments>" for the operations the layers call;
// the queries answer from its members. StartSound, StopMusic and the signals
// are the interface's own and reach these operations.
class TRecordingSound : public TNeutralSound {
 public:
  explicit TRecordingSound(TCallLog& log) : mLog(log) {}
  static std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }
  // Every sound played, with its volume, balance and fade-in.
  struct TObjectSound {
    std::string path;
    int32_t volume = 0;
    int32_t balance = 0;
    bool loop = false;
    int32_t kind = 0;
    int32_t fadeMs = 0;
  };
  std::vector<TObjectSound> objectSounds;
  // "sound.PlaySoundFile <name> <object id> <volume> <balance>[ loop] kind <kind>"
  int32_t PlaySoundFile(const std::u16string& name, const TPelObjRef& object, int32_t volumeDb, int32_t balance,
                        bool loop, bool, int32_t fadeInMs, int32_t kind, int32_t) override {
    objectSounds.push_back(TObjectSound{Narrow(name), volumeDb, balance, loop, kind, fadeInMs});
    if (kind == 0) lastMusicFade = fadeInMs;
    soundIds[Narrow(name)] = nextSoundId;
    mLog.Add("sound.PlaySoundFile " + Narrow(name) + " " + std::to_string(object.GetIdLink().objectId) + " " +
             std::to_string(volumeDb) + " " + std::to_string(balance) + (loop ? " loop" : "") + " kind " +
             std::to_string(kind));
    return nextSoundId++;
  }
  void FadeSoundVolume(int32_t id, int32_t ms, int32_t decibels, bool relative) override {
    mLog.Add("sound.FadeSoundVolume " + std::to_string(id) + " " + std::to_string(ms) + " " +
             std::to_string(decibels) + (relative ? " relative" : ""));
  }
  bool StopSound(int32_t id) override {
    mLog.Add("sound.StopSound " + std::to_string(id));
    return true;
  }
  void StopSoundByName(const std::u16string& name) override { mLog.Add("sound.StopSoundByName " + Narrow(name)); }
  bool IsSoundPlayingByName(const std::u16string& name) override {
    mLog.Add("sound.IsSoundPlayingByName " + Narrow(name));
    return playing;
  }
  int32_t GetSoundId(const std::u16string& name) override {
    const auto it = soundIds.find(Narrow(name));
    return it != soundIds.end() ? it->second : -1;
  }
  bool SetSoundPropertiesByName(const std::u16string& name, int32_t volumeDb, int32_t balance, int32_t kind,
                                bool loop, int32_t) override {
    mLog.Add("sound.SetSoundPropertiesByName " + Narrow(name) + " " + std::to_string(volumeDb) + " " +
             std::to_string(balance) + " kind " + std::to_string(kind) + (loop ? " loop" : ""));
    return true;
  }
  bool SetSoundProperties(int32_t id, int32_t volumeDb, int32_t balance, int32_t kind, bool loop, int32_t) override {
    mLog.Add("sound.SetSoundProperties " + std::to_string(id) + " " + std::to_string(volumeDb) + " " +
             std::to_string(balance) + " kind " + std::to_string(kind) + (loop ? " loop" : ""));
    return true;
  }
  int32_t GetSoundItemBalance(int32_t) override { return balance; }
  bool IsSoundItemLooping(int32_t) override { return looping; }
  // The play position of every sound id: `soundPosition` ms.
  int32_t GetSoundItemOffset(int32_t) override { return soundPosition; }
  void RemoveAllSounds() override { mLog.Add("sound.RemoveAllSounds"); }
  void RebindMixers() override { mLog.Add("sound.RebindMixers"); }
  void PauseAllSounds() override { mLog.Add("sound.PauseAllSounds"); }
  void ResumeAllSounds() override { mLog.Add("sound.ResumeAllSounds"); }
  void UpdateSounds() override { mLog.Add("sound.UpdateSounds"); }
  void UpdateBuses() override { mLog.Add("sound.UpdateBuses"); }
  void SweepVoices() override { mLog.Add("sound.SweepVoices"); }
  void SetGame(TPellucine*) override { mLog.Add("sound.SetGame"); }
  bool IsAudioReady() override { return audioReady; }
  void ApplyVolumes(int32_t music, int32_t sound, int32_t speech, int32_t movie, int32_t global) override {
    if (logVolumes)
      mLog.Add("sound.ApplyVolumes " + std::to_string(music) + " " + std::to_string(sound) + " " +
               std::to_string(speech) + " " + std::to_string(movie) + " " + std::to_string(global));
  }
  // The calls of a scene change, logged only when `logSceneChanges` is set
  // (the logs of tests that only start a game stay as they were).
  void FadeAllSounds(int32_t ms, int32_t level) override {
    if (logSceneChanges) mLog.Add("sound.FadeAllSounds " + std::to_string(ms) + " " + std::to_string(level));
  }
  void SetActiveBuses(const std::vector<TPelObjRef>& buses) override {
    if (logSceneChanges) mLog.Add("sound.SetActiveBuses " + std::to_string(buses.size()));
  }

  std::unique_ptr<TMovie> CreateMovie() override {
    mLog.Add("sound.CreateMovie");
    return std::make_unique<TRecordingMovie>(mLog, movieOpens);
  }
  bool HandleMovieEvent(const SDL_Event& event) override {
    mLog.Add("sound.HandleMovieEvent");
    // As the movie player does: an event it leaves goes back through the
    // video's callback.
    if (!movieTakesEvents && videoOptions.onEvent) videoOptions.onEvent(event);
    return movieTakesEvents;
  }
  void CloseMovie() override { mLog.Add("sound.CloseMovie"); }
  bool OpenMovie(const std::u16string& path) override {
    mLog.Add("sound.OpenMovie " + Narrow(path));
    return movieOpens;
  }
  bool UpdateMovie() override {
    mLog.Add("sound.UpdateMovie");
    return movieFrames-- > 0;
  }
  // Logs as OpenMovie does and keeps the options.
  bool OpenVideo(const std::u16string& path, const TVideoOpenOptions& options) override {
    videoOptions = options;
    return OpenMovie(path);
  }
  void PauseMovie() override { mLog.Add("sound.PauseMovie"); }
  void ResumeMovie() override { mLog.Add("sound.ResumeMovie"); }

  bool playing = false;                     // every name plays
  std::map<std::string, int32_t> soundIds;  // GetSoundId's answers (-1 for others): the last id played
  int32_t nextSoundId = 1;
  int32_t balance = 0;                      // every sound's
  bool looping = false;                     // every sound's
  int32_t soundPosition = -1;
  bool audioReady = false;
  bool logVolumes = false;
  bool logSceneChanges = false;
  // The fade-in of the last music played.
  int32_t lastMusicFade = -1;
  TVideoOpenOptions videoOptions;
  bool movieTakesEvents = false;
  bool movieOpens = true;   // OpenMovie's answer, and that of the movies made
  int32_t movieFrames = 0;  // UpdateMovie answers true this many times

 protected:
  TCallLog& mLog;
};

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
  // "scripts.LoadGameScripts <id> ..."
  TResult<void> LoadGameScripts(const std::vector<TPelObjRef>& containers) override {
    std::string line = "scripts.LoadGameScripts";
    for (const TPelObjRef& container : containers) line += " " + std::to_string(container.GetIdLink().objectId);
    mLog.Add(line);
    if (scriptsFail) return TError(EErrorCode::Corrupt, u"a script of the recording run time does not compile");
    return Success();
  }
  bool scriptsFail = false;  // what LoadGameScripts answers
  void ShutdownScriptRuntime() override { mLog.Add("scripts.ShutdownScriptRuntime"); }
  TScriptObject* NewPelObj(const TPelObjRef& object) override {
    mLog.Add("scripts.NewPelObj " + std::to_string(object.GetIdLink().objectId));
    return nullptr;
  }
  bool OverridesMember(TScriptObject*, std::string_view baseClass, std::string_view member) override {
    mLog.Add("scripts.OverridesMember " + std::string(baseClass) + " " + std::string(member));
    return overrides;
  }
  bool CallBehaviour(TScriptObject* instance, EBehaviourCall call, const TBehaviourArgument& argument) override {
    std::string text = "scripts.CallBehaviour " + std::to_string(static_cast<int32_t>(call)) + " " +
                       std::to_string(argument.frameTime);
    if (argument.mouse) {
      text += " mouse " + std::to_string(argument.mouse->type) + " " + std::to_string(argument.mouse->position.x) +
              "," + std::to_string(argument.mouse->position.y);
    }
    mLog.Add(text);
    if (onBehaviour) onBehaviour(call);
    if (onMouseEvent && call == EBehaviourCall::kMouseEvent && argument.mouse) onMouseEvent(instance, *argument.mouse);
    return behaviourAnswer;
  }
  // Run by CallBehaviour for a MouseEvent call, with the instance.
  std::function<void(TScriptObject*, const TScriptMouseEvent&)> onMouseEvent;
  // Run by CallBehaviour after it logged the call (the behaviour's own work).
  std::function<void(EBehaviourCall)> onBehaviour;
  TScriptObject* NewMovieObject(TMovie*, bool owning) override {
    mLog.Add(std::string("scripts.NewMovieObject") + (owning ? " owning" : ""));
    return nullptr;
  }
  bool CallActionPartHook(TScriptObject*, const TPelObjRef& part) override {
    mLog.Add("scripts.CallActionPartHook " + std::to_string(part.GetIdLink().objectId));
    return actionPartHookAnswer;
  }
  void RunTextTextHooks(const TPelObjRef& activeText) override {
    mLog.Add("scripts.RunTextTextHooks " + std::to_string(activeText.GetIdLink().objectId));
  }
  bool RunTextRenderHooks(const TPelObjRef& activeText, const std::vector<std::u16string>& lines,
                          const std::vector<int32_t>&, TPoint, int32_t, float) override {
    mLog.Add("scripts.RunTextRenderHooks " + std::to_string(activeText.GetIdLink().objectId) + " " +
             std::to_string(lines.size()));
    return behaviourAnswer;
  }

  bool overrides = false;
  bool behaviourAnswer = true;
  bool actionPartHookAnswer = false;

 private:
  TCallLog& mLog;
};

// One model with one animation of `frames` frames at 10 frames a second,
// whose render target is `sprite`; every model is loaded once asked for.
class TRecordingModelCache final : public TModelCache, public TModel3D, public TModelAnimation {
 public:
  explicit TRecordingModelCache(TCallLog& log) : mLog(log) {}
  bool Exists(const std::u16string&) const override { return loaded; }
  TModel3D* GetOrLoad(const std::u16string& path, const TPelObjRef&, bool) override {
    mLog.Add("model.Load " + std::string(path.begin(), path.end()));
    loaded = true;
    return this;
  }
  bool SetUpModel(const std::u16string&) override {
    mLog.Add("model.PrepareModel");
    return true;
  }
  void Clear() override { mLog.Add("model.Clear"); }
  TModelAnimation* CreateAnimation(const std::u16string&, int32_t index) override {
    mLog.Add("model.CreateAnimation " + std::to_string(index));
    return this;
  }
  void ReleaseAnimation(TModelAnimation*) override { mLog.Add("model.ReleaseAnimation"); }
  void SetTexturePaths(const std::vector<std::u16string>& paths) override {
    mLog.Add("model.SetTextures " + std::to_string(paths.size()));
  }
  double GetFps(double fps) const override { return fps > 0 ? fps : 10.0; }
  double GetDurationMs(double fps) const override { return std::trunc(frames * 1000 / fps); }
  int32_t GetFrameCount() const override { return frames; }
  int32_t GetCurrentFrame() const override { return current; }
  int32_t GetPreviousFrame() const override { return previous; }
  bool IsCurrent() const override { return false; }
  void Activate() override {}
  void Update(int32_t degrees) override { mLog.Add("model.Update " + std::to_string(degrees)); }
  // "model.Draw <ms> <fps>"; the frame of `ms` at 10 frames a second.
  int32_t Draw(double ms, float fps) override {
    const int32_t whole = static_cast<int32_t>(ms);
    mLog.Add("model.Draw " + std::to_string(whole) + " " + std::to_string(static_cast<int32_t>(fps)));
    previous = current;
    current = whole / 100 % frames;
    return current;
  }
  const TSprite& GetSprite() const override { return sprite; }
  // "model.DrawSprite <x>,<y> <alpha %> <colour> <scale %>"
  void DrawSprite(const TMatrix3&, TPoint position, float alpha, uint32_t colour, float scale, TShader*) override {
    mLog.Add("model.DrawSprite " + std::to_string(position.x) + "," + std::to_string(position.y) + " " +
             std::to_string(static_cast<int32_t>(alpha * 100)) + " " + std::to_string(colour) + " " +
             std::to_string(static_cast<int32_t>(scale * 100)));
  }
  TPoint GetOffset() const override { return offset; }
  TRect GetDrawRect(const TRect& rect) const override { return rect; }
  TPoint GetScreenPoint() const override { return offset; }
  bool HitTest(TPoint, const TRect&) const override { return true; }

  bool loaded = false;
  int32_t frames = 4;
  int32_t current = 0;
  int32_t previous = -1;
  TSprite sprite;
  TPoint offset{0, 0};

 private:
  TCallLog& mLog;
};

class TRecordingModels final : public TModelCacheService {
 public:
  explicit TRecordingModels(TCallLog& log) : mLog(log), mModels(log) {}
  void Clear3DModelCache() override { mLog.Add("models.Clear3DModelCache"); }
  BonesSystemCache* GetBonesSystemCache() override {
    mLog.Add("models.GetBonesSystemCache");
    return nullptr;
  }
  // Null (a game without models) unless `hasModels` is set.
  TModelCache* GetModelCache() override {
    mLog.Add("models.GetModelCache");
    return hasModels ? &mModels : nullptr;
  }
  TRecordingModelCache& Models() { return mModels; }

  bool hasModels = false;

 private:
  TCallLog& mLog;
  TRecordingModelCache mModels;
};

class TRecordingDevtools final : public TDeveloperToolsService {
 public:
  explicit TRecordingDevtools(TCallLog& log) : mLog(log) {}
  void ProfilerBeginSample(int32_t category, std::string_view name) override {
    mLog.Add("profile " + std::to_string(category) + " " + std::string(name));
  }
  void ProfilerEndSample(int32_t) override {}
  bool IsProfilerRecording() const override { return profilerRecording; }
  void SetActiveHookName(std::string_view name) override { mLog.Add("hook " + std::string(name)); }
  // "console <kind> <text> <code> <modifiers>"
  bool OfferConsoleKey(int32_t kind, const std::u16string& text, int32_t code, int32_t modifiers) override {
    mLog.Add("console " + std::to_string(kind) + " " + std::string(text.begin(), text.end()) + " " +
             std::to_string(code) + " " + std::to_string(modifiers));
    return consoleTakesKeys;
  }
  void UpdateDeveloperInput() override { mLog.Add("devtools.UpdateDeveloperInput"); }
  void EndFrame() override { mLog.Add("devtools.EndFrame"); }

  bool consoleTakesKeys = false;
  void SendInit() override { mLog.Add("devtools.SendInit"); }
  void AdaptConsoleToResolution(TSize size) override {
    mLog.Add("devtools.AdaptConsoleToResolution " + std::to_string(size.width) + "x" + std::to_string(size.height));
  }
  void ShutdownDebuggerLink() override { mLog.Add("devtools.ShutdownDebuggerLink"); }
  bool IsPhysicsDebugDrawOn() override { return physicsDebugDraw; }
  void SetUnreachableWalkTarget(TPoint target) override {
    mLog.Add("devtools.SetUnreachableWalkTarget " + std::to_string(target.x) + "," + std::to_string(target.y));
  }

  bool profilerRecording = true;
  bool physicsDebugDraw = false;

 private:
  TCallLog& mLog;
};


class TRecordingScriptCommands final : public TScriptCommandService {
 public:
  explicit TRecordingScriptCommands(TCallLog& log) : mLog(log) {}
  bool ResolveObjectPath(const std::u16string& path, TPelObjRef& object, bool) override {
    mLog.Add("commands.ResolveObjectPath " + std::string(path.begin(), path.end()));
    object = resolved;
    return !resolved.IsEmpty();
  }

  TPelObjRef resolved;  // what every path resolves to; empty: nothing

 private:
  TCallLog& mLog;
};

// The game control as the scene runtime calls it: every call logged,
// "shell.<name> <object id or entity>"; FindEntity answers `entities` by
// object id (-1 for others), GetCurrentSceneObject `currentScene`,
// IsChangingScene `changingScene`, GetCurrentSceneEntity `sceneEntity`.
class TRecordingSceneShell final : public TSceneShellService {
 public:
  explicit TRecordingSceneShell(TCallLog& log) : mLog(log) {}
  int32_t FindEntity(const TPelObjRef& object) override {
    const int32_t id = object.GetIdLink().objectId;
    for (const auto& [objectId, entity] : entities) {
      if (objectId == id) return entity;
    }
    return -1;
  }
  void AddObjectText(const TPelObjRef& text, const TPelObjRef& owner, int32_t alignment, const TPelObjRef&,
                     TPoint offset) override {
    mLog.Add("shell.AddObjectText " + std::to_string(text.GetIdLink().objectId) + " owner " +
             std::to_string(owner.GetIdLink().objectId) + " align " + std::to_string(alignment) + " at " +
             std::to_string(offset.x) + "," + std::to_string(offset.y));
    if (onAddObjectText) onAddObjectText();
  }
  void RefreshHover() override { mLog.Add("shell.RefreshHover"); }
  void ForgetEntity(int32_t entity) override { mLog.Add("shell.ForgetEntity " + std::to_string(entity)); }
  TFontManager* GetFontManager() override { return fonts; }
  uint32_t GetCurrentSceneEntity() override { return sceneEntity; }
  TPelObjRef GetCurrentSceneObject() override { return currentScene; }

  // The Game object's field handler.
  void SetScrollSpeed(float pixelsPerMs) override { mLog.Add("shell.SetScrollSpeed " + std::to_string(pixelsPerMs)); }
  void SetHoldTime(int32_t ms) override { mLog.Add("shell.SetHoldTime " + std::to_string(ms)); }
  void ChangeCharacter(const TPelObjRef& character, bool fade, const TPelObjRef& scene) override {
    mLog.Add("shell.ChangeCharacter " + Id(character) + (fade ? " fade " : " ") + Id(scene));
  }
  void ChangeScene(const TPelObjRef& scene, bool fade, int32_t value) override {
    mLog.Add("shell.ChangeScene " + Id(scene) + (fade ? " fade " : " ") + std::to_string(value));
  }
  bool IsChangingScene() override { return changingScene; }
  void SetScrollPosition(float x, float y) override {
    mLog.Add("shell.SetScrollPosition " + std::to_string(x) + "," + std::to_string(y));
  }
  void ResetScrollToPoint() override { mLog.Add("shell.ResetScrollToPoint"); }
  void SetScrollCharacter(const TPelObjRef& character) override {
    mLog.Add("shell.SetScrollCharacter " + Id(character));
  }
  void SetCursorVisible(bool visible) override {
    mLog.Add(std::string("shell.SetCursorVisible ") + (visible ? "true" : "false"));
  }
  void SetCursor(const TPelObjRef& cursorOrCommand) override { mLog.Add("shell.SetCursor " + Id(cursorOrCommand)); }
  void SetWaitCursor(const TPelObjRef& cursor) override { mLog.Add("shell.SetWaitCursor " + Id(cursor)); }
  void SyncSavedObject() override { mLog.Add("shell.SyncSavedObject"); }
  void SetUsedItem(const TPelObjRef& item, bool picked) override {
    mLog.Add("shell.SetUsedItem " + Id(item) + (picked ? " picked" : ""));
  }
  void ClearUsedItem() override { mLog.Add("shell.ClearUsedItem"); }
  void StartEarthquake(int32_t force, int32_t speed) override {
    mLog.Add("shell.StartEarthquake " + std::to_string(force) + " " + std::to_string(speed));
  }
  void StopEarthquake() override { mLog.Add("shell.StopEarthquake"); }
  // "shell.LayoutInterfaces <flag> <interface given>"
  void LayoutInterfaces(bool flag, THInterface* interface) override {
    mLog.Add(std::string("shell.LayoutInterfaces ") + (flag ? "1" : "0") + (interface ? " one" : " all"));
  }
  // The interaction state's text when `interaction` is set, else
  // `actionText`.
  std::u16string GetActionText() override;
  // "shell.SetSceneDrawing <value>"; answers `sceneDrawing`, then keeps the value.
  bool SetSceneDrawing(bool drawing) override {
    mLog.Add(std::string("shell.SetSceneDrawing ") + (drawing ? "1" : "0"));
    return std::exchange(sceneDrawing, drawing);
  }

  // The interaction with the object under the cursor: the state answered,
  // the current character's entity, the displayed interfaces and the mouse
  // answered; "shell.AttachCursorItem <id>", "shell.DropCursorItem",
  // "shell.StartAction <id>" (then `onStartAction`).
  TInteractionState* GetInteractionState() override { return interaction; }
  int32_t GetCurrentCharacterEntity() override { return characterEntity; }
  std::vector<THInterface*> GetActiveInterfaces() override { return activeInterfaces; }
  TPoint GetMousePosition() override { return mousePosition; }
  void AttachCursorItem(const TPelObjRef& item) override { mLog.Add("shell.AttachCursorItem " + Id(item)); }
  void DropCursorItem() override { mLog.Add("shell.DropCursorItem"); }
  // What the scene runtime's action starter of TRecordingSceneSeams hands
  // on: the started actions in the same log.
  void StartAction(const TPelObjRef& action) {
    mLog.Add("shell.StartAction " + Id(action));
    if (onStartAction) onStartAction(action);
  }

  TInteractionState* interaction = nullptr;
  int32_t characterEntity = -1;
  std::vector<THInterface*> activeInterfaces;
  TPoint mousePosition{-1, -1};
  std::function<void(const TPelObjRef&)> onStartAction;
  std::u16string actionText;
  bool sceneDrawing = true;
  std::vector<std::pair<int32_t, int32_t>> entities;  // object id, entity
  std::function<void()> onAddObjectText;
  TFontManager* fonts = nullptr;
  TPelObjRef currentScene;
  bool changingScene = false;
  uint32_t sceneEntity = 0xFFFFFFFFu;

 private:
  static std::string Id(const TPelObjRef& object) { return std::to_string(object.GetIdLink().objectId); }

  TCallLog& mLog;
};

// The scene runtime's action starter: each start recorded by the shell's
// fake ("shell.StartAction <id>", then its `onStartAction`).
class TRecordingShellActionStarter final : public TActionStarter {
 public:
  explicit TRecordingShellActionStarter(TRecordingSceneShell& shell) : mShell(shell) {}
  void StartAction(const TPelObjRef& action) override { mShell.StartAction(action); }

 private:
  TRecordingSceneShell& mShell;
};

// The fakes of every seam above the scene runtime, installed for the
// lifetime of the object (the rest of the record as it was).
class TRecordingSceneSeams {
 public:
  TRecordingSceneSeams()
      : mScope(std::make_unique<TServicesScope>([this](TServices& s) {
          s.luaHost = &lua;
          s.sound = &sound;
          s.scriptRuntime = &scripts;
          s.scriptCommands = &commands;
          s.modelCache = &models;
          s.developerTools = &devtools;
          s.sceneShell = &shell;
          s.actionStarter = &starter;
        })) {}
  TRecordingSceneSeams(const TRecordingSceneSeams&) = delete;
  TRecordingSceneSeams& operator=(const TRecordingSceneSeams&) = delete;

  TCallLog log;
  TRecordingLua lua{log};
  TRecordingSound sound{log};
  TRecordingScripts scripts{log};
  TRecordingScriptCommands commands{log};
  TRecordingModels models{log};
  TRecordingDevtools devtools{log};
  TRecordingSceneShell shell{log};
  TRecordingShellActionStarter starter{shell};

 private:
  std::unique_ptr<TServicesScope> mScope;  // last: installed after the fakes exist
};

inline std::u16string TRecordingSceneShell::GetActionText() {
  return interaction ? interaction->GetActionText() : actionText;
}

inline TParticles* TRecordingLua::NewParticleSystem(const TLuaTextValue& settings) {
  mLog.Add("lua.NewParticleSystem " + std::to_string(settings.fields.size()));
  return makeParticles ? makeParticles() : nullptr;
}

// Code generation as the compile driver sees it (the generator-factory
// seam), recorded in order: "functions K", "mir K.f", "link", "finish K".
// What generating a class or a function queues is set beforehand; the link
// gives every lowered function a code address (descending from
// `nextAddress`, so that the driver's sort shows) and a code size.
class TRecordingGeneratorFactory final : public ModuleGeneratorFactory {
 public:
  std::vector<std::string> calls;
  std::map<const INode*, std::vector<ClassDef*>> queuesClasses;      // by class or function
  std::map<const INode*, std::vector<FunctionDef*>> queuesFunctions;  // by class or function
  uint64_t nextAddress = 0x90000;

  std::unique_ptr<Generator> CreateGenerator() override { return std::make_unique<TRecordedGenerator>(this); }
  void GenerateFunctions(ClassDef& cls) override {
    calls.push_back("functions " + cls.name);
    Queue(cls);
  }
  void GenerateMir(FunctionDef& function, Generator&) override {
    calls.push_back("mir " + (function.owner ? function.owner->name + "." : std::string()) + function.name);
    function.generated = 1;
    linkList.push_back(&function);
    Queue(function);
  }
  void LinkModule() override {
    calls.push_back("link");
    for (FunctionDef* function : linkList) {
      function->EditCode().codeAddress = reinterpret_cast<void*>(static_cast<uintptr_t>(nextAddress));
      function->EditCode().codeSize = 0x40;
      nextAddress -= 0x100;
    }
    linkList.clear();
  }
  void FinishGeneration(ClassDef& cls) override { calls.push_back("finish " + cls.name); }

 private:
  class TRecordedGenerator final : public Generator {
   public:
    using Generator::Generator;
    void* Generate() override { return nullptr; }
    void PatchRelocations() override {}
  };
  void Queue(const INode& from) {
    for (ClassDef* cls : queuesClasses[&from]) QueueClass(cls);
    for (FunctionDef* function : queuesFunctions[&from]) QueueFunction(function);
  }
};
