// The property, cursor and utility commands: getProperty (the platform,
// the store clients' state, the system language, the game's place in the
// window), getCursorPos and setCursorPos (the cursor in game coordinates),
// isPointInsidePolygon, createScreenshot (the snapshot the next savegames
// show, or a PNG file), replaceGame (another game file next to the current
// one) and startDefaultBrowser (a web page in the store's overlay or the
// desktop's browser).
//
// Paths scripts give are confined: createScreenshot writes only inside the
// game's per-user folder and replaceGame loads only from the current game
// file's folder, both as relative paths without "..". startDefaultBrowser
// opens only http and https addresses and answers whether an opener took it.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "commands/framework/Command.h"
#include "foundation/Geometry.h"

// A relative path that stays below its base folder: not empty, not rooted,
// no drive or scheme, no ".." step (the path is taken normalised, with "\").
bool IsConfinedRelativePath(const std::u16string& path);

class CmdGetProperty final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  int32_t mProperty = 0;
};

class CmdGetCursorPos final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;
};

class CmdSetCursorPos final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  TPoint mPosition{0, 0};
};

class CmdIsPointInsidePolygon final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  TPoint mPoint{0, 0};
  TPointList mPolygon;
};

class CmdCreateScreenshot final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  bool mSaveToGiven = false;
  std::u16string mSaveTo;  // inside the per-user folder, normalised
  bool mClear = false;
};

class CmdReplaceGame final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  std::u16string mPath;
};

class CmdStartDefaultBrowser final : public TCommand {
 public:
  bool Run(lua_State* L) override;
  bool Execute(lua_State* L) override;

 private:
  std::u16string mAddress;
};

void DescribeGetProperty(TArgSyntax& syntax);
void DescribeGetCursorPos(TArgSyntax& syntax);
void DescribeSetCursorPos(TArgSyntax& syntax);
void DescribeIsPointInsidePolygon(TArgSyntax& syntax);
void DescribeCreateScreenshot(TArgSyntax& syntax);
void DescribeReplaceGame(TArgSyntax& syntax);
void DescribeStartDefaultBrowser(TArgSyntax& syntax);
