// The scripts' view of running animations and characters: the current
// frame of an animation (its path, size and opaque part), free-standing
// instances a script draws itself, skeleton time and attachments, and the
// point above a character where its texts go.
//
// An object argument is checked and taken off the stack first, so the
// arguments after it start at index 1. A missing running animation gives
// nothing; only argument errors raise.
#include <lua.hpp>

#include <cstdint>
#include <string>

#include "actions/character/Character.h"
#include "database/LinkText.h"
#include "database/TableIndex.h"
#include "foundation/Log.h"
#include "foundation/VectorMath.h"
#include "game/GameControl.h"
#include "graphicslib/texture/TextureEntry.h"
#include "lua/graphics/GraphicsLibrary.h"
#include "lua/host/LuaValues.h"
#include "lua/objects/ObjectUserdata.h"
#include "media/pictures/PictureIO.h"
#include "scene/animation/Animation.h"
#include "scene/animation/RunningAnimations.h"
#include "scene/services/ModelCacheService.h"

namespace {

TShellCharacter* FindShellCharacter(const TPelObjRef& object) {
  if (object.GetIdLink().tableIndex != eCharacters) return nullptr;
  TGameControl* control = GetGameControl();
  return control ? control->FindCharacter(object) : nullptr;
}

// The animation a character shows now; null without a run-time character.
TGAnimation* CurrentCharacterAnimation(const TPelObjRef& character) {
  const auto* runtime = dynamic_cast<const TGCharacter*>(FindShellCharacter(character));
  return runtime ? runtime->GetCurrentAnimation() : nullptr;
}

// The running animation an object stands for: a character's current one,
// an ActiveAnimation's, or the first of an Animation; null for any other.
TGAnimation* ResolveAnimation(const TPelObjRef& object) {
  switch (object.GetIdLink().tableIndex) {
    case eCharacters:
      return CurrentCharacterAnimation(object);
    case eActiveAnimations:
      return FindRunningAnimationByActiveObject(object);
    case eAnimations:
      return FindRunningAnimation(object);
    default:
      return nullptr;
  }
}

TPictureIO* CurrentSpriteOf(lua_State* L) {
  const TPelObjRef object = CheckObjectArg(L, 1, true);
  TGAnimation* animation = ResolveAnimation(object);
  return animation ? animation->GetCurrentSprite() : nullptr;
}

uint32_t OptColour(lua_State* L, int index) {
  return static_cast<uint32_t>(luaL_optinteger(L, index, 0xFFFFFF)) & 0xFFFFFFu;
}

}  // namespace

int GetCurrentAnimationFunction(lua_State* L) {
  const TPelObjRef object = CheckObjectArg(L, 1, true);
  if (object.GetIdLink().tableIndex != eCharacters) {
    PushObjectUserdata(L, object);
    return 1;
  }
  TGAnimation* animation = CurrentCharacterAnimation(object);
  if (!animation) return 0;
  PushObjectUserdata(L, animation->GetActiveObject());
  return 1;
}

int GetCurrentSpritePathFunction(lua_State* L) {
  const TPictureIO* sprite = CurrentSpriteOf(L);
  if (!sprite) return 0;
  lua_pushstring(L, sprite->GetPathUtf8().CStr());
  return 1;
}

int GetAnimationSizeFunction(lua_State* L) {
  const TPelObjRef object = CheckObjectArg(L, 1, true);
  TGAnimation* animation = ResolveAnimation(object);
  if (!animation || !animation->GetCurrentSprite()) return 0;
  animation->EnsureCurrentFrameLoaded();
  const TPictureIO* sprite = animation->GetCurrentSprite();
  if (!sprite) return 0;
  PushLuaPoint(L, TPoint(sprite->GetWidth(), sprite->GetHeight()));
  return 1;
}

int GetAnimationInnerSizeFunction(lua_State* L) {
  const TPictureIO* sprite = CurrentSpriteOf(L);
  const TTextureEntry* entry = sprite ? sprite->GetTextureEntry() : nullptr;
  if (!entry || entry->GetPieces().empty()) return 0;
  const TTexturePiece& piece = *entry->GetPieces().front();
  PushLuaRect(L,
              TRect(piece.sourceX0, piece.sourceY0, piece.sourceX1 - piece.sourceX0, piece.sourceY1 - piece.sourceY0));
  return 1;
}

int GetCharacterTextPositionFunction(lua_State* L) {
  const TPelObjRef object = CheckObjectArg(L, 1, true);
  TShellCharacter* character = FindShellCharacter(object);
  const TTextSpeaker* speaker = character ? character->GetSpeaker() : nullptr;
  if (!speaker) return 0;
  const TRect box = speaker->GetBoundingRect();
  PushLuaPoint(L, TPoint(box.x + box.width / 2, box.y));
  return 1;
}

int InstantiateAnimationFunction(lua_State* L) {
  const TPelObjRef object = CheckObjectArg(L, 1, true);
  // Only 1 reverses; 2 or any other number plays forwards.
  const bool reverse = luaL_optnumber(L, 1, 0.0) == 1.0;
  const auto size = static_cast<float>(luaL_optnumber(L, 2, 100.0));
  TGAnimation* started =
      object.GetIdLink().tableIndex == eAnimations ? StartNewAnimation(object, reverse, size) : nullptr;
  if (!started) {
    PEL_LOG_ERROR(u"Can't start animation %s", LinkToText(object.GetIdLink()).c_str());
    return 0;
  }
  PushObjectUserdata(L, started->GetActiveObject());
  return 1;
}

int DrawAnimationFunction(lua_State* L) {
  const TPelObjRef object = CheckObjectArg(L, 1, true);
  const auto alpha = static_cast<float>(luaL_optnumber(L, 1, 1.0));
  const uint32_t colour = OptColour(L, 2);
  TGAnimation* animation = FindRunningAnimationByActiveObject(object);
  if (!animation) {
    PEL_LOG_ERROR(u"graphics_drawAnimation: Animation %s not found", LinkToText(object.GetIdLink()).c_str());
    return 0;
  }
  animation->Draw(TMatrix3(), alpha, colour, -1, nullptr);
  return 0;
}

int SetSpineTimeFunction(lua_State* L) {
  const TPelObjRef object = CheckObjectArg(L, 1, true);
  const lua_Number seconds = luaL_checknumber(L, 1);
  TGAnimation* animation = FindRunningAnimationByActiveObject(object);
  // Skeleton time is the time the animation has run; sprite and model
  // animations keep their own frame timing.
  if (animation && animation->HasSkeleton()) animation->SetElapsed(LuaNumberToInt32(seconds * 1000.0));
  return 0;
}

int SetSpineSlotFunction(lua_State* L) {
  const TPelObjRef object = CheckObjectArg(L, 1, true);
  size_t slotLength = 0, attachmentLength = 0;
  const char* slot = luaL_checklstring(L, 1, &slotLength);
  const char* attachment = luaL_checklstring(L, 2, &attachmentLength);
  TGAnimation* animation = FindRunningAnimationByActiveObject(object);
  BonesSystem* skeleton = animation ? animation->GetSkeleton() : nullptr;
  if (skeleton) skeleton->SetAttachment(std::string(slot, slotLength), std::string(attachment, attachmentLength));
  return 0;
}
