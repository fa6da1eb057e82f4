// The frame-buffer update: its rectangles one by one, pixels through the
// decoders, CopyRect and the pseudo-encodings in the engine, and the dirty
// rectangle and first complete frame reported to the session.

#include <openssl/crypto.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

#include "app/screen/CYPLayer.h"
#include "app/screen/MCYPRenderer.h"
#include "app/screen/RFBFramebuffer.h"
#include "app/settings/RFBSettings.h"
#include "app/vnc/MRFBClientDelegate.h"
#include "app/vnc/RFBClient.h"
#include "app/vnc/RFBDecoderCursor.h"
#include "app/vnc/RFBDecoderHextile.h"
#include "app/vnc/RFBDecoderMVS.h"
#include "app/vnc/RFBDecoderRRE.h"
#include "app/vnc/RFBDecoderRaw.h"
#include "app/vnc/RFBDecoderTight.h"
#include "app/vnc/RFBDecoderZRLE.h"
#include "app/vnc/RFBDecoderZlib.h"
#include "app/vnc/RFBDecoderZlibHex.h"
#include "app/vnc/RFBNetworkDest.h"
#include "app/vnc/RFBNetworkSource.h"
#include "app/vnc/RFBWire.h"
#include "app/wire/RFBWireNames.h"
#include "foundation/ZArray.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "graphics2d/ZBitmapGeneric.h"
#include "network/ZNetworkResults.h"
#include "network/ZZLibHelper.h"
#include "security/ZAESCryptor.h"

