// The demo's first scene painted by the game control on the OpenGL back end
// under Xvfb (llvmpipe), with its command interface, the cursor and the
// action text: the frame the paint keeps on the back buffer is, pixel for
// pixel, the frame composed through the render target (the back end told
// that its back buffer keeps no alpha, which rules the back buffer out), once
// over the harbour's full-screen background and once without a background.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "actions/runtime/ActionRuntimeService.h"
#include "game/GameControl.h"
#include "foundation/Sprite.h"
#include "game/GameScroll.h"
#include "game/SceneControl.h"
#include "database/TableIndex.h"
#include "media/fonts/FontManager.h"
#include "storage/Containers.h"
#include "storage/StorageServices.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/game/GameControlGLTestSupport.h"
#include "tests/support/WindowPicture.h"
#include "tests/support/ReferenceImage.h"

namespace {

class FramePaintGL : public TGameControlGLTest {
 protected:
  ~FramePaintGL() override {
    control.reset();
    ResetAllContainers();
  }
  // The demo loaded from its folder at the test's square resolution, the
  // mouse in the middle; false when a step failed.
  bool StartDemo() {
    if (!StartGame() || !LoadDemo()) return false;
    control->GetMousePosition() = TPoint(kSize / 2, kSize / 2);
    return true;
  }
  // A frame of the game: the per-frame update and the paint.
  void Frame(uint32_t dt) {
    clock.now += dt;
    control->MainLoop();
    control->Paint();
  }
  // The frame as it stands painted through the back buffer (`direct`) or
  // the render target, read back; nothing moves between two paints.
  std::vector<uint8_t> Paint(bool direct) {
    backend->backBufferAlpha = direct;
    frames.clear();
    control->Paint();
    backend->backBufferAlpha = true;
    return frames.empty() ? std::vector<uint8_t>() : frames.back();
  }
  // Fills the render target with a marker: whether a frame passed through
  // it shows afterwards.
  void MarkRenderTarget() {
    TFramebuffer* target = renderer->get()->GetCurrentRenderTarget();
    ASSERT_NE(target, nullptr);
    target->Bind();
    backend->SetClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    backend->Clear(false);
    backend->BindBackBuffer();
  }
  bool RenderTargetMarked() {
    renderer->get()->GetCurrentRenderTarget()->Bind();
    const std::vector<uint8_t> rgb = ReadBackBuffer();
    backend->BindBackBuffer();
    return rgb[0] == 255 && rgb[1] == 0 && rgb[2] == 255;
  }

