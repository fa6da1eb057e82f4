#pragma once
// The arithmetic the MVS pixel stage shares between its translation units:
// the constants, the 16-bit helpers and the 8-point transform over any lane
// type. The AVX2 kernels are compiled apart with their own instruction set,
// so everything here has internal linkage: each unit keeps its own copies,
// and code built for AVX2 is never merged into the paths other processors
// run.

#include <cstdint>

#include "app/vnc/CYDecoderMVS.h"

namespace {

// cos(π/16) - 1, sin(π/16), cos(π/8) - 1, sin(π/8), cos(3π/16) - 1,
// cos(5π/16) - 1, cos(π/4) - 1, in Q15.
constexpr int16_t kC1 = -630;
constexpr int16_t kS1 = 6392;
constexpr int16_t kC2 = -2494;
constexpr int16_t kS2 = 12540;
constexpr int16_t kC3 = -5522;
constexpr int16_t kC5 = -14563;
constexpr int16_t kC4 = -9598;

// The colour terms of the sample planes, in Q15.
constexpr int16_t kCbToBlue = -7471;
constexpr int16_t kCbToGreen = -11277;
constexpr int16_t kCrToGreen = 9367;
constexpr int16_t kCrToRed = 13172;
// 128 in sample units (64 per level).
constexpr int16_t kSampleBias = 8192;

inline int16_t wrap(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
inline int16_t sat(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
inline int16_t mul(int16_t a, int16_t c) {
  if (a == -32768 && c == -32768) return 32767;
  return static_cast<int16_t>((int32_t{a} * c) >> 15);
}

// Scalar lanes: + and - wrap, adds and subs saturate.
struct ScalarOps {
  using V = int16_t;
  static V adds(V a, V b) { return sat(int32_t{a} + b); }
  static V subs(V a, V b) { return sat(int32_t{a} - b); }
  static V add(V a, V b) { return wrap(int32_t{a} + b); }
  static V sub(V a, V b) { return wrap(int32_t{a} - b); }
  static V mulq(V a, int16_t c) { return mul(a, c); }
};

// The 8-point transform of x[0..7] into y[0..7]; the outputs saturate when
// `saturate` is set (the row pass) and wrap otherwise (the column pass).
template <class Ops, bool saturate>
void transform8(const typename Ops::V* x, typename Ops::V* y) {
  using V = typename Ops::V;
  V s = Ops::adds(x[3], x[5]);
  V d = Ops::subs(x[3], x[5]);
  const V p = Ops::adds(s, Ops::mulq(s, kC4));
  const V q = Ops::adds(d, Ops::mulq(d, kC4));
  const V a = Ops::subs(x[7], q);
  const V b = Ops::subs(x[1], p);
  const V c = Ops::adds(x[7], q);
  const V e = Ops::adds(x[1], p);
  const V o1 = Ops::add(Ops::adds(e, Ops::mulq(e, kC1)), Ops::mulq(c, kS1));
  const V o7 = Ops::sub(Ops::adds(c, Ops::mulq(c, kC1)), Ops::mulq(e, kS1));
  const V o3 = Ops::subs(Ops::adds(b, Ops::mulq(b, kC3)), Ops::adds(a, Ops::mulq(a, kC5)));
  const V o5 = Ops::adds(Ops::adds(b, Ops::mulq(b, kC5)), Ops::adds(a, Ops::mulq(a, kC3)));
  s = Ops::adds(x[0], x[4]);
  d = Ops::subs(x[0], x[4]);
  const V e0 = Ops::adds(s, Ops::mulq(s, kC4));
  const V e1 = Ops::adds(d, Ops::mulq(d, kC4));
  const V r2 = Ops::adds(Ops::adds(x[2], Ops::mulq(x[2], kC2)), Ops::mulq(x[6], kS2));
  const V r6 = Ops::subs(Ops::adds(x[6], Ops::mulq(x[6], kC2)), Ops::mulq(x[2], kS2));
  const V E0 = Ops::adds(e0, r2);
  const V E3 = Ops::subs(e0, r2);
  const V E1 = Ops::subs(e1, r6);
  const V E2 = Ops::adds(e1, r6);
  const auto plus = [](V m, V n) { return saturate ? Ops::adds(m, n) : Ops::add(m, n); };
  const auto minus = [](V m, V n) { return saturate ? Ops::subs(m, n) : Ops::sub(m, n); };
  y[0] = plus(E0, o1);
  y[7] = minus(E0, o1);
  y[1] = plus(E1, o3);
  y[6] = minus(E1, o3);
  y[2] = plus(E2, o5);
  y[5] = minus(E2, o5);
  y[3] = minus(E3, o7);
  y[4] = plus(E3, o7);
}

// Transposes the 8×8 matrix of 16-bit values whose rows are r[0..7] (within
// each 128-bit half, for wider lanes), with the lane type's unpack steps.
template <class Ops>
void transpose8(typename Ops::V* r) {
  using V = typename Ops::V;
  V a[8], b[8];
  for (int i = 0; i < 4; ++i) {
    a[2 * i] = Ops::lo16(r[2 * i], r[2 * i + 1]);
    a[2 * i + 1] = Ops::hi16(r[2 * i], r[2 * i + 1]);
  }
  for (int i = 0; i < 2; ++i) {
    b[4 * i] = Ops::lo32(a[4 * i], a[4 * i + 2]);
    b[4 * i + 1] = Ops::hi32(a[4 * i], a[4 * i + 2]);
    b[4 * i + 2] = Ops::lo32(a[4 * i + 1], a[4 * i + 3]);
    b[4 * i + 3] = Ops::hi32(a[4 * i + 1], a[4 * i + 3]);
  }
  for (int i = 0; i < 4; ++i) {
    r[2 * i] = Ops::lo64(b[i], b[i + 4]);
    r[2 * i + 1] = Ops::hi64(b[i], b[i + 4]);
  }
}

}  // namespace

// The AVX2 kernels (CYDecoderMVSAvx2.cpp, x86 only), for processors that have
// AVX2: two planes with the same table at once, one in each 128-bit half; and
// the 32-bit rows of a block, two rows at a time.
void mvsInverseDCTPairAVX2(const uint16_t* factors, const int16_t* first, const int16_t* second,
                           int16_t* firstSamples, int16_t* secondSamples);
void mvsRows32AVX2(const CYDecoderMVS::Plane* samples, uint8_t* to, int64_t bytesPerRow, bool redFirst);
