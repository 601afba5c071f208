#include "app/Player.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "actions/runtime/ActionRuntimeService.h"
#include "app/BackEndChain.h"
#include "app/CommandLine.h"
#include "app/ConfigFile.h"
#include "app/CrashHandler.h"
#include "app/DisplayLoss.h"
#include "game/GameController.h"
#include "game/GameSceneHost.h"
#include "game/GameControl.h"
#include "game/SceneControl.h"
#include "anim3d/BonesSystemCache.h"
#include "app/PlayerLoopTarget.h"
#include "commands/CommandServices.h"
#include "game/Savegame.h"
#include "game/MessageBox.h"
#include "game/ScriptEventHandlers.h"
#include "database/FieldIds.h"
#include "database/PellucineGame.h"
#include "database/PellucineObject.h"
#include "database/Table.h"
#include "database/TableIndex.h"
#include "foundation/AppOptions.h"
#include "foundation/DebuggerLink.h"
#include "foundation/FileSystem.h"
#include "foundation/Format.h"
#include "foundation/Log.h"
#include "foundation/NamedMutex.h"
#include "foundation/PathText.h"
#include "foundation/Process.h"
#include "foundation/ProcessWide.h"
#include "foundation/Services.h"
#include "foundation/TextConvert.h"
#include "foundation/WideString.h"
#include "graphicslib/MainWindow.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "lua/LuaHostServices.h"
#include "game/services/RendererService.h"
#include "graphicslib/subsystemGL/GraphicsSubSystemGL.h"
#include "devtools/DevTools.h"
#include "media/fonts/FontManager.h"
#include "media/fonts/RendererTextBridge.h"
#include "media/particles/Particles.h"
#include "media/pictures/PicturePreload.h"
#include "sound/SoundFFMPEG.h"
#include "sound/graph/DatabaseBusAdapter.h"
#include "sound/graph/RuntimeMixers.h"
#include "storage/StandardPaths.h"
#include "storage/StorageServices.h"
#include "storage/Stopwatch.h"
#include "storage/UnreadableGameFiles.h"

