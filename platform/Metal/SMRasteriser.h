#pragma once
// The inside of the software rasteriser, shared by its units: what a draw
// keeps for its pixels, the primitives made ready for the raster threads, and
// the span loop that shades them.
//
// A render pass runs in two halves. On the calling thread each draw is
// checked, its vertices are shaded, and each primitive is clipped, snapped to
// 24.8 fixed point and given its edge and plane equations (SMRasterPrimitive).
// Then the raster threads take bands of rows one at a time, each the next
// band no thread has taken, and draw the primitives in draw order on the
// band's rows alone, so every pixel sees the primitives in order whatever the
// thread count; a thread the machine keeps waiting holds up one band, not a
// share of the picture fixed before it ran.

#include <algorithm>
#include <array>
#include <cstdint>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/Metal/MTLTypes.h"
#include "platform/Metal/SMBlend.h"
#include "platform/Metal/SMFastPath.h"
#include "platform/Metal/SMShaderABI.h"

// Rows go to the raster threads in bands of at least this many and, where
// that gives at least four a thread, at most kSMRasterBandRowsMost: fewer
// bands would leave threads idle while the last ones are drawn, more would
// set each primitive up again for more of them.
inline constexpr int64_t kSMRasterBandRows = 16;
inline constexpr int64_t kSMRasterBandRowsMost = 64;

// Floor and ceiling of n / d for d > 0.
inline int64_t smFloorDiv(int64_t n, int64_t d) {
  const int64_t q = n / d;
  return (n % d != 0 && n < 0) ? q - 1 : q;
}
inline int64_t smCeilDiv(int64_t n, int64_t d) {
  const int64_t q = n / d;
  return (n % d != 0 && n > 0) ? q + 1 : q;
}

// Pixels [x0, x1) × [y0, y1).
struct SMPixelRect {
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool isEmpty() const { return x0 >= x1 || y0 >= y1; }
};

// The attachments a pass draws into; the render area is the smallest of
// them, so no attachment is written outside its texels.
struct SMRasterTarget {
  uint8_t* color = nullptr;
  int64_t colorBytesPerRow = 0;
  MTLPixelFormat colorFormat = MTLPixelFormat::Invalid;
  uint8_t* depth = nullptr;
  int64_t depthBytesPerRow = 0;
  int64_t width = 0, height = 0;
};

// What one draw's pixels need: its fragment stage, its fixed-function state
// and the rectangle its pixels may cover (target ∩ viewport ∩ scissor).
struct SMRasterDraw {
  SMRasterTarget target;
  SMPixelRect rect;
  // For setting primitives up.
  MTLViewport viewport;
  MTLCullMode cullMode = MTLCullMode::None;
  MTLWinding winding = MTLWinding::Clockwise;
  // For their pixels.
  SMFragmentFunction fragment = nullptr;
  int varyingCount = 0;
  SMFragmentTextures textures;
  SMBlendState blend;
  bool depthTest = false;
  MTLCompareFunction depthCompare = MTLCompareFunction::Always;
  bool depthWrite = false;
  float depthMin = 0, depthMax = 1;
  // The fragment stage's buffer index 1, zero-filled to kSMUniformBlockBytes;
  // owned by the pass, which may share one block among draws bound alike.
  const uint8_t* fragmentUniforms = nullptr;
  // What a fast loop may draw this draw's triangles with (smPrepareFastDraw).
  SMFastDraw fast;
};

// value(x, y) = a·(x + ½) + b·(y + ½) + c for the pixel at column x, row y,
// evaluated in double as written and then rounded to float.
struct SMPlane {
  double a = 0, b = 0, c = 0;
};

// One edge of a triangle from (xa, ya) to (xa + dx, ya + dy), in 24.8 fixed
// point: E(X, Y) = dx·(Y − ya) − dy·(X − xa) is positive inside. A sample on
// the edge (E = 0) is inside only for top and left edges, so `minimum` is 0
// for those and 1 for the others.
struct SMRasterEdge {
  int64_t dx = 0, dy = 0, xa = 0, ya = 0;
  int64_t minimum = 0;
};

