#include "app/vnc/RFBDecoderRRE.h"

#include "app/vnc/RFBNetworkSource.h"

int32_t RFBDecoderRRE::decodeSubrects(uint32_t bytesPerPixel, const ZIntRect& rect) {
  uint8_t header[8] = {};
  int32_t result = m_source->readExactly(header, 4 + bytesPerPixel);
  if (result != 0) return result;
  const uint64_t count = (uint64_t{header[0]} << 24) | (uint64_t{header[1]} << 16) | (uint64_t{header[2]} << 8) |
                         header[3];
  fillPixel(bytesPerPixel, header + 4, rect);
  countPainted(0, rect);
  const uint32_t subrectBytes = bytesPerPixel + 4 * m_fieldBytes;
  result = readBlock(count, subrectBytes);
  if (result != 0) return result;
  // One hold of the frame buffer's lock for the whole list, taken only now
  // that every byte has been read: the renderer never waits on the network.
  // The canvas clips subrectangles that pass the frame buffer.
  RFBFramebuffer::Fills fills(*m_frameBuffer);
  const uint64_t painted = fills.fillPackedRects(bytesPerPixel, rect, m_source->inputBuffer(), count, m_fieldBytes);
  m_painted[1].fetch_add(painted, std::memory_order_relaxed);
  return 0;
}
