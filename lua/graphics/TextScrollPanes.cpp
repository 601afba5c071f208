/*
 * Measures, draws and scrolls a box of wrapped text blocks. Layout fills the lines of each block
 * whose font is loaded; the content height, the thumb and the drawing are worked out anew from
 * those lines, the fonts and the picture sizes on each call. Draw lays out first, then paints the
 * background, the clipped texts and the scroll bar. HandleMouse turns events into a new scroll
 * position, relying on hover flags set by earlier mouse moves, and scroll changes end in
 * ClampScroll. Show and the destructor enter and leave the shown list and the button entities.
 */
#include "lua/graphics/TextScrollPanes.h"

#include <algorithm>
#include <string_view>

#include "database/FieldIds.h"
#include "database/Texts.h"
#include "foundation/ProcessWide.h"
#include "foundation/VectorMath.h"
#include "game/GameControl.h"
#include "game/MainLoopState.h"
#include "graphicslib/GraphicsInterface.h"
#include "graphicslib/GraphicsSubSystem.h"
#include "lua/graphics/NineRect.h"
#include "media/fonts/CFont.h"
#include "media/fonts/FontManager.h"
#include "scene/SceneRuntimeService.h"
#include "scene/registry/Registry.h"

namespace {

constexpr TColorBytes kWhite{255, 255, 255, 255};

// Every "<br/>" of the text becomes a line feed.
std::u16string WithLineBreaks(std::u16string text) {
  constexpr std::u16string_view kBreak = u"<br/>";
  // The search resumes one past the new line feed, which is where the rest of the text now starts,
  // so adjacent breaks are both found: "a<br/><br/>b" ends with two line feeds.
  for (size_t at = text.find(kBreak); at != std::u16string::npos; at = text.find(kBreak, at + 1))
    text.replace(at, kBreak.size(), u"\n");
  return text;
}

// Pictures whose nine-piece insets refer to the whole picture keep their
// transparent borders.
bool KeepsBorders(EPanePicture which) {
  return which == EPanePicture::kBackground || which == EPanePicture::kScroll || which == EPanePicture::kScrollHover;
}

// Script values may be any integer: the pane's sums are taken in 64 bits
// and saturated where they become coordinates.
int32_t Clamp32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// a / b × c cut toward zero (the scroll bar's proportions); the caller
// ensures b is not 0.
int32_t Scaled(int64_t a, int64_t b, int64_t c) {
  const double result = double(a) / double(b) * double(c);
  // Clamped while still a double, because casting an out-of-range double to an integer is
  // undefined. Scaled(200, 800, 160) gives 40.
  return int32_t(std::clamp(result, double(INT32_MIN), double(INT32_MAX)));
}

}  // namespace

TLuaTextScrollPane::TLuaTextScrollPane() {
  for (size_t i = 0; i < kPanePictureCount; ++i) {
    mPictures[i] = std::make_unique<TPictureIO>();
    mPictures[i]->SetKeepWhole(KeepsBorders(EPanePicture(i)));
  }
}

TLuaTextScrollPane::~TLuaTextScrollPane() {
  if (TGameControl* control = GetGameControl()) {
    // The list holds base class pointers, hence the cast before comparing. Unbinding below needs
    // only the registry, so it runs even without a game control.
    std::vector<TextScrollPane*>& shown = control->GetInputConsumers();
    shown.erase(std::remove(shown.begin(), shown.end(), static_cast<TextScrollPane*>(this)), shown.end());
  }
  UnbindFromButtonEntities();
}

// Drops the picture of the previous path before setting the new one. Nothing is loaded here; that
// waits for an EnsureLoaded in Layout or in the drawing code.
void TLuaTextScrollPane::SetPicturePath(EPanePicture which, const std::u16string& path) {
  TPictureIO& picture = Picture(which);
  picture.Unload();
  picture.SetKeepWhole(KeepsBorders(which));
  picture.SetPath(TCompactString(path));
}

void TLuaTextScrollPane::SetScrollPosition(int32_t position) {
  mScrollPosition = position;
  ClampScroll();
}

// ---- the list and the button entities ----

