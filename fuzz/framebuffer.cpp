// A connection's worth of frame-buffer calls with rectangles, blocks and
// strides as hostile as the wire can make them: format changes, small
// resizes, every encoding's entry point, the block copies, the dirty
// rectangle, and the canvas operations connections call directly, both
// through the frame buffer and under its lock. Besides running clean under
// the sanitizers (no byte read or written outside an allocation): what the
// reader takes is always empty or inside the bitmap.
//
// Input: a script of one-byte operation codes, each followed by its operands.
// Source buffers hold exactly the bytes the rectangle needs.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

#include "FuzzBytes.h"
#include "app/screen/RFBFramebuffer.h"
#include "graphics2d/ZBitmapGeneric.h"

namespace {

// Source buffers beyond this are not made: a rectangle that needs more lies
// outside any bitmap here, and gets a short buffer it must not read.
constexpr int64_t kMaxSourceBytes = int64_t{1} << 20;

constexpr int64_t kExtremes[] = {std::numeric_limits<int64_t>::min(),
                                 std::numeric_limits<int64_t>::max(),
                                 std::numeric_limits<int32_t>::min(),
                                 std::numeric_limits<int32_t>::max(),
                                 65535,
                                 65536,
                                 -1,
                                 int64_t{1} << 40,
                                 (int64_t{1} << 62) + 1};

class Script {
 public:
  Script(const uint8_t* data, size_t size) : m_bytes(data, size) {}
  bool empty() const { return m_bytes.empty(); }
  uint8_t byte() { return m_bytes.byte(); }

  // Mostly near the bitmap, sometimes at the ends of the integer ranges.
  int64_t coordinate() {
    const uint8_t kind = byte();
    if (kind < 16) return kExtremes[kind % std::size(kExtremes)];
    return static_cast<int8_t>(byte()) % 56;
  }
  ZIntRect rect() { return {coordinate(), coordinate(), coordinate(), coordinate()}; }

  // `count` bytes of the script, zeros past its end.
  std::vector<uint8_t> buffer(int64_t count) {
    std::vector<uint8_t> bytes(static_cast<size_t>(count < 1 ? 1 : count));
    for (uint8_t& b : bytes) b = byte();
    return bytes;
  }

