#include "app/vnc/RFBDecoderCursor.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/RFBNetworkSource.h"
#include "app/vnc/RFBWire.h"
#include "foundation/ZData.h"
#include "foundation/ZDebugPrint.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "graphics2d/ZPixelConversion.h"

namespace {

constexpr const char* kAppleTag = "RFBDecoderAppleCursor";

// --- RFBCursorImage

int64_t clampInto(int64_t value, int64_t size) { return size <= 0 ? 0 : std::clamp<int64_t>(value, 0, size - 1); }

// --- The predefined cursors, drawn once per decoder with 4 × 4 samples a
// pixel. Colours are RGBA bytes until put into the bitmap's order.

struct Point {
  double x;
  double y;
};

// The arrow with its tip at (0, 0), one unit a pixel at full size.
const Point kArrow[] = {{0, 0}, {0, 15}, {3.6, 11.6}, {6.2, 17}, {8.6, 16}, {6.1, 10.8}, {11, 10.8}};

// Where a point lies against the arrow: inside (even-odd) and its distance
// to the outline.
struct ArrowPlace {
  bool inside = false;
  double distance = INFINITY;
};

ArrowPlace placeOnArrow(double x, double y) {
  ArrowPlace place;
  const size_t n = std::size(kArrow);
  for (size_t i = 0, j = n - 1; i < n; j = i++) {
    const Point& a = kArrow[i];
    const Point& b = kArrow[j];
    if ((a.y > y) != (b.y > y) && x < (b.x - a.x) * (y - a.y) / (b.y - a.y) + a.x) place.inside = !place.inside;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double t = std::clamp(((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    place.distance = std::min(place.distance, std::hypot(x - a.x - t * dx, y - a.y - t * dy));
  }
  return place;
}

struct Colour {
  double r, g, b, a;
};
constexpr Colour kClear{0, 0, 0, 0};
constexpr Colour kBlack{0, 0, 0, 1};
constexpr Colour kWhite{1, 1, 1, 1};

enum class Badge { kNone, kPlus, kNoEntry };

struct ArrowStyle {
  double scale;
  int64_t tipX;
  int64_t tipY;
  Colour fill;
  Colour outline;
  bool shadow;
  Badge badge;
};

// One sample of an arrow cursor at pixel coordinates (x, y).
Colour arrowSample(const ArrowStyle& style, double x, double y) {
  if (style.badge != Badge::kNone) {
    const double dx = x - 12.5, dy = y - 12.5;
    const double radius = std::hypot(dx, dy);
    if (radius <= 3.0) {
      const bool mark = style.badge == Badge::kPlus ? (std::fabs(dx) < 0.6 && std::fabs(dy) < 2.2) ||
                                                          (std::fabs(dy) < 0.6 && std::fabs(dx) < 2.2)
                                                    : std::fabs(dy) < 0.7 && std::fabs(dx) < 2.0;
      if (mark) return kWhite;
      return style.badge == Badge::kPlus ? Colour{0.1, 0.65, 0.2, 1} : Colour{0.85, 0.1, 0.1, 1};
    }
    if (radius <= 4.0) return kWhite;
  }
  const double u = (x - style.tipX) / style.scale, v = (y - style.tipY) / style.scale;
  const ArrowPlace place = placeOnArrow(u, v);
  if (place.inside) return style.fill;
  if (place.distance * style.scale <= 1.0) return style.outline;
  if (style.shadow) {
    const ArrowPlace shadow = placeOnArrow(u - 1.5 / style.scale, v - 1.5 / style.scale);
    if (shadow.inside || shadow.distance * style.scale <= 1.0) return {0, 0, 0, 0.35};
  }
  return kClear;
}

// Averages the samples of every pixel, keeping the colour unpremultiplied.
template <typename Sample>
std::vector<uint32_t> render(int64_t width, int64_t height, Sample sample) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
  constexpr int kSamples = 4;
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Colour c = sample(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      const auto byte = [](double value) {
        return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
      };
      const double alpha = a / (kSamples * kSamples);
      pixels[static_cast<size_t>(y * width + x)] =
          a > 0 ? byte(r / a) | byte(g / a) << 8 | byte(b / a) << 16 | byte(alpha) << 24 : 0;
    }
  }
  return pixels;
}

std::vector<uint32_t> arrowPixels(int64_t size, const ArrowStyle& style) {
  return render(size, size, [&](double x, double y) { return arrowSample(style, x, y); });
}

// The text cursor: a black stem through the hot spot with grey serifs at
// both ends.
std::vector<uint32_t> iBeamPixels() {
  return render(16, 16, [](double x, double y) -> Colour {
    if (x >= 4 && x < 5 && y >= 1 && y < 10) return kBlack;
    if ((y >= 0 && y < 1) || (y >= 10 && y < 11)) {
      if (x >= 2 && x < 4) return {0.3, 0.3, 0.3, 0.6};
      if (x >= 5 && x < 7) return {0.3, 0.3, 0.3, 0.6};
    }
    return kClear;
  });
}

}  // namespace

RFBCursorImage::RFBCursorImage(int32_t pixelFormat)
    : m_pixelFormat(pixelFormat),
      m_bitmap(ZBitmapGeneric::create(pixelFormat)),
      m_canvas(ZBitmapCanvas::create(m_bitmap.get())) {}

int32_t RFBCursorImage::reshape(int64_t width, int64_t height, int64_t hotSpotX, int64_t hotSpotY) {
  if (m_bitmap->resize(width, height) != 0) return RFBDecoder::kMalformed;
  m_hotSpot = {clampInto(hotSpotX, width), clampInto(hotSpotY, height)};
  return 0;
}

int32_t RFBCursorImage::show32(const void* pixels, int64_t width, int64_t height, int64_t hotSpotX, int64_t hotSpotY) {
  if (const int32_t result = reshape(width, height, hotSpotX, hotSpotY); result != 0) return result;
  m_canvas->copyPixels32(pixels, width, height, 4 * width, 0, 0);
  return 0;
}

// --- RFBDecoderCursor

int32_t RFBDecoderCursor::decode(const ZIntRect& rect, const RFBPixelFormat& format) {
  switch (format.bitsPerPixel) {
    case 8: return decode8(rect, format);
    case 16: return decode16(rect, format);
    case 32: return decode32(rect, format);
    default: return kUnsupported;
  }
}

int32_t RFBDecoderCursor::decode8(const ZIntRect& rect, const RFBPixelFormat& format) {
  return decodePixels(1, rect, format);
}
int32_t RFBDecoderCursor::decode16(const ZIntRect& rect, const RFBPixelFormat& format) {
  return decodePixels(2, rect, format);
}
int32_t RFBDecoderCursor::decode32(const ZIntRect& rect, const RFBPixelFormat& format) {
  return decodePixels(4, rect, format);
}

int32_t RFBDecoderCursor::decodePixels(uint32_t bytesPerPixel, const ZIntRect& rect, const RFBPixelFormat& format) {
  if (!RFBCursorImage::sizeAllowed(rect.width, rect.height)) return kMalformed;
  const int64_t width = rect.width, height = rect.height;
  if (const int32_t result = readBlock(static_cast<uint64_t>(width * height), bytesPerPixel); result != 0)
    return result;
  if (const int32_t result = m_image.reshape(width, height, rect.x, rect.y); result != 0) return result;
  const uint8_t* pixels = m_source->inputBuffer();
  ZBitmapCanvas* canvas = m_image.canvas();
  switch (bytesPerPixel) {
    case 1: canvas->putPixels8(pixels, width, height, width, 0, 0); break;
    case 2: {
      const bool rgb565 =
          m_frameBuffer ? m_frameBuffer->pixelFormat() == kZBitmapFormatRGB565 : rfbBE16(format.greenMax) == 63;
      if (rgb565) {
        canvas->putPixels16RGB565(pixels, width, height, 2 * width, 0, 0);
      } else {
        canvas->putPixels16RGB555(pixels, width, height, 2 * width, 0, 0);
      }
      break;
    }
    default: canvas->copyPixels32(pixels, width, height, 4 * width, 0, 0); break;
  }
  return applyMask(width, height);
}

int32_t RFBDecoderCursor::applyMask(int64_t width, int64_t height) {
  const int64_t rowBytes = (width + 7) / 8;
  if (const int32_t result = readBlock(static_cast<uint64_t>(rowBytes * height), 1); result != 0) return result;
  const uint8_t* mask = m_source->inputBuffer();
  ZBitmapGeneric* bitmap = m_image.target();
  const int64_t pixelBytes = bitmap->bytesPerPixel();
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* row = bitmap->rowPointer(y);
    const uint8_t* bits = mask + y * rowBytes;
    for (int64_t x = 0; x < width; ++x) {
      uint8_t* pixel = row + x * pixelBytes;
      if (bits[x / 8] & (0x80 >> (x % 8))) {
        if (pixelBytes == 4) pixel[3] = 0xFF;
      } else {
        std::memset(pixel, 0, static_cast<size_t>(pixelBytes));
      }
    }
  }
  return 0;
}

