#include "foundation/ZAllocation.h"

#include <cstdlib>
#include <cstring>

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
