// The input chain: consumers in priority order (equal ones in the order
// they came), the first that takes an event ends its way down.
#include <gtest/gtest.h>

#include <SDL2/SDL_events.h>

#include <string>

#include "game/InputChain.h"

namespace {

TEST(InputChain, HigherPrioritiesAreAskedFirstAndTheFirstTakerEndsTheWay) {
  TInputChain chain;
  std::string asked;
  const auto consumer = [&](char name, bool takes) {
    return [&asked, name, takes](const SDL_Event&) {
      asked += name;
      return takes;
    };
  };
  chain.Register(kInputGame, consumer('g', true));
  chain.Register(kInputDeveloperWindows, consumer('d', false));
  chain.Register(kInputMovie, consumer('m', false));
  chain.Register(kInputMovie, consumer('n', false));  // after the movie of equal priority
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  EXPECT_TRUE(chain.Offer(event));
  EXPECT_EQ(asked, "dmng");

  asked.clear();
  chain.Register(kInputMovie + 1, consumer('t', true));
  EXPECT_TRUE(chain.Offer(event));
  EXPECT_EQ(asked, "dt") << "the taker above the movie ends the way";

  TInputChain none;
  EXPECT_FALSE(none.Offer(event));
}

}  // namespace
