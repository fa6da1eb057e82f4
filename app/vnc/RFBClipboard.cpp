#include "app/vnc/RFBClipboard.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "network/ZGZipStream.h"
#include "network/ZZLibHelper.h"

namespace {

// The types a promise announcement may list.
constexpr std::array<const char*, 5> kPromiseTypes = {kCYClipboardTypeUTF8Text, kCYClipboardTypePNG,
                                                      kCYClipboardTypeJPEG, kCYClipboardTypeTIFF,
                                                      kCYClipboardTypeRTF};
constexpr std::array<uint32_t, 4> kFormats = {kRFBClipboardFormatText, kRFBClipboardFormatRTF,
                                              kRFBClipboardFormatHTML, kRFBClipboardFormatDIB};
// The inflated payload never needs more than every format at its largest.
constexpr uint64_t kLargestInflated = kFormats.size() * (4 + RFBClipboard::kLargestFormatSize);
constexpr uint64_t kInflateStep = 0x10000;

void putU32(uint8_t* bytes, uint32_t value) {
  bytes[0] = static_cast<uint8_t>(value >> 24);
  bytes[1] = static_cast<uint8_t>(value >> 16);
  bytes[2] = static_cast<uint8_t>(value >> 8);
  bytes[3] = static_cast<uint8_t>(value);
}

uint32_t getU32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// The text with every LF as CR-LF (an LF behind a CR too), in UTF-8; null
// without a UTF-8 form.
ZSmartPtr<ZData> windowsLines(const ZString* text) {
  if (!text) return nullptr;
  ZSmartPtr<ZString> converted = text->stringByReplacingOccurrencesOfString(zString("\n").get(), zString("\r\n").get());
  return converted ? converted->dataUsingEncoding(kZStringEncodingUTF8) : nullptr;
}

// UTF-8 bytes with CR-LF as LF; null when they are not UTF-8.
ZSmartPtr<ZString> unixLines(const uint8_t* bytes, uint64_t length) {
  ZSmartPtr<ZString> text = ZString::createWithBytes(bytes, length, kZStringEncodingUTF8);
  if (!text) return nullptr;
  return text->stringByReplacingOccurrencesOfString(zString("\r\n").get(), zString("\n").get());
}

// Inflates a sync-flushed zlib payload as far as it goes, up to the limit:
// 0 with what came out (a stream that merely stops is no error here: the
// formats it lacks are), or -130.
int32_t inflatePayload(const uint8_t* bytes, uint64_t length, std::vector<uint8_t>* out) {
  ZSmartPtr<ZZLibHelper> helper = ZZLibHelper::create();
  const uint8_t* source = bytes;
  uint32_t sourceLength = static_cast<uint32_t>(length);
  while (out->size() < kLargestInflated) {
    const uint64_t used = out->size();
    const uint64_t step = std::min<uint64_t>(kInflateStep, kLargestInflated - used);
    out->resize(used + step);
    uint8_t* destination = out->data() + used;
    uint32_t space = static_cast<uint32_t>(step);
    const int32_t result =
        helper->decompressBufferPart(&source, &sourceLength, &destination, &space, true, kZLibFormatZLib);
    out->resize(used + (step - space));
    if (result == -130) return result;
    // The end of the stream, or no progress left: all there is has come.
    if (result != 0 || (sourceLength == 0 && space > 0)) break;
  }
  return 0;
}

}  // namespace

ZSmartPtr<RFBClipboard> RFBClipboard::create() { return zNew<RFBClipboard>(); }

void RFBClipboard::setServerCapabilities(uint32_t flags, uint32_t, uint32_t, uint32_t, uint32_t) {
  m_serverFlags = flags;
}

int32_t RFBClipboard::setSingleItem(const ZString* type, ZData* data) {
  clear();
  setItem(type, data);
  return 0;
}

int32_t RFBClipboard::addPromisedTypes(const ZArray* types) {
  if (!types) return -1;
  bool listed = false;
  for (uint64_t i = 0; i < types->count(); ++i) {
    ZSmartPtr<ZString> type = types->objectAtIndexAs<ZString>(i);
    if (!type) continue;
    if (std::none_of(kPromiseTypes.begin(), kPromiseTypes.end(),
                     [&](const char* name) { return zIsText(type.get(), name); })) {
      continue;
    }
    setItem(type.get(), nullptr);
    listed = true;
  }
  return listed ? 0 : -1;
}

