// Lua draw functions in the frames the game control paints on the OpenGL
// back end under Xvfb (llvmpipe), over the demo's street: a box of layer 0
// lies over the scene, one of layer -1 under its background, one of layer 1
// over everything the game draws; a text in two layers runs twice, and a
// function that removes itself runs no more. The scripts' own pictures draw
// whole or in nine pieces; a script frame buffer takes what is drawn while
// it is bound; an animation a script starts draws its frame.
#include <lua.hpp>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "actions/runtime/ActionRuntimeService.h"
#include "database/FieldValue.h"
#include "database/TableIndex.h"
#include "game/FramePaint.h"
#include "game/InterfaceList.h"
#include "lua/LuaHostServices.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/objects/ObjectUserdata.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "storage/Containers.h"
#include "storage/StorageServices.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/game/GameControlGLTestSupport.h"
#include "tests/support/ReferenceImage.h"
#include "tests/lua/LuaTestSupport.h"

// The GL test program's LeakSanitizer suppressions (X, Mesa, dbus); defined
// once in the Lua test program.
#include "tests/graphicslib/GLTestSupport.cpp"

namespace {

class GraphicsFrameGL : public TGameControlGLTest {
 protected:
  ~GraphicsFrameGL() override {
    control.reset();
    ResetAllContainers();
  }
  // The demo's street at the test's square resolution, the cursor hidden,
  // the Lua state with the graphics library; false when a step failed.
  bool StartStreet() {
    if (!StartGame() || !LoadDemo()) return false;
    TPelObjRef street;
    if (!control->GetGame()->FindObjectByName(u"Street", eScenes, street)) return false;
    control->GetSceneControl().ChangeScene(street, false, false);
    for (int i = 0; i < 4; ++i) Frame();  // the pictures loaded, the interface laid out
    control->GetCursorControl()->SetVisible(false);
    lua.emplace(control->GetGame());
    OpenGraphicsLibrary(lua->L());
    return true;
  }
  // The demo's command bar over the whole view (its picture is opaque).
  bool ShowCommandBar() {
    TPelObjRef bar;
    if (!control->GetGame()->FindObjectByName(u"Commands", eInterfaces, bar)) return false;
    bar.SetInt(fid::InterfaceDisplacement, eInterfaceDisplacementAbsolute, ENotifyMode::Never);
    bar.SetPoint(fid::InterfaceOffset, TPoint(0, 0), ENotifyMode::Never);
    for (THInterface* shown : control->GetInterfaces()) {
      if (shown->GetInterfaceObject() == bar) control->GetInterfaceList().Show(shown);
    }
    control->LayoutInterfaces(false, nullptr);
    Frame();
    return true;
  }
  // One frame of the game; the frame presented.
  const std::vector<uint8_t>& Frame() {
    clock.now += 16;
    frames.clear();
    control->MainLoop();
    control->Paint();
    static const std::vector<uint8_t> none;
    return frames.empty() ? none : frames.back();
  }
  bool IsRed(const std::vector<uint8_t>& rgb, int x, int y) const {
    const uint8_t* p = At(rgb, x, y);
    return p[0] == 255 && p[1] == 0 && p[2] == 0;
  }
  int RedPixels(const std::vector<uint8_t>& rgb) const {
    int count = 0;
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) count += IsRed(rgb, x, y);
    return count;
  }
  std::string Run(const std::string& code) { return lua->Run(code); }

  TProcessWideScope<TDrawHooks> hooks;
  TServicesScope storage{[](TServices& s) {
    AddStorageServices(s);
    AddActionServices(s);
    AddLuaHostServices(s);
  }};
  TCurrentDirScope demoDirectory{std::string(PEL_TEST_SOURCE_DIR) + "/demo"};
  std::optional<lua_test::TLuaScope> lua;
};