namespace {

constexpr const char* kTag = "RFBClient";

constexpr int64_t kLargestIconSide = 1024;
constexpr uint32_t kLargestUserName = 1024;
constexpr uint32_t kLargestIconData = 2 * 1024 * 1024;
constexpr uint32_t kIconRaw = 0;
constexpr uint32_t kIconDeflated = 6;
constexpr uint32_t kWholeDesktop = 0xFFFFFFFF;

// The session's MVS decoder draws the block buffer for a cache index it has
// not filled rather than ending the update.
ZSmartPtr<RFBDecoder> mvsDecoder() {
  ZSmartPtr<RFBDecoderMVS> decoder(new RFBDecoderMVS());
  decoder->setStrictReferences(false);
  return decoder;
}

// The decoder of an encoding's painter; null for one the engine paints
// itself, or none paints.
ZSmartPtr<RFBDecoder> createDecoder(int32_t encoding) {
  const RFBEncodingEntry* entry = rfbEncodingEntry(encoding);
  switch (entry ? entry->painter : RFBPainter::kNone) {
    case RFBPainter::kRaw: return ZSmartPtr<RFBDecoder>(new RFBDecoderRaw());
    case RFBPainter::kRRE: return ZSmartPtr<RFBDecoder>(new RFBDecoderRRE());
    case RFBPainter::kCoRRE: return ZSmartPtr<RFBDecoder>(new RFBDecoderCoRRE());
    case RFBPainter::kHextile: return ZSmartPtr<RFBDecoder>(new RFBDecoderHextile());
    case RFBPainter::kTight: return ZSmartPtr<RFBDecoder>(new RFBDecoderTight());
    case RFBPainter::kZlibHex: return ZSmartPtr<RFBDecoder>(new RFBDecoderZlibHex());
    case RFBPainter::kZRLE: return ZSmartPtr<RFBDecoder>(new RFBDecoderZRLE());
    case RFBPainter::kMVS: return mvsDecoder();
    case RFBPainter::kZlib: {
      ZSmartPtr<RFBDecoderZlib> zlib(new RFBDecoderZlib());
      zlib->setKind(RFBDecoderZlib::kindForEncoding(encoding));
      return zlib;
    }
    case RFBPainter::kEngine:
    case RFBPainter::kNone: return nullptr;
  }
  return nullptr;
}

int64_t signed16(const uint8_t* p) { return static_cast<int16_t>(rfbBE16(p)); }

double bigEndianDouble(const uint8_t* p) {
  const uint64_t bits = uint64_t{rfbBE32(p)} << 32 | rfbBE32(p + 4);
  double value = 0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

void setNumber(ZMutableDictionary* dictionary, const char* key, int64_t value) {
  dictionary->setObjectForKey(ZNumber::numberWithLongLong(value), zString(key));
}

// One entry of a display list; the first is the whole desktop.
ZSmartPtr<ZMutableDictionary> displayEntry(uint32_t id, int64_t width, int64_t height) {
  ZSmartPtr<ZMutableDictionary> display = ZMutableDictionary::create();
  setNumber(display.get(), "displayId", id);
  setNumber(display.get(), "width", width);
  setNumber(display.get(), "height", height);
  return display;
}

// A scale that is not a finite number means nothing; the key stays out.
void setScale(ZMutableDictionary* dictionary, const char* key, double value) {
  if (std::isfinite(value)) dictionary->setObjectForKey(ZNumber::numberWithDouble(value), zString(key));
}

}  // namespace

int RFBClient::paintedEncodingIndex(int32_t encoding) {
  for (int i = 0; i < kPaintedEncodingCount; ++i) {
    if (kPaintedEncodings[i] == encoding) return i;
  }
  return -1;
}

uint64_t RFBClient::encodingBit(int32_t encoding) {
  if (const int index = paintedEncodingIndex(encoding); index >= 0) return uint64_t{1} << index;
  for (size_t i = 0; i < kPseudoEncodings.size(); ++i) {
    if (kPseudoEncodings[i] == encoding) return uint64_t{1} << (kPaintedEncodingCount + i);
  }
  return 0;
}

bool RFBClient::canReceiveEncoding(int32_t encoding) { return encodingBit(encoding) != 0; }

bool RFBClient::isAppleServer() const {
  if (m_major != 0) return m_major == 3 && m_minor == 889;
  return m_settings && m_settings->isAppleServer();
}

RFBClient::Admission RFBClient::rectangleAdmission(int32_t encoding) const {
  if (encoding == RFBEncoding::kRaw || wasAnnounced(encoding)) return Admission::kTake;
  if (isAppleServer()) {
    if (paintedEncodingIndex(encoding) >= 0 || encoding == RFBPseudoEncoding::kAppleEncryptionKey)
      return Admission::kTake;
    if (encoding == RFBPseudoEncoding::kAppleDisplayConfiguration)
      return wasAnnounced(RFBPseudoEncoding::kAppleDisplayInformation) ? Admission::kTake : Admission::kRefuse;
  }
  // A position carries nothing but its header.
  if (encoding == RFBPseudoEncoding::kPointerPosition || encoding == RFBPseudoEncoding::kApplePointerPosition)
    return Admission::kDrop;
  return Admission::kRefuse;
}

RFBClient::Admission RFBClient::messageAdmission(uint8_t type) const {
  switch (type) {
    case RFBServerMessage::kUltraResize:
      return wasAnnounced(RFBPseudoEncoding::kDesktopSize) ? Admission::kTake : Admission::kRefuse;
    case RFBServerMessage::kAppleState:
    case RFBServerMessage::kAppleDropDestination:
    case RFBServerMessage::kAppleClipboard:
    case RFBServerMessage::kAppleDeflatedData:
    case RFBServerMessage::kAppleFileTransfer: return isAppleServer() ? Admission::kTake : Admission::kRefuse;
    default: return Admission::kTake;
  }
}

RFBClient::PaintCounts RFBClient::paintCounts(int32_t encoding) {
  PaintCounts counts;
  const int index = paintedEncodingIndex(encoding);
  if (index < 0) return counts;
  counts.rectangles = m_paintCounts[index].rectangles.load();
  counts.pixels = m_paintCounts[index].pixels.load();
  std::lock_guard lock(m_mutex);
  if (const RFBDecoder* decoder = m_decoders[index].get()) {
    for (int path = 0; path < kDecoderPaths; ++path) counts.pathPixels[path] = decoder->paintedPixels(path);
  }
  return counts;
}

MRFBClientDelegate* RFBClient::delegate() {
  std::lock_guard lock(m_mutex);
  return m_delegate;
}

bool RFBClient::hasFullFrame() { return m_fullFrame.load(); }

void RFBClient::resetFrameState(bool fullFrame) {
  m_fullFrame = fullFrame;
  if (!m_framebuffer) return;
  CYPLayerLock lock(*m_framebuffer);
  m_framebuffer->setFullFrameReceived(false);
  m_framebuffer->clearDirtyRect();
}

int32_t RFBClient::applyFramebufferPixelFormat(int32_t bitsPerPixel) {
  std::lock_guard lock(m_mutex);
  if (!m_framebuffer) return 0;
  CYPLayerLock layerLock(*m_framebuffer);
  const int32_t wanted = bitsPerPixel == 16 ? m_pixelChoice16 : m_pixelChoice32;
  if (m_framebuffer->pixelFormat() != wanted || !m_framebuffer->bitmap())
    m_framebuffer->setPixelFormat(static_cast<ZBitmapFormat>(wanted));
  return 0;
}

bool RFBClient::isScreenSizeAllowed(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kLargestScreenSide && height <= kLargestScreenSide &&
         width * height <= kLargestScreenArea;
}

int32_t RFBClient::applyDesktopSize(int64_t width, int64_t height) {
  if (!isScreenSizeAllowed(width, height)) {
    zLog(kTag, this, 1, "refused desktop size %lld x %lld.", static_cast<long long>(width),
         static_cast<long long>(height));
    return kRFBResultInvalidFramebuffer;
  }
  if (m_renderer) {
    const ZIntRect desktop = m_renderer->desktopRect();
    if (desktop.width == width && desktop.height == height) return 0;
  }
  MRFBClientDelegate* listener = delegate();
  return listener ? listener->desktopSizeDidChange(this, width, height, width, height) : 0;
}

// --- The update loop

int32_t RFBClient::readFramebufferUpdate(bool* displayInformation) {
  if (displayInformation) *displayInformation = false;
  uint8_t head[3];
  if (const int32_t result = m_source->readExactly(head, 3); result < 0) return result;
  const uint32_t count = rfbBE16(head + 1);
  // Taken once for the whole update, so that no rectangle waits for the
  // engine's mutex, which other threads hold while they write.
  MRFBClientDelegate* const listener = delegate();
  RFBPixelFormat format;
  currentPixelFormat(reinterpret_cast<uint8_t*>(&format));
  bool painted = false;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t header[12];
    if (const int32_t result = m_source->readExactly(header, 12); result < 0) return result;
    const ZIntRect rect{rfbBE16(header), rfbBE16(header + 2), rfbBE16(header + 4), rfbBE16(header + 6)};
    const auto encoding = static_cast<int32_t>(rfbBE32(header + 8));
    if (canReceiveEncoding(encoding)) {
      if (const Admission admission = rectangleAdmission(encoding); admission != Admission::kTake) {
        zLog(kTag, this, 2, "fbUpdate: %s encoding 0x%x, which was not announced.",
             admission == Admission::kDrop ? "dropped" : "error: refused", static_cast<uint32_t>(encoding));
        if (admission == Admission::kRefuse) return kZResultFail;
        continue;
      }
    }
    int32_t result = 0;
    bool last = false;
    const int index = paintedEncodingIndex(encoding);
    // A decoder may still be drawing its earlier rectangles; whatever comes
    // next from elsewhere must see them.
    if (const int32_t finished = finishDecoders(index); finished < 0) return finished;
    if (index >= 0) {
      // Checked here for every picture encoding, so that no decoder ever
      // starts on a rectangle it could only partly draw.
      const bool regions = encoding == RFBEncoding::kAppleRegions;
      if (!regions && !RFBDecoder::isInside(m_framebuffer.get(), rect)) {
        zLog(kTag, this, 2, "fbUpdate: rect outside framebuffer");
        return kZResultFail;
      }
      result = encoding == RFBEncoding::kCopyRect ? copyRect(rect) : decodePixelRect(index, rect, format);
      if (result == 0) {
        // A region list's decoder marks each record it drew.
        if (!regions) notePainted(index, rect, listener);
        painted = true;
      }
    } else {
      switch (encoding) {
        case RFBPseudoEncoding::kDesktopSize: result = applyDesktopSize(rect.width, rect.height); break;
        case RFBPseudoEncoding::kLastRect: last = true; break;
        case RFBPseudoEncoding::kPointerPosition:
        case RFBPseudoEncoding::kApplePointerPosition:
          if (listener) listener->pointerPositionDidChange(this, rect.x, rect.y);
          break;
        case RFBPseudoEncoding::kAppleDisplayInformation:
          if (displayInformation) *displayInformation = true;
          result = readDisplayInformation(rect);
          break;
        case RFBPseudoEncoding::kAppleDisplayConfiguration:
          if (displayInformation) *displayInformation = true;
          result = readDisplayConfiguration();
          break;
        case RFBPseudoEncoding::kRichCursor: {
          result = m_cursorDecoder->decode(rect, format);
          // An empty shape says nothing about the cursor.
          ZSmartPtr<ZBitmap> bitmap = m_cursorDecoder->bitmap();
          const ZIntSize size = bitmap->size();
          const ZIntPoint hotSpot = m_cursorDecoder->hotSpot();
          if (result == 0 && listener && size.width > 0 && size.height > 0)
            listener->cursorShapeDidChange(this, bitmap.get(), hotSpot.x, hotSpot.y, true);
          break;
        }
        case RFBPseudoEncoding::kAppleCursor: {
          result = m_appleCursorDecoder->decode(rect, format);
          ZSmartPtr<ZBitmap> bitmap = m_appleCursorDecoder->bitmap();
          const ZIntSize size = bitmap->size();
          const ZIntPoint hotSpot = m_appleCursorDecoder->hotSpot();
          if (result == 0 && listener)
            listener->cursorShapeDidChange(this, size.width > 0 && size.height > 0 ? bitmap.get() : nullptr, hotSpot.x,
                                           hotSpot.y, false);
          break;
        }
        case RFBPseudoEncoding::kAppleUserNameAndIcon: result = readUserNameAndIcon(rect); break;
        case RFBPseudoEncoding::kAppleEncryptionKey: result = readEncryptionKey(); break;
        default:
          zLog(kTag, this, 2, "fbUpdate: error: unsupported encoding 0x%x.", static_cast<uint32_t>(encoding));
          return kZResultFail;
      }
    }
    if (result < 0) {
      zLog(kTag, this, 2, "fbUpdate: decoder fail");
      return result;
    }
    if (last) break;
  }
  if (const int32_t finished = finishDecoders(-1); finished < 0) return finished;
  releaseOversizedScratch();
  if (!painted) return 0;

