#pragma once
// The rasteriser's fast loops: the switch that allows them, the counters that
// show they ran, and how a draw is recognised as one of them.
//
// A draw qualifies by its fragment function, one of the engine's texture and
// Y'CbCr functions, whose arithmetic the fast loops repeat step for step (the
// function says which when it is registered, SMShaderRegistry.h), with the
// textures, samplers and target that function reads and writes. Each
// of its triangles then qualifies when its texture coordinates change along
// x only (u) and along y only (v), as an axis-aligned quad maps them; any
// other triangle, and any other draw, takes the general span loop. Both write
// the same bytes, so the switch changes speed only.

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/Metal/SMShaderABI.h"

class MTLFunction;
struct SMRasterDraw;

// Starts from the environment (SM_FASTPATH=0 turns the fast loops off; on by
// default); tests and benchmarks may change it between command buffers.
bool smFastPathsEnabled();
void smSetFastPathsEnabled(bool enabled);

// Targets of at least this many bytes have the rows the fast loops copy,
// blend from shared sums or convert from video streamed past the caches. A
// drawable is written whole each frame and read only when presented, while
// the swap chain's others and the textures drawn into it would fill the
// cache: written through it, each of its lines would first be read in.
// Tests lower it to stream small targets' rows too.
inline constexpr int64_t kSMStreamedTargetBytes = int64_t{4} << 20;
int64_t smStreamedTargetBytes();
void smSetStreamedTargetBytes(int64_t bytes);

// What a fast draw's fragment function computes from its samples.
enum class SMFastShading : uint8_t {
  None,
  // Texture slot 0 at varyings (0, 1), u_alpha the float at fragment offset 0.
  Opaque,         // (rgb, 1)·α: the texel's alpha ignored
  Straight,       // (rgb·a, a): straight alpha premultiplied, no u_alpha
  Premultiplied,  // (rgb, a)·α
  AlphaOnly,      // (rgb, a·α)
  // Y'CbCr at varyings (0, 1) from slot 0 (packed 4:2:2) or slots 0 and 1
  // (luma and chroma planes); faded by u_alpha, or masked by the red channel
  // of slot 2 at varyings (2, 3).
  Packed,
  PackedMasked,
  BiPlanar,
  BiPlanarMasked,
};

struct SMSharedColumns;

// A draw's column taps of one texture slot, found by the first raster thread
// that reads them and shared with the others (SMRasteriserFast.cpp). A copy
// starts without any; a draw set up again keeps them for the next frame,
// which reads them again unless its taps differ.
class SMSharedColumnsSlot {
 public:
  SMSharedColumnsSlot();
  ~SMSharedColumnsSlot();
  SMSharedColumnsSlot(const SMSharedColumnsSlot&);
  SMSharedColumnsSlot& operator=(const SMSharedColumnsSlot&);
  // Gives the draw a place for them, kept while it is set up again.
  void make();
  SMSharedColumns* get() const { return m_columns.get(); }

 private:
  std::unique_ptr<SMSharedColumns> m_columns;
};

struct SMFastDraw {
  SMFastShading shading = SMFastShading::None;
  float alpha = 1;
  SMSharedColumnsSlot columns[kSMFragmentTextureSlots];
};

// Sets draw.fast for a draw whose pipeline has that fragment function (by its
// fastShading), from
// the draw's bound state (textures, target, uniforms, depth); None when a
// fast loop cannot draw it or the switch is off.
void smPrepareFastDraw(SMRasterDraw& draw, const MTLFunction* fragment);

// Counts of what the fast loops drew, for tests that must know they ran.
struct SMFastPathCounters {
  std::atomic<int64_t> triangles{0};
  std::atomic<int64_t> pixels{0};
};

SMFastPathCounters& smFastPathCounters();
void smResetFastPathCounters();
