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
// A sum exactly half-way takes the function's own rounding of that float,
// which depends only on the byte below it, so it is looked up.
// Anything scaled by u_alpha ≠ 1 or by a per-pixel alpha is computed with the
// shader's own float products from the sampler's own float values.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The Y'CbCr loop's eight-pixel steps, chosen at run time.
#define SM_VIDEO_AVX2 1
#include <immintrin.h>
#endif

#include "foundation/ZCPUFeatures.h"
#include "platform/Metal/MTLLibrary.h"
#include "platform/Metal/MTLSamplerState.h"
#include "platform/Metal/MTLTexture.h"
#include "platform/Metal/SMRasteriser.h"
#include "platform/Metal/SMSampling.h"
#include "platform/Metal/SMTexturedRows.h"
#include "platform/Metal/SMVideoRows.h"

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

std::atomic<int64_t>& streamedTargetSetting() {
  static std::atomic<int64_t> bytes{kSMStreamedTargetBytes};
  return bytes;
}

// --- Recognising a draw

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

// How many of fetchTexel's channels mean something: the others are the
// constants a format without them reads.
template <MTLPixelFormat kFormat>
constexpr int kChannels = kFormat == kR8 ? 1 : kFormat == kRG8 ? 2 : kFormat == kPacked ? 3 : 4;

// Where the red channel, as the sampler answers it, lies among fetchTexel's.
template <MTLPixelFormat kFormat>
constexpr int kRedChannel = kFormat == kBGRA ? 2 : 0;

// The texels and weights of one column (or row) of a triangle: nearest reads
// i0 alone (f = 0). For columns, runEnd is the last column of the run of
// consecutive texels i0, i0 + 1, … this one starts.
struct Tap {
  int32_t i0 = 0, i1 = 0, f = 0;
  int32_t runEnd = 0;
};

Tap tapAt(float coordinate, int64_t size, bool linear) {
  if (!linear) {
    const auto i = static_cast<int32_t>(smNearestIndex(coordinate, size));
    return {i, i, 0};
  }
  const SMLinearTap t = smLinearTap(coordinate, size);
  return {static_cast<int32_t>(t.i0), static_cast<int32_t>(t.i1), static_cast<int32_t>(t.f)};
}

// One texture slot as a triangle reads it: each column's taps, once per
// triangle, and per row either the texel row (nearest) or the row pair
// weighed together for the columns the row's pixels read (linear).
constexpr int32_t kWindowSlack = 8;

// The float a reader takes of a varying that runs along x alone (u, whose b
// is ±0) at column x, and of one that runs along y alone (v, whose a is ±0)
// at row y, each summed in the same order wherever it is read: b·(y + ½)
// and a·(x + ½) are then the same on every row and column of a triangle.
inline float alongRow(const SMPlane& u, int64_t rowBegin, int64_t x) {
  return static_cast<float>(u.a * (static_cast<double>(x) + 0.5) + u.b * (static_cast<double>(rowBegin) + 0.5) + u.c);
}
inline float downColumn(const SMPlane& v, int64_t columnBegin, int64_t y) {
  return static_cast<float>(v.a * (static_cast<double>(columnBegin) + 0.5) + v.b * (static_cast<double>(y) + 0.5) +
                            v.c);
}

// What a triangle's column taps depend on: u's plane, its rows and columns,
// the texture's width and the filter.
struct ColumnsKey {
  SMPlane u;
  int64_t rowBegin = 0, columnBegin = 0, columnEnd = 0;
  int64_t width = 0;  // the texture's, in texels
  bool linear = false;

  // Bit for bit: a zero of the other sign counts as another plane.
  bool operator==(const ColumnsKey& other) const {
    return std::memcmp(&u, &other.u, sizeof u) == 0 && rowBegin == other.rowBegin &&
           columnBegin == other.columnBegin && columnEnd == other.columnEnd && width == other.width &&
           linear == other.linear;
  }
};

// The taps of each column, the same taps as three arrays (all i0, all i1,
// all f) for loops that load eight at a time, and whether every one reads a
// whole texel.
void findColumns(const ColumnsKey& key, std::vector<Tap>& columns, std::vector<int32_t>& lanes, bool& wholeColumns) {
  columns.resize(static_cast<size_t>(key.columnEnd - key.columnBegin));
  const int64_t width = key.width;
  for (int64_t x = key.columnBegin; x < key.columnEnd; ++x)
    columns[static_cast<size_t>(x - key.columnBegin)] = tapAt(alongRow(key.u, key.rowBegin, x), width, key.linear);
  wholeColumns = std::all_of(columns.begin(), columns.end(), [](const Tap& t) { return t.f == 0; });
  for (size_t i = columns.size(); i-- > 0;) {
    const bool continues = i + 1 < columns.size() && columns[i + 1].i0 == columns[i].i0 + 1;
    columns[i].runEnd = continues ? columns[i + 1].runEnd : static_cast<int32_t>(i);
  }
  const size_t n = columns.size();
  lanes.resize(3 * n);
  for (size_t i = 0; i < n; ++i) {
    lanes[i] = columns[i].i0;
    lanes[n + i] = columns[i].i1;
    lanes[2 * n + i] = columns[i].f;
  }
}

}  // namespace

// A draw's column taps found once for all raster threads: the raster
// threads draw a layer in bands of rows, each of which reads every column of
// the quads it crosses, and finding the taps costs as much as drawing a few
// rows. The first thread to need them finds them here; any thread that
// needs them while they are being found, or for another triangle, finds its
// own.
struct SMSharedColumns {
  enum State : int { kEmpty, kFinding, kReady };
  std::atomic<int> state{kEmpty};
  // Written by the thread that moved state to kFinding, read after kReady.
  ColumnsKey key;
  std::vector<Tap> columns;
  std::vector<int32_t> lanes;
  bool wholeColumns = false;
  // The weigher of every column's taps, for linear reads.
  SMLinearColumnsWeigher weigher;
  bool found = false;

  // The taps for `wanted` when they are (or are now made) the shared ones.
  const SMSharedColumns* find(const ColumnsKey& wanted) {
    int seen = state.load(std::memory_order_acquire);
    if (seen == kEmpty && state.compare_exchange_strong(seen, kFinding, std::memory_order_acquire)) {
      if (!found || !(key == wanted)) {
        key = wanted;
        findColumns(key, columns, lanes, wholeColumns);
        if (key.linear)
          weigher.prepare(
              {nullptr, lanes.data(), lanes.data() + columns.size(), lanes.data() + 2 * columns.size(), key.width},
              static_cast<int64_t>(columns.size()));
        found = true;
      }
      state.store(kReady, std::memory_order_release);
      return this;
    }
    return seen == kReady && key == wanted ? this : nullptr;
  }
};

SMSharedColumnsSlot::SMSharedColumnsSlot() = default;
SMSharedColumnsSlot::~SMSharedColumnsSlot() = default;
SMSharedColumnsSlot::SMSharedColumnsSlot(const SMSharedColumnsSlot&) {}

SMSharedColumnsSlot& SMSharedColumnsSlot::operator=(const SMSharedColumnsSlot&) {
  // Only set up between passes, when no raster thread reads them.
  if (m_columns) m_columns->state.store(SMSharedColumns::kEmpty, std::memory_order_relaxed);
  return *this;
}

void SMSharedColumnsSlot::make() {
  if (!m_columns) m_columns = std::make_unique<SMSharedColumns>();
}

namespace {

template <MTLPixelFormat kFormat>
class SlotReader {
 public:
  // Columns [columnBegin, columnEnd) at u = plane value of varying `uVarying`;
  // the draw's shared taps when `shared` has (or now takes) this triangle's.
  void begin(const SMRasterPrimitive& p, const SMShaderTexture& slot, int uVarying, std::vector<Tap>& columns,
             std::vector<uint16_t>& vertical, std::vector<int32_t>& lanes, std::vector<uint16_t>* filtered,
             SMLinearColumnsWeigher& weigher, SMSharedColumns* shared = nullptr) {
    m_started = true;
    m_filteredSums = filtered;
    m_weigher = &weigher;
    m_texture = slot.texture;
    m_linear = isLinear(slot);
    m_vertical = &vertical;
    m_columnBegin = p.columnBegin;
    m_vPlane = p.varyings[uVarying + 1];
    const ColumnsKey key{p.varyings[uVarying], p.rowBegin, p.columnBegin, p.columnEnd, m_texture->width(), m_linear};
    if (const SMSharedColumns* found = shared ? shared->find(key) : nullptr) {
      m_columns = &found->columns;
      m_lanes = &found->lanes;
      m_wholeColumns = found->wholeColumns;
      m_sharedWeigher = m_linear ? &found->weigher : nullptr;
      return;
    }
    findColumns(key, columns, lanes, m_wholeColumns);
    m_columns = &columns;
    m_lanes = &lanes;
  }

  // Readies row y for pixels [x0, x1).
  void row(int64_t y, int64_t x0, int64_t x1) {
    locate(y);
    widen(x0, x1);
  }

  // The texel rows row y reads, and their weights.
  void locate(int64_t y) {
    const Tap t = tapAt(downColumn(m_vPlane, m_columnBegin, y), m_texture->height(), m_linear);
    const uint8_t* texels = m_texture->texels();
    const int64_t stride = m_texture->bytesPerRow();
    m_row0 = texels + t.i0 * stride;
    m_row1 = texels + t.i1 * stride;
    m_rowWeight = t.f;
  }

  // Whether the located row's pixels [x0, x1) each read one whole texel,
  // consecutive ones: the picture at 1:1.
  bool whole(int64_t x0, int64_t x1) const {
    return m_linear && m_rowWeight == 0 && m_wholeColumns && tap(x0).runEnd >= x1 - 1 - m_columnBegin;
  }

  // The located row's vertical sums for pixels [x0, x1) (linear reads).
  void widen(int64_t x0, int64_t x1) {
    if (!m_linear) return;
    const auto w1 = static_cast<uint32_t>(m_rowWeight), w0 = 256 - w1;
    const uint8_t* row1 = m_row1;
    const Tap& first = tap(x0);
    const Tap& last = tap(x1 - 1);
    m_lo = std::min(first.i0, last.i0);
    const int32_t hi = std::max(first.i1, last.i1);
    // Eight texels of slack past the last: the vector loop loads texels a
    // window of eight at a time and keeps the ones it needs.
    m_vertical->resize(static_cast<size_t>(hi - m_lo + 1 + kWindowSlack) * 4);
    uint16_t* out = m_vertical->data();
    int32_t i = m_lo;
#if defined(__SSE2__)
    if constexpr (kFormat == kBGRA || kFormat == kRGBA) {
      // Two texels at a time: bytes widened to 16 bits, weighed, summed; the
      // sums stay below 65536.
      const __m128i weightTop = _mm_set1_epi16(static_cast<int16_t>(w0));
      const __m128i weightBottom = _mm_set1_epi16(static_cast<int16_t>(w1));
      const __m128i zero = _mm_setzero_si128();
      for (; i + 1 <= hi; i += 2, out += 8) {
        const __m128i top =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m_row0 + 4 * i)), zero);
        const __m128i bottom =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1 + 4 * i)), zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_add_epi16(_mm_mullo_epi16(top, weightTop), _mm_mullo_epi16(bottom, weightBottom)));
      }
    } else if constexpr (kFormat == kPacked) {
      // Two pairs (four texels) at a time from an even texel: the bytes
      // Cb Y Cr Y weighed as 16-bit sums, then each texel's (Cr, Y, Cb)
      // picked from its pair; the fourth sum is never read.
      const __m128i weightTop = _mm_set1_epi16(static_cast<int16_t>(w0));
      const __m128i weightBottom = _mm_set1_epi16(static_cast<int16_t>(w1));
      const __m128i zero = _mm_setzero_si128();
      if (i % 2 != 0 && i <= hi) {
        uint32_t top[4], bottom[4];
        fetchTexel<kFormat>(m_row0, i, top);
        fetchTexel<kFormat>(row1, i, bottom);
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint16_t>(w0 * top[c] + w1 * bottom[c]);
        ++i, out += 4;
      }
      for (; i + 3 <= hi; i += 4, out += 16) {
        const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m_row0 + 2 * i)), zero);
        const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(row1 + 2 * i)), zero);
        const __m128i sums = _mm_add_epi16(_mm_mullo_epi16(top, weightTop), _mm_mullo_epi16(bottom, weightBottom));
        const __m128i firstY = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sums, _MM_SHUFFLE(0, 0, 1, 2)), _MM_SHUFFLE(0, 0, 1, 2));
        const __m128i secondY =
            _mm_shufflehi_epi16(_mm_shufflelo_epi16(sums, _MM_SHUFFLE(0, 0, 3, 2)), _MM_SHUFFLE(0, 0, 3, 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(firstY, secondY));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi64(firstY, secondY));
      }
    }
