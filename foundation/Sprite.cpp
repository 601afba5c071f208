/*
 * Moves, copies, resets, compares and prints an image description. The move constructor, move
 * assignment, CopyDescription and Clear each list the members by hand, so a new member has to be
 * added to all of them. The moves leave out width and height: a move-constructed sprite starts at
 * 0 x 0, and a move-assigned one keeps the size it had.
 */
#include "foundation/Sprite.h"

#include <utility>

#include "foundation/Format.h"
#include "foundation/SpriteLuaText.h"

TSprite::TSprite(TSprite&& other) noexcept
    : mName(std::move(other.mName)),
      mPath(std::move(other.mPath)),
      mPosition(other.mPosition),
      mTransparentColor(other.mTransparentColor),
      mTransparency(other.mTransparency),
      mPause(other.mPause),
      mFlags(other.mFlags) {}

TSprite& TSprite::operator=(TSprite&& other) noexcept {
  if (this != &other) {
    mName = std::move(other.mName);
    mPath = std::move(other.mPath);
    mPosition = other.mPosition;
    mTransparentColor = other.mTransparentColor;
    mFlags = other.mFlags;
    mTransparency = other.mTransparency;
    mPause = other.mPause;
  }
  return *this;
}

void TSprite::CopyDescription(const TSprite& other) {
  mName = other.mName;
  mPosition = other.mPosition;
  mTransparentColor = other.mTransparentColor;
  mPath = other.mPath;
  mFlags = other.mFlags;
  mTransparency = other.mTransparency;
  mPause = other.mPause;
}

void TSprite::Clear() {
  mPosition = TPoint(0, 0);
  mPath.Clear();
  mName.Clear();
  mTransparency = eTransparencyAlpha;
  mPause = -1;
  mTransparentColor = 0;
  mFlags = 0;
}

bool TSprite::Equals(const TSprite& other) const {
  if (mTransparency != other.mTransparency) return false;
  if (mTransparency == eTransparencyColorKey && mTransparentColor != other.mTransparentColor)
    return false;
  return mPause == other.mPause && TCompactString::Equals(mPath, other.mPath) &&
         mPosition == other.mPosition && IsMirrored() == other.IsMirrored() &&
         TCompactString::Equals(mName, other.mName);
}

bool TSprite::Differs(const TSprite& other) const {
  // GetPath normalises both sides, so "a/b" and "a\b" count as one image here.
  if (GetPath() != other.GetPath()) return true;
  if (mTransparency != other.mTransparency) return true;
  return mTransparency == eTransparencyColorKey && mTransparentColor != other.mTransparentColor;
}

bool TSprite::MatchesTransparency(const TSprite& pattern) const {
  // An undefined mode in the pattern is a wildcard: it matches whatever mode and colour this
  // sprite has.
  if (pattern.mTransparency == eTransparencyUndefined) return true;
  if (pattern.mTransparency == eTransparencyColorKey)
    return pattern.mTransparentColor == mTransparentColor;
  return pattern.mTransparency == mTransparency;
}

std::u16string TSprite::ToLuaString() const {
  // This name also stands for a mode outside the four constants.
  const char16_t* mode = u"eTransparencyUndefined";
  switch (mTransparency) {
    case eTransparencyNone: mode = u"eTransparencyNone"; break;
    case eTransparencyColorKey: mode = u"eTransparencyColorKey"; break;
    case eTransparencyAlpha: mode = u"eTransparencyAlpha"; break;
    default: break;
  }
  const std::u16string path = EscapeLuaStringText(mPath.ToPathWString(1));
  // Name and flags are not part of the text. The colour is written signed, so 0xFFFFFFFF prints as
  // -1, and FromLuaText casts that back to the same 32 bits.
  return FormatString(u"{path='%s',position={x=%d,y=%d},transparency=%s,transpcolor=%d,pause=%d}",
                      path.c_str(), mPosition.x, mPosition.y, mode,
                      static_cast<int32_t>(mTransparentColor), static_cast<int32_t>(mPause));
}
