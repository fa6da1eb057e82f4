#pragma once
// The two halves of a WebSocket connection (RFC 6455) as ordinary streams:
// ZWebSocketInputStream parses the peer's frames and delivers their payload,
// ZWebSocketOutputStream wraps every write in one binary frame.
//
// Reading: the payload of binary messages reads as one continuous byte
// stream across frames and continuation frames, with the stream contract's
// results (0, or -102 when a read gave no bytes). Text and control payloads
// (close, ping, pong, reserved opcodes) are handed over too, each read's
// bytes marked by its result: kZWebSocketReadText or kZWebSocketReadControl,
// with the count set. A control frame between the fragments of a message
// does not change how the continuation is read. Masked frames are unmasked.
// Nothing is answered: no pong, no close.
//
// A frame that cannot be followed (reserved bits set, a 64-bit length with
// its top bit set) gives kZWebSocketBadFrame, and a source that ends inside a
// frame kZWebSocketTruncated; both are final, every later read answers them.
// Other failures of the source, -102 included, pass through and keep what
// was read of a frame header.
//
// Writing: one binary frame (FIN, opcode 2) per write, masked with a fresh
// key from the secure random generator when the stream masks (a client
// must). No other frame kind is ever sent. A stream takes frames from one
// writer at a time.

#include <cstdint>

#include "foundation/ZData.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZStream.h"
#include "network/ZNetworkResults.h"

// Writes the bytes XORed with the 4-byte key, starting at key position
// offset % 4, to out (which may be the input itself).
void zWebSocketApplyMask(uint8_t* out, const uint8_t* in, uint64_t length, const uint8_t key[4], uint64_t offset);

class ZWebSocketInputStream : public ZInputStream, public MStreamSocketInfo {
 public:
  static constexpr char kClassName[] = "ZWebSocketInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZWebSocketInputStream, ZInputStream, MStreamSocketInfo>(this, name);
  }

  // Reads frames from the source (retained); null for a null source.
  static ZSmartPtr<ZWebSocketInputStream> create(ZInputStream* source);

  // 0 at once when a read would report a failure; otherwise the source's.
  int32_t waitForDataWithTimeout(double seconds) override;
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override;
  // Cancels the source, then this stream.
  void cancel() override;
  ZSmartPtr<MRunLoopSource> runLoopSource() override;
  // The socket under the source, or null.
  ZSmartPtr<ZSocket> socket() override;

 private:
  explicit ZWebSocketInputStream(ZInputStream* source);
  ~ZWebSocketInputStream() override;

  enum class State { Header, Binary, Text, Control };

  // Reads header bytes until a whole header is parsed: 0, or what stopped it.
  int32_t assembleHeader();
  // Parses the held bytes; raises the needed count when more are due.
  int32_t parseHeader();
  // What the source's end means here: a clean end between frames, else a
  // truncated frame.
  int32_t sourceEnded();

  // Guards everything below; held across the source's read.
  ZMutexInline m_frameMutex;
  const ZSmartPtr<ZInputStream> m_source;
  State m_state = State::Header;
  uint8_t m_header[14] = {};
  uint32_t m_held = 0;
  uint32_t m_needed = 2;
  bool m_fin = false;
  uint64_t m_remaining = 0;
  uint8_t m_opcode = 0;
  // The opcode of the data message that continuation frames extend.
  uint8_t m_messageKind = 0;
  uint64_t m_maskOffset = 0;
  bool m_masked = false;
  uint8_t m_maskKey[4] = {};
  int32_t m_failure = 0;
};

class ZWebSocketOutputStream : public ZOutputStream, public MOutputStreamAsyncWrite {
 public:
  static constexpr char kClassName[] = "ZWebSocketOutputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZWebSocketOutputStream, ZOutputStream, MOutputStreamAsyncWrite>(this, name);
  }

  // Writes frames into the destination (retained); null for a null
  // destination.
  static ZSmartPtr<ZWebSocketOutputStream> create(ZOutputStream* destination, bool masking);

  // One frame with all the bytes: the destination's result, -1 when no mask
  // could be drawn, -3 once cancelled.
  int32_t write(const void* bytes, uint64_t length) override;
  // Cancels the destination, so a write in progress ends, then this stream.
  void cancel() override;
  // One frame handed to the destination's writeAsync; -1 when the destination
  // cannot write asynchronously.
  int32_t writeAsync(ZRunLoop* runLoop, const void* bytes, uint64_t length,
                     ZOutputStreamAsyncCompletion* completion) override;
  void cancelAsyncWrite() override;

  // Largest frame header: 10 bytes and a 4-byte mask key.
  static constexpr uint64_t kMaximumHeader = 14;

 private:
  ZWebSocketOutputStream(ZOutputStream* destination, bool masking);
  ~ZWebSocketOutputStream() override;

  // Builds the frame of the bytes in the frame buffer: 0 or -1.
  int32_t buildFrame(const void* bytes, uint64_t length);

  // Guards the frame buffer; held until the destination has taken the frame.
  ZMutexInline m_frameMutex;
  const ZSmartPtr<ZOutputStream> m_destination;
  MOutputStreamAsyncWrite* const m_destinationAsync;
  const bool m_masking;
  const ZSmartPtr<ZMutableData> m_frame;
};
