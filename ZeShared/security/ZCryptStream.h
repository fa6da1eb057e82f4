#pragma once
// The encrypted framing of one direction of a link: everything written to a
// ZCryptOutputStream reaches the destination as AES-128-CBC ciphertext, and a
// ZCryptInputStream on the other side turns it back into the same bytes.
//
// Wire format of a direction: one lead block of 16 random bytes, sent once
// before the first frame, then one frame per written chunk of 1 to 32766
// bytes. A frame's plaintext is the chunk length (16-bit big-endian), the
// chunk and random padding up to the next multiple of 16, so a frame is 16 to
// 32768 bytes. The whole direction is one CBC chain from a zero vector: every
// block, the lead block first, is chained to the one sent before it. The
// random lead block makes the first frame's chaining input unpredictable.
//
// Both streams are keyed once with setKey before use; reads and writes before
// that answer -120. Each direction has one writing and one reading thread.
// Cancelling the writer also cancels its destination; cancelling the reader
// cancels only the reader, since its source belongs to the link, which ends
// it.

#include <cstdint>

#include "foundation/ZByteRingBuffer.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStream.h"

class ZAESCryptorCBC;
class ZMutableData;

// Key length of both streams, in bytes.
inline constexpr uint64_t kZCryptStreamKeyLength = 16;
// The largest chunk one frame carries, and the largest frame.
inline constexpr uint64_t kZCryptStreamMaximumChunk = 32766;
inline constexpr uint64_t kZCryptStreamMaximumFrame = 32768;

class ZCryptOutputStream : public ZOutputStream, public MOutputStreamAsyncWrite, public MSubstreamInfo {
 public:
  static constexpr char kClassName[] = "ZCryptOutputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZCryptOutputStream, ZOutputStream, MOutputStreamAsyncWrite, MSubstreamInfo>(this, name);
  }

  // Writes into the destination (retained) for the stream's whole life; null
  // for a null destination.
  static ZSmartPtr<ZCryptOutputStream> create(ZOutputStream* destination);

  // Keys the stream with 16 bytes and restarts the chain from the zero vector
  // (the lead block is still sent only once). 0; -5 for a key that is not 16
  // bytes, which leaves the stream without a key; -7 when no AES
  // implementation is registered.
  int32_t setKey(const ZData* key);

  // Encrypts and writes the bytes as frames of at most 32766 bytes each; every
  // call ends on a frame boundary. 0, -120 without a key, -3 once cancelled,
  // or the destination's or the random generator's failure. A failed frame
  // may have left part of it on the wire, so the chain can no longer be
  // followed by the peer: that failure is final and every later write
  // answers it.
  int32_t write(const void* bytes, uint64_t length) override;
  // Cancels this stream and the destination, so a write in progress ends.
  void cancel() override;

  // The same frames in one asynchronous write of the destination, which takes
  // the bytes at once; the completion is the destination's. -7 when the
  // destination cannot write asynchronously; otherwise as write, or what the
  // destination's writeAsync answers.
  int32_t writeAsync(ZRunLoop* runLoop, const void* bytes, uint64_t length,
                     ZOutputStreamAsyncCompletion* completion) override;
  void cancelAsyncWrite() override;

  // The destination.
  ZSmartPtr<ZStream> substream() override;

 private:
  explicit ZCryptOutputStream(ZOutputStream* destination);
  ~ZCryptOutputStream() override;

  // Appends the frames of the bytes to the frame buffer, the lead block first
  // when it is still to be sent. 0 or a failure (the buffer is then unusable).
  int32_t appendFrames(const uint8_t* bytes, uint64_t length);
  int32_t appendFrame(const uint8_t* chunk, uint64_t length);
  // 0 when the stream can write now; otherwise why not.
  int32_t writeCheck() const;
  // Secure random bytes for the lead block and padding: 0 or -1.
  int32_t randomBytes(uint8_t* out, uint64_t length);

  // Guards everything below and is held for a whole write, so frames leave in
  // the order their blocks were chained.
  mutable ZMutexInline m_cryptMutex;
  bool m_leadPending = true;
  ZSmartPtr<ZAESCryptorCBC> m_cryptor;
  const ZSmartPtr<ZOutputStream> m_destination;
  MOutputStreamAsyncWrite* const m_destinationAsync;
  ZSmartPtr<ZMutableData> m_frames;
  int32_t m_failure = 0;
  uint8_t m_randomPool[512] = {};
  uint64_t m_randomUsed = sizeof m_randomPool;
};