TEST_F(GraphicsFrameGL, DrawFunctionsPaintInTheirLayers) {
  ASSERT_TRUE(StartStreet());
  const std::vector<uint8_t> plain = Frame();
  ASSERT_FALSE(plain.empty());
  ASSERT_FALSE(IsRed(plain, 15, 15));

  ASSERT_EQ(Run("graphics.addDrawFunc('graphics.drawBox(10, 10, 20, 20, 0x0000FF)')"), "");
  const std::vector<uint8_t> layer0 = Frame();
  EXPECT_TRUE(IsRed(layer0, 15, 15));
  EXPECT_TRUE(IsRed(layer0, 10, 10) && IsRed(layer0, 29, 29));
  EXPECT_FALSE(IsRed(layer0, 30, 30) || IsRed(layer0, 9, 9));

  // The whole view: under the background nothing shows; over the scene
  // everything, until the command bar covers it; over the bar everything.
  const std::string full = "graphics.drawBox(0, 0, " + std::to_string(kSize) + ", " + std::to_string(kSize) + ", 255)";
  ASSERT_EQ(Run("graphics.removeDrawFunc('graphics.drawBox(10, 10, 20, 20, 0x0000FF)') "
                "graphics.addDrawFunc('" + full + "', -1)"),
            "");
  EXPECT_EQ(RedPixels(Frame()), 0);
  ASSERT_EQ(Run("graphics.removeDrawFunc('" + full + "') graphics.addDrawFunc('" + full + "', 0)"), "");
  EXPECT_EQ(RedPixels(Frame()), kSize * kSize);
  ASSERT_TRUE(ShowCommandBar());
  EXPECT_EQ(RedPixels(Frame()), 0) << "the bar lies over layer 0";
  ASSERT_EQ(Run("graphics.removeDrawFunc('" + full + "') graphics.addDrawFunc('" + full + "', 1)"), "");
  EXPECT_EQ(RedPixels(Frame()), kSize * kSize);
  ASSERT_EQ(Run("graphics.removeDrawFunc('" + full + "')"), "");
  const std::vector<uint8_t> withBar = Frame();
  ASSERT_EQ(Run("graphics.addDrawFunc('" + full + "', 2)"), "");
  EXPECT_EQ(Frame(), withBar) << "layer 2 changes nothing";

  // One text in two layers runs twice a frame; one removal takes both.
  ASSERT_EQ(Run("runs = 0 graphics.addDrawFunc('runs = runs + 1', 0) graphics.addDrawFunc('runs = runs + 1', 1)"), "");
  Frame();
  EXPECT_EQ(lua->Out("out = runs"), "2");
  ASSERT_EQ(Run("graphics.removeDrawFunc('runs = runs + 1')"), "");
  Frame();
  EXPECT_EQ(lua->Out("out = runs"), "2");

  // A function that removes itself runs in its frame and no more.
  ASSERT_EQ(Run("function selfRemoving() once = (once or 0) + 1 graphics.removeDrawFunc('selfRemoving()') end "
                "graphics.addDrawFunc('selfRemoving()')"),
            "");
  Frame();
  Frame();
  EXPECT_EQ(lua->Out("out = once"), "1");
}

// A 32 x 32 picture, red with a green centre inside insets of 8, as the
// global `png` (its bytes); `corrupt` the same header over broken pixels;
// `blue` a blue 2 x 2 one.
void PushNinePicture(lua_State* L, const TTestTempDir& dir) {
  std::vector<uint8_t> pixels(32 * 32 * 4);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      const bool centre = x >= 8 && x < 24 && y >= 8 && y < 24;
      uint8_t* p = &pixels[size_t(y * 32 + x) * 4];
      p[0] = centre ? 0 : 255;
      p[1] = centre ? 255 : 0;
      p[2] = 0;
      p[3] = 255;
    }
  }
  ASSERT_TRUE(reference_image::WritePng(dir / "nine.png", pixels, 32, 32, 4));
  std::ifstream in(dir / "nine.png", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  lua_pushlstring(L, bytes.data(), bytes.size());
  lua_setglobal(L, "png");
  const std::vector<uint8_t> blue = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  ASSERT_TRUE(reference_image::WritePng(dir / "blue.png", blue, 2, 2, 4));
  std::ifstream blueIn(dir / "blue.png", std::ios::binary);
  const std::string blueBytes((std::istreambuf_iterator<char>(blueIn)), std::istreambuf_iterator<char>());
  lua_pushlstring(L, blueBytes.data(), blueBytes.size());
  lua_setglobal(L, "blue");
  const std::string corrupt = bytes.substr(0, 60) + std::string(200, 'x');
  lua_pushlstring(L, corrupt.data(), corrupt.size());
  lua_setglobal(L, "corrupt");
}

