/*
 * Answers script queries about the platform, store clients, language and cursor, and carries out
 * actions on the cursor, screenshots, the running game and the browser. Run reads and checks the
 * arguments, keeps them in members and ends in Execute; a refused argument is logged and returns
 * false before anything is done. Commands with an answer write it to CommandResult() and then call
 * PushResult, in that order. The store helpers return null unless the client is active, so callers
 * need only one test. The confinement check is shared by the two commands that take paths, and
 * both normalise the path first.
 */
#include "commands/cmds/UtilityCommands.h"

#include <SDL.h>

#include <array>
#include <string_view>

#include "commands/cmds/internal/CommandArguments.h"
#include "commands/framework/ArgSyntax.h"
#include "commands/framework/ObjectPaths.h"
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/Pellucine.h"
#include "foundation/FileSystem.h"
#include "foundation/Language.h"
#include "foundation/Log.h"
#include "foundation/PathText.h"
#include "foundation/Process.h"
#include "game/StoreClients.h"
#include "game/services/AppServices.h"
#include "game/services/ScriptShellService.h"
#include "graphicslib/GameViewRect.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/MainWindow.h"
#include "media/pictures/PictureIO.h"
#include "storage/StandardPaths.h"

namespace {

// getProperty's names by their code, in the order they are compared.
enum EProperty : int32_t {
  // The values start at 0 and run without gaps because they double as indexes into kProperties.
  kPlatform,
  kSteamInitialized,
  kGalaxyInitialized,
  kGalaxyReady,
  kSystemLanguage,
  kSystemLanguageCode,
  kDisplayResolution,
};
// A name's position must equal its EProperty value, since the index found here is what Execute
// switches on: "galaxy_ready" is at index 3, which is kGalaxyReady. A name inserted in only one of
// the two lists would shift the meaning of those after it.
constexpr std::array<std::u16string_view, 7> kProperties = {
    u"platform",        u"steam_initialized",    u"galaxy_initialized", u"galaxy_ready",
    u"system_language", u"system_language_code", u"display_resolution",
};

// Null when there are no store clients, no Steam among them, or Steam is not active.
TSteamSDK* ActiveSteam() {
  TGameClientSDK* clients = ScriptShell().GetGameClients();
  TSteamSDK* steam = clients ? clients->GetSteam() : nullptr;
  return steam && steam->IsActive() ? steam : nullptr;
}

// The same rule as ActiveSteam, for Galaxy.
TGalaxySDK* ActiveGalaxy() {
  TGameClientSDK* clients = ScriptShell().GetGameClients();
  TGalaxySDK* galaxy = clients ? clients->GetGalaxy() : nullptr;
  return galaxy && galaxy->IsActive() ? galaxy : nullptr;
}

// The language table's text for the user's interface language, "unknown"
// when the table has no row for it.
std::u16string SystemLanguageText(bool code) {
  // Id 0 stands for no known language and skips the table. The empty text it leaves becomes
  // "unknown" in the same way as a missing row.
  const int32_t id = GetSystemLanguageId();
  const std::u16string text = id == 0 ? std::u16string() : (code ? GetLanguageCode(id) : GetLanguageName(id));
  return text.empty() ? u"unknown" : text;
}

// The game's resolution (GameWindowResolution); (0, 0) without a game.
TPoint GameResolution() {
  // The database, its game object and the field may each be missing; all three cases end in (0,
  // 0), which setCursorPos treats as nothing to map.
  TPellucine* database = GetScriptHostDatabase();
  TPellucineObject* game = database ? database->GetGameObject() : nullptr;
  const TPoint* resolution = game ? TPelObjRef::FromPointer(game).GetPoint(fid::GameWindowResolution) : nullptr;
  return resolution ? *resolution : TPoint(0, 0);
}

// Scales one game coordinate to the view and adds the view's offset in the window. For value 960,
// gameSize 1920, origin 100 and viewSize 1280 the result is 100 + 640 = 740. The division is done
// in double, as whole numbers would give 0 for a value below gameSize. gameSize must not be 0,
// which the caller checks.
int32_t ToWindow(int32_t value, int32_t gameSize, int32_t origin, int32_t viewSize) {
  return origin + static_cast<int32_t>(static_cast<double>(value) / gameSize * viewSize);
}

}  // namespace

