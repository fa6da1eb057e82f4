#pragma once
// A growable array of plain elements in one heap block. It neither retains nor
// releases what it holds and never clears new slots: its owner does both and
// guards it. Growable mode sizes the block in powers of two from 8; exact mode
// keeps it exactly the element count.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "foundation/ZAllocation.h"

template <class T>
class ZTRawArray {
  static_assert(std::is_trivially_copyable_v<T>, "elements are moved with memmove");

 public:
  enum : uint8_t { kGrowable = 1, kNeverShrink = 2 };

  explicit ZTRawArray(uint8_t flags = 0) noexcept : m_flags(flags) {}
  ~ZTRawArray() { zFree(m_elements); }
  ZTRawArray(const ZTRawArray&) = delete;
  ZTRawArray& operator=(const ZTRawArray&) = delete;

  T* elements() noexcept { return m_elements; }
  const T* elements() const noexcept { return m_elements; }
  T& operator[](uint64_t index) noexcept { return m_elements[index]; }
  const T& operator[](uint64_t index) const noexcept { return m_elements[index]; }
  uint64_t count() const noexcept { return m_count; }
  uint64_t capacity() const noexcept { return m_capacity; }
  uint8_t flags() const noexcept { return m_flags; }

  void resize(uint64_t newCount) {
    if (m_flags & kGrowable) {
      uint64_t needed = 8;
      while (needed < newCount) needed <<= 1;
      if (m_capacity < newCount || (needed < (m_capacity >> 1) && !(m_flags & kNeverShrink))) reallocate(needed);
    } else if (newCount == 0) {
      zFree(m_elements);
      m_elements = nullptr;
      m_capacity = 0;
    } else {
      reallocate(newCount);
    }
    m_count = newCount;
  }

  // Replaces `removed` elements at `index` with `inserted` elements from `source`.
  void replace(uint64_t index, uint64_t removed, const T* source, uint64_t inserted) {
    const uint64_t oldCount = m_count;
    const uint64_t tail = oldCount - index - removed;
    if (inserted < removed) {
      if (inserted > 0) std::memmove(m_elements + index, source, inserted * sizeof(T));
      if (tail > 0) std::memmove(m_elements + index + inserted, m_elements + index + removed, tail * sizeof(T));
      resize(oldCount + inserted - removed);
      return;
    }
    if (inserted != removed) {
      resize(oldCount + inserted - removed);
      if (tail > 0) std::memmove(m_elements + index + inserted, m_elements + index + removed, tail * sizeof(T));
    }
    if (source && inserted > 0) std::memmove(m_elements + index, source, inserted * sizeof(T));
  }

  void removeAtIndex(uint64_t index) {
    if (m_count - index - 1 > 0)
      std::memmove(m_elements + index, m_elements + index + 1, (m_count - index - 1) * sizeof(T));
    resize(m_count - 1);
  }

  void append(const T& element) {
    resize(m_count + 1);
    m_elements[m_count - 1] = element;
  }

 private:
  void reallocate(uint64_t elements) {
    m_elements = static_cast<T*>(zRealloc(m_elements, elements * sizeof(T)));
    m_capacity = elements;
  }

  T* m_elements = nullptr;
  uint64_t m_capacity = 0;
  uint64_t m_count = 0;
  uint8_t m_flags;
};
