// The name maps of the engine's Lua libraries (SystemFunctionMap,
// GraphicsFunctionTable): a fixed 1024 chains, never grown; the chain of a
// name is the one-at-a-time hash of its bytes (taken as signed chars) with
// the final mix, modulo 1024. A new name goes to the end of its chain; a
// known one has its function replaced. Filled when a library opens; the
// owner keeps it process-wide. Main thread only.
#pragma once

#include <lua.hpp>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TLuaFunctionMap {
 public:
  static constexpr uint32_t kChains = 1024;

  static uint32_t Chain(std::string_view name) {
    uint32_t h = 0;
    for (char c : name) {
      h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
      h *= 1025u;
      h ^= h >> 6;
    }
    h *= 9u;
    h ^= h >> 11;
    h *= 32769u;
    return h % kChains;
  }
  void Set(std::string_view name, lua_CFunction function) {
    auto& chain = mChains[Chain(name)];
    for (auto& node : chain) {
      if (node.first == name) {
        node.second = function;
        return;
      }
    }
    chain.emplace_back(std::string(name), function);
  }
  // Every row of a registration list, in its order.
  void SetAll(const luaL_Reg* rows) {
    for (const luaL_Reg* row = rows; row->name; ++row) Set(row->name, row->func);
  }
  lua_CFunction Find(std::string_view name) const {
    for (const auto& node : mChains[Chain(name)])
      if (node.first == name) return node.second;
    return nullptr;
  }

 private:
  std::array<std::vector<std::pair<std::string, lua_CFunction>>, kChains> mChains;
};
