// Callbacks of interfaces, buttons, cursors and fonts.
#include <string>

#include "database/FieldIds.h"
#include "database/internal/GameObjectAccess.h"
#include "database/Pellucine.h"
#include "database/PellucineObject.h"
#include "database/internal/SchemaCallbacks.h"
#include "database/TableIndex.h"

namespace pel_schema {

namespace {
// Used for the defaults below, which are written while the object is still being created and
// should not be announced.
constexpr ENotifyMode kQuiet = ENotifyMode::Never;
}  // namespace

// Writes the fixed defaults first and then looks for an interface class, so an early return costs
// the interface its class link but none of its values.
void NewInterface(TPellucineObject* iface) {
  iface->SetInt(fid::InterfaceDisplacement, 1, kQuiet);
  iface->SetInt(fid::InterfaceScrollStepSize, 1, kQuiet);
  iface->SetInt(fid::InterfaceDisplacement, 1, kQuiet);
  iface->SetBool(fid::InterfaceVisible, true, kQuiet);
  // The first interface class of the game by order number, when there is one.
  TPellucine* database = iface->GetDatabase();
  // The classes are reached through the game object of the database, so without a database there
  // is nothing to choose from.
  if (!database) return;
  TPellucineObjectList classes;
  pel_game::LinkedObjects(database->GetGameObject(), fid::GameInterfaceClasses, true, classes);
  // In a game fresh from NewGame the classes were created starting with "MainInterface", so that
  // one is picked while the order is unchanged. With no class at all the link stays as it was.
  if (!classes.IsEmpty()) pel_game::SetLinkTo(iface, fid::InterfaceInterfaceClass, classes.At(0));
}

// Shared by the two functions below, so applying the state and reporting it use the same values.
// The visible flag is also set in NewInterface; keep the two in step.
constexpr TStateValue kInterfaceStateValues[] = {
    TStateValue::Bool(fid::InterfaceVisible, true),
    TStateValue::Int(fid::InterfaceVisibility, 100),
    TStateValue::Int(fid::InterfaceDestVisibility, 100),
    TStateValue::Int(fid::InterfaceTimeToDestVisibility, 0),
    TStateValue::Int(fid::InterfaceItemsScrollPosition, 0),
    TStateValue::Int(fid::InterfaceMatrixId, 1),
};

void InterfaceState(TPellucineObject* iface) { iface->SetStateValues(kInterfaceStateValues); }
std::span<const TStateValue> InterfaceStateValues() { return kInterfaceStateValues; }

// The name, the conjunction and both sprites are separate child objects created along with the
// button, so later code finds them in place and only has to fill them.
void NewButton(TPellucineObject* button) {
  pel_game::CreateChild(button, eTexts, fid::ButtonName);
  pel_game::CreateChild(button, eTexts, fid::ButtonConjunction);
  pel_game::CreateChild(button, eSprites, fid::ButtonActiveSprite);
  pel_game::CreateChild(button, eSprites, fid::ButtonInactiveSprite);
  button->SetInt(fid::ButtonType, 4, kQuiet);
  button->SetInt(fid::ButtonCommandType, 0, kQuiet);
  button->SetInt(fid::ButtonUse, 2, kQuiet);
  button->SetBool(fid::ButtonDraggable, false, kQuiet);
}

// Two scales meet here: visibility counts up to 100 as an integer, while the scale factors are
// floats with 1.0 as the unchanged size. The rotation centre starts at (-1, -1), not at the corner
// (0, 0).
constexpr TStateValue kButtonStateValues[] = {
    TStateValue::Int(fid::ButtonVisibility, 100),
    TStateValue::Float(fid::ButtonRotation, 0.0f),
    TStateValue::Point(fid::ButtonRotationCenter, -1, -1),
    TStateValue::Int(fid::ButtonShaderSet, -1),
    TStateValue::Float(fid::ButtonScale, 1.0f),
    TStateValue::Float(fid::ButtonScaleX, 1.0f),
    TStateValue::Float(fid::ButtonScaleY, 1.0f),
    TStateValue::Int(fid::ButtonMatrixId, 1),
};

void ButtonState(TPellucineObject* button) { button->SetStateValues(kButtonStateValues); }
std::span<const TStateValue> ButtonStateValues() { return kButtonStateValues; }

// A cursor gets its two animations without a direction or a name, unlike those of an outfit.
void NewCursor(TPellucineObject* cursor) {
  pel_game::CreateChild(cursor, eAnimations, fid::CursorActiveAnimation);
  pel_game::CreateChild(cursor, eAnimations, fid::CursorInactiveAnimation);
}

void NewFont(TPellucineObject* font) {
  font->SetBool(fid::FontTrueTypeFont, false, kQuiet);
  font->SetFloat(fid::FontSize, 12.0f, kQuiet);
  font->SetInt(fid::FontColor, 0xFFFFFF, kQuiet);
  font->SetBool(fid::FontBorder, true, kQuiet);
  font->SetInt(fid::FontBorderColor, 0, kQuiet);
  font->SetFloat(fid::FontBorderSize, 2.0f, kQuiet);
  font->SetBool(fid::FontShadow, true, kQuiet);
  font->SetPoint(fid::FontShadowOffset, TPoint{1, 1}, kQuiet);
  // Holds 26 small letters, 26 capitals and 10 digits, 62 characters in all. The space is not
  // among them; it has a width field of its own below.
  font->SetString(fid::FontAlphabet,
                  std::u16string(u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"), kQuiet);
  // Letter spacing is signed, so code that reads it must not take it for a length.
  font->SetInt(fid::FontLetterSpacing, -4, kQuiet);
  font->SetInt(fid::VerticalLetterSpacing, 3, kQuiet);
  font->SetInt(fid::FontSpaceWidth, 10, kQuiet);
  font->SetBool(fid::FontAutoLineBreak, false, kQuiet);
  font->SetInt(fid::FontLineWidth, 100, kQuiet);
}

}  // namespace pel_schema
