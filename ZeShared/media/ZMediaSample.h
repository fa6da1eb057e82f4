#pragma once
// One decoded picture: its media type and the buffer that holds it.

#include "foundation/ZObject.h"
#include "media/ZMediaSampleBuffer.h"
#include "media/ZMediaType.h"

class ZMediaSample final : public ZObject {
 public:
  static constexpr char kClassName[] = "ZMediaSample";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZMediaSample, ZObject>(this, name); }

  // Retains both; null when either is null.
  static ZSmartPtr<ZMediaSample> create(ZMediaType* mediaType, ZMediaSampleBuffer* buffer);

  ZMediaType* mediaType() const { return m_mediaType.get(); }
  ZMediaSampleBuffer* buffer() const { return m_buffer.get(); }

 private:
  ZMediaSample(ZMediaType* mediaType, ZMediaSampleBuffer* buffer) : m_mediaType(mediaType), m_buffer(buffer) {}

  ZSmartPtr<ZMediaType> m_mediaType;
  ZSmartPtr<ZMediaSampleBuffer> m_buffer;
};