#endif
    for (; i <= hi; ++i, out += 4) {
      uint32_t top[4], bottom[4];
      fetchTexel<kFormat>(m_row0, i, top);
      fetchTexel<kFormat>(row1, i, bottom);
      for (int c = 0; c < kChannels<kFormat>; ++c) out[c] = static_cast<uint16_t>(w0 * top[c] + w1 * bottom[c]);
    }
  }

  // The row readied last, for its pixels' reads: plain pointers, which the
  // pixel loops keep in registers whatever they write.
  struct Row {
    const Tap* taps = nullptr;            // indexed by column
    const uint16_t* vertical = nullptr;   // indexed by texel column × 4
    const uint8_t* texels = nullptr;      // the nearest row
    bool linear = false;
    // The taps' i0, i1 and f, each indexed by column.
    const int32_t* i0s = nullptr;
    const int32_t* i1s = nullptr;
    const int32_t* fs = nullptr;

    // The weighed sums of pixel x of the row, in 1/65536 of a byte: the
    // format's kChannels, the rest left alone.
    void sums(int64_t x, uint32_t s[4]) const {
      const Tap& t = taps[x];
      if (!linear) {
        fetchTexel<kFormat>(texels, t.i0, s);
        for (int c = 0; c < kChannels<kFormat>; ++c) s[c] <<= 16;
        return;
      }
      const uint16_t* v0 = vertical + static_cast<ptrdiff_t>(t.i0) * 4;
      const uint16_t* v1 = vertical + static_cast<ptrdiff_t>(t.i1) * 4;
      const auto w1 = static_cast<uint32_t>(t.f), w0 = 256 - w1;
      for (int c = 0; c < kChannels<kFormat>; ++c) s[c] = w0 * v0[c] + w1 * v1[c];
    }

#if defined(__SSE2__)
    // The same sums of a linear row, as four 32-bit lanes: the column pair
    // interleaved, moved into the signed range (−32768) and weighed in one
    // multiply-add, then moved back (256 × 32768).
    __m128i linearSums(int64_t x) const {
      const Tap& t = taps[x];
      const __m128i v0 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vertical + static_cast<ptrdiff_t>(t.i0) * 4));
      const __m128i v1 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(vertical + static_cast<ptrdiff_t>(t.i1) * 4));
      const __m128i pairs = _mm_xor_si128(_mm_unpacklo_epi16(v0, v1), _mm_set1_epi16(INT16_MIN));
      const __m128i weights = _mm_set1_epi32(static_cast<int32_t>((256 - t.f) | t.f << 16));
      return _mm_add_epi32(_mm_madd_epi16(pairs, weights), _mm_set1_epi32(256 * 32768));
    }
#endif
  };

  Row current() const {
    const auto n = static_cast<ptrdiff_t>(m_columns->size());
    const int32_t* lanes = m_lanes->data() - m_columnBegin;
    return {m_columns->data() - m_columnBegin,
            m_linear ? m_vertical->data() - static_cast<ptrdiff_t>(m_lo) * 4 : nullptr,
            m_row0,
            m_linear,
            lanes,
            lanes + n,
            lanes + 2 * n};
  }

  // The located row's linear reads for pixels from x0 on.
  SMLinearRow linearRow(int64_t x0) const {
    const auto n = static_cast<ptrdiff_t>(m_columns->size());
    const int32_t* lanes = m_lanes->data() + (x0 - m_columnBegin);
    SMLinearRow row;
    row.row0 = m_row0, row.row1 = m_row1, row.rowWeight = static_cast<uint32_t>(m_rowWeight);
    row.i0s = lanes, row.i1s = lanes + n, row.fs = lanes + 2 * n;
    row.width = m_texture->width();
    return row;
  }

  // Whether a texel row is read by the next target row too: the picture
  // not shrunk to half its height or less.
  bool sharesRows() const {
    return std::abs(m_vPlane.b) * static_cast<double>(m_texture->height()) < 2;
  }

  // The located row's pixels [x0, x1) of a linear read written as words,
  // from its texel rows weighed along the row, each row once for as long as
  // the triangle's rows read it. That pays where rows repeat their span: the
  // halves of a rectangle draw its every column each row, and other spans
  // are read directly the first time.
  void linearWords(int64_t x0, int64_t x1, uint32_t opaque, bool swap, uint8_t* out, bool stream) {
    if (x0 != m_spanBegin || x1 != m_spanEnd) {
      m_spanBegin = x0, m_spanEnd = x1;
      m_weigherChosen = false;
      m_filtered[0] = m_filtered[1] = {};
      const bool everyColumn = x0 == m_columnBegin && x1 == m_columnBegin + static_cast<int64_t>(m_columns->size());
      if (!everyColumn) {
        smLinearRow(linearRow(x0), x1 - x0, opaque, swap, out);
        return;
      }
    }
    if (!m_weigherChosen) {
      // A span that has not every column, repeated, gets a weigher of its own.
      if (m_sharedWeigher && x0 == m_columnBegin && x1 - x0 == m_sharedWeigher->count()) {
        m_activeWeigher = m_sharedWeigher;
      } else {
        const SMLinearRow row = linearRow(x0);
        m_weigher->prepare({nullptr, row.i0s, row.i1s, row.fs, row.width}, x1 - x0);
        m_activeWeigher = m_weigher;
      }
      m_weigherChosen = true;
    }
    const uint16_t* top = filtered(m_row0, m_row1);
    const uint16_t* bottom = m_rowWeight == 0 ? top : filtered(m_row1, m_row0);
    smLinearBlendRows(top, bottom, static_cast<uint32_t>(m_rowWeight), x1 - x0, opaque, swap, out, true, stream);
  }

  bool started() const { return m_started; }
  bool linear() const { return m_linear; }
  // Whether nearest reads consecutive texels for columns [x0, x1).
  bool run(int64_t x0, int64_t x1) const { return !m_linear && tap(x0).runEnd >= x1 - 1 - m_columnBegin; }
  const Tap& tap(int64_t x) const { return (*m_columns)[static_cast<size_t>(x - m_columnBegin)]; }
  const uint8_t* nearestRow() const { return m_row0; }
  // The located rows and row1's weight, and the texture's width.
  const uint8_t* row0() const { return m_row0; }
  const uint8_t* row1() const { return m_row1; }
  uint32_t rowWeight() const { return static_cast<uint32_t>(m_rowWeight); }
  int64_t width() const { return m_texture->width(); }

 private:
  const MTLTexture* m_texture = nullptr;
  bool m_started = false;
  bool m_linear = false;
  const std::vector<Tap>* m_columns = nullptr;
  std::vector<uint16_t>* m_vertical = nullptr;
  const std::vector<int32_t>* m_lanes = nullptr;
  int64_t m_columnBegin = 0;
  SMPlane m_vPlane;
  const uint8_t* m_row0 = nullptr;
  const uint8_t* m_row1 = nullptr;
  int32_t m_rowWeight = 0;
  bool m_wholeColumns = false;
  int32_t m_lo = 0;
  // The span linearWords drew last, the weigher of its columns' taps, and the
  // texel rows weighed along it last (in the two vectors of m_filteredSums:
  // a row and the one below it).
  int64_t m_spanBegin = 0, m_spanEnd = 0;
  SMLinearColumnsWeigher* m_weigher = nullptr;
  // The draw's weigher of every column, when its taps are the shared ones,
  // and the one the span is weighed with.
  const SMLinearColumnsWeigher* m_sharedWeigher = nullptr;
  const SMLinearColumnsWeigher* m_activeWeigher = nullptr;
  bool m_weigherChosen = false;
  const uint8_t* m_filtered[2] = {};
  std::vector<uint16_t>* m_filteredSums = nullptr;

  // Texel row `texels` weighed along the span, weighed now unless kept; what
  // is weighed now takes the place of the row kept that is not `keep`.
  const uint16_t* filtered(const uint8_t* texels, const uint8_t* keep) {
    for (int s = 0; s < 2; ++s)
      if (m_filtered[s] == texels) return m_filteredSums[s].data();
    const int s = m_filtered[0] == keep ? 1 : 0;
    std::vector<uint16_t>& sums = m_filteredSums[s];
    sums.resize(static_cast<size_t>(m_activeWeigher->count()) * 4);
    m_activeWeigher->weigh(texels, sums.data());
    m_filtered[s] = texels;
    return sums.data();
  }
};

// What each raster thread keeps from triangle to triangle, for each of the
// two triangles of a quad.
struct Scratch {
  std::vector<Tap> columns[kSMFragmentTextureSlots];
  std::vector<uint16_t> vertical[kSMFragmentTextureSlots];
  std::vector<int32_t> lanes[kSMFragmentTextureSlots];
  std::vector<uint16_t> filtered[kSMFragmentTextureSlots][2];
  SMLinearColumnsWeigher weighers[kSMFragmentTextureSlots];
};

thread_local Scratch t_scratch[2];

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

// --- Y'CbCr

// BT.601 limited range in integer fixed point, as the video functions
// compute it, each channel held to 0 … 255.
void ycc(int32_t y, int32_t cb, int32_t cr, int32_t rgb[3]) {
  const int32_t c = y - 16, d = cb - 128, e = cr - 128;
  rgb[0] = std::clamp((298 * c + 409 * e + 128) >> 8, 0, 255);
  rgb[1] = std::clamp((298 * c - 100 * d - 208 * e + 128) >> 8, 0, 255);
  rgb[2] = std::clamp((298 * c + 516 * d + 128) >> 8, 0, 255);
}

// The opaque word of a pixel in the target's order.
uint32_t yccWord(int32_t y, int32_t cb, int32_t cr, bool targetIsRGBA) {
  int32_t rgb[3];
  ycc(y, cb, cr, rgb);
  return targetIsRGBA ? packBytes(rgb[0], rgb[1], rgb[2], 255) : packBytes(rgb[2], rgb[1], rgb[0], 255);
}

// The byte the video functions take a filtered sample for: the sampler's
// float times 255, rounded half away from zero.
int32_t sampleByte(uint32_t sum, const SMHalfWayBytes& halfWay) {
  // Both looked up and rounded, then one chosen: half-way sums come too
  // irregularly to branch on.
  const uint32_t looked = halfWay.video[sum >> 16], rounded = (sum + 0x8000) >> 16;
  return static_cast<int32_t>(smIsHalfWay(sum) ? looked : rounded);
}

// A chroma channel's weighed sum for pixel k of a 1:1 row: the plane rows
// weighed first, as the vertical sums are, then the column pair.
uint32_t chromaSum(const SMVideoChroma& chroma, int64_t k, int channel) {
  const uint32_t w1 = chroma.rowWeight, w0 = 256 - w1;
  const auto vertical = [&](int32_t i) {
    return w0 * chroma.row0[2 * i + channel] + w1 * chroma.row1[2 * i + channel];
  };
  const auto f = static_cast<uint32_t>(chroma.fs[k]);
  return (256 - f) * vertical(chroma.i0s[k]) + f * vertical(chroma.i1s[k]);
}

// Pixels [k, end) of a 1:1 bi-planar row.
void biPlanarPixels(const uint8_t* luma, const SMVideoChroma& chroma, int64_t k, int64_t end, bool targetIsRGBA,
                    uint8_t* out) {
  const SMHalfWayBytes& halfWay = smHalfWayBytes();
  for (; k < end; ++k) {
    const uint32_t word = yccWord(luma[k], sampleByte(chromaSum(chroma, k, 0), halfWay),
                                  sampleByte(chromaSum(chroma, k, 1), halfWay), targetIsRGBA);
    std::memcpy(out + 4 * k, &word, 4);
  }
}

void packedPixels(const uint8_t* row, int64_t first, int64_t k, int64_t count, bool targetIsRGBA, uint8_t* out) {
  for (; k < count; ++k) {
    const int64_t texel = first + k;
    const uint8_t* pair = row + 4 * (texel / 2);
    const uint32_t word = yccWord(pair[texel % 2 == 0 ? 1 : 3], pair[0], pair[2], targetIsRGBA);
    std::memcpy(out + 4 * k, &word, 4);
  }
}

