/*
 * Registers each entry in one shared list on construction and takes it out on destruction, leaving
 * the others in order.
 */
#include "graphicslib/texture/TextureEntry.h"

#include <algorithm>

namespace {

std::vector<TTextureEntry*>& LiveEntries() {
  // Built on first use, so it is ready for the first entry.
  static std::vector<TTextureEntry*> entries;
  return entries;
}

}  // namespace

TTextureEntry::TTextureEntry() { LiveEntries().push_back(this); }

TTextureEntry::~TTextureEntry() {
  std::vector<TTextureEntry*>& entries = LiveEntries();
  auto it = std::find(entries.begin(), entries.end(), this);
  if (it != entries.end()) entries.erase(it);
}

const std::vector<TTextureEntry*>& TTextureEntry::GetLiveEntries() { return LiveEntries(); }
