/*
 * Lets scripts read and change the brightness, mode, size and title of the main window. Brightness
 * and title go straight to SDL, while mode and size go through the graphics interface. Without a
 * window or renderer the setters do nothing and still succeed, and the getters answer with normal
 * brightness or "not full screen". Scripts give brightness in percent and SDL takes a factor, so
 * values are multiplied or divided by 100 on the way.
 */
#include "commands/cmds/WindowCommands.h"

#include <SDL.h>

#include "commands/cmds/internal/CommandArguments.h"
#include "commands/framework/ArgSyntax.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/MainWindow.h"

namespace {

// In percent, so the largest factor passed to SDL is 2.0.
constexpr uint32_t kMaxBrightness = 200;

// The window's gamma, 1.0 (normal) without a window.
float WindowGamma() {
  SDL_Window* window = MainWindow();
  return window ? SDL_GetWindowBrightness(window) : 1.0f;
}

}  // namespace

bool CmdGetWindowBrightness::Run(lua_State* L) { return Execute(L); }

bool CmdGetWindowBrightness::Execute(lua_State* L) {
  // The cast cuts toward zero: a factor of 1.0 gives 100, and 0.755 gives 75.
  mBrightness = static_cast<int32_t>(WindowGamma() * 100.0f);
  CommandResult().SetInt(mBrightness);
  PushResult(L);
  return true;
}

bool CmdSetWindowBrightness::Run(lua_State* L) {
  // A missing argument reads as 0. A value out of range is refused, not clamped, and leaves the
  // window as it was.
  mBrightness = command_args::Int(Argument(0), 0);
  if (!command_args::InRange(mBrightness, kMaxBrightness)) {
    PEL_LOG_WARNING(u"Window brightness is out of range.");
    return false;
  }
  return Execute(L);
}

bool CmdSetWindowBrightness::Execute(lua_State*) {
  const float gamma = static_cast<float>(mBrightness) / 100.0f;
  SDL_Window* window = MainWindow();
  // Skips the call when nothing would change. The exact comparison is enough, because the same
  // percentage always divides to the same float, and a mismatch costs only one more call.
  if (!window || gamma == SDL_GetWindowBrightness(window)) return true;
  // SDL returns 0 on success. Where the display's gamma cannot be set, this is the one way Execute
  // returns false.
  if (SDL_SetWindowBrightness(window, gamma) != 0) {
    if (gLogLevel.load(std::memory_order_relaxed) >= 0)
      LogMessageUtf8(0, u"Unable to set brightness: %s", SDL_GetError());
    return false;
  }
  return true;
}

bool CmdGetWindowMode::Run(lua_State* L) { return Execute(L); }

bool CmdGetWindowMode::Execute(lua_State* L) {
  const TGraphicsInterface* renderer = GetGraphicsInterface();
  // Without a renderer the answer is false, the same as for a window.
  CommandResult().SetBool(renderer && renderer->IsFullscreen());
  PushResult(L);
  return true;
}

bool CmdToggleWindowMode::Run(lua_State* L) { return Execute(L); }

bool CmdToggleWindowMode::Execute(lua_State*) {
  // The direction of the switch is left to the renderer; a script that wants a certain mode asks
  // getWindowMode first.
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) renderer->ToggleFullscreen();
  return true;
}

bool CmdSetWindowSize::Run(lua_State* L) {
  // The size comes as a point: x is the width and y the height.
  if (const TArgVariant* size = Argument(0)) mSize = size->GetPoint();
  return Execute(L);
}

bool CmdSetWindowSize::Execute(lua_State*) {
  // In full screen the renderer leaves the window (and its remembered size) as it is.
  if (TGraphicsInterface* renderer = GetGraphicsInterface()) renderer->SetWindowSize(mSize.x, mSize.y);
  return true;
}

bool CmdSetWindowTitle::Run(lua_State* L) {
  mTitle = command_args::String(Argument(0));
  return Execute(L);
}

bool CmdSetWindowTitle::Execute(lua_State*) {
  SDL_Window* window = MainWindow();
  // An empty title is ignored, so the window keeps the one it has. SDL expects UTF-8, and the
  // converted temporary lives until the call has returned.
  if (window && !mTitle.empty()) SDL_SetWindowTitle(window, ToUtf8(mTitle).c_str());
  return true;
}

void DescribeGetWindowBrightness(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.0");
  syntax.SetDescription(u"Returns the brightness (gamma) for the window.");
  syntax.SetSecondDescription(u"0 is completely dark, 100 is the normal brightness.");
  syntax.AddExample(u"", u"if getWindowBrightness() < 100 then\n  setWindowBrightness(100)\nend");
  syntax.SetGroup(u"getWindowBrightness", u"PelPlayerCmds");
}

void DescribeSetWindowBrightness(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.0");
  syntax.SetDescription(u"Sets the brightness (gamma) for the window.");
  syntax.AddArgument(TArgVariant::kInt, true);
  // The 200 in this text repeats kMaxBrightness, so the two must be changed together.
  syntax.AddArgumentDoc(u"Brightness",
                        u"The gamma value of the window: 0 is completely dark, 100 the normal brightness (at most "
                        u"200).");
  syntax.AddExample(u"", u"setWindowBrightness(100)");
  syntax.SetGroup(u"setWindowBrightness", u"PelPlayerCmds");
}

void DescribeGetWindowMode(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.1");
  syntax.SetDescription(u"Returns the window mode (fullscreen or not).");
  syntax.SetSecondDescription(u"True is full screen, false a window.");
  syntax.AddExample(u"", u"if getWindowMode() then\n  toggleWindowMode()\nend");
  syntax.SetGroup(u"getWindowMode", u"PelPlayerCmds");
}

void DescribeToggleWindowMode(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.1");
  syntax.SetDescription(u"Toggle the window mode to fullscreen or windowed.");
  syntax.AddExample(u"", u"toggleWindowMode()");
  syntax.SetGroup(u"toggleWindowMode", u"PelPlayerCmds");
}

void DescribeSetWindowSize(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.1");
  syntax.SetDescription(u"Sets the size of the window.");
  // A point, so scripts write x and y, not width and height.
  syntax.AddArgument(TArgVariant::kPoint, true);
  syntax.AddArgumentDoc(u"size", u"The size of the window (available in windowed mode).");
  syntax.AddExample(u"", u"setWindowSize({x=640, y=480})");
  syntax.SetGroup(u"setWindowSize", u"PelPlayerCmds");
}

void DescribeSetWindowTitle(TArgSyntax& syntax) {
  syntax.SetVersion(u"4.0");
  syntax.SetDescription(u"Sets the window title.");
  syntax.AddArgument(TArgVariant::kString, true);
  syntax.AddArgumentDoc(u"WindowTitle", u"Title bar name of display window.");
  syntax.AddExample(u"A fixed title", u"setWindowTitle('My adventure')");
  syntax.AddExample(u"A title in the system's language",
                    u"if getProperty('system_language') == 'German' then\n"
                    u"  setWindowTitle('Mein Abenteuer')\nelse\n  setWindowTitle('My adventure')\nend");
  syntax.SetGroup(u"setWindowTitle", u"PelPlayerCmds");
}
