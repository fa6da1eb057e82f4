#pragma once
// The bytes a case allocates, on every thread, while a meter is open:
// counted through the sanitizer allocator's hooks, whose sum of every block
// asked for bounds the case's peak from above; a build without them falls
// back on the growth of the process's peak resident size (getrusage), which
// sees only what was touched. One meter at a time.

#include <sys/resource.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*)) __attribute__((weak));

namespace vnc_test {

class AllocationMeter {
 public:
  AllocationMeter() {
    static const bool hooked =
        __sanitizer_install_malloc_and_free_hooks && __sanitizer_install_malloc_and_free_hooks(count, ignore) != 0;
    m_hooked = hooked;
    m_startResident = peakResident();
    allocated().store(0);
    open().store(true);
  }
  ~AllocationMeter() { open().store(false); }
  AllocationMeter(const AllocationMeter&) = delete;
  AllocationMeter& operator=(const AllocationMeter&) = delete;

  // What the case has cost so far.
  uint64_t bytes() const { return m_hooked ? allocated().load() : peakResident() - m_startResident; }

 private:
  static std::atomic<bool>& open() {
    static std::atomic<bool> value{false};
    return value;
  }
  static std::atomic<uint64_t>& allocated() {
    static std::atomic<uint64_t> value{0};
    return value;
  }
  static void count(const volatile void*, size_t size) {
    if (open().load(std::memory_order_relaxed)) allocated().fetch_add(size, std::memory_order_relaxed);
  }
  static void ignore(const volatile void*) {}
  static uint64_t peakResident() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  }

  bool m_hooked = false;
  uint64_t m_startResident = 0;
};

}  // namespace vnc_test
