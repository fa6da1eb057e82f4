// The Metal back end's texture uploads with sizes, strides, format codes and
// regions from the input, as a remote frame buffer's tiles could bring them:
// whole uploads (create and update), region updates and bitmaps whose memory
// is shorter or longer than their rows. Each memory source is exactly as long
// as its rows need (a bitmap's may be shorter, since it tells its length), so
// a read past it is caught; an upload must refuse what does not fit and never
// crash.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzBytes.h"
#include "FuzzSizes.h"
#include "graphics/ZGLContext.h"
#include "graphics/ZGLStateManager.h"
#include "graphics2d/ZBitmap.h"
#include "metal/ZGLMetalContext.h"
#include "metal/ZGLMetalTexture.h"
#include "platform/Metal/MTLDevice.h"
#include "platform/MetalKit/MTKView.h"

namespace {

// Sources larger than this are not made; the uploads they would feed are
// skipped.
constexpr int64_t kMaxSourceBytes = int64_t{1} << 22;

struct Backend {
  Backend() {
    view = zNew<MTKView>(MTLCreateSystemDefaultDevice().get(), 64.0, 64.0, 1.0);
    context = ZGLMetalContext::create(view.get());
    ZGLContextAttributes attributes;
    attributes.backendType = kZGLBackendMetal;
    context->setAttributes(attributes);
    manager = ZGLStateManager::createStateManager(context.get());
  }
  ZSmartPtr<MTKView> view;
  ZSmartPtr<ZGLMetalContext> context;
  ZSmartPtr<ZGLStateManager> manager;
};

Backend& backend() {
  static Backend* s_backend = new Backend();
  return *s_backend;
}

// A length: mostly small, sometimes one that breaks arithmetic.
int64_t lengthFrom(FuzzBytes& in) {
  const uint8_t selector = in.byte();
  int64_t special;
  if (fuzzPicksSpecialSize(selector, &special)) return special;
  return selector % 80;
}

int64_t sourceBytesPerPixel(int32_t code) { return ZGLMetalTexture::sourceBytesPerPixel(code); }

// A stride near a row of `width` pixels of the code, or any length.
int64_t strideFrom(FuzzBytes& in, int64_t width, int32_t code) {
  const uint8_t selector = in.byte();
  if (selector < 200 && width >= 0 && width < 1 << 20)
    return width * sourceBytesPerPixel(code) + static_cast<int8_t>(in.byte()) % 9;
  return lengthFrom(in);
}

// The bytes `rows` rows of `rowBytes` need at the stride, or -1 when no such
// source is made (negative, overflowing or too large).
int64_t sourceLength(int64_t rows, int64_t stride, int64_t rowBytes) {
  if (rows <= 0 || stride < 0 || rowBytes < 0 || rows > kMaxSourceBytes || stride > kMaxSourceBytes ||
      rowBytes > kMaxSourceBytes)
    return -1;
  const int64_t length = stride * (rows - 1) + rowBytes;
  return length <= kMaxSourceBytes ? length : -1;
}

std::vector<uint8_t> bytesFrom(FuzzBytes& in, int64_t length) {
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  for (uint8_t& byte : bytes) byte = in.byte();
  return bytes;
}

// A bitmap whose size, stride and memory are the input's.
class FuzzBitmap : public ZBitmap {
 public:
  FuzzBitmap(ZBitmapFormat format, ZIntSize size, int64_t bytesPerRow, std::vector<uint8_t> memory)
      : ZBitmap(format), m_size(size), m_bytesPerRow(bytesPerRow), m_memory(std::move(memory)) {}
  int32_t resize(int64_t, int64_t) override { return -1; }
  int64_t bytesPerPixel() const override { return zBitmapBytesPerPixel(pixelFormat()); }
  int64_t bytesPerRow() const override { return m_bytesPerRow; }
  uint8_t* rowPointer(int64_t y) const override { return data() + y * m_bytesPerRow; }
  uint8_t* data() const override { return m_memory.empty() ? nullptr : const_cast<uint8_t*>(m_memory.data()); }
  ZIntSize size() const override { return m_size; }
  int64_t dataSize() const override { return static_cast<int64_t>(m_memory.size()); }

 private:
  ZIntSize m_size;
  int64_t m_bytesPerRow;
  std::vector<uint8_t> m_memory;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  ZSmartPtr<ZGLMetalTexture> texture = zCast<ZGLMetalTexture>(backend().manager->newTexture());
  for (int step = 0; step < 8 && !in.empty(); ++step) {
    const uint8_t operation = in.byte() % 4;
    const int32_t code = static_cast<int32_t>(in.byte() % 12) - 1;
    const bool flipped = in.byte() & 1;
    if (operation == 2) {
      const ZIntRect region{lengthFrom(in), lengthFrom(in), lengthFrom(in), lengthFrom(in)};
      const int64_t stride = strideFrom(in, region.width, code);
      const int64_t rowBytes =
          region.width >= 0 && region.width < kMaxSourceBytes ? region.width * sourceBytesPerPixel(code) : -1;
      const int64_t length = sourceLength(region.height, stride, rowBytes);
      if (length <= 0) {
        texture->updateRegion(nullptr, region, code, stride, flipped);
        continue;
      }
      const std::vector<uint8_t> source = bytesFrom(in, length);
      texture->updateRegion(source.data(), region, code, stride, flipped);
      continue;
    }
    const ZIntSize extent{lengthFrom(in), lengthFrom(in)};
    const int64_t stride = strideFrom(in, extent.width, code);
    const int64_t rowBytes =
        extent.width >= 0 && extent.width < kMaxSourceBytes ? extent.width * sourceBytesPerPixel(code) : -1;
    const int64_t length = sourceLength(extent.height, stride, rowBytes);
    if (operation == 3) {
      // The bitmap's memory may be shorter than its rows.
      const int64_t memory = length < 0 ? lengthFrom(in) % 4096 : length - in.byte() % 3;
      ZSmartPtr<FuzzBitmap> bitmap = zNew<FuzzBitmap>(code, extent, stride, bytesFrom(in, memory > 0 ? memory : 0));
      texture->setBitmap(bitmap.get());
      continue;
    }
    if (length <= 0) continue;
    const std::vector<uint8_t> source = bytesFrom(in, length);
    if (operation == 0)
      texture->createWithPixels(source.data(), extent, code, stride, flipped);
    else
      texture->updatePixels(source.data(), extent, code, stride, flipped);
  }
  return 0;
}