int GreenPixels(const std::vector<uint8_t>& rgb) {
  int count = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) count += rgb[i] < 64 && rgb[i + 1] > 192 && rgb[i + 2] < 64;
  return count;
}

TEST_F(GraphicsFrameGL, ScriptPicturesDrawWholeAndInNinePieces) {
  ASSERT_TRUE(StartStreet());
  TTestTempDir dir;
  PushNinePicture(lua->L(), dir);
  const std::vector<uint8_t> plain = Frame();
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(GreenPixels(plain), 0);

  // A corrupt picture has its size and draws nothing.
  ASSERT_EQ(Run("broken = graphics.loadMemoryPNG(corrupt) graphics.addDrawFunc('graphics.drawSprite(broken)')"), "");
  EXPECT_EQ(Frame(), plain);
  EXPECT_EQ(lua->Out("out = broken.width"), "32");

  // Two pictures from memory are two textures (neither has a path to share).
  ASSERT_EQ(Run("b = graphics.loadMemoryPNG(blue) s = graphics.loadMemoryPNG(png) s.position = {x = 20, y = 20} "
                "graphics.addDrawFunc('graphics.drawSprite(b)') graphics.addDrawFunc('graphics.drawSprite(s)')"),
            "");
  const std::vector<uint8_t> whole = Frame();
  EXPECT_EQ(lua->Out("out = b.width .. ' ' .. s.width"), "2 32");
  const uint8_t* corner = At(whole, 1, 1);
  EXPECT_TRUE(corner[0] == 0 && corner[1] == 0 && corner[2] == 255);
  EXPECT_TRUE(IsRed(whole, 21, 21) && IsRed(whole, 51, 51));
  EXPECT_EQ(GreenPixels(whole), 16 * 16);
  EXPECT_FALSE(IsRed(whole, 19, 19) || IsRed(whole, 52, 52));

  // The same picture from its file.
  EXPECT_EQ(lua->Out("local f = graphics.loadFromFile('pelpath:" + dir.Path() + "/nine.png') out = f.width .. 'x' .. "
                     "f.height"),
            "32x32");

  // Insets of 8 into 10 x 10: the corners fill it, the centre stays empty.
  const std::string small = "graphics.drawSpriteWithNineRect(s, {x = 20, y = 20, width = 10, height = 10}, "
                            "{x = 8, y = 8, width = 8, height = 8})";
  ASSERT_EQ(Run("graphics.removeDrawFunc('graphics.drawSprite(s)') graphics.removeDrawFunc('graphics.drawSprite(b)') "
                "graphics.addDrawFunc('" + small + "')"),
            "");
  const std::vector<uint8_t> squeezed = Frame();
  EXPECT_EQ(GreenPixels(squeezed), 0);
  for (int y = 20; y < 30; ++y)
    for (int x = 20; x < 30; ++x) EXPECT_TRUE(IsRed(squeezed, x, y)) << x << "," << y;
  EXPECT_FALSE(IsRed(squeezed, 30, 25) || IsRed(squeezed, 25, 30));

  // Into 40 x 40 the centre stretches to 24 x 24; the corners keep 8.
  const std::string large = "graphics.drawSpriteWithNineRect(s, {x = 10, y = 10, width = 40, height = 40}, "
                            "{x = 8, y = 8, width = 8, height = 8})";
  ASSERT_EQ(Run("graphics.removeDrawFunc('" + small + "') graphics.addDrawFunc('" + large + "')"), "");
  const std::vector<uint8_t> stretched = Frame();
  EXPECT_TRUE(IsRed(stretched, 10, 10) && IsRed(stretched, 17, 17) && IsRed(stretched, 49, 49));
  EXPECT_TRUE(IsRed(stretched, 30, 12) && IsRed(stretched, 12, 30));
  const uint8_t* centre = At(stretched, 30, 30);
  EXPECT_TRUE(centre[0] == 0 && centre[1] == 255 && centre[2] == 0);
  EXPECT_NEAR(GreenPixels(stretched), 24 * 24, 2 * 24 * 2);
}