// Compares whole steps between backslashes, so "a\..\b" is refused while "a..b" passes. A forward
// slash does not separate steps here, which is why callers run NormalizePath first.
bool IsConfinedRelativePath(const std::u16string& path) {
  if (path.empty() || IsRootedPath(path) || path.find(u':') != std::u16string::npos) return false;
  size_t start = 0;
  // The last step has no separator after it: end becomes the path's size, start goes one past it
  // and the loop stops. A path ending in a separator gives one more, empty step with start equal
  // to the size, which substr still allows.
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string::npos) end = path.size();
    if (std::u16string_view(path).substr(start, end - start) == u"..") return false;
    start = end + 1;
  }
  return true;
}

bool CmdGetProperty::Run(lua_State* L) {
  const std::u16string& name = command_args::String(Argument(0));
  // A negative index means the name is not in the list. The comparison takes the name as the
  // script wrote it.
  mProperty = command_args::IndexOf(kProperties, name);
  if (mProperty < 0) {
    PEL_LOG_WARNING(u"Unsupported property '%s'.", name.c_str());
    return false;
  }
  return Execute(L);
}

bool CmdGetProperty::Execute(lua_State* L) {
  TArgVariant& result = CommandResult();
  switch (mProperty) {
    case kPlatform:
      result.SetString(u"win");  // the scripts know "win" and "mac"
      break;
    case kSteamInitialized:
      result.SetBool(ActiveSteam() != nullptr);
      break;
    case kGalaxyInitialized:
    case kGalaxyReady: {
      // Initialised: signed in with its statistics interface; ready: the
      // statistics have arrived too.
      const TGalaxySDK* galaxy = ActiveGalaxy();
      result.SetBool(galaxy && galaxy->HasStatistics() && galaxy->IsReady(mProperty == kGalaxyReady));
      break;
    }
    case kSystemLanguage:
    case kSystemLanguageCode:
      result.SetString(SystemLanguageText(mProperty == kSystemLanguageCode));
      break;
    // Only kDisplayResolution gets here, because Run lets no index outside the list through. The
    // answer is the rectangle of the game's view, from which scripts read width and height.
    default:
      result.SetRect(GameViewRect());
      break;
  }
  PushResult(L);
  return true;
}

bool CmdGetCursorPos::Run(lua_State* L) { return Execute(L); }

bool CmdGetCursorPos::Execute(lua_State* L) {
  CommandResult().SetPoint(ScriptShell().GetCursorPosition());
  PushResult(L);
  return true;
}

bool CmdSetCursorPos::Run(lua_State* L) {
  // Without an argument the position stays at its initial (0, 0).
  if (const TArgVariant* position = Argument(0)) mPosition = position->GetPoint();
  return Execute(L);
}

bool CmdSetCursorPos::Execute(lua_State*) {
  // The resolution is the scale of the script's coordinates and the view rectangle is where the
  // game is drawn in the window. Both are needed, because the view may be smaller than the window
  // or moved within it.
  const TPoint resolution = GameResolution();
  SDL_Window* window = MainWindow();
  // A game without a resolution has no game coordinates to map.
  if (!window || resolution.x <= 0 || resolution.y <= 0) return true;
  const TRect view = GameViewRect();
  const int32_t x = ToWindow(mPosition.x, resolution.x, view.x, view.width);
  const int32_t y = ToWindow(mPosition.y, resolution.y, view.y, view.height);
  SDL_WarpMouseInWindow(window, x, y);
  // The engine's mouse handling sees the move with the next events.
  SDL_Event motion{};
  motion.type = SDL_MOUSEMOTION;
  // These are the window coordinates the cursor was just moved to, not the script's game
  // coordinates.
  motion.motion.x = x;
  motion.motion.y = y;
  // SDL_PushEvent is negative only on an error; 0 means that an event filter dropped the event and
  // is not logged. The command succeeds either way, as the cursor has already been moved.
  if (SDL_PushEvent(&motion) < 0 && gLogLevel.load(std::memory_order_relaxed) > 0) {
    LogMessageUtf8(1, u"Event can't be pushed: %s", SDL_GetError());
  }
  return true;
}

