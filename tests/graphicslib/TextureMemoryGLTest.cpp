// A picture wider than a texture page, tiled by texture memory and drawn 1:1
// through the OpenGL back end, piece by piece as the texture drawing maps
// them (border columns trimmed): the frame buffer must read back as the
// picture, with no seam where the tiles meet.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphicslib/texture/TextureMemory.h"
#include "tests/graphicslib/GLTestSupport.h"

namespace {

using TextureMemoryGLTest = TGLTest;

TEST_F(TextureMemoryGLTest, TiledPictureDrawnOneToOneReadsBackWithoutSeams) {
  // Wider than the 4096 page size set below, so the picture has to be split in two across its
  // width, while the height fits.
  constexpr int32_t kW = 5000;
  constexpr int32_t kH = 100;
  std::vector<uint8_t> picture(size_t(kW) * kH * 4);
  for (int32_t y = 0; y < kH; ++y) {
    for (int32_t x = 0; x < kW; ++x) {
      uint8_t* t = &picture[(size_t(y) * kW + size_t(x)) * 4];
      // Channel 0 changes with every column and repeats after 256; channel 1 steps every 16
      // columns and repeats after 4096. Together they expose a shift of even one column at the
      // seam.
      t[0] = uint8_t(x * 7 + y);
      t[1] = uint8_t(x >> 4);
      t[2] = uint8_t(y * 13 + (x & 3) * 50);
      t[3] = 255;
    }
  }
  auto memory = std::make_unique<TTextureMemory>();
  // Set before the texture is created, since the split into pieces depends on it.
  memory->SetPageSize(4096);
  TTextureEntry* entry = nullptr;
  ASSERT_TRUE(memory->CreateTexture(entry, picture.data(), kW, kH, 4, kW * 4, false));
  ASSERT_EQ(entry->GetPieces().size(), 2u);

  std::unique_ptr<TFramebuffer> target(backend->NewFramebuffer());
  target->Create(true, false, false, kW, kH);
  target->Bind();
  backend->SetClearColor(0, 0, 0, 0);
  backend->Clear(false);
  std::unique_ptr<TShader> program(backend->NewShader());
  ASSERT_TRUE(program->LoadByName("textured.bin"));
  program->Use();
  // Maps picture pixels to clip space with y pointing down: x 0..5000 becomes -1..1 and y 0..100
  // becomes 1..-1, so one picture pixel covers one frame buffer pixel.
  const float m[16] = {2.0f / kW, 0, 0, 0, 0, -2.0f / kH, 0, 0, 0, 0, 1, 0, -1, 1, 0, 1};
  program->SetMat4("mvp_mat", m);
  program->SetFloat("depth", 0.0f);
  program->SetInt("texel", 0);
  program->SetVec4("color", 1, 1, 1, 1);
  backend->SetBlendFunc(2, 6, 0, 0);
  std::unique_ptr<TBuffer> vertices(backend->NewBuffer(false, false, 0));

  for (const auto& piece : entry->GetPieces()) {
    const TTexturePage& page = *memory->GetTexturePageList()[size_t(piece->pageIndex)];
    // The piece's source without its border rows and columns.
    float x = float(piece->sourceX0), y = float(piece->sourceY0);
    float w = float(piece->sourceX1 - piece->sourceX0), h = float(piece->sourceY1 - piece->sourceY0);
    // Right and bottom borders only shorten the piece; left and top borders also move its origin.
    // A piece from column 4000 to 5000 with a left border would be drawn from 4001, 999 wide.
    if (piece->borderFlags & kPieceBorderRight) w -= 1;
    if (piece->borderFlags & kPieceBorderBottom) h -= 1;
    if (piece->borderFlags & kPieceBorderLeft) x += 1, w -= 1;
    if (piece->borderFlags & kPieceBorderTop) y += 1, h -= 1;
    // The difference x - sourceX0 is 1 when a left border was trimmed and 0 otherwise, so sampling
    // skips the border texel too. Dividing by the page size gives normalised coordinates.
    const float u0 = (x - float(piece->sourceX0) + piece->pageX) / page.width;
    const float u1 = u0 + w / page.width;
    const float v0 = (y - float(piece->sourceY0) + piece->pageY) / page.height;
    const float v1 = v0 + h / page.height;
    // Two triangles of three vertices, each vertex being x, y, u, v. That is 16 bytes per vertex
    // with the texture coordinates at offset 8, as the attribute calls below state.
    const float quad[24] = {x, y, u0, v0, x + w, y, u1, v0, x + w, y + h, u1, v1,
                            x, y, u0, v0, x + w, y + h, u1, v1, x, y + h, u0, v1};
    // Bound per piece, because pieces may lie on different pages.
    page.pageTexture->texture->Bind(0);
    vertices->Upload(sizeof quad, quad);
    backend->SetVertexAttribute(program->GetAttributeLocation("position"), 2, 16, 0, 4);
    backend->SetVertexAttribute(program->GetAttributeLocation("uv"), 2, 16, 8, 4);
    backend->DrawTriangles(0, 6);
  }

  std::vector<uint8_t> bottomUp(size_t(kW) * kH * 4);
  target->ReadPixels(bottomUp.data());
  int32_t wrong = 0;
  int32_t firstWrongX = -1;
  for (int32_t y = 0; y < kH; ++y) {
    // Rows are read back from the bottom up, so picture row 0 is compared with buffer row 99.
    const uint8_t* row = &bottomUp[size_t(kH - 1 - y) * kW * 4];
    for (int32_t x = 0; x < kW; ++x) {
      const uint8_t* got = &row[size_t(x) * 4];
      const uint8_t* want = &picture[(size_t(y) * kW + size_t(x)) * 4];
      // Bytes must match exactly, without tolerance. The reported column is the first mismatch in
      // row order, not necessarily the leftmost.
      if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2] || got[3] != want[3]) {
        if (firstWrongX < 0) firstWrongX = x;
        ++wrong;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "first differing column " << firstWrongX;

  program.reset();
  vertices.reset();
  target.reset();
  // The entry goes back to the memory that created it, so this has to precede the reset.
  memory->FreeTexture(entry);
  memory.reset();  // page textures go while the back end lives
}

}  // namespace