// --- RFBDecoderAppleCursor

RFBDecoderAppleCursor::RFBDecoderAppleCursor(int32_t pixelFormat)
    : m_image(pixelFormat), m_cache(ZMutableDictionary::create()), m_predefined(predefinedCursors()) {
  // Drawn as RGBA words; the other 32-bit order swaps red and blue.
  if (pixelFormat == kZBitmapFormatBGRA32) {
    for (Predefined& entry : m_predefined) {
      for (uint32_t& word : entry.pixels) word = zSwapRedBlue(word);
    }
  }
}

const std::vector<RFBDecoderAppleCursor::Predefined>& RFBDecoderAppleCursor::predefinedCursors() {
  // Drawn once for every decoder of the process.
  static const std::vector<Predefined> table = [] {
    const ArrowStyle arrow{1.0, 4, 4, kBlack, kWhite, true, Badge::kNone};
    const ArrowStyle small{0.75, 1, 1, kBlack, kWhite, false, Badge::kNone};
    ArrowStyle plus = small, noEntry = small, white = small;
    plus.badge = Badge::kPlus;
    noEntry.badge = Badge::kNoEntry;
    white.fill = kWhite;
    white.outline = kBlack;
    return std::vector<Predefined>{
        {24, 24, 4, 4, arrowPixels(24, arrow)},
        {16, 16, 4, 5, iBeamPixels()},
        {16, 16, 4, 5, std::vector<uint32_t>(16 * 16, 0)},
        {16, 16, 1, 1, arrowPixels(16, plus)},
        {16, 16, 1, 1, arrowPixels(16, noEntry)},
        {16, 16, 1, 1, arrowPixels(16, white)},
    };
  }();
  return table;
}