namespace {
// The first size of each preloader thread's pixel block, in bytes (it grows
// for larger pictures).
constexpr int32_t kPreloadBlockSize = 100000;

// The process-wide state of the player: one object,
// TProcessWide<TPlayerState>, made on first use.
struct TPlayerState {
  StartupSettings settings;
  std::u16string logPath;  // the file LogStream() writes
  bool noGameFile = false;  // the start ended for want of a game file
  std::u16string gamePath;  // the game file the player started
  // When the first scene frame was presented (0: not yet), and whether the
  // game's unreadable files have been reported on screen.
  uint64_t sceneShownTicks = 0;
  bool unreadableFilesShown = false;
  bool running = true;
  uint32_t windowFlags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
  TSize gameResolution;
  std::u16string windowTitle = u"Pellucine Player";
  SDL_Window* window = nullptr;
  SDL_GLContext glContext = nullptr;
  BackEndKind backEnd = BackEndKind::GL;
  // The sound system, made once before the game control and gone after it.
  std::unique_ptr<TSoundFFMPEG> sound;
  std::unique_ptr<THGameControl> gameControl;
  // The running actions and the run-time characters over the game
  // control's database: made with it, gone after it.
  std::unique_ptr<TActionRuntimeService> actions;
  std::unique_ptr<TGraphicsInterface> renderer;
  std::unique_ptr<TPreloadQueue> preloadQueue;
  TGraphicsRendererService rendererService;
  // The scene runtime and what it asks of the game control; installed
  // before the game control exists, which deletes its scene when it ends.
  TGameSceneHost sceneHost;
  std::unique_ptr<TSceneRuntimeService> sceneRuntime = MakeSceneSystemsRuntime(sceneHost);
};
TPlayerState& Player() { return TProcessWide<TPlayerState>::Instance(); }

// The log file's stream. The logger keeps a pointer to it and writes to it
// until the process ends, the lines of the last destructors included, so it
// is a cell of its own that is never destroyed, not a member of the
// player's state.
std::FILE*& LogStream() {
  static std::FILE* stream = nullptr;
  return stream;
}

// Opens `path` ("w+") as the log file and hands it to the logger; the file
// that was installed before is closed. With `carryOver` the new file starts
// with the lines the old one holds, so the lines of the start written before
// the game's folder was known are in the game's log too.
bool OpenLogFile(const std::u16string& path, bool carryOver = false) {
  // The same file (a save-path override names one folder before and after
  // the game is known): it is not emptied under itself.
  if (carryOver && LogStream() && ShownPath(path) == ShownPath(Player().logPath)) return true;
  std::FILE* stream = std::fopen(ToSystemPath(path).c_str(), "w+");
  if (!stream) return false;
  SetLogFile(nullptr);
  if (LogStream()) {
    if (carryOver && std::fflush(LogStream()) == 0 && std::fseek(LogStream(), 0, SEEK_SET) == 0) {
      char block[4096];
      size_t got = 0;
      while ((got = std::fread(block, 1, sizeof block, LogStream())) > 0) std::fwrite(block, 1, got, stream);
    }
    std::fclose(LogStream());
  }
  LogStream() = stream;
  Player().logPath = path;
  SetLogFile(&LogStream());
  SetCrashLogFile(path);
  return true;
}

// What the game control shows the player: a box of the system's own kind.
class TPlayerMessageBox final : public TMessageBox {
 public:
  void Show(const std::u16string& title, const std::u16string& text) override {
    static_cast<void>(ShowMessageBox(title, text));
  }
};

// The action runtime as the process-wide action service (null: none).
void SetActionRuntime(TActionRuntimeService* actions) {
  if (actions) {
    TProcessWide<TActionService>::Install(actions);
  } else {
    TProcessWide<TActionService>::Uninstall();
  }
}

std::u16string NormalizedCopy(std::u16string path) {
  NormalizePath(path);
  return path;
}

// The fatal start-up box (its text followed by where the log is), then the
// log opened in the desktop's viewer. A box closed by a termination signal
// opens nothing more.
void ReportStartFailure(const char16_t* title, std::u16string text) {
  if (LogStream()) text += u"\nThe log is " + ShownPath(Player().logPath);
  const bool closed = ShowMessageBox(title, text);
  if (closed && LogStream() && std::getenv("DISPLAY") && !std::getenv("PEL_NO_MESSAGE_BOXES")) {
    std::fflush(LogStream());
    OpenFileWithShell(Player().logPath);
  }
}

// Game files that could not be read (a package damaged or incomplete): one
// box a session, a second after the first scene frame (the scene's pictures
// have been tried by then); the game goes on without them.
void ReportUnreadableGameFiles() {
  if (Player().unreadableFilesShown || Player().sceneShownTicks == 0 ||
      SDL_GetTicks64() < Player().sceneShownTicks + 1000)
    return;
  const TUnreadableGameFilesSummary unreadable = UnreadableGameFiles();
  if (unreadable.count == 0) return;
  Player().unreadableFilesShown = true;
  std::u16string text = FormatString(
      u"The game file %s is damaged or incomplete: %d of the files the game needs could not be read (the first: "
      u"%s).\nThe game goes on without them. Get the game file again (download or copy it anew) and start it "
      u"from there.",
      ShownPath(Player().gamePath).c_str(), static_cast<int32_t>(unreadable.count), ShownPath(unreadable.first).c_str());
  PEL_LOG_ERROR(u"%s", text.c_str());
  if (LogStream()) text += u"\nThe log names each file: " + ShownPath(Player().logPath);
  static_cast<void>(ShowMessageBox(u"Damaged game file", text));
}

// SDL found no display to open and chose a driver without one, although the
// environment asked for none (tests and servers name "dummy" or "offscreen"
// in SDL_VIDEODRIVER on purpose).
bool NoDisplayOpened() {
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  if (asked && asked[0] != '\0') return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  return !driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

std::u16string NoDisplayText() {
  const auto shown = [](const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] != '\0' ? FromUtf8(name) + u"=\"" + FromUtf8(value) + u"\" could not be opened"
                                     : FromUtf8(name) + u" is not set";
  };
  return u"No display could be opened (" + shown("DISPLAY") + u", " + shown("WAYLAND_DISPLAY") +
         u").\nThe player needs a graphical desktop session: start it from one, or set DISPLAY to a "
         u"running X server.";
}

std::string ProgramName(int argc, char** argv) {
  const std::string path = argc > 0 && argv[0] ? argv[0] : "pelplayer";
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool CreateGameWindow(TSize windowSize, TSize gameResolution, int32_t brightness) {
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_ACCELERATED_VISUAL, 1);
  TGameWindow game;
  game.title = ToUtf8(Player().windowTitle);
  game.size = windowSize;
  game.flags = Player().windowFlags;
  const bool opened = OpenGameWindow(game, Player().windowFlags | SDL_WINDOW_OPENGL, Player().backEnd);
  TSize renderSize = gameResolution;
  TRect viewport(0, 0, gameResolution.width, gameResolution.height);
  const bool ready = opened && Player().renderer && InitDeviceWithFallback(game, Player().backEnd, [&](TSize surface) {
    return Player().renderer->Init(surface, renderSize, viewport);
  });
  Player().window = game.window;
  Player().glContext = game.glContext;
  if (!ready) return false;
  int r = 0, g = 0, b = 0, a = 0, depth = 0, doubleBuffer = 0, accelerated = 0;
  SDL_GL_GetAttribute(SDL_GL_RED_SIZE, &r);
  SDL_GL_GetAttribute(SDL_GL_GREEN_SIZE, &g);
  SDL_GL_GetAttribute(SDL_GL_BLUE_SIZE, &b);
  SDL_GL_GetAttribute(SDL_GL_ALPHA_SIZE, &a);
  SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depth);
  SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &doubleBuffer);
  SDL_GL_GetAttribute(SDL_GL_ACCELERATED_VISUAL, &accelerated);
  PEL_LOG_INFO(u"red, green, blue, alpha, depth size: <%d, %d, %d, %d, %d>, doublebuffer <%d>, accelerated <%d>", r,
               g, b, a, depth, doubleBuffer, accelerated);
  if (brightness != 100 && SDL_SetWindowBrightness(Player().window, static_cast<float>(brightness) / 100.0f) != 0) {
    const std::u16string error = FromUtf8(SDL_GetError());
    PEL_LOG_ERROR(u"Unable to set brightness: %s", error.c_str());
  }
  return true;
}

