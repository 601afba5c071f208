// The demo game's hero, given an outfit of four standing animations (one
// marker colour a direction, generated PNG frames), stands on the demo's
// first scene and is drawn by the passes on the OpenGL back end under Xvfb
// in the standing animation of its direction. The four views side by side
// are kept as a reference.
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
  static std::string WriteFrame(int index) {
    std::vector<uint8_t> pixels;
    for (int i = 0; i < kFrameWidth * kFrameHeight; ++i)
      pixels.insert(pixels.end(), {kMarkers[index].r, kMarkers[index].g, kMarkers[index].b});
    const std::string path = Folder() + "/stand" + std::to_string(index) + ".png";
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

  // A new outfit of the character with one standing animation a direction,
  // each a frame whose feet stand at the animation's position.
  TPelObjRef GenerateOutfit(const TPelObjRef& character) {
    TPelObjRef outfit = game.CreateObject(eOutfits, character, fid::CharacterOutfits, false);
    outfit.SetName(u"Generated");
    for (int32_t list : {fid::OutfitWalkAnimations, fid::OutfitStandingAnimations, fid::OutfitTalkAnimations,
                         fid::OutfitTurnAnimations})
      outfit.SetLinks(list, TPellucineObjectList(), false);
    for (int i = 0; i < 4; ++i) {
      TPelObjRef stand = game.CreateObject(eAnimations, outfit, fid::OutfitStandingAnimations, false);
      stand.SetName(u"stand " + FromUtf8(std::to_string(i * 90)));
      stand.SetInt(fid::AnimationDirection, i * 90, ENotifyMode::Never);
      TSprite frame;
      frame.SetPath(TCompactString(WriteFrame(i).c_str()));
      frame.SetSize(kFrameWidth, kFrameHeight);
      stand.SetSpriteList(fid::AnimationSprites, TSpriteList{frame}, ENotifyMode::Never);
      stand.SetPoint(fid::AnimationCenter, TPoint(kFrameWidth / 2, kFrameHeight), ENotifyMode::Never);
    }
    return outfit;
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

  renderer = std::make_unique<TInstalledRenderer>(TSize(w, h), true);
  ASSERT_TRUE(renderer->ok);
  backend->BindBackBuffer();
  (*renderer)->SetProjection(0, 0);
  InstallSceneSystems();
  ERegistry& registry = GetRegistry();

  // The scene's entity with its background, scrolled so that the view's
  // centre column holds the hero's feet 40 pixels down.
  background = std::make_unique<TPictureIO>();
  background->SetPath(TCompactString((std::string(PEL_TEST_SOURCE_DIR) + "/demo/gfx/harbour.png").c_str()));
  ASSERT_TRUE(background->EnsureLoaded(0));
  const TEntity sceneEntity = registry.CreateEntity();
  registry.Emplace<ERenderable>(sceneEntity);
  registry.Emplace<EActive>(sceneEntity);
  registry.Emplace<RTransform>(sceneEntity);
  registry.Emplace<RColor>(sceneEntity);
  registry.Emplace<RSprite>(sceneEntity, RSprite{background.get()});
  RSceneScroll& scroll = registry.Emplace<RSceneScroll>(sceneEntity);
  scroll.scrollX = static_cast<float>(feet.x - w / 2);
  scroll.scrollY = static_cast<float>(feet.y - 40);
  scroll.viewWidth = w;
  scroll.viewHeight = h;
  scroll.sceneWidth = 1280;
  scroll.sceneHeight = 720;

  gameObject.SetLink(fid::GameCurrentScene, scene, false);
  character.SetBool(fid::CharacterActive, true, ENotifyMode::Never);
  character.SetInt(fid::CharacterTint, 0xFFFFFF, ENotifyMode::Never);
  character.SetFloat(fid::CharacterSize, 100.0f, ENotifyMode::Never);
  character.SetInt(fid::CharacterDirection, 0, ENotifyMode::Never);
  character.SetLink(fid::CharacterCurrentOutfit, GenerateOutfit(character), false);
  registry.SetCurrentParent(static_cast<int32_t>(sceneEntity));
  hero = std::make_unique<THCharacter>(character, scene);
  registry.SetCurrentParent(-1);
  hero->ApplyCharacterData();

  std::vector<uint8_t> strip(size_t(w) * 4 * h * 3);
  // Directions near each of the four, so that the choice is the nearest.
  const int32_t directions[4] = {10, 80, 200, 250};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(directions[i]);
    character.SetInt(fid::CharacterDirection, directions[i], ENotifyMode::IfChanged);
    hero->Update(16);
    UpdateRunningAnimations(16);
    UpdateScene(16, TPoint(0, 0));
    backend->SetClearColor(0, 0, 0, 1);
    backend->Clear(false);
    RenderEntities(sceneEntity);
    const std::vector<uint8_t> rgb = ReadBackBuffer();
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

}  // namespace
