// Field-descriptor arrays of every table, defined in the Schema<Area>.cpp files.
#pragma once

#include "database/internal/SchemaData.h"

// A const array at namespace scope is private to its source file by default; extern makes it one
// shared array. A definition that sees this header with another bound than 158 fails to compile.
extern const TFieldSpec kGameFieldSpecs[158];
extern const TFieldSpec kCharactersFieldSpecs[57];
extern const TFieldSpec kInterfacesFieldSpecs[28];
extern const TFieldSpec kButtonsFieldSpecs[31];
extern const TFieldSpec kFontsFieldSpecs[19];
extern const TFieldSpec kScenesFieldSpecs[30];
// The compiler rejects more rows than the bound but not fewer: two rows given for these three
// would leave a third with fieldId 0 and a null name.
extern const TFieldSpec kPointsFieldSpecs[3];
extern const TFieldSpec kObjectsFieldSpecs[37];
extern const TFieldSpec kActionsFieldSpecs[4];
extern const TFieldSpec kActionPartsFieldSpecs[9];
extern const TFieldSpec kAnimationsFieldSpecs[24];
extern const TFieldSpec kConditionsFieldSpecs[10];
extern const TFieldSpec kDialogsFieldSpecs[2];
extern const TFieldSpec kDialogPartsFieldSpecs[16];
extern const TFieldSpec kSpritesFieldSpecs[1];
extern const TFieldSpec kTextsFieldSpecs[2];
extern const TFieldSpec kCursorsFieldSpecs[5];
extern const TFieldSpec kCommentSetsFieldSpecs[2];
extern const TFieldSpec kOutfitsFieldSpecs[36];
extern const TFieldSpec kTextLanguagesFieldSpecs[3];
extern const TFieldSpec kValuesFieldSpecs[7];
// A place in this list is not a table index: counted from Characters as 0, Loadings is 20 here,
// yet its index is 21.
extern const TFieldSpec kLoadingsFieldSpecs[4];
extern const TFieldSpec kParticlesFieldSpecs[56];
extern const TFieldSpec kParticleContainersFieldSpecs[6];
extern const TFieldSpec kActiveTextsFieldSpecs[13];
extern const TFieldSpec kActiveActionsFieldSpecs[7];
extern const TFieldSpec kActiveAnimationsFieldSpecs[16];
extern const TFieldSpec kCommentSetEntriesFieldSpecs[2];
extern const TFieldSpec kAnimationFramesFieldSpecs[5];
extern const TFieldSpec kWaySystemsFieldSpecs[2];
extern const TFieldSpec kScriptsFieldSpecs[2];
extern const TFieldSpec kInterfaceClassesFieldSpecs[1];
extern const TFieldSpec kActionAreasFieldSpecs[2];
extern const TFieldSpec kAreaActionsFieldSpecs[3];
extern const TFieldSpec kScriptVariablesFieldSpecs[5];
extern const TFieldSpec kModelsFieldSpecs[2];
extern const TFieldSpec kShadersFieldSpecs[3];
extern const TFieldSpec kAudioBussesFieldSpecs[7];
extern const TFieldSpec kEventsFieldSpecs[3];
extern const TFieldSpec kPluginsFieldSpecs[3];
extern const TFieldSpec kBlockContainersFieldSpecs[3];
extern const TFieldSpec kBlocksFieldSpecs[6];
extern const TFieldSpec kCurvesFieldSpecs[2];
// TTableSpec holds a bare pointer and a separate fieldCount, so the bound is lost there: for these
// three rows a count of 4 would make Fields() span past the end, and 2 would hide the last row.
extern const TFieldSpec kComponentsFieldSpecs[3];