ZSmartPtr<ZBitmap> RFBDecoderAppleCursor::predefinedCursorBitmap(uint32_t id, ZIntPoint* hotSpot) const {
  if (id >= m_predefined.size()) return nullptr;
  const Predefined& entry = m_predefined[id];
  ZSmartPtr<ZBitmapGeneric> bitmap = ZBitmapGeneric::create(m_image.pixelFormat());
  if (bitmap->resize(entry.width, entry.height) != 0) return nullptr;
  ZBitmapCanvas::create(bitmap.get())
      ->copyPixels32(entry.pixels.data(), entry.width, entry.height, 4 * entry.width, 0, 0);
  if (hotSpot) *hotSpot = {entry.hotSpotX, entry.hotSpotY};
  return ZSmartPtr<ZBitmap>(bitmap.get());
}

int32_t RFBDecoderAppleCursor::showPredefined(uint32_t id) {
  const Predefined& entry = m_predefined[id];
  return m_image.show32(entry.pixels.data(), entry.width, entry.height, entry.hotSpotX, entry.hotSpotY);
}

int32_t RFBDecoderAppleCursor::showCached(ZDictionary* entry) {
  ZSmartPtr<ZData> pixels = entry->objectForKeyAs<ZData>(zString("bitmap").get());
  ZSmartPtr<ZNumber> width = entry->objectForKeyAs<ZNumber>(zString("width").get());
  ZSmartPtr<ZNumber> height = entry->objectForKeyAs<ZNumber>(zString("height").get());
  ZSmartPtr<ZNumber> hotSpotX = entry->objectForKeyAs<ZNumber>(zString("hotspotX").get());
  ZSmartPtr<ZNumber> hotSpotY = entry->objectForKeyAs<ZNumber>(zString("hotspotY").get());
  if (!pixels || !width || !height || !hotSpotX || !hotSpotY) return kMalformed;
  const int64_t w = width->longValue(), h = height->longValue();
  if (!RFBCursorImage::sizeAllowed(w, h) || pixels->length() < static_cast<uint64_t>(w * h * 4)) return kMalformed;
  return m_image.show32(pixels->bytes(), w, h, hotSpotX->longValue(), hotSpotY->longValue());
}