// A script frame buffer takes what is drawn while it is bound; the frame
// goes on in its own target after bindFramebuffer.
TEST_F(GraphicsFrameGL, ScriptFrameBuffersAndBuffers) {
  ASSERT_TRUE(StartStreet());
  ASSERT_EQ(Run("fb = graphics.createFramebuffer(8, 4) "
                "graphics.addDrawFunc('fb:bind() graphics.clear(0, 1, 0, 1) graphics.bindFramebuffer() "
                "graphics.drawBox(10, 10, 20, 20, 0x0000FF)')"),
            "");
  const std::vector<uint8_t> frame = Frame();
  ASSERT_FALSE(frame.empty());
  EXPECT_TRUE(IsRed(frame, 15, 15));
  EXPECT_EQ(GreenPixels(frame), 0) << "the clear went into the frame buffer";
  lua_getglobal(lua->L(), "fb");
  TFramebuffer* framebuffer = CheckFramebufferArg(lua->L(), -1);
  lua_pop(lua->L(), 1);
  ASSERT_NE(framebuffer, nullptr);
  EXPECT_EQ(framebuffer->GetWidth(), 8);
  EXPECT_EQ(framebuffer->GetHeight(), 4);
  std::vector<uint8_t> rgba(8 * 4 * 4);
  framebuffer->Bind();
  framebuffer->ReadPixels(rgba.data());
  GetGraphicsInterface()->BindFrameTarget();
  for (size_t i = 0; i < rgba.size(); i += 4) {
    EXPECT_TRUE(rgba[i] == 0 && rgba[i + 1] == 255 && rgba[i + 2] == 0) << i / 4;
  }

  EXPECT_EQ(lua->Out("out = graphics.createFramebuffer(0, 4) == nil and "
                     "graphics.createFramebuffer(1, 1 << 20) == nil"),
            "true");
  EXPECT_EQ(lua->Out("b = graphics.createBuffer(false, 64) i = graphics.createIndexBuffer(true, 12) "
                     "b:update({0.5, 1, 2, 'x', 3}) i:update({0, 1, 2}) b:bind() i:bind() "
                     "out = getmetatable(b).__name .. ' ' .. tostring(getmetatable(i) == getmetatable(b)) .. ' ' .. "
                     "tostring(getmetatable(fb).__index == getmetatable(fb))"),
            "Pellucine.TBuffer true true");
  EXPECT_NE(Run("b.bind(fb)").find("Pellucine.TBuffer expected"), std::string::npos);
  EXPECT_NE(Run("fb.bind(b)").find("Pellucine.TFramebuffer expected"), std::string::npos);
  EXPECT_NE(Run("b:update(5)").find("table expected"), std::string::npos);
  // The current projection; an 800 x 600 one with y growing downward.
  const TMatrix4& projection = GetGraphicsInterface()->GetProjection();
  EXPECT_FLOAT_EQ(std::stof(lua->Out("out = graphics.orthogonal()[1]")), projection.m[0]);
  EXPECT_FLOAT_EQ(std::stof(lua->Out("out = graphics.orthogonal()[6]")), projection.m[5]);
  EXPECT_FLOAT_EQ(std::stof(lua->Out("out = graphics.orthogonal()[14]")), projection.m[13]);
  EXPECT_EQ(lua->Out("local m = graphics.orthogonal(0, 600, 800, 0) out = #m .. string.format(' %.4f %.4f %g %g', "
                     "m[1] * 800, m[6] * 600, m[13], m[14])"),
            "16 2.0000 -2.0000 -1 1");
}