  ZIntRect dirty;
  {
    CYPLayerLock lock(*m_framebuffer);
    dirty = m_framebuffer->dirtyRect();
    const ZIntSize size = m_framebuffer->bitmapSize();
    if (!m_fullFrame && dirty.x == 0 && dirty.y == 0 && dirty.width >= size.width - 2 &&
        dirty.height >= size.height - 2) {
      m_fullFrame = true;
      m_framebuffer->setFullFrameReceived(true);
      m_framebuffer->addDirtyRect({0, 0, size.width, size.height});
    }
  }
  if (m_fullFrame && listener) listener->framebufferDidUpdate(this, dirty, true);
  return 0;
}

void RFBClient::releaseOversizedScratch() {
  // No rectangle of this frame buffer needs more than a few bytes a pixel of
  // scratch (ZRLE's inflated tiles are the most: 4 a pixel and their
  // subencodings); a buffer past that grew for a payload out of the
  // ordinary, which is not kept for the rest of the session.
  const ZIntSize size = m_framebuffer->bitmapSize();
  const auto pixels = static_cast<uint64_t>(size.width) * static_cast<uint64_t>(size.height);
  m_source->releaseBuffersPast(std::bit_ceil(std::max(kKeptScratchBytes, pixels * kKeptScratchBytesPerPixel)));
}

