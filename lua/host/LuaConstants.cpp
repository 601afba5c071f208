/*
 * Fills a Lua state with number globals, so that scripts can write names in place of values. The
 * names come from four sources: a fixed table of name and value pairs, the XML names of the field
 * ids, the names a database gives for its tables, and easing names put together from a family and
 * a variant. Each definition pushes one value and lets lua_setglobal pop it, so no group depends
 * on another or on what lies on the stack. A name defined twice keeps the later value.
 */
#include "lua/host/LuaConstants.h"

#include <lua.hpp>

#include <string>

#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/RuntimeHelpers.h"
#include "database/TableIndex.h"
#include "foundation/XmlNames.h"

namespace {

// One row of the table below. It is a plain aggregate, so the whole table can be constexpr; a
// value in braces must then be a constant that a double holds exactly, or the row does not
// compile.
struct TNamedConstant {
  const char* name;
  // A double holds any 32-bit integer exactly, so masks keep their bits: eKeyModLShift 1 and
  // eKeyModRShift 2 together are eKeyModShift 3.
  double value;
};

// Defines one global as a Lua float even when the value is whole: a script that prints eButtonGive
// sees 2.0, not 2. Comparisons and table lookups do not suffer, since Lua takes 2.0 and 2 as equal
// and turns a whole float key into an integer key.
void SetNumberGlobal(lua_State* L, const char* name, double value) {
  lua_pushnumber(L, value);
  // Pops the number again. It writes as an assignment in a script would, so a __newindex set on
  // the globals table would run.
  lua_setglobal(L, name);
}

// The enumeration constants in the order they are defined. The three button
// kinds appear twice, as they always have.
constexpr TNamedConstant kEnumerationConstants[] = {
    // sprite transparency modes
    {"eTransparencyUndefined", -1},
    {"eTransparencyAlpha", 2},
    {"eTransparencyNone", 0},
    {"eTransparencyColorKey", 1},
    // execution types of actions (4, 8 to 11, 29 and 30 have no name)
    {"eExecutionTypeRightMouseClick", eExecutionTypeRightMouseClick},
    {"eExecutionTypeMouseEntersArea", eExecutionTypeMouseEntersArea},
    {"eExecutionTypeMouseLeavesArea", eExecutionTypeMouseLeavesArea},
    {"eExecutionTypeFixtureDropped", eExecutionTypeFixtureDropped},
    {"eExecutionTypeCalledByOtherAction", eExecutionTypeCalledByOtherAction},
    {"eExecutionTypeActionCommand", eExecutionTypeActionCommand},
    {"eExecutionTypeLeftMouseClickIm", eExecutionTypeLeftMouseClickIm},
    {"eExecutionTypeLeftMouseDblClick", eExecutionTypeLeftMouseDblClick},
    {"eExecutionTypeLeftMouseDblClickIm", eExecutionTypeLeftMouseDblClickIm},
    {"eExecutionTypeLeftMouseHold", eExecutionTypeLeftMouseHold},
    {"eExecutionTypeLeftMouseHoldIm", eExecutionTypeLeftMouseHoldIm},
    {"eExecutionTypeRightMouseClickIm", eExecutionTypeRightMouseClickIm},
    {"eExecutionTypeActionCommandIm", eExecutionTypeActionCommandIm},
    {"eExecutionTypeCommandMouseClickIm", eExecutionTypeCommandMouseClickIm},
    {"eExecutionTypeCombinedCommandMouseClickIm", eExecutionTypeCombinedCommandMouseClickIm},
    {"eExecutionTypeFixtureDroppedIm", eExecutionTypeFixtureDroppedIm},
    {"eExecutionTypeActionCommandBoth", eExecutionTypeActionCommandBoth},
    {"eExecutionTypeActionCommandImBoth", eExecutionTypeActionCommandImBoth},
    {"eExecutionTypeActionCommandOther", eExecutionTypeActionCommandOther},
    {"eExecutionTypeActionCommandImOther", eExecutionTypeActionCommandImOther},
    {"eExecutionTypeFixtureDroppedBoth", eExecutionTypeFixtureDroppedBoth},
    {"eExecutionTypeFixtureDroppedImBoth", eExecutionTypeFixtureDroppedImBoth},
    {"eExecutionTypeFixtureDroppedOther", eExecutionTypeFixtureDroppedOther},
    {"eExecutionTypeFixtureDroppedImOther", eExecutionTypeFixtureDroppedImOther},
    {"eAtBeginningOfScene", eAtBeginningOfScene},
    {"eAtEndOfScene", eAtEndOfScene},
    // animation replay
    {"eReplayNormal", 0},
    {"eReplayReverse", 1},
    {"eReplayRandom", 2},
    // button kinds
    {"eButtonNormal", 0},
    {"eButtonCombined", 1},
    {"eButtonGive", 2},
    {"eButtonNormal", 0},
    {"eButtonCombined", 1},
    {"eButtonGive", 2},
    // button types
    {"eButtonPlaceholder", 0},
    {"eButtonScrollUp", 1},
    {"eButtonScrollDown", 2},
    {"eButtonCommand", 3},
    {"eButtonActionArea", 4},
    {"eButtonCommandGroup", 5},
    {"eButtonCommandInGroup", 6},
    // use-on targets
    {"eUseOnAll", 0},
    {"eUseOnCharacters", 1},
    {"eUseOnObjects", 2},
    // character animations
    {"eNoAnim", 0},
    {"eWalkAnim", 1},
    {"eTalkAnim", 2},
    {"eStandingAnim", 3},
    {"eCharacterAnim", 4},
    {"eRandomAnim", 5},
    // dialog return
    {"eDialogReturnToSame", 0},
    {"eDialogReturnToUpper", 1},
    {"eDialogReturnToEnd", 2},
    // interpolation
    {"eLinearInterpolation", 0},
    {"eNearestNeighborInterpolation", 1},
    {"eTriLinearInterpolation", 2},
    // containers
    {"eMainContainer", 0},
    {"eSingleContainer", 1},
    {"eMultipleContainers", 2},
    // standard command
    {"eSetStdCommandAlways", 0},
    {"eSetStdCommandNever", 1},
    {"eSetStdCommandOnSuccess", 2},
    // mouse action behaviour
    {"eMouseActionBehaviourDoNotSendCharacter", 0},
    {"eMouseActionBehaviourSendCharacterToCursor", 1},
    {"eMouseActionBehaviourSendCharacterToObjects", 2},
    // text output
    {"eTextAndSpeechOutput", 0},
    {"eOnlySpeechOutput", 1},
    {"eOnlyTextOutput", 2},
    // action text
    {"eDrawNoActionText", 0},
    {"eDrawActionTextAtCurrentPos", 1},
    {"eDrawActionTextAtRect", 2},
    // disable interaction
    {"eDisableInteractionNever", 0},
    {"eDisableInteractionCharacterAnim", 1},
    {"eDisableInteractionAlways", 2},
    // shader exclusion
    {"eShaderExcludeNothing", 0},
    {"eShaderExcludeInterfaces", 1},
    {"eShaderExcludeTextsAndCursor", 2},
    {"eShaderExcludeCursor", 3},
    // scene fades
    {"eFadeNo", eFadeNo},
    {"eFadeIn", eFadeIn},
    {"eFadeOut", eFadeOut},
    {"eFadeInAndOut", eFadeInAndOut},
    {"eFadeToNew", eFadeToNew},
    {"eShiftLeft", eShiftLeft},
    {"eShiftRight", eShiftRight},
    {"eTunnelEffect", eTunnelEffect},
    {"eTunnelEffectFadeOut", eTunnelEffectFadeOut},
    {"eTunnelEffectFadeIn", eTunnelEffectFadeIn},
    {"eFadeKeep", eFadeKeep},
    {"eFadeShader", eFadeShader},
    // interface displacement
    {"eInterfaceDisplacementTop", 0},
    {"eInterfaceDisplacementBottom", 1},
    {"eInterfaceDisplacementLeft", 2},
    {"eInterfaceDisplacementRight", 3},
    {"eInterfaceDisplacementAbsolute", 4},
    {"eInterfaceDisplacementRelative", 5},
    // script types
    {"eScriptTypeExecution", 0},
    {"eScriptTypeDefinition", 1},
    // text alignment
    {"eAlignLeft", 0},
    {"eAlignRight", 1},
    {"eAlignCentered", 2},
    {"eAlignLeftWithCenterPos", 3},
    {"eAlignRightWithCenterPos", 4},
    {"eAlignCenteredWithLeftPos", 5},
    // volume categories
    {"eMusicVolume", 0},
    {"eSoundVolume", 1},
    {"eSpeechVolume", 2},
    {"eMovieVolume", 3},
    {"eGlobalVolume", 4},
    // mouse and touch events
    {"eEvtMouseMove", 1},
    {"eEvtMouseLeftButtonDoubleClick", 2},
    {"eEvtMouseLeftButtonDown", 3},
    {"eEvtMouseLeftButtonUp", 4},
    {"eEvtMouseLeftButtonHold", 5},
    {"eEvtMouseLeftButtonHolding", 6},
    {"eEvtMouseRightButtonDoubleClick", 7},
    {"eEvtMouseRightButtonDown", 8},
    {"eEvtMouseRightButtonUp", 9},
    {"eEvtMouseMiddleButtonDown", 10},
    {"eEvtMouseMiddleButtonUp", 11},
    {"eEvtMouseWheelUp", 12},
    {"eEvtMouseWheelDown", 13},
    {"eEvtMultiGesture", 14},
    {"eEvtDollarGesture", 15},
    {"eEvtTouchDown", 16},
    {"eEvtTouchUp", 17},
    {"eEvtTouchMove", 18},
    // keyboard and controller events
    {"eEvtKeyUp", 2},
    {"eEvtKeyDown", 1},
    {"eEvtKeyTextInput", 3},
    {"eEvtControllerKeyUp", 5},
    {"eEvtControllerKeyDown", 4},
    {"eEvtControllerAxis", 6},
    {"eMsgControllerConnected", 7},
    {"eMsgControllerDisconnected", 8},
    {"eMsgControllerRemapped", 9},
    // key modifier bits (SDL2's key modifier masks)
    {"eKeyModLShift", 1},
    {"eKeyModRShift", 2},
    {"eKeyModLCtrl", 64},
    {"eKeyModRCtrl", 128},
    {"eKeyModLAlt", 256},
    {"eKeyModRAlt", 512},
    {"eKeyModLGui", 1024},
    {"eKeyModRGui", 2048},
    {"eKeyModNum", 4096},
    {"eKeyModCaps", 8192},
    {"eKeyModMode", 16384},
    {"eKeyModCtrl", 192},
    {"eKeyModShift", 3},
    {"eKeyModAlt", 768},
    {"eKeyModGui", 3072},
    // key codes (SDL2's key codes)
    {"eKeyReturn", 13},
    {"eKeyEscape", 27},
    {"eKeyBackspace", 8},
    {"eKeyTab", 9},
    {"eKeySpace", 32},
};

// The position in this array is the family number handed to EasingId. A name put in the middle
// would shift the ids of all families after it; Circ is 2 and Linear is 5, for example.
constexpr const char* kEasingFamilies[] = {"Back", "Bounce", "Circ",  "Cubic", "Elastic", "Linear",
                                           "None", "Quad",   "Quart", "Quint", "Sine"};
// The position is the variant, 0 to 2. EasingId multiplies the family by 3, so a fourth entry
// would make ids overlap: Back with variant 3 would get 3, the id of easeBounceIn.
constexpr const char* kEasingVariants[] = {"In", "Out", "InOut"};

}  // namespace

