#include "lua/host/BuiltinGlobals.h"

#include <lua.hpp>

#include <algorithm>

#include "foundation/ProcessWide.h"
#include "foundation/TextConvert.h"
#include "foundation/WideString.h"
#include "lua/host/LuaState.h"

TBuiltinGlobalNames::TBuiltinGlobalNames() : mBuckets(kBucketCount) {}

TBuiltinGlobalNames::~TBuiltinGlobalNames() {
  // One node at a time: a long chain never recurses.
  for (std::unique_ptr<TNode>& head : mBuckets)
    while (head) head = std::move(head->next);
}

uint32_t TBuiltinGlobalNames::BucketOf(const std::u16string& name) { return HashWideString(name) % kBucketCount; }

void TBuiltinGlobalNames::Record(const std::u16string& name) {
  std::unique_ptr<TNode>* link = &mBuckets[BucketOf(name)];
  for (; *link; link = &(*link)->next) {
    if ((*link)->name == name) {
      (*link)->flag = 1;
      return;
    }
  }
  *link = std::make_unique<TNode>();
  (*link)->name = name;
  (*link)->flag = 1;
  ++mCount;
}

bool TBuiltinGlobalNames::Contains(const std::u16string& name) const {
  for (const TNode* node = mBuckets[BucketOf(name)].get(); node; node = node->next.get())
    if (node->name == name) return true;
  return false;
}

bool TBuiltinGlobalNames::ContainsUtf8(std::string_view name) const {
  // An ASCII byte is its own UTF-16 unit, so the bytes hash to the wide
  // name's bucket (the hash takes bytes as signed values, all positive here).
  for (const char c : name)
    if (static_cast<unsigned char>(c) - 1u >= 0x7fu) return Contains(FromUtf8(name));
  for (const TNode* node = mBuckets[HashNarrowBytes(name.data(), name.size()) % kBucketCount].get(); node;
       node = node->next.get()) {
    if (node->name.size() == name.size() &&
        std::equal(name.begin(), name.end(), node->name.begin(),
                   [](char c, char16_t unit) { return static_cast<char16_t>(c) == unit; }))
      return true;
  }
  return false;
}

TBuiltinGlobalNames& BuiltinGlobalNames() { return TProcessWide<TBuiltinGlobalNames>::Instance(); }

void RecordBuiltinGlobals() {
  lua_State* L = GetLuaState();
  if (!L) return;
  TBuiltinGlobalNames& names = BuiltinGlobalNames();
  lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_pushnil(L);
  while (lua_next(L, -2) != 0) {
    // Only string keys name globals; converting another key in place would
    // also break the walk.
    if (lua_type(L, -2) == LUA_TSTRING) {
      size_t length = 0;
      const char* key = lua_tolstring(L, -2, &length);
      names.Record(FromUtf8(std::string_view(key, length)));
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

bool IsBuiltinGlobal(const std::u16string& name) { return BuiltinGlobalNames().Contains(name); }

bool IsBuiltinGlobalUtf8(std::string_view name) { return BuiltinGlobalNames().ContainsUtf8(name); }
