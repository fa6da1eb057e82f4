#include "app/vnc/RFBDecoderMVS.h"

#include "app/vnc/RFBWire.h"

RFBDecoderMVS::RFBDecoderMVS() : m_codec(new CYDecoderMVS()) {}

RFBDecoderMVS::~RFBDecoderMVS() { m_codec = nullptr; }

int32_t RFBDecoderMVS::decode32(const ZIntRect& rect, const RFBPixelFormat& format) {
  uint8_t header[4];
  if (const int32_t result = m_source->readExactly(header, 4); result < 0) return result;
  const uint32_t length = rfbBE32(header);
  if (length > kMaxPayloadLength) return kBadData;
  if (const int32_t result = m_source->readIntoInputBuffer(length, true); result < 0) return result;
  return m_codec->decode(rect, m_source->inputBuffer(), length, m_frameBuffer.get());
}
