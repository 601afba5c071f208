// Tests on animations and changes to their sprites.
#include "database/FieldIds.h"
#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "database/RuntimeHelpers.h"
#include "database/TableIndex.h"
#include "foundation/PathText.h"
#include "foundation/Sprite.h"

bool AnimationHasSkeleton(const TPelObjRef& animation) {
  const TPelObjRef parent = animation.GetParent();
  if (parent.IsEmpty()) return false;
  const int32_t table = parent.GetIdLink().tableIndex;
  // This tests the list of model files, while AnimationHasOutfitModel tests the single path
  // OutfitModel, so the two can answer differently for the same outfit.
  if (table == eOutfits) {
    const TStringList* files = parent.GetPathListRef(fid::OutfitModelFiles);
    return files != nullptr && !files->empty();
  }
  if (table == eObjects) {
    const std::u16string model = parent.GetPath(fid::ObjectModel);
    // Searching for "json" inside the extension works with or without a leading dot. The base name
    // must not be empty either.
    return !GetFileBaseName(model).empty() &&
           GetFileExtension(model).find(u"json") != std::u16string::npos;
  }
  return false;
}

bool AnimationHasOutfitModel(const TPelObjRef& animation) {
  const TPelObjRef parent = animation.GetParent();
  if (parent.IsEmpty() || parent.GetIdLink().tableIndex != eOutfits) return false;
  return !GetFileBaseName(parent.GetPath(fid::OutfitModel)).empty();
}

void SetAnimationSpritesMirrored(const TPelObjRef& animation, bool mirrored) {
  if (animation.Get() == nullptr) return;
  TSpriteList sprites;
  animation.GetSpriteList(fid::AnimationSprites, sprites);
  // The mirroring is done on a local list, so it reaches the animation only through the
  // SetSpriteList call after the loop.
  for (TSprite& sprite : sprites) sprite.SetMirrored(mirrored);
  animation.Get()->SetSpriteList(fid::AnimationSprites, sprites, ENotifyMode::IfChanged);
}

void SetSpriteObjectPosition(const TPelObjRef& spriteObject, const TPoint& position) {
  if (spriteObject.Get() == nullptr) return;
  // The sprite is copied and moved outside the object; the stored one changes only through
  // SetSprite, which gets the notify mode. The handle has to be tested before this dereference.
  TSprite sprite = *spriteObject.GetSprite(fid::SpriteSprite);
  sprite.SetPosition(position);
  spriteObject.Get()->SetSprite(fid::SpriteSprite, sprite, ENotifyMode::IfChanged);
}