// --- Eight Y'CbCr pixels at a time

#if defined(SM_VIDEO_AVX2)
// What the vector loop reads of one row of an unfaded linear Y'CbCr draw.
// Source a holds luma (bi-planar: channel 0 of the luma plane; packed: the
// high half of a texel's first word, Cr in its low half); source b holds
// the chroma (bi-planar: Cb, Cr in the chroma plane's first word; packed:
// Cb in the low half of the texel's second word).
struct VideoVectorRow {
  bool packed = false;
  bool targetIsRGBA = false;
  const int32_t* aI0 = nullptr;
  const int32_t* aI1 = nullptr;
  const int32_t* aF = nullptr;
  const uint16_t* aVertical = nullptr;
  const int32_t* bI0 = nullptr;
  const int32_t* bI1 = nullptr;
  const int32_t* bF = nullptr;
  const uint16_t* bVertical = nullptr;
  const uint32_t* halfWayRoundsUp = nullptr;  // eight words
};

// Words of texel columns `index` (in texels) at word `word` of each texel's
// four 16-bit sums. Loaded one by one: where gathers are microcoded (as
// the mitigations of gather data sampling make them) eight loads are the
// faster.
__attribute__((target("avx2"))) inline __m256i gatherWords(const uint16_t* vertical, __m256i index, int word) {
  alignas(32) int32_t at[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(at), index);
  const auto wordAt = [vertical, word](int32_t i) {
    uint32_t value;
    std::memcpy(&value, vertical + static_cast<ptrdiff_t>(i) * 4 + 2 * word, 4);
    return static_cast<int32_t>(value);
  };
  return _mm256_setr_epi32(wordAt(at[0]), wordAt(at[1]), wordAt(at[2]), wordAt(at[3]), wordAt(at[4]),
                           wordAt(at[5]), wordAt(at[6]), wordAt(at[7]));
}

// The weighed sums w0·v0 + w1·v1 of the low (high) 16-bit halves of the
// words at i0 and i1: the pair moved into the signed range and weighed in
// one multiply-add, then moved back (256 × 32768), as the scalar loop sums.
__attribute__((target("avx2"))) inline __m256i weighedHalves(__m256i at0, __m256i at1, __m256i weights, bool high) {
  const __m256i low = _mm256_set1_epi32(0xFFFF);
  const __m256i pairs = high ? _mm256_or_si256(_mm256_srli_epi32(at0, 16), _mm256_andnot_si256(low, at1))
                             : _mm256_or_si256(_mm256_and_si256(at0, low), _mm256_slli_epi32(at1, 16));
  const __m256i biased = _mm256_xor_si256(pairs, _mm256_set1_epi16(INT16_MIN));
  return _mm256_add_epi32(_mm256_madd_epi16(biased, weights), _mm256_set1_epi32(256 * 32768));
}

// sampleByte for eight sums: rounded, and half-way sums k·65536 + 32768
// taken as k or k + 1 by bit k of `roundsUp` (eight words of 32 bits), the
// half-way table's choice.
__attribute__((target("avx2"))) inline __m256i sampleBytes(__m256i sums, __m256i roundsUp) {
  const __m256i rounded = _mm256_srli_epi32(_mm256_add_epi32(sums, _mm256_set1_epi32(0x8000)), 16);
  const __m256i halfWays =
      _mm256_cmpeq_epi32(_mm256_and_si256(sums, _mm256_set1_epi32(0xFFFF)), _mm256_set1_epi32(0x8000));
  const __m256i below = _mm256_srli_epi32(sums, 16);
  const __m256i word = _mm256_permutevar8x32_epi32(roundsUp, _mm256_srli_epi32(below, 5));
  const __m256i up = _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_and_si256(below, _mm256_set1_epi32(31))),
                                      _mm256_set1_epi32(1));
  return _mm256_blendv_epi8(rounded, _mm256_add_epi32(below, up), halfWays);
}

// Word `word` of texels [base, base + 8), in order: two loads, the words
// picked and put in order.
__attribute__((target("avx2"))) inline __m256i windowWords(const uint16_t* vertical, int32_t base, int word) {
  const __m256 low = _mm256_castsi256_ps(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(vertical + static_cast<ptrdiff_t>(base) * 4)));
  const __m256 high = _mm256_castsi256_ps(
      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(vertical + static_cast<ptrdiff_t>(base + 4) * 4)));
  const __m256 picked = word == 0 ? _mm256_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0))
                                  : _mm256_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
  return _mm256_permute4x64_epi64(_mm256_castps_si256(picked), _MM_SHUFFLE(3, 1, 2, 0));
}

// Word `word` of the texels at i0 and at i1. Where the eight i0 lie within
// eight texels of the first and the i1 within eight of the first plus one
// (as at 1:1 and when enlarged), two windows and a permute each; answers
// whether they did.
__attribute__((target("avx2"))) inline bool tapWords(const uint16_t* vertical, __m256i i0, __m256i i1, int word,
                                                     __m256i& at0, __m256i& at1) {
  const int32_t base = _mm256_cvtsi256_si32(i0);
  const __m256i d0 = _mm256_sub_epi32(i0, _mm256_set1_epi32(base));
  const __m256i d1 = _mm256_sub_epi32(i1, _mm256_set1_epi32(base + 1));
  if (_mm256_testz_si256(_mm256_or_si256(d0, d1), _mm256_set1_epi32(~7))) {
    at0 = _mm256_permutevar8x32_epi32(windowWords(vertical, base, word), d0);
    at1 = _mm256_permutevar8x32_epi32(windowWords(vertical, base + 1, word), d1);
    return true;
  }
  at0 = gatherWords(vertical, i0, word);
  at1 = gatherWords(vertical, i1, word);
  return false;
}

__attribute__((target("avx2"))) inline __m256i loadLanes(const int32_t* lanes, int64_t x) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + x));
}

// (256 − f, f) as a 16-bit pair.
__attribute__((target("avx2"))) inline __m256i tapWeights(__m256i f) {
  return _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), f), _mm256_slli_epi32(f, 16));
}

// (sum + 128) >> 8 held to 0 … 255.
__attribute__((target("avx2"))) inline __m256i channelByte(__m256i sum) {
  const __m256i shifted = _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(128)), 8);
  return _mm256_min_epi32(_mm256_max_epi32(shifted, _mm256_setzero_si256()), _mm256_set1_epi32(255));
}

// Eight pixels' luma, Cb and Cr bytes (32-bit lanes) as opaque words in the
// target's order, by ycc's fixed point: its products fit 16-bit pairs, so
// one multiply-add forms each sum of two.
__attribute__((target("avx2"))) inline __m256i yccWords(__m256i y, __m256i cb, __m256i cr, bool targetIsRGBA) {
  const __m256i lowHalf = _mm256_set1_epi32(0xFFFF);
  const __m256i redWeights = _mm256_set1_epi32(298 | 409 << 16);         // (c, e)
  const __m256i blueWeights = _mm256_set1_epi32(298 | 516 << 16);        // (c, d)
  const __m256i greenWeights = _mm256_set1_epi32(298 | (0xFFFF & -100) << 16);  // (c, d)
  const __m256i greenCrWeight = _mm256_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(-208) << 16));  // (c, e)
  const __m256i c = _mm256_sub_epi32(y, _mm256_set1_epi32(16));
  const __m256i d = _mm256_sub_epi32(cb, _mm256_set1_epi32(128));
  const __m256i e = _mm256_sub_epi32(cr, _mm256_set1_epi32(128));
  const __m256i ce = _mm256_or_si256(_mm256_and_si256(c, lowHalf), _mm256_slli_epi32(e, 16));
  const __m256i cd = _mm256_or_si256(_mm256_and_si256(c, lowHalf), _mm256_slli_epi32(d, 16));
  const __m256i red = channelByte(_mm256_madd_epi16(ce, redWeights));
  const __m256i green =
      channelByte(_mm256_add_epi32(_mm256_madd_epi16(cd, greenWeights), _mm256_madd_epi16(ce, greenCrWeight)));
  const __m256i blue = channelByte(_mm256_madd_epi16(cd, blueWeights));
  const __m256i first = targetIsRGBA ? red : blue, third = targetIsRGBA ? blue : red;
  return _mm256_or_si256(_mm256_or_si256(first, _mm256_slli_epi32(green, 8)),
                         _mm256_or_si256(_mm256_slli_epi32(third, 16),
                                         _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u))));
}

// Pixels [x, x + 8·n) of the row as opaque words in the target's order;
// answers the first column not drawn. The arithmetic is the scalar loop's:
// the same integer sums, bytes and fixed-point conversion (whose products
// fit 16-bit pairs, so one multiply-add forms each sum of two).
__attribute__((target("avx2"))) int64_t videoWordsAvx2(const VideoVectorRow& r, int64_t x, int64_t x1,
                                                        uint8_t* out) {
  const __m256i roundsUp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r.halfWayRoundsUp));
  for (; x + 8 <= x1; x += 8, out += 32) {
    const __m256i aI0 = loadLanes(r.aI0, x), aI1 = loadLanes(r.aI1, x), aWeights = tapWeights(loadLanes(r.aF, x));
    __m256i a0, a1;
    const bool aWindow = tapWords(r.aVertical, aI0, aI1, 0, a0, a1);
    __m256i luma, cb, cr;
    if (r.packed) {
      luma = weighedHalves(a0, a1, aWeights, true);
      cr = weighedHalves(a0, a1, aWeights, false);
      __m256i c0, c1;
      if (aWindow) {
        const int32_t base = r.aI0[x];
        c0 = _mm256_permutevar8x32_epi32(windowWords(r.aVertical, base, 1), _mm256_sub_epi32(aI0, _mm256_set1_epi32(base)));
        c1 = _mm256_permutevar8x32_epi32(windowWords(r.aVertical, base + 1, 1),
                                         _mm256_sub_epi32(aI1, _mm256_set1_epi32(base + 1)));
      } else {
        c0 = gatherWords(r.aVertical, aI0, 1), c1 = gatherWords(r.aVertical, aI1, 1);
      }
      cb = weighedHalves(c0, c1, aWeights, false);
    } else {
      const __m256i bWeights = tapWeights(loadLanes(r.bF, x));
      __m256i b0, b1;
      tapWords(r.bVertical, loadLanes(r.bI0, x), loadLanes(r.bI1, x), 0, b0, b1);
      luma = weighedHalves(a0, a1, aWeights, false);
      cb = weighedHalves(b0, b1, bWeights, false);
      cr = weighedHalves(b0, b1, bWeights, true);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                        yccWords(sampleBytes(luma, roundsUp), sampleBytes(cb, roundsUp), sampleBytes(cr, roundsUp),
                                 r.targetIsRGBA));
  }
  return x;
}

// --- Sixteen pixels at a time, in 16-bit lanes

// How far ahead of the words being written the row loops ask for the target's
// lines. A picture's worth of target goes out to memory, and its lines,
// asked for only as each store reaches them, would keep the loop waiting on
// every one; asked for this far ahead they arrive while it computes.
constexpr ptrdiff_t kTargetAhead = 4096;

// Asked for to be written, where the instruction set can say so (PREFETCHW):
// the lines then come owned, and the stores take them without asking again.
inline void prefetchTarget(const uint8_t* out) {
  // As an address only: past a row's end it may lie outside the target, which
  // a prefetch may name.
  __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(out) + kTargetAhead), 1);
}

// Whether the half-way table's choice is k + 1 for every half-way sum a
// read can form (k < 255; the largest sum is 255 · 65536), as it is where
// float rounding lands each on or above k + ½: then a sample byte is
// plain rounding of its sum.
bool halfWayAlwaysRoundsUp() {
  static const bool always = [] {
    const SMHalfWayBytes& halfWay = smHalfWayBytes();
    for (uint32_t k = 0; k < 255; ++k)
      if (halfWay.video[k] != k + 1) return false;
    return true;
  }();
  return always;
}

// Sixteen or thirty-two 16-bit lanes: the 1:1 loops' arithmetic is written
// once for a 256-bit register and a 512-bit one, and compiled for the
// instruction set of the step that inlines it.
typedef int16_t Words16 __attribute__((vector_size(32)));
typedef int16_t Words32 __attribute__((vector_size(64)));

