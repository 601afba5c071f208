// The game-controller manager: SDL's virtual game controllers added and
// removed, their buttons reaching the game control's key handler, the stick
// positions of scripts turned into the cursor delta and the character
// direction, haptic effects and rumble over a fake haptic layer (SDL's
// virtual joysticks have no force feedback) and the diagnostics report.
#include "game/GameController.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/GameControl.h"
#include "game/Haptics.h"
#include "app/MainLoopIteration.h"
#include "app/PlayerLoopTarget.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "tests/game/RecordingServices.h"
#include "tests/foundation/FileTestSupport.h"
#include "tests/foundation/LogCapture.h"

namespace {

// SDL with the game-controller subsystem and a clean event queue.
class TControllerSdl {
 public:
  TControllerSdl() {
    // Failure is only kept in ok, because gtest's fatal assertions cannot be used in a
    // constructor; whoever creates this object asserts ok before going on.
    ok = SDL_Init(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC) == 0;
    // Starts from an empty queue, so that an event left over from initialization is not taken for
    // one the test caused.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  ~TControllerSdl() {
    // Detaching needs the running joystick subsystem, so it comes before SDL_Quit.
    for (int device : devices) SDL_JoystickDetachVirtual(device);
    SDL_Quit();
  }
  // A copy would detach the same devices and quit SDL a second time.
  TControllerSdl(const TControllerSdl&) = delete;
  TControllerSdl& operator=(const TControllerSdl&) = delete;
  // A virtual game controller; its device index, or -1.
  int Attach() {
    // Six axes, 15 buttons and no hats; the diagnostics test finds these numbers again in the
    // report.
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    if (device >= 0) devices.push_back(device);
    return device;
  }
  bool ok = false;
  std::vector<int> devices;
};

// Every joystick is haptic; devices report `supported` types and `axes`
// axes; new effects get 100, 101, ... and are kept for the checks.
class TFakeHaptics final : public THapticDevices {
 public:
  // All bits set, so each effect type counts as supported until a test narrows the mask.
  unsigned int supported = ~0u;
  int axes = 2;
  int nextEffect = 100;
  // What RunEffect returns; -1 makes a start fail.
  int runResult = 0;
  std::vector<SDL_HapticEffect> created;
  std::vector<std::string> calls;

  bool JoystickIsHaptic(SDL_Joystick*) override { return true; }
  SDL_Haptic* OpenFromJoystick(SDL_Joystick*) override {
    // The handle is no real SDL object but an address inside cells, numbered by the order of
    // opening, so that Name can turn it back into h0, h1 and so on. A fifth opening would get h0
    // again.
    return reinterpret_cast<SDL_Haptic*>(&cells[opened++ % 4]);
  }
  void Close(SDL_Haptic* haptic) override { calls.push_back("Close " + Name(haptic)); }
  int NumEffects(SDL_Haptic*) override { return 16; }
  unsigned int Query(SDL_Haptic*) override { return supported; }
  int NumAxes(SDL_Haptic*) override { return axes; }
  int NewEffect(SDL_Haptic*, SDL_HapticEffect* effect) override {
    // Kept as a copy, so the checks see the effect as it was at creation, even after the caller's
    // struct is gone.
    created.push_back(*effect);
    return nextEffect++;
  }
  int UpdateEffect(SDL_Haptic* haptic, int effect, SDL_HapticEffect* data) override {
    // SDL_HapticEffect is a union and the leftright member is read here, so the text makes sense
    // for left-right effects only: handle, index, length, large and small magnitude.
    calls.push_back("Update " + Name(haptic) + " " + std::to_string(effect) + " " +
                    std::to_string(data->leftright.length) + " " + std::to_string(data->leftright.large_magnitude) +
                    " " + std::to_string(data->leftright.small_magnitude));
    return 0;
  }
  int RunEffect(SDL_Haptic* haptic, int effect, Uint32 iterations) override {
    calls.push_back("Run " + Name(haptic) + " " + std::to_string(effect) + " " + std::to_string(iterations));
    return runResult;
  }
  int StopEffect(SDL_Haptic* haptic, int effect) override {
    calls.push_back("Stop " + Name(haptic) + " " + std::to_string(effect));
    return 0;
  }
  int StopAll(SDL_Haptic* haptic) override {
    calls.push_back("StopAll " + Name(haptic));
    return 0;
  }

