// peltool model: the summary lines of the Python-written glTF models, the
// set-up's messages and the exit code of a file Assimp cannot read.
#include <string>

#include <gtest/gtest.h>

#include "tests/storage/StorageTestSupport.h"

namespace {

int RunModel(const std::string& file, std::string& out, std::string& err) {
  return storage_test::RunCommand("\"" + std::string(PEL_PELTOOL) + "\" model \"" + file + "\"", out, err);
}

std::string Fixture(const std::string& name) {
  // Static, so the Python script runs once per process, on the first call, and later calls only
  // join names to the same folder.
  static const std::string folder = storage_test::WritePythonFixtures("make_models.py", "model-fixtures-", "blue.png");
  return folder + "/" + name;
}

TEST(PeltoolModel, TheSkinnedStripHasOneMeshTwoBonesAndOneAnimation) {
  std::string out, err;
  EXPECT_EQ(RunModel(Fixture("strip.gltf"), out, err), 0) << err;
  // 2000 ticks at 1000 ticks per second make an animation of two seconds.
  EXPECT_EQ(out, "mesh 0 vertices 6 faces 4 bones 2 material 0\nanimation 0 ticks 2000 tps 1000\n");
  EXPECT_EQ(RunModel(Fixture("two_meshes.gltf"), out, err), 0) << err;
  EXPECT_EQ(out,
            "mesh 0 vertices 3 faces 1 bones 0 material 0\nmesh 1 vertices 3 faces 1 bones 0 material 1\n"
            "animation 0 ticks 1000 tps 1000\nanimation 1 ticks 1000 tps 1000\n");
}

TEST(PeltoolModel, AFileAssimpCannotReadExitsOneWithTheLoadingError) {
  // A picture that exists but is no model, so opening works and reading fails. The missing file
  // below fails earlier and has to give a different message with the same exit code.
  const std::string path = Fixture("red.png");
  std::string out, err;
  EXPECT_EQ(RunModel(path, out, err), 1);
  // Nothing may reach standard output on failure, so a script never sees half a summary.
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("Error loading model \"" + path + "\" \""), std::string::npos) << err;
  EXPECT_EQ(RunModel(Fixture("none.gltf"), out, err), 1);
  EXPECT_NE(err.find("Could not open file"), std::string::npos) << err;
}

}  // namespace
