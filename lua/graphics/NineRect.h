// The nine pieces of a nine-piece drawing (drawSpriteWithNineRect, the text
// scroll panes): a picture of width x height with four border insets
// (left, top, right, bottom in a rectangle's x, y, width, height) onto a
// target rectangle. Corners keep their size, the edges stretch along
// themselves, the centre both ways; a target smaller than the borders gets
// an empty centre and shortened right and bottom pieces.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/Geometry.h"

class TPictureIO;
struct TColorBytes;

struct TNinePiece {
  TRect source;  // in the picture
  float x = 0, y = 0, width = 0, height = 0;  // in the target
};

// Row by row, top first, left to right.
std::array<TNinePiece, 9> NineRectPieces(int32_t pictureWidth, int32_t pictureHeight, const TRect& target,
                                         const TRect& insets);

// The pieces of the picture (loaded first; nothing without it) drawn
// unmirrored with the identity matrix, normal blending and no shader.
void DrawNineRect(TPictureIO& picture, const TRect& target, const TRect& insets, const TColorBytes& color,
                  float alpha);
