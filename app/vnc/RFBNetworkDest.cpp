#include "app/vnc/RFBNetworkDest.h"

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/vnc/RFBAppleFrame.h"
#include "app/wire/RFBWireNames.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZRandom.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZString.h"
#include "network/ZDestStreamingBuffer.h"
#include "security/ZAESCryptor.h"
#include "security/ZSHA.h"

namespace {

constexpr const char* kTag = "RFBNetworkDest";
constexpr uint32_t kDigestLength = kRFBAppleFrameDigestLength;
// Length field, payload length and digest around each frame's payload.
constexpr uint32_t kFrameOverhead = 2 + 2 + kDigestLength;

// A message under construction: big-endian numbers, zero padding.
class Message {
 public:
  explicit Message(uint8_t type) { u8(type); }
  Message() = default;
  Message& u8(uint64_t value) {
    m_bytes.push_back(static_cast<uint8_t>(value));
    return *this;
  }
  Message& u16(uint64_t value) { return u8(value >> 8).u8(value); }
  Message& u32(uint64_t value) { return u16(value >> 16).u16(value); }
  Message& u64(uint64_t value) { return u32(value >> 32).u32(value); }
  Message& f32(float value) { return u32(std::bit_cast<uint32_t>(value)); }
  Message& f64(double value) { return u64(std::bit_cast<uint64_t>(value)); }
  Message& zeros(size_t count) {
    m_bytes.insert(m_bytes.end(), count, 0);
    return *this;
  }
  Message& bytes(const void* data, size_t length) {
    if (length) m_bytes.insert(m_bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    return *this;
  }
  // A 32-bit length and the bytes.
  Message& counted(const void* data, size_t length) { return u32(length).bytes(data, length); }
  uint8_t* data() { return m_bytes.data(); }
  size_t size() const { return m_bytes.size(); }

 private:
  std::vector<uint8_t> m_bytes;
};

// The UTF-8 bytes of a text; none for an absent text or one without them.
struct UTF8 {
  explicit UTF8(const ZString* text) : bytes(text ? text->utf8String() : nullptr), length(bytes ? std::strlen(bytes) : 0) {}
  const char* bytes;
  size_t length;
};

}  // namespace

RFBNetworkDest::RFBNetworkDest(ZOutputStream* output) : m_output(output) {}

RFBNetworkDest::~RFBNetworkDest() = default;

// --- Framing

void RFBNetworkDest::enableEncryption(ZAESCryptorCBC* cryptor) {
  std::lock_guard lock(m_mutex);
  m_hasher = ZSHA::createSHA1();
  m_frame.assign(kFrameBufferSize, 0);
  m_cryptor = ZSmartPtr<ZAESCryptorCBC>(cryptor);
  m_sequence = 0;
}

bool RFBNetworkDest::isEncrypting() {
  std::lock_guard lock(m_mutex);
  return m_cryptor != nullptr;
}

int32_t RFBNetworkDest::writeOneFrame(const uint8_t* bytes, uint32_t length) {
  const uint32_t blockLength = rfbAppleFrameBlockLength(length);
  uint8_t* frame = m_frame.data();
  frame[0] = static_cast<uint8_t>(blockLength >> 8);
  frame[1] = static_cast<uint8_t>(blockLength);
  uint8_t* block = frame + 2;
  block[0] = static_cast<uint8_t>(length >> 8);
  block[1] = static_cast<uint8_t>(length);
  if (length) std::memcpy(block + 2, bytes, length);
  if (zRandomBytes(block + 2 + length, blockLength - length - 22) < 0) return kZResultFail;
  ZSmartPtr<ZMutableData> digest = rfbAppleFrameDigest(m_hasher.get(), m_sequence++, block, blockLength);
  if (!digest) return kZResultFail;
  std::memcpy(block + blockLength - kDigestLength, digest->bytes(), kDigestLength);
  if (const int32_t result = m_cryptor->encryptBytes(block, blockLength, block); result < 0) return result;
  return m_output->write(frame, blockLength + 2);
}

int32_t RFBNetworkDest::writeFrame(const void* bytes, uint64_t length) {
  if (!m_cryptor) return m_output->write(bytes, length);
  static_assert(kLargestFramePayload + kFrameOverhead + 15 <= kFrameBufferSize);
  const uint8_t* at = static_cast<const uint8_t*>(bytes);
  int32_t result = 0;
  do {
    const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(length, kLargestFramePayload));
    result = writeOneFrame(at, piece);
    at += piece;
    length -= piece;
  } while (result == 0 && length > 0);
  return result;
}

int32_t RFBNetworkDest::writeBytes(const void* bytes, uint64_t length) {
  std::lock_guard lock(m_mutex);
  return writeFrame(bytes, length);
}