// Defines the global of a single field id. An id without a name is passed over silently, which
// lets the caller below walk a range with gaps.
void PushFieldConstant(lua_State* L, int32_t fieldId) {
  const char* name = GetXMLName(fieldId);
  // An id without a name would make the global "P" itself.
  if (!name || !*name) return;
  const std::string global = std::string("P") + name;
  // The id becomes a double without loss. Lua makes its own copy of the name, so the local string
  // may go afterwards.
  SetNumberGlobal(L, global.c_str(), fieldId);
}

void PushFieldConstants(lua_State* L) {
  // Both end markers are left out: the loop starts one past the first and stops before the second.
  // A field id outside them gets no global here.
  for (int32_t id = fid::PellucineAdventure + 1; id < fid::PellucineAdventureMax; ++id) PushFieldConstant(L, id);
}

void PushTableConstants(lua_State* L, const TPellucine& database) {
  // The index is signed because eGame is -1. The loop therefore makes one pass more than
  // kGameTableCount: indices -1 to 43 are 45 passes for a count of 44.
  for (int32_t index = eGame; index < kGameTableCount; ++index) {
    const std::string& name = database.GetTableEnumName(index, true);
    // A table without a name gets no global; otherwise its index would land under the empty name.
    if (name.empty()) continue;
    // Pushed as an integer, unlike the other constants, so a script prints 5 and not 5.0, and
    // math.type answers "integer".
    lua_pushinteger(L, index);
    lua_setglobal(L, name.c_str());
  }
}

void PushLuaConstants(lua_State* L) {
  // Rows are written in table order, so the last row of a repeated name wins. The repeated button
  // kinds carry the same numbers, and their second write changes nothing.
  for (const TNamedConstant& constant : kEnumerationConstants) SetNumberGlobal(L, constant.name, constant.value);
  int32_t family = 0;
  for (const char* familyName : kEasingFamilies) {
    // Starts again at 0 for each family. Counting on would give easeBounceIn variant 3 and so id
    // 6, which belongs to easeCircIn.
    int32_t variant = 0;
    for (const char* variantName : kEasingVariants) {
      // For example "ease" + "Bounce" + "Out" is family 1, variant 1, so id 3 * 1 + 1 = 4. The
      // last name, easeSineInOut, gets 3 * 10 + 2 = 32.
      const std::string name = std::string("ease") + familyName + variantName;
      SetNumberGlobal(L, name.c_str(), EasingId(family, variant));
      ++variant;
    }
    ++family;
  }
}
