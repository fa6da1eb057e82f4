#pragma once
// MVS (encoding 1011), which Apple servers send: the rectangle's payload is a
// 4-byte length and that many bytes, which the codec decodes into the frame
// buffer with the state it keeps across rectangles. The engine keeps one
// decoder for the client's life, so that state lives as long as the session.

#include "app/vnc/CYDecoderMVS.h"
#include "app/vnc/RFBDecoder.h"

class RFBDecoderMVS : public RFBDecoder {
 public:
  static constexpr char kClassName[] = "RFBDecoderMVS";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBDecoderMVS, RFBDecoder>(this, name); }

  // Longer payloads are refused before they are read.
  static constexpr uint32_t kMaxPayloadLength = 100000000;

  RFBDecoderMVS();

  int32_t decode32(const ZIntRect& rect, const RFBPixelFormat& format) override;
  // Whether a cache index the codec has not yet filled fails the payload
  // (set) or draws the block buffer as it is (clear, the session's choice).
  void setStrictReferences(bool strict) { m_codec->setStrictReferences(strict); }

 protected:
  ~RFBDecoderMVS() override;

 private:
  ZSmartPtr<CYDecoderMVS> m_codec;
};
