#include "platform/QuartzCore/CAPresentationSink.h"

#include "platform/Metal/MTLTexture.h"

void CAHeadlessPresentationSink::presentTexture(const MTLTexture* texture) {
  CAPresentedImage image;
  image.width = texture->width();
  image.height = texture->height();
  const int64_t rowBytes = image.width * 4;
  image.bytes.resize(static_cast<size_t>(rowBytes * image.height));
  texture->getBytes(image.bytes.data(), rowBytes, MTLRegionMake2D(0, 0, image.width, image.height), 0);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_last = std::move(image);
  ++m_count;
}

CAPresentedImage CAHeadlessPresentationSink::presentedImage() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_last;
}

int64_t CAHeadlessPresentationSink::presentCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_count;
}