int32_t RFBClient::decodePixelRect(int index, const ZIntRect& rect, const RFBPixelFormat& format) {
  ZSmartPtr<RFBDecoder>& decoder = m_decoders[index];
  if (!decoder) {
    ZSmartPtr<RFBDecoder> made = createDecoder(kPaintedEncodings[index]);
    made->attach(m_source.get(), m_framebuffer.get());
    std::lock_guard lock(m_mutex);
    decoder = made;
  }
  return decoder->decode(rect, format);
}

int32_t RFBClient::finishDecoders(int except) {
  int32_t failure = 0;
  for (int i = 0; i < kPaintedEncodingCount; ++i) {
    if (i == except || !m_decoders[i]) continue;
    if (const int32_t result = m_decoders[i]->finish(); result < 0 && failure == 0) failure = result;
  }
  return failure;
}

int32_t RFBClient::copyRect(const ZIntRect& rect) {
  uint8_t position[4];
  if (const int32_t result = m_source->readExactly(position, 4); result < 0) return result;
  const ZIntRect from{rfbBE16(position), rfbBE16(position + 2), rect.width, rect.height};
  if (!RFBDecoder::isInside(m_framebuffer.get(), from)) {
    zLog(kTag, this, 2, "fbUpdate: rect outside framebuffer");
    return kZResultFail;
  }
  CYPLayerLock lock(*m_framebuffer);
  m_framebuffer->copyRect(from, rect.x, rect.y);
  return 0;
}

