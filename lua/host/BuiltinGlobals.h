// BuiltinGlobalNames: the names of the globals the engine defined at the
// script start, so that the Lua state written into a savegame holds only
// what the game's scripts created. A chained hash set of wide names with
// 1024 buckets, never resized; a bucket is the one-at-a-time hash of the
// name's UTF-16 units modulo 1024, new names go to the end of their chain.
// The set only grows: RecordBuiltinGlobals adds every string key of the
// globals table at the end of InitLuaState and again when the script start
// has registered its libraries and commands; it outlives the Lua state.
//
// Process-wide (TProcessWide); main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TBuiltinGlobalNames {
 public:
  static constexpr uint32_t kBucketCount = 1024;

  TBuiltinGlobalNames();
  ~TBuiltinGlobalNames();
  TBuiltinGlobalNames(const TBuiltinGlobalNames&) = delete;
  TBuiltinGlobalNames& operator=(const TBuiltinGlobalNames&) = delete;

  // Adds the name when missing; its node is marked recorded either way.
  void Record(const std::u16string& name);
  bool Contains(const std::u16string& name) const;
  // The same answer for the name's UTF-8 bytes; an ASCII name (the usual
  // one) is hashed and compared as it is, without a conversion.
  bool ContainsUtf8(std::string_view name) const;
  size_t Size() const { return mCount; }

  static uint32_t BucketOf(const std::u16string& name);

 private:
  struct TNode {
    std::u16string name;
    int32_t flag = 0;
    std::unique_ptr<TNode> next;
  };
  std::vector<std::unique_ptr<TNode>> mBuckets;
  size_t mCount = 0;
};

// The process's set.
TBuiltinGlobalNames& BuiltinGlobalNames();

// Adds every string key of the global Lua state's globals table to the set;
// nothing without a state.
void RecordBuiltinGlobals();
bool IsBuiltinGlobal(const std::u16string& name);
bool IsBuiltinGlobalUtf8(std::string_view name);
