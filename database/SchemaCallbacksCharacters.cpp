// Callbacks of characters, outfits, animations and comment-set entries.
#include <string>

#include "database/FieldIds.h"
#include "database/internal/GameObjectAccess.h"
#include "database/PellucineObject.h"
#include "database/internal/SchemaCallbacks.h"
#include "database/TableIndex.h"

namespace pel_schema {

namespace {

// Handed to each setter in these callbacks that takes a mode, so that filling in the defaults of
// an object still being created announces no field change.
constexpr ENotifyMode kQuiet = ENotifyMode::Never;

// The four directions every new outfit gets a walk and a standing animation
// for, in this order.
struct TDirectionName {
  int32_t direction;
  const char16_t* name;
};
constexpr TDirectionName kOutfitDirections[] = {
    {270, u"front"}, {90, u"back"}, {180, u"left"}, {0, u"right"}};

// Gives the outfit one animation per entry of the array above, all hung under the same list field.
// A child that cannot be created is passed over, so the remaining directions still get theirs.
void CreateDirectionAnimations(TPellucineObject* outfit, int32_t listField) {
  for (const TDirectionName& d : kOutfitDirections) {
    TPellucineObject* animation = pel_game::CreateChild(outfit, eAnimations, listField);
    if (!animation) continue;
    animation->SetInt(fid::AnimationDirection, d.direction, kQuiet);
    animation->SetName(std::u16string(d.name));
  }
}

}  // namespace

// The first outfit has to exist before it can be made the current one, so the link is set from the
// object that CreateChild returned. A new character therefore owns one name text and one outfit,
// and the current outfit is that same child, not a second object.
void NewCharacter(TPellucineObject* character) {
  pel_game::CreateChild(character, eTexts, fid::CharacterName);
  TPellucineObject* outfit = pel_game::CreateChild(character, eOutfits, fid::CharacterOutfits);
  pel_game::SetLinkTo(character, fid::CharacterCurrentOutfit, outfit);
  character->SetBool(fid::CharacterScale, true, kQuiet);
  character->SetInt(fid::CharacterScaleFactor, 100, kQuiet);
  character->SetInt(fid::CharacterDialogVerticalSpace, 10, kQuiet);
  character->SetPoint(fid::CharacterActionDestPosition, TPoint{-1, -1}, kQuiet);
}

// One table serves both functions below, so the values written into a character and the values
// reported to callers cannot drift apart. Visibility and destination visibility both start at 100
// with no time left, which means that no change is under way.
constexpr TStateValue kCharacterStateValues[] = {
    TStateValue::Bool(fid::CharacterActive, true),
    TStateValue::Int(fid::CharacterAnimIndex, 0),
    TStateValue::Int(fid::CharacterVisibility, 100),
    TStateValue::Int(fid::CharacterDestVisibility, 100),
    TStateValue::Int(fid::CharacterTimeToDestVisibility, 0),
    TStateValue::Int(fid::CharacterDirection, 0),
    TStateValue::Int(fid::CharacterFollowReachDistance, -1),
    TStateValue::Int(fid::CharacterTint, -1),
    TStateValue::Float(fid::CharacterSize, 100.0f),
    TStateValue::Int(fid::CharacterMatrixId, 1),
    TStateValue::Int(fid::CharacterShaderSet, -1),
    TStateValue::Bool(fid::CharacterLightmapActive, true),
};

void CharacterState(TPellucineObject* character) { character->SetStateValues(kCharacterStateValues); }
// The span points at a constant with static lifetime, so callers may keep it.
std::span<const TStateValue> CharacterStateValues() { return kCharacterStateValues; }

// Creates eight animations, the four walking ones before the four standing ones, and fills in
// constant defaults around them. The speed and the model values do not depend on those children.
void NewOutfit(TPellucineObject* outfit) {
  outfit->SetInt(fid::OutfitCharacterSpeed, 350, kQuiet);
  outfit->SetBool(fid::OutfitSlideWalkAnimation, true, kQuiet);

  CreateDirectionAnimations(outfit, fid::OutfitWalkAnimations);
  CreateDirectionAnimations(outfit, fid::OutfitStandingAnimations);

  outfit->SetInt(fid::OutfitCameraHeight, 0, kQuiet);
  outfit->SetInt(fid::OutfitCameraAngle, 0, kQuiet);
  outfit->SetFloat(fid::OutfitLightPosX, 1.0f, kQuiet);
  outfit->SetFloat(fid::OutfitLightPosY, 1.0f, kQuiet);
  outfit->SetFloat(fid::OutfitLightPosZ, 1.0f, kQuiet);
  outfit->SetInt(fid::OutfitLightColor, 0x8E9999, kQuiet);
  outfit->SetInt(fid::OutfitModelScaleFactor, 100, kQuiet);
  outfit->SetInt(fid::OutfitModelShadowVisibility, 50, kQuiet);
  outfit->SetInt(fid::OutfitModelShadow, 2, kQuiet);
  outfit->SetBool(fid::OutfitModelUseToonShading, false, kQuiet);
  outfit->SetInt(fid::OutfitModelToonNuances, 3, kQuiet);
  outfit->SetBool(fid::OutfitModelShowOutline, false, kQuiet);
  outfit->SetInt(fid::OutfitModelOutlineColor, 0, kQuiet);
  outfit->SetInt(fid::OutfitModelOutlineWidth, 5, kQuiet);
  outfit->SetInt(fid::OutfitAmbientLightColor, 0x667F7F, kQuiet);
  outfit->SetInt(fid::OutfitModelAmbientOcclusion, 50, kQuiet);
  // The smallest time has to stay at or below the largest one in the next line: 10000 against
  // 30000.
  outfit->SetInt(fid::OutfitRandomMinTime, 10000, kQuiet);
  outfit->SetInt(fid::OutfitRandomMaxTime, 30000, kQuiet);
  outfit->SetInt(fid::OutfitModelTurnSpeed, 100, kQuiet);
}

// Sets what holds for an animation of any owner. Direction and name are left alone, because they
// depend on the creator: CreateDirectionAnimations writes them once the child exists.
void NewAnimation(TPellucineObject* animation) {
  animation->SetPoint(fid::AnimationPosition, TPoint{0, 0}, kQuiet);
  animation->SetInt(fid::AnimationPause, 20, kQuiet);
  animation->SetInt(fid::AnimationNumberOfLoops, 1, kQuiet);
  animation->SetInt(fid::AnimationReplay, 0, kQuiet);
}

void NewAnimationFrame(TPellucineObject* frame) {
  frame->SetInt(fid::AnimationFrameSoundVolume, 100, kQuiet);
  frame->SetInt(fid::AnimationFrameSoundBalance, 0, kQuiet);
}

// The wording is kept in a child of the texts table and not in the entry itself.
void NewCommentSetEntry(TPellucineObject* entry) {
  pel_game::CreateChild(entry, eTexts, fid::CommentSetEntryText);
}

}  // namespace pel_schema
