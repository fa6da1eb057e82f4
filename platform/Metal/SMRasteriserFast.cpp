// The fast loops of the rasteriser: textured quads and Y'CbCr pictures drawn
// without calling the fragment function per pixel.
//
// They repeat the general path's arithmetic exactly. Texture coordinates are
// the same plane expressions, rounded to float the same way; since u depends
// on the column alone and v on the row alone, the texels and weights a
// column reads are found once per triangle and those of a row once per row.
// A linear read's weighed sum is the same integer, formed rows first. The
// value of a sum s (in units of 1/65536 of a byte) turns into the byte
// round(s / 65536) however the shader function rounds it, as long as s is
// not exactly half-way between two bytes: the float the sampler answers is
// within 2⁻²⁵ of s / (255·65536), so 255 times it is within 2⁻¹⁷ of
// s / 65536, and a sum off the half-way point is at least 2⁻¹⁶ away from it.
// A sum exactly half-way takes the function's own rounding of that float.
// Anything scaled by u_alpha ≠ 1 or by a per-pixel alpha is computed with the
// shader's own float products from the sampler's own float values.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Metal/MTLLibrary.h"
#include "platform/Metal/MTLSamplerState.h"
#include "platform/Metal/MTLTexture.h"
#include "platform/Metal/SMRasteriser.h"
#include "platform/Metal/SMSampling.h"