 private:
  std::string Name(SDL_Haptic* haptic) const {
    // The pointer difference counts in ints: &cells[1] - cells is 1, which gives h1.
    return "h" + std::to_string(reinterpret_cast<const int*>(haptic) - cells);
  }
  // Only the addresses matter; the values are not read.
  int cells[4] = {};
  int opened = 0;
};

// Two virtual controllers in a manager that works on the fake haptics: the first is h0, the second
// h1. Adding a controller already makes its rumble effect, which is why the device indices of a
// test's own effects do not begin at 100.
class GameControllerHapticTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sdl.ok) << SDL_GetError();
    for (int i = 0; i < 2; ++i) {
      const int device = sdl.Attach();
      ASSERT_GE(device, 0) << SDL_GetError();
      ASSERT_GE(manager.AddController(device), 0);
    }
    // Emptied so that created.at(0) is the first effect a test makes. nextEffect is not set back,
    // so that effect gets the index 102.
    haptics.created.clear();  // the two rumble effects (100, 101)
  }
  // Members are destroyed in reverse order: the manager goes first, while the fake layer it was
  // given and SDL still exist. Keep this order.
  TControllerSdl sdl;
  TFakeHaptics haptics;
  TGameController manager{haptics};
};

TEST(GameControllerTest, AVirtualControllerIsAddedOnceAndRemoved) {
  TControllerSdl sdl;
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  TLogCapture log(2);
  TGameController manager;
  const int device = sdl.Attach();
  ASSERT_GE(device, 0) << SDL_GetError();
  // The manager knows a controller by its SDL instance id, which stays with the device; the device
  // index is only a place in the current list and can shift.
  const int32_t instance = SDL_JoystickGetDeviceInstanceID(device);
  EXPECT_EQ(manager.AddController(device), instance);
  EXPECT_EQ(log.Count("Added controller: "), 1) << log.Text();
  // Adding a device that is already open answers with the same id and makes no second entry.
  EXPECT_EQ(manager.AddController(device), instance);
  EXPECT_EQ(manager.GetControllerCount(), 1u);
  EXPECT_EQ(manager.RemoveController(instance), instance);
  EXPECT_FALSE(manager.HasController(instance));
  EXPECT_EQ(manager.GetControllerCount(), 0u);
}

// A pressed and released button of a virtual controller reaches the game
// control's key handler as kind 4 and 5 with the code 1000001 + button.
TEST(GameControllerTest, ButtonsReachTheKeyHandlerAsButtonCodes) {
  TControllerSdl sdl;
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  TRecordingServices services;
  THGameControl control;
  TPlayerLoopTarget target(control, nullptr, [] {}, [] {});
  // The loop is given the target by address, so the target is declared first and outlives it.
  std::optional<TProcessWideScope<TMainLoop>> loop(std::in_place, &target);
  const int device = sdl.Attach();
  ASSERT_GE(device, 0) << SDL_GetError();
  const int32_t instance = SDL_JoystickGetDeviceInstanceID(device);
  MainLoopIteration();  // the added event opens it
  ASSERT_TRUE(control.GetGameController()->HasController(instance));
  SDL_Joystick* joystick = SDL_JoystickFromInstanceID(instance);
  ASSERT_NE(joystick, nullptr);
  // Drops what was recorded while the controller was opened, so a match below comes from the
  // button.
  services.log.Clear();

  // SDL numbers button B as 1, so the expected code is 1000001 + 1 = 1000002.
  const std::string code = std::to_string(kControllerButtonKeyBase + SDL_CONTROLLER_BUTTON_B);
  const std::string down = "console 4  " + code + " " + std::to_string(instance);
  const std::string up = "console 5  " + code + " " + std::to_string(instance);
  ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, SDL_PRESSED), 0) << SDL_GetError();
  // A virtual button change turns into an event only when SDL updates its joysticks, so a few
  // iterations are allowed. The loop ends at the first match; five passes without one leave the
  // check below to fail.
  for (int i = 0; i < 5 && !services.log.Contains(down); ++i) MainLoopIteration();
  EXPECT_TRUE(services.log.Contains(down));
  ASSERT_EQ(SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_B, SDL_RELEASED), 0) << SDL_GetError();
  for (int i = 0; i < 5 && !services.log.Contains(up); ++i) MainLoopIteration();
  EXPECT_TRUE(services.log.Contains(up));
  loop.reset();
}

