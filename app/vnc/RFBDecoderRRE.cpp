#include "app/vnc/RFBDecoderRRE.h"

#include <algorithm>

#include "app/vnc/RFBNetworkSource.h"
#include "app/vnc/RFBWire.h"

int32_t RFBDecoderRRE::decodeSubrects(uint32_t bytesPerPixel, const ZIntRect& rect) {
  uint8_t header[8] = {};
  int32_t result = m_source->readExactly(header, 4 + bytesPerPixel);
  if (result != 0) return result;
  const uint64_t count = rfbBE32(header);
  const uint32_t subrectBytes = bytesPerPixel + 4 * m_fieldBytes;
  result = readBlock(count, subrectBytes);
  if (result != 0) return result;
  const uint8_t* subrects = m_source->inputBuffer();
  if (!subrectsInside(subrects + bytesPerPixel, count, subrectBytes, rect)) return kMalformed;
  // One hold of the frame buffer's lock for the background and the whole
  // list, taken only now that every byte has been read and checked: the
  // renderer never waits on the network, and a refused rectangle draws
  // nothing.
  RFBFramebuffer::Fills fills(*m_frameBuffer);
  fills.fill(bytesPerPixel, header + 4, rect);
  countPainted(0, rect);
  const uint64_t painted = fills.fillPackedRects(bytesPerPixel, rect, subrects, count, m_fieldBytes);
  m_painted[1].fetch_add(painted, std::memory_order_relaxed);
  return 0;
}

bool RFBDecoderRRE::subrectsInside(const uint8_t* fields, uint64_t count, uint32_t stride, const ZIntRect& rect) const {
  // Sums of two 16-bit fields cannot wrap; the largest of each axis is
  // compared once.
  uint32_t right = 0, bottom = 0;
  if (m_fieldBytes == 1) {
    for (uint64_t i = 0; i < count; ++i, fields += stride) {
      right = std::max<uint32_t>(right, uint32_t{fields[0]} + fields[2]);
      bottom = std::max<uint32_t>(bottom, uint32_t{fields[1]} + fields[3]);
    }
  } else {
    for (uint64_t i = 0; i < count; ++i, fields += stride) {
      right = std::max(right, rfbBE16(fields) + rfbBE16(fields + 4));
      bottom = std::max(bottom, rfbBE16(fields + 2) + rfbBE16(fields + 6));
    }
  }
  return right <= rect.width && bottom <= rect.height;
}
