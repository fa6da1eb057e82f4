#pragma once
// The plain values of the software Metal device: pixel formats, regions,
// viewports, and the codes of the fixed-function stages. Everything the device
// draws is computed on the CPU, so these carry exactly the values the
// rasteriser reads.

#include <cstdint>

inline constexpr int64_t kMTLMaxTextureSide = 16384;

enum class MTLPixelFormat : uint32_t {
  Invalid,
  R8Unorm,
  RG8Unorm,
  RGBA8Unorm,
  BGRA8Unorm,
  // Packed 4:2:2: each pair of pixels is four bytes (Cb Y0 Cr Y1 order as the
  // video pictures deliver them); sampled as (Cr, Y, Cb).
  BGRG422,
  Depth32Float,
  Stencil8,
};

// Bytes per pixel of the format; 2 for BGRG422 (four bytes per pixel pair), 0
// for Invalid.
int64_t mtlBytesPerPixel(MTLPixelFormat format);

enum MTLTextureUsage : uint32_t {
  MTLTextureUsageShaderRead = 1,
  MTLTextureUsageShaderWrite = 2,
  MTLTextureUsageRenderTarget = 4,
};

// Every storage mode keeps the texels in CPU memory; the mode is only recorded.
enum class MTLStorageMode : uint32_t { Shared, Private };

struct MTLOrigin {
  int64_t x = 0, y = 0, z = 0;
};
struct MTLSize {
  int64_t width = 0, height = 0, depth = 0;
};
struct MTLRegion {
  MTLOrigin origin;
  MTLSize size;
};
inline MTLRegion MTLRegionMake2D(int64_t x, int64_t y, int64_t width, int64_t height) {
  return {{x, y, 0}, {width, height, 1}};
}

struct MTLClearColor {
  double red = 0, green = 0, blue = 0, alpha = 1;
};

// Origin at the top left of the target, y downwards; depth maps clip z in
// [0, w] onto [znear, zfar].
struct MTLViewport {
  double originX = 0, originY = 0, width = 0, height = 0, znear = 0, zfar = 1;
};

struct MTLScissorRect {
  uint64_t x = 0, y = 0, width = 0, height = 0;
};

enum class MTLLoadAction : uint32_t { DontCare, Load, Clear };
enum class MTLStoreAction : uint32_t { DontCare, Store };

enum class MTLPrimitiveType : uint32_t { Point, Line, LineStrip, Triangle, TriangleStrip };
enum class MTLIndexType : uint32_t { UInt16, UInt32 };

enum class MTLCullMode : uint32_t { None, Front, Back };
enum class MTLWinding : uint32_t { Clockwise, CounterClockwise };

enum class MTLCompareFunction : uint32_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };

// The blend operation is always addition.
enum class MTLBlendFactor : uint32_t {
  Zero,
  One,
  SourceAlpha,
  OneMinusSourceAlpha,
  DestinationAlpha,
  OneMinusDestinationAlpha,
};

enum class MTLVertexFormat : uint32_t { Invalid, Float, Float2, Float3, Float4 };

enum class MTLSamplerMinMagFilter : uint32_t { Nearest, Linear };
enum class MTLSamplerAddressMode : uint32_t { ClampToEdge };
