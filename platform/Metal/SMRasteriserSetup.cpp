// The geometry half of the rasteriser: clipping in clip space, the viewport
// transform, snapping to 24.8 fixed point, facing and culling, and the edge and
// plane equations of what is left.
//
// Varyings and depth are interpolated linearly in window space (not
// perspective-corrected): the engine draws everything with w = 1, where the two
// agree, and window-space planes give the same value for a pixel however the
// primitive was clipped or split.

#include <algorithm>
#include <cmath>

#include "platform/Metal/SMRasteriser.h"

namespace {

// Window coordinates beyond ±2^22 pixels are clipped away, so snapped
// positions stay within ±2^30 in 24.8 fixed point and every edge function
// (products of two differences of at most 2^31) fits in 64 bits.
constexpr double kGuardBand = 4194304.0;
constexpr double kFixedLimit = 1073741823.0;  // 2^30 − 1
// The w > 0 plane, kept a hair above zero so that x / w stays finite.
constexpr double kMinW = 1.0 / 16777216.0;

constexpr int kPlaneCount = 7;
// A triangle clipped by kPlaneCount planes has at most 3 + kPlaneCount
// corners; rounding can add a few on a folded sliver, which is dropped once it
// has more than this.
constexpr int kMaxPolygon = 16;

struct ClipVertex {
  double p[4];  // x, y, z, w
  double v[kSMMaxVaryings];
};

// d = a·x + b·y + c·z + e·w + f; a point is inside when d ≥ 0.
struct ClipPlane {
  double a, b, c, e, f;
  double distance(const ClipVertex& q) const { return a * q.p[0] + b * q.p[1] + c * q.p[2] + e * q.p[3] + f; }
};

struct ClipPlanes {
  ClipPlane planes[kPlaneCount];

  explicit ClipPlanes(const MTLViewport& vp) {
    const double halfWidth = vp.width / 2, halfHeight = vp.height / 2;
    planes[0] = {0, 0, 0, 1, -kMinW};
    // 0 ≤ z ≤ w, both ends kept.
    planes[1] = {0, 0, 1, 0, 0};
    planes[2] = {0, 0, -1, 1, 0};
    // −G ≤ x_win ≤ G with x_win·w = originX·w + (x + w)·width/2, and the same
    // for y_win·w = originY·w + (w − y)·height/2.
    planes[3] = {halfWidth, 0, 0, vp.originX + halfWidth + kGuardBand, 0};
    planes[4] = {-halfWidth, 0, 0, kGuardBand - vp.originX - halfWidth, 0};
    planes[5] = {0, -halfHeight, 0, vp.originY + halfHeight + kGuardBand, 0};
    planes[6] = {0, halfHeight, 0, kGuardBand - vp.originY - halfHeight, 0};
  }

  // Bit n set: the vertex, of a finite position, is outside plane n, as
  // distance() < 0 tells. The terms the planes above have no coefficient for
  // are left out: finite values times zero add only zeros, which change no
  // sum's sign.
  unsigned outcode(double x, double y, double z, double w) const {
    const double distances[kPlaneCount] = {w + planes[0].f,
                                           z,
                                           -z + w,
                                           planes[3].a * x + planes[3].e * w,
                                           planes[4].a * x + planes[4].e * w,
                                           planes[5].b * y + planes[5].e * w,
                                           planes[6].b * y + planes[6].e * w};
    unsigned code = 0;
    for (int n = 0; n < kPlaneCount; ++n) code |= static_cast<unsigned>(distances[n] < 0) << n;
    return code;
  }
};

// The point where the edge from an inside vertex to an outside one meets the
// plane. Always computed from the inside end, so two primitives that share
// the edge get the same point whichever way they walk it.
ClipVertex intersect(const ClipVertex& inside, double dInside, const ClipVertex& outside, double dOutside,
                     int varyingCount) {
  const double t = dInside / (dInside - dOutside);
  ClipVertex q;
  for (int i = 0; i < 4; ++i) q.p[i] = inside.p[i] + t * (outside.p[i] - inside.p[i]);
  for (int k = 0; k < varyingCount; ++k) q.v[k] = inside.v[k] + t * (outside.v[k] - inside.v[k]);
  return q;
}

bool isFinitePosition(const SMFloat4& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.w);
}

