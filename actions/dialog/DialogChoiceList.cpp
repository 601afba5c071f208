/*
 * Shows the choices of a dialog as wrapped text lines, tracks the mouse over them and starts the
 * action of the one chosen. Show collects the parts that pass, wraps and places their lines;
 * UpdateHover then records what is under the mouse, and Draw and Click act on that record rather
 * than on a position. mLines, mLineRects and mLineParts run in parallel, one entry per line, with
 * mLineParts holding an index into mAvailableParts. Scrolling shifts the rectangles themselves, so
 * they are always in screen position.
 */
#include "actions/dialog/DialogChoiceList.h"

#include "actions/dialog/DialogAction.h"
#include "actions/runtime/RunningActions.h"
#include "database/FieldIds.h"
#include "database/Pellucine.h"
#include "database/Texts.h"
#include "foundation/Sprite.h"
#include "foundation/VectorMath.h"
#include "foundation/WideString.h"
#include "graphicslib/GraphicsInterface.h"
#include "media/fonts/BitmapGlyphs.h"
#include "media/fonts/CFont.h"
#include "media/fonts/FontManager.h"
#include "scene/text/SText.h"

namespace {

// The words a part shows: its text in the current language with "<br/>" as
// line breaks and the value tags filled in, cut before a pause tag.
std::u16string ChoiceText(const TPelObjRef& part) {
  std::u16string text = GetTextInCurrentLanguage(part.GetLinkedObject(fid::DialogPartText).Get());
  ReplaceString(text, u"<br/>", u"\n", true);
  if (const TPellucine* database = part.GetDatabase()) static_cast<void>(ExpandValueTags(text, *database));
  // The cut comes after the value tags are filled in, so a pause tag brought in by a value ends
  // the text as well.
  const size_t pause = text.find(u"<p");
  if (pause != std::u16string::npos) text.resize(pause);
  return text;
}

void DrawPicture(TPictureIO& picture) { picture.Draw(TMatrix3(), 1.0f, TColorBytes(), 1.0f, nullptr); }

// Picture position and size, edges included.
bool PictureContains(const TPictureIO& picture, TPoint point) {
  return TRect(picture.GetPosition(), TSize(picture.GetWidth(), picture.GetHeight())).Contains(point);
}

}  // namespace

// The fonts, area and pictures are left alone here; TakeLook replaces them at the next Show.
void DialogChoiceList::Clear() {
  mDialog.Reset();
  mHoveredPart = -1;
  mScrollOffset = 0;
  mLines.clear();
  mLineRects.clear();
  mLineParts.clear();
  mAvailableParts.Clear();
  // A new list starts with nothing under the mouse until it moves.
  mScrollUpHovered = false;
  mScrollDownHovered = false;
  mScrollUpShown = false;
  mScrollDownShown = false;
}

void DialogChoiceList::Show(const TPelObjRef& dialog) {
  Clear();
  if (dialog.IsEmpty()) return;
  mDialog = dialog;
  TFontManager* fonts = mOwner.GetDialogFonts();
  TakeLook();
  // Wrapping and measuring both use the font selected here, so it must follow TakeLook and stay
  // selected through Layout. The hovered choice is drawn in the active font but keeps the
  // positions measured with this one.
  if (fonts) fonts->SelectFont(mInactiveFont, true);
  TPellucineObjectList parts;
  dialog.GetLinksOrdered(fid::DialogDialogParts, parts);
  for (size_t i = 0; i < parts.Size(); ++i) {
    const TPelObjRef part = TPelObjRef::FromPointer(parts.At(i));
    if (DialogPartPasses(part) && part.GetBool(fid::DialogPartAvailable)) AddPartLines(fonts, part);
  }
  Layout(fonts);
  UpdateScrollArrows();
}

