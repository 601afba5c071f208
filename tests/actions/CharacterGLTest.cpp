// The demo game's hero, given an outfit of four standing animations (one
// marker colour a direction, generated PNG frames), stands on the demo's
// first scene and is drawn by the passes on the OpenGL back end under Xvfb
// in the standing animation of its direction; with walk animations of their
// own colours and a way system, it walks across the scene to a point. The
// views side by side are kept as references.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "actions/character/Character.h"
#include "database/FieldIds.h"
#include "database/LoadGame.h"
#include "database/PellucineGame.h"
#include "database/TableIndex.h"
#include "foundation/ProcessWide.h"
#include "foundation/Sprite.h"
#include "foundation/TextConvert.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/physics/PhysicsSystem.h"
#include "scene/registry/SceneSystems.h"
#include "storage/ProjectLoad.h"
#include "storage/ProjectXmlReader.h"
#include "storage/StorageServices.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/graphicslib/GLTestSupport.h"
#include "tests/graphicslib/InstalledRenderer.h"
#include "tests/support/RecordingSeams.h"
#include "tests/support/ReferenceImage.h"

namespace {

constexpr int kFrameWidth = 16;
constexpr int kFrameHeight = 24;
struct TRgb {
  uint8_t r, g, b;
};
// The marker colour of the standing animation of 0, 90, 180 and 270 degrees.
constexpr TRgb kMarkers[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
// The same for the walk animations.
constexpr TRgb kWalkMarkers[4] = {{0, 255, 255}, {255, 0, 255}, {255, 128, 0}, {255, 255, 255}};

class CharacterGL : public TGLTest {
 protected:
  ~CharacterGL() override {
    hero.reset();
    ClearRunningAnimations();
    TPictureIO::ResetAll();
    background.reset();
    renderer.reset();
  }

  static std::string Folder() {
    const std::filesystem::path folder = std::filesystem::path(PEL_TEST_BINARY_DIR) / "character_frames";
    std::filesystem::create_directories(folder);
    return folder.string();
  }
  // A frame of one marker colour.
  static std::string WriteFrame(const std::string& name, TRgb colour) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < kFrameWidth * kFrameHeight; ++i) pixels.insert(pixels.end(), {colour.r, colour.g, colour.b});
    const std::string path = Folder() + "/" + name + ".png";
    EXPECT_TRUE(reference_image::WritePng(path, pixels, kFrameWidth, kFrameHeight, 3));
    return path;
  }

  // The demo project, loaded as the player loads it (the working folder
  // put back after).
  bool LoadDemo() {
    std::u16string path = FromUtf8(std::string(PEL_TEST_SOURCE_DIR) + "/demo/demo.ped");
    std::replace(path.begin(), path.end(), u'/', u'\\');
    const std::filesystem::path before = std::filesystem::current_path();
    const bool loaded = LoadPedFile(game, path, u"", kProjectData, kLoadModePreload, nullptr, nullptr, nullptr) &&
                        LoadGameData(game, path, u"", kLoadModeFull, true, nullptr, nullptr);
    std::filesystem::current_path(before);
    return loaded;
  }

  // A new outfit of the character with one standing animation a direction
  // (and with `walks` one walk animation a direction), each a frame whose
  // feet stand at the animation's position.
  TPelObjRef GenerateOutfit(const TPelObjRef& character, bool walks = false) {
    TPelObjRef outfit = game.CreateObject(eOutfits, character, fid::CharacterOutfits, false);
    outfit.SetName(u"Generated");
    for (int32_t list : {fid::OutfitWalkAnimations, fid::OutfitStandingAnimations, fid::OutfitTalkAnimations,
                         fid::OutfitTurnAnimations})
      outfit.SetLinks(list, TPellucineObjectList(), false);
    for (int i = 0; i < 4; ++i) {
      AddMarkerAnimation(outfit, fid::OutfitStandingAnimations, "stand", i, kMarkers[i]);
      if (walks) AddMarkerAnimation(outfit, fid::OutfitWalkAnimations, "walk", i, kWalkMarkers[i]);
    }
    return outfit;
  }
  void AddMarkerAnimation(TPelObjRef& outfit, int32_t list, const std::string& kind, int i, TRgb colour) {
    TPelObjRef animation = game.CreateObject(eAnimations, outfit, list, false);
    const std::string name = kind + std::to_string(i * 90);
    animation.SetName(FromUtf8(name));
    animation.SetInt(fid::AnimationDirection, i * 90, ENotifyMode::Never);
    TSprite frame;
    frame.SetPath(TCompactString(WriteFrame(name, colour).c_str()));
    frame.SetSize(kFrameWidth, kFrameHeight);
    animation.SetSpriteList(fid::AnimationSprites, TSpriteList{frame}, ENotifyMode::Never);
    animation.SetPoint(fid::AnimationCenter, TPoint(kFrameWidth / 2, kFrameHeight), ENotifyMode::Never);
  }

