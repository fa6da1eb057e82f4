#pragma once
// Counts the heap allocations the current thread makes while a watch is
// armed. This test program replaces the global operator new (every form) so
// that C++ allocations are counted; under a sanitizer, whose allocator runs a
// hook on every malloc, the foundation's zMalloc allocations (every ZObject)
// are counted too.

#include <cstdint>

namespace allocation_hook {

// Whether malloc itself is watched in this build (a sanitizer's hook).
bool watchesMalloc();

class Watch {
 public:
  // Arms counting on this thread; watches do not nest.
  Watch();
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // Allocations so far through operator new, and through malloc when it is
  // watched.
  uint64_t newCount() const;
  uint64_t mallocCount() const;
};

}  // namespace allocation_hook