class ZCryptInputStream : public ZInputStream, public MSubstreamInfo {
 public:
  static constexpr char kClassName[] = "ZCryptInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZCryptInputStream, ZInputStream, MSubstreamInfo>(this, name);
  }

  // Reads from the source (retained) for the stream's whole life; null for a
  // null source.
  static ZSmartPtr<ZCryptInputStream> create(ZInputStream* source);

  // As ZCryptOutputStream::setKey.
  int32_t setKey(const ZData* key);

  // 0 at once when decrypted bytes wait or enough ciphertext is buffered to
  // give some, or when a read would report the end or a failure; otherwise
  // the source's wait, made without holding this stream's fields. -3 once
  // cancelled, -120 without a key.
  int32_t waitForDataWithTimeout(double seconds) override;
  // Never blocks. Decrypts as much as the source has and delivers it; -102
  // while no whole block has arrived. -103 when the source ends between
  // frames; kZResultIncomplete when it ends inside the lead block or a frame,
  // after the data of the blocks that did arrive. kZResultFail for a frame
  // whose length is 0 or above 32766: the data is corrupt or was encrypted
  // with another key. A bad frame length and a truncation are final:
  // data decrypted before them is delivered first, then every read reports
  // them. Other failures of the source pass through.
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override;
  // The source's.
  ZSmartPtr<MRunLoopSource> runLoopSource() override;

  // The source.
  ZSmartPtr<ZStream> substream() override;

 private:
  explicit ZCryptInputStream(ZInputStream* source);
  ~ZCryptInputStream() override;

  // Reads from the source into the empty ring until the source has nothing
  // more or the ring is full. 0 when the ring holds bytes, -102 when it is
  // still empty, -103 at the source's end, or the source's failure; the end
  // and failures are kept and answered by every later fill.
  int32_t fillRing();
  // Takes a whole block from the ring into the block buffer and decrypts it.
  // 0 with a block, -102 while it is incomplete, or a failure.
  int32_t nextBlock();
  // Runs a decrypted block through the frame state: drops the lead block,
  // reads a frame head, or makes a data block's bytes deliverable.
  int32_t takeBlock();
  // How many bytes of whole data blocks, short of the frame's last block, can
  // be decrypted from the ring straight into room bytes of the caller's
  // buffer; 0 when the next block must pass through the block buffer.
  uint64_t directRun(uint64_t room) const;
  // Whether a read would make progress from what is buffered already.
  bool hasBufferedProgress() const;

  // Guards everything below; the base's mutex guards only its own fields.
  mutable ZMutexInline m_cryptMutex;
  bool m_leadPending = true;
  ZSmartPtr<ZAESCryptorCBC> m_cryptor;
  const ZSmartPtr<ZInputStream> m_source;
  ZByteRingBuffer m_ring;
  bool m_atFrameHead = true;
  // Plaintext bytes in the current frame's last block (1 to 16).
  uint32_t m_lastBlockCount = 0;
  // Ciphertext bytes of the current frame still to come after the block in hand.
  uint64_t m_frameRemaining = 0;
  uint8_t m_block[16] = {};
  uint32_t m_blockFill = 0;
  uint32_t m_blockPosition = 0;
  uint32_t m_blockWaiting = 0;
  // The source's end or failure, once seen.
  int32_t m_sourceStop = 0;
  int32_t m_failure = 0;
};
