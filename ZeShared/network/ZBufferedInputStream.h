#pragma once
// An input stream that takes its source's bytes in large reads and hands them
// out as asked, so a reader that takes a few bytes at a time (a head parser, a
// chunk decoder) costs one read of the source per piece that arrived instead
// of one per call. Bytes taken from the source and not yet handed out stay
// here: a connection kept for a later exchange keeps them with it.
//
// A parser may look at the buffered bytes in place (fill, bufferedBytes) and
// take only what belongs to it (consume); the rest stays for the next reader.
//
// The source's end or failure that came behind buffered bytes is reported
// once those bytes are handed out, and is final.
//
// Read by one thread at a time; cancel from any thread ends a wait on the
// source in progress.

#include <cstdint>

#include "foundation/ZByteRingBuffer.h"
#include "foundation/ZStream.h"

class ZBufferedInputStream : public ZInputStream, public MStreamSocketInfo {
 public:
  static constexpr char kClassName[] = "ZBufferedInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<ZBufferedInputStream, ZInputStream, MStreamSocketInfo>(this, name);
  }

  // The most bytes taken from the source by one read.
  static constexpr uint64_t kCapacity = 16384;

  // Null without a source. The stream starts with the source's time-out.
  static ZSmartPtr<ZBufferedInputStream> create(ZInputStream* source);

  // 0 at once while bytes are buffered. Otherwise blocks like the source's
  // readFully with its time-out until at least one byte has come, and takes
  // whatever else is there already: 0, or the readFully's code when nothing
  // came (-2 time-out, -3 cancelled, -103 end of stream, a failure). With a
  // deadline (a reading of ZClock::monotonic) the wait ends there instead.
  int32_t fill(double deadline = -1);
  // The first buffered bytes in one piece (not necessarily all of them);
  // length receives their count, 0 when nothing is buffered.
  const uint8_t* bufferedBytes(uint64_t* length) const;
  uint64_t bufferedLength() const;
  // Hands out the first length buffered bytes (at most all of them) without
  // copying them; they count as read.
  void consume(uint64_t length);

  // 0 at once while bytes are buffered or a failure waits to be read, -103
  // once the source has ended and everything is read, else the source's
  // wait; -3 after cancel.
  int32_t waitForDataWithTimeout(double seconds) override;
  // Buffered bytes first; with none, one read of the source into the buffer.
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override;
  // Also the source's, whose blocking read fill uses.
  void setTimeout(double seconds) override;
  // Cancels the source too, which ends a wait on it.
  void cancel() override;
  // The socket under the source, or null.
  ZSmartPtr<ZSocket> socket() override;

 private:
  explicit ZBufferedInputStream(ZInputStream* source);
  ~ZBufferedInputStream() override;

  // One read of the source into the free space, under the mutex: the
  // source's code. An end or failure is kept as the verdict, behind any bytes
  // that came with it.
  int32_t receive();

  const ZSmartPtr<ZInputStream> m_source;
  // Guarded by the base's mutex, as is the verdict.
  ZByteRingBuffer m_buffer;
  int32_t m_verdict = 0;
};
