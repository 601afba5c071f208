// The savegame slots of a menu scene drawn through the renderer the player
// installs, on llvmpipe under a private Xvfb: the game control's scene shell
// makes the slots' savegames from the savegame folder, each shows the
// snapshot stored in its file and, below it, its stored name (with date and
// time) in the scene's savegame font, centred under the snapshot; a file
// whose directory opens only with the empty password does not load, so it
// shows neither snapshot nor name. Compared with the kept picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/GameControl.h"
#include "game/SceneControl.h"
#include "game/Savegame.h"
#include "database/FieldIds.h"
#include "database/FieldValue.h"
#include "database/TableIndex.h"
#include "foundation/MemoryBuffer.h"
#include "foundation/TextConvert.h"
#include "foundation/VectorMath.h"
#include "media/fonts/FontManager.h"
#include "media/pictures/PictureIO.h"
#include "scene/registry/Registry.h"
#include "scene/scene/SavegameSlots.h"
#include "storage/ComposedFile.h"
#include "storage/Containers.h"
#include "storage/StorageServices.h"
#include "tests/game/GameControlTestSupport.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/media/FontGLSupport.h"
#include "tests/media/FontTestSupport.h"
#include "tests/media/PictureFormatsSupport.h"
#include "tests/media/TextScreenGL.h"
#include "tests/support/ReferenceImage.h"

namespace {

constexpr int32_t kW = 600;
constexpr int32_t kH = 104;
constexpr int32_t kSnapW = 96;
constexpr int32_t kSnapH = 64;
constexpr int32_t kNameOffsetY = 6;
const TRect kAreas[3] = {TRect(60, 8, kSnapW, kSnapH), TRect(260, 8, kSnapW, kSnapH), TRect(460, 8, kSnapW, kSnapH)};

// A snapshot of kSnapW x kSnapH, lossless WebP: the left half `left`, the
// right half `right` (0xRRGGBB).
TMemoryBuffer Snapshot(uint32_t left, uint32_t right) {
  std::vector<uint8_t> rgba;
  for (int32_t y = 0; y < kSnapH; ++y)
    for (int32_t x = 0; x < kSnapW; ++x) {
      const uint32_t c = x < kSnapW / 2 ? left : right;
      rgba.insert(rgba.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255});
    }
  const std::string encoded = picture_test::EncodeWebP(rgba, kSnapW, kSnapH, true);
  TMemoryBuffer webp;
  webp.AppendBytes(encoded.data(), encoded.size());
  return webp;
}

// A state entry in the text form, written here and not by the project
// writer: only the stored name and the scene.
TMemoryBuffer State(const std::string& name) {
  const std::string text = "<SaveGame version=\"199\"><Game GameSaveGameName=\"" + name +
                           "\"><GameCurrentScene parentLink=\"F\" id=\"3\" tableId=\"4\" LinkAny=\"F\"/></Game>"
                           "</SaveGame>";
  TMemoryBuffer state;
  state.AppendBytes(text.data(), text.size());
  return state;
}