int32_t RFBClipboard::readExtendedProvide(uint32_t flags, ZInputStream* stream, uint64_t compressedLength) {
  if (!stream) return -1;
  if (compressedLength > kLargestCompressedPayload) {
    // Taken off the stream and dropped, so the next message still parses.
    std::vector<uint8_t> scratch(kInflateStep);
    for (uint64_t left = compressedLength; left > 0;) {
      const uint64_t n = std::min<uint64_t>(left, scratch.size());
      if (const int32_t result = stream->readFully(scratch.data(), n, nullptr); result < 0) return result;
      left -= n;
    }
    return -1;
  }
  std::vector<uint8_t> compressed(compressedLength);
  if (compressedLength > 0) {
    if (const int32_t result = stream->readFully(compressed.data(), compressedLength, nullptr); result < 0) {
      return result;
    }
  }
  return readExtendedProvideBytes(flags, compressed.data(), compressed.size());
}

int32_t RFBClipboard::readExtendedProvideBytes(uint32_t flags, const uint8_t* bytes, uint64_t length) {
  if (length > kLargestCompressedPayload) return -1;
  std::vector<uint8_t> inflated;
  if (const int32_t result = inflatePayload(bytes, length, &inflated); result < 0) return result;
  uint64_t at = 0;
  for (const uint32_t format : kFormats) {
    if (!(flags & format)) continue;
    if (inflated.size() - at < 4) return -1;
    const uint32_t n = getU32(inflated.data() + at);
    at += 4;
    if (n > kLargestFormatSize || n > inflated.size() - at) return -1;
    const uint8_t* item = inflated.data() + at;
    at += n;
    // Text and RTF end in a zero byte that is not part of them.
    const uint64_t textLength = n > 0 ? n - 1 : 0;
    switch (format) {
      case kRFBClipboardFormatText:
        if (ZSmartPtr<ZString> text = unixLines(item, textLength)) setText(text.get());
        break;
      case kRFBClipboardFormatRTF:
        if (ZSmartPtr<ZString> rtf = unixLines(item, textLength)) setRTF(rtf.get());
        break;
      case kRFBClipboardFormatHTML:
        setHTML(ZData::createWithBytes(item, n).get());
        break;
      default:
        setDIB(ZData::createWithBytes(item, n).get());
        break;
    }
  }
  return 0;
}

int32_t RFBClipboard::extendedProvidePayload(uint32_t* flags, ZSmartPtr<ZData>* payload) {
  uint32_t outFlags = kRFBClipboardActionProvide;
  ZSmartPtr<ZMutableData> data = ZMutableData::create();
  ZSmartPtr<ZGZipStream> zip = ZGZipStream::create(kZLibFormatZLib);
  zip->setDestination(ZDataOutputStream::create(data.get()).get());
  zip->setSyncFlush(true);
  int32_t result = 0;
  const bool caps = m_serverFlags & kRFBClipboardActionCaps;
  for (const uint32_t format : kFormats) {
    if (!caps || !(m_serverFlags & format)) continue;
    ZSmartPtr<ZData> bytes;
    switch (format) {
      case kRFBClipboardFormatText:
        bytes = windowsLines(text().get());
        break;
      case kRFBClipboardFormatRTF:
        bytes = windowsLines(rtf().get());
        break;
      case kRFBClipboardFormatHTML:
        bytes = html();
        break;
      default:
        bytes = dib();
        break;
    }
    if (!bytes) continue;
    if (bytes->length() >= 0xFFFFFFFFu) continue;
    outFlags |= format;
    uint8_t length[4];
    putU32(length, static_cast<uint32_t>(bytes->length() + 1));
    const uint8_t zero = 0;
    if (result == 0) result = zip->write(length, sizeof length);
    if (result == 0 && bytes->length() > 0) result = zip->write(bytes->bytes(), bytes->length());
    if (result == 0) result = zip->write(&zero, 1);
  }
  if (const int32_t flushed = zip->flush(); result == 0) result = flushed;
  if (result < 0) return result;
  *flags = outFlags;
  *payload = data;
  return 0;
}

uint32_t RFBClipboard::extendedCapsPayload(ZSmartPtr<ZData>* payload, bool autoSync) {
  uint8_t sizes[8];
  const uint32_t size = autoSync ? kAutoSyncMaximumSize : 0;
  putU32(sizes, size);
  putU32(sizes + 4, size);
  *payload = ZData::createWithBytes(sizes, sizeof sizes);
  return kClientCapabilities;
}