namespace {

// --- The switch and the counters

bool enabledFromEnvironment() {
  const char* text = std::getenv("SM_FASTPATH");
  return !(text && std::string_view(text) == "0");
}

std::atomic<bool>& enabledSetting() {
  static std::atomic<bool> enabled{enabledFromEnvironment()};
  return enabled;
}

// --- Recognising a draw

struct KnownFunction {
  std::string_view name;
  SMFastShading shading;
};

// The engine's functions whose arithmetic the loops below repeat.
constexpr KnownFunction kKnownFunctions[] = {
    {"cyNormalFCode", SMFastShading::Opaque},
    {"cyAlphaFCode", SMFastShading::Straight},
    {"texturing_alphaPremul_pixel", SMFastShading::Premultiplied},
    {"texturing_pixel", SMFastShading::AlphaOnly},
    {"nonPlanarNormalFCode", SMFastShading::Packed},
    {"nonPlanarAlphaFCode", SMFastShading::PackedMasked},
    {"biPlanarNormalFCode", SMFastShading::BiPlanar},
    {"biPlanarAlphaFCode", SMFastShading::BiPlanarMasked},
};

bool isMasked(SMFastShading shading) {
  return shading == SMFastShading::PackedMasked || shading == SMFastShading::BiPlanarMasked;
}

bool hasFormat(const SMShaderTexture& slot, std::initializer_list<MTLPixelFormat> formats) {
  if (!slot.texture || !slot.sampler) return false;
  return std::find(formats.begin(), formats.end(), slot.texture->pixelFormat()) != formats.end();
}

bool isLinear(const SMShaderTexture& slot) {
  return slot.sampler->descriptor().magFilter == MTLSamplerMinMagFilter::Linear;
}

// --- Texels

constexpr MTLPixelFormat kBGRA = MTLPixelFormat::BGRA8Unorm;
constexpr MTLPixelFormat kRGBA = MTLPixelFormat::RGBA8Unorm;
constexpr MTLPixelFormat kR8 = MTLPixelFormat::R8Unorm;
constexpr MTLPixelFormat kRG8 = MTLPixelFormat::RG8Unorm;
constexpr MTLPixelFormat kPacked = MTLPixelFormat::BGRG422;

// A texel's four channels: 4-byte formats in memory order (alpha last in
// both), the others as the sampler answers them, (r, g, b, a).
template <MTLPixelFormat kFormat>
inline void fetchTexel(const uint8_t* row, int64_t x, uint32_t c[4]) {
  if constexpr (kFormat == kBGRA || kFormat == kRGBA) {
    const uint8_t* p = row + 4 * x;
    c[0] = p[0], c[1] = p[1], c[2] = p[2], c[3] = p[3];
  } else if constexpr (kFormat == kR8) {
    c[0] = row[x], c[1] = 0, c[2] = 0, c[3] = 255;
  } else if constexpr (kFormat == kRG8) {
    c[0] = row[2 * x], c[1] = row[2 * x + 1], c[2] = 0, c[3] = 255;
  } else {
    static_assert(kFormat == kPacked);
    // Cb Y0 Cr Y1 for the pair holding x; sampled as (Cr, Y, Cb).
    const uint8_t* pair = row + 4 * (x / 2);
    c[0] = pair[2], c[1] = pair[x % 2 == 0 ? 1 : 3], c[2] = pair[0], c[3] = 255;
  }
}

// Where the red channel, as the sampler answers it, lies among fetchTexel's.
template <MTLPixelFormat kFormat>
constexpr int kRedChannel = kFormat == kBGRA ? 2 : 0;

// The texels and weights of one column (or row) of a triangle: nearest reads
// i0 alone (f = 0).
struct Tap {
  int32_t i0 = 0, i1 = 0, f = 0;
};

Tap tapAt(float coordinate, int64_t size, bool linear) {
  if (!linear) {
    const auto i = static_cast<int32_t>(smNearestIndex(coordinate, size));
    return {i, i, 0};
  }
  const SMLinearTap t = smLinearTap(coordinate, size);
  return {static_cast<int32_t>(t.i0), static_cast<int32_t>(t.i1), static_cast<int32_t>(t.f)};
}

// A weighed sum that lies exactly half-way between two bytes.
inline bool isHalfWay(uint32_t sum) { return (sum & 0xFFFF) == 0x8000; }
inline uint32_t roundedByte(uint32_t sum) { return (sum + 0x8000) >> 16; }

// One texture slot as a triangle reads it: each column's taps, once per
// triangle, and per row either the texel row (nearest) or the row pair
// weighed together for the columns the row's pixels read (linear).
template <MTLPixelFormat kFormat>
class SlotReader {
 public:
  // Columns [columnBegin, columnEnd) at u = plane value of varying `uVarying`.
  void begin(const SMRasterPrimitive& p, const SMShaderTexture& slot, int uVarying, std::vector<Tap>& columns,
             std::vector<uint16_t>& vertical) {
    m_texture = slot.texture;
    m_linear = isLinear(slot);
    m_columns = &columns;
    m_vertical = &vertical;
    m_columnBegin = p.columnBegin;
    m_vPlane = p.varyings[uVarying + 1];
    const SMPlane& u = p.varyings[uVarying];
    // b·(y + ½) has the same value on every row (b is ±0 and y + ½ > 0).
    const double uRowTerm = u.b * (static_cast<double>(p.rowBegin) + 0.5);
    m_vColumnTerm = m_vPlane.a * (static_cast<double>(p.columnBegin) + 0.5);
    columns.resize(static_cast<size_t>(p.columnEnd - p.columnBegin));
    const int64_t width = m_texture->width();
    for (int64_t x = p.columnBegin; x < p.columnEnd; ++x) {
      const auto value = static_cast<float>(u.a * (static_cast<double>(x) + 0.5) + uRowTerm + u.c);
      columns[static_cast<size_t>(x - p.columnBegin)] = tapAt(value, width, m_linear);
    }
    m_run = !m_linear;
    for (size_t i = 1; i < columns.size() && m_run; ++i) m_run = columns[i].i0 == columns[i - 1].i0 + 1;
  }

