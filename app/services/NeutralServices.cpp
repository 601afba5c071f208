// The neutral implementations: a game without scenes, actions, scripts,
// sound, 3D models, developer tools or renderer.
#include "app/services/AppServices.h"
#include "app/StartupSettings.h"
#include "foundation/Process.h"
#include "foundation/Services.h"

namespace {
// Each class here stands in for one seam: its commands have empty bodies, and its questions get
// the answer of a game that has nothing of the kind. AppServices() at the end keeps one static
// instance of each service and puts it wherever the services record holds null, so callers can use
// every entry without a null test. Only the pure virtual methods are overridden; the optional ones
// keep the defaults in their interfaces. State is held in just two places, the sound volumes and a
// picture's position, and the clock alone does real work.
class TNeutralScene final : public TSceneRuntimeService {
 public:
  void SetUpSceneSystems() override {}
  void UpdateAnimations(int32_t) override {}
  bool IsActiveCursorTarget(const CommandState&) override { return false; }
  void UpdateSceneSystems(int32_t, TPoint) override {}
  void DeleteRunningAnimations() override {}
  void DeleteActionAreas() override {}
  // Null is an answer the seam allows, so a caller has to test the pointer before using the
  // interface.
  std::unique_ptr<THInterface> CreateInterface(const TPelObjRef&) override { return nullptr; }
};

class TNeutralActions final : public TActionService {
 public:
  void ExecuteRunningActions(int32_t, bool) override {}
  void RemoveFinishedActions() override {}
  void DeleteAllRunningActions() override {}
  bool DialogChoiceHasHighlight() override { return false; }
  void StartAction(const TPelObjRef&) override {}
};

// No script exists: every call fails, so entries that wait on a script
// result are dropped rather than kept forever.
class TNeutralLua final : public TLuaHostService {
 public:
  void ClearStack() override {}
  bool RunLuaReference(int32_t, const double*) override { return false; }
  void ReleaseReference(int32_t) override {}
  void AssignVariable(std::string_view, double) override {}
  void RunLuaString(std::string_view) override {}
  void CallLuaFunction(std::string_view) override {}
};

// Plays nothing, but keeps the volumes it is given so they are written back
// as they were read.
class TNeutralSound final : public TSoundInterface {
 public:
  void Update() override {}
  void StartSound(const std::u16string&, int32_t, int32_t, bool, int32_t, int32_t) override {}
  void StopSoundFile(const std::u16string&) override {}
  void StopAndDeleteAll() override {}
  // Each value is checked on its own, so one out of range does not hold back the others:
  // SetVolumes(50, -1, 0, -1, -1) sets music to 50 and speech to 0 and leaves the other three as
  // they were.
  void SetVolumes(int32_t music, int32_t sound, int32_t speech, int32_t movie, int32_t global) override {
    Apply(mMusic, music);
    Apply(mSound, sound);
    Apply(mSpeech, speech);
    Apply(mMovie, movie);
    Apply(mGlobal, global);
  }
  int32_t GetMusicVolume() const override { return mMusic; }
  int32_t GetSoundVolume() const override { return mSound; }
  int32_t GetSpeechVolume() const override { return mSpeech; }
  int32_t GetMovieVolume() const override { return mMovie; }
  int32_t GetGlobalVolume() const override { return mGlobal; }
  void SetSoundOff(bool) override {}

