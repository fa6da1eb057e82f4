#pragma once
// An input stream that inflates what it reads from a source stream, in one of
// the formats of ZZLibHelper.h. It reads at most 2,048 compressed bytes from
// its source at a time and never more than the compressed length allows.
//
// A read delivers what could be inflated from what the source had; it answers
// -102 only when nothing could. The stream ends cleanly only at the compressed
// stream's end (-103 from then on). gzip data may hold several members: each
// is inflated in turn, and the stream ends where the compressed input does
// (the source's end or the compressed length) right after a member. Bytes
// after a member that are neither zero padding nor another member are bad
// data. Compressed data that stops short of its
// end is an error, never an end: -1 once the compressed length has been read
// or the source has ended without the stream's end coming. Bad data gives
// -130; a source's failures are passed on. Both are final. A read that has
// produced bytes hands them over with 0 first and leaves its failure to the
// next read.
//
// With a compressed length per message, one compressed stream can continue
// across messages: setCompressedLength starts counting again while the
// inflater keeps its state, so a stream flushed with a sync flush at each
// message's end is read message by message. A message is done when a read
// answers -1: the last bytes of a sync flush inflate to nothing, so a reader
// that stops at the last byte it expects may leave them unread in the source.

#include <cstdint>

#include "foundation/ZData.h"
#include "foundation/ZStream.h"
#include "network/ZZLibHelper.h"

class ZGUnZipStream : public ZInputStream {
 public:
  static constexpr char kClassName[] = "ZGUnZipStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZGUnZipStream, ZInputStream>(this, name); }

  // Without a source; the compressed length is unlimited.
  static ZSmartPtr<ZGUnZipStream> create(int32_t format);

  // 0. Without a source, reads and waits answer -120.
  int32_t setSourceStream(ZInputStream* source);
  // -1 for unlimited. Starts counting the compressed bytes again and clears
  // the end, and with it a shortness that only the old length caused; the
  // inflater is not reset.
  void setCompressedLength(int64_t length);

  // -103 once ended, 0 while inflated output or a verdict (an error, the end)
  // is waiting, else the source's wait, run without the stream's mutex; -3
  // after a cancel.
  int32_t waitForDataWithTimeout(double seconds) override;
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override;
  // Cancels the source as well, which ends a wait in progress on it.
  void cancel() override;
  // The source's.
  ZSmartPtr<MRunLoopSource> runLoopSource() override;

 private:
  explicit ZGUnZipStream(int32_t format);
  ~ZGUnZipStream() override;

  // Whether every compressed byte the length allows has been read.
  bool allCompressedRead() const;
  // Whether no more compressed bytes can come under the current length.
  bool inputExhausted() const { return m_sourceEnded || allCompressedRead(); }
  // One inflate step over the pending input into the output; moves the
  // output cursor.
  int32_t inflatePending(uint8_t** output, uint64_t space);
  // One read of the source onto the pending input.
  int32_t fetchInput();

  int32_t m_format;
  ZSmartPtr<ZInputStream> m_source;
  int64_t m_compressedLength = -1;
  int64_t m_compressedRead = 0;
  ZSmartPtr<ZZLibHelper> m_helper;
  // Compressed bytes read but not inflated yet start at m_pendingStart.
  ZSmartPtr<ZMutableData> m_pendingInput;
  uint64_t m_pendingStart = 0;
  // The inflater may still produce output without new input.
  bool m_outputPending = false;
  // The last inflate step ended a compressed stream (for gzip, a member)
  // with all its input taken.
  bool m_memberEnded = false;
  bool m_ended = false;
  bool m_sourceEnded = false;
  // The failure every later read answers; 0 while there is none.
  int32_t m_failure = 0;
};