  // Readies row y for pixels [x0, x1).
  void row(int64_t y, int64_t x0, int64_t x1) {
    const auto value = static_cast<float>(m_vColumnTerm + m_vPlane.b * (static_cast<double>(y) + 0.5) + m_vPlane.c);
    const Tap t = tapAt(value, m_texture->height(), m_linear);
    const uint8_t* texels = m_texture->texels();
    const int64_t stride = m_texture->bytesPerRow();
    m_row0 = texels + t.i0 * stride;
    if (!m_linear) return;
    const uint8_t* row1 = texels + t.i1 * stride;
    const Tap& first = tap(x0);
    const Tap& last = tap(x1 - 1);
    m_lo = std::min(first.i0, last.i0);
    const int32_t hi = std::max(first.i1, last.i1);
    m_vertical->resize(static_cast<size_t>(hi - m_lo + 1) * 4);
    uint16_t* out = m_vertical->data();
    const auto w1 = static_cast<uint32_t>(t.f), w0 = 256 - w1;
    for (int32_t i = m_lo; i <= hi; ++i, out += 4) {
      uint32_t top[4], bottom[4];
      fetchTexel<kFormat>(m_row0, i, top);
      fetchTexel<kFormat>(row1, i, bottom);
      for (int c = 0; c < 4; ++c) out[c] = static_cast<uint16_t>(w0 * top[c] + w1 * bottom[c]);
    }
  }

  // The four weighed sums of pixel x of the row, in 1/65536 of a byte.
  void sums(int64_t x, uint32_t s[4]) const {
    const Tap& t = tap(x);
    if (!m_linear) {
      fetchTexel<kFormat>(m_row0, t.i0, s);
      for (int c = 0; c < 4; ++c) s[c] <<= 16;
      return;
    }
    const uint16_t* v0 = m_vertical->data() + static_cast<size_t>(t.i0 - m_lo) * 4;
    const uint16_t* v1 = m_vertical->data() + static_cast<size_t>(t.i1 - m_lo) * 4;
    const auto w1 = static_cast<uint32_t>(t.f), w0 = 256 - w1;
    for (int c = 0; c < 4; ++c) s[c] = w0 * v0[c] + w1 * v1[c];
  }

  bool linear() const { return m_linear; }
  // Whether nearest reads consecutive texels, one per column.
  bool run() const { return m_run; }
  const Tap& tap(int64_t x) const { return (*m_columns)[static_cast<size_t>(x - m_columnBegin)]; }
  const uint8_t* nearestRow() const { return m_row0; }

 private:
  const MTLTexture* m_texture = nullptr;
  bool m_linear = false;
  bool m_run = false;
  std::vector<Tap>* m_columns = nullptr;
  std::vector<uint16_t>* m_vertical = nullptr;
  int64_t m_columnBegin = 0;
  SMPlane m_vPlane;
  double m_vColumnTerm = 0;
  const uint8_t* m_row0 = nullptr;
  int32_t m_lo = 0;
};

// What each raster thread keeps from triangle to triangle.
struct Scratch {
  std::vector<Tap> columns[kSMFragmentTextureSlots];
  std::vector<uint16_t> vertical[kSMFragmentTextureSlots];
};

thread_local Scratch t_scratch;

// --- Writing

enum class StoreMode : uint8_t {
  Write,    // no blending, or (One, Zero): the source bytes as they are
  Over,     // (One, OneMinusSourceAlpha): the source bytes where opaque
  General,  // the blend of every pixel
};

StoreMode storeModeOf(const SMBlendState& blend) {
  if (!blend.enabled) return StoreMode::Write;
  const auto both = [&](MTLBlendFactor source, MTLBlendFactor destination) {
    return blend.sourceRGB == source && blend.sourceAlpha == source && blend.destinationRGB == destination &&
           blend.destinationAlpha == destination;
  };
  if (both(MTLBlendFactor::One, MTLBlendFactor::Zero)) return StoreMode::Write;
  if (both(MTLBlendFactor::One, MTLBlendFactor::OneMinusSourceAlpha)) return StoreMode::Over;
  return StoreMode::General;
}

// Bytes 0 and 2 exchanged: BGRA ↔ RGBA.
inline uint32_t swapRedBlue(uint32_t word) {
  return (word & 0xFF00FF00u) | ((word >> 16) & 0xFFu) | ((word & 0xFFu) << 16);
}

// The blend in the target's own byte order: the colour channels share their
// weights, so their order does not matter, and alpha is last in both.
inline void storePixel(StoreMode mode, const SMBlendState& blend, uint8_t* pixel, uint32_t word) {
  if (mode == StoreMode::Write || (mode == StoreMode::Over && word >> 24 == 255)) {
    std::memcpy(pixel, &word, 4);
    return;
  }
  uint8_t source[4];
  std::memcpy(source, &word, 4);
  smBlendPixel(blend, source, pixel);
}

inline uint32_t packBytes(uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3) {
  return c0 | c1 << 8 | c2 << 16 | c3 << 24;
}

// --- The triangle

// The format of a Y'CbCr draw's mask texture; no mask is void.
template <MTLPixelFormat kFormat>
struct Mask {
  static constexpr MTLPixelFormat kFormatOfMask = kFormat;
};

template <class MaskKind>
constexpr MTLPixelFormat maskFormatOf() {
  if constexpr (std::is_void_v<MaskKind>)
    return kR8;
  else
    return MaskKind::kFormatOfMask;
}

class FastTriangle {
 public:
  explicit FastTriangle(const SMRasterPrimitive& p) : m_p(p), m_d(*p.draw) {
    const SMRasterTarget& t = m_d.target;
    m_store = storeModeOf(m_d.blend);
    m_targetIsRGBA = t.colorFormat == kRGBA;
  }