// One frame: the paint control draws (the loading screen until the game is
// set up), then the back end presents.
void PaintFrame() {
  if (!Player().renderer || !Player().window) return;
  const bool gameShown = Player().gameControl->IsGameShown();
  PaintPlayerFrame(*Player().gameControl, *Player().renderer);
  // Start-up timing (bench/app_firstframe.cpp) waits for these lines.
  static bool firstPresented = false;
  if (!firstPresented) PEL_LOG_INFO(u"First frame presented");
  firstPresented = true;
  static bool sceneFramePresented = false;
  if (gameShown && !sceneFramePresented) {
    PEL_LOG_INFO(u"First scene frame presented");
    Player().sceneShownTicks = SDL_GetTicks64();
  }
  sceneFramePresented = sceneFramePresented || gameShown;
  ReportUnreadableGameFiles();
}
}  // namespace

bool ConnectDeveloperLink(const std::string& host, int32_t port, int32_t attempts, uint32_t pauseMs) {
  for (int32_t attempt = 0; attempt < attempts; ++attempt) {
    if (gDebuggerLink.Connect(host, port)) return true;
    SleepMilliseconds(pauseMs);
  }
  const std::u16string wideHost = FromUtf8(host);
  PEL_LOG_ERROR(u"Could not connect to the development tool at %s:%d; starting without it.", wideHost.c_str(),
                port);
  return false;
}

void StartScripts(TGameControl& control, const StartupSettings& s) {
  const TAppServices services = AppServices();
  TStandardPaths paths;
  services.lua->RegisterScriptCommands(*control.GetGame(), paths.GetConfigDir(), paths.GetDataDir(true),
                                       paths.GetLogDir());
  services.scripts->RegisterEngineTypes(*control.GetGame());
  // The handshake waits for the tool's answer: only over a link that is up
  // (start-up goes on without the tool when it could not be reached).
  if (!s.debuggerHost.empty() && gDebuggerLink.IsConnected()) services.devtools->SendInit();
}