// Whether the centre of pixel (x, y) is inside all three edges: the sample
// at (x·256 + 128, y·256 + 128).
inline bool smCoversCentre(const SMRasterEdge (&edges)[3], int64_t x, int64_t y) {
  const int64_t sampleX = x * 256 + 128, sampleY = y * 256 + 128;
  for (const SMRasterEdge& e : edges)
    if (e.dx * (sampleY - e.ya) - e.dy * (sampleX - e.xa) < e.minimum) return false;
  return true;
}

enum class SMRasterKind : uint8_t { Triangle, Line, Point };

struct SMRasterPrimitive {
  const SMRasterDraw* draw = nullptr;
  SMRasterKind kind = SMRasterKind::Triangle;
  // Rows [rowBegin, rowEnd) may hold its pixels; inside draw->rect.
  int64_t rowBegin = 0, rowEnd = 0;
  // Triangles: the columns [columnBegin, columnEnd) of draw->rect its
  // bounding box spans, and its edges.
  int64_t columnBegin = 0, columnEnd = 0;
  SMRasterEdge edges[3];
  // Lines: the end points (24.8), drawn along the longer axis; points: the
  // position in (x0, y0).
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool xMajor = true;
  SMPlane depth;
  SMPlane varyings[kSMMaxVaryings];
};

// A vertex in the window: position snapped to 24.8 fixed point, depth mapped
// onto [znear, zfar].
struct SMWindowVertex {
  int64_t x = 0, y = 0;
  double z = 0;
  double v[kSMMaxVaryings] = {};
};

// A shaded vertex made ready for the primitives that share it, once however
// many use it: whether its position is finite, which clip planes it lies
// outside and, when finite and inside all of them, its place in the window.
struct SMSetupVertex {
  const SMVertexOut* shaded = nullptr;
  bool finite = false;
  // Bit n set: outside clip plane n.
  unsigned outcode = 0;
  SMWindowVertex window;
};

// One prepared vertex per shaded one, in the same order, for the draw's
// viewport.
void smPrepareVertices(const SMRasterDraw& draw, const std::vector<SMVertexOut>& shaded,
                       std::vector<SMSetupVertex>& out);

// Clips a primitive of the draw's prepared vertices (1 for a point, 2 for a
// line, 3 for a triangle), maps it to the window and appends what is left of
// it to `out`: nothing for a primitive with a non-finite position, one wholly
// outside the clip volume, a culled or degenerate one.
void smSetupTriangle(const SMRasterDraw& draw, const SMSetupVertex* const vertices[3],
                     std::vector<SMRasterPrimitive>& out);
void smSetupLine(const SMRasterDraw& draw, const SMSetupVertex* const vertices[2], std::vector<SMRasterPrimitive>& out);
void smSetupPoint(const SMRasterDraw& draw, const SMSetupVertex& vertex, std::vector<SMRasterPrimitive>& out);

// Rows [begin, end) of the target: the band a raster thread draws.
struct SMRowBand {
  int64_t begin = INT64_MIN, end = INT64_MAX;
};

inline bool smOwnsRow(int64_t y, const SMRowBand& band) { return y >= band.begin && y < band.end; }

// Columns up to which each centre of a row is tested against the edges, which
// costs less than the divisions that bound a wider span.
inline constexpr int64_t kSMTestedColumns = 8;