ClipVertex clipVertexOf(const SMVertexOut& vertex, int varyingCount) {
  ClipVertex q;
  q.p[0] = vertex.position.x, q.p[1] = vertex.position.y, q.p[2] = vertex.position.z, q.p[3] = vertex.position.w;
  for (int k = 0; k < varyingCount; ++k) q.v[k] = vertex.v[k];
  return q;
}

// std::floor without a call: exact wherever a double converts to int64_t and
// back without loss, which every coordinate inside the guard band does.
double floorOf(double value) {
  if (!(std::fabs(value) < 4503599627370496.0)) return std::floor(value);
  const double truncated = static_cast<double>(static_cast<int64_t>(value));
  return truncated > value ? truncated - 1 : truncated;
}

int64_t snap(double windowCoordinate) {
  const double fixed = floorOf(windowCoordinate * 256 + 0.5);
  return static_cast<int64_t>(std::clamp(fixed, -kFixedLimit, kFixedLimit));
}

// The window place of clip-space (x, y, z, w), with the vertex's varyings
// (floats as shaded, or doubles of a clipped corner).
template <class Varying>
void toWindow(double x, double y, double z, double w, const Varying* varyings, int varyingCount, const MTLViewport& vp,
              SMWindowVertex& out) {
  // The engine draws with w = 1, where dividing changes nothing.
  if (w != 1) x /= w, y /= w, z /= w;
  out.x = snap(vp.originX + (x + 1) * 0.5 * vp.width);
  out.y = snap(vp.originY + (1 - y) * 0.5 * vp.height);
  out.z = vp.znear + z * (vp.zfar - vp.znear);
  for (int k = 0; k < varyingCount; ++k) out.v[k] = varyings[k];
}

void toWindow(const ClipVertex& q, const MTLViewport& vp, int varyingCount, SMWindowVertex& out) {
  toWindow(q.p[0], q.p[1], q.p[2], q.p[3], q.v, varyingCount, vp, out);
}

// Whether a clipped corner may be divided by its w. Rounding can leave one
// with w = 0 despite the w > 0 plane (the edge from w = 1e30 to w = −1e30
// meets it at 1e30 + 0.5 · −2e30), where x / w is NaN or infinite; such a
// corner is dropped like one behind the eye.
bool isInFront(const ClipVertex& q) { return q.p[3] > 0; }

double pixels(int64_t fixed) { return static_cast<double>(fixed) / 256; }