// The factors of yccChannels, made once per row: hidden from the compiler,
// which would otherwise spell each product out in shifts and adds, and
// outside the loops, which would otherwise copy them afresh at every step.
// by3 weighs the bi-planar rows' chroma: one multiply for two adds. chroma
// makes green's and blue's chroma products (see chromaProducts): in 16-bit
// lanes the factors 25, 52 and 129; in the 512-bit steps the byte pairs'
// weights for green (25, 52) and blue (129, 0), and the permute that pairs
// the bytes.
template <class W>
struct YccFactorsOf {
  W by42 = W{} + 42, by153 = W{} + 153, by3 = W{} + 3;
  W chroma[3] = {W{} + 25, W{} + 52, W{} + 129};

  // Hidden by each width's own instruction set.
  YccFactorsOf();
};

template <>
__attribute__((target("avx2"), always_inline)) inline YccFactorsOf<Words16>::YccFactorsOf() {
  __asm__("" : "+x"(by42), "+x"(by153), "+x"(by3), "+x"(chroma[0]), "+x"(chroma[1]), "+x"(chroma[2]));
}

template <>
__attribute__((target("avx512f"), always_inline)) inline YccFactorsOf<Words32>::YccFactorsOf() {
  chroma[0] = Words32{} + (25 | 52 << 8);
  chroma[1] = Words32{} + 129;
  // Lane n: the high bytes of lane n of D's sums, then of E's (64 on).
  for (int lane = 0; lane < 32; ++lane)
    chroma[2][lane] = static_cast<int16_t>((2 * lane + 1) | (64 + 2 * lane + 1) << 8);
  __asm__("" : "+v"(by42), "+v"(by153), "+v"(by3), "+v"(chroma[0]), "+v"(chroma[1]), "+v"(chroma[2]));
}

using YccFactors = YccFactorsOf<Words16>;

// Green's chroma 25·D + 52·E and blue's 129·D in yccChannels, from D and E
// (Cb − 128, Cr − 128) as 16-bit lanes.
template <class W>
__attribute__((always_inline)) inline void chromaProducts(const W& d, const W& e, const YccFactorsOf<W>& f, W& green,
                                                          W& blue) {
  green = d * f.chroma[0] + e * f.chroma[1];
  blue = d * f.chroma[2];
}

// The same by multiply-adds of byte pairs (D low, E high), from chroma sums
// whose high bytes are D and E (see halfWidthChroma): one permute pairs
// them, and each product is one multiply-add.
__attribute__((target("avx2,avx512f,avx512bw,avx512vbmi"), always_inline)) inline void chromaProductsVbmi(
    const Words32& dSums, const Words32& eSums, const YccFactorsOf<Words32>& f, Words32& green, Words32& blue) {
  const __m512i pairs = _mm512_permutex2var_epi8(__m512i(dSums), __m512i(f.chroma[2]), __m512i(eSums));
  green = Words32(_mm512_maddubs_epi16(__m512i(f.chroma[0]), pairs));
  blue = Words32(_mm512_maddubs_epi16(__m512i(f.chroma[1]), pairs));
}

// Pixels' channels by ycc's fixed point, each a 16-bit lane held to
// 0 … 255 only when packed to bytes, from luma Y, Cb − 128 and Cr − 128
// each as 16-bit lanes. Each channel's sum splits into 256 times a small
// integer and a rest that fits 16 bits (298 = 256 + 42, 409 = 256 + 153,
// −208 = −256 + 48, 516 = 512 + 4), so sum >> 8 is that integer plus
// rest >> 8, and packing with saturation holds it to 0 … 255. `green` and
// `blue` are chromaProducts' 25·D + 52·E and 129·D.
template <class W>
struct YccChannelsOf {
  W red, green, blue;
};

template <class W>
__attribute__((always_inline)) inline void yccChannels(const W& y, const W& e, const W& green, const W& blue,
                                                       const YccFactorsOf<W>& f, YccChannelsOf<W>& c) {
  // 42·C + 128, less the 16 · 256 that C = Y − 16 would take off the
  // integer: never formed, C's part of it is Y, and the shift takes the
  // 16 off exactly (every rest stays within 16 bits).
  const W k = y * f.by42 + (128 - 42 * 16 - 16 * 256);
  c.red = y + e + ((k + e * f.by153) >> 8);
  // Green's and blue's rests take chroma in multiples of 4 (−100, 48; 4),
  // so their sums >> 8 are (k >> 2 plus a quarter of the rest) >> 6,
  // and that quarter holds their integers too: −25·D + 12·E − 64·E
  // and D + 128·D, all within 16 bits.
  const W k4 = k >> 2;
  c.green = y + ((k4 - green) >> 6);
  c.blue = y + ((k4 + blue) >> 6);
}

// Sixteen pixels as opaque words in the target's order: yccChannels'
// lanes, pixels 0–7 of out in the low lane and those at out + secondLane in
// the high one.
__attribute__((target("avx2"), always_inline)) inline void yccWords16(__m256i y, __m256i d, __m256i e,
                                                                      bool targetIsRGBA, const YccFactors& f,
                                                                      uint8_t* out, ptrdiff_t secondLane) {
  YccChannelsOf<Words16> channels;
  Words16 greenChroma, blueChroma;
  chromaProducts(Words16(d), Words16(e), f, greenChroma, blueChroma);
  yccChannels(Words16(y), Words16(e), greenChroma, blueChroma, f, channels);
  const auto red = __m256i(channels.red), green = __m256i(channels.green), blue = __m256i(channels.blue);
  // Bytes: first and third channel (0–7, 0–7 | 8–15, 8–15), green and
  // alpha alike, then interleaved into words.
  const __m256i firstThird = targetIsRGBA ? _mm256_packus_epi16(red, blue) : _mm256_packus_epi16(blue, red);
  const __m256i greenAlpha = _mm256_packus_epi16(green, _mm256_set1_epi16(255));
  const __m256i firstGreen = _mm256_unpacklo_epi8(firstThird, greenAlpha);
  const __m256i thirdAlpha = _mm256_unpackhi_epi8(firstThird, greenAlpha);
  const __m256i low = _mm256_unpacklo_epi16(firstGreen, thirdAlpha);   // pixels 0–3 | 8–11
  const __m256i high = _mm256_unpackhi_epi16(firstGreen, thirdAlpha);  // pixels 4–7 | 12–15
  // Stored by halves, which takes no shuffle.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(low));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(high));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + secondLane), _mm256_extracti128_si256(low, 1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + secondLane + 16), _mm256_extracti128_si256(high, 1));
}

// quarterRows' weights of the top and bottom plane rows for a row weight:
// (4 − w, w) with w = rowWeight / 64, times 16, which puts each pixel's
// chroma in the high byte of its sum (see halfWidthChroma).
struct QuarterWeights {
  static constexpr int kScale = 16;
  int top, bottom;

  explicit QuarterWeights(uint32_t rowWeight)
      : top(kScale * (4 - static_cast<int>(rowWeight / 64))), bottom(kScale * static_cast<int>(rowWeight / 64)) {}
  // Both as the byte pair of a multiply-add (top low, bottom high).
  int16_t pair() const { return static_cast<int16_t>(top | bottom << 8); }
};

// Pairs [i, n) of quarterRows, one by one.
inline void quarterPairs(const uint8_t* row0, const uint8_t* row1, const QuarterWeights& w, int64_t i, int64_t n,
                         uint16_t* cb, uint16_t* cr) {
  for (; i < n; ++i) {
    cb[i] = static_cast<uint16_t>(w.top * row0[2 * i] + w.bottom * row1[2 * i]);
    cr[i] = static_cast<uint16_t>(w.top * row0[2 * i + 1] + w.bottom * row1[2 * i + 1]);
  }
}

// The plane rows of chroma pairs [lo, hi) weighed in quarters (see
// QuarterWeights), to cb[0 …] and cr[0 …]: a row weight that is a multiple
// of 64, as a half-height plane at 1:1 has, makes every vertical sum 64
// times the quarters, and every sum with the column weights 64 and 192
// 4096 times theirs.
__attribute__((target("avx2"))) void quarterRows(const SMVideoChroma& chroma, int64_t lo, int64_t hi, uint16_t* cb,
                                                 uint16_t* cr) {
  const QuarterWeights w(chroma.rowWeight);
  const __m256i weights = _mm256_set1_epi16(w.pair());
  // Per lane of eight pairs: the Cb bytes, then the Cr bytes.
  const __m256i split = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15,  //
                                         0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
  const uint8_t* row0 = chroma.row0 + 2 * lo;
  const uint8_t* row1 = chroma.row1 + 2 * lo;
  const int64_t n = hi - lo;
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    // Per lane, its eight pairs' Cb then their Cr: the low halves of both
    // lanes interleaved are pairs 0–15's Cb in order, the high ones their
    // Cr, with no move across lanes.
    const __m256i top = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row0 + 2 * i)), split);
    const __m256i bottom =
        _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row1 + 2 * i)), split);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cb + i),
                        _mm256_maddubs_epi16(_mm256_unpacklo_epi8(top, bottom), weights));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(cr + i),
                        _mm256_maddubs_epi16(_mm256_unpackhi_epi8(top, bottom), weights));
  }
  quarterPairs(row0, row1, w, i, n, cb, cr);
}

// quarterRows 32 pairs at a time with byte permutes (AVX-512 VBMI): each
// plane's pairs of bytes, top and bottom, taken from both rows in one.
__attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512vbmi"))) void quarterRowsVbmi(const SMVideoChroma& chroma,
                                                                                          int64_t lo, int64_t hi,
                                                                                          uint16_t* cb, uint16_t* cr) {
  const QuarterWeights w(chroma.rowWeight);
  const __m512i weights = _mm512_set1_epi16(w.pair());
  // Pair i's Cb byte (2i) from the top row and from the bottom one (64 on),
  // then its Cr bytes one further.
  alignas(64) static constexpr auto kCbPairs = [] {
    std::array<int8_t, 64> t{};
    for (int i = 0; i < 32; ++i) t[2 * i] = static_cast<int8_t>(2 * i), t[2 * i + 1] = static_cast<int8_t>(64 + 2 * i);
    return t;
  }();
  const __m512i cbPairs = _mm512_load_si512(kCbPairs.data());
  const __m512i crPairs = _mm512_add_epi8(cbPairs, _mm512_set1_epi8(1));
  const uint8_t* row0 = chroma.row0 + 2 * lo;
  const uint8_t* row1 = chroma.row1 + 2 * lo;
  const int64_t n = hi - lo;
  int64_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m512i top = _mm512_loadu_si512(row0 + 2 * i);
    const __m512i bottom = _mm512_loadu_si512(row1 + 2 * i);
    _mm512_storeu_si512(cb + i, _mm512_maddubs_epi16(_mm512_permutex2var_epi8(top, cbPairs, bottom), weights));
    _mm512_storeu_si512(cr + i, _mm512_maddubs_epi16(_mm512_permutex2var_epi8(top, crPairs, bottom), weights));
  }
  quarterPairs(row0, row1, w, i, n, cb, cr);
}

// The chroma of 2·n pixels of a 1:1 bi-planar row (n the lanes of W) with
// the half-width taps from pair j, whose quarter sums are q[0] (its
// neighbours' at −1 and +1), less 128: pixel 2m's in lane m of even, pixel
// 2m + 1's in lane m of odd. Each chroma value the sum of 192 and 64 times
// its pairs' quarters, in 4096ths, is (3·a + b) / 16 of a byte, rounded:
// here 256 times that before the rounding down, whose high byte is the
// value as a signed byte and whose shift by 8 is the value.
template <class W>
__attribute__((always_inline)) inline void halfWidthChroma(const uint16_t* q, const YccFactorsOf<W>& f, W& even,
                                                           W& odd) {
  W before, at, after;
  std::memcpy(&before, q - 1, sizeof before);
  std::memcpy(&at, q, sizeof at);
  std::memcpy(&after, q + 1, sizeof after);
  // Pixel 2m weighs pairs j − 1 + m (64) and j + m (192), pixel 2m + 1
  // pairs j + m (192) and j + 1 + m (64). The quarters come scaled (see
  // QuarterWeights), so the sums are rounded (+ 8) and moved by 128
  // (− 16 · 128) in one by that scale times those, taken off `at` as a
  // third; every sum stays within 16 bits.
  const W thrice = (at - QuarterWeights::kScale * (16 * 128 - 8) / 3) * f.by3;
  even = before + thrice;
  odd = after + thrice;
}