void PlayIntro(TGameControl& control, const StartupSettings& s) {
  const TPelObjRef game = control.GetGameObject();
  const std::u16string intro = game.GetPath(fid::GameIntro);
  if (!s.intro || intro.empty()) return;
  // GameFullScreenIntro has no say: every video plays full-screen.
  control.PlayVideo(intro, 3);
  control.SuspendUpdateUntilPaint();
}

void StartGameOrSavegame(TGameControl& control, int32_t savegameNumber) {
  if (savegameNumber < 0) {
    control.StartGame();
    control.RunStartAction();
    return;
  }
  TMSavegame savegame(false, savegameNumber, -1, -1, control.GetGame());
  // A failed load has told the game through its engine event, and the
  // player when the game's scripts do not hear it.
  if (const TResult<void> loaded = control.LoadSavegameFile(savegame); !loaded)
    ShowSavegameFailure(loaded.Error(), false, !control.GetEventHandlers().engine.empty());
}

void EnterStartScene(TGameControl& control, const std::u16string& sceneName, uint32_t pauseMs) {
  const TAppServices services = AppServices();
  services.renderer->BeginFrame(true, 0);
  services.renderer->EndFrame(true, false);

  std::vector<TPelObjRef> running;
  services.actions->CollectActiveActionObjects(running);
  for (int32_t pass = 0; !running.empty(); ++pass) {
    if (pass == kStartSceneWaitPasses) {
      const std::u16string name = running.front().GetName().ToWString();
      PEL_LOG_WARNING(u"Change to scene took longer because the action '%s' failed to become idle.", name.c_str());
      break;
    }
    services.actions->ExecuteRunningActions(5000, false);
    services.actions->RemoveFinishedActions();
    running.clear();
    services.actions->CollectActiveActionObjects(running);
    SleepMilliseconds(pauseMs);
  }

  TTable* scenes = nullptr;
  TPelObjRef scene;
  if (!control.GetGame()->GetTable(eScenes, scenes) || !scenes->FindByName(sceneName, scene)) return;
  const TPelObjRef testCharacter = scene.GetLinkedObject(fid::SceneTestCharacter);
  if (!testCharacter.IsEmpty()) control.ChangeCharacter(testCharacter, false, scene);
  TPellucineObjectList objects;
  scene.GetLinksOrdered(fid::SceneObjects, objects);
  for (TPellucineObject* object : objects) {
    const TPelObjRef candidate = TPelObjRef::FromPointer(object);
    const TPoint* position = candidate.GetPoint(fid::ObjectPosition);
    if (position && position->x > 0 && position->y > 0) {
      const TShellCharacter* current = control.GetCurrentCharacter();
      control.GetSceneControl().SetCharacterToObject(current ? current->GetCharacterObject() : TPelObjRef(),
                                                     candidate, false, -1);
      return;
    }
  }
  control.GetSceneControl().ChangeScene(scene, false, false);
}

void AddControllerMappings() { static_cast<void>(AddControllerMappingsFile(ControllerMappingsPath())); }