// Twice the signed area in 24.8 units squared; positive when the vertices
// turn clockwise on the target (y down).
int64_t doubleArea(const SMWindowVertex& a, const SMWindowVertex& b, const SMWindowVertex& c) {
  return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// Planes through three values at three vertices (any order), in pixels;
// what depends on the vertices alone is worked out once for all the values.
class PlaneBasis {
 public:
  PlaneBasis(const SMWindowVertex& a, const SMWindowVertex& b, const SMWindowVertex& c)
      : m_x0(pixels(a.x)),
        m_y0(pixels(a.y)),
        m_dx1(pixels(b.x) - m_x0),
        m_dy1(pixels(b.y) - m_y0),
        m_dx2(pixels(c.x) - m_x0),
        m_dy2(pixels(c.y) - m_y0),
        m_det(m_dx1 * m_dy2 - m_dx2 * m_dy1) {}

  SMPlane through(double fa, double fb, double fc) const {
    const double df1 = fb - fa, df2 = fc - fa;
    SMPlane plane;
    plane.a = (df1 * m_dy2 - df2 * m_dy1) / m_det;
    plane.b = (m_dx1 * df2 - m_dx2 * df1) / m_det;
    plane.c = fa - plane.a * m_x0 - plane.b * m_y0;
    return plane;
  }

 private:
  double m_x0, m_y0, m_dx1, m_dy1, m_dx2, m_dy2, m_det;
};

SMRasterEdge edgeOf(const SMWindowVertex& a, const SMWindowVertex& b) {
  SMRasterEdge edge;
  edge.dx = b.x - a.x, edge.dy = b.y - a.y, edge.xa = a.x, edge.ya = a.y;
  // With the vertices turning clockwise (y down), the top edge runs to the
  // right and left edges run upwards; samples on them are inside.
  const bool top = edge.dy == 0 && edge.dx > 0;
  const bool left = edge.dy < 0;
  edge.minimum = (top || left) ? 0 : 1;
  return edge;
}

// Pixels [begin, end) that a primitive spanning fixed coordinates lo to hi
// may touch, inside [first, limit).
void pixelSpan(int64_t lo, int64_t hi, int64_t first, int64_t limit, int64_t& begin, int64_t& end) {
  begin = std::max(first, smFloorDiv(lo, 256));
  end = std::min(limit, smFloorDiv(hi, 256) + 1);
}

// Candidate pixels up to which a triangle is checked for covering any pixel
// centre before it is kept; tiny ones between centres cover none.
constexpr int64_t kCheckedPixels = 16;

// As smCoversCentre at every centre of the box, with each edge function
// stepped from centre to centre: it gains −256·dy a column and 256·dx a row.
bool coversAnyCentre(const SMRasterEdge (&edges)[3], const SMPixelRect& box) {
  int64_t rowStart[3];
  for (int i = 0; i < 3; ++i) {
    const SMRasterEdge& e = edges[i];
    rowStart[i] = e.dx * (box.y0 * 256 + 128 - e.ya) - e.dy * (box.x0 * 256 + 128 - e.xa);
  }
  for (int64_t y = box.y0; y < box.y1; ++y) {
    int64_t value[3] = {rowStart[0], rowStart[1], rowStart[2]};
    for (int64_t x = box.x0; x < box.x1; ++x) {
      if (value[0] >= edges[0].minimum && value[1] >= edges[1].minimum && value[2] >= edges[2].minimum) return true;
      for (int i = 0; i < 3; ++i) value[i] -= 256 * edges[i].dy;
    }
    for (int i = 0; i < 3; ++i) rowStart[i] += 256 * edges[i].dx;
  }
  return false;
}

// One triangle with a positive area.
void emitTriangle(const SMRasterDraw& draw, const SMWindowVertex& a, const SMWindowVertex& b, const SMWindowVertex& c,
                  std::vector<SMRasterPrimitive>& out) {
  const SMPixelRect& rect = draw.rect;
  SMPixelRect box;
  pixelSpan(std::min({a.x, b.x, c.x}), std::max({a.x, b.x, c.x}), rect.x0, rect.x1, box.x0, box.x1);
  pixelSpan(std::min({a.y, b.y, c.y}), std::max({a.y, b.y, c.y}), rect.y0, rect.y1, box.y0, box.y1);
  if (box.isEmpty()) return;
  const SMRasterEdge edges[3] = {edgeOf(a, b), edgeOf(b, c), edgeOf(c, a)};
  if ((box.x1 - box.x0) * (box.y1 - box.y0) <= kCheckedPixels && !coversAnyCentre(edges, box)) return;
  SMRasterPrimitive& p = out.emplace_back();
  p.draw = &draw;
  p.kind = SMRasterKind::Triangle;
  p.columnBegin = box.x0, p.columnEnd = box.x1;
  p.rowBegin = box.y0, p.rowEnd = box.y1;
  std::copy(std::begin(edges), std::end(edges), p.edges);
  const PlaneBasis basis(a, b, c);
  // Depth is read only by the depth test.
  if (draw.depthTest) p.depth = basis.through(a.z, b.z, c.z);
  for (int k = 0; k < draw.varyingCount; ++k) p.varyings[k] = basis.through(a.v[k], b.v[k], c.v[k]);
}

// The triangles of a fan over a convex polygon in the window, facing as a
// whole.
void emitPolygon(const SMRasterDraw& draw, const SMWindowVertex* const window[], int count,
                 std::vector<SMRasterPrimitive>& out) {
  // The facing of the whole polygon, from the sum of its fan's areas.
  int64_t areas[kMaxPolygon];
  __int128 total = 0;
  for (int i = 1; i + 1 < count; ++i) total += areas[i] = doubleArea(*window[0], *window[i], *window[i + 1]);
  if (total == 0) return;
  const bool clockwise = total > 0;
  const bool front = clockwise == (draw.winding == MTLWinding::Clockwise);
  if ((draw.cullMode == MTLCullMode::Back && !front) || (draw.cullMode == MTLCullMode::Front && front)) return;
  for (int i = 1; i + 1 < count; ++i) {
    const int64_t area = areas[i];
    // Snapping can fold a sliver of a clipped polygon over; it covers nothing.
    if (area == 0 || (area > 0) != clockwise) continue;
    if (clockwise)
      emitTriangle(draw, *window[0], *window[i], *window[i + 1], out);
    else
      emitTriangle(draw, *window[0], *window[i + 1], *window[i], out);
  }
}

}  // namespace