TEST(GameControllerTest, MouseMoveAxisDividesBeyondTheThreshold) {
  // No target is needed: the test reads the loop's state and never runs an iteration.
  TProcessWideScope<TMainLoop> loop(nullptr);
  TGameController manager;
  struct TCase {
    TPoint position;
    int32_t threshold, acceleration;
    TPoint delta;
  };
  // Each axis is divided by threshold minus acceleration: 1000 / (19 - 9) = 100, and 1005 also
  // gives 100. An axis whose distance from zero does not exceed the threshold gives 0, as -5 does
  // against 19. With 9 and 9 the divisor would be zero, so nothing moves; with 5 and 15 it is -10,
  // so 100 turns into -10.
  const TCase cases[] = {
      {TPoint(1000, -5), 19, 9, TPoint(100, 0)},
      {TPoint(-1000, 1005), 19, 9, TPoint(-100, 100)},  // truncated toward zero
      {TPoint(19, -19), 19, 9, TPoint(0, 0)},          // at the threshold: still
      {TPoint(1000, 1000), 9, 9, TPoint(0, 0)},        // no divisor: still
      {TPoint(100, 0), 5, 15, TPoint(-10, 0)},
  };
  for (const TCase& c : cases) {
    manager.SetMouseMoveAxis(c.position, c.threshold, c.acceleration);
    EXPECT_EQ(MainLoopState().cursorDelta, c.delta) << c.position.x << "," << c.position.y;
  }
}

TEST(GameControllerTest, ReleasingTheStickRaisesStopPending) {
  TProcessWideScope<TMainLoop> loop(nullptr);
  TMainLoopState& state = MainLoopState();
  TGameController manager;
  // The dead zone of 10 holds for each axis by itself. A stick that was not deflected before has
  // nothing to stop, so the flag stays down.
  manager.SetCharacterMoveAxis(TPoint(5, -8), 10);  // at rest, inside
  EXPECT_EQ(state.direction, TPoint(0, 0));
  EXPECT_FALSE(state.directionStopPending);
  // Only x leaves the dead zone; -8 is cut to 0, giving (40, 0).
  manager.SetCharacterMoveAxis(TPoint(40, -8), 10);
  EXPECT_EQ(state.direction, TPoint(40, 0));
  EXPECT_FALSE(state.directionStopPending);
  // Both axes are back inside. The change from a direction to none is what raises the flag, not
  // the resting position itself.
  manager.SetCharacterMoveAxis(TPoint(-3, 2), 10);
  EXPECT_EQ(state.direction, TPoint(0, 0));
  EXPECT_TRUE(state.directionStopPending);

  // Lowered by hand, so that the last check proves a new raise after the vertical move.
  state.directionStopPending = false;
  manager.SetCharacterMoveAxis(TPoint(0, 30), 10);
  EXPECT_EQ(state.direction, TPoint(0, 30));
  manager.SetCharacterMoveAxis(TPoint(0, 0), 10);
  EXPECT_TRUE(state.directionStopPending);
}

// Without haptic devices nothing is created, run or stopped.
TEST(GameControllerTest, WithoutHapticDevicesEffectsFail) {
  TControllerSdl sdl;
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  // Made without the fake layer, so the controller is opened but has no haptic device on which an
  // effect could be made.
  TGameController manager;
  const int device = sdl.Attach();
  ASSERT_GE(device, 0) << SDL_GetError();
  ASSERT_GE(manager.AddController(device), 0);
  EXPECT_EQ(manager.CreateConstantEffect(0, 1, 9000, 0, 0, 500, 0, 20000, -1, -1, -1, -1), -1);
  EXPECT_EQ(manager.CreateLeftRightEffect(2, 500, 30000, 30000), -1);
  EXPECT_TRUE(manager.GetEffectRegistry().empty());
  EXPECT_FALSE(manager.StartEffect(99));
  EXPECT_FALSE(manager.StopEffect(1));
  EXPECT_FALSE(manager.StartRumble(1.0f, 1.0f, 100));
  EXPECT_FALSE(manager.StopRumble());
  EXPECT_FALSE(manager.StopAllEffects());
}

