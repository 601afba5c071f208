// A scene twice as wide as the view, painted by the game control on the
// OpenGL back end under Xvfb (llvmpipe): the hero walks to the scene's right
// edge, the view follows him once he leaves the dead zone, and the painted
// frame shows the right half of the scene with the hero on it; a click on
// the scrolled view sends him to the scene point under the mouse. The game
// is set up here by hand, as the player's set-up would.
#include <filesystem>
#include <string>
#include <vector>

#include "actions/character/Character.h"
#include "game/GameInput.h"
#include "game/MainLoopState.h"
#include "foundation/Sprite.h"
#include "scene/registry/Components.h"
#include "scene/registry/Registry.h"
#include "tests/game/GameControlGLTestSupport.h"
#include "tests/support/ReferenceImage.h"

namespace {

constexpr int kFrameWidth = 8;
constexpr int kFrameHeight = 16;

class GameControlScrollGL : public TGameControlGLTest {
 protected:
  static std::string Folder() {
    const std::filesystem::path folder = std::filesystem::path(PEL_TEST_BINARY_DIR) / "scroll_gl";
    std::filesystem::create_directories(folder);
    return folder.string() + "/";
  }
  // A picture of `width` x `height` whose pixel (x, y) is colour(x, y).
  template <typename F>
  static TSprite Picture(const std::string& name, int width, int height, F colour) {
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint32_t c = colour(x, y);
        pixels.insert(pixels.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
      }
    const std::string path = Folder() + name;
    EXPECT_TRUE(reference_image::WritePng(path, pixels, width, height, 3));
    TSprite sprite;
    sprite.SetPath(TCompactString(path.c_str()));
    sprite.SetSize(width, height);
    return sprite;
  }
  // An animation of one green frame whose feet stand at its position.
  TPelObjRef FrameAnimation(TPelObjRef& outfit, int32_t list, int32_t direction) {
    TPelObjRef animation = control->GetGame()->CreateObject(eAnimations, outfit, list, false);
    animation.SetInt(fid::AnimationDirection, direction, ENotifyMode::Never);
    animation.SetSpriteList(fid::AnimationSprites,
                            {Picture("hero.png", kFrameWidth, kFrameHeight, [](int, int) { return 0x00FF00u; })},
                            ENotifyMode::Never);
    animation.SetPoint(fid::AnimationCenter, TPoint(kFrameWidth / 2, kFrameHeight), ENotifyMode::Never);
    return animation;
  }
  // The red of the background tells its scene column: twice the column.
  int SceneColumn(const std::vector<uint8_t>& rgb, int x, int y) const { return At(rgb, x, y)[0] / 2; }
  // A frame of the game: the per-frame update and the paint.
  void Frame(uint32_t dt) {
    clock.now += dt;
    control->MainLoop();
    control->Paint();
  }