void DialogChoiceList::TakeLook() {
  mCharacter = mOwner.GetCurrentCharacterObject();
  mActiveFont = mCharacter.GetLinkedObject(fid::CharacterActiveDialogFont);
  mInactiveFont = mCharacter.GetLinkedObject(fid::CharacterInactiveDialogFont);
  mArea = *mCharacter.GetRect(fid::CharacterDialogArea);
  // Only the top edge and the height mark an area as unset. An area with y 0 and height 1, for
  // example, is replaced by the whole screen.
  if (mArea.y == -1 || mArea.height <= 1) mArea = TRect(TPoint(0, 0), mOwner.GetScreenSize());
  mScrollUpActive.Assign(*mCharacter.GetSprite(fid::CharacterDialogActiveScrollUp));
  mScrollUpInactive.Assign(*mCharacter.GetSprite(fid::CharacterDialogInactiveScrollUp));
  mScrollDownActive.Assign(*mCharacter.GetSprite(fid::CharacterDialogActiveScrollDown));
  mScrollDownInactive.Assign(*mCharacter.GetSprite(fid::CharacterDialogInactiveScrollDown));
  mDialogSprite.Assign(*mCharacter.GetSprite(fid::CharacterDialogSprite));
  // The active arrows are drawn only while hovered, yet the hover test already needs their size,
  // so they cannot wait for their first drawing to be loaded.
  for (TPictureIO* arrow : {&mScrollUpActive, &mScrollUpInactive, &mScrollDownActive, &mScrollDownInactive})
    static_cast<void>(arrow->EnsureLoaded(0));
  mVerticalSpace = mCharacter.GetInt(fid::CharacterDialogVerticalSpace);
}

void DialogChoiceList::AddPartLines(TFontManager* fonts, const TPelObjRef& part) {
  // The size before the part is added is the index it will get. If the first part wraps to two
  // lines and the second to one, mLineParts becomes 0, 0, 1.
  const int32_t index = static_cast<int32_t>(mAvailableParts.Size());
  if (TCFont* font = fonts ? fonts->GetCurrentFont() : nullptr) {
    const size_t first = mLines.size();
    font->WrapText(ChoiceText(part), mLines, mArea.width);
    for (size_t i = first; i < mLines.size(); ++i) {
      mLineRects.emplace_back();
      mLineParts.push_back(index);
    }
  }
  mAvailableParts.Add(part.Get());
}

void DialogChoiceList::Layout(TFontManager* fonts) {
  // Without fonts AddPartLines has added no lines, so nothing is left unplaced.
  if (!fonts) return;
  const int32_t lineHeight = fonts->GetLineHeight();
  TPoint pen(mArea.x, mArea.y);
  for (size_t i = 0; i < mLines.size(); ++i) {
    mLineRects[i] = TRect(pen, fonts->MeasureText(mLines[i]));
    pen.y += lineHeight;
    // The extra space goes between parts, not between the wrapped lines of one part. With area top
    // 100, line height 20, space 5 and parts 0, 0, 1, the lines start at 100, 120 and 145.
    if (i + 1 < mLines.size() && mLineParts[i + 1] != mLineParts[i]) pen.y += mVerticalSpace;
  }
}

// Must run after every change to the offset or the rectangles, since hovering and the wheel trust
// these flags.
void DialogChoiceList::UpdateScrollArrows() {
  mScrollUpShown = mScrollOffset > 0;
  mScrollDownShown = !mLineRects.empty() && mArea.GetBottom() < mLineRects.back().GetBottom();
}

// A line cut by the top or bottom edge counts as outside, so it is neither drawn nor selectable.
bool DialogChoiceList::IsInsideArea(const TRect& line) const {
  return line.y >= mArea.y && line.GetBottom() <= mArea.GetBottom();
}

void DialogChoiceList::Draw() {
  if (mDialog.IsEmpty()) return;
  DrawPicture(mDialogSprite);
  if (TFontManager* fonts = mOwner.GetDialogFonts()) {
    const bool arrowHovered = mScrollUpHovered || mScrollDownHovered;
    const TPelObjRef* selected = nullptr;
    for (size_t i = 0; i < mLines.size(); ++i) {
      if (!IsInsideArea(mLineRects[i])) continue;
      // Both operands are members of the same type, so this binds to the member itself without a
      // copy. That lets the address comparison below skip selecting a font that is already in use.
      const TPelObjRef& font = !arrowHovered && mLineParts[i] == mHoveredPart ? mActiveFont : mInactiveFont;
      if (&font != selected) {
        fonts->SelectFont(font, true);
        selected = &font;
      }
      fonts->DrawText(TMatrix3(), mLines[i], eAlignLeft, mLineRects[i].GetPosition(), 1.0f);
    }
  }
  if (mScrollUpShown) DrawPicture(mScrollUpHovered ? mScrollUpActive : mScrollUpInactive);
  if (mScrollDownShown) DrawPicture(mScrollDownHovered ? mScrollDownActive : mScrollDownInactive);
}