void RFBClient::notePainted(int index, const ZIntRect& rect, MRFBClientDelegate* listener) {
  m_paintCounts[index].rectangles.fetch_add(1, std::memory_order_relaxed);
  m_paintCounts[index].pixels.fetch_add(static_cast<uint64_t>(rect.width * rect.height), std::memory_order_relaxed);
  ZIntRect dirty;
  {
    CYPLayerLock lock(*m_framebuffer);
    m_framebuffer->addDirtyRect(rect);
    dirty = m_framebuffer->dirtyRect();
  }
  if (!m_fullFrame && listener) listener->framebufferDidUpdate(this, dirty, false);
}

// --- Apple pseudo-encodings

void RFBClient::reportLockBit(bool locked) {
  if (m_displayFlagsSeen && locked == m_lastLockBit) return;
  m_displayFlagsSeen = true;
  m_lastLockBit = locked;
  if (MRFBClientDelegate* listener = delegate()) listener->screenLockStateDidChange(this, locked);
}

int32_t RFBClient::readDisplayRecords(uint8_t* head, uint32_t headBytes, uint32_t countOffset, uint32_t recordBytes,
                                      uint32_t* records) {
  if (const int32_t result = m_source->readExactly(head, headBytes); result < 0) return result;
  *records = rfbBE16(head + countOffset);
  return m_source->readIntoInputBuffer(uint64_t{*records} * recordBytes, true);
}

int32_t RFBClient::readDisplayInformation(const ZIntRect& rect) {
  uint8_t head[10];
  constexpr uint32_t kRecordBytes = 28;
  uint32_t records = 0;
  if (const int32_t result = readDisplayRecords(head, sizeof head, 8, kRecordBytes, &records); result < 0)
    return result;
  const uint32_t width = rfbBE16(head);
  const uint32_t height = rfbBE16(head + 2);
  const uint32_t flags = rfbBE32(head + 4);
  if (rect.width == 0 || rect.height == 0) return 0;
  reportLockBit(flags & 1);
  // A display of no size would make the session's scale infinite.
  if (width == 0 || height == 0) {
    zLog(kTag, this, 1, "refused display information of %u x %u.", width, height);
    return 0;
  }
  // The rectangle's size becomes the frame buffer's.
  if (!isScreenSizeAllowed(width, height) || !isScreenSizeAllowed(rect.width, rect.height)) {
    zLog(kTag, this, 1, "refused display information of %u x %u in a frame buffer of %lld x %lld.", width, height,
         static_cast<long long>(rect.width), static_cast<long long>(rect.height));
    return kRFBResultInvalidFramebuffer;
  }
  const ZIntSize screen = remoteScreenSize();
  ZSmartPtr<ZMutableArray> displays = ZMutableArray::create();
  displays->addObject(displayEntry(kWholeDesktop, screen.width, screen.height));
  uint32_t current = kWholeDesktop;
  const uint8_t* record = m_source->inputBuffer();
  for (uint32_t i = 0; i < records; ++i, record += kRecordBytes) {
    const uint32_t id = rfbBE32(record);
    const uint32_t recordWidth = rfbBE16(record + 4);
    const uint32_t recordHeight = rfbBE16(record + 6);
    displays->addObject(displayEntry(id, recordWidth, recordHeight));
    if (recordWidth == width && recordHeight == height) current = id;
  }
  if (MRFBClientDelegate* listener = delegate()) {
    listener->displayConfigurationDidChange(this, width, height, displays.get(), rect.width, rect.height, false,
                                            current);
  }
  return 0;
}