void TLuaTextScrollPane::Show() {
  TGameControl* control = GetGameControl();
  if (!control) return;
  std::vector<TextScrollPane*>& shown = control->GetInputConsumers();
  // A pane already listed returns before the binding step, so a button set while it is shown is
  // not bound by calling Show again.
  if (std::find(shown.begin(), shown.end(), static_cast<TextScrollPane*>(this)) != shown.end()) return;
  shown.push_back(this);
  BindToButtonEntities();
}

void TLuaTextScrollPane::BindToButtonEntities() {
  TGameControl* control = GetGameControl();
  if (!control || mButton.IsEmpty()) return;
  ERegistry& registry = GetRegistry();
  for (const THInterface* interface : control->GetInterfaces()) {
    const int32_t entity = interface->FindObjectEntity(mButton);
    if (entity < 0) continue;
    const auto id = TEntity(entity);
    // An entity carries one pane pointer, so the latest pane shown replaces an earlier one. The
    // earlier pane still has the entity in its own list, which is why unbinding checks whose
    // pointer is there.
    if (registry.Has<TextScrollPane*>(id)) {
      registry.Get<TextScrollPane*>(id) = this;
    } else {
      registry.Emplace<TextScrollPane*>(id, this);
    }
    // Added only when missing, and left in place by UnbindFromButtonEntities.
    if (!registry.Has<ERenderable>(id)) registry.Emplace<ERenderable>(id);
    mBoundEntities.push_back(id);
  }
}

void TLuaTextScrollPane::UnbindFromButtonEntities() {
  // At shutdown the registry may be gone before the Lua state.
  ERegistry* found = TProcessWide<ERegistry>::Get();
  if (mBoundEntities.empty() || !found) return;
  ERegistry& registry = *found;
  for (const TEntity entity : mBoundEntities) {
    // An entity gone since took its component with it; its id may carry
    // another pane by now.
    if (registry.Has<TextScrollPane*>(entity) && registry.Get<TextScrollPane*>(entity) == this)
      registry.Remove<TextScrollPane*>(entity);
  }
  mBoundEntities.clear();
}

// ---- measures ----

TRect TLuaTextScrollPane::InnerRect() const {
  // The 64-bit copy makes the sums below 64-bit too. A rectangle at 18, 28 of 284 x 184 results
  // from 10, 20, 300 x 200 with a padding of 8; a padding above half the size gives a negative
  // size.
  const int64_t padding = mPadding;
  return TRect(Clamp32(mRect.x + padding), Clamp32(mRect.y + padding), Clamp32(mRect.width - 2 * padding),
               Clamp32(mRect.height - 2 * padding));
}

TCFont* TLuaTextScrollPane::LoadedFont(const ScrollPaneText& text) const {
  TGameControl* control = GetGameControl();
  TFontManager* fonts = control ? control->GetFontManager() : nullptr;
  return fonts && !text.font.IsEmpty() ? fonts->FindFont(text.font) : nullptr;
}

int32_t TLuaTextScrollPane::LineStep(const ScrollPaneText& text) const {
  TCFont* font = LoadedFont(text);
  return font ? Clamp32(int64_t(text.font.GetInt(fid::VerticalLetterSpacing)) + font->GetLineHeight()) : 0;
}

int32_t TLuaTextScrollPane::FirstLineStep() const { return mTexts.empty() ? 0 : LineStep(mTexts.front()); }

// Counts lines already wrapped, so Layout has to run first: until then a block adds only its
// spacing. Blocks without a loaded font are skipped here just as in DrawTexts, which keeps the
// scroll range in step with what is drawn. Spacing 10 and three lines of step 20 make 70.
int32_t TLuaTextScrollPane::ContentHeight() const {
  int64_t height = 0;
  for (const ScrollPaneText& text : mTexts) {
    if (!LoadedFont(text)) continue;
    height += int64_t(text.spacing) + int64_t(LineStep(text)) * int64_t(text.lines.size());
  }
  return Clamp32(height);
}

// Measured on the plain thumb picture even while the hover one is shown, so wrapping, alignment
// and the hit area don't shift on hover.
int32_t TLuaTextScrollPane::ThumbWidth() const { return mPictures[size_t(EPanePicture::kScroll)]->GetWidth(); }

