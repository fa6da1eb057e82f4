#pragma once
// The most heap the process held at once while a watch was open, beyond what
// it held when the watch opened. Every allocation and release of every
// thread is counted through the sanitizer allocator's hooks, so a block that
// lives only inside one call is seen too; a build without a sanitizer
// allocator cannot watch (available() is false).

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*)) __attribute__((weak));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));

namespace vnc_test {

namespace heap_peak_detail {

inline std::atomic<int64_t> g_live{0};
inline std::atomic<int64_t> g_peak{0};

inline void onMalloc(const volatile void*, size_t size) {
  const int64_t now = g_live.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) +
                      static_cast<int64_t>(size);
  int64_t seen = g_peak.load(std::memory_order_relaxed);
  while (now > seen && !g_peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
}

// Called before the block is released, while its size can still be asked.
inline void onFree(const volatile void* block) {
  if (block) g_live.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(block)), std::memory_order_relaxed);
}

}  // namespace heap_peak_detail

class HeapPeak {
 public:
  static bool available() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size &&
                                  __sanitizer_install_malloc_and_free_hooks(heap_peak_detail::onMalloc,
                                                                            heap_peak_detail::onFree) != 0;
    return installed;
  }
  HeapPeak() {
    available();
    m_base = heap_peak_detail::g_live.load();
    heap_peak_detail::g_peak.store(m_base);
  }
  // The peak since the watch opened, beyond its base; one watch at a time.
  int64_t bytes() const { return heap_peak_detail::g_peak.load() - m_base; }
  double megabytes() const { return static_cast<double>(bytes()) / (1 << 20); }

 private:
  int64_t m_base = 0;
};

}  // namespace vnc_test
