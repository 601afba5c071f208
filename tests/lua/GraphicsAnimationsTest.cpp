// The scripts' running animations and characters: the current frame's
// path and size, instances a script starts and draws itself, skeleton time
// and attachments, and a character's text position.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "database/FieldIds.h"
#include "database/LinkText.h"
#include "database/TableIndex.h"
#include "game/CharacterList.h"
#include "game/GameControl.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/host/LuaStartHooks.h"
#include "lua/objects/ObjectUserdata.h"
#include "scene/text/TextSpeaker.h"
#include "tests/actions/CharacterTestSupport.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/lua/LuaTestSupport.h"
#include "tests/scene/AnimationTestSupport.h"
#include "tests/support/ReferenceImage.h"

namespace {

// A run-time character whose current frame covers `box`.
class TBoxCharacter final : public TShellCharacter {
 public:
  // The speaker is given the member, not the parameter, which has been moved from by then.
  TBoxCharacter(TPelObjRef character, TRect box) : mCharacter(std::move(character)), mSpeaker(mCharacter, box) {}
  const TPelObjRef& GetCharacterObject() const override { return mCharacter; }
  int32_t GetEntity() const override { return -1; }
  void Update(int32_t) override {}
  TTextSpeaker* GetSpeaker() override { return &mSpeaker; }

 private:
  // Only the character and the box carry information; the other answers are fixed, so a text
  // position that follows the box can have come from nowhere else.
  class TSpeaker final : public TTextSpeaker {
   public:
    TSpeaker(const TPelObjRef& character, TRect box) : mCharacter(character), mBox(box) {}
    const TPelObjRef& GetCharacterObject() const override { return mCharacter; }
    TEntity GetEntity() const override { return kNoEntity; }
    TPoint GetPosition() const override { return TPoint(); }
    TRect GetBoundingRect() const override { return mBox; }
    bool HasSkeletonAnimation() const override { return false; }
    void StopWalking() override {}
    void StartTalkAnimation(const std::vector<LipSyncKey>&, int32_t) override {}
    void StopTalkAnimation() override {}

   private:
    // Refers to the owning character's member, so the owner must stay at its address; the
    // character list holds it by pointer.
    const TPelObjRef& mCharacter;
    TRect mBox;
  };
  // Must stay declared before the speaker: members are initialised in this order, and the speaker
  // binds to this one.
  TPelObjRef mCharacter;
  TSpeaker mSpeaker;
};

// The world and the skeleton recorder come from the base class, so they exist before the Lua scope
// that is given the world's game and outlive it.
class GraphicsAnimationsTest : public ::testing::Test, public animation_test::TAnimationFixtureParts {
 protected:
  GraphicsAnimationsTest() {
    lua.StartWithGraphics();
    Global("door", world.door);
    Global("hero", world.hero);
  }
  // Setting the global pops the pushed userdata, so the stack is left as it was; several tests
  // check at their end that it is empty.
  void Global(const char* name, const TPelObjRef& object) {
    PushObjectUserdata(lua.L(), object);
    lua_setglobal(lua.L(), name);
  }
  // The object of the global `name`.
  TPelObjRef Object(const char* name) {
    lua_getglobal(lua.L(), name);
    // The reference is made while the value is still on the stack, where it cannot be collected.
    TPelObjRef object = TPelObjRef::FromPointer(ToObjectUserdata(lua.L(), -1));
    lua_pop(lua.L(), 1);
    return object;
  }
  std::string Run(const std::string& code) { return lua.Run(code); }
  std::string Out(const std::string& code) { return lua.Out(code); }