// The thumb is to the track as the inner height is to the content. With an inner height of 200,
// buttons of 20 each and a content of 800, the track is 160 and the thumb 40 long; a scroll
// position of 400 puts it at offset 80. A content of 100 would give a length of 320, which
// limitToTrack cuts to 160 for drawing.
TLuaTextScrollPane::TThumb TLuaTextScrollPane::Thumb(bool limitToTrack) const {
  const TRect inner = InnerRect();
  const int32_t content = ContentHeight();
  TThumb bar;
  bar.track = Clamp32(int64_t(inner.height) - mPictures[size_t(EPanePicture::kScrollDown)]->GetHeight() -
                      mPictures[size_t(EPanePicture::kScrollUp)]->GetHeight());
  // Without content or track there is nothing to divide by: no thumb.
  if (content <= 0 || bar.track <= 0) return bar;
  bar.thumb = true;
  bar.length = Scaled(inner.height, content, bar.track);
  if (limitToTrack) bar.length = std::min(bar.track, bar.length);
  // The cap keeps the thumb's lower end on the track: at the last scroll position, 600 in the
  // example above, the offset is 120, or 160 minus 40.
  bar.offset = Clamp32(std::min<int64_t>(Scaled(mScrollPosition, content, bar.track), int64_t(bar.track) - bar.length));
  return bar;
}

// ---- layout ----

void TLuaTextScrollPane::Layout() {
  bool thumbLoaded = false;
  for (ScrollPaneText& text : mTexts) {
    // Lines that exist mark the block as done, so a later change of rectangle, padding or indent
    // doesn't rewrap it.
    if (!text.lines.empty()) continue;
    TCFont* font = LoadedFont(text);
    if (!font) continue;
    const std::u16string words = WithLineBreaks(GetTextInCurrentLanguage(text.text.Get()));
    // The wrap width depends on the thumb's width, so its picture must be loaded before the first
    // wrap. The flag limits this to one request per call, and to calls that have something to
    // wrap.
    if (!thumbLoaded) {
      Picture(EPanePicture::kScroll).EnsureLoaded(0);
      thumbLoaded = true;
    }
    // Never -1, which would mean "only at line breaks".
    const int32_t width =
        Clamp32(std::max<int64_t>(0, int64_t(mRect.width) - 2 * int64_t(mPadding) - text.indent - ThumbWidth()));
    font->WrapText(words, text.lines, width);
    // Kept parallel to the lines, one width for each, so that DrawTexts can align without
    // measuring again.
    text.lineWidths.clear();
    for (const std::u16string& line : text.lines) text.lineWidths.push_back(font->MeasureText(line).width);
  }
}

// Layout comes first because the limit depends on the content height. The lower bound is applied
// last: a content of 70 in an inner height of 200 gives a limit of -130, which becomes 0.
void TLuaTextScrollPane::ClampScroll() {
  Layout();
  mScrollPosition =
      Clamp32(std::max<int64_t>(0, std::min<int64_t>(mScrollPosition, int64_t(ContentHeight()) - InnerRect().height)));
}

void TLuaTextScrollPane::ScrollBy(int64_t delta) {
  mScrollPosition = Clamp32(int64_t(mScrollPosition) + delta);
  ClampScroll();
}

// ---- drawing ----

void TLuaTextScrollPane::Draw() {
  TGraphicsInterface* renderer = GetGraphicsInterface();
  if (!renderer) return;
  // Drawn before the scissor is set, since the background fills the whole rectangle, padding
  // included.
  DrawNineRect(Picture(EPanePicture::kBackground), mRect, mBackgroundInsets, kWhite, 1.0f);
  Layout();
  const TRect inner = InnerRect();
  renderer->SetProjection(0.0f, 0.0f);
  TGraphicsSubSystem* backend = GetGraphicsSubSystem();
  if (backend) {
    // Sprites queued so far must go out before the scissor changes, or the background would be
    // clipped too; the second flush below sends the texts while the scissor still holds.
    renderer->FlushSprites();
    // The scissor's vertical position counts from the bottom of the render area: with a render
    // height of 768, an inner top of 28 and a height of 184, it is 556.
    backend->EnableScissor(inner.x, Clamp32(int64_t(renderer->GetRenderHeight()) - inner.height - inner.y), inner.width,
                           inner.height);
  }
  DrawTexts(inner);
  if (backend) {
    renderer->FlushSprites();
    backend->DisableScissor();
  }
  if (ContentHeight() > inner.height || mAlwaysShowScrollbar) DrawScrollBar(inner);
}

