// The table registry: the Game table and the 44 tables of a game with the
// parameters of their type groups, and the order in which they are built.
#include "database/internal/SchemaFieldSpecs.h"

namespace {

// Columns: index, plural id, plural, singular id, singular, enumeration name,
// storage class, data first/end, savegame first/end (-1 unbounded),
// active-link field (-1 none), flag, field descriptors.
const TTableSpec kGameTableSpec = {-1, -1, nullptr, 116, "Game", nullptr, 2, -1, -1, -1, -1, -1, -1, kGameFieldSpecs, 158};

// Each row must sit at the position given in its first column, because GetTableSpec picks a row by
// array position and doesn't compare that column. The same numbers serve as link tables in the
// field descriptors: ButtonActions and SceneActions carry 7, which is the Actions row here.
// Inserting or reordering rows would therefore redirect links, so a new table goes at the end and
// raises kSchemaTableCount. The last column is the length of the descriptor array beside it and
// has to change with it, as with 28 for Interfaces. Languages has no descriptors, hence its null
// pointer and 0.
const TTableSpec kTableSpecs[kSchemaTableCount] = {
    {0, 105, "Characters", 148, "Character", "eCharacters", 2, -1, -1, -1, -1, -1, 0, kCharactersFieldSpecs, 57},
    {1, 102, "Interfaces", 137, "Interface", "eInterfaces", 2, 1, -1, 100, -1, -1, 0, kInterfacesFieldSpecs, 28},
    {2, 106, "Buttons", 152, "Button", "eButtons", 0, -1, -1, -1, -1, -1, 0, kButtonsFieldSpecs, 31},
    {3, 103, "Fonts", 141, "Font", "eFonts", 0, -1, -1, -1, -1, -1, 0, kFontsFieldSpecs, 19},
    {4, 101, "Scenes", 129, "Scene", "eScenes", 2, 1, -1, 43, -1, -1, 0, kScenesFieldSpecs, 30},
    {5, 104, "Points", 144, "Point", "ePoints", 0, -1, -1, -1, -1, -1, 0, kPointsFieldSpecs, 3},
    {6, 107, "Objects", 163, "Object", "eObjects", 2, 1, -1, 100, -1, -1, 0, kObjectsFieldSpecs, 37},
    {7, 108, "Actions", 158, "Action", "eActions", 0, -1, -1, -1, -1, -1, 0, kActionsFieldSpecs, 4},
    {8, 109, "ActionParts", 178, "ActionPart", "eActionParts", 0, -1, -1, -1, -1, -1, 0, kActionPartsFieldSpecs, 9},
    {9, 110, "Animations", 182, "Animation", "eAnimations", 0, -1, -1, -1, -1, -1, 0, kAnimationsFieldSpecs, 24},
    {10, 111, "Conditions", 192, "Condition", "eConditions", 2, -1, -1, -1, -1, -1, 0, kConditionsFieldSpecs, 10},
    {11, 112, "Dialogs", 201, "Dialog", "eDialogs", 0, -1, -1, -1, -1, -1, 0, kDialogsFieldSpecs, 2},
    {12, 113, "DialogParts", 203, "DialogPart", "eDialogParts", 2, -1, -1, -1, -1, -1, 0, kDialogPartsFieldSpecs, 16},
    {13, 114, "Sprites", 207, "Sprite", "eSprites", 0, -1, -1, -1, -1, -1, 0, kSpritesFieldSpecs, 1},
    {14, 115, "Texts", 209, "Text", "eTexts", 0, -1, -1, -1, -1, -1, 0, kTextsFieldSpecs, 2},
    {15, 225, "Cursors", 226, "Cursor", "eCursors", 0, 15, -1, -1, -1, -1, 0, kCursorsFieldSpecs, 5},
    {16, 262, "CommentSets", 263, "CommentSet", "eCommentSets", 0, 23, -1, -1, -1, -1, 0, kCommentSetsFieldSpecs, 2},
    {17, 265, "Outfits", 266, "Outfit", "eOutfits", 2, 23, -1, 100, -1, -1, 0, kOutfitsFieldSpecs, 36},
    {18, 260, "Languages", 261, "Language", "eLanguages", 0, 23, -1, -1, -1, -1, 1, nullptr, 0},
    {19, 254, "TextLanguages", 255, "TextLanguage", "eTextLanguages", 0, 23, 165, -1, -1, -1, 0, kTextLanguagesFieldSpecs, 3},
    {20, 326, "Values", 327, "Value", "eValues", 2, 24, -1, -1, -1, -1, 0, kValuesFieldSpecs, 7},
    {21, 351, "Loadings", 352, "Loading", "eLoadings", 0, 26, -1, -1, -1, -1, 1, kLoadingsFieldSpecs, 4},
    {22, 390, "Particles", 391, "Particle", "eParticles", 0, 41, -1, -1, -1, -1, 0, kParticlesFieldSpecs, 56},
    {23, 449, "ParticleContainers", 450, "ParticleContainer", "eParticleContainers", 0, 41, -1, -1, -1, -1, 0, kParticleContainersFieldSpecs, 6},
    {24, 532, "ActiveTexts", 531, "ActiveText", "eActiveTexts", 1, -1, -1, -1, -1, 624, 0, kActiveTextsFieldSpecs, 13},
    {25, 534, "ActiveActions", 533, "ActiveAction", "eActiveActions", 1, -1, -1, -1, -1, 625, 0, kActiveActionsFieldSpecs, 7},
    {26, 536, "ActiveAnimations", 535, "ActiveAnimation", "eActiveAnimations", 1, -1, -1, -1, -1, 626, 0, kActiveAnimationsFieldSpecs, 16},
    {27, 557, "CommentSetEntries", 558, "CommentSetEntry", "eCommentSetEntries", 0, 48, -1, -1, -1, -1, 0, kCommentSetEntriesFieldSpecs, 2},
    {28, 569, "AnimationFrames", 570, "AnimationFrame", "eAnimationFrames", 0, 54, -1, -1, -1, -1, 0, kAnimationFramesFieldSpecs, 5},
    {29, 636, "WaySystems", 637, "WaySystem", "eWaySystems", 0, 99, -1, -1, -1, -1, 0, kWaySystemsFieldSpecs, 2},
    {30, 649, "Scripts", 650, "Script", "eScripts", 0, 100, -1, -1, -1, -1, 0, kScriptsFieldSpecs, 2},
    {31, 657, "InterfaceClasses", 658, "InterfaceClass", "eInterfaceClasses", 0, 114, -1, -1, -1, -1, 0, kInterfaceClassesFieldSpecs, 1},
    {32, 672, "ActionAreas", 673, "ActionArea", "eActionAreas", 0, 120, -1, -1, -1, -1, 0, kActionAreasFieldSpecs, 2},
    {33, 676, "AreaActions", 677, "AreaAction", "eAreaActions", 0, 120, -1, -1, -1, -1, 0, kAreaActionsFieldSpecs, 3},
    {34, 692, "ScriptVariables", 693, "ScriptVariable", "eScriptVariables", 1, -1, -1, 133, -1, -1, 0, kScriptVariablesFieldSpecs, 5},
    {35, 704, "Models", 705, "Model", "eModels", 2, 140, 143, 140, 145, -1, 0, kModelsFieldSpecs, 2},
    {36, 816, "Shaders", 817, "Shader", "eShaders", 2, 181, -1, -1, -1, -1, 0, kShadersFieldSpecs, 3},
    {37, 828, "AudioBusses", 827, "AudioBus", "eAudioBusses", 2, 184, -1, -1, -1, -1, 0, kAudioBussesFieldSpecs, 7},
    {38, 833, "Events", 832, "Event", "eEvents", 2, 184, -1, -1, -1, -1, 0, kEventsFieldSpecs, 3},
    {39, 858, "Plugins", 859, "Plugin", "ePlugins", 2, 189, -1, -1, -1, -1, 0, kPluginsFieldSpecs, 3},
    {40, 868, "BlockContainers", 869, "BlockContainer", "eBlockContainers", 2, 192, -1, -1, -1, -1, 0, kBlockContainersFieldSpecs, 3},
    {41, 871, "Blocks", 872, "Block", "eBlocks", 2, 192, -1, -1, -1, -1, 0, kBlocksFieldSpecs, 6},
    {42, 893, "Curves", 894, "Curve", "eCurves", 2, 196, -1, -1, -1, -1, 0, kCurvesFieldSpecs, 2},
    {43, 897, "Components", 898, "Component", "eComponents", 2, 197, -1, -1, -1, -1, 0, kComponentsFieldSpecs, 3},
};

// Loadings comes first: a new Game creates its loading-screen object before
// anything else.
const int8_t kConstructionOrder[kSchemaTableCount] = {
    21, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9,
    10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
    33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
};

}  // namespace