TEST_F(GameControllerHapticTest, OneCreationRegistersAPairPerDevice) {
  EXPECT_EQ(manager.CreateConstantEffect(0, 0, 0, 0, 0, 500, -1, 20000, -1, -1, -1, -1), 1);
  // An id is the number of pairs registered so far plus one: 1 on the empty registry, then 3,
  // because the first creation added one pair for each of the two devices.
  EXPECT_EQ(manager.CreateLeftRightEffect(2, 300, 1, 2), 3);
  const int32_t first = SDL_JoystickGetDeviceInstanceID(sdl.devices[0]);
  const int32_t second = SDL_JoystickGetDeviceInstanceID(sdl.devices[1]);
  using Pair = TGameController::THapticEffectPair;
  // A pair holds the id given to the caller, the index the device answered with and the
  // controller's instance id. One id thus leads to a different index on each device.
  EXPECT_EQ(manager.GetEffectRegistry(),
            (std::vector<Pair>{{1, 102, first}, {1, 103, second}, {3, 104, first}, {3, 105, second}}));

  haptics.calls.clear();
  EXPECT_TRUE(manager.StartEffect(3));
  EXPECT_TRUE(manager.StopEffect(1));
  // Each device runs the index it made the effect with, no other.
  EXPECT_EQ(haptics.calls, (std::vector<std::string>{"Run h0 104 1", "Run h1 105 1", "Stop h0 102", "Stop h1 103"}));
  haptics.calls.clear();
  // The ids advance by the number of devices, so 2 lies unused between 1 and 3.
  EXPECT_FALSE(manager.StartEffect(2));  // never made
  EXPECT_TRUE(haptics.calls.empty());
  // The id is registered, but no device runs the effect, so the start reports failure.
  haptics.runResult = -1;
  EXPECT_FALSE(manager.StartEffect(1));
}

TEST_F(GameControllerHapticTest, AKindTheOperationDoesNotMakeIsRefused) {
  TLogCapture log(1);
  // The kinds share one numbering: in these tests 0 makes a constant effect, 2 left-right, 3
  // triangle, 6 ramp and 8 damper. A kind that is valid elsewhere is still refused by the wrong
  // operation, as 2 is for a ramp.
  EXPECT_EQ(manager.CreateConstantEffect(1, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1), -1);
  EXPECT_EQ(manager.CreatePeriodicEffect(0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1), -1);
  EXPECT_EQ(manager.CreatePeriodicEffect(6, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1), -1);
  EXPECT_EQ(manager.CreateRampEffect(2, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1), -1);
  EXPECT_EQ(manager.CreateLeftRightEffect(0, 1, 1, 1), -1);
  EXPECT_EQ(manager.CreateConditionEffect(11, 1, 1, 1, 1, 1, 1, 1, 1), -1);
  EXPECT_EQ(manager.CreateConditionEffect(6, 1, 1, 1, 1, 1, 1, 1, 1), -1);
  // Seven calls give seven lines, one per call and not per device, since the kind is checked
  // before a device is asked. All the operations share this text, although it speaks of the
  // constant effect.
  EXPECT_EQ(log.Count("Unsupported property for haptic constant effect"), 7);
  EXPECT_TRUE(haptics.created.empty());
  EXPECT_TRUE(manager.GetEffectRegistry().empty());
}

TEST_F(GameControllerHapticTest, ADeviceWithoutTheTypeIsSkippedWithAWarning) {
  TLogCapture log(1);
  // Both devices now offer constant effects only, so the ramp is skipped twice: two warnings, no
  // pair and -1.
  haptics.supported = SDL_HAPTIC_CONSTANT;
  EXPECT_EQ(manager.CreateRampEffect(6, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1), -1);
  EXPECT_EQ(log.Count("does not support this effect"), 2) << log.Text();
  EXPECT_TRUE(manager.GetEffectRegistry().empty());
  // The next id still counts the pairs only.
  EXPECT_EQ(manager.CreateConstantEffect(0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1), 1);
}