  // The demo's first scene as the scene's entity with the harbour, scrolled
  // so that the view's pixel `at` shows the scene point `feet`.
  TEntity ShowHarbour(TPoint feet, TPoint at) {
    constexpr int w = TGLTestContext::kWidth, h = TGLTestContext::kHeight;
    renderer = std::make_unique<TInstalledRenderer>(TSize(w, h), true);
    EXPECT_TRUE(renderer->ok);
    backend->BindBackBuffer();
    (*renderer)->SetProjection(0, 0);
    InstallSceneSystems();
    ERegistry& registry = GetRegistry();
    background = std::make_unique<TPictureIO>();
    background->SetPath(TCompactString((std::string(PEL_TEST_SOURCE_DIR) + "/demo/gfx/harbour.png").c_str()));
    EXPECT_TRUE(background->EnsureLoaded(0));
    const TEntity sceneEntity = registry.CreateEntity();
    registry.Emplace<ERenderable>(sceneEntity);
    registry.Emplace<EActive>(sceneEntity);
    registry.Emplace<RTransform>(sceneEntity);
    registry.Emplace<RColor>(sceneEntity);
    registry.Emplace<RSprite>(sceneEntity, RSprite{background.get()});
    RSceneScroll& scroll = registry.Emplace<RSceneScroll>(sceneEntity);
    scroll.scrollX = static_cast<float>(feet.x - at.x);
    scroll.scrollY = static_cast<float>(feet.y - at.y);
    scroll.viewWidth = w;
    scroll.viewHeight = h;
    scroll.sceneWidth = 1280;
    scroll.sceneHeight = 720;
    return sceneEntity;
  }

  // The demo's first character on the first scene, in view, with the
  // generated outfit, made as the game control makes it.
  void MakeHero(TEntity sceneEntity, const TPelObjRef& scene, TPelObjRef& character, bool walks) {
    game.GetGame().SetLink(fid::GameCurrentScene, scene, false);
    character.SetBool(fid::CharacterActive, true, ENotifyMode::Never);
    character.SetInt(fid::CharacterTint, 0xFFFFFF, ENotifyMode::Never);
    character.SetFloat(fid::CharacterSize, 100.0f, ENotifyMode::Never);
    character.SetInt(fid::CharacterDirection, 0, ENotifyMode::Never);
    character.SetLink(fid::CharacterCurrentOutfit, GenerateOutfit(character, walks), false);
    GetRegistry().SetCurrentParent(static_cast<int32_t>(sceneEntity));
    hero = std::make_unique<THCharacter>(character, scene);
    GetRegistry().SetCurrentParent(-1);
    hero->ApplyCharacterData();
  }

  // One frame of the game control and its painting; the view read back.
  std::vector<uint8_t> PaintFrame(TEntity sceneEntity, int32_t ms) {
    hero->Update(ms);
    UpdateRunningAnimations(ms);
    UpdateScene(ms, TPoint(0, 0));
    backend->SetClearColor(0, 0, 0, 1);
    backend->Clear(false);
    RenderEntities(sceneEntity);
    return ReadBackBuffer();
  }

  TRecordingSceneSeams seams;
  TServicesScope storage{[](TServices& s) { AddStorageServices(s); }};
  TProcessWideScope<ERegistry> registryScope;
  TProcessWideScope<EPhysicsSystem> physics;
  TProcessWideScope<TRunningAnimationList> animations;
  TPellucineGame game;
  std::unique_ptr<TInstalledRenderer> renderer;
  std::unique_ptr<TPictureIO> background;
  std::unique_ptr<THCharacter> hero;
};

TEST_F(CharacterGL, TheHeroStandsOnTheDemosFirstSceneInTheAnimationOfItsDirection) {
  constexpr int w = TGLTestContext::kWidth, h = TGLTestContext::kHeight;
  ASSERT_TRUE(LoadDemo());
  TPelObjRef gameObject = game.GetGame();
  const TPelObjRef scene = gameObject.GetLinkedObject(fid::GameFirstScene);
  TPelObjRef character = gameObject.GetLinkedObject(fid::GameFirstCharacter);
  ASSERT_FALSE(scene.IsEmpty());
  ASSERT_FALSE(character.IsEmpty());
  const TPoint feet = *character.GetPoint(fid::CharacterPosition);
  ASSERT_EQ(feet, TPoint(640, 600));

  // The view's centre column holds the hero's feet 40 pixels down.
  const TEntity sceneEntity = ShowHarbour(feet, TPoint(w / 2, 40));
  ASSERT_TRUE(renderer->ok);
  MakeHero(sceneEntity, scene, character, false);

  std::vector<uint8_t> strip(size_t(w) * 4 * h * 3);
  // Directions near each of the four, so that the choice is the nearest.
  const int32_t directions[4] = {10, 80, 200, 250};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(directions[i]);
    character.SetInt(fid::CharacterDirection, directions[i], ENotifyMode::IfChanged);
    const std::vector<uint8_t> rgb = PaintFrame(sceneEntity, 16);
    const auto at = [&](int x, int y) { return &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]; };
    // The frame covers x 24..39 and y 16..39 of the view: its marker colour
    // inside, the harbour outside.
    for (const int y : {18, 28, 38}) {
      EXPECT_EQ(at(32, y)[0], kMarkers[i].r) << y;
      EXPECT_EQ(at(32, y)[1], kMarkers[i].g) << y;
      EXPECT_EQ(at(32, y)[2], kMarkers[i].b) << y;
    }
    const uint8_t* outside = at(10, 50);
    EXPECT_FALSE(outside[0] == kMarkers[i].r && outside[1] == kMarkers[i].g && outside[2] == kMarkers[i].b);
    for (int y = 0; y < h; ++y)
      std::copy_n(&rgb[size_t(y) * w * 3], w * 3, &strip[(size_t(y) * w * 4 + size_t(i) * w) * 3]);
  }
  reference_image::ExpectMatchesReference(
      strip, w * 4, h, 3, std::string(PEL_TEST_BINARY_DIR) + "/character_directions.png",
      std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/actions/character_directions.png",
      reference_image::RasterTolerance(strip.size()));
}

