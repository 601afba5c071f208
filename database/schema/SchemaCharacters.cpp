// Field descriptors of characters, outfits, animations, animation frames,
// models and comment sets, one row per descriptor in the order the table's
// definition adds them.
// Columns: id, name, kind, link table (-2 open), data first/end, savegame
// first/end (-1 unbounded), storage class, default source, default value,
// new-object note.
#include "database/internal/SchemaFieldSpecs.h"

// Characters
const TFieldSpec kCharactersFieldSpecs[57] = {
    {271, "CharacterName", eSpecLink, -2, 23, -1, -1, -1, 0, eSpecNewObject, nullptr, "a new Texts object"},
    {272, "CharacterWalkingSound", eSpecPath, -2, 23, -1, -1, -1, 2, eSpecNoDefault, nullptr, nullptr},
    {585, "CharacterInterfaces", eSpecLinkList, 1, 2, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {275, "CharacterFont", eSpecLink, -2, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {276, "CharacterCurrentOutfit", eSpecLink, -2, 23, -1, -1, -1, 2, eSpecNewObject, nullptr, "link to that outfit"},
    {277, "CharacterCurrentCommentSet", eSpecLink, -2, 23, -1, -1, -1, 2, eSpecNoDefault, nullptr, nullptr},
    {283, "CharacterDialogCursor", eSpecLink, -2, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {278, "CharacterDialogs", eSpecLinkList, 11, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {279, "CharacterTexts", eSpecLinkList, 14, 23, 32, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {280, "CharacterActions", eSpecLinkList, 7, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {281, "CharacterOutfits", eSpecLinkList, 17, 23, -1, -1, -1, 0, eSpecNewObject, nullptr, "one new Outfits object"},
    {282, "CharacterCommentSets", eSpecLinkList, 16, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {311, "CharacterStartObject", eSpecLink, -2, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {334, "CharacterValues", eSpecLinkList, 20, 24, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {331, "CharacterConditions", eSpecLinkList, 10, 24, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {456, "CharacterScale", eSpecBool, -2, 41, -1, -1, -1, 0, eSpecNewObject, "true", "true"},
    {457, "CharacterActiveDialogFont", eSpecLink, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {581, "CharacterInactiveDialogFont", eSpecLink, -2, 57, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {458, "CharacterDialogArea", eSpecRect, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {459, "CharacterDialogActiveScrollUp", eSpecSprite, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {460, "CharacterDialogInactiveScrollUp", eSpecSprite, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {461, "CharacterDialogActiveScrollDown", eSpecSprite, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {462, "CharacterDialogInactiveScrollDown", eSpecSprite, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {463, "CharacterDialogSprite", eSpecSprite, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {464, "CharacterDialogVerticalSpace", eSpecInt, -2, 41, -1, -1, -1, 0, eSpecNewObject, "10", "10"},
    {502, "CharacterActive", eSpecBool, -2, 1, -1, -1, -1, 1, eSpecState, "true", "true"},
    {503, "CharacterScene", eSpecLink, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {504, "CharacterFollowCharacter", eSpecLink, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {505, "CharacterActionCharacter", eSpecLink, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {506, "CharacterFollowAction", eSpecLink, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {507, "CharacterFollowReachDistance", eSpecInt, -2, 1, -1, -1, -1, 1, eSpecState, "-1", "-1"},
    {508, "CharacterAnimState", eSpecInt, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {599, "CharacterDirection", eSpecInt, -2, 1, -1, -1, -1, 1, eSpecState, "0", "0"},
    {511, "CharacterState", eSpecInt, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {512, "CharacterPosition", eSpecPoint, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {513, "CharacterDestination", eSpecPoint, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {515, "CharacterDestinationObject", eSpecLink, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {517, "CharacterActiveCommand", eSpecLink, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {598, "CharacterInterfaceWithItems", eSpecLink, -2, -1, -1, 100, 114, 1, eSpecNoDefault, nullptr, nullptr},
    {553, "CharacterAlpha", eSpecInt, -2, -1, -1, 47, 100, 1, eSpecNoDefault, nullptr, nullptr},
    {554, "CharacterDestAlpha", eSpecInt, -2, -1, -1, 47, 100, 1, eSpecNoDefault, nullptr, nullptr},
    {555, "CharacterTimeToDestAlpha", eSpecInt, -2, -1, -1, 47, 100, 1, eSpecNoDefault, nullptr, nullptr},
    {564, "CharacterAnimIndex", eSpecInt, -2, -1, -1, 51, -1, 1, eSpecState, "0", "0"},
    {566, "CharacterScaleFactor", eSpecInt, -2, 52, -1, 52, -1, 2, eSpecNewObject, "100", "100"},
    {595, "CharacterVisibility", eSpecInt, -2, -1, -1, 100, -1, 1, eSpecState, "100", "100"},
    {596, "CharacterDestVisibility", eSpecInt, -2, -1, -1, 100, -1, 1, eSpecState, "100", "100"},
    {597, "CharacterTimeToDestVisibility", eSpecInt, -2, -1, -1, 100, -1, 1, eSpecState, "0", "0"},
    {663, "CharacterItems", eSpecLinkList, 6, -1, -1, 114, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {664, "CharacterTint", eSpecInt, -2, -1, -1, 115, -1, 1, eSpecState, "-1", "-1"},
    {734, "CharacterActionDestPosition", eSpecPoint, -2, 149, -1, 148, -1, 2, eSpecNewObject, "(-1, -1)", "(-1, -1)"},
    {749, "CharacterSize", eSpecFloat, -2, -1, -1, 158, -1, 1, eSpecState, "100.0", "100.0"},
    {793, "CharacterMatrixId", eSpecInt, -2, -1, -1, 178, -1, 1, eSpecState, "1", "1"},
    {795, "CharacterShaderSet", eSpecInt, -2, -1, -1, 179, -1, 1, eSpecState, "-1", "-1"},
    {801, "CharacterLightmapActive", eSpecBool, -2, -1, -1, 180, -1, 1, eSpecState, "true", "true"},
    {839, "CharacterHarmonizeWalkAnimations", eSpecBool, -2, 186, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {855, "CharacterAudioBus", eSpecLink, -2, -1, -1, 188, -1, 2, eSpecNoDefault, nullptr, nullptr},
    {907, "CharacterComponents", eSpecLinkList, 43, 197, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// Outfits
const TFieldSpec kOutfitsFieldSpecs[36] = {
    {267, "OutfitWalkAnimations", eSpecLinkList, 9, 1, -1, -1, -1, 0, eSpecNewObject, nullptr, "four new Animations objects"},
    {268, "OutfitTalkAnimations", eSpecLinkList, 9, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {321, "OutfitRandomAnimations", eSpecLinkList, 9, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {269, "OutfitCharacterAnimations", eSpecLinkList, 9, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {383, "OutfitStandingAnimations", eSpecLinkList, 9, 38, -1, -1, -1, 0, eSpecNewObject, nullptr, "four new Animations objects"},
    {270, "OutfitCharacterSpeed", eSpecInt, -2, 1, -1, -1, -1, 2, eSpecNewObject, "350", "350"},
    {708, "OutfitModel", eSpecPath, -2, 140, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {709, "OutfitCameraDistance", eSpecFloat, -2, 140, 142, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {710, "OutfitCameraHeight", eSpecInt, -2, 140, -1, 144, -1, 2, eSpecNewObject, "0", "0"},
    {711, "OutfitCameraAngle", eSpecInt, -2, 140, -1, 144, -1, 2, eSpecNewObject, "0", "0"},
    {712, "OutfitUseLight", eSpecBool, -2, 140, -1, 144, -1, 2, eSpecNoDefault, nullptr, nullptr},
    {713, "OutfitLightPosX", eSpecFloat, -2, 140, -1, 144, -1, 2, eSpecNewObject, "1.0", "1.0"},
    {714, "OutfitLightPosY", eSpecFloat, -2, 140, -1, 144, -1, 2, eSpecNewObject, "1.0", "1.0"},
    {715, "OutfitLightPosZ", eSpecFloat, -2, 140, -1, 144, -1, 2, eSpecNewObject, "1.0", "1.0"},
    {716, "OutfitLightColor", eSpecInt, -2, 140, -1, 144, -1, 2, eSpecNewObject, "9345433", "9345433 (0x8E9999)"},
    {718, "OutfitModelScaleFactor", eSpecInt, -2, 142, -1, 144, -1, 2, eSpecNewObject, "100", "100"},
    {719, "OutfitModelShowShadow", eSpecBool, -2, 142, 160, 144, 160, 2, eSpecNoDefault, nullptr, nullptr},
    {720, "OutfitModelShadowTranslucency", eSpecInt, -2, 142, 160, 144, 160, 2, eSpecNoDefault, nullptr, nullptr},
    {721, "OutfitModelUseToonShading", eSpecBool, -2, 142, -1, 144, -1, 2, eSpecNewObject, "false", "false"},
    {722, "OutfitModelToonNuances", eSpecInt, -2, 142, -1, 144, -1, 2, eSpecNewObject, "3", "3"},
    {723, "OutfitModelShowOutline", eSpecBool, -2, 142, -1, 144, -1, 2, eSpecNewObject, "false", "false"},
    {724, "OutfitModelOutlineColor", eSpecInt, -2, 142, -1, 144, -1, 2, eSpecNewObject, "0", "0"},
    {725, "OutfitModelOutlineWidth", eSpecInt, -2, 142, -1, 144, -1, 2, eSpecNewObject, "5", "5"},
    {728, "OutfitModelTextures", eSpecPathList, -2, 143, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {729, "OutfitAmbientLightColor", eSpecInt, -2, 144, -1, 144, -1, 2, eSpecNewObject, "6717311", "6717311 (0x667F7F)"},
    {750, "OutfitModelShadowVisibility", eSpecInt, -2, 160, -1, 160, -1, 2, eSpecNewObject, "50", "50"},
    {753, "OutfitWalkCycleCurve", eSpecFloatList, -2, 161, 162, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {754, "OutfitWalkCyclePoints", eSpecIntList, -2, 161, 162, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {756, "OutfitRandomMinTime", eSpecInt, -2, 163, -1, -1, -1, 0, eSpecNewObject, "10000", "10000"},
    {757, "OutfitRandomMaxTime", eSpecInt, -2, 163, -1, -1, -1, 0, eSpecNewObject, "30000", "30000"},
    {751, "OutfitModelShadow", eSpecInt, -2, 160, -1, -1, -1, 0, eSpecNewObject, "2", "2"},
    {752, "OutfitModelAmbientOcclusion", eSpecInt, -2, 160, -1, -1, -1, 0, eSpecNewObject, "50", "50"},
    {762, "OutfitSlideWalkAnimation", eSpecBool, -2, 168, -1, -1, -1, 0, eSpecNewObject, "true", "true"},
    {807, "OutfitModelFiles", eSpecPathList, -2, 180, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {810, "OutfitTurnAnimations", eSpecLinkList, 9, 180, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {867, "OutfitModelTurnSpeed", eSpecInt, -2, 190, -1, -1, -1, 0, eSpecNewObject, "100", "100"},
};

// Animations
const TFieldSpec kAnimationsFieldSpecs[24] = {
    {184, "AnimationLoopRandom", eSpecBool, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {185, "AnimationOppositeDirection", eSpecBool, -2, -1, 112, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {186, "AnimationRandomOrder", eSpecBool, -2, -1, 112, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {187, "AnimationNumberOfLoops", eSpecInt, -2, 1, -1, -1, -1, 0, eSpecNewObject, "1", "1"},
    {188, "AnimationPause", eSpecInt, -2, 1, -1, -1, -1, 0, eSpecNewObject, "20", "20"},
    {189, "AnimationPosition", eSpecPoint, -2, 1, -1, -1, -1, 0, eSpecNewObject, "(0, 0)", "(0, 0)"},
    {190, "AnimationAction", eSpecLink, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {235, "AnimationSprites", eSpecSpriteList, -2, 18, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {284, "AnimationMirror", eSpecLink, -2, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {285, "AnimationDirection", eSpecInt, -2, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {338, "AnimationMove", eSpecBool, -2, 24, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {344, "AnimationUseIndividualPause", eSpecBool, -2, 25, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {360, "AnimationStandingSprite", eSpecSprite, -2, 27, 111, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {366, "AnimationResetPosition", eSpecBool, -2, 30, 111, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {367, "AnimationCenter", eSpecPoint, -2, 30, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {576, "AnimationPropertyFrames", eSpecLinkList, 28, 54, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {656, "AnimationReplay", eSpecInt, -2, 112, -1, -1, -1, 0, eSpecNewObject, "0", "0"},
    {726, "AnimationModelAnimIndex", eSpecInt, -2, 142, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {727, "AnimationModelAnimSpeed", eSpecInt, -2, 142, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {760, "AnimationWalkSteps", eSpecFloatList, -2, 166, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {808, "AnimationModelFile", eSpecPath, -2, 180, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {809, "AnimationModelName", eSpecString, -2, 180, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {811, "AnimationEndDirection", eSpecInt, -2, 180, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {849, "AnimationPauses", eSpecIntList, -2, 187, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// AnimationFrames
const TFieldSpec kAnimationFramesFieldSpecs[5] = {
    {571, "AnimationFrameIndex", eSpecInt, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {572, "AnimationFrameSound", eSpecPath, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {573, "AnimationFrameSoundVolume", eSpecInt, -2, 1, -1, -1, -1, 0, eSpecNewObject, "100", "100"},
    {574, "AnimationFrameSoundBalance", eSpecInt, -2, 1, -1, -1, -1, 0, eSpecNewObject, "0", "0"},
    {575, "AnimationFrameAction", eSpecLink, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// Models
const TFieldSpec kModelsFieldSpecs[2] = {
    {706, "ModelModel", eSpecPath, -2, 140, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {707, "ModelTextures", eSpecPathList, -2, 140, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// CommentSets
const TFieldSpec kCommentSetsFieldSpecs[2] = {
    {264, "CommentSetElements", eSpecLinkList, 14, -1, 48, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {557, "CommentSetEntries", eSpecLinkList, 27, 48, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// CommentSetEntries
const TFieldSpec kCommentSetEntriesFieldSpecs[2] = {
    {559, "CommentSetEntryText", eSpecLink, -2, 1, -1, -1, -1, 0, eSpecNewObject, nullptr, "a new Texts object"},
    {560, "CommentSetEntryCommand", eSpecLink, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};