  lua_test::TLuaScope lua{&world.Game(), u"", u"", false};
};

TEST_F(GraphicsAnimationsTest, InstancesStartForwardsUnlessReverseIsExactlyOne) {
  Global("blink", MakeAnimation(u"Blink", 3, 0));
  // Instances are counted against this starting number, so any already running do not matter.
  const int32_t running = GetRunningAnimationCount();
  // The second argument is the reverse flag and the third the size. The 2 is neither 0 nor 1 and
  // still plays forwards; without a size it is 100.
  ASSERT_EQ(Run("forwards = graphics.instantiateAnimation(blink, 2, 50) backwards = "
                "graphics.instantiateAnimation(blink, 1) plain = graphics.instantiateAnimation(blink)"),
            "");
  EXPECT_EQ(GetRunningAnimationCount(), running + 3) << "every call starts an instance of its own";
  for (const auto& [name, opposite, size] :
       {std::tuple{"forwards", false, 50.0f}, std::tuple{"backwards", true, 100.0f},
        std::tuple{"plain", false, 100.0f}}) {
    SCOPED_TRACE(name);
    const TPelObjRef active = Object(name);
    // What comes back is a row of the active animations, not the animation that was passed in. The
    // reads below only make sense for such a row, so the test stops here otherwise.
    ASSERT_EQ(active.GetIdLink().tableIndex, eActiveAnimations);
    EXPECT_EQ(active.GetBool(fid::PlayOppositeDirection), opposite);
    EXPECT_EQ(active.GetFloat(fid::AnimationSize), size);
    EXPECT_NE(FindRunningAnimationByActiveObject(active), nullptr);
  }

  // No frames, no Animation, no object: nothing, and one error line each.
  Global("empty", MakeAnimation(u"Empty", 0, 1));
  TLogCapture log(0);
  // Counting with select tells "no value" from a returned nil, which would count as 1.
  EXPECT_EQ(Out("out = select('#', graphics.instantiateAnimation(empty)) .. select('#', "
                "graphics.instantiateAnimation(door)) .. select('#', graphics.instantiateAnimation(emptyObject))"),
            "000");
  EXPECT_TRUE(log.Contains("Can't start animation " + LinkToTextUtf8(Object("empty").GetIdLink()))) << log.Text();
  EXPECT_TRUE(log.Contains("Can't start animation " + LinkToTextUtf8(world.door.GetIdLink()))) << log.Text();
  // The refused calls have left no half-started instance behind.
  EXPECT_EQ(GetRunningAnimationCount(), running + 3);
  // A value that is no object at all is an argument error and raises, unlike the objects above
  // that merely cannot be started.
  EXPECT_NE(Run("graphics.instantiateAnimation(5)").find("'PellucineObject' expected"), std::string::npos);
  EXPECT_EQ(lua_gettop(lua.L()), 0);
}

TEST_F(GraphicsAnimationsTest, TheCurrentFrameByActiveAnimationOrAnimation) {
  TPelObjRef blink = MakeAnimation(u"Blink", 3, 0);
  Global("blink", blink);
  ASSERT_EQ(Run("a = graphics.instantiateAnimation(blink)"), "");
  // The path can be asked for by the running instance or by the animation it was started from;
  // both lead to the same frame.
  EXPECT_EQ(Out("out = graphics.getCurrentSpritePath(a) .. ' ' .. graphics.getCurrentSprite(a) .. ' ' .. "
                "graphics.getCurrentSpritePath(blink)"),
            "pelpath:frames/f0.png pelpath:frames/f0.png pelpath:frames/f0.png");
  // The size is the loaded picture's: a frame whose file is missing has
  // none. Without a renderer nothing is uploaded, so there is no opaque part
  // to tell.
  EXPECT_EQ(Out("local s = graphics.getAnimationSize(a) out = s.x .. 'x' .. s.y .. ' ' .. "
                "select('#', graphics.getAnimationInnerSize(a))"),
            "0x0 0");
  TTestTempDir dir;
  // 12 × 8 pixels of 4 channels make 384 bytes. The 12 and 8 differ from the 10 and 10 given to
  // FramePictures below, so the size can only come from the file.
  std::vector<uint8_t> pixels(12 * 8 * 4, 200);
  ASSERT_TRUE(reference_image::WritePng(dir / "f.png", pixels, 12, 8, 4));
  TSpriteList frames = FramePictures(1, 10, 10);
  frames[0].SetPath(TCompactString((dir / "f.png").c_str()));
  blink.SetSpriteList(fid::AnimationSprites, frames, ENotifyMode::Never);
  // A new instance is started after the frames were replaced, and the global now stands for that
  // one.
  ASSERT_EQ(Run("a = graphics.instantiateAnimation(blink)"), "");
  EXPECT_EQ(Out("local s = graphics.getAnimationSize(a) out = s.x .. 'x' .. s.y .. ' ' .. "
                "select('#', graphics.getAnimationInnerSize(a))"),
            "12x8 0");
  // Objects that stand for no running animation give nothing.
  EXPECT_EQ(
      Out("out = select('#', graphics.getCurrentSpritePath(door)) .. select('#', graphics.getAnimationSize(door)) "
          ".. select('#', graphics.getAnimationInnerSize(hero)) .. select('#', graphics.getCurrentSprite(hero))"),
      "0000");
  // Any object but a character is its own current animation.
  EXPECT_EQ(Out("out = tostring(rawequal(graphics.getCurrentAnimation(door), door)) .. ' ' .. "
                "tostring(rawequal(graphics.getCurrentAnimation(a), a)) .. ' ' .. "
                "select('#', graphics.getCurrentAnimation(hero))"),
            "true true 0");
}

TEST_F(GraphicsAnimationsTest, DrawingSkeletonTimeAndAttachments) {
  Global("ghost", MakeSkeletonAnimation(u"Float"));
  // 0.2509 s is 250.9 ms, cut to 250 ms, so the skeleton is posed at 0.25 s; rounding would have
  // given 0.251.
  ASSERT_EQ(Run("g = graphics.instantiateAnimation(ghost) graphics.setSpineTime(g, 0.2509) graphics.drawAnimation(g)"),
            "");
  EXPECT_EQ(skeleton.draws, 1);
  EXPECT_FLOAT_EQ(skeleton.time, 0.25f) << "seconds x 1000, truncated to whole milliseconds";
  // Both calls pass without an error, but the second names the Animation instead of its running
  // instance and attaches nothing.
  EXPECT_EQ(Run("graphics.setSpineSlot(g, 'hand', 'sword') graphics.setSpineSlot(ghost, 'hand', 'axe')"), "");
  EXPECT_EQ(skeleton.attachments, std::vector<std::string>{"hand=sword"}) << "only by its ActiveAnimation";

  // A sprite animation keeps its own timing.
  Global("blink", MakeAnimation(u"Blink", 3, 0));
  // The 5 seconds would show as an elapsed time other than 0 if they reached the sprite animation.
  ASSERT_EQ(Run("b = graphics.instantiateAnimation(blink) graphics.setSpineTime(b, 5)"), "");
  EXPECT_EQ(FindRunningAnimationByActiveObject(Object("b"))->GetElapsed(), 0);

  TLogCapture log(0);
  // Drawing needs the running instance too: given the Animation, it logs an error and the draw
  // count stays at 1. None of these calls raises.
  EXPECT_EQ(Run("graphics.drawAnimation(ghost, 0.5) graphics.setSpineTime(door, 1) graphics.setSpineSlot(door, 'a', "
                "'b')"),
            "");
  EXPECT_EQ(skeleton.draws, 1);
  EXPECT_TRUE(
      log.Contains("graphics_drawAnimation: Animation " + LinkToTextUtf8(Object("ghost").GetIdLink()) + " not found"))
      << log.Text();
  // A missing argument does raise, in contrast to an object of the wrong kind.
  EXPECT_NE(Run("graphics.setSpineSlot(g, 'hand')").find("string expected"), std::string::npos);
  EXPECT_NE(Run("graphics.setSpineTime(g)").find("number expected"), std::string::npos);
  EXPECT_EQ(lua_gettop(lua.L()), 0);
}

TEST_F(GraphicsAnimationsTest, ACharactersTextGoesAboveTheMiddleOfItsFrame) {
  THGameControl control;
  // The middle is 10 + 31 / 2 = 10 + 15 = 25 in whole numbers, and the top edge is 20. The odd
  // width shows that the half is cut off.
  control.GetCharacterList().Add(std::make_unique<TBoxCharacter>(world.hero, TRect(10, 20, 31, 40)));
  EXPECT_EQ(Out("local p = graphics.getCharacterTextPosition(hero) out = p.x .. ',' .. p.y"), "25,20");
  Global("sailor", world.sailor);
  // The sailor is a character of the world but was never added to the list, so there is no frame
  // to place a text above.
  EXPECT_EQ(
      Out("out = select('#', graphics.getCharacterTextPosition(door)) .. "
          "select('#', graphics.getCharacterTextPosition(sailor)) .. select('#', graphics.getCurrentAnimation(hero))"),
      "000")
      << "no frame for an object, nor for a character without its run-time one; a fake shows no animation";
}

// The character runtime's own character: its current animation is the
// standing one of its direction, and its text goes above its frame.
class GraphicsCharacterTest : public TCharacterTest {
 protected:
  GraphicsCharacterTest() {
    lua.StartWithGraphics();
    PushObjectUserdata(lua.L(), world.hero);
    lua_setglobal(lua.L(), "hero");
  }
  lua_test::TLuaScope lua{&world.Game(), u"", u"", false};
};

TEST_F(GraphicsCharacterTest, TheCurrentAnimationAndTextPositionOfAShownCharacter) {
  // Set before the hero is made, so that the standing animation is chosen for this direction.
  world.hero.SetInt(fid::CharacterDirection, 180, ENotifyMode::Never);
  THGameControl control;
  std::unique_ptr<THCharacter> owned = MakeHero();
  // Taken before ownership moves to the list: moving the pointer leaves the character where it is,
  // so the reference stays good while the list keeps it.
  THCharacter& hero = *owned;
  control.GetCharacterList().Add(std::move(owned));
  ASSERT_NE(hero.GetCurrentAnimation(), nullptr);
  // Called through the C API so that the returned object can be compared with the runtime's own.
  // The call replaces the function and its argument with one result, which lies on top of the
  // graphics table: two values to pop.
  lua_getglobal(lua.L(), "graphics");
  lua_getfield(lua.L(), -1, "getCurrentAnimation");
  PushObjectUserdata(lua.L(), world.hero);
  ASSERT_EQ(lua_pcall(lua.L(), 1, 1, 0), LUA_OK);
  EXPECT_TRUE(TPelObjRef::FromPointer(ToObjectUserdata(lua.L(), -1)) == hero.GetCurrentAnimation()->GetActiveObject());
  lua_pop(lua.L(), 2);
  // A character is accepted here because it shows an animation; the same call gave nothing for the
  // hero of the other fixture, which had no runtime character.
  EXPECT_EQ(lua.Out("out = graphics.getCurrentSpritePath(hero)"), "pelpath:frames/f0.png");
  // The frames' files are not there: the box is where the character stands.
  const TRect box = hero.GetBoundingRect();
  // The expected text repeats the rule of the fixed box above, left edge plus half the width and
  // the top edge, on whatever box the runtime reports.
  EXPECT_EQ(lua.Out("local p = graphics.getCharacterTextPosition(hero) out = p.x .. ',' .. p.y"),
            std::to_string(box.x + box.width / 2) + "," + std::to_string(box.y));
}

}  // namespace
