// Field descriptors of actions, action parts, conditions, values, dialogs,
// dialog parts, scripts and script variables, one row per descriptor in the
// order the table's definition adds them.
// Columns: id, name, kind, link table (-2 open), data first/end, savegame
// first/end (-1 unbounded), storage class, default source, default value,
// new-object note.
#include "database/internal/SchemaFieldSpecs.h"

// Actions
const TFieldSpec kActionsFieldSpecs[4] = {
    {159, "ActionExecutionType", eSpecInt, -2, 1, -1, -1, -1, 0, eSpecNewObject, nullptr, "6 when the parent is an Objects object"},
    {160, "ActionFixture", eSpecLink, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {161, "ActionCommand", eSpecLink, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {162, "ActionActionParts", eSpecLinkList, 8, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// ActionParts
const TFieldSpec kActionPartsFieldSpecs[9] = {
    {179, "ActionPartCommand", eSpecInt, -2, 1, -1, -1, -1, 0, eSpecNewObject, "0", "0"},
    {180, "ActionPartLink", eSpecLink, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {181, "ActionPartPath", eSpecPath, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {242, "ActionPartInt", eSpecInt, -2, 19, -1, -1, -1, 0, eSpecNewObject, "0", "0"},
    {290, "ActionPartAltLink", eSpecLink, -2, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {291, "ActionPartAltInt", eSpecInt, -2, 23, -1, -1, -1, 0, eSpecNewObject, "0", "0"},
    {591, "ActionPartAltInt2", eSpecInt, -2, 99, -1, -1, -1, 0, eSpecNewObject, "0", "0"},
    {654, "ActionPartString", eSpecString, -2, 100, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {909, "ActionPartDisabled", eSpecBool, -2, 197, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// Conditions
const TFieldSpec kConditionsFieldSpecs[10] = {
    {193, "ConditionIsVariable", eSpecBool, -2, 1, -1, -1, -1, 0, eSpecNewObject, "true", "true"},
    {194, "ConditionValue", eSpecBool, -2, 1, -1, -1, -1, 2, eSpecNoDefault, nullptr, nullptr},
    {195, "ConditionReturnNegate", eSpecBool, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {196, "ConditionCondition1Negate", eSpecBool, -2, 1, 187, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {197, "ConditionCondition2Negate", eSpecBool, -2, 1, 187, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {198, "ConditionOperator", eSpecInt, -2, 1, -1, -1, -1, 0, eSpecNewObject, "0", "0"},
    {199, "ConditionCondition1", eSpecLink, -2, 1, 187, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {200, "ConditionCondition2", eSpecLink, -2, 1, 187, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {844, "ConditionConditions", eSpecLinkList, 10, 187, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {845, "ConditionConditionsNegate", eSpecBoolList, -2, 187, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// Values
const TFieldSpec kValuesFieldSpecs[7] = {
    {328, "ValueInt", eSpecInt, -2, 1, -1, 43, -1, 2, eSpecNoDefault, nullptr, nullptr},
    {345, "ValueRandom", eSpecBool, -2, 25, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {346, "ValueRandomMin", eSpecInt, -2, 25, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {347, "ValueRandomMax", eSpecInt, -2, 25, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {632, "ValueString", eSpecString, -2, 100, -1, 100, -1, 2, eSpecNoDefault, nullptr, nullptr},
    {376, "ValueCurrent", eSpecInt, -2, -1, -1, 37, 43, 1, eSpecNoDefault, nullptr, nullptr},
    {805, "ValueFloat", eSpecFloat, -2, 184, -1, 184, -1, 2, eSpecNoDefault, nullptr, nullptr},
};

// Dialogs
const TFieldSpec kDialogsFieldSpecs[2] = {
    {202, "DialogDialogParts", eSpecLinkList, 12, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {825, "DialogCharacter", eSpecLink, -2, 182, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// DialogParts
const TFieldSpec kDialogPartsFieldSpecs[16] = {
    {204, "DialogPartCondition", eSpecLink, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {219, "DialogPartConditionValue", eSpecBool, -2, 10, 100, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {614, "DialogPartConditionNegate", eSpecBool, -2, 100, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {205, "DialogPartText", eSpecLink, -2, 1, -1, -1, -1, 0, eSpecNewObject, nullptr, "a new Texts object"},
    {206, "DialogPartAction", eSpecLink, 7, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {655, "DialogPartLinkedAction", eSpecLink, 7, 104, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {286, "DialogPartAnswerText", eSpecLink, -2, 23, -1, -1, -1, 0, eSpecNewObject, nullptr, "a new Texts object"},
    {287, "DialogPartReturn", eSpecInt, -2, 23, -1, -1, -1, 0, eSpecNewObject, "0", "0"},
    {288, "DialogPartRemove", eSpecBool, -2, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {289, "DialogPartNextDialog", eSpecLink, 11, 23, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {465, "DialogPartAltText", eSpecLink, -2, 41, -1, -1, -1, 0, eSpecNewObject, nullptr, "a new Texts object"},
    {466, "DialogPartUseAltText", eSpecBool, -2, 41, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {317, "DialogPartAvailable", eSpecBool, -2, -1, -1, 23, -1, 1, eSpecState, "true", "true"},
    {885, "DialogPartValue", eSpecLink, 20, 194, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {886, "DialogPartValueOperator", eSpecInt, -2, 194, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {887, "DialogPartValueInt", eSpecInt, -2, 194, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
};

// Scripts
const TFieldSpec kScriptsFieldSpecs[2] = {
    {652, "ScriptScript", eSpecString, -2, 1, -1, -1, -1, 0, eSpecNoDefault, nullptr, nullptr},
    {653, "ScriptType", eSpecInt, -2, 1, -1, -1, -1, 0, eSpecNewObject, "1", "1"},
};

// ScriptVariables
const TFieldSpec kScriptVariablesFieldSpecs[5] = {
    {695, "ScriptVariableValueType", eSpecInt, -2, -1, -1, 133, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {694, "ScriptVariableKeyType", eSpecInt, -2, -1, -1, 133, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {696, "ScriptVariableValue", eSpecString, -2, -1, -1, 133, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {697, "ScriptVariableIsGlobalVar", eSpecBool, -2, -1, -1, 133, -1, 1, eSpecNoDefault, nullptr, nullptr},
    {698, "ScriptVariableItems", eSpecLinkList, 34, -1, -1, 133, -1, 1, eSpecNoDefault, nullptr, nullptr},
};