  void draw(int thread, int threads) {
    switch (m_d.fast.shading) {
      case SMFastShading::Opaque:
      case SMFastShading::Straight:
      case SMFastShading::Premultiplied:
      case SMFastShading::AlphaOnly:
        if (m_d.textures.slot[0].texture->pixelFormat() == kBGRA)
          textured<kBGRA>(thread, threads);
        else
          textured<kRGBA>(thread, threads);
        return;
      case SMFastShading::Packed:
      case SMFastShading::BiPlanar: video<void>(thread, threads); return;
      case SMFastShading::PackedMasked:
      case SMFastShading::BiPlanarMasked:
        switch (m_d.textures.slot[2].texture->pixelFormat()) {
          case kR8: video<Mask<kR8>>(thread, threads); return;
          case kRG8: video<Mask<kRG8>>(thread, threads); return;
          case kRGBA: video<Mask<kRGBA>>(thread, threads); return;
          default: video<Mask<kBGRA>>(thread, threads); return;
        }
      case SMFastShading::None: return;
    }
  }

  int64_t pixels() const { return m_pixels; }

 private:
  uint8_t* pixelAt(int64_t y, int64_t x) const {
    return m_d.target.color + y * m_d.target.colorBytesPerRow + x * 4;
  }

  // --- Texture functions

  // The shader's products on the sampler's float values s, then bytes.
  uint32_t texturedFromValues(const float s[4]) const {
    const float alpha = m_d.fast.alpha;
    switch (m_d.fast.shading) {
      case SMFastShading::Opaque:
        return packBytes(smUnorm8(s[0] * alpha), smUnorm8(s[1] * alpha), smUnorm8(s[2] * alpha), smUnorm8(alpha));
      case SMFastShading::Straight:
        return packBytes(smUnorm8(s[0] * s[3]), smUnorm8(s[1] * s[3]), smUnorm8(s[2] * s[3]), smUnorm8(s[3]));
      case SMFastShading::Premultiplied:
        return packBytes(smUnorm8(s[0] * alpha), smUnorm8(s[1] * alpha), smUnorm8(s[2] * alpha),
                         smUnorm8(s[3] * alpha));
      default:
        return packBytes(smUnorm8(s[0]), smUnorm8(s[1]), smUnorm8(s[2]), smUnorm8(s[3] * alpha));
    }
  }