// An animation a script starts draws where its data puts it when the
// script draws it, and its frame's opaque part is what the upload kept.
TEST_F(GraphicsFrameGL, AScriptAnimationDrawsAndTellsItsOpaquePart) {
  ASSERT_TRUE(StartStreet());
  TTestTempDir dir;
  std::vector<uint8_t> pixels(32 * 32 * 4, 0);
  for (int y = 4; y < 10; ++y) {
    for (int x = 8; x < 18; ++x) {
      uint8_t* p = &pixels[size_t(y * 32 + x) * 4];
      p[0] = 255;
      p[3] = 255;
    }
  }
  ASSERT_TRUE(reference_image::WritePng(dir / "block.png", pixels, 32, 32, 4));
  TPelObjRef block = control->GetGame()->CreateObject(eAnimations, TPelObjRef(), -1, false);
  TSprite frame;
  frame.SetPath(TCompactString((dir / "block.png").c_str()));
  block.SetSpriteList(fid::AnimationSprites, TSpriteList{frame}, ENotifyMode::Never);
  block.SetPoint(fid::AnimationPosition, TPoint(20, 30), ENotifyMode::Never);
  block.SetInt(fid::AnimationPause, 100, ENotifyMode::Never);
  PushObjectUserdata(lua->L(), block);
  lua_setglobal(lua->L(), "block");
  const std::vector<uint8_t> plain = Frame();
  ASSERT_FALSE(plain.empty());
  ASSERT_EQ(RedPixels(plain), 0);

  ASSERT_EQ(Run("a = graphics.instantiateAnimation(block) graphics.addDrawFunc('graphics.drawAnimation(a)')"), "");
  const std::vector<uint8_t> drawn = Frame();
  EXPECT_EQ(RedPixels(drawn), 10 * 6);
  EXPECT_TRUE(IsRed(drawn, 28, 34) && IsRed(drawn, 37, 39));
  EXPECT_EQ(lua->Out("local r = graphics.getAnimationInnerSize(a) local s = graphics.getAnimationSize(a) "
                     "out = r.x .. ',' .. r.y .. ' ' .. r.width .. 'x' .. r.height .. ' of ' .. s.x .. 'x' .. s.y"),
            "8,4 10x6 of 32x32");
}

}  // namespace

// ---- text scroll panes ----
// A script's text scroll pane in the frames over the street: its background
// in nine pieces, its lines cut at the inner rectangle, the bar's buttons and
// its thumb, the wheel through the game's mouse dispatch, a bar without
// content, and a pane bound to a button, which the frame leaves to the
// button.

#include <algorithm>

#include "foundation/TextConvert.h"
#include "game/MainLoopState.h"
#include "media/fonts/RendererTextBridge.h"
#include "tests/lua/ScrollPanesTestSupport.h"
#include "tests/media/FontTestSupport.h"

