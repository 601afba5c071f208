// Atlas text as a skeleton file of a packed game joins it: skeleton text,
// byte 0x01, atlas text. Without a 0x01 the whole input is the atlas of a
// small skeleton of one region and one mesh. Read through the skeleton
// system in atlas mode, then posed and measured.
#include <cstdint>
#include <cstring>
#include <string>

#include "anim3d/BonesSystem.h"
#include "fuzz/FuzzSupport.h"

namespace {

const char kSkeleton[] =
    R"({"skeleton":{},"bones":[{"name":"root"},{"name":"b","parent":"root","rotation":30}],)"
    R"("slots":[{"name":"r","bone":"b","attachment":"r"},{"name":"m","bone":"root","attachment":"m"}],)"
    R"("skins":[{"name":"default","attachments":{"r":{"r":{"path":"a","width":10,"height":6}},)"
    R"("m":{"m":{"type":"mesh","path":"b","uvs":[0,0,1,0,1,1],"triangles":[0,1,2],"vertices":[0,0,5,0,5,5]}}}}],)"
    R"("animations":{"turn":{"bones":{"b":{"rotate":[{"time":0},{"time":1,"angle":90}]}}}}})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  if (size > 1 << 20) return 0;
  const uint8_t* separator = static_cast<const uint8_t*>(std::memchr(data, 0x01, size));
  const uint8_t* skeleton = reinterpret_cast<const uint8_t*>(kSkeleton);
  int32_t skeletonLength = static_cast<int32_t>(sizeof kSkeleton - 1);
  const uint8_t* atlas = data;
  int32_t atlasLength = static_cast<int32_t>(size);
  if (separator) {
    skeleton = data;
    skeletonLength = static_cast<int32_t>(separator - data);
    atlas = separator + 1;
    atlasLength = static_cast<int32_t>(size) - skeletonLength - 1;
  }
  BonesSystem_Spine system;
  if (!system.LoadFromMemory(u"fuzz.json", u"game\\", skeleton, skeletonLength, atlas, atlasLength)) return 0;
  fuzz::Check(system.GetAtlasMode() == 1, "a skeleton read with an atlas is in atlas mode");
  const int32_t handle = system.StartAnimationAt(0, 0, true);
  for (const float time : {0.0f, 0.5f, 0.25f}) {
    system.SetTime(handle, time, false);
    system.GetBounds(handle);
  }
  return 0;
}