// Thirty-two pixels of a 1:1 bi-planar row with the half-width taps from
// pair j, whose quarter sums are cb[0] and cr[0]: the even and odd pixels'
// chroma interleaved, as the luma bytes are.
__attribute__((target("avx2"), always_inline)) inline void halfWidthPixels(const uint8_t* luma, const uint16_t* cb,
                                                                           const uint16_t* cr, bool targetIsRGBA,
                                                                           const YccFactors& f, uint8_t* out) {
  __m256i low[2], high[2];
  const uint16_t* planes[2] = {cb, cr};
  for (int p = 0; p < 2; ++p) {
    Words16 even, odd;
    halfWidthChroma(planes[p], f, even, odd);
    even >>= 8, odd >>= 8;
    low[p] = _mm256_unpacklo_epi16(__m256i(even), __m256i(odd));   // pixels 0–7 | 16–23
    high[p] = _mm256_unpackhi_epi16(__m256i(even), __m256i(odd));  // pixels 8–15 | 24–31
  }
  // Luma bytes in the same lanes.
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
  const __m256i zero = _mm256_setzero_si256();
  yccWords16(_mm256_unpacklo_epi8(bytes, zero), low[0], low[1], targetIsRGBA, f, out, 64);
  yccWords16(_mm256_unpackhi_epi8(bytes, zero), high[0], high[1], targetIsRGBA, f, out + 32, 64);
}

// Where packing a channel's 16-bit lanes of 64 pixels, the even pixels'
// lanes with the odd ones', puts pixel n's byte: 128-bit lane n / 16 holds
// pixels n … n + 15, the even ones' eight bytes before the odd ones'.
constexpr int8_t packedByte(int n) { return static_cast<int8_t>(16 * (n / 16) + 8 * (n % 2) + n % 16 / 2); }

// The byte permutes that put such packed channels in place: for each half
// of the 64 pixels the first and third channels' bytes side by side (index
// 64 on picks the second register), then for each sixteen pixels their
// words from those pairs and the green bytes, alpha taken from the index
// itself (−1, 255).
struct VbmiPermuteTables {
  int8_t firstThird[2][64];
  int8_t words[4][64];
};

constexpr VbmiPermuteTables makeVbmiPermuteTables() {
  VbmiPermuteTables t{};
  for (int h = 0; h < 2; ++h) {
    for (int j = 0; j < 32; ++j) {
      t.firstThird[h][2 * j] = packedByte(32 * h + j);
      t.firstThird[h][2 * j + 1] = static_cast<int8_t>(64 + packedByte(32 * h + j));
    }
  }
  for (int b = 0; b < 4; ++b) {
    for (int i = 0; i < 16; ++i) {
      t.words[b][4 * i] = static_cast<int8_t>(32 * (b % 2) + 2 * i);
      t.words[b][4 * i + 1] = static_cast<int8_t>(64 + packedByte(16 * b + i));
      t.words[b][4 * i + 2] = static_cast<int8_t>(32 * (b % 2) + 2 * i + 1);
      t.words[b][4 * i + 3] = -1;
    }
  }
  return t;
}

alignas(64) constexpr VbmiPermuteTables kVbmiPermuteTables = makeVbmiPermuteTables();

// The permutes in registers, loaded once per row.
struct VbmiPermutes {
  __m512i firstThird[2], words[4];

  __attribute__((target("avx512f"), always_inline)) VbmiPermutes() {
    for (int h = 0; h < 2; ++h) firstThird[h] = _mm512_load_si512(kVbmiPermuteTables.firstThird[h]);
    for (int b = 0; b < 4; ++b) words[b] = _mm512_load_si512(kVbmiPermuteTables.words[b]);
  }
};

// 64 pixels of a 1:1 bi-planar row with the half-width taps from pair j,
// whose quarter sums are cb[0] and cr[0], in 512-bit registers (AVX-512
// VBMI): the even and odd pixels converted apart, as the chroma comes and
// as the luma bytes' words hold them, and every byte put in place by the
// byte permutes at the end, each sixteen pixels one whole store. The
// registers take no more lanes a cycle than 256-bit ones, but half the
// instructions.
template <bool kRGBA, bool kStream = false>
__attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512vbmi"), always_inline)) inline void halfWidthPixelsVbmi(
    const uint8_t* luma, const uint16_t* cb, const uint16_t* cr, const YccFactorsOf<Words32>& f, const VbmiPermutes& p,
    uint8_t* out) {
  Words32 evenCb, oddCb, evenCr, oddCr;
  halfWidthChroma(cb, f, evenCb, oddCb);
  halfWidthChroma(cr, f, evenCr, oddCr);
  const __m512i bytes = _mm512_loadu_si512(luma);
  Words32 greenChroma, blueChroma;
  YccChannelsOf<Words32> even, odd;
  chromaProductsVbmi(evenCb, evenCr, f, greenChroma, blueChroma);
  yccChannels(Words32(_mm512_and_si512(bytes, _mm512_set1_epi16(0xFF))), evenCr >> 8, greenChroma, blueChroma, f,
              even);
  chromaProductsVbmi(oddCb, oddCr, f, greenChroma, blueChroma);
  yccChannels(Words32(_mm512_srli_epi16(bytes, 8)), oddCr >> 8, greenChroma, blueChroma, f, odd);
  const __m512i red = _mm512_packus_epi16(__m512i(even.red), __m512i(odd.red));
  const __m512i green = _mm512_packus_epi16(__m512i(even.green), __m512i(odd.green));
  const __m512i blue = _mm512_packus_epi16(__m512i(even.blue), __m512i(odd.blue));
  const __m512i first = kRGBA ? red : blue, third = kRGBA ? blue : red;
  for (int h = 0; h < 2; ++h) {
    const __m512i firstThird = _mm512_permutex2var_epi8(first, p.firstThird[h], third);
    for (int b = 2 * h; b < 2 * h + 2; ++b) {
      const __m512i words = _mm512_mask2_permutex2var_epi8(firstThird, p.words[b], 0x7777777777777777u, green);
      if constexpr (kStream)
        _mm512_stream_si512(reinterpret_cast<__m512i*>(out + 64 * b), words);
      else
        _mm512_storeu_si512(out + 64 * b, words);
    }
  }
}

// Sixteen pixels of a 1:1 packed row from an even texel: the eight pairs
// (Cb Y0 Cr Y1) at `pairs`.
__attribute__((target("avx2"), always_inline)) inline void packedPixels16(const uint8_t* pairs, bool targetIsRGBA,
                                                                          const YccFactors& f, uint8_t* out) {
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pairs));
  // Each 16-bit word is a pixel's (chroma, luma) bytes: Cb for even
  // pixels, Cr for odd ones.
  const __m256i pairCb = _mm256_setr_epi8(0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1,  //
                                          0, -1, 0, -1, 4, -1, 4, -1, 8, -1, 8, -1, 12, -1, 12, -1);
  const __m256i pairCr = _mm256_setr_epi8(2, -1, 2, -1, 6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1,  //
                                          2, -1, 2, -1, 6, -1, 6, -1, 10, -1, 10, -1, 14, -1, 14, -1);
  const __m256i centre = _mm256_set1_epi16(128);
  yccWords16(_mm256_srli_epi16(bytes, 8), _mm256_sub_epi16(_mm256_shuffle_epi8(bytes, pairCb), centre),
             _mm256_sub_epi16(_mm256_shuffle_epi8(bytes, pairCr), centre), targetIsRGBA, f, out, 32);
}

// The vertical sums of chroma pairs [i, i + 8) of a 1:1 row: both plane
// rows widened and weighed, each pair as one word (Cb sum low, Cr high), the
// layout of the chroma plane's vertical sums.
__attribute__((target("avx2"))) inline __m256i chromaWindow(const SMVideoChroma& chroma, int32_t i) {
  const __m256i top = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma.row0 + 2 * i)));
  const __m256i bottom =
      _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chroma.row1 + 2 * i)));
  const auto w1 = static_cast<int16_t>(chroma.rowWeight), w0 = static_cast<int16_t>(256 - chroma.rowWeight);
  return _mm256_add_epi16(_mm256_mullo_epi16(top, _mm256_set1_epi16(w0)),
                          _mm256_mullo_epi16(bottom, _mm256_set1_epi16(w1)));
}

// Pixels [k, end) of a 1:1 bi-planar row, eight at a time where a step's
// chroma taps lie within the eight pairs from the first (i0) and from the
// first plus one (i1), as they do for a half-width plane away from its
// edges, else (and the last fewer than eight) one by one.
__attribute__((target("avx2"))) void biPlanarEights(const uint8_t* luma, const SMVideoChroma& chroma, int64_t k,
                                                    int64_t end, bool targetIsRGBA, uint8_t* out) {
  const __m256i roundsUp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(smHalfWayBytes().videoRoundsUp));
  for (; k + 8 <= end; k += 8) {
    const __m256i i0 = loadLanes(chroma.i0s, k), i1 = loadLanes(chroma.i1s, k);
    const int32_t base = _mm256_cvtsi256_si32(i0);
    const __m256i d0 = _mm256_sub_epi32(i0, _mm256_set1_epi32(base));
    const __m256i d1 = _mm256_sub_epi32(i1, _mm256_set1_epi32(base + 1));
    // The windows read pairs [base, base + 9), which must lie in the plane.
    if (base < 0 || base + 9 > chroma.width ||
        !_mm256_testz_si256(_mm256_or_si256(d0, d1), _mm256_set1_epi32(~7))) {
      biPlanarPixels(luma, chroma, k, k + 8, targetIsRGBA, out);
      continue;
    }
    const __m256i at0 = _mm256_permutevar8x32_epi32(chromaWindow(chroma, base), d0);
    const __m256i at1 = _mm256_permutevar8x32_epi32(chromaWindow(chroma, base + 1), d1);
    const __m256i weights = tapWeights(loadLanes(chroma.fs, k));
    const __m256i cb = weighedHalves(at0, at1, weights, false), cr = weighedHalves(at0, at1, weights, true);
    const __m256i y = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(luma + k)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k),
                        yccWords(y, sampleBytes(cb, roundsUp), sampleBytes(cr, roundsUp), targetIsRGBA));
  }
  biPlanarPixels(luma, chroma, k, end, targetIsRGBA, out);
}

// Pixels [begin, last + 32) of a 1:1 bi-planar row's half-width run, 32 at
// a time from begin, whose quarter sums are cb[0] and cr[0]; the last step,
// from last, may overlap the one before, writing the same bytes again. The
// target's order a template argument: no choice made at every step.
template <bool kRGBA>
__attribute__((target("avx2"))) void halfWidthSteps(const uint8_t* luma, const uint16_t* cb, const uint16_t* cr,
                                                    int64_t begin, int64_t last, uint8_t* out) {
  const YccFactors factors;
  const uint16_t* cbAt = cb;
  const uint16_t* crAt = cr;
  for (int64_t k = begin; k < last; k += 32, cbAt += 16, crAt += 16) {
    // A step writes two lines.
    prefetchTarget(out + 4 * k);
    prefetchTarget(out + 4 * k + 64);
    halfWidthPixels(luma + k, cbAt, crAt, kRGBA, factors, out + 4 * k);
  }
  const int64_t lastPair = (last - begin) / 2;
  halfWidthPixels(luma + last, cb + lastPair, cr + lastPair, kRGBA, factors, out + 4 * last);
}

// The whole steps of 64 from begin that end before last + 32 does, their
// lines streamed past the caches (out + 4 · begin on a 64-byte boundary) or
// asked for ahead of their stores.
template <bool kRGBA, bool kStream>
__attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512vbmi,prfchw"), always_inline)) inline void wholeStepsVbmi(
    const uint8_t* luma, const uint16_t* cb, const uint16_t* cr, int64_t begin, int64_t last,
    const YccFactorsOf<Words32>& f, const VbmiPermutes& p, uint8_t* out) {
  for (int64_t k = begin; k < last - 32; k += 64, cb += 32, cr += 32) {
    if constexpr (!kStream)
      for (int line = 0; line < 4; ++line) prefetchTarget(out + 4 * k + 64 * line);
    halfWidthPixelsVbmi<kRGBA, kStream>(luma + k, cb, cr, f, p, out + 4 * k);
  }
}

