#include "foundation/ZAllocation.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>

namespace {
constexpr size_t kHugePage = size_t{2} << 20;
}  // namespace

void* zMalloc(size_t size) { return std::malloc(size); }
void* zCalloc(size_t size) { return std::calloc(1, size); }
void* zRealloc(void* block, size_t size) { return std::realloc(block, size); }
void zFree(void* block) { std::free(block); }
void* zFreeChecked(void* block) {
  if (block) std::free(block);
  return nullptr;
}
void zZeroMemory(void* buffer, size_t length) {
  if (length) std::memset(buffer, 0, length);
}

uint8_t* zAllocatePixels(size_t bytes) {
  const size_t alignment = bytes >= kHugePage ? kHugePage : 64;
  const size_t size = (bytes + alignment - 1) & ~(alignment - 1);
  return static_cast<uint8_t*>(std::aligned_alloc(alignment, size));
}

void zPreparePixels(uint8_t* data, size_t bytes) {
  if (!data || bytes == 0) return;
  const auto start = reinterpret_cast<uintptr_t>(data);
  // Only whole huge pages of the block, which zAllocatePixels gives it.
  const uintptr_t end = (start + bytes + kHugePage - 1) & ~(kHugePage - 1);
  if (start % kHugePage == 0) madvise(data, end - start, MADV_HUGEPAGE);
  std::memset(data, 0, bytes);
}
