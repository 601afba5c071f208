// The scripts' text scroll panes: a scrollable box of formatted text that a
// script builds with `graphics.createTextScrollPane` and configures through
// its userdata "Pellucine.TextScrollPane" (GraphicsScrollPanes.cpp).
//
// A pane draws a background picture in nine pieces, blocks of text taken
// from Text objects in the current language (each with its own font,
// colour, indent, spacing, alignment and an optional picture beside it) and
// a vertical scroll bar of an up button, a down button and a nine-piece
// thumb; it handles hover, dragging, button and page steps and the wheel.
//
// Ownership: the userdata owns its pane. `show` puts the pane into the game
// control's list of shown panes (TMasterControl::GetInputConsumers), which
// the frame painter draws (panes without a button) and the mouse dispatch
// offers the mouse to; a pane bound to a button is also put, for every
// interface loaded at that moment, as the TextScrollPane pointer component
// on the button's entity, drawn by the render pass in the button's place.
// The pane's destructor takes it out of both, so neither ever points at a
// pane that is gone. The list and the components borrow the pane.
//
// Texts are only appended; a block is wrapped once, the first time it is
// laid out with its font loaded, and never again. Pictures load lazily when
// drawn. Everything is in pane pixels of the render area.
//
// Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "database/ObjRef.h"
#include "foundation/Geometry.h"
#include "media/pictures/PictureIO.h"
#include "scene/registry/Components.h"

class TCFont;

// One block of text.
struct ScrollPaneText {
  int32_t indent = 0;                 // from the inner left edge
  int32_t spacing = 0;                // extra space above the block
  int32_t colour = -1;                // 0x00BBGGRR; -1: the font's own
  TPoint pictureOffset;               // moves the picture from its place beside the block
  std::vector<std::u16string> lines;  // empty until laid out
  std::vector<int32_t> lineWidths;
  int32_t alignment = 0;                // 0 left, 1 centre, 2 right
  TPelObjRef font;                      // a Fonts object
  TPelObjRef text;                      // a Texts object
  std::unique_ptr<TPictureIO> picture;  // null without one
};

// The pictures of a pane, in the order of its fields.
enum class EPanePicture : uint8_t {
  kScroll,  // the thumb
  kBackground,
  kScrollDown,
  kScrollUp,
  kScrollHover,
  kScrollDownHover,
  kScrollUpHover,
};
inline constexpr size_t kPanePictureCount = 7;

class TLuaTextScrollPane final : public TextScrollPane {
 public:
  TLuaTextScrollPane();
  // Leaves the shown list and the button entities that carry it.
  ~TLuaTextScrollPane();
  TLuaTextScrollPane(const TLuaTextScrollPane&) = delete;
  TLuaTextScrollPane& operator=(const TLuaTextScrollPane&) = delete;

  // Appends the pane to the shown list and binds it to its button's entity
  // in every loaded interface; nothing for a pane already in the list.
  void Show();
  // Wraps the blocks not laid out yet whose font is loaded.
  void Layout();
  // Layout, then the scroll position kept between 0 and the content height
  // minus the inner height.
  void ClampScroll();
  void Draw() override;
  // The mouse codes of game/MainLoopState.h; true when the pane took it.
  bool HandleMouse(int32_t code, TPoint point) override;
  bool IsBoundToButton() const override { return !mButton.IsEmpty(); }

  void AddText(ScrollPaneText text) { mTexts.push_back(std::move(text)); }
  // A picture's path ("" for none), loaded when first drawn.
  void SetPicturePath(EPanePicture which, const std::u16string& path);
  TPictureIO& Picture(EPanePicture which) { return *mPictures[size_t(which)]; }

  int32_t GetScrollPosition() const { return mScrollPosition; }
  // Sets it, then ClampScroll.
  void SetScrollPosition(int32_t position);
  void SetPadding(int32_t padding) { mPadding = padding; }
  void SetAlwaysShowScrollbar(bool always) { mAlwaysShowScrollbar = always; }
  // Binds the pane to an interface button (only later Show calls use it).
  void SetButton(const TPelObjRef& button) { mButton = button; }
  const TPelObjRef& GetButton() const { return mButton; }
  TRect& Rect() { return mRect; }
  // Nine-piece insets (left, top, right, bottom as x, y, width, height).
  TRect& BackgroundInsets() { return mBackgroundInsets; }
  TRect& ThumbInsets() { return mThumbInsets; }
  const std::vector<ScrollPaneText>& GetTexts() const { return mTexts; }

  TRect InnerRect() const;
  // The line step of a block (its font's VerticalLetterSpacing plus the
  // font's line height); 0 when its font is not loaded.
  int32_t LineStep(const ScrollPaneText& text) const;
  // LineStep of the first block, 0 without blocks.
  int32_t FirstLineStep() const;
  int32_t ContentHeight() const;

  bool IsDragging() const { return mDragging; }
  bool IsThumbHover() const { return mThumbHover; }
  bool IsUpHover() const { return mUpHover; }
  bool IsDownHover() const { return mDownHover; }

 private:
  // The scroll bar's track, thumb length and thumb offset; `thumb` is false
  // when there is no thumb (no content or no track), and then the bar can
  // be neither dragged nor paged.
  struct TThumb {
    int32_t track = 0;
    int32_t length = 0;
    int32_t offset = 0;
    bool thumb = false;
  };
  TThumb Thumb(bool limitToTrack) const;
  int32_t ThumbWidth() const;
  // The block's font when the game's font manager has it loaded.
  TCFont* LoadedFont(const ScrollPaneText& text) const;
  void DrawTexts(const TRect& inner);
  void DrawScrollBar(const TRect& inner);
  void ClearHovers() { mThumbHover = mUpHover = mDownHover = false; }
  void ScrollBy(int64_t delta);
  // Sets this pane as the component of its button's entities, or takes it
  // from every entity it was set on (the button may have changed since).
  void BindToButtonEntities();
  void UnbindFromButtonEntities();

  bool mDragging = false;
  bool mThumbHover = false;
  bool mUpHover = false;
  bool mDownHover = false;
  bool mAlwaysShowScrollbar = false;
  int32_t mScrollPosition = 0;
  int32_t mPadding = 0;
  TPoint mDragAnchor;
  TRect mRect;
  TPelObjRef mButton;
  std::array<std::unique_ptr<TPictureIO>, kPanePictureCount> mPictures;
  TRect mThumbInsets;
  TRect mBackgroundInsets;
  std::vector<ScrollPaneText> mTexts;
  std::vector<TEntity> mBoundEntities;
};
