#pragma once
// What set-up made of the small draws of earlier passes, so that a draw whose
// every input is byte for byte that of the draw at the same place in an
// earlier pass takes its primitives instead of shading its vertices and
// setting its primitives up again. Steady frames draw the same things in the
// same order, and set-up reads nothing but its inputs, so the primitives
// taken are the ones set-up would make.
//
// A draw's inputs are two runs of bytes: its key (the vertex function, the
// attribute values of its vertices and the order they are used in, the
// viewport, the draw's rectangle, facing and culling, and what else set-up
// reads) and the vertex uniform bytes the vertex function reads, compared
// apart so they need not be copied to be looked up.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Metal/SMRasteriser.h"

class SMSetupCache {
 public:
  // Draws of a pass kept, by their place in it.
  static constexpr size_t kPlaces = 2048;

  // The primitives stored at `place` when they were made from these inputs,
  // else null. Their draw pointers are the storing draw's, for the caller to
  // replace.
  const std::vector<SMRasterPrimitive>* find(size_t place, const std::vector<uint8_t>& key, const uint8_t* uniforms,
                                             size_t uniformBytes) const;

  // Keeps primitives [first, last), made from these inputs, at `place`
  // (below kPlaces), in place of what was there.
  void store(size_t place, const std::vector<uint8_t>& key, const uint8_t* uniforms, size_t uniformBytes,
             const SMRasterPrimitive* first, const SMRasterPrimitive* last);

 private:
  struct Entry {
    // The key's bytes followed by the uniform bytes.
    std::vector<uint8_t> inputs;
    size_t keyBytes = 0;
    std::vector<SMRasterPrimitive> primitives;
  };
  std::vector<Entry> m_entries;
};
