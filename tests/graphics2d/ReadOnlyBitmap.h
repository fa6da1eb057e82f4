#pragma once
// A bitmap whose memory must not be written in place: it keeps a copy of
// every picture the canvas hands back and leaves its own memory as it was, so
// a test sees both what was handed over and that nothing was written directly.

#include <cstdint>
#include <vector>

#include "graphics2d/ZBitmapGeneric.h"
#include "graphics2d/ZBitmapPlatform.h"

class ReadOnlyBitmap final : public ZBitmapGeneric, public MBitmapReadOnly {
 public:
  static constexpr char kClassName[] = "ReadOnlyBitmap";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ReadOnlyBitmap, ZBitmapGeneric, MBitmapReadOnly>(this, name);
  }
  static ZSmartPtr<ReadOnlyBitmap> create(ZBitmapFormat format) {
    return ZSmartPtr<ReadOnlyBitmap>(new ReadOnlyBitmap(format));
  }

  void replacePixels(const void* pixels, int64_t width, int64_t height, int64_t bytesPerRow) override {
    ++m_replacements;
    m_replacedSize = {width, height};
    m_replacedStride = bytesPerRow;
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    m_replaced.assign(bytes, bytes + height * bytesPerRow);
  }

  int m_replacements = 0;
  ZIntSize m_replacedSize;
  int64_t m_replacedStride = 0;
  std::vector<uint8_t> m_replaced;

 private:
  explicit ReadOnlyBitmap(ZBitmapFormat format) : ZBitmapGeneric(format) {}
};
