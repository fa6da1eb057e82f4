#include "graphics2d/ZBitmapCanvas.h"

#include <cstring>

#include "foundation/ZAllocation.h"
#include "graphics2d/ZBitmapPlatform.h"
#include "graphics2d/ZColor.h"

ZSmartPtr<ZBitmapCanvas> ZBitmapCanvas::create(ZBitmap* bitmap) {
  return ZSmartPtr<ZBitmapCanvas>(new ZBitmapCanvas(bitmap));
}

void ZBitmapCanvas::setBitmap(ZBitmap* bitmap) {
  ZSmartPtr<MBitmapDrawing> drawing = zCast<MBitmapDrawing>(bitmap);
  ZSmartPtr<ZBitmap> retained(bitmap);
  // The old interface goes before the old bitmap, as at destruction.
  m_drawing = std::move(drawing);
  m_bitmap = std::move(retained);
}

// --- Vector forwards.

void ZBitmapCanvas::moveTo(float x, float y) {
  if (m_drawing) m_drawing->moveTo(x, y);
}
void ZBitmapCanvas::lineTo(float x, float y) {
  if (m_drawing) m_drawing->lineTo(x, y);
}
void ZBitmapCanvas::addCircle(float x, float y, float radius) {
  if (m_drawing) m_drawing->addCircle(x, y, radius);
}
void ZBitmapCanvas::addRect(const ZRect& rect) {
  if (m_drawing) m_drawing->addRect(rect);
}
void ZBitmapCanvas::addRoundedRect(const ZRect& rect, float radius) {
  if (m_drawing) m_drawing->addRoundedRect(rect, radius);
}
void ZBitmapCanvas::addArc(bool clockwise, float x, float y, float radius, float startAngle, float endAngle) {
  if (m_drawing) m_drawing->addArc(clockwise, x, y, radius, startAngle, endAngle);
}
void ZBitmapCanvas::closePath() {
  if (m_drawing) m_drawing->closePath();
}
void ZBitmapCanvas::fillPath() {
  if (m_drawing) m_drawing->fillPath();
}
void ZBitmapCanvas::fillPathWithGradient(const ZPoint& start, const ZPoint& end, ZArray* colors,
                                         const float* locations) {
  if (m_drawing) m_drawing->fillPathWithGradient(start, end, colors, locations);
}
void ZBitmapCanvas::strokePath() {
  if (m_drawing) m_drawing->strokePath();
}
void ZBitmapCanvas::resetPath() {
  if (m_drawing) m_drawing->resetPath();
}
void ZBitmapCanvas::characterMetrics(uint32_t character, ZFont* font, int32_t* outFirst, float* outWidth,
                                     int32_t* outThird) {
  if (m_drawing) return m_drawing->characterMetrics(character, font, outFirst, outWidth, outThird);
  if (outFirst) *outFirst = 0;
  if (outWidth) *outWidth = 0;
  if (outThird) *outThird = 0;
}
void ZBitmapCanvas::setColor(ZColor* color) {
  if (m_drawing) m_drawing->setColor(color);
}
void ZBitmapCanvas::setTextOption(int32_t option) {
  if (m_drawing) m_drawing->setTextOption(option);
}
void ZBitmapCanvas::drawTextInRect(ZString* text, ZFont* font, int32_t alignment, int32_t lineBreakMode,
                                   const ZRect& rect) {
  if (m_drawing) m_drawing->drawTextInRect(text, font, alignment, lineBreakMode, rect);
}

// --- Writable memory and bounds.

ZBitmapCanvas::WritablePixels::WritablePixels(ZBitmap* bitmap) : m_bitmap(bitmap) {
  if (!bitmap) return;
  m_data = bitmap->data();
  m_bytesPerRow = bitmap->bytesPerRow();
  m_readOnly = zCastBorrowed<MBitmapReadOnly>(bitmap);
  if (!m_readOnly || !m_data) return;
  const int64_t bytes = bitmap->dataSize();
  m_scratch = bytes > 0 ? static_cast<uint8_t*>(zMalloc(static_cast<size_t>(bytes))) : nullptr;
  if (m_scratch) std::memcpy(m_scratch, m_data, static_cast<size_t>(bytes));
  m_data = m_scratch;
}

ZBitmapCanvas::WritablePixels::~WritablePixels() {
  if (!m_scratch) return;
  const ZIntSize size = m_bitmap->size();
  m_readOnly->replacePixels(m_scratch, size.width, size.height, m_bytesPerRow);
  zFree(m_scratch);
}

bool ZBitmapCanvas::containsRect(const ZIntRect& rect) const {
  if (!m_bitmap || !m_bitmap->data() || rect.width < 1 || rect.height < 1 || rect.x < 0 || rect.y < 0) return false;
  const ZIntSize size = m_bitmap->size();
  return rect.x <= size.width - rect.width && rect.y <= size.height - rect.height &&
         size.width * m_bitmap->bytesPerPixel() <= m_bitmap->bytesPerRow();
}

void ZBitmapCanvas::clipRect(ZIntRect& rect) const {
  const ZIntSize size = m_bitmap ? m_bitmap->size() : ZIntSize{};
  rect = ZIntRect::intersection(rect, {0, 0, size.width, size.height});
}

// --- Raster operations.

void ZBitmapCanvas::fillRect(uint32_t, const ZIntRect&) {}
void ZBitmapCanvas::fillRect32(uint32_t, const ZIntRect&) {}
void ZBitmapCanvas::fillRectBGRA(uint32_t, const ZIntRect&) {}
void ZBitmapCanvas::fillRectColor8(uint8_t, const ZIntRect&) {}
void ZBitmapCanvas::fillRect16RGB565(uint16_t, const ZIntRect&) {}
void ZBitmapCanvas::fillRect16RGB555(uint16_t, const ZIntRect&) {}
void ZBitmapCanvas::clear(const ZColor*) {}
void ZBitmapCanvas::drawPixels32(const void*, int64_t, int64_t, int64_t, int64_t, int64_t) {}
void ZBitmapCanvas::putPixels32(const void*, int64_t, int64_t, int64_t, int64_t, int64_t) {}
void ZBitmapCanvas::copyPixels32(const void*, int64_t, int64_t, int64_t, int64_t, int64_t) {}
void ZBitmapCanvas::putPixels24(const void*, int64_t, int64_t, int64_t, int64_t, int64_t) {}
void ZBitmapCanvas::putPixels16RGB565(const void*, int64_t, int64_t, int64_t, int64_t, int64_t) {}
void ZBitmapCanvas::putPixels16RGB555(const void*, int64_t, int64_t, int64_t, int64_t, int64_t) {}
void ZBitmapCanvas::putPixels8(const void*, int64_t, int64_t, int64_t, int64_t, int64_t) {}
void ZBitmapCanvas::putPixels4(const void*, int64_t, int64_t, int64_t, int64_t, int64_t) {}
void ZBitmapCanvas::putMonoPixels(const void*, int64_t, int64_t, int64_t, int64_t, int64_t, uint32_t, uint32_t, bool) {}
void ZBitmapCanvas::putMaskedColors32(const void*, uint32_t, uint32_t, int64_t, int64_t, int64_t, int64_t, int64_t) {}
void ZBitmapCanvas::putMaskedColors16(const void*, uint16_t, uint16_t, int64_t, int64_t, int64_t, int64_t, int64_t) {}
void ZBitmapCanvas::putMaskedPixels8(const void*, const void*, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t*) {}
void ZBitmapCanvas::putMaskedPixels32(const void*, const void*, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t*) {
}
