// The ring buffer driven by an arbitrary sequence of writes, reads, consumes,
// reservations, clears and in-place transfers, checked after every step
// against a std::deque holding the same bytes.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "foundation/ZByteRingBuffer.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void checkState(const ZByteRingBuffer& ring, const std::deque<uint8_t>& model) {
  const uint64_t capacity = ring.capacity();
  check(ring.count() == model.size());
  check(capacity == 0 || (capacity >= 8 && std::has_single_bit(capacity)));
  check(ring.count() <= capacity);
  check(ring.freeSpace() == capacity - ring.count());
  check(ring.contiguousReadLength() <= ring.count());
  check(ring.contiguousWriteLength() <= ring.freeSpace());
  // Something buffered or free is always reachable in place.
  check(ring.count() == 0 || ring.contiguousReadLength() > 0);
  check(ring.freeSpace() == 0 || ring.contiguousWriteLength() > 0);
  if (ring.count()) check(*ring.readPointer() == model.front());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  ZByteRingBuffer ring;
  std::deque<uint8_t> model;
  uint8_t next = 0;
  std::vector<uint8_t> scratch;

  for (size_t at = 0; at + 2 < size; at += 3) {
    const uint8_t operation = input[at] % 8;
    // Lengths up to 4095, so the ring grows through several capacities.
    const uint64_t length = (static_cast<uint64_t>(input[at + 1]) | static_cast<uint64_t>(input[at + 2]) << 8) % 4096;
    switch (operation) {
      case 0: {  // write
        scratch.resize(length);
        for (uint8_t& byte : scratch) byte = next++;
        check(ring.write(scratch.data(), length) == 0);
        model.insert(model.end(), scratch.begin(), scratch.end());
        break;
      }
      case 1: {  // read
        scratch.assign(length, 0);
        const int32_t result = ring.read(scratch.data(), length);
        if (length > model.size()) {
          check(result == -10);
          break;
        }
        check(result == 0);
        check(std::equal(scratch.begin(), scratch.end(), model.begin()));
        model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(length));
        break;
      }
      case 2: {  // consume
        const int32_t result = ring.consume(length);
        if (length > model.size()) {
          check(result == -10);
          break;
        }
        check(result == 0);
        model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(length));
        break;
      }
      case 3: {  // reserve, which may also shrink
        const uint64_t before = ring.capacity();
        check(ring.reserve(length) == 0);
        uint64_t wanted = 8;
        while (wanted < length) wanted <<= 1;
        check(ring.capacity() == (wanted < model.size() ? before : wanted));
        break;
      }
      case 4:  // clear
        ring.clear();
        model.clear();
        break;
      case 5: {  // write in place, in as many pieces as the free space is split into
        uint64_t left = std::min(length, ring.freeSpace());
        while (left > 0) {
          const uint64_t piece = std::min(left, ring.contiguousWriteLength());
          uint8_t* to = ring.writePointer();
          for (uint64_t i = 0; i < piece; ++i) {
            to[i] = next;
            model.push_back(next++);
          }
          check(ring.commitWrite(piece) == 0);
          left -= piece;
        }
        check(ring.commitWrite(ring.freeSpace() + 1) == -5);
        break;
      }
      case 6: {  // read in place
        uint64_t left = std::min<uint64_t>(length, model.size());
        while (left > 0) {
          const uint64_t piece = std::min(left, ring.contiguousReadLength());
          const uint8_t* from = ring.readPointer();
          for (uint64_t i = 0; i < piece; ++i) {
            check(from[i] == model.front());
            model.pop_front();
          }
          check(ring.consume(piece) == 0);
          left -= piece;
        }
        break;
      }
      default: {  // read everything out
        scratch.assign(model.size(), 0);
        check(ring.read(scratch.data(), scratch.size()) == 0);
        check(std::equal(scratch.begin(), scratch.end(), model.begin()));
        model.clear();
        break;
      }
    }
    checkState(ring, model);
  }
  return 0;
}
