/*
 * Turns an SVG document into texels in two steps that share the parsed librsvg handle.
 * ReadStreamHeader copies and parses the text, finds the document's size and keeps it unrounded;
 * DecodeStream no longer needs the stream and goes to Render, which draws the handle on a cairo
 * surface and copies that into the picture. The header must therefore have been read, and the
 * picture created at the matching scaled size, before decoding. A new header read or Close drops
 * the document.
 */
#include "media/pictures/PictureSVG.h"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <cmath>

#include "foundation/Log.h"
#include "foundation/TextConvert.h"
#include "media/pictures/PictureIO.h"
#include "media/pictures/PictureStream.h"
#include "storage/File.h"

namespace {
constexpr double kDotsPerInch = 96.0;

void LogSvgError(const std::u16string& name, GError* error) {
  if (gLogLevel >= 1) {
    const std::u16string message = FromUtf8(error && error->message ? error->message : "");
    LogMessage(1, u"SVG picture %s could not be read: %s", name.c_str(), message.c_str());
  }
  // Takes over the error and frees it even when the log level hides the message; null is accepted.
  if (error) g_error_free(error);
}

// The picture size for a document size and a scale, as the header reader of
// TPictureIO computes it.
int32_t ScaledSide(double side, float scale) {
  // Rounds up before scaling and cuts off after it: a side of 10.2 at scale 1.5 gives 11 * 1.5 =
  // 16.5, so 16. Render refuses a picture whose size was computed differently.
  return static_cast<int32_t>(static_cast<float>(std::ceil(side)) * scale);
}
}  // namespace

TPictureSVG::~TPictureSVG() { ReleaseDocument(); }

bool TPictureSVG::ReadStreamHeader(TPictureStream& stream, int32_t& width, int32_t& height) {
  ReleaseDocument();
  mName = stream.GetName();
  size_t size = 0;
  std::vector<uint8_t> storage;
  const uint8_t* data = stream.ReadAll(storage, size);
  if (!data) {
    stream.LogProblem(u"SVG", u"the file cannot be read whole");
    return false;
  }
  mText.assign(data, data + size);
  // The added zero byte ends the text but is not counted in the size given to librsvg.
  mText.push_back(0);
  GError* error = nullptr;
  mImage = rsvg_handle_new_from_data(mText.data(), size, &error);
  if (!mImage) {
    LogSvgError(mName, error);
    return false;
  }
  // Must come before the size is asked for, since physical units depend on it: 1in becomes 96
  // pixels.
  rsvg_handle_set_dpi(mImage, kDotsPerInch);
  double w = 0, h = 0;
  // Fails for sizes such as percentages, which have no pixel value of their own. The view box then
  // stands in: width 100% with a view box of 64x32 gives 64x32.
  if (!rsvg_handle_get_intrinsic_size_in_pixels(mImage, &w, &h)) {
    gboolean hasWidth = FALSE, hasHeight = FALSE, hasViewBox = FALSE;
    RsvgLength lw, lh;
    RsvgRectangle viewBox;
    rsvg_handle_get_intrinsic_dimensions(mImage, &hasWidth, &lw, &hasHeight, &lh, &hasViewBox,
                                         &viewBox);
    if (!hasViewBox) {
      PEL_LOG_WARNING(u"SVG picture %s has no size", mName.c_str());
      Close();
      return false;
    }
    w = viewBox.width;
    h = viewBox.height;
  }
  // Written as a negated test so that NaN is refused as well, before it is converted to an
  // integer.
  if (!(w >= 0 && h >= 0) || !IsPictureSizeAllowed(static_cast<int64_t>(std::ceil(w)),
                                                   static_cast<int64_t>(std::ceil(h)))) {
    PEL_LOG_WARNING(u"SVG picture %s: the size is beyond the picture memory limit", mName.c_str());
    Close();
    return false;
  }
  mImageWidth = w;
  mImageHeight = h;
  width = static_cast<int32_t>(std::ceil(w));
  height = static_cast<int32_t>(std::ceil(h));
  return true;
}

bool TPictureSVG::DecodeStream(TPictureStream&, TPictureMEM& picture) { return Render(picture); }

bool TPictureSVG::Render(TPictureMEM& picture) {
  if (!mImage || !picture.GetPixels()) return false;
  const auto* io = dynamic_cast<const TPictureIO*>(&picture);
  const float scale = io ? io->GetScale() : 1.0f;
  const int32_t w = ScaledSide(mImageWidth, scale);
  const int32_t h = ScaledSide(mImageHeight, scale);
  if (w != picture.GetPixelWidth() || h != picture.GetPixelHeight()) return false;
  // An empty picture counts as rendered; there is no texel to write.
  if (w == 0 || h == 0) return true;

  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    PEL_LOG_WARNING(u"SVG picture %s: no surface of %dx%d", mName.c_str(), w, h);
    return false;
  }
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  // The viewport stays in unscaled document units because the cairo matrix already holds the
  // scale. A side of 10.2 at scale 1.5 covers 15.3 of the 16 pixels, and the rest stays
  // transparent.
  const RsvgRectangle viewport = {0, 0, mImageWidth, mImageHeight};
  GError* error = nullptr;
  const bool rendered = rsvg_handle_render_document(mImage, cr, &viewport, &error) != FALSE;
  cairo_destroy(cr);
  if (!rendered) {
    LogSvgError(mName, error);
    cairo_surface_destroy(surface);
    return false;
  }
  // Cairo requires a flush before the surface's memory is read directly.
  cairo_surface_flush(surface);
  // Cairo holds premultiplied 0xAARRGGBB words: bytes B, G, R, A.
  const uint8_t* data = cairo_image_surface_get_data(surface);
  // Cairo may pad its rows, so each row is found through the stride and not through w * 4.
  const int stride = cairo_image_surface_get_stride(surface);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* from = data + static_cast<size_t>(y) * stride;
    uint8_t* to = picture.GetRow(y);
    for (int32_t x = 0; x < w; ++x, from += 4) to = picture.SetPixel(to, from[2], from[1], from[0], from[3]);
  }
  cairo_surface_destroy(surface);
  return true;
}

void TPictureSVG::ReleaseDocument() {
  if (mImage) g_object_unref(mImage);
  mImage = nullptr;
  mText.clear();
  mText.shrink_to_fit();
}

bool TPictureSVG::Close() {
  ReleaseDocument();
  return TPictureFormat::Close();
}