int32_t RFBDecoderAppleCursor::decode(const ZIntRect& rect, const RFBPixelFormat&) {
  uint8_t field[4];
  if (const int32_t result = m_source->readExactly(field, 4); result != 0) return result;
  const uint32_t id = rfbBE32(field);
  if (id < kFirstDrawnId) {
    if (id < kPredefinedCount) return showPredefined(id);
    zLog(kAppleTag, this, 2, "unknown predefined cursor, using arrow cursor.");
    return showPredefined(0);
  }

  // An all-zero rectangle asks for a cursor sent before. One the cache has
  // lost still comes with its compressed bytes, which are passed over.
  bool uncached = false;
  if (rect.x == 0 && rect.y == 0 && rect.width == 0 && rect.height == 0) {
    ZSmartPtr<ZNumber> key = ZNumber::numberWithUnsignedInt(id);
    if (ZSmartPtr<ZDictionary> entry = m_cache->objectForKeyAs<ZDictionary>(key.get())) {
      if (showCached(entry.get()) == 0) {
        touch(id);
        return 0;
      }
      zLog(kAppleTag, this, 2, "invalid cursor cache for id %d, using arrow cursor.", static_cast<int32_t>(id));
      return showPredefined(0);
    }
    zLog(kAppleTag, this, 2,
         "uncached cursor with id %d, received compressed cursor data is empty, so flushing compressed cursor data "
         "and using arrow cursor.",
         static_cast<int32_t>(id));
    uncached = true;
  }

  if (const int32_t result = m_source->readExactly(field, 4); result != 0) return result;
  const uint32_t length = rfbBE32(field);
  if (length == 0) return showPredefined(0);
  if (length > kLargestCompressed || !RFBCursorImage::sizeAllowed(rect.width, rect.height)) return kMalformed;
  if (uncached) {
    if (const int32_t result = m_source->skip(length); result != 0) return result;
    return showPredefined(0);
  }
  if (const int32_t result = readBlock(length, 1); result != 0) return result;
  if (const int32_t result = inflateCursor(length, rect.width, rect.height); result != 0) return result;
  if (const int32_t result = m_image.show32(m_source->workBuffer(), rect.width, rect.height, rect.x, rect.y);
      result != 0) {
    return result;
  }
  remember(id, rect.width, rect.height);
  return 0;
}

