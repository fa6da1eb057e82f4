#pragma once
// The two cursor decoders the engine keeps from attachStreams on: the rich
// cursor and the Apple cursor. They do not decode shapes yet: every shape is
// answered with -1000, as for a pixel size a decoder does not handle.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"

class CYGLLayer;
class RFBNetworkSource;

class RFBDecoderCursor : public ZObject {
 public:
  static constexpr char kClassName[] = "RFBDecoderCursor";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBDecoderCursor, ZObject>(this, name); }

  static constexpr int32_t kUnsupported = -1000;

  explicit RFBDecoderCursor(int32_t pixelChoice) : m_pixelChoice(pixelChoice) {}
  // The source it reads from and the layer it draws for; not retained past
  // the engine, which keeps both.
  void attach(RFBNetworkSource* source, CYGLLayer* layer) {
    m_source = source;
    m_layer = layer;
  }
  virtual int32_t decodeRect(const ZIntRect& rect) { return kUnsupported; }
  int32_t pixelChoice() const { return m_pixelChoice; }

 protected:
  const int32_t m_pixelChoice;
  RFBNetworkSource* m_source = nullptr;
  CYGLLayer* m_layer = nullptr;
};

class RFBDecoderAppleCursor : public RFBDecoderCursor {
 public:
  static constexpr char kClassName[] = "RFBDecoderAppleCursor";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBDecoderAppleCursor, RFBDecoderCursor>(this, name); }

  using RFBDecoderCursor::RFBDecoderCursor;
};