  // The frames presented as the player presents them: the next frame may
  // start on the back buffer again.
  TPresentReader presenter{[this] {
                             backend->BindBackBuffer();
                             frames.push_back(ReadBackBuffer());
                           },
                           true};
  TServicesScope storage{[this](TServices& s) {
    AddStorageServices(s);
    AddActionServices(s);
    s.renderer = &presenter;
  }};
  TCurrentDirScope demoDirectory{std::string(PEL_TEST_SOURCE_DIR) + "/demo"};
};

TEST_F(FramePaintGL, TheDemosSceneOnTheBackBufferIsTheComposedFrameWithAndWithoutItsBackground) {
  ASSERT_TRUE(StartDemo());
  TCursorControl& cursor = *control->GetCursorControl();
  // The harbour without a background that covers the view (its quay's
  // picture instead, whose sky is transparent: the boat and the quay over
  // the clear colour), then the street over its own background.
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "the street over its background" : "the harbour without a covering background");
    TPelObjRef scene;
    ASSERT_TRUE(control->GetGame()->FindObjectByName(background ? u"Street" : u"Harbour", eScenes, scene));
    if (!background) {
      // No picture that covers the view: the quay's, with its sky left out.
      TSprite quay;
      quay.SetPath(TCompactString("gfx\\quay.png"));
      quay.SetSize(1280, 260);
      scene.SetSprite(fid::SceneSprite, quay, ENotifyMode::Never);
    }
    control->GetSceneControl().ChangeScene(scene, false, false);
    for (int i = 0; i < 4; ++i) Frame(16);  // the pictures loaded, the interface laid out
    cursor.SetVisible(true);
    cursor.SetInteractionEnabled(true);
    control->Hover(TPoint(kSize / 2, kSize / 2));
    Frame(16);
    // The part of the scene around its middle, the cursor over it.
    control->GetScroll().SetScrollPosition(608.0f, background ? 400.0f : 60.0f);
    MarkRenderTarget();
    const std::vector<uint8_t> direct = Paint(true);
    EXPECT_TRUE(RenderTargetMarked()) << "the frame was kept on the back buffer";
    const std::vector<uint8_t> composed = Paint(false);
    EXPECT_FALSE(RenderTargetMarked()) << "the frame went through the render target";
    ASSERT_EQ(direct.size(), composed.size());
    ASSERT_FALSE(direct.empty());
    size_t differing = 0;
    for (size_t i = 0; i < direct.size(); ++i) differing += direct[i] != composed[i];
    EXPECT_EQ(differing, 0u);
    size_t black = 0;
    for (size_t i = 0; i + 2 < direct.size(); i += 3) black += direct[i] == 0 && direct[i + 1] == 0 && direct[i + 2] == 0;
    EXPECT_LT(black, direct.size() / 3) << "the scene shows in the view";
    if (!background) {
      EXPECT_GT(black, 0u) << "the clear colour shows through";
    }
    if (differing != 0) {
      const std::string stem = std::string(PEL_TEST_BINARY_DIR) + (background ? "/paint_street" : "/paint_harbour");
      static_cast<void>(reference_image::WritePng(stem + "_direct.png", direct, kSize, kSize, 3));
      static_cast<void>(reference_image::WritePng(stem + "_composed.png", composed, kSize, kSize, 3));
    }
  }
}

// The harbour painted and presented as the player does it, with still frames
// left out: the window keeps, pixel for pixel, the picture the same frame
// gives drawn and presented without leaving any out, and a frame that moved
// is drawn and shown at once.
TEST_F(FramePaintGL, AStillSceneKeepsThePictureItWouldDraw) {
  const TShownWindow shownWindow(context->Window());
  ASSERT_TRUE(StartDemo());
  TPelObjRef scene;
  ASSERT_TRUE(control->GetGame()->FindObjectByName(u"Harbour", eScenes, scene));
  control->GetSceneControl().ChangeScene(scene, false, false);
  for (int i = 0; i < 4; ++i) Frame(16);
  TCursorControl& cursor = *control->GetCursorControl();
  cursor.SetVisible(true);
  cursor.SetInteractionEnabled(true);
  control->Hover(TPoint(kSize / 2, kSize / 2));
  Frame(16);
  TPresentReader presented{[] {}, true};
  const TServicesScope presenting{[&](TServices& s) { s.renderer = &presented; }};
  const auto differing = [](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    size_t count = a.size() == b.size() ? 0 : std::max(a.size(), b.size());
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) count += a[i] != b[i];
    return count;
  };
  // The view at two places: each still, then the other.
  std::vector<uint8_t> previous;
  for (const float y : {470.0f, 600.0f}) {
    SCOPED_TRACE(y);
    control->GetScroll().SetScrollPosition(608.0f, y);
    control->MainLoop();
    backend->LeaveOutStillFrames(true);
    TGLFrameRecorder* recorder = backend->GetFrameRecorder();
    ASSERT_NE(recorder, nullptr);
    control->Paint();
    EXPECT_EQ(recorder->FramesDrawn(), 1) << "the moved view is drawn";
    for (int i = 0; i < 6; ++i) control->Paint();
    EXPECT_GE(recorder->FramesLeftOut(), 3);
    const std::vector<uint8_t> kept = WindowPicture(context->Window(), kSize, kSize);
    ASSERT_EQ(kept.size(), size_t(kSize) * kSize * 3);
    backend->LeaveOutStillFrames(false);
    control->Paint();
    const std::vector<uint8_t> drawn = WindowPicture(context->Window(), kSize, kSize);
    EXPECT_EQ(differing(kept, drawn), 0u);
    if (!previous.empty()) {
      EXPECT_NE(differing(previous, kept), 0u) << "the other view shows";
    }
    previous = kept;
  }
}

}  // namespace