namespace {

struct TRgb {
  uint8_t r, g, b;
};
constexpr TRgb kFrame{40, 40, 40};    // the background's border
constexpr TRgb kPaper{200, 200, 160};  // its centre
constexpr TRgb kButton{0, 0, 255};
constexpr TRgb kThumb{0, 255, 0};

// The pane: 56 x 56 at (4, 4), padding 4; the inner rectangle (8, 8, 48,
// 48) with the bar's column from x = 50, buttons 6 x 6, a track of 36.
constexpr TRect kPane(4, 4, 56, 56);
constexpr TRect kInner(8, 8, 48, 48);

class ScrollPanesGL : public GraphicsFrameGL {
 protected:
  ~ScrollPanesGL() override { InstallRendererTextBridge(nullptr); }
  // The street with a white 10-pixel DejaVu font as the global `font`,
  // drawn through the renderer as the player draws text.
  bool StartWithFont() {
    if (!StartStreet()) return false;
    InstallRendererTextBridge(GetGraphicsInterface());
    TPelObjRef font = control->GetGame()->CreateObject(eFonts, TPelObjRef(), -1, false);
    font.SetBool(fid::FontTrueTypeFont, true, ENotifyMode::Always);
    font.SetPath(fid::FontTrueTypeFontPath, font_test::Wide(font_test::kDejaVuSans), ENotifyMode::Always);
    font.SetFloat(fid::FontSize, 10.0f, ENotifyMode::Always);
    font.SetInt(fid::FontColor, 0xFFFFFF, ENotifyMode::Always);
    font.SetInt(fid::FontLetterSpacing, 0, ENotifyMode::Always);
    control->GetFontManager()->SelectFont(font, true);
    lua_test::SetGlobalObject(lua->L(), "font", font);
    return true;
  }
  // A frame as the player paints it, the glyph textures checked first.
  const std::vector<uint8_t>& Frame() {
    control->GetFontManager()->CheckGlyphTextures();
    return GraphicsFrameGL::Frame();
  }
  // A one-coloured picture file, with a border of another colour.
  std::string Picture(const char* name, int width, int height, TRgb inside, TRgb border, int borderWidth) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool edge = x < borderWidth || y < borderWidth || x >= width - borderWidth || y >= height - borderWidth;
        const TRgb c = edge ? border : inside;
        pixels.insert(pixels.end(), {c.r, c.g, c.b});
      }
    }
    EXPECT_TRUE(reference_image::WritePng(dir / name, pixels, width, height, 3));
    return "pelpath:" + dir / name;
  }
  // The pane `p` with its pictures and `lines` numbered lines, shown after
  // the Lua code `beforeShow`.
  void MakePane(int lines, const std::string& beforeShow = "") {
    std::u16string words = u"Line 1";
    for (int i = 2; i <= lines; ++i) words += u"<br/>Line " + FromUtf8(std::to_string(i));
    lua_test::SetGlobalObject(lua->L(), "words", lua_test::MakeWords(*control->GetGame(), words));
    const std::string code =
        "p = graphics.createTextScrollPane() p.rect = {x = 4, y = 4, width = 56, height = 56} p.padding = 4 "
        "p.bg = '" + Picture("bg.png", 12, 12, kPaper, kFrame, 3) + "' p.bg9R = {x = 3, y = 3, width = 3, height = 3} "
        "p.scrollUp = '" + Picture("up.png", 6, 6, kButton, kButton, 0) + "' "
        "p.scrollDown = '" + Picture("down.png", 6, 6, kButton, kButton, 0) + "' "
        "p.scroll = '" + Picture("thumb.png", 6, 8, kThumb, kThumb, 0) + "' "
        "p.scroll9R = {x = 0, y = 2, width = 0, height = 2} "
        "p:addText(words, font, -1, 2, 0, '', {x = 0, y = 0}) " + beforeShow + " p:show()";
    ASSERT_EQ(Run(code), "");
  }
  TLuaTextScrollPane& Pane() {
    TLuaTextScrollPane* pane = lua_test::GlobalPane(lua->L(), "p");
    EXPECT_NE(pane, nullptr);
    return *pane;
  }
  bool Is(const std::vector<uint8_t>& rgb, int x, int y, TRgb c) const {
    const uint8_t* p = At(rgb, x, y);
    return p[0] == c.r && p[1] == c.g && p[2] == c.b;
  }
  // Pixels of the rectangle that are bright text (all channels above 220).
  int TextPixels(const std::vector<uint8_t>& rgb, const TRect& area) const {
    int count = 0;
    for (int y = area.y; y < area.y + area.height; ++y) {
      for (int x = area.x; x < area.x + area.width; ++x) {
        const uint8_t* p = At(rgb, x, y);
        count += p[0] > 220 && p[1] > 220 && p[2] > 220;
      }
    }
    return count;
  }
  // The rows of the thumb's column that show the thumb.
  std::vector<int> ThumbRows(const std::vector<uint8_t>& rgb) const {
    std::vector<int> rows;
    for (int y = kInner.y; y < kInner.y + kInner.height; ++y) {
      if (Is(rgb, 53, y, kThumb)) rows.push_back(y);
    }
    return rows;
  }
  // Every pixel outside the pane as in `plain`.
  bool OutsideUnchanged(const std::vector<uint8_t>& rgb, const std::vector<uint8_t>& plain) const {
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        if (x >= kPane.x && x < kPane.x + kPane.width && y >= kPane.y && y < kPane.y + kPane.height) continue;
        if (!std::equal(At(rgb, x, y), At(rgb, x, y) + 3, At(plain, x, y))) return false;
      }
    }
    return true;
  }

  TTestTempDir dir;
};

