/*
 * Keeps one process-wide table of pictures, keyed by a hash of the sprite description, and gives
 * callers with equal descriptions the same object. Taking a picture adds a user and a holder,
 * holding and letting go move the holder count alone, and dropping lowers the user count and
 * removes the entry at zero. The table stores plain pointers, so whoever makes the last drop must
 * dispose of the picture. Pointers passed in must come from TakeFramePicture, as they are cast
 * unchecked.
 */
#include "scene/animation/internal/FramePictures.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "foundation/Sprite.h"
#include "media/pictures/PictureIO.h"

namespace {

class TSharedFramePicture final : public TPictureIO {
 public:
  TSharedFramePicture(const TSprite& sprite, bool hitMask, size_t key) : TPictureIO(sprite, hitMask), key(key) {}

  // Kept from creation, so that DropFramePicture finds the entry without hashing a description
  // that loading may have altered.
  size_t key;
  int32_t users = 0;
  int32_t holders = 0;
};

// The description a picture was made from: loading changes the picture's
// own (its alpha bit, an undefined transparency).
struct TFrameDescription {
  TSprite sprite;
  bool hitMask = false;
  TSharedFramePicture* picture = nullptr;
};

// Everything a picture copies from its sprite, compared as it is stored.
bool SameDescription(const TSprite& a, const TSprite& b) {
  return a.Equals(b) && a.GetFlags() == b.GetFlags() && a.GetTransparentColor() == b.GetTransparentColor();
}

// The transparent colour is left out: sprites that differ in it alone share a key, and
// SameDescription tells them apart.
size_t KeyOf(const TSprite& sprite, bool hitMask) {
  const TCompactString& path = sprite.GetPathUtf8();
  size_t key = std::hash<std::string_view>()(std::string_view(path.CStr(), path.GetSize()));
  const TPoint position = sprite.GetPosition();
  for (const int32_t part : {sprite.GetTransparency(), sprite.GetPause(), position.x, position.y,
                             static_cast<int32_t>(sprite.GetFlags()), hitMask ? 1 : 0}) {
    key = key * 1000003u ^ static_cast<size_t>(static_cast<uint32_t>(part));
  }
  return key;
}

using TFrameTable = std::unordered_multimap<size_t, TFrameDescription>;

// Never destroyed: an animation may be released while the process exits.
TFrameTable& Table() {
  static TFrameTable* table = new TFrameTable;
  return *table;
}

TSharedFramePicture& Shared(TPictureIO* picture) { return *static_cast<TSharedFramePicture*>(picture); }

}  // namespace

TPictureIO* TakeFramePicture(const TSprite& sprite, bool hitMask) {
  TFrameTable& table = Table();
  const size_t key = KeyOf(sprite, hitMask);
  TSharedFramePicture* picture = nullptr;
  const auto [first, last] = table.equal_range(key);
  for (auto it = first; it != last && !picture; ++it) {
    if (it->second.hitMask == hitMask && SameDescription(it->second.sprite, sprite)) picture = it->second.picture;
  }
  if (!picture) {
    picture = new TSharedFramePicture(sprite, hitMask, key);
    table.emplace(key, TFrameDescription{sprite, hitMask, picture});
  }
  ++picture->users;
  ++picture->holders;
  return picture;
}

void HoldFramePicture(TPictureIO* picture) { ++Shared(picture).holders; }

void LetGoFramePicture(TPictureIO* picture) {
  if (--Shared(picture).holders == 0) picture->ReleaseTexture();
}

bool DropFramePicture(TPictureIO* picture, bool held) {
  TSharedFramePicture& shared = Shared(picture);
  if (held) --shared.holders;
  // With two users and one holder, a drop by the holder leaves one user and no holder: the texture
  // goes, the picture stays.
  if (--shared.users > 0) {
    if (held && shared.holders == 0) picture->ReleaseTexture();
    return false;
  }
  TFrameTable& table = Table();
  const auto [first, last] = table.equal_range(shared.key);
  for (auto it = first; it != last; ++it) {
    // Different descriptions can share a key, so the entry is recognised by its picture, not by
    // the key.
    if (it->second.picture == &shared) {
      table.erase(it);
      break;
    }
  }
  return true;
}

int32_t GetFramePictureCount() { return static_cast<int32_t>(Table().size()); }
