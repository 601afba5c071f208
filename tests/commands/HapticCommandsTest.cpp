// The haptic commands over the game-controller manager with a fake haptic
// layer under SDL's virtual game controllers (which have no force feedback
// of their own): the ids, the SDL records the scripts' values make, the
// rumble magnitudes and the messages.
#include "commands/cmds/HapticCommands.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/GameController.h"
#include "game/Haptics.h"
#include "game/services/ScriptShellService.h"
#include "lua/LuaHostServices.h"
#include "tests/commands/CommandTestSupport.h"
#include "tests/foundation/LogCapture.h"
#include "tests/foundation/ServicesScope.h"
#include "tests/support/TestWorld.h"

namespace {

// Every joystick has a haptic device supporting every effect; created
// records are kept, runs and rumble updates logged per device.
class TFakeHaptics final : public THapticDevices {
 public:
  bool JoystickIsHaptic(SDL_Joystick*) override { return true; }
  // The address of a cell serves as the handle; it is not read through, only turned back into a
  // number by Name. The count wraps after four, so a fifth device would share the name h0.
  SDL_Haptic* OpenFromJoystick(SDL_Joystick*) override { return reinterpret_cast<SDL_Haptic*>(&cells[opened++ % 4]); }
  void Close(SDL_Haptic*) override {}
  int NumEffects(SDL_Haptic*) override { return 16; }
  // All bits are set, so a test for any effect or feature bit succeeds.
  unsigned int Query(SDL_Haptic*) override { return ~0u; }
  int NumAxes(SDL_Haptic*) override { return 2; }
  int NewEffect(SDL_Haptic*, SDL_HapticEffect* effect) override {
    // Keeps a copy, so a test can read the record after the command has returned.
    created.push_back(*effect);
    return nextEffect++;
  }
  int UpdateEffect(SDL_Haptic* haptic, int, SDL_HapticEffect* data) override {
    // SDL_HapticEffect is a union, and this reads it as a left-right record. That fits the rumble
    // updates the tests expect here; the line holds the length, then the large and the small
    // magnitude.
    calls.push_back("Update " + Name(haptic) + " " + std::to_string(data->leftright.length) + " " +
                    std::to_string(data->leftright.large_magnitude) + " " +
                    std::to_string(data->leftright.small_magnitude));
    return 0;
  }
  int RunEffect(SDL_Haptic* haptic, int effect, Uint32) override {
    // The number of iterations is left out of the log.
    calls.push_back("Run " + Name(haptic) + " " + std::to_string(effect));
    return 0;
  }
  int StopEffect(SDL_Haptic* haptic, int effect) override {
    calls.push_back("Stop " + Name(haptic) + " " + std::to_string(effect));
    return 0;
  }
  int StopAll(SDL_Haptic* haptic) override {
    calls.push_back("StopAll " + Name(haptic));
    return 0;
  }
  std::vector<SDL_HapticEffect> created;
  std::vector<std::string> calls;
  // Numbers run on over all devices. Opening two controllers uses 100 and 101 for their rumble
  // effects, so the first effect a script makes gets 102 on h0 and 103 on h1.
  int nextEffect = 100;

 private:
  // The distance from the start of cells is the index: the handle &cells[1] gives "h1".
  std::string Name(SDL_Haptic* haptic) const {
    return "h" + std::to_string(reinterpret_cast<const int*>(haptic) - cells);
  }
  int cells[4] = {};
  int opened = 0;
};

class TControllerShell final : public TScriptShellService {
 public:
  // Null stands for a player without a game control, which the first test sets on purpose.
  TGameController* GetGameController() override { return manager; }
  TGameController* manager = nullptr;
};

class HapticCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The result is kept, so that TearDown quits SDL only after a successful start.
    ok = SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC) == 0;
    ASSERT_TRUE(ok) << SDL_GetError();
    shell.manager = &manager;
  }
  void TearDown() override {
    for (int device : devices) SDL_JoystickDetachVirtual(device);
    if (ok) SDL_Quit();
  }
  // Two virtual controllers with their (fake) haptic devices; the rumble
  // effects they get on opening are forgotten.
  void AttachTwoControllers() {
    for (int i = 0; i < 2; ++i) {
      // Six axes, fifteen buttons and no hat. The result is a device index, or negative on
      // failure.
      const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
      ASSERT_GE(device, 0) << SDL_GetError();
      devices.push_back(device);
      ASSERT_GE(manager.AddController(device), 0);
    }
    // Only the records are dropped. nextEffect keeps its value and so does the log, so a test that
    // compares calls as a whole clears them itself.
    haptics.created.clear();
  }
  std::string Out(const std::string& expression) { return scripts.Out("out = tostring(" + expression + ")"); }

  bool ok = false;
  std::vector<int> devices;
  TFakeHaptics haptics;
  // Declared after haptics, which it works on, so the fake layer is built first and destroyed
  // last.
  TGameController manager{haptics};
  TControllerShell shell;
  TServicesScope services{[this](TServices& s) {
    s.scriptShell = &shell;
    AddLuaHostServices(s);
  }};
  TTestWorld world;
  commands_test::TScriptScope scripts{&world.Game()};
};

