#pragma once
// Where Tight rows are written: straight into the frame buffer's memory when
// it is a 32-bit bitmap stored blue first (what copyPixels32 copies the
// filters' rows into unchanged), else into a lane's scratch rows that are
// then drawn.

#include <cstdint>

#include "app/screen/RFBFramebuffer.h"
#include "foundation/ZGeometry.h"

// The rows of a rectangle in the frame buffer's own memory, under its mutex
// for the object's life. Empty when the bitmap is not blue-first 32-bit or
// does not hold the rectangle, exactly where copyPixels32 would copy rows.
class RFBTightFrameRows {
 public:
  RFBTightFrameRows(RFBFramebuffer& frameBuffer, const ZIntRect& rect);
  RFBTightFrameRows(const RFBTightFrameRows&) = delete;
  RFBTightFrameRows& operator=(const RFBTightFrameRows&) = delete;

  explicit operator bool() const { return m_first != nullptr; }
  // Row y of the rectangle.
  uint32_t* row(int64_t y) const { return reinterpret_cast<uint32_t*>(m_first + y * m_stride); }
  // 32-bit words from one row to the next.
  int64_t rowWords() const { return m_stride / 4; }

 private:
  RFBFramebuffer::Lock m_lock;
  uint8_t* m_first = nullptr;
  int64_t m_stride = 0;
};
