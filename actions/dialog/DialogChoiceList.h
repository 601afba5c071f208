// The dialog choice list: while a dialog runs, the player picks one of its
// available dialog parts from a list that the game control draws each frame.
// Showing the list for a Dialogs object takes the look from the current
// character (the two dialog fonts, the dialog area, the scroll arrows, the
// background sprite, the space between parts), keeps the parts that pass
// their condition or value test and are still available, and lays out their
// wrapped text lines from the area's top-left corner. Mouse moves hover a
// part or an arrow; a click or a wheel step on an arrow scrolls by one line;
// a click on a part builds the game's dialog action from it
// (DialogAction.h), starts that action and stops the dialog.
//
// Ownership: one list lives inside the game control, which is its owner
// (TDialogChoiceOwner below: the current character, the game resolution, the
// fonts and stopping the dialog). The list holds handles to the dialog, its
// shown parts, the character and the two fonts, and owns the five pictures;
// the font manager is borrowed for each call.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/ObjRef.h"
#include "database/PellucineObject.h"
#include "foundation/Geometry.h"
#include "media/pictures/PictureIO.h"
#include "storage/Stopwatch.h"

class TFontManager;

// What the list asks of the game control that owns it.
class TDialogChoiceOwner {
 public:
  // The Characters object of the current character; empty without one.
  virtual TPelObjRef GetCurrentCharacterObject() = 0;
  // The game resolution (the list's area when the character gives none).
  virtual TSize GetScreenSize() = 0;
  // The game's fonts; null when there are none.
  virtual TFontManager* GetDialogFonts() = 0;
  // Ends the running dialog; clears this list.
  virtual void StopDialog() = 0;

 protected:
  ~TDialogChoiceOwner() = default;
};

// Wheel codes closer together than this (ms) scroll once.
inline constexpr uint32_t kDialogWheelInterval = 10;
// The wheel's mouse codes (the main loop's).
inline constexpr int32_t kDialogWheelUp = 12;
inline constexpr int32_t kDialogWheelDown = 13;

class DialogChoiceList {
 public:
  explicit DialogChoiceList(TDialogChoiceOwner& owner) : mOwner(owner) {}
  DialogChoiceList(const DialogChoiceList&) = delete;
  DialogChoiceList& operator=(const DialogChoiceList&) = delete;

  // Builds the list for the dialog (an empty handle only clears it).
  void Show(const TPelObjRef& dialog);
  // Empties the list and forgets the dialog and what was under the mouse;
  // the look stays until the next Show.
  void Clear();
  // The background sprite, the lines inside the area, then the arrows shown.
  void Draw();
  // The part or arrow under the mouse, in game coordinates.
  void UpdateHover(TPoint mouse);
  // A button release or double click: scrolls by a hovered arrow, else
  // chooses the hovered part.
  void Click();
  // Wheel up (12) or down (13): marks the arrow of that direction hovered
  // while it is shown and clicks; a code less than kDialogWheelInterval ms
  // after the last handled one is ignored.
  void HandleWheel(int32_t mouseCode);
  // Whether the arrows are shown: up while lines are scrolled away at the
  // top, down while the last line reaches below the area.
  void UpdateScrollArrows();

  // A dialog is shown and a part is under the mouse (the cursor shows its
  // active form).
  bool IsPartHovered() const { return !mDialog.IsEmpty() && mHoveredPart >= 0; }
  bool IsShown() const { return !mDialog.IsEmpty(); }
  const TPelObjRef& GetDialog() const { return mDialog; }
  const std::vector<std::u16string>& GetLines() const { return mLines; }
  const std::vector<TRect>& GetLineRects() const { return mLineRects; }
  const std::vector<int32_t>& GetLineParts() const { return mLineParts; }
  const TPellucineObjectList& GetAvailableParts() const { return mAvailableParts; }
  int32_t GetHoveredPart() const { return mHoveredPart; }
  bool IsScrollUpShown() const { return mScrollUpShown; }
  bool IsScrollDownShown() const { return mScrollDownShown; }
  bool IsScrollUpHovered() const { return mScrollUpHovered; }
  bool IsScrollDownHovered() const { return mScrollDownHovered; }
  int32_t GetScrollOffset() const { return mScrollOffset; }
  const TRect& GetArea() const { return mArea; }
  int32_t GetVerticalSpace() const { return mVerticalSpace; }
  // The time of the last handled wheel code (tests move its start).
  TStopwatch& GetWheelTimer() { return mWheelTimer; }

 private:
  // The character's dialog settings.
  void TakeLook();
  void AddPartLines(TFontManager* fonts, const TPelObjRef& part);
  void Layout(TFontManager* fonts);
  // Moves every line rectangle down by dy (up when negative).
  void MoveLines(int32_t dy);
  bool IsInsideArea(const TRect& line) const;
  void ChoosePart(TPelObjRef part);

  TDialogChoiceOwner& mOwner;
  TPelObjRef mDialog;
  std::vector<std::u16string> mLines;
  std::vector<TRect> mLineRects;
  std::vector<int32_t> mLineParts;
  TPellucineObjectList mAvailableParts;
  int32_t mHoveredPart = -1;
  bool mScrollUpShown = false;
  bool mScrollDownShown = false;
  bool mScrollUpHovered = false;
  bool mScrollDownHovered = false;
  TPelObjRef mActiveFont;
  TPelObjRef mInactiveFont;
  TPelObjRef mCharacter;
  TStopwatch mWheelTimer;
  TRect mArea;
  TPictureIO mScrollUpActive;
  TPictureIO mScrollUpInactive;
  TPictureIO mScrollDownActive;
  TPictureIO mScrollDownInactive;
  TPictureIO mDialogSprite;
  int32_t mScrollOffset = 0;
  int32_t mVerticalSpace = 0;
};
