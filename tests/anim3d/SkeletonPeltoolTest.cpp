// peltool skeleton on the Python-written hero skeleton.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/anim3d/SkeletonTestSupport.h"

using namespace skeleton_test;

namespace {

// Standard output of the command, and its exit status.
std::string RunPeltool(const std::string& arguments, int& status) {
  const std::string command = std::string("\"") + PEL_PELTOOL + "\" skeleton " + arguments + " 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  if (!pipe) return out;
  char buffer[256];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  status = ::pclose(pipe);
  return out;
}

TEST(SkeletonPeltool, ListsAnimationsAndPosesBounds) {
  const std::string hero = "\"" + FixturePath("hero.json") + "\"";
  int status = -1;
  EXPECT_EQ(RunPeltool(hero, status), "0 wave 1\n1 walk 2\n");
  EXPECT_EQ(status, 0);
  // wave at 0 s: lower at (55, -5) of upper's space, y flipped.
  EXPECT_EQ(RunPeltool(hero + " --time wave 0", status), "0 -5 55 10\n");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(RunPeltool(hero + " --time nothing 0", status), "");
  EXPECT_NE(status, 0);
  EXPECT_EQ(RunPeltool("\"" + FixturePath("broken/hull.json") + "\"", status), "");
  EXPECT_NE(status, 0);
  EXPECT_EQ(RunPeltool("\"" + FixturePath("hero.atlas") + "\"", status), "");
  EXPECT_NE(status, 0);
}

}  // namespace
