// The pixel half of the rasteriser: which pixels of a primitive a raster
// thread draws, and what each of them gets.

#include <algorithm>
#include <cstring>

#include "platform/Metal/SMRasteriser.h"
#include "platform/Metal/SMTexturedRows.h"

namespace {

bool depthPasses(MTLCompareFunction compare, float value, float stored) {
  switch (compare) {
    case MTLCompareFunction::Never: return false;
    case MTLCompareFunction::Less: return value < stored;
    case MTLCompareFunction::Equal: return value == stored;
    case MTLCompareFunction::LessEqual: return value <= stored;
    case MTLCompareFunction::Greater: return value > stored;
    case MTLCompareFunction::NotEqual: return value != stored;
    case MTLCompareFunction::GreaterEqual: return value >= stored;
    case MTLCompareFunction::Always: return true;
  }
  return false;
}

void rasterTriangle(const SMRasterPrimitive& p, const SMRowBand& band) {
  if (p.draw->fast.shading != SMFastShading::None && smFastTriangle(p, band)) return;
  smForEachTriangleSpan(p, band, [&p](int64_t y, int64_t x0, int64_t x1) { smShadeSpan(p, y, x0, x1); });
}

// One pixel per step along the longer axis: the columns (or rows) whose
// centre lies from the first end point up to, not including, the second, so
// the segments of a strip share no pixel. The other coordinate is the line's
// at that centre, rounded to the nearest 1/256.
void rasterLine(const SMRasterPrimitive& p, const SMRowBand& band) {
  const SMPixelRect& rect = p.draw->rect;
  const int64_t major0 = p.xMajor ? p.x0 : p.y0, major1 = p.xMajor ? p.x1 : p.y1;
  const int64_t minor0 = p.xMajor ? p.y0 : p.x0, minor1 = p.xMajor ? p.y1 : p.x1;
  const int64_t delta = major1 - major0, minorDelta = minor1 - minor0;
  if (delta == 0) return;
  // Centres c = i·256 + 128 with major0 ≤ c < major1 (or major1 < c ≤ major0).
  int64_t first, last;
  if (delta > 0) {
    first = smCeilDiv(major0 - 128, 256);
    last = smCeilDiv(major1 - 128, 256) - 1;
  } else {
    first = smFloorDiv(major1 - 128, 256) + 1;
    last = smFloorDiv(major0 - 128, 256);
  }
  first = std::max(first, p.xMajor ? rect.x0 : rect.y0);
  last = std::min(last, (p.xMajor ? rect.x1 : rect.y1) - 1);
  for (int64_t i = first; i <= last; ++i) {
    const int64_t along = i * 256 + 128 - major0;
    const int64_t numerator = delta > 0 ? along * minorDelta : -along * minorDelta;
    const int64_t denominator = delta > 0 ? delta : -delta;
    const int64_t minor = minor0 + smFloorDiv(numerator + denominator / 2, denominator);
    const int64_t j = smFloorDiv(minor, 256);
    const int64_t x = p.xMajor ? i : j, y = p.xMajor ? j : i;
    if (x < rect.x0 || x >= rect.x1 || y < rect.y0 || y >= rect.y1 || !smOwnsRow(y, band)) continue;
    smShadeSpan(p, y, x, x + 1);
  }
}

void rasterPoint(const SMRasterPrimitive& p, const SMRowBand& band) {
  const SMPixelRect& rect = p.draw->rect;
  const int64_t x = smFloorDiv(p.x0, 256), y = smFloorDiv(p.y0, 256);
  if (x < rect.x0 || x >= rect.x1 || y < rect.y0 || y >= rect.y1 || !smOwnsRow(y, band)) return;
  smShadeSpan(p, y, x, x + 1);
}

}  // namespace

