// The MVS bit reader on a stream of hostile length: every field it returns
// before it notes an overrun is the stream's own bits, it notes the overrun
// exactly when a field needs bits past the end, and it never reads a byte
// beyond the end (the stream is copied into a buffer of its exact size, so
// the sanitizer sees any such read).
//
// Input: byte 0 is the number of script bytes that follow; each script byte
// is one operation (low two bits: read, unary, peek and skip, bit; the rest
// its size); the bytes after the script are the stream.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "app/vnc/MVSBitReader.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The stream bit by bit, as the format defines it.
struct Plain {
  const std::vector<uint8_t>& bytes;
  size_t at = 0;
  bool has(size_t n) const { return at + n <= bytes.size() * 8; }
  uint32_t peek(int n) const {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      const size_t bit = at + static_cast<size_t>(i);
      v = v << 1 | (bit < bytes.size() * 8 ? (bytes[bit / 8] >> (7 - bit % 8)) & 1 : 0);
    }
    return v;
  }
  uint32_t take(int n) {
    const uint32_t v = peek(n);
    at += static_cast<size_t>(n);
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t scriptLength = data[0] < size - 1 ? data[0] : size - 1;
  const uint8_t* script = data + 1;
  const std::vector<uint8_t> stream(data + 1 + scriptLength, data + size);
  // An exact-size copy: reading one byte past it is a heap overflow.
  auto* exact = static_cast<uint8_t*>(std::malloc(stream.size() ? stream.size() : 1));
  for (size_t i = 0; i < stream.size(); ++i) exact[i] = stream[i];
  MVSBitReader reader(exact, exact + stream.size());
  Plain plain{stream};
  for (size_t i = 0; i < scriptLength && !reader.overrun(); ++i) {
    const int size = 1 + (script[i] >> 2) % 24;
    switch (script[i] & 3) {
      case 0: {
        const uint32_t value = reader.read(size);
        check(reader.overrun() == !plain.has(static_cast<size_t>(size)));
        if (!reader.overrun()) check(value == plain.take(size));
        break;
      }
      case 1: {
        const int limit = 2 + size;
        const int value = reader.unary(limit);
        // The plain reading: ones until a zero, at most limit - 1 bits.
        int expected = limit;
        size_t used = 0;
        for (int v = 1; v < limit; ++v) {
          ++used;
          if (plain.peek(static_cast<int>(used)) % 2 == 0) {
            expected = v;
            break;
          }
        }
        check(reader.overrun() == !plain.has(used));
        if (!reader.overrun()) {
          check(value == expected);
          plain.at += used;
        }
        break;
      }
      case 2: {
        const uint32_t ahead = reader.peek16();
        check(ahead == plain.peek(16));
        const int n = size > 16 ? 16 : size;
        reader.skip(n);
        check(reader.overrun() == !plain.has(static_cast<size_t>(n)));
        plain.at += static_cast<size_t>(n);
        break;
      }
      default: {
        const uint32_t bit = reader.bit();
        check(reader.overrun() == !plain.has(1));
        if (!reader.overrun()) check(bit == plain.take(1));
        break;
      }
    }
  }
  std::free(exact);
  return 0;
}