void RFBNetworkDest::cancel() {
  ZSmartPtr<ZOutputStream> output;
  {
    std::lock_guard lock(m_mutex);
    output = m_output;
  }
  if (output) output->cancel();
}

bool RFBNetworkDest::isOutputFlushed() {
  std::lock_guard lock(m_mutex);
  MDestStreamBuffer* buffer = zCastBorrowed<MDestStreamBuffer>(m_output.get());
  return !buffer || buffer->freeSpace() == buffer->bufferSize();
}

// --- Handshake

int32_t RFBNetworkDest::writeProtocolVersion(int32_t major, int32_t minor) {
  char text[32];
  std::snprintf(text, sizeof text, "RFB %03d.%03d\n", major, minor);
  return writeBytes(text, 12);
}

int32_t RFBNetworkDest::writeUInt8(uint8_t value) { return writeBytes(&value, 1); }

int32_t RFBNetworkDest::writeClientInit(uint8_t shared) { return writeBytes(&shared, 1); }

int32_t RFBNetworkDest::writeSessionSelectReply(uint8_t choice) {
  Message message;
  message.u16(72).u16(1).zeros(4).u8(choice).u8(0);
  constexpr char kClientName[] = "Calyra";
  message.bytes(kClientName, sizeof kClientName - 1).zeros(64 - (sizeof kClientName - 1));
  return writeBytes(message.data(), message.size());
}

// --- Standard messages

