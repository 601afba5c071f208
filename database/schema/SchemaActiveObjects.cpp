// Field descriptors of the active texts, actions and animations of a running
// game (savegame data only), one row per descriptor in the order the table's
// definition adds them.
// Columns: id, name, kind, link table (-2 open), data first/end, savegame
// first/end (-1 unbounded), storage class, default source, default value,
// new-object note.
#include "database/internal/SchemaFieldSpecs.h"

// ActiveTexts
const TFieldSpec kActiveTextsFieldSpecs[13] = {
    {624, "TextSavedObject", eSpecLink, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {521, "TextRemainingText", eSpecString, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {522, "TextCurrentText", eSpecString, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {523, "TextPosition", eSpecPoint, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {524, "TextTimeToWait", eSpecInt, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {525, "TextTimeElapsed", eSpecInt, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {526, "TextFont", eSpecLink, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {527, "TextBackground", eSpecBool, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {528, "TextSpeaker", eSpecLink, -2, -1, -1, -1, 124, 1, eSpecNoDefault, nullptr, nullptr},
    {529, "TextActive", eSpecBool, -2, 1, -1, -1, -1, 1, eSpecNewObject, "false", "false"},
    {530, "TextWaitForAudio", eSpecBool, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {684, "TextOwner", eSpecLink, -2, -1, -1, 125, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {744, "TextAlignment", eSpecInt, -2, -1, -1, 155, -1, 1, eSpecNoDefault, nullptr, nullptr},
};

// ActiveActions
const TFieldSpec kActiveActionsFieldSpecs[7] = {
    {625, "ActionSavedObject", eSpecLink, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {488, "ActionActionPartStarted", eSpecBool, -2, 1, -1, -1, -1, 1, eSpecNewObject, "false", "false"},
    {489, "ActionActionPartIndex", eSpecInt, -2, 1, -1, -1, -1, 1, eSpecNewObject, "-1", "-1"},
    {490, "ActionContinueWaitForEndIfElse", eSpecInt, -2, 1, -1, -1, -1, 1, eSpecNewObject, "0", "0"},
    {491, "ActionTimerStarted", eSpecBool, -2, 1, -1, -1, -1, 1, eSpecNewObject, "false", "false"},
    {492, "ActionPauseTime", eSpecInt, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {842, "ActionSavedValue", eSpecInt, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
};

// ActiveAnimations
const TFieldSpec kActiveAnimationsFieldSpecs[16] = {
    {626, "AnimationSavedObject", eSpecLink, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {493, "AnimationLoops", eSpecInt, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {541, "PlayOppositeDirection", eSpecBool, -2, -1, -1, 42, -1, 1, eSpecNewObject, "false", "false"},
    {494, "AnimationCurrentSpriteIndex", eSpecInt, -2, 1, -1, -1, -1, 1, eSpecNewObject, "-1", "-1"},
    {495, "AnimationCurrentSpritePos", eSpecPoint, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {496, "AnimationCurrentPosition", eSpecPoint, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {497, "AnimationCalledTime", eSpecInt, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {499, "AnimationSize", eSpecFloat, -2, 1, -1, -1, -1, 1, eSpecNewObject, "-1.0", "-1.0"},
    {500, "AnimationWaiting", eSpecBool, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {501, "AnimationWaitingTime", eSpecInt, -2, 1, -1, -1, -1, 1, eSpecNewObject, "0", "0"},
    {542, "FrameCount", eSpecInt, -2, -1, -1, 42, -1, 1, eSpecNewObject, "0", "0"},
    {577, "AnimationPreloaded", eSpecBool, -2, -1, -1, 54, -1, 1, eSpecNewObject, "false", "false"},
    {580, "AnimationActive", eSpecBool, -2, -1, -1, 56, -1, 1, eSpecNewObject, "false", "false"},
    {644, "AnimationFirstFrame", eSpecInt, -2, -1, -1, 99, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {645, "AnimationLastFrame", eSpecInt, -2, -1, -1, 99, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {691, "AnimationStartedByUser", eSpecBool, -2, -1, -1, 133, -1, 1, eSpecNewObject, "false", "false"},
};
