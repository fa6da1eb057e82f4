#pragma once
// A block of picture memory in up to two planes. Pixel buffers keep their
// pixels in one, and Metal textures made on a plane view that plane's bytes
// without copying; every holder keeps the surface (and so the memory) alive.
// Rows of a plane are top first, bytesPerRow apart; new memory is zero.

#include <cstdint>
#include <vector>

#include "foundation/ZObject.h"

struct IOSurfacePlaneLayout {
  int64_t width = 0, height = 0;
  // Bytes of one element (a pixel, a CbCr pair or a 4:2:2 pixel pair).
  int64_t bytesPerElement = 0;
  // Pixels of one element: 2 for 4:2:2 pairs, else 1.
  int64_t pixelsPerElement = 1;
};

class IOSurface final : public ZObject {
 public:
  static constexpr char kClassName[] = "IOSurface";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<IOSurface, ZObject>(this, name); }

  static constexpr int kMaxPlanes = 2;
  // Null for no plane or more than kMaxPlanes, a side below 1, a plane size
  // whose bytes overflow, or memory that cannot be had.
  static ZSmartPtr<IOSurface> create(int64_t width, int64_t height, const IOSurfacePlaneLayout* planes, int planeCount);

  int64_t width() const { return m_width; }
  int64_t height() const { return m_height; }
  int planeCount() const { return m_planeCount; }
  // 0 (and null) for a plane that does not exist.
  int64_t widthOfPlane(int plane) const;
  int64_t heightOfPlane(int plane) const;
  int64_t bytesPerElementOfPlane(int plane) const;
  int64_t bytesPerRowOfPlane(int plane) const;
  uint8_t* baseAddressOfPlane(int plane);

 private:
  IOSurface() = default;

  struct Plane {
    IOSurfacePlaneLayout layout;
    int64_t bytesPerRow = 0;
    int64_t offset = 0;
  };
  bool hasPlane(int plane) const { return plane >= 0 && plane < m_planeCount; }

  int64_t m_width = 0, m_height = 0;
  int m_planeCount = 0;
  Plane m_planes[kMaxPlanes];
  std::vector<uint8_t> m_memory;
};

int64_t IOSurfaceGetWidth(const IOSurface* surface);
int64_t IOSurfaceGetHeight(const IOSurface* surface);