  template <MTLPixelFormat kFormat>
  void textured(int thread, int threads) {
    SlotReader<kFormat> reader;
    bool started = false;
    const SMFastShading shading = m_d.fast.shading;
    // With α = 1 the three functions answer the texel's own values, which
    // become its bytes again (or, filtered, the rounded sums).
    const bool bytesAsTheyAre = m_d.fast.alpha == 1.0f && shading != SMFastShading::Straight;
    const uint32_t opaque = shading == SMFastShading::Opaque ? 0xFF000000u : 0;
    const bool swap = (kFormat == kRGBA) != m_targetIsRGBA;
    smForEachTriangleSpan(m_p, thread, threads, [&](int64_t y, int64_t x0, int64_t x1) {
      if (!started) {
        reader.begin(m_p, m_d.textures.slot[0], 0, t_scratch.columns[0], t_scratch.vertical[0]);
        started = true;
      }
      reader.row(y, x0, x1);
      m_pixels += x1 - x0;
      uint8_t* out = pixelAt(y, x0);
      if (!reader.linear() && bytesAsTheyAre) {
        const uint8_t* row = reader.nearestRow();
        if (!swap && (m_store == StoreMode::Write || (m_store == StoreMode::Over && opaque)))
          return copyRow(reader, row, out, x0, x1, opaque);
        for (int64_t x = x0; x < x1; ++x, out += 4) {
          uint32_t word;
          std::memcpy(&word, row + 4 * reader.tap(x).i0, 4);
          word |= opaque;
          storePixel(m_store, m_d.blend, out, swap ? swapRedBlue(word) : word);
        }
        return;
      }
      for (int64_t x = x0; x < x1; ++x, out += 4) {
        uint32_t s[4];
        reader.sums(x, s);
        uint32_t word;
        if (bytesAsTheyAre && !isHalfWay(s[0]) && !isHalfWay(s[1]) && !isHalfWay(s[2]) &&
            (opaque || !isHalfWay(s[3]))) {
          word = packBytes(roundedByte(s[0]), roundedByte(s[1]), roundedByte(s[2]), roundedByte(s[3])) | opaque;
        } else {
          const float values[4] = {smLinearSumValue(s[0]), smLinearSumValue(s[1]), smLinearSumValue(s[2]),
                                   smLinearSumValue(s[3])};
          word = texturedFromValues(values);
        }
        storePixel(m_store, m_d.blend, out, swap ? swapRedBlue(word) : word);
      }
    });
  }

  // Nearest texels in the target's order, written as they are: a run of
  // consecutive texels is a copy.
  template <class Reader>
  static void copyRow(const Reader& reader, const uint8_t* row, uint8_t* out, int64_t x0, int64_t x1,
                      uint32_t opaque) {
    if (reader.run()) {
      const uint8_t* source = row + 4 * reader.tap(x0).i0;
      if (!opaque) {
        std::memcpy(out, source, static_cast<size_t>(x1 - x0) * 4);
        return;
      }
      for (int64_t i = 0; i < x1 - x0; ++i) {
        uint32_t word;
        std::memcpy(&word, source + 4 * i, 4);
        word |= opaque;
        std::memcpy(out + 4 * i, &word, 4);
      }
      return;
    }
    for (int64_t x = x0; x < x1; ++x, out += 4) {
      uint32_t word;
      std::memcpy(&word, row + 4 * reader.tap(x).i0, 4);
      word |= opaque;
      std::memcpy(out, &word, 4);
    }
  }

  // --- Y'CbCr functions

  // BT.601 limited range in integer fixed point, as the video functions
  // compute it, each channel held to 0 … 255.
  static void ycc(int32_t y, int32_t cb, int32_t cr, int32_t rgb[3]) {
    const int32_t c = y - 16, d = cb - 128, e = cr - 128;
    rgb[0] = std::clamp((298 * c + 409 * e + 128) >> 8, 0, 255);
    rgb[1] = std::clamp((298 * c - 100 * d - 208 * e + 128) >> 8, 0, 255);
    rgb[2] = std::clamp((298 * c + 516 * d + 128) >> 8, 0, 255);
  }

