// The waysystem-probe tool, run as a user runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/foundation/FileTestSupport.h"

namespace {

// Runs the probe binary through the shell and checks its printed text and exit status against
// border files written to a temporary directory. Probe fills a TRun, and the test overwrites the
// same border file before the malformed case, so the order of its steps matters.
struct TRun {
  std::string out;
  int status = -1;
};

TRun Probe(const std::string& args) {
  TRun run;
  // Standard error is merged into the pipe, so error messages land in out as well.
  FILE* pipe = popen((std::string(PEL_WAYSYSTEM_PROBE) + " " + args + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.out += buffer;
  const int status = pclose(pipe);
  // The status stays -1 when the process did not end by a normal exit.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(WaysystemProbe, PrintsTheWalkOrUnreachable) {
  const TTestTempDir temp;
  const std::string file = temp / "waysystem_probe_u.txt";
  std::ofstream(file) << "# a U open at the top\n0,0\n100,0\n100,200\n200,200\n200,0\n300,0\n300,300\n0,300\n"
                      << "-10000,-10000\n140,240\n160,240\n160,280\n140,280\n";
  TRun walk = Probe(file + " 50,50 250,50");
  EXPECT_EQ(walk.status, 0);
  EXPECT_EQ(walk.out, "100,200\n200,200\n250,50\n");
  // 150,50 lies in the notch between the arms (x 100 to 200, y below 200), outside the border.
  TRun blocked = Probe(file + " 50,50 150,50");
  EXPECT_EQ(blocked.status, 1);
  EXPECT_EQ(blocked.out, "unreachable\n50,50\n");
  TRun triangles = Probe("--triangles " + file + " 50,50 60,60");
  EXPECT_EQ(triangles.status, 0);
  EXPECT_NE(triangles.out.find("triangle "), std::string::npos);
  // Searching from size - 2 skips the final newline, which leaves the last line.
  EXPECT_EQ(triangles.out.substr(triangles.out.rfind('\n', triangles.out.size() - 2) + 1), "60,60\n");
  std::ofstream(file) << "0,0\nten,0\n";
  TRun bad = Probe(file + " 1,1 2,2");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find(":2: expected \"x,y\""), std::string::npos);
  EXPECT_EQ(Probe("/nonexistent/border.txt 1,1 2,2").status, 2);
  EXPECT_EQ(Probe("only-one-argument").status, 2);
}

}  // namespace