 private:
  static void Apply(int32_t& target, int32_t value) {
    // Both ends count as valid, so 0 is stored as a real volume and not taken for "unset".
    if (value >= 0 && value <= kMaxVolume) target = value;
  }
  // All five start at the maximum, which is what the getters report until SetVolumes stores
  // something else.
  int32_t mMusic = kMaxVolume;
  int32_t mSound = kMaxVolume;
  int32_t mSpeech = kMaxVolume;
  int32_t mMovie = kMaxVolume;
  int32_t mGlobal = kMaxVolume;
};

class TNeutralScripts final : public TScriptRuntimeService {
 public:
  // Neither call touches the object, so no count is kept here and nothing is freed by the release.
  void ObjectIncRef(TScriptObject*) override {}
  void ObjectDecRef(TScriptObject*) override {}
  void CallObject(TScriptObject*) override {}
  void UpdateBehaviour(TScriptObject*, int32_t) override {}
};

class TNeutralModels final : public TModelCacheService {
 public:
  void Clear3DModelCache() override {}
};

class TNeutralDevtools final : public TDeveloperToolsService {
 public:
  void ProfilerBeginSample(int32_t, std::string_view) override {}
  void ProfilerEndSample(int32_t) override {}
  void SetActiveHookName(std::string_view) override {}
};

// A picture that never loads: zero size, draws nothing.
class TNeutralPicture final : public TPicture {
 public:
  bool LoadFromFile(const std::u16string&) override { return false; }
  int32_t GetWidth() const override { return 0; }
  int32_t GetHeight() const override { return 0; }
  TPoint GetPosition() const override { return mPosition; }
  void SetPosition(TPoint position) override { mPosition = position; }
  void Draw(double) override {}
  void DrawPart(const TRect&, double) override {}

 private:
  // Kept although nothing is drawn, so that GetPosition returns what SetPosition last stored.
  TPoint mPosition;
};

class TNeutralRenderer final : public TRendererService {
 public:
  int32_t UploadFinishedPictures() override { return 0; }
  int32_t GetSpriteCacheSize() override { return 0; }
  void TrimSpriteCache() override {}
  void BeginFrame(bool, int32_t) override {}
  void EndFrame(bool, bool) override {}
  // Returns an object rather than null, so the caller learns of the missing picture from
  // LoadFromFile's false; each call makes a new one that the caller owns.
  std::unique_ptr<TPicture> CreatePicture() override { return std::make_unique<TNeutralPicture>(); }
  void SetTextureFilters(int32_t, int32_t) override {}
  void PreallocateTextures(int32_t) override {}
  void SetPictureCacheSize(int32_t) override {}
};

class TSystemClock final : public TFrameClock {
 public:
  // Passes on the real tick count, because with a constant no time would ever pass for code that
  // measures it through this seam.
  uint32_t Ticks() override { return GetTicks(); }
};

// T is deduced from both arguments and must come out the same, which is why the caller casts each
// neutral object to its interface type first.
template <typename T>
T* OrNeutral(T* given, T* neutral) {
  return given ? given : neutral;
}
}  // namespace

TAppServices AppServices() {
  // Function statics are built on the first call and last until the program ends, so the pointers
  // handed out stay valid and the neutral volumes carry over from one call to the next.
  static TNeutralScene scene;
  static TNeutralActions actions;
  static TNeutralLua lua;
  static TNeutralSound sound;
  static TNeutralScripts scripts;
  static TNeutralModels models;
  static TNeutralDevtools devtools;
  static TNeutralRenderer renderer;
  static TSystemClock clock;
  // The record is read anew on each call, but the returned struct is a copy: a slot filled later
  // shows up only in the next call's result.
  const TServices& s = GetServices();
  // The entries are matched by position and must follow the member order of TAppServices; as the
  // interface types are unrelated, a swapped pair does not compile.
  return TAppServices{OrNeutral(s.sceneRuntime, static_cast<TSceneRuntimeService*>(&scene)),
                      OrNeutral(s.actions, static_cast<TActionService*>(&actions)),
                      OrNeutral(s.luaHost, static_cast<TLuaHostService*>(&lua)),
                      OrNeutral(s.sound, static_cast<TSoundInterface*>(&sound)),
                      OrNeutral(s.scriptRuntime, static_cast<TScriptRuntimeService*>(&scripts)),
                      OrNeutral(s.modelCache, static_cast<TModelCacheService*>(&models)),
                      OrNeutral(s.developerTools, static_cast<TDeveloperToolsService*>(&devtools)),
                      OrNeutral(s.renderer, static_cast<TRendererService*>(&renderer)),
                      OrNeutral(s.frameClock, static_cast<TFrameClock*>(&clock))};
}
