/*
 * Maps a table index to the callbacks that DefineTableSchema installs in the table's type group.
 * The result is built anew on each call and depends on the index alone, so no state is kept here.
 * Descriptions registered at run time are not seen here; the caller adds them where an entry
 * leaves the description null.
 */
#include "database/internal/SchemaCallbacks.h"

#include "database/SchemaBuild.h"
#include "database/TableIndex.h"
#include "database/Texts.h"

TTableCallbacks GetTableCallbacks(int32_t tableIndex) {
  using namespace pel_schema;
  switch (tableIndex) {
    // The values are positional: new object, state, description, state values. A state callback
    // and its value list belong together, so a change to what the callback sets needs the same
    // change in the list.
    case eGame: return {NewGame, GameState, nullptr, GameStateValues()};
    case eCharacters: return {NewCharacter, CharacterState, nullptr, CharacterStateValues()};
    case eInterfaces: return {NewInterface, InterfaceState, nullptr, InterfaceStateValues()};
    case eButtons: return {NewButton, ButtonState, nullptr, ButtonStateValues()};
    // Entries with three values leave the last member at its default, an empty span, which fits a
    // table without a state callback.
    case eFonts: return {NewFont, nullptr, nullptr};
    case eScenes: return {NewScene, SceneState, nullptr, SceneStateValues()};
    case eObjects: return {NewObject, ObjectState, nullptr, ObjectStateValues()};
    case eActions: return {NewAction, nullptr, nullptr};
    // The null description leaves room for ActionPartDescriptionCallback, which
    // InstallActionPartDescription registers; a callback named here would take precedence over it.
    case eActionParts: return {NewActionPart, nullptr, nullptr};
    case eAnimations: return {NewAnimation, nullptr, nullptr};
    case eConditions: return {NewCondition, nullptr, nullptr};
    case eDialogParts: return {NewDialogPart, DialogPartState, nullptr, DialogPartStateValues()};
    // The one entry with a description of its own, so a callback registered for texts through
    // SetTableDescriptionCallback has no effect. New texts get no callback.
    case eTexts: return {nullptr, nullptr, DescribeTextCallback};
    case eCursors: return {NewCursor, nullptr, nullptr};
    case eOutfits: return {NewOutfit, nullptr, nullptr};
    case eParticleContainers: return {NewParticleContainer, nullptr, nullptr};
    case eActiveTexts: return {NewActiveText, nullptr, nullptr};
    case eActiveActions: return {NewActiveAction, nullptr, nullptr};
    case eActiveAnimations: return {NewActiveAnimation, nullptr, nullptr};
    case eCommentSetEntries: return {NewCommentSetEntry, nullptr, nullptr};
    case eAnimationFrames: return {NewAnimationFrame, nullptr, nullptr};
    case eScripts: return {NewScript, nullptr, nullptr};
    case eAreaActions: return {NewAreaAction, nullptr, nullptr};
    case eShaders: return {NewShader, nullptr, nullptr};
    case eBlocks: return {NewBlock, nullptr, nullptr};
    case eCurves: return {NewCurve, nullptr, nullptr};
    case eComponents: return {NewComponent, nullptr, nullptr};
    // Tables not listed, and indices that are no table, get empty callbacks; a new table that
    // needs initial values has to be given a case above.
    default: return {};
  }
}