// The pixels of each row of a triangle: those [x0, x1) whose centres it
// covers. Rows asked for one after the other step each edge's bound on
// without dividing.
class SMTriangleRows {
 public:
  explicit SMTriangleRows(const SMRasterPrimitive& p)
      : m_p(p), m_narrow(p.columnEnd - p.columnBegin <= kSMTestedColumns) {
    // Narrow rows test their centres and need no bounds, whose divisions
    // would cost more than a small triangle's pixels.
    if (m_narrow) return;
    for (int i = 0; i < 3; ++i) {
      const SMRasterEdge& e = p.edges[i];
      Bound& b = m_bounds[i];
      if (e.dy == 0) {
        b.kind = Bound::Row;  // keeps whole rows or none
      } else if (e.dx == 0) {
        // A vertical edge bounds every row alike.
        b.kind = Bound::Fixed;
        int64_t x0 = INT64_MIN, x1 = INT64_MAX;
        bound(e, 0, x0, x1);
        m_fixedX0 = std::max(m_fixedX0, x0), m_fixedX1 = std::min(m_fixedX1, x1);
      } else {
        b.kind = e.dy < 0 ? Bound::Left : Bound::Right;
        b.divisor = 256 * (e.dy < 0 ? -e.dy : e.dy);
        // Row by row the edge function at the sample gains 256·dx: the
        // left bound's numerator loses it, the right bound's gains it.
        const int64_t step = b.kind == Bound::Left ? -256 * e.dx : 256 * e.dx;
        b.stepQuotient = smFloorDiv(step, b.divisor);
        b.stepRemainder = step - b.stepQuotient * b.divisor;
      }
    }
  }

  // Each edge bounds the columns whose centre it keeps:
  //   E(x) = k + s·x ≥ minimum, with the sample at (x·256 + 128, sampleY).
  static void bound(const SMRasterEdge& e, int64_t sampleY, int64_t& x0, int64_t& x1) {
    const int64_t k = e.dx * (sampleY - e.ya) - e.dy * (128 - e.xa);
    const int64_t s = -e.dy * 256;
    if (s > 0) {
      x0 = std::max(x0, smCeilDiv(e.minimum - k, s));
    } else if (s < 0) {
      x1 = std::min(x1, smFloorDiv(k - e.minimum, -s) + 1);
    } else if (k < e.minimum) {
      x1 = x0;
    }
  }

  // False when row y has none.
  bool span(int64_t y, int64_t& x0, int64_t& x1) {
    x0 = m_p.columnBegin, x1 = m_p.columnEnd;
    if (m_narrow) {
      // A row of a triangle is one run of pixels.
      while (x0 < x1 && !smCoversCentre(m_p.edges, x0, y)) ++x0;
      while (x1 > x0 && !smCoversCentre(m_p.edges, x1 - 1, y)) --x1;
      return x0 < x1;
    }
    x0 = std::max(x0, m_fixedX0), x1 = std::min(x1, m_fixedX1);
    const int64_t sampleY = y * 256 + 128;
    const bool next = y == m_lastY + 1;
    m_lastY = y;
    for (int i = 0; i < 3; ++i) {
      const SMRasterEdge& e = m_p.edges[i];
      Bound& b = m_bounds[i];
      switch (b.kind) {
        case Bound::Fixed: break;
        case Bound::Row: bound(e, sampleY, x0, x1); break;
        case Bound::Left:
        case Bound::Right: {
          if (next) {
            b.quotient += b.stepQuotient;
            b.remainder += b.stepRemainder;
            if (b.remainder >= b.divisor) b.remainder -= b.divisor, ++b.quotient;
          } else {
            // E(x) = k + s·x ≥ minimum, with the sample at (x·256 + 128,
            // sampleY) and s = −256·dy: x ≥ ⌈(minimum − k) / s⌉ for s > 0,
            // x ≤ ⌊(k − minimum) / −s⌋ for s < 0.
            const int64_t k = e.dx * (sampleY - e.ya) - e.dy * (128 - e.xa);
            const int64_t numerator = b.kind == Bound::Left ? e.minimum - k : k - e.minimum;
            b.quotient = smFloorDiv(numerator, b.divisor);
            b.remainder = numerator - b.quotient * b.divisor;
          }
          if (b.kind == Bound::Left)
            x0 = std::max(x0, b.quotient + (b.remainder != 0));
          else
            x1 = std::min(x1, b.quotient + 1);
          break;
        }
      }
    }
    return x0 < x1;
  }