int32_t RFBNetworkDest::writeSetPixelFormat(const uint8_t pixelFormat[16]) {
  Message message(RFBClientMessage::kSetPixelFormat);
  message.zeros(3).bytes(pixelFormat, 16);
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeSetEncodings(const ZArray* encodings) {
  if (!encodings || encodings->count() == 0 || encodings->count() > 0xFFFF) return kZResultFail;
  Message message(RFBClientMessage::kSetEncodings);
  message.u8(0).u16(encodings->count());
  for (uint64_t i = 0; i < encodings->count(); ++i) {
    const ZNumber* number = zCastBorrowed<ZNumber>(encodings->objectAtIndexNoRetain(i));
    message.u32(static_cast<uint32_t>(number ? number->intValue() : 0));
  }
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeFramebufferUpdateRequest(int64_t x, int64_t y, int64_t width, int64_t height,
                                                      bool incremental) {
  Message message(RFBClientMessage::kFramebufferUpdateRequest);
  message.u8(incremental ? 1 : 0).u16(x).u16(y).u16(width).u16(height);
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeKeyEvent(uint32_t keysym, bool down) {
  Message message(RFBClientMessage::kKeyEvent);
  message.u8(down ? 1 : 0).zeros(2).u32(keysym);
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writePointerEvent(uint8_t buttonMask, int64_t x, int64_t y) {
  Message message(RFBClientMessage::kPointerEvent);
  message.u8(buttonMask).u16(x).u16(y);
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeClientCutText(const void* text, uint32_t length) {
  Message message(RFBClientMessage::kClientCutText);
  message.zeros(3).u32(length);
  std::lock_guard lock(m_mutex);
  if (const int32_t result = writeFrame(message.data(), message.size()); result < 0 || length == 0) return result;
  return writeFrame(text, length);
}

int32_t RFBNetworkDest::writeExtendedCutText(uint32_t flags, const ZData* payload) {
  const uint64_t length = payload ? payload->length() : 0;
  if (length > 0x7FFFFFFB) return kZResultFail;
  Message header(RFBClientMessage::kClientCutText);
  header.zeros(3).u32(static_cast<uint32_t>(-static_cast<int32_t>(4 + length)));
  Message flagsWord;
  flagsWord.u32(flags);
  std::lock_guard lock(m_mutex);
  int32_t result = writeFrame(header.data(), header.size());
  if (result == 0) result = writeFrame(flagsWord.data(), flagsWord.size());
  if (result == 0 && length > 0) result = writeFrame(payload->bytes(), length);
  return result;
}

// --- UltraVNC

int32_t RFBNetworkDest::writeUltraScale(uint8_t scale) {
  Message message(RFBClientMessage::kScale);
  message.u8(scale).zeros(2);
  return writeBytes(message.data(), message.size());
}

// --- Apple Screen Sharing

int32_t RFBNetworkDest::writeAppleScale(double scale) {
  Message message(RFBClientMessage::kScale);
  message.u8(0).f64(scale);
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeType9Message(uint32_t flags, const ZIntRect& rect) {
  Message message(RFBClientMessage::kAppleType9);
  message.u8(0).u8(0).u8(1).u32((flags & 1) ? 0 : 0xFFFFFFFF);
  message.u16(rect.x).u16(rect.y).u16(rect.width).u16(rect.height);
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeType10Message(uint16_t value) {
  Message message(RFBClientMessage::kAppleType10);
  message.u8(0).u16(value);
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeAppleClipboardRequest(uint8_t kind, uint32_t requestNumber) {
  Message message(RFBClientMessage::kAppleClipboardRequest);
  message.u8(kind).zeros(2).u32(requestNumber);
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeScreenLock(uint16_t value, const ZString* text) {
  const UTF8 utf8(text);
  const size_t length = std::min<size_t>(utf8.length, kLargestLockText);
  Message message(RFBClientMessage::kAppleScreenLock);
  message.u8(0).u16(value).u16(length).bytes(utf8.bytes, length);
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeType13Message(uint32_t value, uint8_t flag) {
  Message message(RFBClientMessage::kAppleType13);
  message.u8(flag).zeros(2).u32(value);
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeDragStart(uint32_t dragNumber) {
  Message message(RFBClientMessage::kAppleDragStart);
  message.zeros(3).u32(dragNumber);
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeEncryptedKeyEvent(ZAESCryptorECB* cryptor, bool down, uint32_t keysym,
                                               uint16_t keyboardType, uint16_t keyCode, uint64_t microseconds) {
  if (!cryptor) return kZResultFail;
  Message message(RFBClientMessage::kAppleEncryptedEvent);
  message.u8(keyboardType ? 1 : 0).u8(0xFF).u8(down ? 1 : 0).u32(keysym).u32(microseconds).zeros(2);
  message.u16(keyboardType).u16(keyboardType ? keyCode : 0);
  if (const int32_t result = cryptor->encryptBytes(message.data() + 2, 16, message.data() + 2); result < 0)
    return result;
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeEncryptedPointerEvent(ZAESCryptorECB* cryptor, uint8_t buttonMask, int64_t x, int64_t y,
                                                   uint64_t microseconds) {
  if (!cryptor) return kZResultFail;
  Message message(RFBClientMessage::kAppleEncryptedEvent);
  message.u8(0).zeros(6).u32(microseconds).u8(0xFF).u8(buttonMask).u16(x).u16(y);
  if (const int32_t result = cryptor->encryptBytes(message.data() + 2, 16, message.data() + 2); result < 0)
    return result;
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeEncryptionRequest(uint16_t a, uint16_t b) {
  Message message(RFBClientMessage::kAppleEncryptionRequest);
  message.u8(0).u16(a).u16(b).u16(a == 1 ? 1 : 0);
  if (a == 1) message.u32(1);
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeType20Message(uint16_t value) {
  Message message(RFBClientMessage::kAppleType20);
  message.u8(0).u16(4).zeros(2).u16(value);
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeClipboardSyncMode(uint16_t mode) {
  Message message(RFBClientMessage::kAppleClipboardSyncMode);
  message.u8(0).u16(mode).zeros(4);
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeGesture(uint16_t subtype, std::span<const int64_t> integers,
                                     std::span<const float> floats, double value) {
  // Per subtype, its fields after the head: I a 32-bit and S a 16-bit
  // integer, F a float, D the double.
  const char* layout = nullptr;
  switch (subtype) {
    case 1:
    case 2: layout = "ISS"; break;
    case 3:
    case 5: layout = "DSS"; break;
    case 4:
    case 7: layout = "SS"; break;
    case 6: layout = "IIFFFFFFIISS"; break;
    case 8: layout = "FFFIIISS"; break;
    case 11: layout = "SSSIIIIIIIIIISS"; break;
    default: return kZResultFail;
  }
  const size_t wantedIntegers = std::count_if(layout, layout + std::strlen(layout), [](char c) { return c == 'I' || c == 'S'; });
  const size_t wantedFloats = std::count(layout, layout + std::strlen(layout), 'F');
  if (integers.size() != wantedIntegers || floats.size() != wantedFloats) return kZResultFail;
  Message body;
  size_t nextInteger = 0;
  size_t nextFloat = 0;
  for (const char* field = layout; *field; ++field) {
    switch (*field) {
      case 'I': body.u32(static_cast<uint64_t>(integers[nextInteger++])); break;
      case 'S': body.u16(static_cast<uint64_t>(integers[nextInteger++])); break;
      case 'F': body.f32(floats[nextFloat++]); break;
      default: body.f64(value); break;
    }
  }
  Message message(RFBClientMessage::kAppleGesture);
  message.u8(0).u16(4 + body.size()).u16(1).u16(subtype).bytes(body.data(), body.size());
  return writeBytes(message.data(), message.size());
}

bool RFBNetworkDest::deflate(const ZData* data, std::vector<uint8_t>* compressed) {
  const uint64_t length = data->length();
  compressed->resize(length + length / 16384 * 32 + 10006);
  z_stream stream{};
  int result = deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
  if (result != Z_OK) {
    zLog(kTag, this, 2, "error: deflateInit2() returns %d.", result);
    return false;
  }
  stream.next_in = data->bytes();
  stream.avail_in = static_cast<uInt>(length);
  stream.next_out = compressed->data();
  stream.avail_out = static_cast<uInt>(compressed->size());
  result = ::deflate(&stream, Z_SYNC_FLUSH);
  const bool whole = result == Z_OK && stream.avail_in == 0;
  compressed->resize(stream.total_out);
  deflateEnd(&stream);
  if (!whole) {
    zLog(kTag, this, 2, "error: deflate() returns %d.", result);
    return false;
  }
  return true;
}

int32_t RFBNetworkDest::writeDeflated(const ZData* clipboard, uint8_t flag) {
  if (!clipboard || clipboard->length() > 0xFFFFFFFFu / 2) return kZResultFail;
  std::vector<uint8_t> compressed;
  if (!deflate(clipboard, &compressed)) return kZResultFail;
  Message header(RFBClientMessage::kAppleClipboard);
  header.u8(0).u8(flag).zeros(5).u32(clipboard->length()).u32(compressed.size());
  std::lock_guard lock(m_mutex);
  if (const int32_t result = writeFrame(header.data(), header.size()); result < 0) return result;
  return writeFrame(compressed.data(), compressed.size());
}

int32_t RFBNetworkDest::writeDragData(uint32_t dragNumber, const ZData* data) {
  std::vector<uint8_t> compressed;
  uint64_t length = 0;
  if (data && data->length() > 0 && data->length() <= 0xFFFFFFFFu / 2) {
    length = data->length();
    if (!deflate(data, &compressed)) compressed.clear();
  }
  Message header(RFBClientMessage::kAppleDragData);
  header.zeros(3).u32(dragNumber).u32(length).u32(compressed.size());
  std::lock_guard lock(m_mutex);
  const int32_t result = writeFrame(header.data(), header.size());
  if (result < 0 || compressed.empty()) return result;
  return writeFrame(compressed.data(), compressed.size());
}

int32_t RFBNetworkDest::writeClientCapabilities(uint16_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f,
                                                uint32_t g, uint32_t h, std::span<const int32_t> capabilities) {
  Message message(RFBClientMessage::kAppleCapabilities);
  message.u8(0).u16(62).u16(a).u32(b).u32(c).u32(d).u32(e).u32(f).u32(g).u32(h).zeros(32);
  for (const int32_t n : capabilities) {
    if (n < 0 || n > 255) continue;
    message.data()[34 + n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
  }
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeFileTransferMessage(uint16_t a, uint16_t b, uint32_t c, const ZData* payload) {
  const uint64_t length = payload ? payload->length() : 0;
  if (length > 0xFFFFFFFFu - 8) return kZResultFail;
  Message header(RFBClientMessage::kAppleFileTransfer);
  header.u8(0).u32(length + 8).u16(a).u16(b).u32(c);
  std::lock_guard lock(m_mutex);
  const int32_t result = writeFrame(header.data(), header.size());
  if (result < 0 || length == 0) return result;
  return writeFrame(payload->bytes(), length);
}

// --- Pasteboard messages

int32_t RFBNetworkDest::writeClipboardTypes(uint32_t number, const ZString* pasteboard, const ZArray* types) {
  std::vector<char> joined;
  for (uint64_t i = 0; types && i < types->count(); ++i) {
    const UTF8 type(zCastBorrowed<ZString>(types->objectAtIndexNoRetain(i)));
    if (i > 0) joined.push_back('\t');
    joined.insert(joined.end(), type.bytes, type.bytes + type.length);
  }
  const UTF8 name(pasteboard);
  Message message(RFBClientMessage::kPasteboardTypes);
  message.zeros(3).u32(number).counted(name.bytes, name.length).counted(joined.data(), joined.size());
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeClipboardDataRequest(uint32_t number, const ZString* pasteboard, const ZString* type) {
  const UTF8 name(pasteboard);
  const UTF8 typeName(type);
  Message message(RFBClientMessage::kPasteboardRequest);
  message.zeros(3).u32(number).counted(name.bytes, name.length).counted(typeName.bytes, typeName.length);
  return writeBytes(message.data(), message.size());
}

int32_t RFBNetworkDest::writeClipboardData(uint32_t number, const ZString* pasteboard, const ZString* type,
                                           const ZData* data) {
  const UTF8 name(pasteboard);
  const UTF8 typeName(type);
  const uint64_t length = data ? data->length() : 0;
  if (length > 0xFFFFFFFFu) return kZResultFail;
  Message message(RFBClientMessage::kPasteboardData);
  message.zeros(3).u32(number).counted(name.bytes, name.length).counted(typeName.bytes, typeName.length);
  message.counted(length ? data->bytes() : nullptr, length);
  return writeBytes(message.data(), message.size());
}