bool InitPlayer(StartupSettings& s) {
  SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);
  Player().windowFlags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
  SetLogLevel(2);
  // Made here, before loader threads report into them.
  static_cast<void>(UnreadableGameFiles());
  MakeDevToolRecords();
  ApplyPathSettings(s);
  SetNetworkFileOption(s.networkFiles);
  if (!s.debuggerHost.empty()) {
    static_cast<void>(ConnectDeveloperLink(s.debuggerHost, kDebuggerLinkPort, kDebuggerConnectAttempts,
                                           kDebuggerConnectPauseMs));  // without the tool the start goes on
  }
  ReadProgramConfig(s, TStandardPaths().GetDataDir(false));
  SetLogLevel(s.logLevel);
  if (s.gameFile.empty() && !s.networkFiles) {
    Player().noGameFile = true;
    PEL_LOG_ERROR(u"No game file was given.");
    return false;
  }

  // The player's run-time mixers are kept by object id and idle effect
  // slots live on for a while; set before the game control exists.
  soundengine::SetPlayerMode(true);
  Player().sound = std::make_unique<TSoundFFMPEG>();
  TProcessWide<TSoundInterface>::Install(Player().sound.get());
  Player().gameControl = std::make_unique<THGameControl>();
  THGameControl& control = *Player().gameControl;
  control.SetPackagePassword(s.packagePassword);
  control.SetFontManager(std::make_unique<TFontManager>());
  Player().actions = std::make_unique<TActionRuntimeService>(*control.GetGame());
  SetActionRuntime(Player().actions.get());
  SetDatabaseRuntimeFlag(true);
  TStopwatch stopwatch;

  if (s.networkFiles) s.gameFile = u"<pel>";
  std::u16string dataPath = s.gameFile;
  std::u16string password;
  if (!control.PreloadGame(dataPath, password, true)) {
    if (gLogLevel >= 0) LogMessage(0, u"%s", (u"Loading game from file '" + s.gameFile + u"' failed!").c_str());
    return false;
  }
  Player().gamePath = s.gameFile;
  const uint32_t preloadMs = stopwatch.ElapsedMs();
  stopwatch.Start();

  const TPelObjRef game = control.GetGameObject();
  const std::u16string baseName = GetFileBaseName(s.gameFile);
  const std::u16string gameName = game.GetString(fid::GameGameName);
  Player().windowTitle = gameName.empty() ? baseName : gameName;
  TStandardPaths::SetNames(game.GetString(fid::GameCompanyName), gameName, baseName);
  InitSavegameDirectory();
  const std::u16string logDir = TStandardPaths().GetLogDir();
  SetCrashDumpDirectory(logDir);
  const std::u16string updater = TStandardPaths().GetDataDir(false) + u"updater";
  if (DiskFileExists(updater)) SetCrashUpdater(updater);
  if (!s.logFileGiven) OpenLogFile(NormalizedCopy(logDir + u"messages.log"), true);
  PEL_LOG_INFO(u"Engine Version: %s (Build %d from Build date: %s)", kEngineVersion, kEngineBuild, u"" __DATE__);
  PEL_LOG_INFO(u"Time needed for preloading game: %ld msec", preloadMs);

  ReadUserConfig(s, TStandardPaths().GetConfigDir());
  SetLogLevel(s.logLevel);

  if (!s.fullscreen && s.fromCommandLine.resolution && s.resolutionMode != ResolutionMode::Custom) {
    PEL_LOG_WARNING(u"The command line parameter 'resolution' can only be used in fullscreen mode. Parameter is ignored.");
  }
  Player().backEnd = ChooseBackEnd(s.device);
  Player().renderer = std::make_unique<TGraphicsInterface>(game.GetBool(fid::GameNearestNeighborInterpolation),
                                                          game.GetInt(fid::GamePreloadPicThreads), s.fullscreen,
                                                          s.resizeable, s.textureCompression, s.windowSize);
  TProcessWide<TGraphicsInterface>::Install(Player().renderer.get());
  InstallRendererTextBridge(Player().renderer.get());
  Player().preloadQueue = std::make_unique<TPreloadQueue>();
  const int32_t preloaders = std::max(game.GetInt(fid::GamePreloadPicThreads), 1);
  const std::string checkpoint = "Preloader Block " + std::to_string(preloaders);
  MemoryCheckpoint(checkpoint.c_str());
  Player().preloadQueue->StartThreads(preloaders, kPreloadBlockSize);
  CloseMemoryCheckpoint();
  TProcessWide<TPreloadQueue>::Install(Player().preloadQueue.get());

  TSoundInterface* sound = control.GetSoundInterface();
  sound->SetVolumes(s.musicVolume, s.soundVolume, s.speechVolume, s.movieVolume, s.globalVolume);
  if (s.noSounds) sound->SetSoundOff(true);
  if (s.noVideos) control.SetVideosEnabled(false);
  StartScripts(control, s);

  const TPoint* resolution = game.GetPoint(fid::GameWindowResolution);
  Player().gameResolution = resolution ? TSize(resolution->x, resolution->y) : TSize(1280, 720);
  TSize windowSize = s.resolutionMode == ResolutionMode::Custom ? s.windowSize : Player().gameResolution;
  if (s.fullscreen) {
    Player().windowFlags |= SDL_WINDOW_FULLSCREEN;
    SDL_DisplayMode desktop = {};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.h > 0) {
      const bool wide = static_cast<double>(desktop.w) / desktop.h > 1.5;
      if (s.resolutionMode == ResolutionMode::Desktop || (s.resolutionMode == ResolutionMode::Auto && wide)) {
        windowSize = TSize(desktop.w, desktop.h);
      }
    }
  }
  if (s.resizeable) Player().windowFlags |= SDL_WINDOW_RESIZABLE;
  Player().windowFlags |= SDL_WINDOW_OPENGL;
  if (!CreateGameWindow(windowSize, Player().gameResolution, s.brightness)) {
    PEL_LOG_ERROR(u"Unable to open screen surface.");
    return false;
  }
  if (s.lockCursor) SDL_SetRelativeMouseMode(SDL_TRUE);
  SDL_DisableScreenSaver();
  SDL_ShowCursor(SDL_DISABLE);

  // The preloaders take no work while the full load runs.
  Player().preloadQueue->Pause();
  if (!control.LoadGameData(dataPath, password, s.language, true)) return false;
  Player().preloadQueue->Resume();
  sound->SetGame(control.GetGame());
  PEL_LOG_INFO(u"Time needed for loading game: %ld msec", stopwatch.ElapsedMs());
  control.AttachToGameObject();

  PlayIntro(control, s);
  StartGameOrSavegame(control, s.savegameNumber);
  if (!s.startScene.empty()) EnterStartScene(control, s.startScene);
  return true;
}