 private:
  struct Bound {
    enum Kind : uint8_t { Fixed, Row, Left, Right } kind = Fixed;
    // numerator = quotient·divisor + remainder, 0 ≤ remainder < divisor.
    int64_t divisor = 1, quotient = 0, remainder = 0;
    int64_t stepQuotient = 0, stepRemainder = 0;
  };

  const SMRasterPrimitive& m_p;
  bool m_narrow;
  Bound m_bounds[3];
  int64_t m_fixedX0 = INT64_MIN, m_fixedX1 = INT64_MAX;
  int64_t m_lastY = INT64_MIN;
};

// Calls shade(y, x0, x1) for each row y of the triangle in the band, top row
// first, with the pixels [x0, x1) whose centres the triangle covers, when
// there are any.
template <class Shade>
void smForEachTriangleSpan(const SMRasterPrimitive& p, const SMRowBand& band, Shade&& shade) {
  SMTriangleRows rows(p);
  for (int64_t y = std::max(p.rowBegin, band.begin); y < std::min(p.rowEnd, band.end); ++y) {
    int64_t x0, x1;
    if (rows.span(y, x0, x1)) shade(y, x0, x1);
  }
}

// Draws the triangle through its draw's fast loop when the draw has one and
// the triangle maps the texture without rotation (answers true), else draws
// nothing (false). The bytes are those smShadeSpan would write.
bool smFastTriangle(const SMRasterPrimitive& primitive, const SMRowBand& band);
// The same for two triangles of one draw that share an edge, with their third
// corners on either side of it (the halves of a quad), so no pixel is in
// both: their rows are drawn in turn, each row's two parts together. False
// (nothing drawn) when they are not such a pair or either has no fast loop.
bool smFastQuad(const SMRasterPrimitive& first, const SMRasterPrimitive& second, const SMRowBand& band);

// Draws the part of each primitive, in order, that lies on the band's rows.
void smRasterPrimitives(const std::vector<SMRasterPrimitive>& primitives, const SMRowBand& band);

// The general span loop: pixels [x0, x1) of row y, which the caller has found
// inside the primitive. A faster loop for a special case must write the same
// bytes.
void smShadeSpan(const SMRasterPrimitive& primitive, int64_t y, int64_t x0, int64_t x1);

// The colour bytes (r, g, b, a) of a pixel of the target; a format without
// alpha reads alpha as 255, as a GPU reads it as 1.
inline void smReadColor(MTLPixelFormat format, const uint8_t* pixel, uint8_t rgba[4]) {
  switch (format) {
    case MTLPixelFormat::BGRA8Unorm:
      rgba[0] = pixel[2], rgba[1] = pixel[1], rgba[2] = pixel[0], rgba[3] = pixel[3];
      return;
    case MTLPixelFormat::RGBA8Unorm: std::memcpy(rgba, pixel, 4); return;
    case MTLPixelFormat::RG8Unorm: rgba[0] = pixel[0], rgba[1] = pixel[1], rgba[2] = 0, rgba[3] = 255; return;
    case MTLPixelFormat::R8Unorm: rgba[0] = pixel[0], rgba[1] = 0, rgba[2] = 0, rgba[3] = 255; return;
    default: return;
  }
}

inline void smWriteColor(MTLPixelFormat format, uint8_t* pixel, const uint8_t rgba[4]) {
  switch (format) {
    case MTLPixelFormat::BGRA8Unorm:
      pixel[0] = rgba[2], pixel[1] = rgba[1], pixel[2] = rgba[0], pixel[3] = rgba[3];
      return;
    case MTLPixelFormat::RGBA8Unorm: std::memcpy(pixel, rgba, 4); return;
    case MTLPixelFormat::RG8Unorm: pixel[0] = rgba[0], pixel[1] = rgba[1]; return;
    case MTLPixelFormat::R8Unorm: pixel[0] = rgba[0]; return;
    default: return;
  }
}