int32_t RFBClient::readDisplayConfiguration() {
  uint8_t head[22];
  constexpr uint32_t kRecordBytes = 56;
  uint32_t records = 0;
  if (const int32_t result = readDisplayRecords(head, sizeof head, 20, kRecordBytes, &records); result < 0)
    return result;
  int64_t width = rfbBE16(head + 4);
  int64_t height = rfbBE16(head + 6);
  int64_t scaledWidth = rfbBE16(head + 8);
  int64_t scaledHeight = rfbBE16(head + 10);
  const uint32_t current = rfbBE32(head + 12);
  const uint32_t flags = rfbBE32(head + 16);
  reportLockBit(flags & 1);
  ZSmartPtr<ZMutableArray> displays = ZMutableArray::create();
  ZSmartPtr<ZMutableDictionary> desktop = displayEntry(kWholeDesktop, width, height);
  setNumber(desktop.get(), "scaledWidth", scaledWidth);
  setNumber(desktop.get(), "scaledHeight", scaledHeight);
  displays->addObject(desktop);
  const uint8_t* record = m_source->inputBuffer();
  for (uint32_t i = 0; i < records; ++i, record += kRecordBytes) {
    const uint32_t id = rfbBE32(record + 16);
    const int64_t top = signed16(record + 20);
    const int64_t left = signed16(record + 22);
    const int64_t bottom = signed16(record + 24);
    const int64_t right = signed16(record + 26);
    const int64_t scaledTop = signed16(record + 28);
    const int64_t scaledLeft = signed16(record + 30);
    const int64_t scaledBottom = signed16(record + 32);
    const int64_t scaledRight = signed16(record + 34);
    ZSmartPtr<ZMutableDictionary> display = displayEntry(id, right - left, bottom - top);
    setNumber(display.get(), "x", left);
    setNumber(display.get(), "y", top);
    setScale(display.get(), "displayScale", bigEndianDouble(record));
    setScale(display.get(), "scale", bigEndianDouble(record + 8));
    setNumber(display.get(), "scaledX", scaledLeft);
    setNumber(display.get(), "scaledY", scaledTop);
    setNumber(display.get(), "scaledWidth", scaledRight - scaledLeft);
    setNumber(display.get(), "scaledHeight", scaledBottom - scaledTop);
    displays->addObject(display);
    if (id == current) {
      width = right - left;
      height = bottom - top;
      scaledWidth = scaledRight - scaledLeft;
      scaledHeight = scaledBottom - scaledTop;
    }
  }
  const bool empty = width <= 0 || height <= 0 || scaledWidth <= 0 || scaledHeight <= 0;
  // The scaled size becomes the frame buffer's.
  if (empty || !isScreenSizeAllowed(width, height) || !isScreenSizeAllowed(scaledWidth, scaledHeight)) {
    zLog(kTag, this, 1, "refused display configuration of %lld x %lld scaled to %lld x %lld.",
         static_cast<long long>(width), static_cast<long long>(height), static_cast<long long>(scaledWidth),
         static_cast<long long>(scaledHeight));
    // A configuration of no size says nothing; one past the caps ends the
    // session as a DesktopSize past them does.
    return empty ? 0 : kRFBResultInvalidFramebuffer;
  }
  if (MRFBClientDelegate* listener = delegate()) {
    listener->displayConfigurationDidChange(this, width, height, displays.get(), scaledWidth, scaledHeight, true,
                                            current);
  }
  return 0;
}