  // The byte the video functions take a filtered sample for: the sampler's
  // float times 255, rounded half away from zero.
  static int32_t sampleByte(uint32_t sum) {
    if (!isHalfWay(sum)) return static_cast<int32_t>(roundedByte(sum));
    return std::clamp(static_cast<int32_t>(std::lround(smLinearSumValue(sum) * 255.0f)), 0, 255);
  }

  // The video functions' colour value of a channel byte.
  static float channelValue(int32_t byte) { return static_cast<float>(byte) / 255.0f; }

  // (r, g, b)·a and a as bytes, in the target's order.
  uint32_t scaledColor(const int32_t rgb[3], float a) const {
    const uint8_t r = smUnorm8(channelValue(rgb[0]) * a), g = smUnorm8(channelValue(rgb[1]) * a),
                  b = smUnorm8(channelValue(rgb[2]) * a), alpha = smUnorm8(a);
    return m_targetIsRGBA ? packBytes(r, g, b, alpha) : packBytes(b, g, r, alpha);
  }

  template <class MaskKind>
  void video(int thread, int threads) {
    if (m_d.fast.shading == SMFastShading::Packed || m_d.fast.shading == SMFastShading::PackedMasked) {
      SlotReader<kPacked> picture;
      videoWith<MaskKind>(thread, threads, picture, static_cast<SlotReader<kR8>*>(nullptr));
    } else {
      SlotReader<kR8> luma;
      SlotReader<kRG8> chroma;
      videoWith<MaskKind>(thread, threads, luma, &chroma);
    }
  }

  template <class MaskKind, class PictureReader, class ChromaReader>
  void videoWith(int thread, int threads, PictureReader& picture, ChromaReader* chroma) {
    constexpr bool kMasked = !std::is_void_v<MaskKind>;
    constexpr bool kPackedPicture = std::is_same_v<PictureReader, SlotReader<kPacked>>;
    constexpr MTLPixelFormat kMaskFormat = maskFormatOf<MaskKind>();
    SlotReader<kMaskFormat> mask;
    bool started = false;
    const float alpha = m_d.fast.alpha;
    const bool unfaded = !kMasked && alpha == 1.0f;
    smForEachTriangleSpan(m_p, thread, threads, [&](int64_t y, int64_t x0, int64_t x1) {
      if (!started) {
        picture.begin(m_p, m_d.textures.slot[0], 0, t_scratch.columns[0], t_scratch.vertical[0]);
        if constexpr (!kPackedPicture) chroma->begin(m_p, m_d.textures.slot[1], 0, t_scratch.columns[1], t_scratch.vertical[1]);
        if constexpr (kMasked) mask.begin(m_p, m_d.textures.slot[2], 2, t_scratch.columns[2], t_scratch.vertical[2]);
        started = true;
      }
      picture.row(y, x0, x1);
      if constexpr (!kPackedPicture) chroma->row(y, x0, x1);
      if constexpr (kMasked) mask.row(y, x0, x1);
      m_pixels += x1 - x0;
      uint8_t* out = pixelAt(y, x0);
      for (int64_t x = x0; x < x1; ++x, out += 4) {
        uint32_t luma, cb, cr;
        uint32_t s[4];
        picture.sums(x, s);
        if constexpr (kPackedPicture) {
          luma = s[1], cb = s[2], cr = s[0];
        } else {
          uint32_t c[4];
          chroma->sums(x, c);
          luma = s[0], cb = c[0], cr = c[1];
        }
        int32_t rgb[3];
        ycc(sampleByte(luma), sampleByte(cb), sampleByte(cr), rgb);
        uint32_t word;
        if (unfaded) {
          // channelValue(i) × 1 gives byte i again.
          word = m_targetIsRGBA ? packBytes(rgb[0], rgb[1], rgb[2], 255) : packBytes(rgb[2], rgb[1], rgb[0], 255);
        } else if constexpr (kMasked) {
          uint32_t m[4];
          mask.sums(x, m);
          word = scaledColor(rgb, smLinearSumValue(m[kRedChannel<kMaskFormat>]));
        } else {
          word = scaledColor(rgb, alpha);
        }
        storePixel(m_store, m_d.blend, out, word);
      }
    });
  }

