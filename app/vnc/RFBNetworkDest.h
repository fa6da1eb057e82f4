#pragma once
// The one writer of everything the client sends on an RFB connection: the
// handshake replies, the standard client messages, the UltraVNC scale, the
// Apple Screen Sharing extensions and the pasteboard messages 131 to 133.
// Each operation builds its message locally and writes it under the writer's
// recursive mutex from its first to its last byte, so messages from the
// session thread, the input threads and the file-transfer sender never
// interleave. The result is that of the last write made; a failing write
// stops the message.
//
// Below the messages sits the framing writer: plain bytes until
// enableEncryption, then every write travels in Apple-encrypted frames
// (length L, then AES-128-CBC of [n | payload | random filler | SHA-1 of
// (sequence number | the rest)]) on one continuous CBC chain. A write longer
// than the receive side of the protocol accepts in one frame (32,768 payload
// bytes) goes out as several frames.

#include <cstdint>
#include <span>
#include <vector>

#include "foundation/ZGeometry.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"

class ZAESCryptorCBC;
class ZAESCryptorECB;
class ZArray;
class ZData;
class ZOutputStream;
class ZSHA;
class ZString;

class RFBNetworkDest : public ZObject {
 public:
  static constexpr char kClassName[] = "RFBNetworkDest";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBNetworkDest, ZObject>(this, name); }

  // The most payload bytes one frame carries.
  static constexpr uint32_t kLargestFramePayload = 32768;
  static constexpr uint32_t kFrameBufferSize = 65536;
  // The longest screen-lock text sent.
  static constexpr uint32_t kLargestLockText = 512;

  explicit RFBNetworkDest(ZOutputStream* output);

  // --- Framing
  void enableEncryption(ZAESCryptorCBC* cryptor);
  bool isEncrypting();
  // The caller holds the writer's mutex.
  int32_t writeFrame(const void* bytes, uint64_t length);
  int32_t writeBytes(const void* bytes, uint64_t length);
  void cancel();
  // True when the output does not buffer or its buffer is empty.
  bool isOutputFlushed();

  // --- Handshake
  int32_t writeProtocolVersion(int32_t major, int32_t minor);
  int32_t writeUInt8(uint8_t value);
  int32_t writeClientInit(uint8_t shared);
  int32_t writeSessionSelectReply(uint8_t choice);

  // --- Standard messages
  int32_t writeSetPixelFormat(const uint8_t pixelFormat[16]);
  // -1 without writing for an empty or absent array.
  int32_t writeSetEncodings(const ZArray* encodings);
  int32_t writeFramebufferUpdateRequest(int64_t x, int64_t y, int64_t width, int64_t height, bool incremental);
  int32_t writeKeyEvent(uint32_t keysym, bool down);
  int32_t writePointerEvent(uint8_t buttonMask, int64_t x, int64_t y);
  int32_t writeClientCutText(const void* text, uint32_t length);
  int32_t writeExtendedCutText(uint32_t flags, const ZData* payload);

  // --- UltraVNC
  int32_t writeUltraScale(uint8_t scale);

  // --- Apple Screen Sharing
  int32_t writeAppleScale(double scale);
  int32_t writeType9Message(uint32_t flags, const ZIntRect& rect);
  int32_t writeType10Message(uint16_t value);
  int32_t writeAppleClipboardRequest(uint8_t kind, uint32_t requestNumber);
  int32_t writeScreenLock(uint16_t value, const ZString* message);
  int32_t writeType13Message(uint32_t value, uint8_t flag);
  int32_t writeDragStart(uint32_t dragNumber);
  // -1 without a cryptor.
  int32_t writeEncryptedKeyEvent(ZAESCryptorECB* cryptor, bool down, uint32_t keysym, uint16_t keyboardType,
                                 uint16_t keyCode, uint64_t microseconds);
  int32_t writeEncryptedPointerEvent(ZAESCryptorECB* cryptor, uint8_t buttonMask, int64_t x, int64_t y,
                                     uint64_t microseconds);
  int32_t writeEncryptionRequest(uint16_t a, uint16_t b);
  int32_t writeType20Message(uint16_t value);
  int32_t writeClipboardSyncMode(uint16_t mode);
  // The gesture of the subtype, its integer and float arguments in the
  // gesture interface's order and the one double where it has one: -1 for
  // an unknown subtype or arguments that do not match its layout.
  int32_t writeGesture(uint16_t subtype, std::span<const int64_t> integers, std::span<const float> floats,
                       double value);
  int32_t writeDeflated(const ZData* clipboard, uint8_t flag);
  int32_t writeDragData(uint32_t dragNumber, const ZData* data);
  // Capability numbers outside 0 to 255 are ignored.
  int32_t writeClientCapabilities(uint16_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint32_t g,
                                  uint32_t h, std::span<const int32_t> capabilities);
  int32_t writeFileTransferMessage(uint16_t a, uint16_t b, uint32_t c, const ZData* payload);

  // --- Pasteboard messages
  int32_t writeClipboardTypes(uint32_t number, const ZString* pasteboard, const ZArray* types);
  int32_t writeClipboardDataRequest(uint32_t number, const ZString* pasteboard, const ZString* type);
  int32_t writeClipboardData(uint32_t number, const ZString* pasteboard, const ZString* type, const ZData* data);

 private:
  ~RFBNetworkDest() override;
  int32_t writeOneFrame(const uint8_t* bytes, uint32_t length);
  // The bytes zlib-compressed in one step with a sync flush; false on a
  // zlib failure (logged).
  bool deflate(const ZData* data, std::vector<uint8_t>* compressed);

  ZMutexInline m_mutex;
  const ZSmartPtr<ZOutputStream> m_output;
  ZSmartPtr<ZSHA> m_hasher;
  std::vector<uint8_t> m_frame;
  ZSmartPtr<ZAESCryptorCBC> m_cryptor;
  uint32_t m_sequence = 0;
};