void smPrepareVertices(const SMRasterDraw& draw, const std::vector<SMVertexOut>& shaded,
                       std::vector<SMSetupVertex>& out) {
  const ClipPlanes clip(draw.viewport);
  out.resize(shaded.size());
  for (size_t i = 0; i < shaded.size(); ++i) {
    SMSetupVertex& vertex = out[i];
    const SMVertexOut& source = shaded[i];
    vertex.shaded = &source;
    vertex.finite = isFinitePosition(source.position);
    if (!vertex.finite) continue;
    const double x = source.position.x, y = source.position.y, z = source.position.z, w = source.position.w;
    vertex.outcode = clip.outcode(x, y, z, w);
    if (vertex.outcode == 0) toWindow(x, y, z, w, source.v, draw.varyingCount, draw.viewport, vertex.window);
  }
}

void smSetupTriangle(const SMRasterDraw& draw, const SMSetupVertex* const vertices[3],
                     std::vector<SMRasterPrimitive>& out) {
  unsigned all = ~0u, any = 0;
  for (int i = 0; i < 3; ++i) {
    if (!vertices[i]->finite) return;
    all &= vertices[i]->outcode, any |= vertices[i]->outcode;
  }
  if (all) return;
  if (!any) {
    const SMWindowVertex* const corners[3] = {&vertices[0]->window, &vertices[1]->window, &vertices[2]->window};
    emitPolygon(draw, corners, 3, out);
    return;
  }
  const int varyingCount = draw.varyingCount;
  const ClipPlanes clip(draw.viewport);
  ClipVertex polygon[kMaxPolygon];
  int count = 3;
  for (int i = 0; i < 3; ++i) polygon[i] = clipVertexOf(*vertices[i]->shaded, varyingCount);
  for (int n = 0; n < kPlaneCount && any; ++n) {
    if (!(any & (1u << n))) continue;
    const ClipPlane& plane = clip.planes[n];
    ClipVertex kept[2 * kMaxPolygon];
    int keptCount = 0;
    for (int i = 0; i < count; ++i) {
      const ClipVertex& from = polygon[i];
      const ClipVertex& to = polygon[(i + 1) % count];
      const double dFrom = plane.distance(from), dTo = plane.distance(to);
      if (dFrom >= 0) kept[keptCount++] = from;
      if ((dFrom >= 0) != (dTo >= 0))
        kept[keptCount++] =
            dFrom >= 0 ? intersect(from, dFrom, to, dTo, varyingCount) : intersect(to, dTo, from, dFrom, varyingCount);
    }
    count = keptCount;
    if (count < 3 || count > kMaxPolygon) return;
    std::copy(kept, kept + count, polygon);
  }

  SMWindowVertex window[kMaxPolygon];
  const SMWindowVertex* corners[kMaxPolygon];
  int inFront = 0;
  for (int i = 0; i < count; ++i) {
    if (!isInFront(polygon[i])) continue;
    toWindow(polygon[i], draw.viewport, varyingCount, window[inFront]);
    corners[inFront] = &window[inFront];
    ++inFront;
  }
  emitPolygon(draw, corners, inFront, out);
}

