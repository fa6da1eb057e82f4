#include "platform/IOSurface/IOSurface.h"

#include <new>

namespace {

// Rows start on 16-byte boundaries, as video decoders lay them out.
constexpr int64_t kRowAlignment = 16;
// Far below what overflows int64 arithmetic on offsets and rows.
constexpr int64_t kMaxSide = int64_t{1} << 20;
constexpr int64_t kMaxBytes = int64_t{1} << 40;

}  // namespace

ZSmartPtr<IOSurface> IOSurface::create(int64_t width, int64_t height, const IOSurfacePlaneLayout* planes,
                                       int planeCount) {
  if (!planes || planeCount < 1 || planeCount > kMaxPlanes || width < 1 || height < 1) return nullptr;
  ZSmartPtr<IOSurface> surface(new IOSurface());
  surface->m_width = width;
  surface->m_height = height;
  surface->m_planeCount = planeCount;
  int64_t total = 0;
  for (int i = 0; i < planeCount; ++i) {
    const IOSurfacePlaneLayout& layout = planes[i];
    if (layout.width < 1 || layout.height < 1 || layout.width > kMaxSide || layout.height > kMaxSide ||
        layout.bytesPerElement < 1 || layout.bytesPerElement > 16 || layout.pixelsPerElement < 1)
      return nullptr;
    const int64_t elements = (layout.width + layout.pixelsPerElement - 1) / layout.pixelsPerElement;
    const int64_t row = (elements * layout.bytesPerElement + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    Plane& plane = surface->m_planes[i];
    plane.layout = layout;
    plane.bytesPerRow = row;
    plane.offset = total;
    total += row * layout.height;
    if (total > kMaxBytes) return nullptr;
  }
  try {
    surface->m_memory.assign(static_cast<size_t>(total), 0);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return surface;
}

int64_t IOSurface::widthOfPlane(int plane) const { return hasPlane(plane) ? m_planes[plane].layout.width : 0; }

int64_t IOSurface::heightOfPlane(int plane) const { return hasPlane(plane) ? m_planes[plane].layout.height : 0; }

int64_t IOSurface::bytesPerElementOfPlane(int plane) const {
  return hasPlane(plane) ? m_planes[plane].layout.bytesPerElement : 0;
}

int64_t IOSurface::bytesPerRowOfPlane(int plane) const { return hasPlane(plane) ? m_planes[plane].bytesPerRow : 0; }

uint8_t* IOSurface::baseAddressOfPlane(int plane) {
  return hasPlane(plane) ? m_memory.data() + m_planes[plane].offset : nullptr;
}

int64_t IOSurfaceGetWidth(const IOSurface* surface) { return surface ? surface->width() : 0; }

int64_t IOSurfaceGetHeight(const IOSurface* surface) { return surface ? surface->height() : 0; }