class SavegameGL : public TGLTest {
 protected:
  void SetUp() override {
    TGLTest::SetUp();
    if (IsSkipped()) return;
    if (!font_test::FileExists(font_test::kDejaVuSans)) GTEST_SKIP() << "DejaVu fonts not installed";
    ASSERT_TRUE(screen.Open(*backend, kW, kH));
    control = std::make_unique<game_control_test::TTestGameControl>();
    control->SetFontManager(std::make_unique<TFontManager>());
    TPellucine& game = *control->GetGame();
    control->GetGameObject().SetInt(fid::GameSaveNameOffsetY, kNameOffsetY, ENotifyMode::Never);
    // The menu's savegame font: TrueType, green (0x00BBGGRR).
    font = game.CreateObject(eFonts, TPelObjRef(), -1, false);
    font.SetBool(fid::FontTrueTypeFont, true, ENotifyMode::Always);
    font.SetPath(fid::FontTrueTypeFontPath, font_test::Wide(font_test::kDejaVuSans), ENotifyMode::Always);
    font.SetFloat(fid::FontSize, 13.0f, ENotifyMode::Always);
    font.SetInt(fid::FontColor, 0x40FF40, ENotifyMode::Always);
    font.SetInt(fid::FontLetterSpacing, 0, ENotifyMode::Always);
    menu = game.CreateObject(eScenes, TPelObjRef(), -1, false);
    menu.SetBool(fid::SceneIsMenu, true, ENotifyMode::Never);
    menu.SetRectList(fid::SceneSavegameAreas, TRectList(std::begin(kAreas), std::end(kAreas)), ENotifyMode::Never);
    menu.SetInt(fid::SceneSavegameScrollStep, 3, ENotifyMode::Never);
    menu.SetLink(fid::SceneSavegameFont, font, false);
    shown = std::make_unique<game_control_test::TFakeScene>(menu, static_cast<int32_t>(GetRegistry().CreateEntity()));
    control->GetSceneControl().SetScene(shown.get());
    SetSavegameDirectory(folder.Wide());
  }
  void TearDown() override {
    slots.Clear();
    control.reset();
    ResetAllContainers();
    TPictureIO::ResetAll();
    screen.Close();
  }
  // The slots drawn as the menu scene draws them.
  std::vector<uint8_t> Frame() {
    return screen.Frame([&] {
      slots.DrawPictures(TMatrix3());
      slots.DrawNames(TMatrix3());
    });
  }
  static const uint8_t* At(const std::vector<uint8_t>& rgba, int32_t x, int32_t y) {
    return &rgba[(size_t(y) * kW + size_t(x)) * 4];
  }
  // The font's green pixels inside the rectangle.
  static int32_t GreenPixels(const std::vector<uint8_t>& rgba, const TRect& r) {
    int32_t count = 0;
    for (int32_t y = std::max(r.y, 0); y <= std::min(r.GetBottom(), kH - 1); ++y)
      for (int32_t x = std::max(r.x, 0); x <= std::min(r.GetRight(), kW - 1); ++x) {
        const uint8_t* p = At(rgba, x, y);
        if (p[1] > 150 && p[0] < 120 && p[2] < 120) ++count;
      }
    return count;
  }

  TLogLevelScope level{0};
  TTestTempDir folder;
  TServicesScope services{[](TServices& s) {
    AddAppServices(s);
    AddStorageServices(s);
  }};
  TTextScreen screen;
  std::unique_ptr<game_control_test::TTestGameControl> control;
  std::unique_ptr<game_control_test::TFakeScene> shown;
  TPelObjRef font;
  TPelObjRef menu;
  TSavegameSlots slots;
};

