#include "tests/manager/AllocationHook.h"

#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CALYRA_SANITIZER_MALLOC_HOOKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CALYRA_SANITIZER_MALLOC_HOOKS 1
#endif

#ifdef CALYRA_SANITIZER_MALLOC_HOOKS
// The sanitizers' runtime calls these on every allocation and release; GCC
// ships no header for them.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

// Plain thread-locals of the executable: reading them never allocates.
thread_local bool t_armed = false;
thread_local uint64_t t_newCount = 0;
thread_local uint64_t t_mallocCount = 0;

void* allocate(std::size_t size) {
  if (t_armed) ++t_newCount;
  if (size == 0) size = 1;
  void* block = std::malloc(size);
  if (!block) throw std::bad_alloc();
  return block;
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
  if (t_armed) ++t_newCount;
  const auto align = static_cast<std::size_t>(alignment);
  void* block = nullptr;
  if (posix_memalign(&block, align < sizeof(void*) ? sizeof(void*) : align, size == 0 ? 1 : size) != 0) {
    throw std::bad_alloc();
  }
  return block;
}

#ifdef CALYRA_SANITIZER_MALLOC_HOOKS
void onMalloc(const volatile void*, std::size_t) {
  if (t_armed) ++t_mallocCount;
}

void onFree(const volatile void*) {}

const bool g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
#endif

}  // namespace

namespace allocation_hook {

bool watchesMalloc() {
#ifdef CALYRA_SANITIZER_MALLOC_HOOKS
  return g_hooksInstalled;
#else
  return false;
#endif
}

Watch::Watch() {
  t_newCount = 0;
  t_mallocCount = 0;
  t_armed = true;
}

Watch::~Watch() { t_armed = false; }

uint64_t Watch::newCount() const { return t_newCount; }

uint64_t Watch::mallocCount() const { return t_mallocCount; }

}  // namespace allocation_hook

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return allocate(size);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocateAligned(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return allocateAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  try {
    return allocateAligned(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
