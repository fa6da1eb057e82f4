#pragma once
// Rows of a 4-byte texture (BGRA or RGBA) drawn as they are: what the
// rasteriser's fast loop writes for an unfaded textured quad whose pixels
// replace the target's. Each answers the bytes of the general path; the
// vector steps (AVX2, chosen at run time) the same as the scalar ones.

#include <cstdint>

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

// count texels from `source` to out, each ORed with `opaque`.
void smOpaqueCopyRow(const uint8_t* source, uint8_t* out, int64_t count, uint32_t opaque, bool vector = true);