void TLuaTextScrollPane::DrawTexts(const TRect& inner) {
  const int64_t thumbWidth = ThumbWidth();
  const int64_t innerBottom = int64_t(inner.y) + inner.height;
  const TMatrix3 identity;
  // Starts at the top of the content, which scrolling moves above the pane's inner edge.
  int64_t y = int64_t(mRect.y) + mPadding - mScrollPosition;
  for (ScrollPaneText& text : mTexts) {
    TCFont* font = LoadedFont(text);
    if (!font) continue;
    const int64_t step = LineStep(text);
    if (TPictureIO* picture = text.picture.get(); picture && picture->EnsureLoaded(0)) {
      // The picture's right edge meets the text's left edge before the offset applies: an indent
      // of 40 and a picture 32 wide put it 8 from the inner edge. Its height doesn't move the text
      // or count in ContentHeight.
      const TRect place(Clamp32(int64_t(inner.x) + text.indent - picture->GetWidth() + text.pictureOffset.x),
                        Clamp32(y + text.spacing + text.pictureOffset.y), picture->GetWidth(), picture->GetHeight());
      picture->DrawToRect(place, 1.0f, kWhite);
    }
    int64_t position = y + text.spacing;
    // Covers a block without lines, which still takes up its spacing, as in ContentHeight.
    int64_t next = position;
    for (size_t i = 0; i < text.lines.size(); ++i, position += step) {
      next = position + step;
      // Skips lines that end above the inner edge; one that is partly visible is drawn and cut by
      // the scissor.
      if (position + step < inner.y) continue;
      int64_t x = int64_t(inner.x) + text.indent;
      const int64_t width = i < text.lineWidths.size() ? text.lineWidths[i] : 0;
      // The thumb's width is left out of the space, as it was when wrapping, so aligned text stays
      // clear of the bar. With an inner width of 284, an indent of 20, a thumb of 12 and a line of
      // 100, centring adds 76 and right alignment 152.
      if (text.alignment == 1) x += (inner.width - text.indent - thumbWidth) / 2 - width / 2;
      if (text.alignment == 2) x += inner.width - text.indent - width - thumbWidth;
      font->DrawText(identity, text.lines[i], 0, TPoint(Clamp32(x), Clamp32(position)), 1.0f, text.colour);
      // Tested after drawing, so a few lines below the edge are still drawn and left to the
      // scissor.
      if (position - step > innerBottom) break;
    }
    y = next;
  }
}

void TLuaTextScrollPane::DrawScrollBar(const TRect& inner) {
  // Loaded whenever the bar is drawn, hovered or not, so the pictures are there when a hover flag
  // switches to them.
  for (EPanePicture hover : {EPanePicture::kScrollHover, EPanePicture::kScrollUpHover, EPanePicture::kScrollDownHover})
    Picture(hover).EnsureLoaded(0);
  const int64_t right = int64_t(inner.x) + inner.width;
  TPictureIO& up = Picture(mUpHover ? EPanePicture::kScrollUpHover : EPanePicture::kScrollUp);
  TPictureIO& down = Picture(mDownHover ? EPanePicture::kScrollDownHover : EPanePicture::kScrollDown);
  up.EnsureLoaded(0);
  down.EnsureLoaded(0);
  up.DrawToRect(TRect(Clamp32(right - up.GetWidth()), inner.y, up.GetWidth(), up.GetHeight()), 1.0f, kWhite);
  down.DrawToRect(TRect(Clamp32(right - down.GetWidth()), Clamp32(int64_t(inner.y) + inner.height - down.GetHeight()),
                        down.GetWidth(), down.GetHeight()),
                  1.0f, kWhite);
  // Computed after the buttons are loaded, because the track's length depends on their heights.
  const TThumb bar = Thumb(true);
  if (!bar.thumb) return;
  // Uses the plain up button's height even while its hover picture shows, matching the thumb
  // position that HandleMouse tests.
  const int64_t top = int64_t(inner.y) + Picture(EPanePicture::kScrollUp).GetHeight() + bar.offset;
  const int32_t thumbWidth = ThumbWidth();
  TPictureIO& thumb = Picture(mThumbHover ? EPanePicture::kScrollHover : EPanePicture::kScroll);
  DrawNineRect(thumb, TRect(Clamp32(right - thumbWidth), Clamp32(top), thumbWidth, bar.length), mThumbInsets, kWhite,
               1.0f);
}

