#pragma once
// Blocks of 16-bit pixels widened to 32-bit RGBA bytes (red first, alpha
// 0xFF), each pixel exactly as zWidenRGB565 / zWidenRGB555 widens it, with the
// canvas's vector row kernels: texture uploads and exports of 16-bit pictures
// widen millions of pixels a frame. `height` rows of `width` pixels, the
// source rows `inStride` bytes apart, the target's `outStride`. Pixels keep
// their own alignment: source rows at even addresses, target rows at
// multiples of four.

#include <cstdint>

void zWidenRGB565Rows(const uint8_t* in, int64_t inStride, uint8_t* out, int64_t outStride, int64_t width,
                      int64_t height);
void zWidenRGB555Rows(const uint8_t* in, int64_t inStride, uint8_t* out, int64_t outStride, int64_t width,
                      int64_t height);
