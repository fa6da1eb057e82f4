#pragma once
// Wiping memory that held a key, a password or plaintext, before it goes back
// to the heap or the stack is reused. A plain memset of memory that is about
// to be freed is a dead store the compiler may drop; these wipes are kept.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/ZSmartPtr.h"

class ZData;
class ZMutableData;

// Zeroes the bytes; nothing for null or an empty range.
void zWipeBytes(void* bytes, size_t length);
// Zeroes a value in place, e.g. an integer that held a private value.
template <class T>
requires std::is_trivially_copyable_v<T>
void zWipeValue(T& value) { zWipeBytes(&value, sizeof value); }
// Zeroes the whole block of a buffer, its capacity and not only its length,
// so nothing of what it held goes back to the heap. Nothing for null.
void zWipeData(ZMutableData* data);
// Zeroes the bytes of an immutable data that was made for the caller alone
// (a decryption's output, a password's encoding). Nothing for null.
void zWipeData(const ZData* data);

// Holds a buffer of plaintext and wipes it when the scope ends.
template <class T>
class ZWipedData {
 public:
  ZWipedData() = default;
  explicit ZWipedData(ZSmartPtr<T> data) : m_data(std::move(data)) {}
  ~ZWipedData() { zWipeData(m_data.get()); }
  ZWipedData(const ZWipedData&) = delete;
  ZWipedData& operator=(const ZWipedData&) = delete;
  T* get() const { return m_data.get(); }
  ZSmartPtr<T>* out() { return &m_data; }
  // Hands the buffer on unwiped, once it no longer holds plaintext.
  ZSmartPtr<T> release() { return std::move(m_data); }
  explicit operator bool() const { return static_cast<bool>(m_data); }

 private:
  ZSmartPtr<T> m_data;
};

// An allocator that wipes every block before it frees it, so what moves or
// grows a vector of secrets leaves nothing behind.
template <class T>
struct ZWipingAllocator {
  using value_type = T;
  ZWipingAllocator() = default;
  template <class U>
  ZWipingAllocator(const ZWipingAllocator<U>&) noexcept {}
  T* allocate(size_t count) { return static_cast<T*>(::operator new(count * sizeof(T))); }
  void deallocate(T* block, size_t count) noexcept {
    zWipeBytes(block, count * sizeof(T));
    ::operator delete(block);
  }
  template <class U>
  bool operator==(const ZWipingAllocator<U>&) const noexcept {
    return true;
  }
};

// Bytes of a key or secret, wiped whenever their storage is released.
using ZSecretBytes = std::vector<uint8_t, ZWipingAllocator<uint8_t>>;