// -1 leaves a field zero, other values keep their low 16 bits; the
// direction types.
TEST_F(GameControllerHapticTest, EffectFieldsAndDirectionsAreFilled) {
  // The arguments are the kind, the direction type with its three values, length, delay, period,
  // magnitude, offset, phase, then length and level of the attack and of the fade. Delay and fade
  // level get the -1.
  ASSERT_GT(manager.CreatePeriodicEffect(3, 2, 100, -200, 0, 70000, -1, 0x12345, -100, 7, 8, 1, 2, 3, -1), 0);
  const SDL_HapticPeriodic& p = haptics.created.at(0).periodic;
  EXPECT_EQ(p.type, SDL_HAPTIC_TRIANGLE);
  EXPECT_EQ(p.direction.type, SDL_HAPTIC_CARTESIAN);
  EXPECT_EQ(p.direction.dir[0], 100);
  EXPECT_EQ(p.direction.dir[1], -200);
  EXPECT_EQ(p.direction.dir[2], 0);
  // The length field has 32 bits and keeps 70000 whole, while the 16-bit period keeps 0x2345 of
  // 0x12345.
  EXPECT_EQ(p.length, 70000u);
  EXPECT_EQ(p.delay, 0);
  EXPECT_EQ(p.period, 0x2345);
  // Only -1 means unset; other negative values pass through.
  EXPECT_EQ(p.magnitude, -100);
  EXPECT_EQ(p.offset, 7);
  EXPECT_EQ(p.phase, 8);
  EXPECT_EQ(p.attack_length, 1);
  EXPECT_EQ(p.attack_level, 2);
  EXPECT_EQ(p.fade_length, 3);
  EXPECT_EQ(p.fade_level, 0);

  struct TCase {
    int32_t type, dir0, dir1, dir2;
    Uint8 sdlType;
    Sint32 d0, d1, d2;
  };
  // Polar takes one value, Cartesian three and spherical two; the unknown type 7 gives 255 and no
  // values. Type 0 leaves the direction zeroed, and as SDL_HAPTIC_POLAR is itself 0, only the
  // missing 9000 tells it from type 1.
  const TCase cases[] = {
      {0, 5, 6, 7, 0, 0, 0, 0},    {1, 9000, 6, 7, SDL_HAPTIC_POLAR, 9000, 0, 0},
      {2, 1, 2, 3, SDL_HAPTIC_CARTESIAN, 1, 2, 3}, {3, 1, 2, 3, SDL_HAPTIC_SPHERICAL, 1, 2, 0},
      {7, 1, 2, 3, 255, 0, 0, 0},
  };
  for (const TCase& c : cases) {
    // Makes at(0) the effect of this case. It also ends what p above refers to, so p must not be
    // read from here on.
    haptics.created.clear();
    ASSERT_GT(manager.CreateConstantEffect(0, c.type, c.dir0, c.dir1, c.dir2, 1, 1, 1, 1, 1, 1, 1), 0);
    const SDL_HapticDirection& d = haptics.created.at(0).constant.direction;
    EXPECT_EQ(d.type, c.sdlType) << c.type;
    EXPECT_EQ(d.dir[0], c.d0) << c.type;
    EXPECT_EQ(d.dir[1], c.d1) << c.type;
    EXPECT_EQ(d.dir[2], c.d2) << c.type;
  }
}

TEST_F(GameControllerHapticTest, ConditionValuesGoToEveryAxisOfTheDevices) {
  ASSERT_GT(manager.CreateConditionEffect(8, 400, 10, 1, 2, 3, 4, 5, -6), 0);
  const SDL_HapticCondition& c = haptics.created.at(0).condition;
  EXPECT_EQ(c.type, SDL_HAPTIC_DAMPER);
  EXPECT_EQ(c.length, 400u);
  EXPECT_EQ(c.delay, 10);
  // The single value of each field is copied to as many axes as the device reports, two for the
  // fake; the third slot stays zero.
  for (int axis = 0; axis < 2; ++axis) {
    EXPECT_EQ(c.right_sat[axis], 1);
    EXPECT_EQ(c.left_sat[axis], 2);
    EXPECT_EQ(c.right_coeff[axis], 3);
    EXPECT_EQ(c.left_coeff[axis], 4);
    EXPECT_EQ(c.deadband[axis], 5);
    EXPECT_EQ(c.center[axis], -6);
  }
  EXPECT_EQ(c.right_sat[2], 0);
  EXPECT_EQ(c.center[2], 0);
}

