#pragma once
// Rows of a 4-byte texture (BGRA or RGBA) drawn as they are: what the
// rasteriser's fast loop writes for an unfaded textured quad whose pixels
// replace the target's. Each answers the bytes of the general path; the
// vector steps (AVX2, and AVX-512 for the weigher's windows, chosen at run
// time) the same as the scalar ones.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Metal/SMVideoRows.h"

// One target row of linear reads is what a chroma plane's row is: the two
// texel rows it weighs (row1 by rowWeight / 256, row0 by the rest), each
// pixel's column taps (texels i0 and i1 weighed 256 − f and f), indexed
// from the row's first pixel, and the texture's width in texels.
using SMLinearRow = SMVideoChroma;

// count pixels to out: each channel's weighed sum turned into the byte the
// sampler's value is written as, the word ORed with `opaque` and, with
// `swap`, bytes 0 and 2 exchanged (the texture's order is not the target's).
void smLinearRow(const SMLinearRow& row, int64_t count, uint32_t opaque, bool swap, uint8_t* out,
                 bool vector = true);

// The same read in two passes, for rows of a picture drawn smaller or
// larger, where a texel row is read by more than one target row: each texel
// row weighed along the row once, then two such rows weighed together. The
// sums are the same integers, so the bytes are too.
//
// One texel row's column taps for a row of pixels: texels i0 and i1 weighed
// 256 − f and f, indexed from the row's first pixel, and the texture's width.
struct SMLinearColumns {
  const uint8_t* texels = nullptr;
  const int32_t* i0s = nullptr;
  const int32_t* i1s = nullptr;
  const int32_t* fs = nullptr;
  int64_t width = 0;
};

// Rows of pixels' four channel sums (256 − f)·texel i0 + f·texel i1 for
// every texel row of a texture read through the same column taps, with what
// the taps' vector steps need found once. A row of sums is laid out for
// smLinearBlendRows over the same count of pixels, which alone reads it (see
// sum()).
class SMLinearColumnsWeigher {
 public:
  // The taps of `columns` (whose texels it ignores) for count pixels; the
  // tap arrays must outlive the weigher's use.
  void prepare(const SMLinearColumns& columns, int64_t count);
  // The row of sums of texel row `texels`: 4 × count() of them.
  void weigh(const uint8_t* texels, uint16_t* out, SMRowSteps steps = SMRowSteps::Widest) const;
  int64_t count() const { return m_count; }

  // Channel c's sum of pixel k in a row of sums of count pixels. Each whole
  // eight pixels, and the fewer after them, hold channels 0 and 2 of each
  // pixel side by side, then channels 1 and 3, as the vector steps widen the
  // texels' bytes and write them back. Every sum is kept plus kSumOffset (modulo 65536): as a signed word
  // that is the sum less 32640, so the blend's signed multiply-add of two
  // rows weighed to 256 in all comes out with the rounding's half in and
  // 128 × 65536 less, a byte less 128 in its upper half.
  static constexpr uint32_t kSumOffset = 0x8080;
  static uint32_t sum(const uint16_t* sums, int64_t count, int64_t k, int c) {
    return (sums[slot(count, k, c)] - kSumOffset) & 0xFFFF;
  }
  static size_t slot(int64_t count, int64_t k, int c) {
    const auto at = static_cast<size_t>(k), channel = static_cast<size_t>(c);
    const size_t first = at & ~size_t{7}, pixels = std::min<size_t>(8, static_cast<size_t>(count) - first);
    return 4 * first + 2 * pixels * (channel & 1) + 2 * (at - first) + (channel >> 1);
  }

  // One step of eight pixels from `first`: their taps' places in a window of
  // sixteen texels from `base`, each with its bit 3 copied into its sign, as
  // the halves are picked (or, for a step whose taps lie further apart, the
  // taps themselves); and each pixel's f twice, for its channel pairs.
  struct alignas(32) Step {
    int32_t d0[8], d1[8];
    uint32_t take[8];
    int64_t first = 0;
    int32_t base = 0;
  };

 private:
  SMLinearColumns m_columns;
  int64_t m_count = 0;
  // The steps whose taps lie in a window and those whose taps lie further
  // apart, over the whole eights of pixels; without either, the pixels one
  // by one. After them the last eight pixels' step, if pixels are left over.
  std::vector<Step> m_steps, m_spreadSteps, m_tail;
  bool m_tailSpread = false;
};

// count pixels from two rows of such sums, top weighed 256 − rowWeight and
// bottom rowWeight, written as smLinearRow writes them. With `stream`, as
// smOpaqueCopyRow streams, when out lies on a 32-byte boundary (see
// smStreamsBlendedRow): the pixels in whole eights.
void smLinearBlendRows(const uint16_t* top, const uint16_t* bottom, uint32_t rowWeight, int64_t count, uint32_t opaque,
                       bool swap, uint8_t* out, bool vector = true, bool stream = false);
// Whether smLinearBlendRows with `stream` streams a row to out.
inline bool smStreamsBlendedRow(const uint8_t* out) { return reinterpret_cast<uintptr_t>(out) % 32 == 0; }

// count texels from `source` to out, each ORed with `opaque`. With `stream`,
// the whole 32-byte blocks of out are written past the caches (streaming
// stores), for targets too large to stay cached until they are read: the
// thread that wrote them calls smFenceStreamedStores before any other reads
// them.
void smOpaqueCopyRow(const uint8_t* source, uint8_t* out, int64_t count, uint32_t opaque, bool vector = true,
                     bool stream = false);
// Orders the calling thread's streamed stores before its later stores.
void smFenceStreamedStores();
