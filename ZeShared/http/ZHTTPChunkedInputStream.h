#pragma once
// The body of an HTTP/1.1 message sent with the chunked transfer coding, read
// from the connection's stream: it yields the chunk data only and reports the
// end of the stream after the last chunk, so the connection can carry the next
// response.
//
// The framing is ZHTTPChunkDecoder's: a chunk-size line is hexadecimal digits
// that end at the first other character, a chunk extension after them is
// skipped, trailer fields after the last chunk are read and dropped, and lines
// end in CR LF or LF. Framing bytes are taken one at a time and chunk data
// never past the chunk's end, so nothing beyond the body is ever read from the
// source.
//
// Result codes of read, besides the source's own: -1 for a size line without
// digits, a CR not followed by LF, or data not followed by a line end; -4 for
// a chunk size above 0x7FFFFFFF; -602 for a size line or trailer over the
// decoder's bounds; -6 when the source ends before the body does, so a cut-off
// body never looks complete. A failure is final: data decoded before it is
// delivered first, then every later read reports it.

#include <cstdint>

#include "foundation/ZStream.h"
#include "http/ZHTTPChunkDecoder.h"

class ZHTTPChunkedInputStream : public ZInputStream {
 public:
  static constexpr char kClassName[] = "ZHTTPChunkedInputStream";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPChunkedInputStream, ZInputStream>(this, name); }

  // The largest chunk size accepted.
  static constexpr int64_t kLargestChunk = ZHTTPChunkDecoder::kLargestChunk;

  // An empty stream; setSourceStream makes it usable.
  static ZSmartPtr<ZHTTPChunkedInputStream> create();

  // Reads the body from this stream, from the start of its first size line.
  // Returns 0.
  int32_t setSourceStream(ZInputStream* source);

  // -103 once the body has ended; 0 when a read would report a failure;
  // otherwise the source's wait.
  int32_t waitForDataWithTimeout(double seconds) override;
  // -120 without a source.
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override;
  // Also cancels the source, so a wait on it ends.
  void cancel() override;
  ZSmartPtr<MRunLoopSource> runLoopSource() override;

 private:
  ZHTTPChunkedInputStream();
  ~ZHTTPChunkedInputStream() override;

  // Delivers `count` decoded bytes, or remembers the failure and reports it now
  // when nothing was delivered.
  int32_t finishRead(int32_t failure, uint64_t delivered, uint64_t* count);

  // Guards the fields below; the base's mutex guards only its own.
  mutable ZMutexInline m_decoderMutex;
  ZSmartPtr<ZInputStream> m_source;
  ZHTTPChunkDecoder m_decoder;
  int32_t m_failure = 0;
};