// The same steps 64 at a time with byte permutes, the last from last − 32;
// a run too short for one takes the AVX2 steps. With `stream`, where the
// run's first pixel lies on a 64-byte boundary, the whole steps' lines go
// past the caches (see smVideoRowBiPlanar) and are not prefetched.
template <bool kRGBA>
__attribute__((target("avx2,avx512f,avx512vl,avx512bw,avx512vbmi,prfchw"))) void halfWidthStepsVbmi(
    const uint8_t* luma, const uint16_t* cb, const uint16_t* cr, int64_t begin, int64_t last, uint8_t* out,
    bool stream) {
  if (last - begin < 32) return halfWidthSteps<kRGBA>(luma, cb, cr, begin, last, out);
  const YccFactorsOf<Words32> factors;
  const VbmiPermutes permutes;
  if (stream && reinterpret_cast<uintptr_t>(out + 4 * begin) % 64 == 0)
    wholeStepsVbmi<kRGBA, true>(luma, cb, cr, begin, last, factors, permutes, out);
  else
    wholeStepsVbmi<kRGBA, false>(luma, cb, cr, begin, last, factors, permutes, out);
  const int64_t lastPair = (last - 32 - begin) / 2;
  halfWidthPixelsVbmi<kRGBA>(luma + last - 32, cb + lastPair, cr + lastPair, factors, permutes, out + 4 * (last - 32));
}

// Pixels [0, count) of a 1:1 bi-planar row: the half-width run 32 (with
// vbmi, 64) at a time, its chroma weighed in quarters, where the row weight
// allows them (the pairs it reads lie in the plane whatever the taps say);
// the rest eight at a time or one by one.
__attribute__((target("avx2"))) void biPlanarAvx2(const uint8_t* luma, const SMVideoChroma& chroma, int64_t count,
                                                  bool targetIsRGBA, bool vbmi, bool stream, uint8_t* out) {
  const int64_t begin = std::clamp<int64_t>(chroma.halfWidthBegin, 0, count);
  const int64_t end = std::clamp<int64_t>(chroma.halfWidthEnd, begin, count);
  // The run's pixel n reads pairs j − 1 … j + ⌊n/2⌋ + 1; one past either
  // edge of the plane reads the edge pair again.
  const int64_t j = end - begin >= 32 ? chroma.i1s[begin] : 0;
  const int64_t lo = j - 1, hi = j + (end - begin) / 2 + 1;
  if (end - begin < 32 || chroma.rowWeight % 64 != 0 || !halfWayAlwaysRoundsUp() || lo < -1 || hi > chroma.width + 1) {
    biPlanarEights(luma, chroma, 0, count, targetIsRGBA, out);
    return;
  }
  thread_local std::vector<uint16_t> quarters;
  const int64_t n = hi - lo;
  const int64_t inLo = std::max<int64_t>(lo, 0), inHi = std::min(hi, chroma.width);
  // Each plane's sums stored from a 64-byte boundary on: the pass's wide
  // stores, and the loops' middle loads, then never cross a cache line.
  constexpr int64_t kLineWords = 32;
  const int64_t planeWords = (n + kLineWords - 1) / kLineWords * kLineWords + kLineWords;
  quarters.resize(static_cast<size_t>(2 * planeWords + 2 * kLineWords));
  const auto misaligned = static_cast<int64_t>(reinterpret_cast<uintptr_t>(quarters.data()) % 64 / 2);
  uint16_t* const cb =
      quarters.data() + (kLineWords - misaligned) % kLineWords + (kLineWords - (inLo - lo)) % kLineWords;
  uint16_t* const cr = cb + planeWords;
  (vbmi ? quarterRowsVbmi : quarterRows)(chroma, inLo, inHi, cb + (inLo - lo), cr + (inLo - lo));
  if (lo < 0) cb[0] = cb[1], cr[0] = cr[1];
  if (hi > chroma.width) cb[n - 1] = cb[n - 2], cr[n - 1] = cr[n - 2];
  biPlanarEights(luma, chroma, 0, begin, targetIsRGBA, out);
  // Steps of 32 from an even pixel of the run.
  const int64_t last = begin + ((end - 32 - begin) & ~int64_t{1});
  if (vbmi)
    (targetIsRGBA ? halfWidthStepsVbmi<true> : halfWidthStepsVbmi<false>)(luma, cb + (j - lo), cr + (j - lo), begin,
                                                                          last, out, stream);
  else
    (targetIsRGBA ? halfWidthSteps<true> : halfWidthSteps<false>)(luma, cb + (j - lo), cr + (j - lo), begin, last, out);
  biPlanarEights(luma, chroma, last + 32, count, targetIsRGBA, out);
}

// `steps` times sixteen pixels of a 1:1 packed row from an even texel, whose
// pair is at `pairs`; the target's order a template argument.
template <bool kRGBA>
__attribute__((target("avx2"))) void packedSteps(const uint8_t* pairs, int64_t steps, const YccFactors& factors,
                                                 uint8_t* out) {
  for (int64_t step = 0; step < steps; ++step, pairs += 32, out += 64) {
    prefetchTarget(out);
    packedPixels16(pairs, kRGBA, factors, out);
  }
}

