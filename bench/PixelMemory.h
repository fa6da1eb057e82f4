#pragma once
// A baseline's buffer in either kind of memory: a plain vector's, or pixel
// memory as the software device's textures take it (zAllocatePixels: huge
// pages for a block of one or more), so that a ratio can be read with the
// same memory under both sides.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/ZAllocation.h"

class BenchPixels {
 public:
  // Zeroed bytes; null data when memory is short.
  BenchPixels(size_t bytes, bool pixelMemory) : m_size(bytes) {
    if (pixelMemory) {
      m_pixels.reset(zAllocatePixels(bytes));
      zPreparePixels(m_pixels.get(), bytes);
      m_data = m_pixels.get();
    } else {
      m_vector.resize(bytes);
      m_data = m_vector.data();
    }
  }

  uint8_t* data() const { return m_data; }
  size_t size() const { return m_size; }

 private:
  struct Free {
    void operator()(uint8_t* block) const { zFree(block); }
  };
  std::vector<uint8_t> m_vector;
  std::unique_ptr<uint8_t, Free> m_pixels;
  uint8_t* m_data = nullptr;
  size_t m_size = 0;
};