void ShutdownPlayer(bool writeVolumes) {
  const TAppServices services = AppServices();
  services.devtools->ShutdownDebuggerLink();
  // The preloaders stop before the pictures they may be decoding go.
  if (Player().preloadQueue) Player().preloadQueue->Shutdown();
  TProcessWide<TPreloadQueue>::Uninstall();
  // The Lua state closes while the game database lives: collecting the
  // scripts' object values lets go of the database's objects.
  services.lua->ShutdownScriptCommands();
  if (Player().gameControl) {
    if (writeVolumes) {
      const TSoundInterface* sound = Player().gameControl->GetSoundInterface();
      WriteConfigVolumes(sound->GetMusicVolume(), sound->GetSoundVolume(), sound->GetSpeechVolume(),
                         sound->GetMovieVolume(), sound->GetGlobalVolume());
    }
    // No sound holds the game's objects or mixers when its database goes.
    if (Player().sound) {
      Player().sound->RemoveAllSounds();
      Player().sound->SetGame(nullptr);
    }
    Player().gameControl.reset();
  }
  TProcessWide<TSoundInterface>::UninstallIf(Player().sound.get());
  Player().sound.reset();
  SetActionRuntime(nullptr);
  Player().actions.reset();
  ReleaseDatabaseGlobals();
  // Everything that holds device objects lets go before the renderer and
  // then the back end are deleted.
  InstallRendererTextBridge(nullptr);
  ReleaseParticleDrawResources();
  TProcessWide<TGraphicsInterface>::Uninstall();
  Player().preloadQueue.reset();
  Player().renderer.reset();
  TProcessWide<TGraphicsSubSystem>::Uninstall();
  SetMainWindow(nullptr);
  SetLogFile(nullptr);
  if (LogStream()) std::fclose(LogStream());
  LogStream() = nullptr;
  if (Player().glContext) SDL_GL_DeleteContext(Player().glContext);
  Player().glContext = nullptr;
  if (Player().window) SDL_DestroyWindow(Player().window);
  Player().window = nullptr;
  services.scripts->ShutdownScriptRuntime();
}

std::u16string SingleInstanceName(const char* programPath) {
  std::u16string program = programPath ? FromUtf8(programPath) : std::u16string();
  NormalizePath(program);
  ReplaceString(program, u"\\", u"-", true);
  ReplaceString(program, u":", u"-", true);
  return FormatString(u"Pellucine Player-%s-%s", GetLoginUserName().c_str(), program.c_str());
}