// Covers just the numbered tables, so position 0 is Characters. The Game table is kept outside the
// array and has to be fetched with GetTableSpec(-1). The span refers to static storage, so it
// stays valid while the program runs and callers don't free anything.
std::span<const TTableSpec> GetTableSpecs() { return kTableSpecs; }

// Accepts -1 for the Game table and 0 up to kSchemaTableCount - 1 for the others. Anything else
// gives null, including the -2 that field descriptors use for an open link, so callers must check
// the result before using it.
const TTableSpec* GetTableSpec(int index) {
  // This test has to come before the range check, which would otherwise reject -1 as negative and
  // make the Game table unreachable.
  if (index == -1) return &kGameTableSpec;
  if (index < 0 || index >= kSchemaTableCount) return nullptr;
  return &kTableSpecs[index];
}

// Yields table indices to pass to GetTableSpec, not specs. Each numbered table occurs once and
// Game is absent. Since 21 is moved to the front, positions 1 to 21 hold 0 to 20, and from
// position 22 on the position and the index agree again.
std::span<const int8_t> GetTableConstructionOrder() { return kConstructionOrder; }

// Resolves the index through GetTableSpec, so -1 gives the Game descriptors and 29 gives the two
// of WaySystems, in definition order.
std::span<const TFieldSpec> GetTableFieldSpecs(int index) {
  const TTableSpec* spec = GetTableSpec(index);
  // An unknown index ends as an empty span instead of a null dereference. Languages (18) also has
  // zero descriptors, so a caller that must tell an invalid index from a table without fields
  // should test GetTableSpec for null.
  if (spec == nullptr) return {};
  return spec->Fields();
}