int32_t RFBDecoderAppleCursor::inflateCursor(uint32_t length, int64_t width, int64_t height) {
  const uint64_t pixels = static_cast<uint64_t>(width * height);
  const uint64_t expected = pixels * 5;
  if (m_source->reserveWorkBuffer(expected) != 0) return kMalformed;
  uint8_t* block = m_source->workBuffer();
  // Never a byte of an earlier cursor, whatever zlib leaves unwritten.
  std::memset(block, 0, expected);
  z_stream stream{};
  if (const int code = inflateInit(&stream); code != Z_OK) {
    zDebugPrint("inflateInit error: %d.", code);
    return kMalformed;
  }
  stream.next_in = m_source->inputBuffer();
  stream.avail_in = length;
  stream.next_out = block;
  stream.avail_out = static_cast<uInt>(expected);
  const int code = inflate(&stream, Z_SYNC_FLUSH);
  const uint64_t produced = expected - stream.avail_out;
  inflateEnd(&stream);
  // A server that ends its stream right after the cursor is as good as one
  // that flushes it.
  if (code != Z_OK && code != Z_STREAM_END) {
    zDebugPrint("inflate error: %d.", code);
    return kMalformed;
  }
  if (produced < expected) {
    zLog(kAppleTag, this, 2, "cursor data holds %llu of %llu bytes.", static_cast<unsigned long long>(produced),
         static_cast<unsigned long long>(expected));
    return kMalformed;
  }
  const uint8_t* alpha = block + pixels * 4;
  for (uint64_t i = 0; i < pixels; ++i) block[i * 4 + 3] = alpha[i];
  return 0;
}

void RFBDecoderAppleCursor::remember(uint32_t id, int64_t width, int64_t height) {
  const uint64_t bytes = static_cast<uint64_t>(width * height * 4);
  ZSmartPtr<ZNumber> key = ZNumber::numberWithUnsignedInt(id);
  if (ZSmartPtr<ZDictionary> old = m_cache->objectForKeyAs<ZDictionary>(key.get())) {
    if (ZSmartPtr<ZData> pixels = old->objectForKeyAs<ZData>(zString("bitmap").get())) m_cacheBytes -= pixels->length();
    m_cache->removeObjectForKey(key.get());
    m_recent.remove(id);
  }
  // The oldest cursors make room; a server can name ever new ids.
  while (!m_recent.empty() && (m_recent.size() >= kCacheEntries || m_cacheBytes + bytes > kCacheBytes)) {
    ZSmartPtr<ZNumber> oldest = ZNumber::numberWithUnsignedInt(m_recent.back());
    if (ZSmartPtr<ZDictionary> entry = m_cache->objectForKeyAs<ZDictionary>(oldest.get())) {
      if (ZSmartPtr<ZData> pixels = entry->objectForKeyAs<ZData>(zString("bitmap").get()))
        m_cacheBytes -= pixels->length();
    }
    m_cache->removeObjectForKey(oldest.get());
    m_recent.pop_back();
  }
  ZSmartPtr<ZMutableDictionary> entry = ZMutableDictionary::create();
  const ZIntPoint hotSpot = m_image.hotSpot();
  entry->setObjectForKey(ZData::createWithBytes(m_source->workBuffer(), bytes), zString("bitmap"));
  entry->setObjectForKey(ZNumber::numberWithLongLong(width), zString("width"));
  entry->setObjectForKey(ZNumber::numberWithLongLong(height), zString("height"));
  entry->setObjectForKey(ZNumber::numberWithLongLong(hotSpot.x), zString("hotspotX"));
  entry->setObjectForKey(ZNumber::numberWithLongLong(hotSpot.y), zString("hotspotY"));
  m_cache->setObjectForKey(entry.get(), key.get());
  m_recent.push_front(id);
  m_cacheBytes += bytes;
}

void RFBDecoderAppleCursor::touch(uint32_t id) {
  const auto at = std::find(m_recent.begin(), m_recent.end(), id);
  if (at != m_recent.end()) m_recent.splice(m_recent.begin(), m_recent, at);
}
