// The new-object and state callbacks of the tables' schema definitions, one
// pair per table that has any. A new-object callback gives a freshly created
// object its design-time defaults and the children every object of its table
// owns; a state callback sets the run-time state fields to their start
// values. Values are written without notification: nothing listens to an
// object that has just been created or read.
#pragma once

#include <span>

class TPellucineObject;
struct TStateValue;

namespace pel_schema {

void NewGame(TPellucineObject* game);
void GameState(TPellucineObject* game);
std::span<const TStateValue> GameStateValues();

void NewScene(TPellucineObject* scene);
void SceneState(TPellucineObject* scene);
std::span<const TStateValue> SceneStateValues();
void NewObject(TPellucineObject* object);
void ObjectState(TPellucineObject* object);
std::span<const TStateValue> ObjectStateValues();
void NewAreaAction(TPellucineObject* areaAction);
void NewCurve(TPellucineObject* curve);

void NewCharacter(TPellucineObject* character);
void CharacterState(TPellucineObject* character);
std::span<const TStateValue> CharacterStateValues();
void NewOutfit(TPellucineObject* outfit);
void NewAnimation(TPellucineObject* animation);
void NewAnimationFrame(TPellucineObject* frame);
void NewCommentSetEntry(TPellucineObject* entry);

void NewAction(TPellucineObject* action);
void NewActionPart(TPellucineObject* part);
void NewCondition(TPellucineObject* condition);
void NewDialogPart(TPellucineObject* part);
void DialogPartState(TPellucineObject* part);
std::span<const TStateValue> DialogPartStateValues();
void NewScript(TPellucineObject* script);

void NewInterface(TPellucineObject* iface);
void InterfaceState(TPellucineObject* iface);
std::span<const TStateValue> InterfaceStateValues();
void NewButton(TPellucineObject* button);
void ButtonState(TPellucineObject* button);
std::span<const TStateValue> ButtonStateValues();
void NewCursor(TPellucineObject* cursor);
void NewFont(TPellucineObject* font);

void NewParticleContainer(TPellucineObject* container);
void NewShader(TPellucineObject* shader);
void NewBlock(TPellucineObject* block);
void NewComponent(TPellucineObject* component);

void NewActiveText(TPellucineObject* text);
void NewActiveAction(TPellucineObject* action);
void NewActiveAnimation(TPellucineObject* animation);

}  // namespace pel_schema
