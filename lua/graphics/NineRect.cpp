/*
 * Cuts a picture into a three by three grid and draws the parts onto a target rectangle.
 * NineRectPieces does only the arithmetic, working out columns and rows separately and then
 * combining them. DrawNineRect loads the picture, asks for the pieces at its size and sends those
 * with an area to the renderer.
 */
#include "lua/graphics/NineRect.h"

#include <algorithm>

#include "foundation/VectorMath.h"
#include "graphicslib/GraphicsInterface.h"
#include "media/pictures/PictureIO.h"

std::array<TNinePiece, 9> NineRectPieces(int32_t pictureWidth, int32_t pictureHeight, const TRect& target,
                                         const TRect& insets) {
  const int32_t left = insets.x, top = insets.y, right = insets.width, bottom = insets.height;
  const int32_t centreWidth = pictureWidth - left - right;
  const int32_t centreHeight = pictureHeight - top - bottom;
  // The picture minus its centre is the two borders together: insets of 10 and 10 on a target 100
  // wide leave a middle column of 80.
  const int32_t stretchedWidth = std::max(0, target.width - (pictureWidth - centreWidth));
  const int32_t stretchedHeight = std::max(0, target.height - (pictureHeight - centreHeight));
  const int32_t columnX[3] = {target.x, target.x + left, target.x + left + stretchedWidth};
  // The last column takes what the first two leave: the right inset when there is room, 5 for a
  // target 15 wide with insets of 10, and -2 for one 8 wide, which DrawNineRect skips.
  const int32_t columnWidth[3] = {left, stretchedWidth, target.x + target.width - columnX[2]};
  const int32_t rowY[3] = {target.y, target.y + top, target.y + top + stretchedHeight};
  const int32_t rowHeight[3] = {top, stretchedHeight, target.y + target.height - rowY[2]};
  const int32_t sourceX[3] = {0, left, left + centreWidth};
  const int32_t sourceWidth[3] = {left, centreWidth, right};
  const int32_t sourceY[3] = {0, top, top + centreHeight};
  const int32_t sourceHeight[3] = {top, centreHeight, bottom};
  std::array<TNinePiece, 9> pieces;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      TNinePiece& piece = pieces[size_t(row * 3 + column)];
      piece.source = TRect(sourceX[column], sourceY[row], sourceWidth[column], sourceHeight[row]);
      piece.x = float(columnX[column]);
      piece.y = float(rowY[row]);
      piece.width = float(columnWidth[column]);
      piece.height = float(rowHeight[row]);
    }
  }
  return pieces;
}

void DrawNineRect(TPictureIO& picture, const TRect& target, const TRect& insets, const TColorBytes& color,
                  float alpha) {
  TGraphicsInterface* renderer = GetGraphicsInterface();
  // The piece sizes depend on the picture's width and height, so loading comes first.
  if (!renderer || !picture.EnsureLoaded(0)) return;
  TTextureEntry* texture = picture.GetTextureEntry();
  for (const TNinePiece& piece : NineRectPieces(picture.GetWidth(), picture.GetHeight(), target, insets)) {
    // Insets larger than the picture make the centre's source size negative, so source and target
    // are both tested.
    if (piece.width <= 0 || piece.height <= 0 || piece.source.width <= 0 || piece.source.height <= 0) continue;
    renderer->DrawTexture(texture, TMatrix3(), piece.source, piece.x, piece.y, piece.width, piece.height, alpha, false,
                          color, nullptr, false);
  }
}