  TProcessWideScope<TEdgeScrollVelocity> velocity;
};

TEST_F(GameControlScrollGL, TheViewFollowsTheHeroToTheRightEdgeAndClicksLandUnderTheMouse) {
  ASSERT_TRUE(StartGame());
  control->AttachToGameObject();
  TPelObjRef game = control->GetGameObject();
  game.SetBool(fid::GameScrollCenterCharacter, true, ENotifyMode::Never);
  game.SetInt(fid::GameHorizontalScrollDistance, 8, ENotifyMode::Never);
  game.SetBool(fid::GameSmoothScrolling, false, ENotifyMode::Never);
  game.SetInt(fid::GameScrollSpeed, 100, ENotifyMode::Always);  // 96 px a second
  game.SetInt(fid::GameLeftClickBehaviour, kSendCharacterToCursor, ENotifyMode::Never);

  // The street: 128 x 64, its red twice the column, a blue band below.
  TPelObjRef street = control->GetGame()->CreateObject(eScenes, TPelObjRef(), -1, false);
  street.SetSprite(fid::SceneSprite,
                   Picture("street.png", 2 * kSize, kSize,
                           [](int x, int y) { return uint32_t(2 * x) << 16 | (y >= 48 ? 0xC0u : 0x20u); }),
                   ENotifyMode::Never);
  street.SetInt(fid::SceneBrightness, 100, ENotifyMode::Never);
  TPelObjRef ways = control->GetGame()->CreateObject(eWaySystems, street, fid::SceneWaySystems, false);
  ways.SetPointList(fid::WaySystemBorder, TPointList{{0, 40}, {2 * kSize, 40}, {2 * kSize, kSize}, {0, kSize}},
                    ENotifyMode::Never);
  street.SetLink(fid::SceneCurrentWaySystem, ways, false);

  // The hero, green, standing at (20, 56) of the street.
  TPelObjRef character = control->GetGame()->CreateObject(eCharacters, TPelObjRef(), -1, false);
  character.SetBool(fid::CharacterActive, true, ENotifyMode::Never);
  character.SetInt(fid::CharacterTint, 0xFFFFFF, ENotifyMode::Never);
  character.SetFloat(fid::CharacterSize, 100.0f, ENotifyMode::Never);
  character.SetLink(fid::CharacterScene, street, false);
  character.SetPoint(fid::CharacterPosition, TPoint(20, 56), ENotifyMode::Never);
  character.SetPoint(fid::CharacterDestination, TPoint(20, 56), ENotifyMode::Never);
  TPelObjRef outfit = control->GetGame()->CreateObject(eOutfits, character, fid::CharacterOutfits, false);
  outfit.SetInt(fid::OutfitCharacterSpeed, 100, ENotifyMode::Never);
  outfit.SetBool(fid::OutfitSlideWalkAnimation, true, ENotifyMode::Never);
  for (int i = 0; i < 4; ++i) {
    FrameAnimation(outfit, fid::OutfitStandingAnimations, i * 90);
    FrameAnimation(outfit, fid::OutfitWalkAnimations, i * 90);
  }
  character.SetLink(fid::CharacterCurrentOutfit, outfit, false);
  auto made = std::make_unique<THCharacter>(character, street);
  THCharacter* hero = made.get();
  hero->ApplyCharacterData();
  hero->OnWaySystemChanged(ways, false);
  control->GetCharacterList().Add(std::move(made));
  control->GetCharacterList().SetCurrent(hero);
  control->GetCharacterList().SetScroll(hero);
  game.SetLink(fid::GameCurrentCharacter, character, false);
  game.SetLink(fid::GameScrollCharacter, character, false);

  control->GetSceneControl().ChangeScene(street, false, false);
  control->GetMousePosition() = TPoint(kSize / 2, kSize / 2);
  Frame(0);
  Frame(16);
  ASSERT_FALSE(frames.empty());
  const std::vector<uint8_t> before = frames.back();
  EXPECT_EQ(SceneColumn(before, 10, 10), 10) << "the view at the scene's left";
  EXPECT_GT(At(before, 20, 50)[1], 240) << "the hero at x 20";

  // He walks to the right edge; the view follows once he nears its edge.
  character.SetPoint(fid::CharacterDestination, TPoint(2 * kSize - 8, 56), ENotifyMode::IfChanged);
  for (int i = 0; i < 200 && (hero->IsBusy() || control->GetScroll().GetScrollX() != kSize); ++i) Frame(16);
  for (int i = 0; i < 40; ++i) Frame(16);  // the view comes to rest
  EXPECT_EQ(hero->GetPosition(), TPoint(2 * kSize - 8, 56));
  const RSceneScroll& view =
      GetRegistry().Get<RSceneScroll>(static_cast<TEntity>(control->GetCurrentScene()->GetEntity()));
  EXPECT_EQ(view.scrollX, static_cast<float>(kSize)) << "the view at the scene's right end";
  EXPECT_EQ(*game.GetPoint(fid::GameScrollPosition), TPoint(kSize, 0));
  const std::vector<uint8_t> after = frames.back();
  EXPECT_NE(before, after);
  EXPECT_EQ(SceneColumn(after, 10, 10), kSize + 10) << "the background moved by the scroll";
  EXPECT_GT(At(after, kSize - 8, 50)[1], 240) << "the hero drawn where he stands in the view";
  EXPECT_LT(At(after, 20, 50)[1], 16);

  std::vector<uint8_t> strip(size_t(kSize) * 2 * kSize * 3);
  for (int y = 0; y < kSize; ++y) {
    std::copy_n(&before[size_t(y) * kSize * 3], kSize * 3, &strip[size_t(y) * kSize * 2 * 3]);
    std::copy_n(&after[size_t(y) * kSize * 3], kSize * 3, &strip[(size_t(y) * kSize * 2 + kSize) * 3]);
  }
  reference_image::ExpectMatchesReference(strip, kSize * 2, kSize, 3, Folder() + "follow.png",
                                          std::string(PEL_TEST_SOURCE_DIR) + "/tests/fixtures/game/scroll_follow.png",
                                          reference_image::RasterTolerance(strip.size()));

  // A click at (20, 56) of the scrolled view sends him to (84, 56) of the
  // street.
  control->MouseMoveHandler(kMouseMove, TPoint(20, 56));
  control->MouseMoveHandler(kMouseLeftUp, TPoint(20, 56));
  EXPECT_EQ(*character.GetPoint(fid::CharacterDestination), TPoint(kSize + 20, 56));
}

}  // namespace