TEST_F(ScrollPanesGL, APaneDrawsItsFrameLinesAndBarAndScrollsWithTheWheel) {
  if (!font_test::FileExists(font_test::kDejaVuSans)) GTEST_SKIP() << "DejaVu fonts not installed";
  ASSERT_TRUE(StartWithFont());
  const std::vector<uint8_t> plain = Frame();
  ASSERT_FALSE(plain.empty());
  MakePane(8);
  const std::vector<uint8_t> top = Frame();
  ASSERT_FALSE(top.empty());
  EXPECT_TRUE(OutsideUnchanged(top, plain));
  // The border's corners keep their size, the paper stretches between.
  EXPECT_TRUE(Is(top, 4, 4, kFrame) && Is(top, 6, 6, kFrame) && Is(top, 59, 59, kFrame));
  EXPECT_TRUE(Is(top, 30, 5, kFrame) && Is(top, 5, 30, kFrame));
  EXPECT_TRUE(Is(top, 52, 40, kPaper)) << "the bar's column below the thumb";
  // The buttons at the ends of the bar's column, the thumb at the top of
  // the track, as long as the inner height is of the content.
  const int32_t step = Pane().FirstLineStep();
  ASSERT_GT(step, 6);
  const int32_t content = 8 * step;
  EXPECT_EQ(Pane().ContentHeight(), content);
  EXPECT_TRUE(Is(top, 50, 8, kButton) && Is(top, 55, 13, kButton));
  EXPECT_TRUE(Is(top, 50, 50, kButton) && Is(top, 55, 55, kButton));
  const std::vector<int> thumbTop = ThumbRows(top);
  ASSERT_FALSE(thumbTop.empty());
  EXPECT_EQ(thumbTop.front(), kInner.y + 6);
  EXPECT_EQ(int(thumbTop.size()), std::min(36, 48 * 36 / content));
  // Text in the inner rectangle only, left of the bar.
  EXPECT_GT(TextPixels(top, TRect(10, 8, 40, 48)), 20);
  EXPECT_EQ(TextPixels(top, TRect(50, 8, 6, 48)), 0);
  reference_image::ExpectMatchesReference(top, kSize, kSize, 3, std::string(PEL_TEST_BINARY_DIR) + "/scroll_pane.png",
                                          std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/lua/scroll_pane.png",
                                          reference_image::RasterTolerance(top.size()));

  // The wheel through the game's mouse: three line steps, the thumb lower.
  control->MouseMoveHandler(kMouseMove, TPoint(30, 30));
  control->MouseMoveHandler(kMouseWheelDown, TPoint(30, 30));
  EXPECT_EQ(Pane().GetScrollPosition(), std::min(3 * step, content - kInner.height));
  const std::vector<uint8_t> wheeled = Frame();
  EXPECT_NE(wheeled, top);
  EXPECT_TRUE(OutsideUnchanged(wheeled, plain));
  const std::vector<int> thumbWheeled = ThumbRows(wheeled);
  ASSERT_FALSE(thumbWheeled.empty());
  EXPECT_GT(thumbWheeled.front(), thumbTop.front());
  EXPECT_EQ(thumbWheeled.size(), thumbTop.size());

  // Half a line further: the line leaving through the inner top edge is
  // cut there, nothing of it on the padding.
  ASSERT_EQ(Run("p.scrollPosition = " + std::to_string(3 * step + step / 2)), "");
  const std::vector<uint8_t> scrolled = Frame();
  EXPECT_TRUE(OutsideUnchanged(scrolled, plain));
  EXPECT_GT(TextPixels(scrolled, TRect(10, 8, 40, 3)), 0) << "the cut line at the inner top";
  EXPECT_EQ(TextPixels(scrolled, TRect(4, 4, 56, 4)), 0) << "the padding above the inner rectangle";
  EXPECT_EQ(TextPixels(scrolled, TRect(4, 56, 56, 4)), 0) << "the padding below it";
  reference_image::ExpectMatchesReference(
      scrolled, kSize, kSize, 3, std::string(PEL_TEST_BINARY_DIR) + "/scroll_pane_scrolled.png",
      std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/lua/scroll_pane_scrolled.png",
      reference_image::RasterTolerance(scrolled.size()));

  // Content that fits: no bar, until it is always shown; then without
  // content to divide by there is no thumb.
  ASSERT_EQ(Run("p:destroy()"), "");
  EXPECT_EQ(Frame(), plain);
  MakePane(1);
  const std::vector<uint8_t> fits = Frame();
  EXPECT_FALSE(Is(fits, 53, 10, kButton));
  ASSERT_EQ(Run("p:destroy() p = graphics.createTextScrollPane() p.rect = {x = 4, y = 4, width = 56, height = 56} "
                     "p.padding = 4 p.scrollUp = '" + Picture("up.png", 6, 6, kButton, kButton, 0) +
                     "' p.scroll = '" + Picture("thumb.png", 6, 8, kThumb, kThumb, 0) +
                     "' p.alwaysShowScrollbar = true p:show()"),
            "");
  const std::vector<uint8_t> empty = Frame();
  EXPECT_TRUE(Is(empty, 53, 10, kButton));
  EXPECT_TRUE(ThumbRows(empty).empty());
}