TEST_F(HapticCommandsTest, WithoutAControllerNothingIsMade) {
  const char* calls[] = {
      "createHapticEffectConstant('constant', 1000, 0, 20000, -1, -1, -1, -1, 'none')",
      "createHapticEffectPeriodic('sine', 1000, 0, 100, 20000, 0, 0, -1, -1, -1, -1, 'polar', 9000)",
      "createHapticEffectRamp('ramp', 1000, 0, 0, 30000, -1, -1, -1, -1, 'none')",
      "createHapticEffectLeftRight('leftright', 500, 30000, 10000)",
      "createHapticEffectCondition('spring', 1000, 0, 1, 1, 1, 1, 0, 0)",
  };
  // A create command answers -1 when there is no device to make the effect on; it raises no error.
  for (const char* call : calls) EXPECT_EQ(Out(call), "-1") << call;
  EXPECT_EQ(Out("startHapticEffect(1)"), "false");
  EXPECT_EQ(Out("startHapticEffect(-1)"), "false");
  EXPECT_EQ(Out("startHapticRumble(50, 50, 100)"), "false");
  EXPECT_EQ(Out("stopHapticRumble()"), "false");
  // Stopping everything is also false when there is no device to stop.
  EXPECT_EQ(Out("stopHapticEffect(-1)"), "false");
  // Nor without a game control at all.
  shell.manager = nullptr;
  EXPECT_EQ(Out(calls[0]), "-1");
  EXPECT_EQ(Out("stopHapticEffect(-1)"), "false");
}

TEST_F(HapticCommandsTest, IdsCountTheDevicesAndEachDeviceRunsItsOwnEffect) {
  AttachTwoControllers();
  // An id stands for one effect on each device, and the next id moves on by the number of devices.
  // With two controllers the first call makes the SDL effects 102 and 103 under id 1, the second
  // 104 and 105 under id 3.
  EXPECT_EQ(Out("createHapticEffectConstant('constant', 1000, 0, 20000, -1, -1, -1, -1, 'none')"), "1");
  EXPECT_EQ(Out("createHapticEffectConstant('constant', 1000, 0, 20000, -1, -1, -1, -1, 'none')"), "3");
  // Drops what opening the controllers may have logged, so the comparison below sees the script's
  // calls only.
  haptics.calls.clear();
  EXPECT_EQ(Out("startHapticEffect(3)"), "true");
  EXPECT_EQ(Out("stopHapticEffect(1)"), "true");
  EXPECT_EQ(Out("startHapticEffect(2)"), "false");  // never made
  EXPECT_EQ(Out("stopHapticEffect(-1)"), "true");
  // Id 3 runs 104 on h0 and 105 on h1, id 1 stops 102 and 103, and -1 becomes a StopAll per
  // device. The refused id 2 leaves no entry.
  EXPECT_EQ(haptics.calls, (std::vector<std::string>{"Run h0 104", "Run h1 105", "Stop h0 102", "Stop h1 103",
                                                     "StopAll h0", "StopAll h1"}));
}

