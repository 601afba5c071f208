// What the container builder needs beside TComposedFile's own build
// operations (ResetForBuild, AddBuffer, AddFile, MakeKey, Build, BuildTo):
// the path-to-key table shared by the AddFile calls of one build, the
// progress event, and the file names of part containers.
//
// A build is one pass: reset, add entries (each gets its key at once, so
// the caller can store references before the file exists), then build. The
// container is written to the target path + ".tmp" and renamed over the
// target only when every entry was written, so a failed build never leaves
// a half-written container where a good one was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Event.h"

class TComposedFile;

// Source path -> key given to it, so that a file added twice is stored once.
// A chained hash map: bucket by the one-at-a-time hash of the path's UTF-16
// units modulo the bucket count, new nodes at the end of their chain.
class PathKeyMap {
 public:
  explicit PathKeyMap(uint32_t bucketCount = 16);

  // Null when the path is not in the table.
  const std::u16string* Find(std::u16string_view path) const;
  // A path that is present already keeps its first key.
  void Insert(std::u16string_view path, std::u16string_view key);
  size_t GetCount() const { return mCount; }
  uint32_t GetBucketCount() const { return static_cast<uint32_t>(mBuckets.size()); }
  // The bucket hash (before the modulo), in unsigned 32-bit arithmetic.
  static uint32_t Hash(std::u16string_view text);

 private:
  struct Node {
    std::u16string path;
    std::u16string key;
  };
  std::vector<std::vector<Node>> mBuckets;
  size_t mCount = 0;
};

// Posted once per entry written, when the build has a progress target.
class BuildProgressEvent : public Event {
 public:
  BuildProgressEvent() { type = static_cast<int32_t>(EventType::OtherButton); }
  // Type 29 and this class's own members; the other Event members are not
  // copied.
  std::unique_ptr<Event> Clone() const override;

  int32_t stage = 0;  // 3 while entries are written
  std::u16string text;
  int32_t values[4] = {};  // values[2]: index of the entry just written
  int64_t totals[5] = {};
};

// The file extension of the container (number -1 / n >= 0): main data "pel",
// scenes "ps" / "ps%03ld", characters "pc", movies "pv", interfaces "pi"
// (numbered likewise), game files "po"; empty (the extension stays) for
// savegames, numbered containers and unknown kinds.
std::u16string GetPartExtension(const TComposedFile& container);

// The file a build of the container to `path` writes: normalised, with the
// part extension when the container has one.
std::u16string GetBuildPath(const TComposedFile& container, std::u16string_view path);

// Appends to `paths` the file the container would be built to for `path`.
// False, with a warning, for a path without a file name.
bool AddComposedFilePath(const TComposedFile& container, std::u16string_view path,
                         std::vector<std::u16string>& paths);
