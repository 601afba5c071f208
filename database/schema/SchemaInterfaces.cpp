// Field descriptors of interfaces, interface classes, buttons, cursors, fonts,
// sprites, texts, text languages and languages, one row per descriptor in the
// order the table's definition adds them.
// Columns: id, name, kind, link table (-2 open), data first/end, savegame
// first/end (-1 unbounded), storage class, default source, default value,
// new-object note.
#include "database/internal/SchemaFieldSpecs.h"

// Interfaces
const TFieldSpec kInterfacesFieldSpecs[28] = {
    {138, "InterfaceScrollStepSize", eSpecInt, -2, -1, -1, 100, -1, 2, eSpecNewObject, "1", "1"},
    {238, "InterfaceSprite", eSpecSprite, -2, 18, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {140, "InterfaceButtons", eSpecLinkList, 2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {298, "InterfaceStandardCommand", eSpecLink, -2, 23, -1, 100, -1, 2, eSpecNoDefault, nullptr, nullptr},
    {302, "InterfaceOffset", eSpecPoint, -2, 23, -1, 100, -1, 2, eSpecNoDefault, nullptr, nullptr},
    {314, "InterfaceDisplacement", eSpecInt, -2, 23, -1, 100, -1, 2, eSpecNewObject, "1", "1"},
    {320, "InterfaceActionTextFont", eSpecLink, -2, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {319, "InterfaceActionTextRect", eSpecRect, -2, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {389, "InterfaceTextOnScreen", eSpecBool, -2, 40, 99, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {324, "InterfaceSize", eSpecInt, -2, 23, -1, 100, -1, 2, eSpecNoDefault, nullptr, nullptr},
    {325, "InterfaceBorder", eSpecPointList, -2, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {388, "InterfaceLeaveAction", eSpecLink, -2, 40, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {452, "InterfaceConditions", eSpecLinkList, 10, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {453, "InterfaceValues", eSpecLinkList, 20, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {608, "InterfaceItems", eSpecLinkList, -2, -1, -1, 100, 114, 1, eSpecNoDefault, nullptr, nullptr},
    {609, "InterfaceItemsScrollPosition", eSpecInt, -2, -1, -1, 100, -1, 1, eSpecState, "0", "0"},
    {586, "InterfaceActive", eSpecBool, -2, 99, 114, 100, 114, 2, eSpecNoDefault, nullptr, nullptr},
    {606, "InterfaceVisible", eSpecBool, -2, -1, -1, 100, -1, 1, eSpecNewObject, "true", "true"},
    {603, "InterfaceVisibility", eSpecInt, -2, -1, -1, 100, -1, 1, eSpecState, "100", "100"},
    {604, "InterfaceDestVisibility", eSpecInt, -2, -1, -1, 100, -1, 1, eSpecState, "100", "100"},
    {605, "InterfaceTimeToDestVisibility", eSpecInt, -2, -1, -1, 100, -1, 1, eSpecState, "0", "0"},
    {607, "InterfaceActiveCommand", eSpecLink, -2, 1, -1, -1, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {587, "InterfaceDrawActionText", eSpecBool, -2, 99, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {659, "InterfaceInterfaceClass", eSpecLink, -2, 114, -1, -1, -1, 0, eSpecNewObject, nullptr, "link to the first entry of GameInterfaceClasses (when any)"},
    {688, "InterfacePosition", eSpecPoint, -2, -1, -1, 128, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {789, "InterfaceShowAlways", eSpecBool, -2, 176, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {802, "InterfaceMatrixId", eSpecInt, -2, -1, -1, 180, -1, 1, eSpecState, "1", "1"},
    {908, "InterfaceComponents", eSpecLinkList, 43, 197, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// InterfaceClasses
const TFieldSpec kInterfaceClassesFieldSpecs[1] = {
    {660, "InterfaceClassName", eSpecString, -2, 114, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// Buttons
const TFieldSpec kButtonsFieldSpecs[31] = {
    {153, "ButtonAction", eSpecInt, -2, -1, 100, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {342, "ButtonActiveSprite", eSpecLink, -2, 25, -1, -1, -1, 0, eSpecNewObject, nullptr, "a new Sprites object"},
    {343, "ButtonInactiveSprite", eSpecLink, -2, 25, -1, -1, -1, 0, eSpecNewObject, nullptr, "a new Sprites object"},
    {229, "ButtonCursor", eSpecLink, -2, 15, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {295, "ButtonName", eSpecLink, -2, 23, -1, -1, -1, 0, eSpecNewObject, nullptr, "a new Texts object"},
    {296, "ButtonConjunction", eSpecLink, -2, 23, -1, -1, -1, 0, eSpecNewObject, nullptr, "a new Texts object"},
    {297, "ButtonType", eSpecInt, -2, 23, -1, -1, -1, 0, eSpecNewObject, "4", "4"},
    {612, "ButtonCommandType", eSpecInt, -2, 100, -1, -1, -1, 0, eSpecNewObject, "0", "0"},
    {336, "ButtonUse", eSpecInt, -2, 24, -1, -1, -1, 0, eSpecNewObject, "2", "2"},
    {387, "ButtonUseOnOwnCharacter", eSpecBool, -2, 40, 100, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {613, "ButtonUseOnCurrentCharacter", eSpecBool, -2, 100, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {454, "ButtonPolygon", eSpecPointList, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {455, "ButtonActions", eSpecLinkList, 7, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {543, "ButtonCondition", eSpecLink, -2, 43, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {544, "ButtonConditionNegate", eSpecBool, -2, 43, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {545, "ButtonAnimation", eSpecLink, -2, 43, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {546, "ButtonAnimations", eSpecLinkList, 9, 43, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {567, "ButtonDraggable", eSpecBool, -2, 53, -1, -1, -1, 0, eSpecNewObject, "false", "false"},
    {584, "ButtonGroup", eSpecLinkList, 2, 60, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {796, "ButtonRotation", eSpecFloat, -2, -1, -1, 180, -1, 1, eSpecState, "0.0", "0.0"},
    {797, "ButtonRotationCenter", eSpecPoint, -2, -1, -1, 180, -1, 1, eSpecState, "(-1, -1)", "(-1, -1)"},
    {798, "ButtonShaderSet", eSpecInt, -2, -1, -1, 180, -1, 1, eSpecState, "-1", "-1"},
    {799, "ButtonScale", eSpecFloat, -2, -1, -1, 180, -1, 1, eSpecState, "1.0", "1.0"},
    {800, "ButtonMatrixId", eSpecInt, -2, -1, -1, 180, -1, 1, eSpecState, "1", "1"},
    {814, "ButtonScaleX", eSpecFloat, -2, -1, -1, 180, -1, 1, eSpecState, "1.0", "1.0"},
    {815, "ButtonScaleY", eSpecFloat, -2, -1, -1, 180, -1, 1, eSpecState, "1.0", "1.0"},
    {882, "ButtonValue", eSpecLink, 20, 194, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {883, "ButtonValueOperator", eSpecInt, -2, 194, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {884, "ButtonValueInt", eSpecInt, -2, 194, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {888, "ButtonVisibility", eSpecInt, -2, -1, -1, 195, -1, 1, eSpecState, "100", "100"},
    {906, "ButtonComponents", eSpecLinkList, 43, 197, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// Cursors
const TFieldSpec kCursorsFieldSpecs[5] = {
    {240, "CursorSpritesActive", eSpecSpriteList, -2, 18, 99, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {241, "CursorSpritesInActive", eSpecSpriteList, -2, 18, 99, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {647, "CursorActiveAnimation", eSpecLink, -2, 99, -1, -1, -1, 0, eSpecNewObject, nullptr, "a new Animations object"},
    {648, "CursorInactiveAnimation", eSpecLink, -2, 99, -1, -1, -1, 0, eSpecNewObject, nullptr, "a new Animations object"},
    {239, "CursorHotspot", eSpecPoint, -2, 18, 100, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// Fonts
const TFieldSpec kFontsFieldSpecs[19] = {
    {248, "FontSprite", eSpecSprite, -2, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {143, "FontLetters", eSpecRectList, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {249, "FontAlphabet", eSpecString, -2, 23, -1, -1, -1, 0, eSpecNewObject, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "\"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789\""},
    {250, "FontLetterSpacing", eSpecInt, -2, 23, -1, -1, -1, 0, eSpecNewObject, "-4", "-4"},
    {540, "VerticalLetterSpacing", eSpecInt, -2, 42, -1, -1, -1, 0, eSpecNewObject, "3", "3"},
    {623, "FontSpaceWidth", eSpecInt, -2, 100, -1, -1, -1, 0, eSpecNewObject, "10", "10"},
    {634, "FontAutoLineBreak", eSpecBool, -2, 100, -1, -1, -1, 0, eSpecNewObject, "false", "false"},
    {635, "FontLineWidth", eSpecInt, -2, 100, -1, -1, -1, 0, eSpecNewObject, "100", "100"},
    {703, "FontKerning", eSpecString, -2, 138, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {769, "FontTrueTypeFont", eSpecBool, -2, 171, -1, -1, -1, 0, eSpecNewObject, "false", "false"},
    {770, "FontFont", eSpecLink, -2, 171, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {771, "FontTrueTypeFontPath", eSpecPath, -2, 171, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {772, "FontSize", eSpecFloat, -2, 171, -1, -1, -1, 0, eSpecNewObject, "12.0", "12.0"},
    {773, "FontColor", eSpecInt, -2, 171, -1, -1, -1, 0, eSpecNewObject, "16777215", "16777215 (0xFFFFFF)"},
    {774, "FontBorder", eSpecBool, -2, 171, -1, -1, -1, 0, eSpecNewObject, "true", "true"},
    {775, "FontBorderColor", eSpecInt, -2, 171, -1, -1, -1, 0, eSpecNewObject, "0", "0"},
    {776, "FontBorderSize", eSpecFloat, -2, 171, -1, -1, -1, 0, eSpecNewObject, "2.0", "2.0"},
    {777, "FontShadow", eSpecBool, -2, 171, -1, -1, -1, 0, eSpecNewObject, "true", "true"},
    {778, "FontShadowOffset", eSpecPoint, -2, 171, -1, -1, -1, 0, eSpecNewObject, "(1, 1)", "(1, 1)"},
};

// Sprites
const TFieldSpec kSpritesFieldSpecs[1] = {
    {237, "SpriteSprite", eSpecSprite, -2, 18, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// Texts
const TFieldSpec kTextsFieldSpecs[2] = {
    {253, "TextAll", eSpecLinkList, -2, 23, 167, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {761, "TextTextLanguages", eSpecTextLanguageList, -2, 167, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// TextLanguages
const TFieldSpec kTextLanguagesFieldSpecs[3] = {
    {256, "TextLanguageText", eSpecString, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {257, "TextLanguageSound", eSpecPath, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {258, "TextLanguageLanguage", eSpecLink, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// Languages has no fields.