TEST_F(SavegameGL, EachSlotShowsItsSnapshotWithItsNameBelow) {
  const std::string names[2] = {"Kitchen 5.3.2024, 14:07h", "Garden 12.11.2024, 9:05h"};
  {
    TMSavegame kitchen(false, 2, kSnapW, kSnapH, control->GetGame());
    TMemoryBuffer state = State(names[0]);
    TMemoryBuffer snapshot = Snapshot(0xFF0000, 0xFFFF00);
    ASSERT_TRUE(kitchen.WriteWith(state, &snapshot));
    TMSavegame garden(false, 5, kSnapW, kSnapH, control->GetGame());
    state = State(names[1]);
    snapshot = Snapshot(0x0000FF, 0xFFFFFF);
    ASSERT_TRUE(garden.WriteWith(state, &snapshot));
  }
  // Savegame 7's directory is enciphered with the empty password.
  {
    TComposedFile container;
    container.ResetForBuild(-1, 'g', true);
    std::u16string key;
    TMemoryBuffer state = State("Hidden");
    TMemoryBuffer snapshot = Snapshot(0xFF00FF, 0x00FFFF);
    container.AddBuffer(state, u"", key, 0);
    container.AddBuffer(snapshot, u"", key, 0);
    ASSERT_TRUE(container.BuildTo(folder.Wide("savegame07.dat"), u"", nullptr, nullptr));
  }

  slots.LoadSavegames(menu);
  ASSERT_EQ(slots.GetSavegames().size(), 3u);
  std::vector<TMSavegame*> savegames;
  for (const auto& savegame : slots.GetSavegames()) {
    savegames.push_back(dynamic_cast<TMSavegame*>(savegame.get()));
    ASSERT_NE(savegames.back(), nullptr) << "the game control's shell makes the real savegame";
    EXPECT_TRUE(savegames.back()->IsShown());
  }
  EXPECT_EQ(ToUtf8(savegames[0]->GetName()), names[0]);
  EXPECT_EQ(ToUtf8(savegames[1]->GetName()), names[1]);
  EXPECT_EQ(savegames[0]->GetScene(), TLink(3, eScenes));
  EXPECT_TRUE(savegames[2]->GetName().empty()) << "the state needs the savegame password";

  const std::vector<uint8_t> frame = Frame();
  TFontManager& fonts = *control->GetFontManager();
  fonts.SelectFont(font, true);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(names[k]);
    const int32_t width = fonts.MeasureText(FromUtf8(names[k])).width;
    const int32_t offset = (kSnapW >> 1) - (width >> 1);
    EXPECT_EQ(savegames[k]->GetNameOffset(), offset);
    const TPoint at(kAreas[k].x + offset, kAreas[k].GetBottom() + kNameOffsetY);
    EXPECT_EQ(savegames[k]->GetNamePosition(), at);
    // The name in its line below the snapshot, none of it on the snapshot.
    EXPECT_GT(GreenPixels(frame, TRect(at.x - 2, at.y, width + 4, kH - at.y)), 100);
    EXPECT_EQ(GreenPixels(frame, kAreas[k]), 0);
  }
  EXPECT_EQ(GreenPixels(frame, TRect(kAreas[2].x - 40, kAreas[2].GetBottom(), kSnapW + 80, kH - kAreas[2].GetBottom())),
            0)
      << "no name for the savegame the password does not open";
  // The snapshots, each half in its colour.
  struct Probe {
    int32_t area;
    int32_t dx;
    uint32_t colour;
  };
  for (const Probe& p : {Probe{0, 10, 0xFF0000}, Probe{0, 80, 0xFFFF00}, Probe{1, 10, 0x0000FF}, Probe{1, 80, 0xFFFFFF}}) {
    const uint8_t* px = At(frame, kAreas[p.area].x + p.dx, kAreas[p.area].y + 30);
    EXPECT_NEAR(px[0], int(p.colour >> 16 & 0xFF), 8) << p.area << "," << p.dx;
    EXPECT_NEAR(px[1], int(p.colour >> 8 & 0xFF), 8) << p.area << "," << p.dx;
    EXPECT_NEAR(px[2], int(p.colour & 0xFF), 8) << p.area << "," << p.dx;
  }
  // The slot that does not load is not shown as healthy: no snapshot.
  for (int32_t dx : {10, 80}) {
    const uint8_t* px = At(frame, kAreas[2].x + dx, kAreas[2].y + 30);
    EXPECT_FALSE(px[0] > 200 && px[2] > 200) << "no magenta at " << dx;
    EXPECT_FALSE(px[1] > 200 && px[2] > 200) << "no cyan at " << dx;
  }
  EXPECT_FALSE(savegames[0]->HasSnapshotFailed());
  EXPECT_FALSE(savegames[1]->HasSnapshotFailed());
  EXPECT_TRUE(savegames[2]->HasSnapshotFailed());
  reference_image::ExpectMatchesReference(frame, kW, kH, 4, std::string(PEL_TEST_BINARY_DIR) + "/savegame_slots.png",
                                          std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/game/savegame_slots.png",
                                          reference_image::RasterTolerance(frame.size()));

  // A file that opens with neither password is tried once.
  WriteBytes(folder / "savegame09.dat", "not a container");
  TMSavegame broken(false, 9, kSnapW, kSnapH, control->GetGame());
  broken.DrawSnapshot(TMatrix3());
  EXPECT_TRUE(broken.HasSnapshotFailed());
}

}  // namespace