int RunPlayer(int argc, char** argv) {
  InstallCrashHandler(u"pnplayer");
  TServices services;
  AddStorageServices(services);
  soundengine::AddSoundServices(services);
  AddAppServices(services);
  AddActionServices(services);
  AddLuaHostServices(services);
  AddScriptCommandServices(services);
  AddAnim3dServices(services);
  services.renderer = &Player().rendererService;
  // The sound system is made later, in InitPlayer: its slot reads through.
  services.sound = TServiceLink<TSoundInterface>::Through(&TProcessWide<TSoundInterface>::Get);
  InstallServices(services);
  TProcessWide<TSceneRuntimeService>::Install(Player().sceneRuntime.get());
  TProcessWide<TMessageBox>::Install(std::make_unique<TPlayerMessageBox>());

  // Help is printed before anything else happens: no log file is emptied.
  if (IsHelpRequest(argc, argv)) {
    std::fputs(CommandLineUsage(ProgramName(argc, argv)).c_str(), stdout);
    return 0;
  }
  OpenLogFile(NormalizedCopy(TStandardPaths().GetLogDir() + u"/messages.log"));
  CmdLineParser parser;
  if (!ParseCommandLine(argc, argv, parser)) return -1;
  StartupSettings& s = Player().settings;
  EvaluateCommandLine(parser, s);
  if (argc > 1 && s.logFileGiven) OpenLogFile(s.logFile);

  TNamedMutex instance = CreateNamedMutex(SingleInstanceName(argc > 0 ? argv[0] : nullptr));
  if (instance.AlreadyExists()) {
    PEL_LOG_ERROR(u"Application is already running!");
    ShowMessageBox(u"", u"The application is already running.");
    instance.Close();
    ShutdownPlayer(false);
    return -1;
  }

  if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC | SDL_INIT_GAMECONTROLLER) != 0) {
    const std::u16string error = FromUtf8(SDL_GetError());
    PEL_LOG_ERROR(u"Unable to open SDL: %s", error.c_str());
    ReportStartFailure(u"SDL Init failed", u"Couldn't init SDL. App will quit now.");
    ShutdownPlayer(false);
    return -1;
  }
  if (NoDisplayOpened()) {
    const std::u16string text = NoDisplayText();
    PEL_LOG_ERROR(u"Unable to open SDL: %s", text.c_str());
    ReportStartFailure(u"No display", text);
    ShutdownPlayer(false);
    SDL_Quit();
    return -1;
  }
  SDL_ShowCursor(SDL_DISABLE);
  SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);
  InstallDisplayLossHandler();

  if (!InitPlayer(s)) {
    if (Player().noGameFile) {
      const std::string usage = CommandLineUsage(ProgramName(argc, argv));
      std::fputs(usage.c_str(), stderr);
      ReportStartFailure(u"No game file",
                         u"No game file was given.\nStart the player with the game file on its command line:\n  " +
                             FromUtf8(ProgramName(argc, argv)) +
                             u" [OPTION]... GAME\nor name it in a File line of " +
                             ShownPath(NormalizedCopy(TStandardPaths().GetDataDir(false) + u"/config.ini")) +
                             u".\nThe options are listed by --help.");
    } else {
      PEL_LOG_ERROR(u"Init failed, could not load game");
      ReportStartFailure(u"Init failed",
                         u"Init failed, could not load game.\nThere is no game file or the game file is corrupted.\n"
                         u"For more info view messages.log.");
    }
    ShutdownPlayer(false);
    SDL_Quit();
    return -1;
  }

  TMainLoopState& loop = MainLoopState();
  loop.windowVisible = true;
  loop.focus = true;
  loop.pendingMouseCode = kMouseNone;
  loop.running = true;
  TPlayerLoopTarget loopTarget(*Player().gameControl, Player().window, PaintFrame, [] {
    ShutdownPlayer(true);
    SDL_Quit();
  });
  TFontManager* fonts = Player().gameControl->GetFontManager();
  loopTarget.SetFontFrameStep([fonts] { fonts->CheckGlyphTextures(); });
  TProcessWide<TMainLoop>::Install(std::make_unique<TMainLoop>(&loopTarget));
  AddControllerMappings();
  for (int32_t index = 0; index < SDL_NumJoysticks(); ++index) loopTarget.OpenController(index);
  while (MainLoopState().running) MainLoopIteration();
  TProcessWide<TMainLoop>::Uninstall();
  return 0;
}
