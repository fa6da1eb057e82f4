#pragma once
// The decrypting side of Apple stream encryption. Every server byte after the
// switch comes in frames: a 2-byte length L (a multiple of 16), then L bytes
// of AES-128-CBC ciphertext of [payload length n (2) | payload | filler |
// SHA-1 of (frame sequence number (4) | everything before the digest)]. The
// receive direction is one continuous CBC chain and the sequence number
// counts frames from 0, so a tampered, replayed or reordered frame fails its
// digest.
//
// Reads keep the stream contract: -102 while a frame is incomplete (the
// bytes that came stay and the next read goes on), so a blocking read waits
// on the transport instead of spinning; cancel reaches the stream beneath.
// A refused frame is final: every later read fails with -1 too.

#include <cstdint>
#include <vector>

#include "foundation/ZMutexInline.h"
#include "foundation/ZStream.h"

class ZAESCryptorCBC;
class ZSHA;

class RFBAppleEncryptedInputStream : public ZInputStream {
 public:
  static constexpr char kClassName[] = "RFBAppleEncryptedInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<RFBAppleEncryptedInputStream, ZInputStream>(this, name);
  }

  static constexpr uint32_t kLargestBlock = 32800;
  static constexpr uint32_t kSmallestBlock = 22;
  static constexpr uint32_t kLargestPayload = 32768;
  static constexpr uint32_t kPlaintextCapacity = 65600;

  RFBAppleEncryptedInputStream(ZInputStream* wrapped, ZAESCryptorCBC* cryptor);

  // 0 at once while plaintext is buffered, else the wrapped stream's wait.
  int32_t waitForDataWithTimeout(double seconds) override;
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override;
  void setTimeout(double seconds) override;
  void cancel() override;

 private:
  ~RFBAppleEncryptedInputStream() override;
  // Reads from the wrapped stream until the frame holds `wanted` bytes: 0
  // when it does, -102 when the stream has nothing more yet, else its code.
  int32_t fillFrame(uint32_t wanted);
  // Checks and unpacks the complete frame into the plaintext buffer.
  int32_t openFrame(uint32_t blockLength);
  int32_t refuse(const char* message);
  uint64_t serve(void* buffer, uint64_t size);

  ZMutexInline m_streamMutex;
  const ZSmartPtr<ZInputStream> m_wrapped;
  const ZSmartPtr<ZAESCryptorCBC> m_cryptor;
  const ZSmartPtr<ZSHA> m_hasher;
  std::vector<uint8_t> m_frame;
  int32_t m_frameCount = 0;
  uint32_t m_sequence = 0;
  std::vector<uint8_t> m_plain;
  int32_t m_plainCount = 0;
  bool m_broken = false;
};