  const SMRasterPrimitive& m_p;
  const SMRasterDraw& m_d;
  StoreMode m_store = StoreMode::Write;
  bool m_targetIsRGBA = false;
  int64_t m_pixels = 0;
};

}  // namespace

bool smFastPathsEnabled() { return enabledSetting().load(std::memory_order_relaxed); }

void smSetFastPathsEnabled(bool enabled) { enabledSetting().store(enabled, std::memory_order_relaxed); }

SMFastPathCounters& smFastPathCounters() {
  static SMFastPathCounters counters;
  return counters;
}

void smResetFastPathCounters() {
  SMFastPathCounters& counters = smFastPathCounters();
  counters.triangles = 0;
  counters.pixels = 0;
}

void smPrepareFastDraw(SMRasterDraw& draw, const MTLFunction* fragment) {
  draw.fast = {};
  if (!smFastPathsEnabled() || !fragment || !draw.fragment || draw.depthTest) return;
  if (draw.target.colorFormat != kBGRA && draw.target.colorFormat != kRGBA) return;
  SMFastShading shading = SMFastShading::None;
  for (const KnownFunction& known : kKnownFunctions)
    if (known.name == fragment->name()) shading = known.shading;
  if (shading == SMFastShading::None) return;
  const SMFragmentTextures& t = draw.textures;
  bool ready = false;
  switch (shading) {
    case SMFastShading::Opaque:
    case SMFastShading::Straight:
    case SMFastShading::Premultiplied:
    case SMFastShading::AlphaOnly: ready = hasFormat(t.slot[0], {kBGRA, kRGBA}); break;
    case SMFastShading::Packed: ready = hasFormat(t.slot[0], {kPacked}); break;
    case SMFastShading::BiPlanar: ready = hasFormat(t.slot[0], {kR8}) && hasFormat(t.slot[1], {kRG8}); break;
    case SMFastShading::PackedMasked:
      ready = hasFormat(t.slot[0], {kPacked}) && hasFormat(t.slot[2], {kR8, kRG8, kRGBA, kBGRA});
      break;
    case SMFastShading::BiPlanarMasked:
      ready = hasFormat(t.slot[0], {kR8}) && hasFormat(t.slot[1], {kRG8}) &&
              hasFormat(t.slot[2], {kR8, kRG8, kRGBA, kBGRA});
      break;
    case SMFastShading::None: break;
  }
  if (!ready || draw.varyingCount < (isMasked(shading) ? 4 : 2)) return;
  draw.fast.shading = shading;
  // Every one of these functions that fades reads u_alpha at offset 0.
  if (shading != SMFastShading::Straight && !isMasked(shading))
    std::memcpy(&draw.fast.alpha, draw.fragmentUniforms, sizeof draw.fast.alpha);
}

bool smFastTriangle(const SMRasterPrimitive& p, int thread, int threads) {
  const SMRasterDraw& d = *p.draw;
  // u along x only, v along y only, for the picture and for the mask.
  const auto axisAligned = [&p](int u) { return p.varyings[u].b == 0 && p.varyings[u + 1].a == 0; };
  if (!axisAligned(0) || (isMasked(d.fast.shading) && !axisAligned(2))) return false;
  FastTriangle triangle(p);
  triangle.draw(thread, threads);
  SMFastPathCounters& counters = smFastPathCounters();
  counters.triangles.fetch_add(1, std::memory_order_relaxed);
  counters.pixels.fetch_add(triangle.pixels(), std::memory_order_relaxed);
  return true;
}