 private:
  FuzzBytes m_bytes;
};

// Bytes of `rows` rows at `stride` whose last row holds `rowBytes`, capped.
int64_t sourceBytes(int64_t stride, int64_t rows, int64_t rowBytes) {
  if (stride < 0 || rows < 1 || rowBytes < 0 || stride > kMaxSourceBytes || rows > kMaxSourceBytes ||
      rowBytes > kMaxSourceBytes) {
    return 1;
  }
  const int64_t bytes = stride * (rows - 1) + rowBytes;
  return bytes > kMaxSourceBytes ? 1 : bytes;
}

int64_t packedRowBytes(int64_t width, int64_t bitsPerPixel) {
  if (width < 0 || width > kMaxSourceBytes) return 0;
  return (width * bitsPerPixel + 7) / 8;
}

// A small bitmap from the script, for the blits.
ZSmartPtr<ZBitmapGeneric> sourceBitmap(Script& script) {
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(script.byte() % 4);
  if (bitmap->resize(script.byte() % 20, script.byte() % 20) == 0 && bitmap->data()) {
    for (int64_t i = 0; i < bitmap->dataSize(); ++i) bitmap->data()[i] = script.byte();
  }
  return bitmap;
}

void checkTaken(RFBFramebuffer& framebuffer) {
  RFBFramebuffer::Lock lock(framebuffer);
  const ZIntSize size = framebuffer.bitmapSize();
  const ZIntRect taken = framebuffer.takeDirtyRect();
  if (taken == ZIntRect{}) return;
  if (taken.x < 0 || taken.y < 0 || taken.width < 1 || taken.height < 1 || taken.x + taken.width > size.width ||
      taken.y + taken.height > size.height) {
    std::abort();
  }
}

void run(RFBFramebuffer& framebuffer, Script& script) {
  switch (script.byte() % 30) {
    case 0: return framebuffer.setPixelFormat(script.byte() % 5);
    case 1: {
      const int64_t width = script.byte() % 50 - 2;
      framebuffer.resize(width, script.byte() % 50 - 2);
      return;
    }
    case 2: {
      const uint8_t color = script.byte();
      return framebuffer.fillRect8(&color, script.rect());
    }
    case 3: {
      const std::vector<uint8_t> color = script.buffer(2);
      return framebuffer.fillRect16(color.data(), script.rect());
    }
    case 4: {
      const std::vector<uint8_t> color = script.buffer(4);
      return framebuffer.fillRect(color.data(), script.rect());
    }
    case 5: {
      const std::vector<uint8_t> color = script.buffer(4);
      return framebuffer.fillRectDirect(color.data(), script.rect());
    }
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: {
      static constexpr int64_t kBits[] = {1, 4, 8, 16, 24, 32, 32};
      const int kind = script.byte() % 7;
      const ZIntRect rect = script.rect();
      const int64_t rowBytes = packedRowBytes(rect.width, kBits[kind]);
      const std::vector<uint8_t> pixels = script.buffer(sourceBytes(rowBytes, rect.height, rowBytes));
      switch (kind) {
        case 0: return framebuffer.putMonoPixels(pixels.data(), rect);
        case 1: return framebuffer.putPixels4(pixels.data(), rect);
        case 2: return framebuffer.putPixels8(pixels.data(), rect);
        case 3: return framebuffer.putPixels16(pixels.data(), rect);
        case 4: return framebuffer.putPixels24(pixels.data(), rect);
        case 5: return framebuffer.copyPixels32(pixels.data(), rect);
        default: return framebuffer.drawPixels32(pixels.data(), rect);
      }
    }
    case 13:
    case 14: {
      const ZIntRect rect = script.rect();
      // A stride short of the row is the caller's mistake, not the wire's;
      // one past 64 bits must be refused.
      const uint8_t extra = script.byte();
      const int64_t stride = extra == 255                             ? (int64_t{1} << 62) + 1
                             : rect.width >= 0 && rect.width < 100000 ? rect.width + extra % 4
                                                                      : rect.width;
      const int64_t rowBytes = packedRowBytes(rect.width, 32);
      const std::vector<uint8_t> pixels = script.buffer(sourceBytes(packedRowBytes(stride, 32), rect.height, rowBytes));
      if (script.byte() & 1) return framebuffer.drawPixels32WithStride(pixels.data(), rect, stride);
      return framebuffer.putPixels32WithStride(pixels.data(), rect, stride);
    }
    case 15:
    case 16: {
      const auto a = static_cast<int32_t>(script.coordinate()), b = static_cast<int32_t>(script.coordinate());
      const auto c = static_cast<int32_t>(script.coordinate()), d = static_cast<int32_t>(script.coordinate());
      return framebuffer.copyBlock8x8(a, b, c, d);
    }
    case 17: {
      const auto x = static_cast<int32_t>(script.coordinate());
      return framebuffer.copyBlockFromAbove(x, static_cast<int32_t>(script.coordinate()));
    }
    case 18:
    case 19: return framebuffer.addDirtyRect(script.rect());
    case 20: return checkTaken(framebuffer);
    case 21: {
      const ZIntRect source = script.rect();
      const int64_t x = script.coordinate();
      return framebuffer.copyRect(source, x, script.coordinate());
    }
    case 22:
    case 23:
    case 24:
    case 25: {
      const int kind = script.byte() % 4;
      const int64_t width = script.coordinate(), height = script.coordinate(), x = script.coordinate(),
                    y = script.coordinate();
      const int64_t maskLength = script.byte() % 64;
      const std::vector<uint8_t> mask = script.buffer(maskLength);
      // A set bit per pixel at most, each taking one list entry.
      const int64_t bits = maskLength * 8;
      const std::vector<uint8_t> list = script.buffer(bits * 4);
      int64_t count = 0;
      switch (kind) {
        case 0:
          return framebuffer.putMaskedColors32(mask.data(), 0xFF00FF00u, 0xFF0000FFu, width, height, maskLength, x, y);
        case 1: return framebuffer.putMaskedColors16(mask.data(), 0xF800, 0x001F, width, height, maskLength, x, y);
        case 2: return framebuffer.putMaskedPixels8(mask.data(), list.data(), width, height, maskLength, x, y, &count);
        default:
          return framebuffer.putMaskedPixels32(mask.data(), list.data(), width, height, maskLength, x, y, &count);
      }
    }
    case 26: {
      ZSmartPtr<ZBitmapGeneric> source = sourceBitmap(script);
      const int64_t x = script.coordinate();
      return framebuffer.drawBitmap(source.get(), x, script.coordinate());
    }
    case 27: {
      ZSmartPtr<ZBitmapGeneric> source = sourceBitmap(script);
      const ZIntRect from = script.rect();
      return framebuffer.drawBitmapScaled(source.get(), from, script.rect());
    }
    case 28: {
      // The canvas's own operations, which do not lock, under the lock.
      RFBFramebuffer::Lock lock(framebuffer);
      ZBitmapCanvas& canvas = framebuffer;
      ZSmartPtr<ZBitmapGeneric> source = sourceBitmap(script);
      // Like the frame buffer's own fills, a caller under the lock passes no
      // rectangle whose edges overflow: clipping adds origin and size.
      const ZIntRect fill = script.rect();
      int64_t edge;
      if (!__builtin_add_overflow(fill.x, fill.width, &edge) && !__builtin_add_overflow(fill.y, fill.height, &edge))
        canvas.fillRectBGRA(0xFF123456u, fill);
      canvas.drawBitmapStretched(source.get(), script.byte() / 255.0, script.byte() / 255.0, script.byte() / 255.0,
                                 script.byte() / 255.0);
      framebuffer.addDirtyRect(script.rect());
      return;
    }
    default: {
      RFBFramebuffer::Lock lock(framebuffer);
      framebuffer.setScale(script.byte() / 16.0);
      framebuffer.setFullFrameReceived(script.byte() & 1);
      framebuffer.dirtyRect();
      framebuffer.clearDirtyRect();
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Script script(data, size);
  ZSmartPtr<RFBFramebuffer> framebuffer = zNew<RFBFramebuffer>(0);
  framebuffer->setPixelFormat(script.byte() % 4);
  framebuffer->resize(script.byte() % 48, script.byte() % 48);
  while (!script.empty()) run(*framebuffer, script);
  checkTaken(*framebuffer);
  return 0;
}
