#include "app/vnc/RFBDecoderRRE.h"

#include "app/vnc/RFBNetworkSource.h"

namespace {

int64_t fieldAt(const uint8_t* bytes, uint32_t fieldBytes) {
  return fieldBytes == 1 ? bytes[0] : (int64_t{bytes[0]} << 8) | bytes[1];
}

}  // namespace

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
  const uint8_t* subrect = m_source->inputBuffer();
  // One hold of the frame buffer's lock for the whole list, taken only now
  // that every byte has been read: the renderer never waits on the network.
  RFBFramebuffer::Fills fills(*m_frameBuffer);
  uint64_t painted = 0;
  for (uint64_t i = 0; i < count; ++i, subrect += subrectBytes) {
    const uint8_t* fields = subrect + bytesPerPixel;
    // The canvas clips subrectangles that pass the frame buffer.
    const ZIntRect area{rect.x + fieldAt(fields, m_fieldBytes), rect.y + fieldAt(fields + m_fieldBytes, m_fieldBytes),
                        fieldAt(fields + 2 * m_fieldBytes, m_fieldBytes),
                        fieldAt(fields + 3 * m_fieldBytes, m_fieldBytes)};
    fills.fill(bytesPerPixel, subrect, area);
    painted += static_cast<uint64_t>(area.width) * static_cast<uint64_t>(area.height);
  }
  m_painted[1].fetch_add(painted, std::memory_order_relaxed);
  return 0;
}
