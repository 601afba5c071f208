// The window commands: getWindowBrightness and setWindowBrightness (the
// window's gamma as a percentage, 0 dark, 100 normal, up to 200),
// getWindowMode and toggleWindowMode (full screen or a window),
// setWindowSize (the windowed size) and setWindowTitle. Brightness and
// title go to SDL for the main window (graphicslib/MainWindow.h); the full
// screen switch and the remembered windowed size are the renderer's
// (TGraphicsInterface). Without a window the commands change nothing.
//
// Main thread only (the window belongs to the main loop's thread).
#pragma once

#include <cstdint>
#include <string>

#include "commands/framework/Command.h"
#include "foundation/Geometry.h"

class CmdGetWindowBrightness final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  int32_t mBrightness = 0;
};

class CmdSetWindowBrightness final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  int32_t mBrightness = 0;
};

class CmdGetWindowMode final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;
};

class CmdToggleWindowMode final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;
};

class CmdSetWindowSize final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  TPoint mSize{0, 0};  // x the width, y the height
};

class CmdSetWindowTitle final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  std::u16string mTitle;
};

void DescribeGetWindowBrightness(TArgSyntax& syntax);
void DescribeSetWindowBrightness(TArgSyntax& syntax);
void DescribeGetWindowMode(TArgSyntax& syntax);
void DescribeToggleWindowMode(TArgSyntax& syntax);
void DescribeSetWindowSize(TArgSyntax& syntax);
void DescribeSetWindowTitle(TArgSyntax& syntax);