bool CmdIsPointInsidePolygon::Run(lua_State* L) {
  // Missing arguments leave the point at (0, 0) and the polygon empty.
  if (const TArgVariant* point = Argument(0)) mPoint = point->GetPoint();
  if (const TArgVariant* polygon = Argument(1)) mPolygon = polygon->GetPointList();
  return Execute(L);
}

bool CmdIsPointInsidePolygon::Execute(lua_State* L) {
  CommandResult().SetBool(IsPointInPolygon(mPoint, mPolygon));
  PushResult(L);
  return true;
}

// The order of the checks matters. The path is normalised before its extension and steps are
// looked at, and it is joined to the user folder only once it is known to be relative and to stay
// below that folder. Each refusal returns before Execute, so no file is touched.
bool CmdCreateScreenshot::Run(lua_State* L) {
  const TArgVariant* saveTo = Argument(0);
  const TArgVariant* clear = Flag(u"clear");
  if (saveTo) {
    mSaveToGiven = true;
    const std::u16string& given = saveTo->GetString();
    // A copy is normalised so that the messages can show the path as the script gave it.
    std::u16string path = given;
    NormalizePath(path);
    if (path.empty()) {
      PEL_LOG_ERROR(u"'%s' is not a valid path.", given.c_str());
      return false;
    }
    std::u16string extension = GetFileExtension(path);
    // Lowers the ASCII letters only, which is enough for the comparison: "PNG" and "Png" are
    // accepted too.
    for (char16_t& c : extension) c = (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
    if (extension != u"png") {
      PEL_LOG_ERROR(u"Screenshot can only be saved to a file with .png file extension.");
      return false;
    }
    const std::u16string folder = TStandardPaths().GetConfigDir();
    if (!IsConfinedRelativePath(path)) {
      PEL_LOG_ERROR(u"'%s' is not a valid path: screenshots are saved inside %s, give a relative path without '..'.",
                    given.c_str(), ShownPath(folder).c_str());
      return false;
    }
    // No separator is put between the two, so the folder has to end with one. This must come after
    // the confinement check, which would refuse the joined path as rooted.
    mSaveTo = folder + path;
    NormalizePath(mSaveTo);
    // Tests whether the flag was given, not its value, so clear = false beside a path is refused
    // as well.
    if (clear) {
      PEL_LOG_ERROR(u"When the flag '%s' is specified the 'saveTo' Parameter is not allowed.", u"clear");
      return false;
    }
  }
  // A flag given as false acts as if it were left out: a new snapshot is taken.
  mClear = clear && clear->GetBool();
  return Execute(L);
}

bool CmdCreateScreenshot::Execute(lua_State*) {
  // The failures of the picture are the log's only: the command succeeds.
  if (mSaveToGiven) {
    TPictureIO picture;
    TGraphicsInterface* renderer = GetGraphicsInterface();
    // A missing renderer and a failed capture are reported alike, and nothing is written in either
    // case.
    if (!renderer || !renderer->CaptureScreenToSprite(picture)) {
      PEL_LOG_ERROR(u"Creating screenshot failed.");
      return true;
    }
    // The script's path may name folders that are not there yet, such as "screenshots" in
    // "screenshots/filename.png", so they are made before the file is saved.
    CreatePathDirectory(mSaveTo);
    if (!picture.SaveToFile(mSaveTo, false)) PEL_LOG_ERROR(u"Saving screenshot failed.");
    return true;
  }
  // The form without a path: the snapshot is held by the renderer service instead of going to a
  // file. The service is used without a test, so it must be set up before scripts run this
  // command.
  TRendererService& renderer = *AppServices().renderer;
  if (mClear) {
    renderer.ReleaseScreenCapture(true);  // the engine takes its snapshots again
  } else {
    renderer.CaptureScreen(true);
  }
  return true;
}

bool CmdReplaceGame::Run(lua_State* L) {
  if (const TArgVariant* path = Argument(0)) mPath = path->GetPath();
  // Has to come before the check, which finds ".." steps only between backslashes. An empty path
  // is refused there too.
  NormalizePath(mPath);
  if (!IsConfinedRelativePath(mPath)) {
    PEL_LOG_ERROR(
        u"'%s' is not a valid game file: give a path relative to the current game's folder, without "
        u"'..'.",
        mPath.c_str());
    return false;
  }
  return Execute(L);
}

bool CmdReplaceGame::Execute(lua_State*) {
  NormalizePath(mPath);
  // Here the command's success is the script shell's own answer, so a replacement that is turned
  // down makes the command fail.
  return ScriptShell().ReplaceGame(mPath, true);
}

bool CmdStartDefaultBrowser::Run(lua_State* L) {
  mAddress = command_args::String(Argument(0));
  return Execute(L);
}

// Asks the active store clients first and falls back to the desktop when the page is still not
// open.
bool CmdStartDefaultBrowser::Execute(lua_State* L) {
  bool opened = false;
  if (TSteamSDK* steam = ActiveSteam()) opened = steam->ShowWebPage(mAddress);
  if (TGalaxySDK* galaxy = ActiveGalaxy()) opened = galaxy->ShowWebPage(mAddress);
  // Our own opener takes http and https addresses only; the answer is
  // whether it started.
  if (!opened) opened = OpenWithShell(mAddress);
  // The script learns of a failure from this value. The command itself returns true even when
  // nothing could be opened.
  CommandResult().SetBool(opened);
  PushResult(L);
  return true;
}

void DescribeGetProperty(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.2");
  syntax.SetDescription(u"Return the requested property.");
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"property",
                        u"platform (\"win\" or \"mac\"), steam_initialized, galaxy_initialized, galaxy_ready, "
                        u"system_language (English name of the system language, \"unknown\" if it could not be "
                        u"retrieved) or display_resolution.");
  // The type of the value depends on the property: a string for the platform and the two language
  // properties, a bool for the three store properties and a rectangle for display_resolution.
  syntax.AddReturnValue(u"property", u"requested property value.");
  syntax.AddExample(u"Conditions by platform", u"if getProperty('platform') == 'mac' then end");
  syntax.AddExample(u"Steam", u"if getProperty('steam_initialized') then end");
  syntax.AddExample(u"GOG Galaxy", u"if getProperty('galaxy_initialized') then end");
  syntax.AddExample(u"GOG Galaxy statistics", u"if getProperty('galaxy_ready') then end");
  syntax.AddExample(u"The game's language from the system's",
                    u"if getProperty('system_language') == 'German' then\n"
                    u"  game.GameStandardLanguage = getObject('Languages[german]')\nend");
  syntax.AddExample(u"A small display",
                    u"local display = getProperty('display_resolution')\n"
                    u"if display.width < 1280 or display.height < 720 then end");
  syntax.SetGroup(u"getProperty", u"PelPlayerCmds");
}