void smSetupLine(const SMRasterDraw& draw, const SMSetupVertex* const vertices[2],
                 std::vector<SMRasterPrimitive>& out) {
  if (!vertices[0]->finite || !vertices[1]->finite) return;
  const int varyingCount = draw.varyingCount;
  SMWindowVertex a = vertices[0]->window, b = vertices[1]->window;
  if (vertices[0]->outcode | vertices[1]->outcode) {
    const ClipPlanes clip(draw.viewport);
    ClipVertex ends[2] = {clipVertexOf(*vertices[0]->shaded, varyingCount),
                          clipVertexOf(*vertices[1]->shaded, varyingCount)};
    for (const ClipPlane& plane : clip.planes) {
      const double d0 = plane.distance(ends[0]), d1 = plane.distance(ends[1]);
      if (d0 < 0 && d1 < 0) return;
      if (d0 < 0) ends[0] = intersect(ends[1], d1, ends[0], d0, varyingCount);
      if (d1 < 0) ends[1] = intersect(ends[0], d0, ends[1], d1, varyingCount);
    }
    if (!isInFront(ends[0]) || !isInFront(ends[1])) return;
    toWindow(ends[0], draw.viewport, varyingCount, a);
    toWindow(ends[1], draw.viewport, varyingCount, b);
  }
  if (a.x == b.x && a.y == b.y) return;
  SMRasterPrimitive p;
  p.draw = &draw;
  p.kind = SMRasterKind::Line;
  p.x0 = a.x, p.y0 = a.y, p.x1 = b.x, p.y1 = b.y;
  p.xMajor = std::abs(b.x - a.x) >= std::abs(b.y - a.y);
  pixelSpan(std::min(a.y, b.y), std::max(a.y, b.y), draw.rect.y0, draw.rect.y1, p.rowBegin, p.rowEnd);
  if (p.rowBegin >= p.rowEnd) return;
  // Values change along the longer axis only: value = f0 + (m − m0)·(f1 − f0)
  // / (m1 − m0) at the centre m of the pixel's column (or row).
  const double m0 = pixels(p.xMajor ? a.x : a.y), m1 = pixels(p.xMajor ? b.x : b.y);
  auto along = [&](double f0, double f1) {
    SMPlane plane;
    const double slope = (f1 - f0) / (m1 - m0);
    (p.xMajor ? plane.a : plane.b) = slope;
    plane.c = f0 - slope * m0;
    return plane;
  };
  p.depth = along(a.z, b.z);
  for (int k = 0; k < varyingCount; ++k) p.varyings[k] = along(a.v[k], b.v[k]);
  out.push_back(p);
}

void smSetupPoint(const SMRasterDraw& draw, const SMSetupVertex& vertex, std::vector<SMRasterPrimitive>& out) {
  if (!vertex.finite || vertex.outcode) return;
  const SMWindowVertex& w = vertex.window;
  SMRasterPrimitive p;
  p.draw = &draw;
  p.kind = SMRasterKind::Point;
  p.x0 = w.x, p.y0 = w.y;
  p.rowBegin = smFloorDiv(w.y, 256);
  p.rowEnd = p.rowBegin + 1;
  p.depth.c = w.z;
  for (int k = 0; k < draw.varyingCount; ++k) p.varyings[k].c = w.v[k];
  out.push_back(p);
}
