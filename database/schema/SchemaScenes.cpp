// Field descriptors of scenes, objects, points, way systems, action areas, area
// actions, curves and loading screens, one row per descriptor in the order the
// table's definition adds them.
// Columns: id, name, kind, link table (-2 open), data first/end, savegame
// first/end (-1 unbounded), storage class, default source, default value,
// new-object note.
#include "database/internal/SchemaFieldSpecs.h"

// Scenes
const TFieldSpec kScenesFieldSpecs[30] = {
    {236, "SceneSprite", eSpecSprite, -2, 18, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {364, "SceneName", eSpecLink, -2, 28, -1, -1, -1, 0, eSpecNewObject, nullptr, "a new Texts object"},
    {132, "SceneBackgroundMusic", eSpecPath, -2, 1, -1, 43, -1, 2, eSpecNoDefault, nullptr, nullptr},
    {365, "SceneContinueMusic", eSpecBool, -2, 29, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {133, "CDTrack", eSpecInt, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {315, "SceneMusicVolume", eSpecInt, -2, 23, -1, 100, -1, 2, eSpecNewObject, "0", "0"},
    {316, "SceneMusicBalance", eSpecInt, -2, 23, -1, 100, -1, 2, eSpecNewObject, "0", "0"},
    {136, "SceneObjects", eSpecLinkList, 6, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {232, "SceneScrollOnEdges", eSpecBool, -2, 17, -1, 100, -1, 2, eSpecNewObject, "false", "false"},
    {292, "SceneIsMenu", eSpecBool, -2, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {293, "SceneCursor", eSpecLink, -2, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {322, "SceneSavegameAreas", eSpecRectList, -2, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {323, "SceneSavegameScrollStep", eSpecInt, -2, 23, -1, -1, -1, 0, eSpecNewObject, "1", "1"},
    {332, "SceneValues", eSpecLinkList, 20, 24, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {330, "SceneConditions", eSpecLinkList, 10, 24, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {335, "SceneActions", eSpecLinkList, 7, 24, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {348, "SceneSavegameFont", eSpecLink, 3, 25, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {441, "SceneParticleSystem", eSpecLink, 23, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {550, "SceneLightMap", eSpecPath, -2, 46, -1, 46, -1, 2, eSpecNoDefault, nullptr, nullptr},
    {568, "SceneScrollableArea", eSpecRect, -2, 54, -1, 54, -1, 2, eSpecNoDefault, nullptr, nullptr},
    {594, "SceneBrightness", eSpecInt, -2, -1, -1, 100, -1, 1, eSpecState, "100", "100"},
    {640, "SceneWaySystems", eSpecLinkList, 29, 99, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {641, "SceneCurrentWaySystem", eSpecLink, -2, 99, -1, 99, -1, 2, eSpecNoDefault, nullptr, nullptr},
    {681, "SceneActionAreas", eSpecLinkList, 32, 120, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {765, "SceneSavegameScreenshot", eSpecPath, -2, 170, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {794, "SceneShaderSet", eSpecInt, -2, -1, -1, 179, -1, 1, eSpecState, "-1", "-1"},
    {838, "SceneAudioBusses", eSpecLinkList, 37, 184, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {879, "SceneTestCharacter", eSpecLink, -2, 193, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {892, "SceneCurves", eSpecLinkList, 42, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {905, "SceneComponents", eSpecLinkList, 43, 197, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// Objects
const TFieldSpec kObjectsFieldSpecs[37] = {
    {251, "ObjectName", eSpecLink, 14, 23, -1, -1, -1, 0, eSpecNewObject, nullptr, "a new Texts object"},
    {341, "ObjectPolygon", eSpecPointList, -2, 25, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {222, "ObjectDirection", eSpecInt, -2, 13, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {169, "ObjectCondition", eSpecLink, 10, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {170, "ObjectSprite", eSpecLink, 13, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {171, "ObjectAnimation", eSpecLink, 9, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {172, "ObjectActions", eSpecLinkList, 7, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {174, "ObjectSprites", eSpecLinkList, -2, -1, 23, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {175, "ObjectConditions", eSpecLinkList, 10, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {176, "ObjectAnimations", eSpecLinkList, 9, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {329, "ObjectCenter", eSpecInt, -2, 24, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {333, "ObjectValues", eSpecLinkList, 20, 24, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {339, "ObjectPosition", eSpecPoint, -2, 24, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {350, "ObjectIsItem", eSpecBool, -2, 25, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {359, "ObjectConditionNegate", eSpecBool, -2, 26, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {384, "ObjectIsWalkable", eSpecBool, -2, 38, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {467, "ObjectParticleSystem", eSpecLink, 23, 41, 198, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {538, "ObjectScrollFactorX", eSpecInt, -2, 42, -1, -1, -1, 0, eSpecNewObject, "100", "100"},
    {539, "ObjectScrollFactorY", eSpecInt, -2, 42, -1, -1, -1, 0, eSpecNewObject, "100", "100"},
    {600, "ObjectVisibility", eSpecInt, -2, -1, -1, 100, -1, 1, eSpecState, "100", "100"},
    {601, "ObjectDestVisibility", eSpecInt, -2, -1, -1, 100, -1, 1, eSpecState, "100", "100"},
    {602, "ObjectTimeToDestVisibility", eSpecInt, -2, -1, -1, 100, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {665, "ObjectSnoopAnimation", eSpecLink, 9, 117, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {666, "ObjectSnoopAnimationPos", eSpecPoint, -2, 117, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {779, "ObjectOffset", eSpecPoint, -2, -1, -1, 172, -1, 1, eSpecState, "(0, 0)", "(0, 0)"},
    {783, "ObjectRotation", eSpecFloat, -2, -1, -1, 174, -1, 1, eSpecState, "0.0", "0.0"},
    {784, "ObjectRotationCenter", eSpecPoint, -2, -1, -1, 174, -1, 1, eSpecState, "(-1, -1)", "(-1, -1)"},
    {785, "ObjectShaderSet", eSpecInt, -2, -1, -1, 174, -1, 1, eSpecState, "-1", "-1"},
    {786, "ObjectScale", eSpecFloat, -2, -1, -1, 174, -1, 1, eSpecState, "1.0", "1.0"},
    {791, "ObjectModel", eSpecPath, -2, 178, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {792, "ObjectMatrixId", eSpecInt, -2, -1, -1, 178, -1, 1, eSpecState, "1", "1"},
    {812, "ObjectScaleX", eSpecFloat, -2, -1, -1, 180, -1, 1, eSpecState, "1.0", "1.0"},
    {813, "ObjectScaleY", eSpecFloat, -2, -1, -1, 180, -1, 1, eSpecState, "1.0", "1.0"},
    {846, "ObjectValue", eSpecLink, 20, 187, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {847, "ObjectValueOperator", eSpecInt, -2, 187, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {848, "ObjectValueInt", eSpecInt, -2, 187, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {902, "ObjectComponents", eSpecLinkList, 43, 197, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// Points
const TFieldSpec kPointsFieldSpecs[3] = {
    {145, "PointSize", eSpecInt, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {146, "PointPosition", eSpecPoint, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {147, "PointRelations", eSpecLinkList, 5, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// WaySystems
const TFieldSpec kWaySystemsFieldSpecs[2] = {
    {638, "WaySystemBorder", eSpecPointList, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {639, "WaySystemPoints", eSpecLinkList, 5, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// ActionAreas
const TFieldSpec kActionAreasFieldSpecs[2] = {
    {674, "ActionAreaPolygon", eSpecPointList, -2, 120, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {675, "ActionAreaActions", eSpecLinkList, 33, 120, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// AreaActions
const TFieldSpec kAreaActionsFieldSpecs[3] = {
    {678, "AreaActionCharacter", eSpecLink, 0, 120, -1, -1, -1, 0, eSpecNewObject, nullptr, "the any link"},
    {679, "AreaActionExecuteAlways", eSpecBool, -2, 120, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {680, "AreaActionAction", eSpecLink, 7, 120, -1, -1, -1, 0, eSpecNewObject, nullptr, "a new Actions object (its ActionExecutionType 29)"},
};

// Curves
const TFieldSpec kCurvesFieldSpecs[2] = {
    {895, "CurvePoints", eSpecPointList, -2, 196, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {896, "CurveType", eSpecInt, -2, 196, -1, -1, -1, 0, eSpecNewObject, "0", "0"},
};

// Loadings
const TFieldSpec kLoadingsFieldSpecs[4] = {
    {357, "LoadingMusic", eSpecPath, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {353, "LoadingSprite", eSpecSprite, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {355, "LoadingStatusSprite", eSpecSprite, -2, 99, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {356, "LoadingStatusCover", eSpecBool, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};