void DescribeGetCursorPos(TArgSyntax& syntax) {
  syntax.SetVersion(u"3.3");
  syntax.SetDescription(u"Returns the current absolute cursor position.");
  syntax.AddReturnValue(u"pos", u"Table with x and y values containing cursor position.");
  syntax.AddExample(u"", u"local pos = getCursorPos()\nif pos.x == stored.x and pos.y == stored.y then end");
  syntax.SetGroup(u"getCursorPos", u"PelPlayerCmds");
}

void DescribeSetCursorPos(TArgSyntax& syntax) {
  syntax.SetVersion(u"3.3");
  syntax.SetDescription(u"Sets the absolute cursor position.");
  // The type declared here has to fit the getter Run uses, in this case GetPoint. Scripts write a
  // point as a table with x and y.
  syntax.AddArgument(TArgVariant::kPoint, true);
  syntax.AddArgumentDoc(u"pos", u"The position where the cursor will be set to.");
  syntax.AddExample(u"", u"setCursorPos({x=240,y=480})");
  syntax.AddExample(u"From a variable", u"local pos = {x=240,y=480}\nsetCursorPos(pos)");
  syntax.SetGroup(u"setCursorPos", u"PelPlayerCmds");
}

void DescribeIsPointInsidePolygon(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.2");
  syntax.SetDescription(u"Tests if a point is inside polygon.");
  syntax.AddArgument(TArgVariant::kPoint, true);
  syntax.AddArgumentDoc(u"point", u"The point to test.");
  // One flat list of points, handed as it is to a single polygon test.
  syntax.AddArgument(TArgVariant::kPointList, true);
  syntax.AddArgumentDoc(u"polygon",
                        u"A single polygon. Bear in mind that a field containing multiple polygons (e.g. a way "
                        u"border or object polygon) must first be split into single polygons and tested "
                        u"separately.");
  syntax.AddExample(u"",
                    u"if isPointInsidePolygon(Animations.Bird.AnimationPosition, "
                    u"Objects.Window.ObjectPolygon) then end");
  syntax.SetGroup(u"isPointInsidePolygon", u"PelPlayerCmds");
}