int32_t RFBClient::readUserNameAndIcon(const ZIntRect& rect) {
  if (rect.width > kLargestIconSide || rect.height > kLargestIconSide) {
    zLog(kTag, this, 1, "image is too big: %d x %d.", static_cast<int>(rect.width), static_cast<int>(rect.height));
    return kRFBResultInvalidFramebuffer;
  }
  uint8_t lengthBytes[2];
  if (const int32_t result = m_source->readExactly(lengthBytes, 2); result < 0) return result;
  const uint32_t nameLength = rfbBE16(lengthBytes);
  if (nameLength > kLargestUserName) {
    zLog(kTag, this, 1, "name is too big: %d.", static_cast<int>(nameLength));
    return kRFBResultInvalidFramebuffer;
  }
  char name[kLargestUserName + 1];
  if (const int32_t result = m_source->readExactly(name, nameLength); result < 0) return result;
  name[nameLength] = 0;

  ZSmartPtr<ZBitmap> icon;
  if (rect.width > 0 && rect.height > 0) {
    uint8_t sizeAndKind[8];
    if (const int32_t result = m_source->readExactly(sizeAndKind, 8); result < 0) return result;
    const uint32_t size = rfbBE32(sizeAndKind);
    const uint32_t kind = rfbBE32(sizeAndKind + 4);
    const uint64_t pixelBytes = static_cast<uint64_t>(rect.width) * 4 * static_cast<uint64_t>(rect.height);
    if (size >= kLargestIconData || (kind == kIconRaw && size > pixelBytes)) {
      zLog(kTag, this, 1, "image size is too big: %d.", static_cast<int>(size));
      return kRFBResultInvalidFramebuffer;
    }
    if (size != 0 && kind != kIconRaw && kind != kIconDeflated) {
      // An icon of a kind we cannot read is dropped, its bytes too, so the
      // next rectangle starts where it should.
      if (const int32_t result = m_source->skip(size); result < 0) return result;
    } else if (size != 0) {
      if (m_source->reserveWorkBuffer(pixelBytes) < 0) return kZResultFail;
      uint8_t* pixels = m_source->workBuffer();
      // What the server leaves out stays black, never what the buffer held.
      std::memset(pixels, 0, pixelBytes);
      if (kind == kIconRaw) {
        if (const int32_t result = m_source->readExactly(pixels, size); result < 0) return result;
      } else {
        if (const int32_t result = m_source->readIntoInputBuffer(size, true); result < 0) return result;
        ZSmartPtr<ZZLibHelper> inflater = ZZLibHelper::create();
        if (!inflater ||
            inflater->decompressBuffer(m_source->inputBuffer(), size, pixels, static_cast<uint32_t>(pixelBytes)) != 0)
          return kZResultZLibError;
      }
      const int32_t format = framebufferPixelFormat();
      if (format >= 0 && format <= 3) {
        const int64_t rowBytes = rect.width * (format == 1 || format == 3 ? 2 : 4);
        icon = ZBitmapGeneric::createWithData(static_cast<ZBitmapFormat>(format), rect.width, rect.height, rowBytes,
                                              false, pixels, true);
      }
    }
  }
  ZSmartPtr<ZString> text = ZString::createWithUTF8String(name);
  if (MRFBClientDelegate* listener = delegate())
    listener->userNameAndIconDidArrive(this, text ? text.get() : zString("").get(), icon.get());
  return 0;
}

int32_t RFBClient::readEncryptionKey() {
  uint8_t block[36];
  if (const int32_t result = m_source->readExactly(block, sizeof block); result < 0) return result;
  zLog(kTag, this, 2, "encryptionMethod %d.", static_cast<int>(rfbBE32(block)));
  std::lock_guard lock(m_mutex);
  // Only an Apple logon gives the key the new one arrives under, and the
  // switch happens once: anything else would read the stream with a key the
  // server never meant.
  if (!m_sessionCryptor || m_encryptionOn) {
    zLog(kTag, this, 1, "refused stream encryption key: %s.",
         m_encryptionOn ? "encryption is already on" : "no session key");
    OPENSSL_cleanse(block, sizeof block);
    return kZResultFail;
  }
  uint8_t* keys = block + 4;
  int32_t result = m_sessionCryptor->decryptBytes(keys, 32, keys);
  if (result == 0) result = m_writer->writeEncryptionRequest(2, 1);
  ZSmartPtr<ZAESCryptorECB> sessionCryptor = result == 0 ? ZAESCryptorECB::create(keys, 128) : nullptr;
  ZSmartPtr<ZAESCryptorCBC> streamCryptor = result == 0 ? ZAESCryptorCBC::create(keys, 128, keys + 16) : nullptr;
  OPENSSL_cleanse(block, sizeof block);
  if (result < 0) return result;
  if (!sessionCryptor || !streamCryptor) return kZResultFail;
  m_sessionCryptor = sessionCryptor;
  m_streamCryptor = streamCryptor;
  m_source->enableDecryption(streamCryptor.get());
  m_writer->enableEncryption(streamCryptor.get());
  m_encryptionOn = true;
  return 0;
}