// The hero walks 32 pixels to the right across the harbour: standing (red)
// at the start, walking (cyan) half-way, standing again at the point.
TEST_F(CharacterGL, TheHeroWalksAcrossTheDemosFirstSceneToAPoint) {
  constexpr int w = TGLTestContext::kWidth, h = TGLTestContext::kHeight;
  ASSERT_TRUE(LoadDemo());
  TPelObjRef gameObject = game.GetGame();
  TPelObjRef scene = gameObject.GetLinkedObject(fid::GameFirstScene);
  TPelObjRef character = gameObject.GetLinkedObject(fid::GameFirstCharacter);
  ASSERT_FALSE(scene.IsEmpty());
  ASSERT_FALSE(character.IsEmpty());
  const TPoint feet = *character.GetPoint(fid::CharacterPosition);
  // The quay is walkable.
  TPelObjRef ways = game.CreateObject(eWaySystems, scene, fid::SceneWaySystems, false);
  ways.SetPointList(fid::WaySystemBorder, TPointList{{0, 500}, {1280, 500}, {1280, 720}, {0, 720}}, ENotifyMode::Never);
  scene.SetLink(fid::SceneCurrentWaySystem, ways, false);

  const TEntity sceneEntity = ShowHarbour(feet, TPoint(16, 40));
  ASSERT_TRUE(renderer->ok);
  MakeHero(sceneEntity, scene, character, true);
  TPelObjRef outfit = character.GetLinkedObject(fid::CharacterCurrentOutfit);
  outfit.SetInt(fid::OutfitCharacterSpeed, 100, ENotifyMode::Never);
  outfit.SetBool(fid::OutfitSlideWalkAnimation, true, ENotifyMode::Never);
  hero->PlaceOnScene(scene, feet, 0);

  auto colourAt = [&](const std::vector<uint8_t>& rgb, int x, int y) {
    const uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
    return TRgb{p[0], p[1], p[2]};
  };
  auto is = [](TRgb a, TRgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; };
  std::vector<std::vector<uint8_t>> views;
  views.push_back(PaintFrame(sceneEntity, 16));
  character.SetPoint(fid::CharacterDestination, TPoint(feet.x + 32, feet.y), ENotifyMode::IfChanged);
  ASSERT_EQ(hero->GetState(), eStateWalking);
  for (int i = 0; i < 10; ++i) PaintFrame(sceneEntity, 16);
  views.push_back(PaintFrame(sceneEntity, 16));  // 176 ms: 17 pixels on
  int32_t frames = 0;
  while (hero->GetState() == eStateWalking && frames++ < 100) PaintFrame(sceneEntity, 16);
  EXPECT_EQ(hero->GetPosition(), TPoint(feet.x + 32, feet.y));
  views.push_back(PaintFrame(sceneEntity, 16));

  // The frame covers x at-8..at+7, y 16..39 of the view.
  for (const int y : {18, 28, 38}) {
    SCOPED_TRACE(y);
    EXPECT_TRUE(is(colourAt(views[0], 16, y), kMarkers[0]));
    EXPECT_FALSE(is(colourAt(views[0], 48, y), kMarkers[0]));
    EXPECT_TRUE(is(colourAt(views[1], 33, y), kWalkMarkers[0]));
    EXPECT_FALSE(is(colourAt(views[1], 16, y), kMarkers[0]));
    EXPECT_TRUE(is(colourAt(views[2], 48, y), kMarkers[0]));
    // Where the hero stood the harbour shows again.
    EXPECT_FALSE(is(colourAt(views[2], 16, y), kMarkers[0]));
    EXPECT_FALSE(is(colourAt(views[2], 16, y), kWalkMarkers[0]));
  }
  std::vector<uint8_t> strip(size_t(w) * 3 * h * 3);
  for (size_t i = 0; i < views.size(); ++i)
    for (int y = 0; y < h; ++y)
      std::copy_n(&views[i][size_t(y) * w * 3], w * 3, &strip[(size_t(y) * w * 3 + i * w) * 3]);
  reference_image::ExpectMatchesReference(
      strip, w * 3, h, 3, std::string(PEL_TEST_BINARY_DIR) + "/character_walk.png",
      std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/actions/character_walk.png",
      reference_image::RasterTolerance(strip.size()));
}

}  // namespace