void DescribeCreateScreenshot(TArgSyntax& syntax) {
  syntax.SetVersion(u"3.7");
  syntax.SetDescription(u"Creates a new screenshot which is either used for a savegame or stored to a file.");
  // Optional, because leaving it out selects the savegame snapshot instead of a file.
  syntax.AddArgument(TArgVariant::kString, false);
  syntax.AddArgumentDoc(u"saveTo",
                        u"If given, the screenshot is saved to this path (a .png file inside the game's user "
                        u"folder). Otherwise the screenshot is used for the next savegames until a new one is "
                        u"created or it is cleared; an earlier one is replaced.");
  // Run looks the flag up as "clear", so that name must stay the same here, there and in the
  // flag's documentation below.
  syntax.AddFlag(u"clr", u"clear", TArgVariant::kBool, false);
  syntax.SetFlagDoc(u"clear",
                    u"If true the screenshot will be cleared. Default value is false. If the screenshot is cleared "
                    u"it will be generated automatically by the engine again, everytime the scene is changed from "
                    u"a playable scene to a menu.",
                    u"", u"false");
  syntax.AddExample(u"To a file", u"createScreenshot('screenshots/filename.png')");
  syntax.AddExample(u"With a time stamp", u"createScreenshot('screenshots/shot' .. os.time() .. '.png')");
  syntax.SetGroup(u"createScreenshot", u"PelPlayerCmds");
}

void DescribeReplaceGame(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.0");
  syntax.SetDescription(u"Replaces the game with a file relative from the current file.");
  // Declared as a path, not a plain string, to match the GetPath call in Run.
  syntax.AddArgument(TArgVariant::kPath, true);
  syntax.AddArgumentDoc(u"path", u"Relative filename of game file.");
  syntax.AddExample(u"", u"replaceGame('episode2.pel')");
  syntax.SetGroup(u"replaceGame", u"PelPlayerCmds");
}

void DescribeStartDefaultBrowser(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.3");
  syntax.SetDescription(u"Open an url in user's default browser or in the steam overlay (if active).");
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"Url", u"The url which should be opened (http or https).");
  syntax.AddReturnValue(u"status", u"True if browser was successfully launched, false otherwise.");
  syntax.AddExample(u"", u"startDefaultBrowser('https://www.example.org')");
  syntax.SetGroup(u"startDefaultBrowser", u"PelPlayerCmds");
}
