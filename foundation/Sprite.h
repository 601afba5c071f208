// TSprite: the value that names an image in the game data (a picture path,
// its transparency, where it is placed, a per-frame pause). It loads nothing;
// pictures derive from it and add pixels and textures. Sprite fields and
// sprite lists of data objects store it by value.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/CompactString.h"
#include "foundation/Geometry.h"

class TSprite {
 public:
  enum : int32_t {
    eTransparencyUndefined = -1,
    eTransparencyNone = 0,
    eTransparencyColorKey = 1,
    eTransparencyAlpha = 2,
  };
  enum : uint8_t {
    kFlagAlpha = 1,     // the decoded picture has an alpha channel
    kFlagMirrored = 2,  // drawn mirrored horizontally
  };

  TSprite() = default;
  // Width and height belong to a decoded picture and are not copied.
  TSprite(const TSprite& other) { CopyDescription(other); }
  TSprite(TSprite&& other) noexcept;
  explicit TSprite(const std::u16string& path) : mPath(path) {}
  virtual ~TSprite() = default;

  // Copies the description; width and height stay as they are.
  TSprite& operator=(const TSprite& other) {
    if (this != &other) CopyDescription(other);
    return *this;
  }
  TSprite& operator=(TSprite&& other) noexcept;
  // Pictures override this to reload when the description changes.
  virtual void Assign(const TSprite& other) { *this = other; }

  const TCompactString& GetName() const { return mName; }
  std::u16string GetNameW() const { return mName.ToWString(); }
  // Normalised: "/" becomes "\" and doubled separators collapse.
  std::u16string GetPath() const { return mPath.ToNormalizedPath(); }
  const TCompactString& GetPathUtf8() const { return mPath; }
  int32_t GetWidth() const { return mWidth; }
  int32_t GetHeight() const { return mHeight; }
  TPoint GetPosition() const { return mPosition; }
  int32_t GetTransparency() const { return mTransparency; }
  int32_t GetTransparentColor() const { return static_cast<int32_t>(mTransparentColor); }
  int32_t GetPause() const { return mPause; }
  uint8_t GetFlags() const { return mFlags; }
  bool IsMirrored() const { return (mFlags & kFlagMirrored) != 0; }
  bool HasAlpha() const { return (mFlags & kFlagAlpha) != 0; }
  bool IsEmpty() const { return !mPath.IsSet(); }

  void SetName(const TCompactString& name) { mName = name; }
  void SetPath(const TCompactString& utf8Path) { mPath = utf8Path; }
  void SetPosition(const TPoint& position) { mPosition = position; }
  void SetSize(int32_t width, int32_t height) {
    mWidth = width;
    mHeight = height;
  }
  void SetPause(int32_t pause) { mPause = static_cast<int16_t>(pause); }
  void SetMirrored(bool mirrored) {
    mFlags = mirrored ? static_cast<uint8_t>(mFlags | kFlagMirrored)
                      : static_cast<uint8_t>(mFlags & ~kFlagMirrored);
  }
  void SetAlpha(bool alpha) {
    mFlags = alpha ? static_cast<uint8_t>(mFlags | kFlagAlpha)
                   : static_cast<uint8_t>(mFlags & ~kFlagAlpha);
  }
  // The colour is stored only for mode 1 (colour key).
  void SetTransparency(int32_t mode, uint32_t color) {
    mTransparency = mode;
    if (mode == eTransparencyColorKey) mTransparentColor = color;
  }
  void SetColorKey(uint32_t color) {
    mTransparency = eTransparencyColorKey;
    mTransparentColor = color;
  }
  // Back to the defaults; width and height are kept.
  void Clear();

  // Identity of the description (what a data field compares): size and the
  // alpha bit take no part; the colour counts only for colour keys.
  bool Equals(const TSprite& other) const;
  // Identity of the image alone: normalised path and transparency.
  bool Differs(const TSprite& other) const;
  bool MatchesTransparency(const TSprite& pattern) const;

  // {path='a/b',position={x=..,y=..},transparency=eTransparency..,transpcolor=..,pause=..}
  // The path is written as a Lua string literal: quotes and control
  // characters are escaped, so the text always reads back as one table.
  std::u16string ToLuaString() const;
  // Reads a sprite table text (as ToLuaString writes it, optionally after
  // "return") without running any code: the text is parsed as a Lua table
  // constructor of literals only. The keys are taken as the Lua host's sprite
  // table reader takes them: "path" is required; "position" {x, y} is (0, 0)
  // when absent; "transparency", "transpcolor" and "pause" are -1 when they
  // are not numbers; the colour is stored only for a colour key. The
  // transparency constant names (eTransparencyNone ...) stand for their
  // values; any other name reads as nil. False, with a warning naming the
  // character offset, for text that is not such a table, and false without
  // a log line for a table without a path; the sprite is then unchanged.
  bool FromLuaText(const std::u16string& text);

 private:
  void CopyDescription(const TSprite& other);

  // Ordered for size: sprite lists hold many.
  TCompactString mName;
  TCompactString mPath;
  int32_t mWidth = 0;
  int32_t mHeight = 0;
  TPoint mPosition;
  uint32_t mTransparentColor = 0;
  int32_t mTransparency = eTransparencyAlpha;
  int16_t mPause = -1;
  uint8_t mFlags = 0;
};
