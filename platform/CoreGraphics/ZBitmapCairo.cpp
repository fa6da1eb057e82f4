#include "platform/CoreGraphics/ZBitmapCairo.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <vector>

#include <pango/pangocairo.h>

#include "foundation/ZArray.h"
#include "foundation/ZAttributedString.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZDebugPrint.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZString.h"
#include "graphics2d/ZBitmapImage.h"
#include "graphics2d/ZFont.h"
#include "platform/CoreText/ZFontFT.h"
#include "platform/CoreText/ZTextEngine.h"

namespace {

ZClassRegistration<ZBitmapCairo> s_registration(ZBitmapPlatform::kClassName);

constexpr double kPi = std::numbers::pi;
// What an attributed text without a font attribute is drawn in.
constexpr char kAttributedDefaultFont[] = "Helvetica";
constexpr double kAttributedDefaultSize = 12;

// Owns one GObject reference.
template <class T>
class GRef {
 public:
  explicit GRef(T* object) : m_object(object) {}
  ~GRef() {
    if (m_object) g_object_unref(m_object);
  }
  GRef(const GRef&) = delete;
  GRef& operator=(const GRef&) = delete;
  T* get() const { return m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  T* m_object;
};

ZBitmapCairo::RGBA rgbaOf(const ZColor* color) {
  if (!color) return {};
  return {color->red() / 255.0, color->green() / 255.0, color->blue() / 255.0, color->alpha() / 255.0};
}

void setSource(cairo_t* cr, const ZColor* color) {
  if (color) {
    cairo_set_source_rgba(cr, color->red() / 255.0, color->green() / 255.0, color->blue() / 255.0,
                          color->alpha() / 255.0);
  } else {
    cairo_set_source_rgb(cr, 0, 0, 0);
  }
}

double pixels(int value) { return static_cast<double>(value) / PANGO_SCALE; }

// A layout of the text in the font, not yet given a width.
PangoLayout* createLayout(PangoContext* context, const std::string& text, const ZFontFT* font) {
  PangoLayout* layout = pango_layout_new(context);
  pango_layout_set_auto_dir(layout, FALSE);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  if (font) pango_layout_set_font_description(layout, font->pangoDescription());
  return layout;
}

// One line for the whole text, line feeds included, as a single line of
// glyphs is measured and drawn.
PangoLayout* createLineLayout(PangoContext* context, const std::string& text, const ZFontFT* font) {
  PangoLayout* layout = createLayout(context, text, font);
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  return layout;
}

// The alignment and line breaking within `width` pixels. Without wrapping
// (clipping) Pango gets no width, and the caller places each line.
void applyParagraph(PangoLayout* layout, int32_t alignment, int32_t lineBreakMode, double width) {
  const ZTextEngine::LineBreak lineBreak = ZTextEngine::lineBreak(lineBreakMode);
  bool justify = false;
  pango_layout_set_alignment(layout, ZTextEngine::alignment(alignment, &justify));
  pango_layout_set_justify(layout, justify);
  if (!lineBreak.wraps) return;
  pango_layout_set_width(layout, ZTextEngine::pangoWidth(width));
  pango_layout_set_wrap(layout, lineBreak.wrap);
  pango_layout_set_ellipsize(layout, lineBreak.ellipsize);
}

// The left edge of a line within a frame `width` pixels wide, in Pango
// units from the frame's left edge.
int lineLeft(int32_t alignment, int32_t lineBreakMode, double width, const PangoRectangle& logical) {
  if (ZTextEngine::lineBreak(lineBreakMode).wraps) return logical.x;
  const double room = width * PANGO_SCALE - logical.width;
  switch (alignment) {
    case 1: return static_cast<int>(room);
    case 2: return static_cast<int>(room / 2);
    default: return 0;
  }
}

// Walks the lines that fit in `height` pixels from the top (at least the
// first when `keepFirst`), handing each with its logical rectangle and
// baseline in Pango units.
template <class Visit>
void forEachFittingLine(PangoLayout* layout, double height, bool keepFirst, Visit visit) {
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  bool first = true;
  do {
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    if (logical.y + logical.height > height * PANGO_SCALE && !(first && keepFirst)) break;
    visit(pango_layout_iter_get_line_readonly(iter), logical, pango_layout_iter_get_baseline(iter));
    first = false;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
}

// Angles are those of the bottom-up space: flipping y negates them and turns
// a clockwise arc into one of increasing angle.
void appendArc(cairo_t* cr, bool clockwise, float x, float y, float radius, float start, float end) {
  if (clockwise) {
    cairo_arc(cr, x, y, radius, -start, -end);
  } else {
    cairo_arc_negative(cr, x, y, radius, -start, -end);
  }
}

bool isUsableSize(double value) { return value > 0 && std::isfinite(value); }

void insertColor(PangoAttrList* list, const ZColor* color, bool foreground, uint32_t start, uint32_t end) {
  const auto channel = [](uint8_t v) { return static_cast<guint16>(v * 257); };
  PangoAttribute* rgb =
      foreground ? pango_attr_foreground_new(channel(color->red()), channel(color->green()), channel(color->blue()))
                 : pango_attr_background_new(channel(color->red()), channel(color->green()), channel(color->blue()));
  PangoAttribute* alpha = foreground ? pango_attr_foreground_alpha_new(channel(color->alpha()))
                                     : pango_attr_background_alpha_new(channel(color->alpha()));
  for (PangoAttribute* attribute : {rgb, alpha}) {
    attribute->start_index = start;
    attribute->end_index = end;
    pango_attr_list_insert(list, attribute);
  }
}

}  // namespace

ZBitmapCairo::~ZBitmapCairo() { releasePixels(); }

void ZBitmapCairo::releasePixels() {
  if (m_cr) cairo_destroy(m_cr);
  if (m_surface) cairo_surface_destroy(m_surface);
  zFree(m_memory);
  m_cr = nullptr;
  m_surface = nullptr;
  m_memory = nullptr;
}

void ZBitmapCairo::setPixelFormat(ZBitmapFormat format) {
  ZBitmap::setPixelFormat(format);
  m_bytesPerPixel = format == kZBitmapFormatRGB555 ? 2 : 4;
}

void ZBitmapCairo::lockPixels() {
  if (m_surface) cairo_surface_flush(m_surface);
}

void ZBitmapCairo::unlockPixels() {
  if (m_surface) cairo_surface_mark_dirty(m_surface);
}

int32_t ZBitmapCairo::resize(int64_t width, int64_t height) {
  releasePixels();
  const auto refuse = [this] {
    releasePixels();
    m_width = m_height = m_bytesPerRow = 0;
    return -1;
  };
  // Each side is checked before anything is multiplied by it.
  if (width < 0 || height < 0 || width > kZBitmapMaxSide || height > kZBitmapMaxSide) return refuse();
  m_width = width;
  m_height = height;
  m_bytesPerRow = width * m_bytesPerPixel;
  if (m_bytesPerRow * height > kZBitmapMaxBytes) return refuse();

  switch (pixelFormat()) {
    case kZBitmapFormatBGRA32: {
      m_surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
      if (cairo_surface_status(m_surface) != CAIRO_STATUS_SUCCESS) return refuse();
      // Cairo pads rows to 4 bytes, which 4-byte pixels already are.
      m_bytesPerRow = cairo_image_surface_get_stride(m_surface);
      m_cr = cairo_create(m_surface);
      if (cairo_status(m_cr) != CAIRO_STATUS_SUCCESS) return refuse();
      resetDrawingState();
      return 0;
    }
    case kZBitmapFormatRGB555: {
      const size_t bytes = static_cast<size_t>(m_bytesPerRow * height);
      if (bytes == 0) return 0;
      m_memory = static_cast<uint8_t*>(zMalloc(bytes));
      if (!m_memory) return refuse();
      std::memset(m_memory, 0, bytes);
      return 0;
    }
    case kZBitmapFormatRGBA32: zDebugPrint("unsupported format"); return -1;
    default: return -1;
  }
}

void ZBitmapCairo::resetDrawingState() {
  m_fill = {};
  m_stroke = {};
  cairo_set_line_width(m_cr, 1);
  cairo_set_dash(m_cr, nullptr, 0, 0);
  cairo_set_font_options(m_cr, ZTextEngine::fontOptions());
}

uint8_t* ZBitmapCairo::data() const {
  if (m_surface) return cairo_image_surface_get_data(m_surface);
  return m_memory;
}

int64_t ZBitmapCairo::dataSize() const { return data() ? m_bytesPerRow * m_height : 0; }

ZSmartPtr<ZBitmapImage> ZBitmapCairo::createImage() {
  if (!m_surface) return pixelFormat() == kZBitmapFormatRGB555 ? ZBitmap::createImage() : nullptr;
  cairo_surface_flush(m_surface);
  const uint8_t* pixels = data();
  const int64_t bytes = m_bytesPerRow * m_height;
  auto* copy = static_cast<uint8_t*>(zMalloc(static_cast<size_t>(bytes > 0 ? bytes : 1)));
  if (!copy || !pixels) {
    zFree(copy);
    return nullptr;
  }
  // Exported images carry straight alpha; the surface's is premultiplied.
  for (int64_t i = 0; i < bytes; i += 4) {
    const uint32_t alpha = pixels[i + 3];
    for (int channel = 0; channel < 3; ++channel) {
      const uint32_t value = pixels[i + channel];
      copy[i + channel] = static_cast<uint8_t>(alpha ? std::min<uint32_t>(255, (value * 255 + alpha / 2) / alpha) : 0);
    }
    copy[i + 3] = static_cast<uint8_t>(alpha);
  }
  return ZBitmapImage::createOwning(copy, m_width, m_height, m_bytesPerRow, ZImageByteOrder::k32Little,
                                    ZImageAlphaInfo::kFirst);
}

ZSmartPtr<ZObject> ZBitmapCairo::copy() const {
  ZSmartPtr<ZBitmapCairo> copy(new ZBitmapCairo());
  copy->setPixelFormat(pixelFormat());
  if (copy->resize(m_width, m_height) != 0 && data()) return nullptr;
  const uint8_t* source = data();
  if (source && copy->data()) {
    if (m_surface) cairo_surface_flush(m_surface);
    for (int64_t y = 0; y < m_height; ++y)
      std::memcpy(copy->rowPointer(y), source + y * m_bytesPerRow, static_cast<size_t>(m_width * m_bytesPerPixel));
    if (copy->m_surface) cairo_surface_mark_dirty(copy->m_surface);
  }
  return copy;
}

// --- Colours and line style.

void ZBitmapCairo::setFillColor(ZColor* color) {
  if (m_cr) m_fill = rgbaOf(color);
}

void ZBitmapCairo::setStrokeColor(ZColor* color) {
  if (m_cr) m_stroke = rgbaOf(color);
}

void ZBitmapCairo::setLineWidth(float width) {
  m_lineWidth = width;
  if (!m_cr) return;
  // Cairo takes no negative width; none draws the thinnest line it can.
  cairo_set_line_width(m_cr, width > 0 && std::isfinite(width) ? width : 0);
}

void ZBitmapCairo::setLineDash(const float* lengths, int32_t count) {
  if (!m_cr) return;
  // A pattern cairo refuses (a negative or unusable length, nothing but
  // zeros) puts the context in an error state that stops all later drawing:
  // it draws solid lines instead.
  std::vector<double> dash;
  bool anyLength = false;
  for (int32_t i = 0; lengths && i < count; ++i) {
    const double length = lengths[i];
    if (!(length >= 0) || !std::isfinite(length)) {
      dash.clear();
      anyLength = false;
      break;
    }
    anyLength = anyLength || length > 0;
    dash.push_back(length);
  }
  if (!anyLength) dash.clear();
  cairo_set_dash(m_cr, dash.data(), static_cast<int>(dash.size()), 0);
}

void ZBitmapCairo::setTransform(const float matrix[16]) {
  static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::memcpy(m_transform, matrix, sizeof m_transform);
  m_transformSet = !std::equal(matrix, matrix + 16, kIdentity);
}

bool ZBitmapCairo::deviceTransform(cairo_matrix_t* out) const {
  // The bottom-up matrix M between two y flips F (y -> height - y): F·M·F.
  const double a = m_transform[0], b = m_transform[1], c = m_transform[4], d = m_transform[5];
  const double tx = m_transform[12], ty = m_transform[13];
  const double height = static_cast<double>(m_height);
  cairo_matrix_init(out, a, -b, -c, d, c * height + tx, height - d * height - ty);
  cairo_matrix_t inverse = *out;
  return cairo_matrix_invert(&inverse) == CAIRO_STATUS_SUCCESS;
}

// --- Figures.

template <class Build>
void ZBitmapCairo::drawFigure(Paint paint, Build build) {
  if (!m_cr) return;
  cairo_path_t* current = cairo_copy_path(m_cr);
  cairo_new_path(m_cr);
  cairo_matrix_t matrix;
  // A figure under a degenerate transform covers no pixel.
  if (!m_transformSet || deviceTransform(&matrix)) {
    if (m_transformSet) {
      cairo_save(m_cr);
      cairo_transform(m_cr, &matrix);
    }
    build(current);
    const RGBA& color = paint == Paint::kFill ? m_fill : m_stroke;
    cairo_set_source_rgba(m_cr, color.r, color.g, color.b, color.a);
    if (paint == Paint::kFill) {
      cairo_fill(m_cr);
    } else {
      cairo_stroke(m_cr);
    }
    if (m_transformSet) cairo_restore(m_cr);
  }
  cairo_new_path(m_cr);
  cairo_append_path(m_cr, current);
  cairo_path_destroy(current);
}

void ZBitmapCairo::strokeCircleOutline(float x, float y, float radius) { strokeCircle(x, y, radius); }

void ZBitmapCairo::fillCircle(float x, float y, float radius) {
  drawFigure(Paint::kFill, [&](cairo_path_t*) { cairo_arc(m_cr, x, y, radius, 0, 2 * kPi); });
}

void ZBitmapCairo::strokeCircle(float x, float y, float radius) {
  drawFigure(Paint::kStroke, [&](cairo_path_t*) { cairo_arc(m_cr, x, y, radius, 0, 2 * kPi); });
}

void ZBitmapCairo::drawLine(float x1, float y1, float x2, float y2) {
  drawFigure(Paint::kStroke, [&](cairo_path_t*) {
    cairo_move_to(m_cr, x1, y1);
    cairo_line_to(m_cr, x2, y2);
  });
}

void ZBitmapCairo::strokeArc(bool clockwise, float x, float y, float radius, float startAngle, float endAngle) {
  drawFigure(Paint::kStroke, [&](cairo_path_t*) { appendArc(m_cr, clockwise, x, y, radius, startAngle, endAngle); });
}

void ZBitmapCairo::fillAndStrokeRect(const ZRect& rect) {
  fillRect(rect);
  strokeRect(rect);
}

void ZBitmapCairo::fillRect(const ZRect& rect) {
  drawFigure(Paint::kFill, [&](cairo_path_t*) { cairo_rectangle(m_cr, rect.x, rect.y, rect.width, rect.height); });
}

void ZBitmapCairo::strokeRect(const ZRect& rect) {
  drawFigure(Paint::kStroke, [&](cairo_path_t*) { cairo_rectangle(m_cr, rect.x, rect.y, rect.width, rect.height); });
}

void ZBitmapCairo::fillRoundedRect(const ZRect& rect, float radius) {
  drawFigure(Paint::kFill, [&](cairo_path_t*) { appendRoundedRect(rect, radius); });
}

void ZBitmapCairo::strokeRoundedRect(const ZRect& rect, float radius) {
  drawFigure(Paint::kStroke, [&](cairo_path_t*) { appendRoundedRect(rect, radius); });
}

void ZBitmapCairo::appendRoundedRect(const ZRect& rect, float radius) {
  if (radius == 0) {
    cairo_rectangle(m_cr, rect.x, rect.y, rect.width, rect.height);
    return;
  }
  // Edges on pixel centres for an odd line width and on pixel boundaries for
  // an even one, so a stroke covers whole pixels.
  const double shift = static_cast<int64_t>(std::trunc(m_lineWidth)) % 2 != 0 ? 0.5 : 0.0;
  const double left = std::round(rect.x) + shift;
  const double top = std::round(rect.y) + shift;
  const double right = std::round(rect.x + rect.width) + shift;
  const double bottom = std::round(rect.y + rect.height) + shift;
  const double r = std::round(radius);
  // Down the left edge, along the bottom, up the right edge and back along
  // the top, each corner turned on its way.
  cairo_move_to(m_cr, left, top + r);
  cairo_line_to(m_cr, left, bottom - r);
  cairo_arc_negative(m_cr, left + r, bottom - r, r, kPi, kPi / 2);
  cairo_line_to(m_cr, right - r, bottom);
  cairo_arc_negative(m_cr, right - r, bottom - r, r, kPi / 2, 0);
  cairo_line_to(m_cr, right, top + r);
  cairo_arc_negative(m_cr, right - r, top + r, r, 0, -kPi / 2);
  cairo_line_to(m_cr, left + r, top);
  cairo_arc_negative(m_cr, left + r, top + r, r, -kPi / 2, -kPi);
  cairo_close_path(m_cr);
}

// --- The current path.

void ZBitmapCairo::moveTo(float x, float y) {
  if (m_cr) cairo_move_to(m_cr, x, y);
}

void ZBitmapCairo::lineTo(float x, float y) {
  if (m_cr) cairo_line_to(m_cr, x, y);
}

void ZBitmapCairo::addCircle(float x, float y, float radius) {
  if (!m_cr) return;
  cairo_new_sub_path(m_cr);
  cairo_arc(m_cr, x, y, radius, 0, 2 * kPi);
  cairo_close_path(m_cr);
}

void ZBitmapCairo::addRect(const ZRect& rect) {
  if (m_cr) cairo_rectangle(m_cr, rect.x, rect.y, rect.width, rect.height);
}

void ZBitmapCairo::addRoundedRect(const ZRect& rect, float radius) {
  if (m_cr) appendRoundedRect(rect, radius);
}

void ZBitmapCairo::addArc(bool clockwise, float x, float y, float radius, float startAngle, float endAngle) {
  if (m_cr) appendArc(m_cr, clockwise, x, y, radius, startAngle, endAngle);
}

void ZBitmapCairo::closePath() {
  if (m_cr) cairo_close_path(m_cr);
}

void ZBitmapCairo::fillPath() {
  drawFigure(Paint::kFill, [&](cairo_path_t* current) { cairo_append_path(m_cr, current); });
}

void ZBitmapCairo::strokePath() {
  drawFigure(Paint::kStroke, [&](cairo_path_t* current) { cairo_append_path(m_cr, current); });
}

void ZBitmapCairo::resetPath() {
  if (m_cr) cairo_new_path(m_cr);
}

void ZBitmapCairo::fillPathWithGradient(const ZPoint& start, const ZPoint& end, ZArray* colors,
                                        const float* locations) {
  if (!m_cr || !colors || !locations || colors->count() == 0) return;
  double x1, y1, x2, y2;
  cairo_path_extents(m_cr, &x1, &y1, &x2, &y2);
  // Unit coordinates of the box in the bottom-up space: y = 0 is its bottom
  // edge as seen in the image.
  const double width = x2 - x1, height = y2 - y1;
  cairo_pattern_t* gradient =
      cairo_pattern_create_linear(x1 + start.x * width, y2 - start.y * height, x1 + end.x * width, y2 - end.y * height);
  for (uint64_t i = 0; i < colors->count(); ++i) {
    const ZColor* color = zCastBorrowed<ZColor>(colors->objectAtIndexNoRetain(i));
    if (!color) continue;
    cairo_pattern_add_color_stop_rgba(gradient, locations[i], color->red() / 255.0, color->green() / 255.0,
                                      color->blue() / 255.0, color->alpha() / 255.0);
  }
  cairo_pattern_set_extend(gradient, CAIRO_EXTEND_NONE);
  cairo_save(m_cr);
  cairo_clip_preserve(m_cr);
  cairo_set_source(m_cr, gradient);
  cairo_paint(m_cr);
  cairo_restore(m_cr);
  cairo_pattern_destroy(gradient);
}

// --- Text.

void ZBitmapCairo::drawTextInRect(ZString* text, ZFont* font, int32_t alignment, int32_t lineBreakMode,
                                  const ZRect& rect) {
  ZFontFT* fontFT = zCastBorrowed<ZFontFT>(font);
  if (!m_cr || !text || !fontFT) return;
  // The frame a bottom-up context lays the text out in: one pixel to the
  // right, taller by the font size at the bottom, out to whole pixels.
  const double left = std::floor(rect.x + 1);
  const double top = std::floor(rect.y);
  const double width = std::ceil(rect.x + 1 + rect.width) - left;
  const double height = std::ceil(rect.y + rect.height + font->pointSize()) - top;
  if (!isUsableSize(width) || !isUsableSize(height)) return;
  const std::string utf8 = ZTextEngine::utf8(text);
  std::lock_guard lock(ZTextEngine::mutex());
  GRef<PangoContext> context(ZTextEngine::createContext());
  if (!context) return;
  pango_cairo_update_context(m_cr, context.get());
  GRef<PangoLayout> layout(createLayout(context.get(), utf8, fontFT));
  applyParagraph(layout.get(), alignment, lineBreakMode, width);
  cairo_save(m_cr);
  cairo_new_path(m_cr);
  // Clipped to the part of the frame on the bitmap: cairo's fixed-point
  // coordinates cannot hold a frame of any size.
  const double clipLeft = std::max(left, 0.0), clipTop = std::max(top, 0.0);
  const double clipRight = std::min(left + width, static_cast<double>(m_width));
  const double clipBottom = std::min(top + height, static_cast<double>(m_height));
  cairo_rectangle(m_cr, clipLeft, clipTop, std::max(clipRight - clipLeft, 0.0), std::max(clipBottom - clipTop, 0.0));
  cairo_clip(m_cr);
  setSource(m_cr, m_textColor.get());
  forEachFittingLine(layout.get(), height, false,
                     [&](PangoLayoutLine* line, const PangoRectangle& logical, int baseline) {
                       const int x = lineLeft(alignment, lineBreakMode, width, logical);
                       cairo_move_to(m_cr, left + pixels(x), top + pixels(baseline));
                       pango_cairo_show_layout_line(m_cr, line);
                     });
  cairo_restore(m_cr);
}

void ZBitmapCairo::drawText(ZString* text, ZFont* font, float x, float y) {
  ZFontFT* fontFT = zCastBorrowed<ZFontFT>(font);
  if (!m_cr || !text || !fontFT) return;
  cairo_matrix_t matrix;
  if (m_transformSet) {
    // The text matrix of the bottom-up space, {m0, m1, m4, m5} placed at
    // (m12 + x, height - m13 - y), seen from the top-left with glyphs drawn
    // y-down: the off-diagonal terms change sign.
    const float* m = m_transform;
    cairo_matrix_init(&matrix, m[0], -m[1], -m[4], m[5], m[12] + x, m[13] + y);
    cairo_matrix_t inverse = matrix;
    if (cairo_matrix_invert(&inverse) != CAIRO_STATUS_SUCCESS) return;
  } else {
    cairo_matrix_init_translate(&matrix, x, y);
  }
  const std::string utf8 = ZTextEngine::utf8(text);
  std::lock_guard lock(ZTextEngine::mutex());
  cairo_save(m_cr);
  cairo_new_path(m_cr);
  cairo_transform(m_cr, &matrix);
  GRef<PangoContext> context(ZTextEngine::createContext());
  if (context) {
    pango_cairo_update_context(m_cr, context.get());
    GRef<PangoLayout> layout(createLineLayout(context.get(), utf8, fontFT));
    setSource(m_cr, m_textColor.get());
    cairo_move_to(m_cr, 0, -pixels(pango_layout_get_baseline(layout.get())));
    pango_cairo_show_layout(m_cr, layout.get());
  }
  cairo_restore(m_cr);
}

void ZBitmapCairo::drawAttributedText(ZAttributedString* text, float x, float y) {
  if (!m_cr || !text) return;
  std::vector<int32_t> offsets;
  ZSmartPtr<ZString> string = text->string();
  const std::string utf8 = ZTextEngine::utf8(string.get(), &offsets);
  const int64_t units = static_cast<int64_t>(offsets.size()) - 1;
  const ZSmartPtr<ZString> fontKey = ZString::createWithUTF8String("NSFont");
  const ZSmartPtr<ZString> foregroundKey = ZString::createWithUTF8String("CTForegroundColor");
  const ZSmartPtr<ZString> backgroundKey = ZString::createWithUTF8String("CTBackgroundColor");

  std::lock_guard lock(ZTextEngine::mutex());
  GRef<PangoContext> context(ZTextEngine::createContext());
  if (!context) return;
  pango_cairo_update_context(m_cr, context.get());
  GRef<PangoLayout> layout(createLineLayout(context.get(), utf8, nullptr));
  PangoFontDescription* base = pango_font_description_new();
  pango_font_description_set_family(base, kAttributedDefaultFont);
  pango_font_description_set_absolute_size(base, kAttributedDefaultSize * PANGO_SCALE);
  pango_layout_set_font_description(layout.get(), base);
  pango_font_description_free(base);

  PangoAttrList* attributes = pango_attr_list_new();
  ZSmartPtr<ZAttributedStringEnumerator> runs = text->attributeEnumerator();
  ZRange range;
  while (ZSmartPtr<ZDictionary> run = runs->nextObject(&range)) {
    // Runs are in UTF-16 units; Pango counts UTF-8 bytes.
    const int64_t from = std::clamp<int64_t>(range.location, 0, units);
    const int64_t to = std::clamp<int64_t>(range.location + std::max<int64_t>(range.length, 0), from, units);
    const auto start = static_cast<uint32_t>(offsets[static_cast<size_t>(from)]);
    const auto end = static_cast<uint32_t>(offsets[static_cast<size_t>(to)]);
    if (ZSmartPtr<ZFontFT> font = run->objectForKeyAs<ZFontFT>(fontKey.get())) {
      PangoAttribute* attribute = pango_attr_font_desc_new(font->pangoDescription());
      attribute->start_index = start;
      attribute->end_index = end;
      pango_attr_list_insert(attributes, attribute);
    }
    if (ZSmartPtr<ZColor> color = run->objectForKeyAs<ZColor>(foregroundKey.get()))
      insertColor(attributes, color.get(), true, start, end);
    if (ZSmartPtr<ZColor> color = run->objectForKeyAs<ZColor>(backgroundKey.get()))
      insertColor(attributes, color.get(), false, start, end);
  }
  pango_layout_set_attributes(layout.get(), attributes);
  pango_attr_list_unref(attributes);

  cairo_save(m_cr);
  cairo_new_path(m_cr);
  cairo_set_source_rgb(m_cr, 0, 0, 0);
  cairo_move_to(m_cr, x, y - pixels(pango_layout_get_baseline(layout.get())));
  pango_cairo_show_layout(m_cr, layout.get());
  cairo_restore(m_cr);
}

ZSize ZBitmapCairo::suggestedTextSize(ZString* text, ZFont* font, int32_t lineBreakMode, double maxWidth,
                                      double maxHeight) {
  ZFontFT* fontFT = zCastBorrowed<ZFontFT>(font);
  if (!text || text->length() == 0 || !fontFT) return {};
  if (!m_cr) {
    resize(128, 128);
    m_textColor = ZColor::clear();
  }
  if (!m_textColor) m_textColor = ZColor::create(0, 0, 0, 255);
  if (!isUsableSize(maxWidth) || !isUsableSize(maxHeight)) return {};

  const std::string utf8 = ZTextEngine::utf8(text);
  std::lock_guard lock(ZTextEngine::mutex());
  GRef<PangoContext> context(ZTextEngine::createContext());
  if (!context) return {};
  GRef<PangoLayout> layout(createLayout(context.get(), utf8, fontFT));
  applyParagraph(layout.get(), 0, lineBreakMode, maxWidth);
  int needWidth = 0, needHeight = 0;
  forEachFittingLine(layout.get(), maxHeight, true, [&](PangoLayoutLine*, const PangoRectangle& logical, int) {
    needWidth = std::max(needWidth, logical.x + logical.width);
    needHeight = logical.y + logical.height;
  });
  return {std::min(maxWidth, std::ceil(pixels(needWidth))), std::min(maxHeight, std::ceil(pixels(needHeight)))};
}

ZRect ZBitmapCairo::textBounds(const char* utf8, int32_t length, ZFontFT* font) {
  if (!m_cr) {
    resize(128, 128);
    m_textColor = ZColor::clear();
  }
  if (!m_textColor) m_textColor = ZColor::create(0, 0, 0, 255);
  if (length == 0) return {};
  std::lock_guard lock(ZTextEngine::mutex());
  GRef<PangoContext> context(ZTextEngine::createContext());
  if (!context) return {};
  GRef<PangoLayout> layout(createLineLayout(context.get(), std::string(utf8, static_cast<size_t>(length)), font));
  PangoRectangle ink;
  pango_layout_line_get_extents(pango_layout_get_line_readonly(layout.get(), 0), &ink, nullptr);
  // Relative to the baseline origin with y up, as a bottom-up context has it.
  return {pixels(ink.x), -pixels(ink.y + ink.height), pixels(ink.width), pixels(ink.height)};
}

ZRect ZBitmapCairo::textImageBounds(ZString* text, ZFont* font) {
  ZFontFT* fontFT = zCastBorrowed<ZFontFT>(font);
  if (!text || !fontFT) return {};
  const std::string utf8 = ZTextEngine::utf8(text);
  return textBounds(utf8.data(), static_cast<int32_t>(utf8.size()), fontFT);
}

void ZBitmapCairo::glyphAdvances(ZString* text, ZFont* font, ZTRawArray<double>& advances) {
  advances.resize(0);
  ZFontFT* fontFT = zCastBorrowed<ZFontFT>(font);
  if (!text || !fontFT) return;
  const std::string utf8 = ZTextEngine::utf8(text);
  std::lock_guard lock(ZTextEngine::mutex());
  GRef<PangoContext> context(ZTextEngine::createContext());
  if (!context) return;
  GRef<PangoLayout> layout(createLineLayout(context.get(), utf8, fontFT));
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_font_features_new("liga=0, clig=0"));
  pango_layout_set_attributes(layout.get(), attributes);
  pango_attr_list_unref(attributes);
  for (GSList* run = pango_layout_get_line_readonly(layout.get(), 0)->runs; run; run = run->next) {
    const PangoGlyphString* glyphs = static_cast<PangoGlyphItem*>(run->data)->glyphs;
    for (int i = 0; i < glyphs->num_glyphs; ++i) advances.append(pixels(glyphs->glyphs[i].geometry.width));
  }
}

void ZBitmapCairo::characterMetrics(uint32_t character, ZFont* font, int32_t* outFirst, float* outWidth,
                                    int32_t* outThird) {
  if (outFirst) *outFirst = 0;
  if (outThird) *outThird = 0;
  ZFontFT* fontFT = zCastBorrowed<ZFontFT>(font);
  const std::string utf8 = ZTextEngine::utf8(character);
  const ZRect bounds = fontFT ? textBounds(utf8.data(), static_cast<int32_t>(utf8.size()), fontFT) : ZRect{};
  if (outWidth) *outWidth = static_cast<float>(bounds.width);
}
