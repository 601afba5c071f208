/*
 * Runs the Lua commands that start and stop actions and animations, and checks their effect in the
 * lists of running ones. Each test puts a game object into a Lua global, runs a chunk that leaves
 * its answer in the global `out`, and compares that answer with the run found on the C++ side. The
 * script state lives as long as the fixture, so `out` carries over from one chunk to the next and
 * a later chunk can stop what an earlier one started.
 */
#include "commands/cmds/ActionCommands.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include "actions/runtime/RunningActions.h"
#include "database/FieldIds.h"
#include "database/TableIndex.h"
#include "lua/LuaHostServices.h"
#include "scene/services/LuaHostService.h"
#include "lua/objects/ObjectUserdata.h"
#include "scene/animation/Animation.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/registry/Registry.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/support/TestWorld.h"

namespace {

class ActionCommandsTest : public ::testing::Test {
 protected:
  // The object value a chunk left in the global `out`.
  TPelObjRef Out(const std::string& code) {
    EXPECT_EQ(scripts.Run(code), "");
    lua_getglobal(scripts.L(), "out");
    const TPelObjRef object = CheckObjectArg(scripts.L(), -1, false);
    // The object is read before the stack is emptied; clearing it keeps values from piling up over
    // several calls.
    lua_settop(scripts.L(), 0);
    return object;
  }

  // Text form of an object's link, which the commands take in place of an object value: table 3
  // and id 12 give "(3,12)".
  static std::string Link(const TPelObjRef& object) {
    const TLink link = object.GetIdLink();
    return "(" + std::to_string(link.tableIndex) + "," + std::to_string(link.objectId) + ")";
  }

  TServicesScope services{[](TServices& s) { AddLuaHostServices(s); }};
  TTestWorld world;
  TProcessWideScope<ERegistry> registry;
  TProcessWideScope<TRunningAnimationList> animations;
  TProcessWideScope<TRunningActions> actions;
  // Declared last, so the script state is destroyed before the world and the run lists it works
  // on.
  commands_test::TScriptScope scripts{&world.Game()};
};

TEST_F(ActionCommandsTest, StopActionStopsTheRunStartActionAnswered) {
  LuaHost().SetGlobalObject("doorAction", world.doorAction);
  const TPelObjRef active = Out("out = startAction(doorAction)");
  ASSERT_FALSE(active.IsEmpty());
  // The answer is an object of the active actions table, a different one from the Action that was
  // started.
  ASSERT_EQ(active.GetIdLink().tableIndex, eActiveActions);
  const TGAction* run = RunningActions().FindFirstUnfinished(world.doorAction);
  ASSERT_NE(run, nullptr);
  EXPECT_EQ(run->GetActiveAction(), active);
  // The second start finds the run that goes.
  EXPECT_EQ(Out("out = startAction('" + Link(world.doorAction) + "')"), active);

  // The Action data object is no run: nothing stops.
  ASSERT_EQ(scripts.Run("stopAction(doorAction)"), "");
  EXPECT_NE(RunningActions().FindFirstUnfinished(world.doorAction), nullptr);
  // `out` still holds the run from the second start, as the chunk before this one did not assign
  // it.
  ASSERT_EQ(scripts.Run("stopAction(out)"), "");
  EXPECT_EQ(RunningActions().FindFirstUnfinished(world.doorAction), nullptr);
  // The empty object starts and stops nothing.
  EXPECT_TRUE(Out("out = startAction(emptyObject) stopAction(emptyObject)").IsEmpty());
}

TEST_F(ActionCommandsTest, ASecondStartOfARunningAnimationAnswersTheRunningOne) {
  TPelObjRef animation = world.Game().CreateObject(eAnimations, world.door, fid::ObjectAnimations, false);
  animation.SetName(u"Open");
  LuaHost().SetGlobalObject("open", animation);
  animation.SetSpriteList(fid::AnimationSprites, FramePictures(4, 10, 10), ENotifyMode::Never);
  animation.SetInt(fid::AnimationNumberOfLoops, 0, ENotifyMode::Never);

  const TPelObjRef first = Out("out = startAnimation(open)");
  ASSERT_FALSE(first.IsEmpty());
  const TGAnimation* running = FindRunningAnimation(animation);
  ASSERT_NE(running, nullptr);
  EXPECT_EQ(running->GetActiveObject(), first);
  EXPECT_EQ(Out("out = startAnimation('" + Link(animation) + "', true)"),
            first);
  // The same C++ run as before, so the second start neither replaced nor restarted it with a new
  // one.
  EXPECT_EQ(FindRunningAnimation(animation), running);

  // Unlike stopAction above, this takes the animation's data object itself and stops its run.
  ASSERT_EQ(scripts.Run("stopAnimation(open)"), "");
  EXPECT_FALSE(IsRunningAnimationActive(animation));
  EXPECT_TRUE(Out("out = startAnimation(emptyObject) stopAnimation(emptyObject)").IsEmpty());
}

}  // namespace