// Pixels [0, k) of a 1:1 packed row from texel `first`, sixteen (then
// eight) at a time while the eight pairs from a step's first pixel lie in
// the row; answers k, the first not drawn.
__attribute__((target("avx2"))) int64_t packedAvx2(const uint8_t* row, int64_t pairs, int64_t first, int64_t count,
                                                    bool targetIsRGBA, uint8_t* out) {
  int64_t k = 0;
  const YccFactors factors;
  // Sixteen at a time from an even texel.
  if (first % 2 != 0 && count > 16) {
    packedPixels(row, first, 0, 1, targetIsRGBA, out);
    k = 1;
  }
  if ((first + k) % 2 == 0) {
    // The steps whose eight pairs lie in the row.
    const int64_t steps = std::max<int64_t>(0, std::min((count - k) / 16, (pairs - (first + k) / 2) / 8));
    if (targetIsRGBA)
      packedSteps<true>(row + 2 * (first + k), steps, factors, out + 4 * k);
    else
      packedSteps<false>(row + 2 * (first + k), steps, factors, out + 4 * k);
    k += 16 * steps;
  }
  // The last sixteen from an even texel, over pixels drawn already with
  // the same bytes.
  if (k > 0 && k < count) {
    const int64_t at = count - 16 - (first + count) % 2;
    if (at >= 0 && (first + at) / 2 + 8 <= pairs) {
      packedPixels16(row + 2 * (first + at), targetIsRGBA, factors, out + 4 * at);
      k = at + 16;
    }
  }
  const int64_t odd = (first + k) % 2;
  // Pixel k reads pair (odd + k) / 2 of the window, its luma the byte at
  // 1 or 3 of that pair's word.
  const __m256i pairOf = odd ? _mm256_setr_epi32(0, 1, 1, 2, 2, 3, 3, 4) : _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
  const __m256i lumaShift =
      odd ? _mm256_setr_epi32(24, 8, 24, 8, 24, 8, 24, 8) : _mm256_setr_epi32(8, 24, 8, 24, 8, 24, 8, 24);
  const __m256i byteMask = _mm256_set1_epi32(0xFF);
  for (; k + 8 <= count; k += 8) {
    const int64_t pair = (first + k) / 2;
    if (pair + 8 > pairs) break;
    const __m256i words = _mm256_permutevar8x32_epi32(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * pair)), pairOf);
    const __m256i y = _mm256_and_si256(_mm256_srlv_epi32(words, lumaShift), byteMask);
    const __m256i cb = _mm256_and_si256(words, byteMask);
    const __m256i cr = _mm256_and_si256(_mm256_srli_epi32(words, 16), byteMask);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k), yccWords(y, cb, cr, targetIsRGBA));
  }
  return k;
}
#endif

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
  FastTriangle(const SMRasterPrimitive& p, Scratch& scratch) : m_p(p), m_d(*p.draw), m_scratch(scratch) {
    m_store = storeModeOf(m_d.blend);
    m_targetIsRGBA = m_d.target.colorFormat == kRGBA;
    const SMFastShading shading = m_d.fast.shading;
    // With α = 1 the three functions answer the texel's own values, which
    // become its bytes again (or, filtered, the rounded sums).
    m_bytesAsTheyAre = m_d.fast.alpha == 1.0f && shading != SMFastShading::Straight;
    m_opaque = shading == SMFastShading::Opaque ? 0xFF000000u : 0;
    // A filtered row of a picture drawn larger reads fewer texels than it
    // writes pixels, and the hardware's own prefetching keeps up with its
    // stores; one drawn smaller spends longer reading and weighing, while
    // its target lines, asked for early, arrive.
    const MTLTexture* picture = m_d.textures.slot[0].texture;
    m_prefetchFiltered = picture && std::abs(p.varyings[0].a) * static_cast<double>(picture->width()) > 1;
    m_streamRows = m_d.target.colorBytesPerRow * m_d.target.height >= smStreamedTargetBytes();
  }

  // Pixels [x0, x1) of row y, which the triangle covers.
  void row(int64_t y, int64_t x0, int64_t x1) {
    m_pixels += x1 - x0;
    switch (m_d.fast.shading) {
      case SMFastShading::Opaque:
      case SMFastShading::Straight:
      case SMFastShading::Premultiplied:
      case SMFastShading::AlphaOnly:
        if (m_d.textures.slot[0].texture->pixelFormat() == kBGRA)
          texturedRow(m_bgra, y, x0, x1);
        else
          texturedRow(m_rgba, y, x0, x1);
        return;
      case SMFastShading::Packed: return videoRow<kPacked, void>(y, x0, x1);
      case SMFastShading::BiPlanar: return videoRow<kR8, void>(y, x0, x1);
      case SMFastShading::PackedMasked: return maskedRow<kPacked>(y, x0, x1);
      case SMFastShading::BiPlanarMasked: return maskedRow<kR8>(y, x0, x1);
      case SMFastShading::None: return;
    }
  }

  int64_t pixels() const { return m_pixels; }

 private:
  static constexpr int64_t kPrefetchRows = 4;


  // Rows of a tile lie a drawable row apart, each on a page of its own,
  // where the hardware's prefetching starts late: the target lines of a
  // later row are asked for now.
  void prefetchTarget(int64_t y, int64_t x0, int64_t x1) const {
    if (y + kPrefetchRows >= m_p.rowEnd) return;
    const uint8_t* ahead = pixelAt(y + kPrefetchRows, x0);
    for (int64_t offset = 0; offset < (x1 - x0) * 4; offset += 64) __builtin_prefetch(ahead + offset, 1);
  }

  uint8_t* pixelAt(int64_t y, int64_t x) const {
    return m_d.target.color + y * m_d.target.colorBytesPerRow + x * 4;
  }

  // Each reader takes its columns at the triangle's first row.
  template <MTLPixelFormat kFormat>
  void begin(SlotReader<kFormat>& reader, int slot, int uVarying) {
    if (!reader.started())
      reader.begin(m_p, m_d.textures.slot[slot], uVarying, m_scratch.columns[slot], m_scratch.vertical[slot],
                   m_scratch.lanes[slot], m_scratch.filtered[slot], m_scratch.weighers[slot],
                   m_d.fast.columns[slot].get());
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
  void texturedRow(SlotReader<kFormat>& reader, int64_t y, int64_t x0, int64_t x1) {
    begin(reader, 0, 0);
    const uint32_t opaque = m_opaque;
    const bool swap = (kFormat == kRGBA) != m_targetIsRGBA;
    uint8_t* out = pixelAt(y, x0);
    if (reader.linear() && m_bytesAsTheyAre && (m_store == StoreMode::Write || (m_store == StoreMode::Over && opaque))) {
      // Opaque words replace the target's: the row's sums from texel rows
      // weighed along the row once while later rows read them too, else
      // straight from the texel rows.
      reader.locate(y);
      if (reader.sharesRows()) {
        const bool stream = m_streamRows && smStreamsBlendedRow(out);
        if (m_prefetchFiltered && !stream) prefetchTarget(y, x0, x1);
        reader.linearWords(x0, x1, opaque, swap, out, stream);
      } else {
        if (m_prefetchFiltered) prefetchTarget(y, x0, x1);
        smLinearRow(reader.linearRow(x0), x1 - x0, opaque, swap, out);
      }
      return;
    }
    reader.row(y, x0, x1);
    if (!reader.linear() && m_bytesAsTheyAre) {
      const uint8_t* row = reader.nearestRow();
      if (!swap && (m_store == StoreMode::Write || (m_store == StoreMode::Over && opaque))) {
        // Streamed lines are never read: asked for early, they would be.
        if (!m_streamRows) prefetchTarget(y, x0, x1);
        return copyRow(reader, row, out, x0, x1, opaque);
      }
      for (int64_t x = x0; x < x1; ++x, out += 4) {
        uint32_t word;
        std::memcpy(&word, row + 4 * reader.tap(x).i0, 4);
        word |= opaque;
        storePixel(m_store, m_d.blend, out, swap ? swapRedBlue(word) : word);
      }
      return;
    }
    const SMHalfWayBytes& halfWay = smHalfWayBytes();
    const auto samples = reader.current();
    const auto pixel = [&](int64_t x, uint8_t* at) {
      uint32_t s[4];
      samples.sums(x, s);
      uint32_t word;
      if (m_bytesAsTheyAre) {
        word = packBytes(smWrittenByte(s[0], halfWay), smWrittenByte(s[1], halfWay), smWrittenByte(s[2], halfWay),
                         smWrittenByte(s[3], halfWay)) |
               opaque;
      } else {
        const float values[4] = {smLinearSumValue(s[0]), smLinearSumValue(s[1]), smLinearSumValue(s[2]),
                                 smLinearSumValue(s[3])};
        word = texturedFromValues(values);
      }
      storePixel(m_store, m_d.blend, at, swap ? swapRedBlue(word) : word);
    };
#if defined(__SSE2__)
    if (m_bytesAsTheyAre && reader.linear()) {
      const __m128i low16 = _mm_set1_epi32(0xFFFF), halfWayPoint = _mm_set1_epi32(0x8000);
      for (int64_t x = x0; x < x1; ++x, out += 4) {
        const __m128i sums = samples.linearSums(x);
        const __m128i rounded = _mm_srli_epi32(_mm_add_epi32(sums, halfWayPoint), 16);
        const __m128i halfWays = _mm_cmpeq_epi32(_mm_and_si128(sums, low16), halfWayPoint);
        const __m128i wordLanes = _mm_packus_epi16(_mm_packs_epi32(rounded, rounded), rounded);
        uint32_t word = static_cast<uint32_t>(_mm_cvtsi128_si32(wordLanes)) | opaque;
        if (_mm_movemask_ps(_mm_castsi128_ps(halfWays)) != 0) {
          // Half-way sums take the table's bytes, by the byte below.
          const __m128i below = _mm_srli_epi32(sums, 16);
          const uint32_t looked =
              halfWay.written[_mm_cvtsi128_si32(below)] |
              halfWay.written[_mm_cvtsi128_si32(_mm_shuffle_epi32(below, 1))] << 8 |
              halfWay.written[_mm_cvtsi128_si32(_mm_shuffle_epi32(below, 2))] << 16 |
              static_cast<uint32_t>(halfWay.written[_mm_cvtsi128_si32(_mm_shuffle_epi32(below, 3))]) << 24;
          const __m128i maskLanes = _mm_packs_epi16(_mm_packs_epi32(halfWays, halfWays), halfWays);
          const auto mask = static_cast<uint32_t>(_mm_cvtsi128_si32(maskLanes));
          word = ((word & ~mask) | (looked & mask)) | opaque;
        }
        storePixel(m_store, m_d.blend, out, swap ? swapRedBlue(word) : word);
      }
      return;
    }
#endif
    for (int64_t x = x0; x < x1; ++x, out += 4) pixel(x, out);
  }

  // Nearest texels in the target's order, written as they are: a run of
  // consecutive texels is a copy.
  template <class Reader>
  void copyRow(const Reader& reader, const uint8_t* row, uint8_t* out, int64_t x0, int64_t x1, uint32_t opaque) {
    if (reader.run(x0, x1)) {
      smOpaqueCopyRow(row + 4 * reader.tap(x0).i0, out, x1 - x0, opaque, true, m_streamRows);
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

  // The video functions' colour value of a channel byte.
  static float channelValue(int32_t byte) { return static_cast<float>(byte) / 255.0f; }

  // (r, g, b)·a and a as bytes, in the target's order.
  uint32_t scaledColor(const int32_t rgb[3], float a) const {
    const uint8_t r = smUnorm8(channelValue(rgb[0]) * a), g = smUnorm8(channelValue(rgb[1]) * a),
                  b = smUnorm8(channelValue(rgb[2]) * a), alpha = smUnorm8(a);
    return m_targetIsRGBA ? packBytes(r, g, b, alpha) : packBytes(b, g, r, alpha);
  }

  template <MTLPixelFormat kPicture>
  void maskedRow(int64_t y, int64_t x0, int64_t x1) {
    switch (m_d.textures.slot[2].texture->pixelFormat()) {
      case kR8: return videoRow<kPicture, Mask<kR8>>(y, x0, x1);
      case kRG8: return videoRow<kPicture, Mask<kRG8>>(y, x0, x1);
      case kRGBA: return videoRow<kPicture, Mask<kRGBA>>(y, x0, x1);
      default: return videoRow<kPicture, Mask<kBGRA>>(y, x0, x1);
    }
  }

  template <MTLPixelFormat kFormat>
  SlotReader<kFormat>& maskReader() {
    if constexpr (kFormat == kR8)
      return m_maskR8;
    else if constexpr (kFormat == kRG8)
      return m_maskRG8;
    else if constexpr (kFormat == kRGBA)
      return m_maskRGBA;
    else
      return m_maskBGRA;
  }

  // kPicture: kPacked for one packed texture, kR8 for luma and chroma planes.
  template <MTLPixelFormat kPicture, class MaskKind>
  void videoRow(int64_t y, int64_t x0, int64_t x1) {
    constexpr bool kMasked = !std::is_void_v<MaskKind>;
    constexpr bool kPackedPicture = kPicture == kPacked;
    constexpr MTLPixelFormat kMaskFormat = maskFormatOf<MaskKind>();
    SlotReader<kMaskFormat>& mask = maskReader<kMaskFormat>();
    const bool unfaded = !kMasked && m_d.fast.alpha == 1.0f;
    uint8_t* out = pixelAt(y, x0);
    if constexpr (kPackedPicture) {
      begin(m_packed, 0, 0);
      m_packed.locate(y);
      if (unfaded && m_store != StoreMode::General && m_packed.whole(x0, x1)) {
        // 1:1: the pairs' bytes are the samples.
        smVideoRowPacked(m_packed.row0(), (m_packed.width() + 1) / 2, m_packed.tap(x0).i0, x1 - x0, m_targetIsRGBA,
                         out);
        return;
      }
      m_packed.widen(x0, x1);
    } else {
      begin(m_luma, 0, 0);
      begin(m_chroma, 1, 0);
      m_luma.locate(y);
      m_chroma.locate(y);
      if (unfaded && m_store != StoreMode::General && m_luma.whole(x0, x1) && m_chroma.linear()) {
        // Luma at 1:1: its bytes are the samples, and only the chroma is
        // weighed, from the plane rows.
        const auto chromaRow = m_chroma.current();
        SMVideoChroma chroma;
        chroma.row0 = m_chroma.row0();
        chroma.row1 = m_chroma.row1();
        chroma.rowWeight = m_chroma.rowWeight();
        chroma.i0s = chromaRow.i0s + x0, chroma.i1s = chromaRow.i1s + x0, chroma.fs = chromaRow.fs + x0;
        chroma.width = m_chroma.width();
        if (m_halfWidthEnd < 0) {
          // The columns' taps are the triangle's: their run is found once.
          const int64_t c = m_p.columnBegin;
          smVideoHalfWidthRun(chromaRow.i0s + c, chromaRow.i1s + c, chromaRow.fs + c, m_p.columnEnd - c,
                              m_chroma.width(), m_halfWidthBegin, m_halfWidthEnd);
          m_halfWidthBegin += c, m_halfWidthEnd += c;
        }
        // The part of the run in this row, from an even pixel of it.
        const int64_t from = std::max(m_halfWidthBegin, x0);
        const int64_t runBegin = from + (from - m_halfWidthBegin) % 2;
        const int64_t runEnd = std::min(m_halfWidthEnd, x1);
        if (runBegin < runEnd) chroma.halfWidthBegin = runBegin - x0, chroma.halfWidthEnd = runEnd - x0;
        smVideoRowBiPlanar(m_luma.row0() + m_luma.tap(x0).i0, chroma, x1 - x0, m_targetIsRGBA, out, SMRowSteps::Widest,
                           m_streamRows);
        return;
      }
      m_luma.widen(x0, x1);
      m_chroma.widen(x0, x1);
    }
    if constexpr (kMasked) {
      begin(mask, 2, 2);
      mask.row(y, x0, x1);
    }
    const float alpha = m_d.fast.alpha;
    const SMHalfWayBytes& halfWay = smHalfWayBytes();
    using PackedRow = typename SlotReader<kPacked>::Row;
    using LumaRow = typename SlotReader<kR8>::Row;
    using ChromaRow = typename SlotReader<kRG8>::Row;
    using MaskRow = typename SlotReader<kMaskFormat>::Row;
    const PackedRow packed = kPackedPicture ? m_packed.current() : PackedRow{};
    const LumaRow lumaSamples = kPackedPicture ? LumaRow{} : m_luma.current();
    const ChromaRow chromaSamples = kPackedPicture ? ChromaRow{} : m_chroma.current();
    const MaskRow maskSamples = kMasked ? mask.current() : MaskRow{};
    int64_t x = x0;
#if defined(SM_VIDEO_AVX2)
    if (unfaded && m_store != StoreMode::General && zCPUHasAVX2()) {
      const bool linear = kPackedPicture ? packed.linear : lumaSamples.linear && chromaSamples.linear;
      if (linear) {
        VideoVectorRow vector;
        vector.packed = kPackedPicture;
        vector.targetIsRGBA = m_targetIsRGBA;
        vector.halfWayRoundsUp = halfWay.videoRoundsUp;
        if constexpr (kPackedPicture) {
          vector.aI0 = packed.i0s, vector.aI1 = packed.i1s, vector.aF = packed.fs, vector.aVertical = packed.vertical;
        } else {
          vector.aI0 = lumaSamples.i0s, vector.aI1 = lumaSamples.i1s, vector.aF = lumaSamples.fs;
          vector.aVertical = lumaSamples.vertical;
          vector.bI0 = chromaSamples.i0s, vector.bI1 = chromaSamples.i1s, vector.bF = chromaSamples.fs;
          vector.bVertical = chromaSamples.vertical;
        }
        x = videoWordsAvx2(vector, x0, x1, out);
        out += (x - x0) * 4;
      }
    }
#endif
    for (; x < x1; ++x, out += 4) {
      uint32_t luma, cb, cr;
      uint32_t s[4];
      if constexpr (kPackedPicture) {
        packed.sums(x, s);
        luma = s[1], cb = s[2], cr = s[0];
      } else {
        uint32_t c[4];
        lumaSamples.sums(x, s);
        chromaSamples.sums(x, c);
        luma = s[0], cb = c[0], cr = c[1];
      }
      int32_t rgb[3];
      ycc(sampleByte(luma, halfWay), sampleByte(cb, halfWay), sampleByte(cr, halfWay), rgb);
      uint32_t word;
      if (unfaded) {
        // channelValue(i) × 1 gives byte i again, and the word is opaque.
        word = m_targetIsRGBA ? packBytes(rgb[0], rgb[1], rgb[2], 255) : packBytes(rgb[2], rgb[1], rgb[0], 255);
        if (m_store != StoreMode::General) {
          std::memcpy(out, &word, 4);
          continue;
        }
      } else if constexpr (kMasked) {
        uint32_t m[4];
        maskSamples.sums(x, m);
        word = scaledColor(rgb, smLinearSumValue(m[kRedChannel<kMaskFormat>]));
      } else {
        word = scaledColor(rgb, alpha);
      }
      storePixel(m_store, m_d.blend, out, word);
    }
  }

  const SMRasterPrimitive& m_p;
  const SMRasterDraw& m_d;
  Scratch& m_scratch;
  StoreMode m_store = StoreMode::Write;
  bool m_targetIsRGBA = false;
  bool m_bytesAsTheyAre = false;
  uint32_t m_opaque = 0;
  bool m_prefetchFiltered = false;
  bool m_streamRows = false;
  SlotReader<kBGRA> m_bgra;
  SlotReader<kRGBA> m_rgba;
  SlotReader<kPacked> m_packed;
  SlotReader<kR8> m_luma;
  SlotReader<kRG8> m_chroma;
  SlotReader<kR8> m_maskR8;
  SlotReader<kRG8> m_maskRG8;
  SlotReader<kRGBA> m_maskRGBA;
  SlotReader<kBGRA> m_maskBGRA;
  int64_t m_pixels = 0;
  // The columns whose chroma taps are a half-width plane's at 1:1 (see
  // smVideoHalfWidthRun); an end below 0 until they are found.
  int64_t m_halfWidthBegin = 0;
  int64_t m_halfWidthEnd = -1;
};

}  // namespace

void smVideoRowBiPlanar(const uint8_t* luma, const SMVideoChroma& chroma, int64_t count, bool targetIsRGBA,
                        uint8_t* out, SMRowSteps steps, bool stream) {
#if defined(SM_VIDEO_AVX2)
  if (steps != SMRowSteps::Scalar && zCPUHasAVX2())
    return biPlanarAvx2(luma, chroma, count, targetIsRGBA, steps == SMRowSteps::Widest && zCPUHasAVX512VBMI(), stream,
                        out);
#else
  (void)steps, (void)stream;
#endif
  biPlanarPixels(luma, chroma, 0, count, targetIsRGBA, out);
}

void smVideoHalfWidthRun(const int32_t* i0s, const int32_t* i1s, const int32_t* fs, int64_t count, int64_t width,
                         int64_t& begin, int64_t& end) {
  begin = end = 0;
  // Whether pixel k + n reads the run's taps from j: pairs e0 and e0 + 1,
  // no further than one past the plane's last.
  const auto follows = [&](int64_t k, int64_t n, int64_t j) {
    const int64_t e0 = j + (n + 1) / 2 - 1;
    return e0 + 1 <= width && fs[k + n] == (n % 2 == 0 ? 192 : 64) &&
           i0s[k + n] == std::clamp<int64_t>(e0, 0, width - 1) &&
           i1s[k + n] == std::clamp<int64_t>(e0 + 1, 0, width - 1);
  };
  int64_t k = 0;
  while (k < count && !follows(k, 0, i1s[k])) ++k;
  if (k == count) return;
  const int64_t j = i1s[k];
  int64_t n = 0;
  while (k + n < count && follows(k, n, j)) ++n;
  begin = k, end = k + n;
}

void smVideoRowPacked(const uint8_t* row, int64_t pairs, int64_t first, int64_t count, bool targetIsRGBA, uint8_t* out,
                      SMRowSteps steps) {
  int64_t k = 0;
#if defined(SM_VIDEO_AVX2)
  if (steps != SMRowSteps::Scalar && zCPUHasAVX2()) k = packedAvx2(row, pairs, first, count, targetIsRGBA, out);
#else
  (void)steps;
#endif
  packedPixels(row, first, k, count, targetIsRGBA, out);
}

bool smFastPathsEnabled() { return enabledSetting().load(std::memory_order_relaxed); }

void smSetFastPathsEnabled(bool enabled) { enabledSetting().store(enabled, std::memory_order_relaxed); }

int64_t smStreamedTargetBytes() { return streamedTargetSetting().load(std::memory_order_relaxed); }

void smSetStreamedTargetBytes(int64_t bytes) { streamedTargetSetting().store(bytes, std::memory_order_relaxed); }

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
  const SMFastShading shading = fragment->fastShading();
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
  // The slots each shading reads.
  draw.fast.columns[0].make();
  if (shading == SMFastShading::BiPlanar || shading == SMFastShading::BiPlanarMasked) draw.fast.columns[1].make();
  if (isMasked(shading)) draw.fast.columns[2].make();
  // Every one of these functions that fades reads u_alpha at offset 0.
  if (shading != SMFastShading::Straight && !isMasked(shading))
    std::memcpy(&draw.fast.alpha, draw.fragmentUniforms, sizeof draw.fast.alpha);
}