// ---- the mouse ----

bool TLuaTextScrollPane::HandleMouse(int32_t code, TPoint point) {
  // A drag keeps the mouse captured outside the pane, so the thumb follows and the release is
  // still seen.
  if (!mRect.Contains(point) && !mDragging) {
    ClearHovers();
    return false;
  }
  const TRect inner = InnerRect();
  const int64_t right = int64_t(inner.x) + inner.width;
  const int64_t bottom = int64_t(inner.y) + inner.height;
  const int64_t upEnd = int64_t(inner.y) + Picture(EPanePicture::kScrollUp).GetHeight();
  const int64_t downHeight = Picture(EPanePicture::kScrollDown).GetHeight();
  // The bar is a strip as wide as the thumb along the inner right edge; the buttons' hover areas
  // lie within it, whatever their own width.
  const bool inBar = inner.Contains(point) && point.x > right - ThumbWidth();
  const TThumb bar = Thumb(false);
  const int64_t thumbTop = upEnd + bar.offset;
  const int64_t scrollStep = 3 * int64_t(FirstLineStep());
  switch (code) {
    case kMouseMove:
      if (mDragging) {
        // The rectangle or the pictures may have changed since the drag
        // began: without a thumb the drag ends.
        if (!bar.thumb) {
          mDragging = false;
          return true;
        }
        // Reverses the offset calculation in Thumb. With a track of 160 and a content of 800, a
        // press at y 100 on a thumb at offset 40 sets the anchor to 60; moving to 120 gives an
        // offset of 60 and a scroll position of 300.
        mScrollPosition = Scaled(int64_t(point.y) - mDragAnchor.y, bar.track, ContentHeight());
        ClampScroll();
        return true;
      }
      ClearHovers();
      if (inBar) {
        mDownHover = point.y >= bottom - downHeight;
        mThumbHover = bar.thumb && point.y >= thumbTop && point.y <= thumbTop + bar.length;
        mUpHover = point.y <= upEnd;
      }
      return true;
    case kMouseDoubleClick: {
      const int32_t before = mScrollPosition;
      if (mDownHover) ScrollBy(scrollStep);
      if (mUpHover) {
        // In a low pane the two button areas can overlap and set both flags. Going back to the
        // earlier position makes the up step win instead of cancelling the down step.
        mScrollPosition = before;
        ScrollBy(-scrollStep);
      }
      return true;
    }
    case kMouseLeftDown:
      // Relies on the hover flag of the last mouse move; the press itself tests no position.
      if (mThumbHover && bar.thumb) {
        // Stores where the pointer would be at offset 0, so the thumb doesn't jump to the pointer
        // when the drag starts.
        mDragAnchor = TPoint(point.x, Clamp32(int64_t(point.y) - bar.offset));
        mDragging = true;
      }
      return true;
    case kMouseLeftUp:
    case kMouseLeftUpAfterHold:
      mDragging = false;
      if (mDownHover) {
        ScrollBy(scrollStep);
      } else if (mUpHover) {
        // The thumb's hover flag isn't changed during a drag, so releasing a dragged thumb doesn't
        // also turn a page.
        ScrollBy(-scrollStep);
      } else if (!mThumbHover && inBar && bar.thumb) {
        // Works out to about one inner height: a thumb of 40 on a track of 160 with a content of
        // 800 pages by 200, toward the side of the thumb that was clicked.
        const int64_t page = Scaled(bar.length, bar.track, ContentHeight());
        ScrollBy(point.y < thumbTop ? -page : page);
      }
      ClampScroll();
      return true;
    case kMouseWheelUp:
      ScrollBy(-scrollStep);
      return true;
    case kMouseWheelDown:
      ScrollBy(scrollStep);
      return true;
    default:
      return false;
  }
}
