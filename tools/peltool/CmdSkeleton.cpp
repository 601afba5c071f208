// peltool skeleton FILE [--time NAME SECONDS]
//
// Reads a skeleton file (skeleton JSON, with the atlas file beside it when
// there is one) through the player's skeleton system and prints its
// animations as "ID NAME DURATION" lines (ID = file position x 1000 +
// animation position, DURATION in seconds). With --time it poses animation
// NAME at SECONDS instead and prints the bounds of the pose as "x y w h".
// A file that is no skeleton, or does not read, exits 1 with the reason on
// standard error.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Command.h"
#include "anim3d/BonesSystem.h"
#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "storage/MemoryFile.h"

namespace {

bool ParseSeconds(const std::string& text, float& seconds) {
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0' || !(value >= 0) || value > 1e6) return false;
  seconds = static_cast<float>(value);
  return true;
}

int RunSkeleton(const PeltoolArgs& arguments) {
  PeltoolArgs args = arguments;
  std::string timeName;
  const bool posed = TakeOption(args, "--time", timeName);
  float seconds = 0;
  if (args.size() != (posed ? 2u : 1u) || (posed && !ParseSeconds(args[1], seconds))) {
    std::fprintf(stderr, "usage: peltool skeleton FILE [--time NAME SECONDS]\n");
    return 2;
  }
  const std::string& file = args[0];
  std::FILE* out = SeparateOutputStreamFromLog();
  if (!out) return 1;
  SetLogLevel(1);
  const std::u16string path = EnginePathArgument(file);
  TMemoryFile bytes;
  if (!bytes.LoadFromPath(path) || !bytes.GetData()) {
    std::fprintf(stderr, "peltool: cannot read %s\n", file.c_str());
    return 1;
  }
  std::unique_ptr<BonesSystem> system = CreateBonesSystem(bytes.GetData(), bytes.GetSize());
  if (!system) {
    std::fprintf(stderr, "peltool: %s is not skeleton JSON\n", file.c_str());
    return 1;
  }
  if (!system->LoadFiles({path})) {
    std::fprintf(stderr, "peltool: the skeleton in %s cannot be read (the reason is above)\n", file.c_str());
    return 1;
  }
  if (posed) {
    const int32_t handle = system->StartAnimationByName(timeName, false);
    if (handle < 0) {
      std::fprintf(stderr, "peltool: %s has no animation %s\n", file.c_str(), timeName.c_str());
      return 1;
    }
    system->SetTime(handle, seconds, true);
    const TRect bounds = system->GetBounds(handle);
    std::fprintf(out, "%d %d %d %d\n", bounds.x, bounds.y, bounds.width, bounds.height);
  } else {
    for (const auto& [id, name] : system->GetAllAnimations())
      std::fprintf(out, "%d %s %g\n", id, name.c_str(), system->GetAnimationDurationAt(id % 1000));
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

PeltoolCommand skeletonCommand{"skeleton", "FILE [--time NAME SECONDS]", RunSkeleton};

}  // namespace