TEST_F(GameControllerHapticTest, RumbleUpdatesAndRunsTheRumbleEffect) {
  haptics.calls.clear();
  EXPECT_TRUE(manager.StartRumble(0.5f, 0.25f, 300));
  // Strengths are scaled by 65000: 0.5 gives 32500 and 0.25 gives 16250. The effect made when the
  // controller was added is updated and then run, so no new one is created.
  EXPECT_EQ(haptics.calls, (std::vector<std::string>{"Update h0 100 300 32500 16250", "Run h0 100 1",
                                                     "Update h1 101 300 32500 16250", "Run h1 101 1"}));
  haptics.calls.clear();
  // Strengths outside 0..1 are held to it.
  EXPECT_TRUE(manager.StartRumble(7.5f, -2.0f, -1));
  // The length -1 becomes 4294967295 as an unsigned number, which is SDL_HAPTIC_INFINITY. 7.5 is
  // held to 1 and gives 65000, -2 is held to 0.
  EXPECT_EQ(haptics.calls.at(0), "Update h0 100 4294967295 65000 0");
  haptics.calls.clear();
  EXPECT_TRUE(manager.StopRumble());
  // Stopping the rumble stops whatever runs on each device, not just the rumble effect.
  EXPECT_EQ(haptics.calls, (std::vector<std::string>{"StopAll h0", "StopAll h1"}));
}

TEST_F(GameControllerHapticTest, RemovingAControllerClosesItsHapticAndKeepsTheRegistry) {
  ASSERT_EQ(manager.CreateLeftRightEffect(2, 1, 1, 1), 1);
  haptics.calls.clear();
  const int32_t first = SDL_JoystickGetDeviceInstanceID(sdl.devices[0]);
  EXPECT_EQ(manager.RemoveController(first), first);
  EXPECT_EQ(haptics.calls, (std::vector<std::string>{"Close h0"}));
  // Both pairs stay, also the one of the removed controller. As the next id is counted from the
  // registry, dropping pairs would hand out old ids again.
  EXPECT_EQ(manager.GetEffectRegistry().size(), 2u);
  EXPECT_EQ(manager.GetControllerCount(), 1u);
}

// A file that cannot be opened reads as empty text.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The report of one virtual controller, written through the log into its
// own file; the log file installed before comes back.
TEST(GameControllerTest, DiagnosticsReportTheJoysticks) {
  TControllerSdl sdl;
  ASSERT_TRUE(sdl.ok) << SDL_GetError();
  ASSERT_GE(sdl.Attach(), 0) << SDL_GetError();
  TLogCapture log(2);
  const TTestTempDir temp;
  const std::string path = temp / "controllerdiag.log";
  TGameController manager;
  // No controller was added to the manager: the report goes over the joysticks SDL sees.
  ASSERT_TRUE(manager.WriteDiagnostics(FromUtf8(path), false));
  const std::string report = ReadWhole(path);
  EXPECT_NE(report.find("Controller Diagnostics"), std::string::npos) << report;
  EXPECT_NE(report.find("Found 1 joystick/s"), std::string::npos) << report;
  EXPECT_NE(report.find("Axes: 6 Balls: 0 Hats: 0 Buttons: 15"), std::string::npos) << report;
  EXPECT_NE(report.find("Game Controller: "), std::string::npos) << report;
  EXPECT_NE(report.find("controller has no haptic"), std::string::npos) << report;
  // The report's lines went to its own file and not to the captured log; the line logged next must
  // do the reverse.
  EXPECT_FALSE(log.Contains("Found 1 joystick/s"));
  PEL_LOG_INFO(u"after the report");
  EXPECT_TRUE(log.Contains("after the report"));
  EXPECT_EQ(ReadWhole(path).find("after the report"), std::string::npos);
}

TEST(GameControllerTest, AReportThatCannotBeWrittenIsLogged) {
  TLogCapture log(0);
  TGameController manager;
  // The folder does not exist, so the file cannot be created; the call answers false and names the
  // path in the log.
  EXPECT_FALSE(manager.WriteDiagnostics(u"/nonexistent-folder/controllerdiag.log", false));
  EXPECT_TRUE(log.Contains("Cannot write the controller report /nonexistent-folder/controllerdiag.log")) << log.Text();
}

}  // namespace
