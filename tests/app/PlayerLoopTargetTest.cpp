// The player's main-loop target over a game control and the recording
// service fakes: the focus pauses and resumes the sounds, every frame ends
// with the voice update, and the click codes reach the game control.
#include "app/PlayerLoopTarget.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/GameControl.h"
#include "tests/app/RecordingServices.h"
#include "tests/foundation/LogCapture.h"

namespace {

class PlayerLoopTargetTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    control = std::make_unique<THGameControl>();
    target = std::make_unique<TPlayerLoopTarget>(
        *control, nullptr, 500, [this] { ++paints; }, [this] { ++shutdowns; });
    SetMainLoopTarget(target.get());
    services.log.Clear();
  }
  void TearDown() override {
    SetMainLoopTarget(nullptr);
    target.reset();
    control.reset();
    pauseEngineUpdate = false;
    pauseMainLoops = false;
    SDL_Quit();
  }
  static void Push(SDL_Event event) {
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
  }
  static void PushWindow(uint8_t windowEvent) {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = windowEvent;
    Push(event);
  }
  std::vector<std::string> SoundCalls() const {
    std::vector<std::string> out;
    for (const std::string &call : services.log.Calls()) {
      if (call.rfind("sound.", 0) == 0 && call != "sound.Update")
        out.push_back(call);
    }
    return out;
  }

  TRecordingServices services;
  std::unique_ptr<THGameControl> control;
  std::unique_ptr<TPlayerLoopTarget> target;
  int paints = 0, shutdowns = 0;
};

TEST_F(PlayerLoopTargetTest,
       FocusPausesAndResumesTheSoundsAndEveryFrameUpdatesTheVoices) {
  PushWindow(SDL_WINDOWEVENT_FOCUS_LOST);
  MainLoopIteration();
  PushWindow(SDL_WINDOWEVENT_FOCUS_GAINED);
  MainLoopIteration();
  EXPECT_EQ(SoundCalls(),
            (std::vector<std::string>{"sound.PauseAll", "sound.UpdateVoices",
                                      "sound.RetireFinishedVoices",
                                      "sound.ResumeAll", "sound.UpdateVoices",
                                      "sound.RetireFinishedVoices"}));
  EXPECT_EQ(paints, 2);
}

TEST_F(PlayerLoopTargetTest, TheUpdateAndThePaintRunInTheirProfilerSections) {
  MainLoopIteration();
  std::vector<std::string> sections;
  for (const std::string& call : services.log.Calls()) {
    if (call == "profile 4 MainLoop" || call == "profile 3 Paint") sections.push_back(call);
  }
  EXPECT_EQ(sections, (std::vector<std::string>{"profile 4 MainLoop", "profile 3 Paint"}));
}

TEST_F(PlayerLoopTargetTest, AClickCodeReachesTheGameControlAndIsLogged) {
  TLogCapture log(2);
  SDL_Event event{};
  event.type = SDL_MOUSEBUTTONDOWN;
  event.button.button = SDL_BUTTON_RIGHT;
  Push(event);
  MainLoopIteration();
  EXPECT_TRUE(log.Contains("Mouse event 8 at (0, 0)")) << log.Text();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  Push(quit);
  MainLoopIteration();
  MainLoopIteration();
  EXPECT_EQ(shutdowns, 1);
}

} // namespace