void DialogChoiceList::UpdateHover(TPoint mouse) {
  mHoveredPart = -1;
  // The arrows are tested before the area check because they may lie outside the text area. The
  // active picture sets the hit area in both states.
  mScrollUpHovered = mScrollUpShown && PictureContains(mScrollUpActive, mouse);
  mScrollDownHovered = mScrollDownShown && PictureContains(mScrollDownActive, mouse);
  if (!mArea.Contains(mouse)) return;
  for (size_t i = 0; i < mLineRects.size(); ++i) {
    if (mLineRects[i].Contains(mouse) && IsInsideArea(mLineRects[i])) {
      mHoveredPart = mLineParts[i];
      return;
    }
  }
}

void DialogChoiceList::MoveLines(int32_t dy) {
  for (TRect& rect : mLineRects) rect.Offset(0, dy);
}

void DialogChoiceList::Click() {
  const int32_t count = static_cast<int32_t>(mLines.size());
  // The arrow branches return even when nothing can scroll, so a click on an arrow never chooses a
  // line beneath it.
  if (mScrollUpHovered) {
    if (count > 0 && mScrollOffset > 0 && mScrollOffset <= count) {
      // Uses the line that the last downward step used, so one step up undoes one step down. With
      // height 20 and space 5, going down from offset 0 moves the lines by -25, and going up from
      // offset 1 moves them by 25.
      MoveLines(mLineRects[static_cast<size_t>(mScrollOffset - 1)].height + mVerticalSpace);
      --mScrollOffset;
      UpdateScrollArrows();
    }
    return;
  }
  if (mScrollDownHovered) {
    if (count > 0 && mScrollOffset < count) {
      MoveLines(-(mLineRects[static_cast<size_t>(mScrollOffset)].height + mVerticalSpace));
      ++mScrollOffset;
      UpdateScrollArrows();
    }
    return;
  }
  if (mHoveredPart >= 0 && static_cast<size_t>(mHoveredPart) < mAvailableParts.Size())
    ChoosePart(TPelObjRef::FromPointer(mAvailableParts.At(static_cast<size_t>(mHoveredPart))));
}

void DialogChoiceList::ChoosePart(TPelObjRef part) {
  if (part.IsEmpty()) return;  // deleted while shown
  // Stopping the dialog clears the list: keep what the choice needs.
  const TPelObjRef dialog = mDialog;
  const TPelObjRef character = mCharacter;
  // Must come before the action is built: ContinuationOf counts available parts, and a removed
  // last choice would otherwise bring the same dialog back.
  if (part.GetBool(fid::DialogPartRemove)) part.SetBool(fid::DialogPartAvailable, false, ENotifyMode::Never);
  const TPelObjRef action = BuildDialogAction(dialog, part, character);
  if (!action.IsEmpty()) static_cast<void>(StartAction(action));
  mOwner.StopDialog();
}

void DialogChoiceList::HandleWheel(int32_t mouseCode) {
  // An event that comes too soon does not restart the timer, so steady turning still scrolls once
  // per interval.
  if (mWheelTimer.ElapsedMs() < kDialogWheelInterval) return;
  // Marking the arrow as hovered sends Click into its scroll branch, wherever the mouse is.
  if (mouseCode == kDialogWheelUp && mScrollUpShown) mScrollUpHovered = true;
  if (mouseCode == kDialogWheelDown && mScrollDownShown) mScrollDownHovered = true;
  if (mScrollUpHovered || mScrollDownHovered) Click();
  mWheelTimer.Restart();
}