namespace {

// u along x only and v along y only, for the picture and for the mask.
bool mapsWithoutRotation(const SMRasterPrimitive& p) {
  const auto axisAligned = [&p](int u) { return p.varyings[u].b == 0 && p.varyings[u + 1].a == 0; };
  return axisAligned(0) && (!isMasked(p.draw->fast.shading) || axisAligned(2));
}

void count(int64_t triangles, int64_t pixels) {
  SMFastPathCounters& counters = smFastPathCounters();
  counters.triangles.fetch_add(triangles, std::memory_order_relaxed);
  counters.pixels.fetch_add(pixels, std::memory_order_relaxed);
}

// Whether every varying of the draw has equal planes in both triangles. A
// zero coefficient may differ in sign only: it multiplies to a zero that
// leaves the sum as it is, or gives a zero of either sign, which every read
// takes alike.
bool interpolateAlike(const SMRasterPrimitive& first, const SMRasterPrimitive& second) {
  for (int v = 0; v < first.draw->varyingCount; ++v) {
    const SMPlane &a = first.varyings[v], &b = second.varyings[v];
    if (!(a.a == b.a && a.b == b.b && a.c == b.c)) return false;
  }
  return true;
}

// Whether two triangles whose planes differ (in their last bits, as the
// halves of a rectangle at a fractional place come out of set-up) give every
// pixel of columns [x0, x1) and rows [y0, y1) the same values of what the
// fast loops read, u and v of the picture and of the mask: then either one
// writes those pixels' bytes.
bool readAlike(const SMRasterPrimitive& first, const SMRasterPrimitive& second, int64_t x0, int64_t x1, int64_t y0,
               int64_t y1) {
  const int pairs = isMasked(first.draw->fast.shading) ? 2 : 1;
  for (int pair = 0; pair < pairs; ++pair) {
    const SMPlane &u0 = first.varyings[2 * pair], &u1 = second.varyings[2 * pair];
    const SMPlane &v0 = first.varyings[2 * pair + 1], &v1 = second.varyings[2 * pair + 1];
    for (int64_t x = x0; x < x1; ++x)
      if (alongRow(u0, first.rowBegin, x) != alongRow(u1, second.rowBegin, x)) return false;
    for (int64_t y = y0; y < y1; ++y)
      if (downColumn(v0, first.columnBegin, y) != downColumn(v1, second.columnBegin, y)) return false;
  }
  return true;
}

// Whether edge e of one triangle is edge f of the other walked backwards.
bool isReversed(const SMRasterEdge& e, const SMRasterEdge& f) {
  return e.xa + e.dx == f.xa && e.ya + e.dy == f.ya && e.dx == -f.dx && e.dy == -f.dy;
}

// The side of edge e point (x, y) lies on: the sign of its edge function.
int sideOf(const SMRasterEdge& e, int64_t x, int64_t y) {
  const int64_t value = e.dx * (y - e.ya) - e.dy * (x - e.xa);
  return (value > 0) - (value < 0);
}

// The pixels of two triangles that halve an axis-aligned rectangle: the
// same columns in each of its rows. A pixel on the shared diagonal goes to
// one of them and a sample on a side goes by that side's own edge rule, so
// the pixels either covers are those whose centres the four sides keep.
struct RectangleRows {
  // Columns [x0, x1) of each row the two horizontal sides keep.
  int64_t x0 = INT64_MIN, x1 = INT64_MAX;
  const SMRasterEdge* horizontal[2] = {};

  bool has(int64_t y) const {
    const int64_t sampleY = y * 256 + 128;
    for (const SMRasterEdge* e : horizontal)
      if (e->dx * (sampleY - e->ya) < e->minimum) return false;
    return true;
  }
};

// Whether each triangle's edges other than the shared one (edge shared[k] of
// triangle k) are one vertical and one horizontal side; if so, `out` gets
// the rectangle's columns and rows.
bool rectangleOf(const SMRasterPrimitive* const (&triangles)[2], const int (&shared)[2], RectangleRows& out) {
  for (int k = 0; k < 2; ++k) {
    const SMRasterEdge* vertical = nullptr;
    const SMRasterEdge* horizontal = nullptr;
    for (int n = 1; n < 3; ++n) {
      const SMRasterEdge& e = triangles[k]->edges[(shared[k] + n) % 3];
      if (e.dx == 0 && e.dy != 0) vertical = &e;
      if (e.dy == 0 && e.dx != 0) horizontal = &e;
    }
    if (!vertical || !horizontal) return false;
    SMTriangleRows::bound(*vertical, 0, out.x0, out.x1);
    out.horizontal[k] = horizontal;
  }
  return true;
}

}  // namespace

bool smFastTriangle(const SMRasterPrimitive& p, const SMRowBand& band) {
  if (!mapsWithoutRotation(p)) return false;
  FastTriangle triangle(p, t_scratch[0]);
  smForEachTriangleSpan(p, band,
                        [&triangle](int64_t y, int64_t x0, int64_t x1) { triangle.row(y, x0, x1); });
  count(1, triangle.pixels());
  return true;
}

bool smFastQuad(const SMRasterPrimitive& first, const SMRasterPrimitive& second, const SMRowBand& band) {
  if (second.kind != SMRasterKind::Triangle || second.draw != first.draw || !mapsWithoutRotation(first) ||
      !mapsWithoutRotation(second))
    return false;
  // A shared edge with the other corners strictly on either side of it: the
  // triangles meet only along it, where the edge rules give each pixel to
  // one of them, so drawing them row by row writes what drawing one after
  // the other does.
  bool apart = false;
  int shared[2] = {};
  for (int i = 0; i < 3 && !apart; ++i) {
    for (int j = 0; j < 3 && !apart; ++j) {
      if (!isReversed(first.edges[i], second.edges[j])) continue;
      const SMRasterEdge& e = first.edges[i];
      // Each triangle's corner off the shared edge starts its next edge's
      // successor: edges run a → b → c → a.
      const SMRasterEdge& firstOther = first.edges[(i + 2) % 3];
      const SMRasterEdge& secondOther = second.edges[(j + 2) % 3];
      apart = sideOf(e, firstOther.xa, firstOther.ya) * sideOf(e, secondOther.xa, secondOther.ya) < 0;
      shared[0] = i, shared[1] = j;
    }
  }
  if (!apart) return false;
  FastTriangle triangles[2] = {FastTriangle(first, t_scratch[0]), FastTriangle(second, t_scratch[1])};
  const SMRasterPrimitive* const primitives[2] = {&first, &second};
  // Triangles whose varyings have the same planes (the halves of a
  // rectangle), or whose planes give the same values read, give a pixel the
  // same values whichever of them draws it, so a row's two parts that meet
  // are drawn as one by the first, when they lie in its columns: one call
  // per row, one set of column taps per quad. The first draws the second's
  // pixels only in its own columns and this band's rows.
  const int64_t rowBegin = std::max(std::min(first.rowBegin, second.rowBegin), band.begin);
  const int64_t rowEnd = std::min(std::max(first.rowEnd, second.rowEnd), band.end);
  const bool alike = interpolateAlike(first, second) ||
                     readAlike(first, second, std::max(first.columnBegin, second.columnBegin),
                               std::min(first.columnEnd, second.columnEnd), std::max(rowBegin, second.rowBegin),
                               std::min(rowEnd, second.rowEnd));
  if (RectangleRows rectangle; alike && rectangleOf(primitives, shared, rectangle)) {
    const int64_t x0 = std::max(rectangle.x0, first.columnBegin), x1 = std::min(rectangle.x1, first.columnEnd);
    if (x0 < x1)
      for (int64_t y = rowBegin; y < rowEnd; ++y)
        if (rectangle.has(y)) triangles[0].row(y, x0, x1);
    count(2, triangles[0].pixels());
    return true;
  }
  SMTriangleRows rows[2] = {SMTriangleRows(first), SMTriangleRows(second)};
  for (int64_t y = rowBegin; y < rowEnd; ++y) {
    int64_t x0[2], x1[2];
    bool has[2];
    for (int k = 0; k < 2; ++k)
      has[k] = y >= primitives[k]->rowBegin && y < primitives[k]->rowEnd && rows[k].span(y, x0[k], x1[k]);
    if (alike && has[0] && has[1] && (x1[0] == x0[1] || x1[1] == x0[0])) {
      const int64_t begin = std::min(x0[0], x0[1]), end = std::max(x1[0], x1[1]);
      if (begin >= first.columnBegin && end <= first.columnEnd) {
        triangles[0].row(y, begin, end);
        continue;
      }
    }
    for (int k = 0; k < 2; ++k)
      if (has[k]) triangles[k].row(y, x0[k], x1[k]);
  }
  count(2, triangles[0].pixels() + triangles[1].pixels());
  return true;
}