void smRasterPrimitives(const std::vector<SMRasterPrimitive>& primitives, const SMRowBand& band) {
  for (size_t i = 0; i < primitives.size(); ++i) {
    const SMRasterPrimitive& p = primitives[i];
    // A triangle's pixels lie in its rows.
    if (p.kind == SMRasterKind::Triangle && (p.rowEnd <= band.begin || p.rowBegin >= band.end)) continue;
    if (p.kind == SMRasterKind::Triangle && p.draw->fast.shading != SMFastShading::None && i + 1 < primitives.size() &&
        smFastQuad(p, primitives[i + 1], band)) {
      ++i;
      continue;
    }
    switch (p.kind) {
      case SMRasterKind::Triangle: rasterTriangle(p, band); break;
      case SMRasterKind::Line: rasterLine(p, band); break;
      case SMRasterKind::Point: rasterPoint(p, band); break;
    }
  }
  // Another thread may read the band's pixels next.
  smFenceStreamedStores();
}

namespace {

// The span loop for one colour format (Invalid: no colour target), so the
// byte order is fixed at compile time.
template <MTLPixelFormat kFormat>
void shadeSpan(const SMRasterPrimitive& p, int64_t y, int64_t x0, int64_t x1) {
  const SMRasterDraw& d = *p.draw;
  const SMRasterTarget& t = d.target;
  constexpr bool kHasColor = kFormat != MTLPixelFormat::Invalid;
  const bool writesColor = kHasColor && d.fragment;
  const int64_t colorPixelBytes = mtlBytesPerPixel(kFormat);
  uint8_t* colorRow = kHasColor ? t.color + y * t.colorBytesPerRow : nullptr;
  auto* depthRow = d.depthTest ? reinterpret_cast<float*>(t.depth + y * t.depthBytesPerRow) : nullptr;

  // a·(x + ½) + b·(y + ½) + c, summed left to right: b·(y + ½) is the same for
  // the whole row.
  const double centreY = static_cast<double>(y) + 0.5;
  const double depthRowTerm = p.depth.b * centreY;
  double varyingRowTerms[kSMMaxVaryings];
  for (int k = 0; k < d.varyingCount; ++k) varyingRowTerms[k] = p.varyings[k].b * centreY;

  float varyings[kSMMaxVaryings] = {};
  for (int64_t x = x0; x < x1; ++x) {
    const double centreX = static_cast<double>(x) + 0.5;
    if (depthRow) {
      float z = static_cast<float>(p.depth.a * centreX + depthRowTerm + p.depth.c);
      z = std::clamp(z, d.depthMin, d.depthMax);
      float stored;
      std::memcpy(&stored, depthRow + x, sizeof stored);
      if (!depthPasses(d.depthCompare, z, stored)) continue;
      if (d.depthWrite) std::memcpy(depthRow + x, &z, sizeof z);
    }
    if (!writesColor) continue;
    for (int k = 0; k < d.varyingCount; ++k)
      varyings[k] = static_cast<float>(p.varyings[k].a * centreX + varyingRowTerms[k] + p.varyings[k].c);
    const SMFloat4 out = d.fragment(varyings, d.fragmentUniforms, d.textures);
    uint8_t source[4] = {smUnorm8(out.x), smUnorm8(out.y), smUnorm8(out.z), smUnorm8(out.w)};
    uint8_t* pixel = colorRow + x * colorPixelBytes;
    if (d.blend.enabled) {
      uint8_t destination[4];
      smReadColor(kFormat, pixel, destination);
      smBlendPixel(d.blend, source, destination);
      smWriteColor(kFormat, pixel, destination);
    } else {
      smWriteColor(kFormat, pixel, source);
    }
  }
}

}  // namespace

void smShadeSpan(const SMRasterPrimitive& p, int64_t y, int64_t x0, int64_t x1) {
  switch (p.draw->target.color ? p.draw->target.colorFormat : MTLPixelFormat::Invalid) {
    case MTLPixelFormat::BGRA8Unorm: return shadeSpan<MTLPixelFormat::BGRA8Unorm>(p, y, x0, x1);
    case MTLPixelFormat::RGBA8Unorm: return shadeSpan<MTLPixelFormat::RGBA8Unorm>(p, y, x0, x1);
    case MTLPixelFormat::RG8Unorm: return shadeSpan<MTLPixelFormat::RG8Unorm>(p, y, x0, x1);
    case MTLPixelFormat::R8Unorm: return shadeSpan<MTLPixelFormat::R8Unorm>(p, y, x0, x1);
    default: return shadeSpan<MTLPixelFormat::Invalid>(p, y, x0, x1);
  }
}