// A block's picture stands left of its text at the indent, moved by its
// offset; right-aligned lines end at the bar's column, which a pane whose
// content fits keeps free (the thumb's width) without drawing a bar.
TEST_F(ScrollPanesGL, BlockPicturesStandBesideTheirTextAndLinesAlignRight) {
  if (!font_test::FileExists(font_test::kDejaVuSans)) GTEST_SKIP() << "DejaVu fonts not installed";
  ASSERT_TRUE(StartWithFont());
  const TRgb red{255, 0, 0};
  lua_test::SetGlobalObject(lua->L(), "words", lua_test::MakeWords(*control->GetGame(), u"Hi"));
  ASSERT_EQ(Run("p = graphics.createTextScrollPane() p.rect = {x = 4, y = 4, width = 56, height = 56} p.padding = 4 "
                "p.scroll = '" + Picture("thumb.png", 6, 8, kThumb, kThumb, 0) + "' "
                "p:addText(words, font, -1, 8, 3, '" + Picture("dot.png", 4, 4, red, red, 0) +
                "', {x = -1, y = 2}, 2) p:show()"),
            "");
  Frame();
  const std::vector<uint8_t> frame = Frame();
  ASSERT_FALSE(frame.empty());
  // At (8 + 8 - 4 - 1, 8 + 3 + 2).
  for (int y = 13; y < 17; ++y)
    for (int x = 11; x < 15; ++x) EXPECT_TRUE(Is(frame, x, y, red)) << x << "," << y;
  EXPECT_FALSE(Is(frame, 10, 13, red) || Is(frame, 15, 13, red) || Is(frame, 11, 12, red) || Is(frame, 11, 17, red));
  // The line ends left of x = 56 - 6.
  EXPECT_GT(TextPixels(frame, TRect(38, 8, 12, 20)), 0);
  EXPECT_EQ(TextPixels(frame, TRect(50, 8, 10, 48)), 0);
  EXPECT_EQ(TextPixels(frame, TRect(8, 8, 26, 48)), 0);
  EXPECT_TRUE(ThumbRows(frame).empty());
}

// A pane bound to a button is the button's to draw: the render pass draws
// it with the button's interface, the frame's list skips it while it stays
// in the list for the mouse. Bound after show, it is drawn by neither.
TEST_F(ScrollPanesGL, APaneBoundToAButtonIsDrawnWithTheButton) {
  if (!font_test::FileExists(font_test::kDejaVuSans)) GTEST_SKIP() << "DejaVu fonts not installed";
  ASSERT_TRUE(StartWithFont());
  TPelObjRef walk;
  ASSERT_TRUE(control->GetGame()->FindObjectByName(u"Walk", eButtons, walk));
  lua_test::SetGlobalObject(lua->L(), "walk", walk);
  const std::vector<uint8_t> plain = Frame();
  MakePane(8, "p.button = walk");
  EXPECT_EQ(Frame(), plain) << "the command bar is not shown";
  EXPECT_EQ(control->GetInputConsumers().size(), 1u);
  control->MouseMoveHandler(kMouseMove, TPoint(30, 30));
  control->MouseMoveHandler(kMouseWheelDown, TPoint(30, 30));
  EXPECT_GT(Pane().GetScrollPosition(), 0);

  ASSERT_TRUE(ShowCommandBar());
  const std::vector<uint8_t> bar = Frame();
  EXPECT_TRUE(Is(bar, 52, 40, kPaper) && Is(bar, 4, 4, kFrame)) << "drawn with the Walk button";

  // Bound after its show: no button entity carries it, the frame skips it.
  ASSERT_EQ(Run("p:destroy()"), "");
  const std::vector<uint8_t> barOnly = Frame();
  EXPECT_FALSE(Is(barOnly, 52, 40, kPaper));
  MakePane(8);
  ASSERT_EQ(Run("p.button = walk"), "");
  EXPECT_EQ(Frame(), barOnly);
}

}  // namespace