TEST_F(HapticCommandsTest, TheScriptsValuesFillTheSdlRecords) {
  AttachTwoControllers();
  // After the name come length, delay and level, then attack length, attack level, fade length and
  // fade level, then the direction with its values. In the four envelope values and the delay, -1
  // means not set.
  ASSERT_EQ(Out("createHapticEffectConstant('constant', 1000, -1, 20000, 5, 6, 7, -1, 'polar', 20000)"), "1");
  // One record per device; the checks below read that of the first.
  ASSERT_EQ(haptics.created.size(), 2u);
  const SDL_HapticConstant& constant = haptics.created[0].constant;
  EXPECT_EQ(constant.type, SDL_HAPTIC_CONSTANT);
  EXPECT_EQ(constant.length, 1000u);
  EXPECT_EQ(constant.delay, 0);       // -1: not set
  EXPECT_EQ(constant.fade_level, 0);  // -1: not set
  EXPECT_EQ(constant.level, 20000);
  EXPECT_EQ(constant.attack_length, 5);
  EXPECT_EQ(constant.attack_level, 6);
  EXPECT_EQ(constant.fade_length, 7);
  EXPECT_EQ(constant.direction.type, SDL_HAPTIC_POLAR);
  EXPECT_EQ(constant.direction.dir[0], 20000);
  // Only one direction value was passed, so the others stay zero.
  EXPECT_EQ(constant.direction.dir[1], 0);

  // "none" and a name that is no direction both leave the direction zero.
  for (const char* direction : {"none", "north"}) {
    // Without this, at(0) would still be the record of the step before.
    haptics.created.clear();
    ASSERT_NE(
        Out(std::string("createHapticEffectRamp('ramp', 10, 0, 1, 2, -1, -1, -1, -1, '") + direction + "', 5, 6, 7)"),
        "-1");
    const SDL_HapticRamp& ramp = haptics.created.at(0).ramp;
    EXPECT_EQ(ramp.type, SDL_HAPTIC_RAMP);
    // SDL_HAPTIC_POLAR is itself 0, so the type alone does not prove that no direction was set.
    // The next check does: the script passed 5 as the first value, and it must not arrive.
    EXPECT_EQ(ramp.direction.type, 0) << direction;
    EXPECT_EQ(ramp.direction.dir[0], 0) << direction;
    EXPECT_EQ(ramp.end, 2);
  }

  haptics.created.clear();
  // The numbers after the name are length, delay, period, magnitude, offset and phase, followed by
  // the four envelope values. The magnitude is signed, so -3 is a real value here and not a "not
  // set".
  ASSERT_NE(Out("createHapticEffectPeriodic('sawtoothdown', 10, 0, 100, -3, 0, 9000, -1, -1, -1, -1, 'cartesian', "
                "1, 2, 3)"),
            "-1");
  const SDL_HapticPeriodic& periodic = haptics.created.at(0).periodic;
  EXPECT_EQ(periodic.type, SDL_HAPTIC_SAWTOOTHDOWN);
  EXPECT_EQ(periodic.period, 100);
  EXPECT_EQ(periodic.magnitude, -3);
  EXPECT_EQ(periodic.phase, 9000);
  EXPECT_EQ(periodic.direction.type, SDL_HAPTIC_CARTESIAN);
  // The third value shows that all of 1, 2, 3 are handed on for a cartesian direction.
  EXPECT_EQ(periodic.direction.dir[2], 3);

  haptics.created.clear();
  ASSERT_NE(Out("createHapticEffectCondition('friction', 10, 0, 1, 2, 3, 4, 5, 6)"), "-1");
  const SDL_HapticCondition& condition = haptics.created.at(0).condition;
  EXPECT_EQ(condition.type, SDL_HAPTIC_FRICTION);
  // The script gives one number per field, and it goes to each axis the device reports. Index 1 is
  // the second axis, so finding the 1 there shows that it was not written to the first axis alone.
  EXPECT_EQ(condition.right_sat[1], 1);
  EXPECT_EQ(condition.center[1], 6);
  EXPECT_EQ(condition.center[2], 0);  // the devices have two axes
}

TEST_F(HapticCommandsTest, RumbleStrengthsBecomeMagnitudesOf65000) {
  AttachTwoControllers();
  haptics.calls.clear();
  EXPECT_EQ(Out("startHapticRumble(50, 100, -1)"), "true");
  EXPECT_EQ(Out("stopHapticRumble()"), "true");
  // Strengths are percentages of 65000: 50 gives 50 * 65000 / 100 = 32500 and 100 gives 65000. The
  // length -1 becomes 4294967295, SDL's value for endless. The effects 100 and 101 are those made
  // on opening, updated and then run; stopping the rumble stops all effects of the device.
  EXPECT_EQ(haptics.calls,
            (std::vector<std::string>{"Update h0 4294967295 32500 65000", "Run h0 100",
                                      "Update h1 4294967295 32500 65000", "Run h1 101", "StopAll h0", "StopAll h1"}));
}

TEST_F(HapticCommandsTest, NamesAndStrengthsTheCommandsCannotTake) {
  AttachTwoControllers();
  struct TCase {
    const char* call;
    const char* logged;
  };
  // The range of a strength ends at 100, and both strengths are checked. Names are compared with
  // their case, and each command takes its own effects only: 'ramp' is a valid name, but not for a
  // condition.
  const TCase cases[] = {
      {"startHapticRumble(101, 0, 10)", "Strength is out of range."},
      {"startHapticRumble(-1, 0, 10)", "Strength is out of range."},
      {"startHapticRumble(0, 101, 10)", "Small strength is out of range."},
      {"createHapticEffectPeriodic('Sine', 1, 0, 1, 1, 0, 0, -1, -1, -1, -1, 'none')", "Unsupported property 'Sine'."},
      {"createHapticEffectConstant('Constant', 1, 0, 1, -1, -1, -1, -1, 'none')", "Unsupported property 'Constant'."},
      {"createHapticEffectCondition('ramp', 1, 0, 1, 1, 1, 1, 0, 0)", "Unsupported property 'ramp'."},
  };
  for (const TCase& c : cases) {
    // A new capture for each case, so a message of an earlier one cannot satisfy the check.
    TLogCapture log(1);
    // Bad arguments raise a Lua error that ends the script, unlike a missing controller, which
    // gives -1 or false.
    const std::string raised = scripts.Run(c.call);
    EXPECT_NE(raised.find("Failed to execute command"), std::string::npos) << c.call << ": " << raised;
    EXPECT_TRUE(log.Contains(c.logged)) << c.call << ": " << log.Text();
  }
  // The refusals come before the device is reached, so no effect is left behind.
  EXPECT_TRUE(haptics.created.empty());
}

}  // namespace
