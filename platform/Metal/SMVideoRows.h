#pragma once
// Y'CbCr pictures drawn at 1:1, straight from the picture's rows: where every
// luma sample of a row is one whole texel (no weights), the luma bytes are
// read as they are and only the chroma is weighed, which is what the
// rasteriser's fast loop does for an unfaded picture whose luma maps texel
// for texel onto the target. Each answers the same bytes as the general
// path; the vector steps (AVX2, and AVX-512 VBMI for the bi-planar rows'
// byte permutes, chosen at run time) the same as the scalar.

#include <cstdint>

// Which steps a row function may take: the widest this processor runs (as
// drawing does), AVX2 ones only, or none (each pixel on its own). All give
// the same bytes.
enum class SMRowSteps { Widest, AVX2, Scalar };

// The chroma plane (Cb, Cr pairs) as one target row reads it: the two plane
// rows it weighs (row1 by rowWeight / 256, row0 by the rest) and each
// pixel's column taps, indexed from the row's first pixel; width is the
// plane's width in pairs.
struct SMVideoChroma {
  const uint8_t* row0 = nullptr;
  const uint8_t* row1 = nullptr;
  uint32_t rowWeight = 0;
  const int32_t* i0s = nullptr;
  const int32_t* i1s = nullptr;
  const int32_t* fs = nullptr;
  int64_t width = 0;
  // Pixels [halfWidthBegin, halfWidthEnd) read the taps a half-width plane
  // gives a row at 1:1 from an even luma column on, as
  // smVideoHalfWidthRun finds them; none where the two are equal.
  int64_t halfWidthBegin = 0;
  int64_t halfWidthEnd = 0;
};

// The first run [begin, end) of count pixels' chroma taps that a
// half-width plane `width` pairs wide gives at 1:1 from an even luma
// column: from the pixel at begin, whose i1 is j, pixel begin + n reads
// i0 = j + ⌊(n − 1)/2⌋ and i1 = j + ⌊(n + 1)/2⌋, each held to the plane
// (reaching at most one pair past either edge), with f = 192 for even n
// and 64 for odd. An empty run has begin = end.
void smVideoHalfWidthRun(const int32_t* i0s, const int32_t* i1s, const int32_t* fs, int64_t count, int64_t width,
                         int64_t& begin, int64_t& end);

// count pixels as opaque words in the target's order (RGBA or BGRA) to
// out: luma from `luma` (the first pixel's byte and those after it). With
// `stream`, as smOpaqueCopyRow streams: where the widest steps run and the
// half-width run starts on a 64-byte boundary of out, its whole steps.
void smVideoRowBiPlanar(const uint8_t* luma, const SMVideoChroma& chroma, int64_t count, bool targetIsRGBA,
                        uint8_t* out, SMRowSteps steps = SMRowSteps::Widest, bool stream = false);

// The same for a packed 4:2:2 row (Cb Y0 Cr Y1 pairs, `pairs` of them):
// pixels from texel `first` on.
void smVideoRowPacked(const uint8_t* row, int64_t pairs, int64_t first, int64_t count, bool targetIsRGBA, uint8_t* out,
                      SMRowSteps steps = SMRowSteps::Widest);
