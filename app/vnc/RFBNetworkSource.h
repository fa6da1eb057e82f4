#pragma once
// The engine's input: a stream over the transport's input stream (later over
// the decrypting stream) with two growable scratch buffers that the engine
// and the rectangle decoders share: the input buffer for bytes as they came
// from the wire, the work buffer for what is derived from them. Buffers grow
// by powers of two and keep their size from one rectangle to the next, so
// steady decoding allocates nothing; the engine gives back whatever grew
// past what its frame buffer can need once an update is drawn. A length the
// server announces grows the input buffer only with the bytes that came, so
// a promise of a large payload costs nothing until it is kept.
//
// Small reads (the headers of 1 to 16 bytes, small tiles) are served from a
// read-ahead buffer filled by one read of the wrapped stream; a large read
// that the buffer cannot serve goes straight into the caller's memory. Bytes read ahead before the decrypting stream is
// put in are handed to it first, so none is lost at the switch.
//
// Read by the session thread only; cancel from any thread.

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/ZStream.h"

class ZAESCryptorCBC;

class RFBNetworkSource : public ZInputStream {
 public:
  static constexpr char kClassName[] = "RFBNetworkSource";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBNetworkSource, ZInputStream>(this, name); }

  static constexpr uint64_t kInitialBufferSize = 2048;
  // One read of the transport takes up to this much, so that a stream of
  // small items (Hextile's tiles) costs few reads and wake-ups; it stays
  // within a core's own cache.
  static constexpr uint64_t kReadAheadSize = 262144;
  // After a large payload took the read-ahead bytes, the next fill reads
  // only this much: what follows a large payload is often another one (Raw
  // rectangles), which then goes straight to its place instead of through
  // the read-ahead buffer, and small items soon bring the full size back.
  static constexpr uint64_t kReadAheadAfterLargeSize = 4096;
  // A read at least this large that the read-ahead bytes cannot serve goes
  // straight into the caller's memory.
  static constexpr uint64_t kDirectReadSize = 16384;
  // The most a wait of waitForBytes holds out for: a few wake-ups per
  // megabyte, and the first rows of a large rectangle still land early.
  static constexpr uint64_t kWakeBytes = 262144;
  // How long a wait holds out for that many before it ends at the first byte.
  static constexpr double kRaisedWaitSeconds = 0.05;

  explicit RFBNetworkSource(ZInputStream* wrapped);

  // Exactly n bytes, the read-ahead bytes first, then through the wrapped
  // stream's blocking read: 0, or its code (-2 time-out, -3 cancelled, -103
  // end of stream, a failure). Every byte handed out, by this or by read,
  // counts in totalBytesRead.
  int32_t readExactly(void* buffer, uint64_t n) {
    // Most reads are headers of a few bytes that are already read ahead.
    if (n > readAheadLength()) return readExactlyThrough(buffer, n);
    std::memcpy(buffer, m_ahead.data() + m_aheadBegin, n);
    m_aheadBegin += n;
    addBytesRead(n);
    return 0;
  }
  // Make the buffer hold at least n bytes: 0, or -1 when it cannot grow.
  int32_t reserveInputBuffer(uint64_t n);
  int32_t reserveWorkBuffer(uint64_t n);
  uint8_t* inputBuffer() { return m_input.data(); }
  uint8_t* workBuffer() { return m_work.data(); }
  uint64_t inputBufferSize() const { return m_input.size(); }
  uint64_t workBufferSize() const { return m_work.size(); }
  // readExactly into the input buffer. With grow set the buffer grows to n
  // as the bytes come, doubling at most what has already arrived; without
  // grow, n beyond the buffer is refused (-1).
  int32_t readIntoInputBuffer(uint64_t n, bool grow);
  // Puts either buffer that grew past `largest` bytes back to its first size.
  void releaseBuffersPast(uint64_t largest);
  // Reads and drops n bytes through the input buffer.
  int32_t skip(uint64_t n);

  // For payloads that go straight to their place, without waiting: up to n
  // bytes, the read-ahead ones first, else one read of the wrapped stream
  // into `buffer`. *count tells how many (0 when none has come); 0 or the
  // code of the end or failure met.
  int32_t readAvailable(void* buffer, uint64_t n, uint64_t* count);
  // readAvailable for rows apart in memory: up to `rows` rows of rowBytes,
  // `stride` apart, the first from `offset` bytes into `row`. Over a plain
  // socket with no read-ahead bytes one receive fills up to kRowsPerRead
  // rows in turn; otherwise the first row's rest is read as readAvailable
  // reads it. *count is of all the bytes.
  int32_t readAvailableRows(uint8_t* row, uint64_t offset, int64_t stride, uint64_t rowBytes, uint64_t rows,
                            uint64_t* count);
  static constexpr uint64_t kRowsPerRead = 64;
  // True when the last readAvailable or readAvailableRows read a plain
  // socket and got less than it asked: all the socket had then, so a wait
  // rather than another read is what comes next.
  bool lastReadDrained() const { return m_drained; }
  // Waits, by the blocking read's rules, until a read would give bytes: 0,
  // or the code (-2 time-out, -3 cancelled, -103 end of stream, a failure).
  // `needed` is how many bytes the caller must have before it can go on:
  // over a plain socket the wait then ends once that many (up to
  // kWakeBytes) have come, or the stream ends, rather than at every segment;
  // when they take longer than kRaisedWaitSeconds, at the first byte.
  // The wait still ends when nothing more can come, and no later read waits
  // for more than it asks.
  int32_t waitForBytes(uint64_t needed = 1);
  // The next n bytes where they lie in the read-ahead buffer, when all of
  // them are there, else null; nothing is consumed until dropReadAhead(n).
  // The bytes stay where they are, dropped or not, until a read that is
  // not served this way (readExactly, readAvailable, read, skip, a wait)
  // refills the buffer. For small payloads that need no copy of their own.
  const uint8_t* readAheadBytes(uint64_t n) const {
    return n <= readAheadLength() ? m_ahead.data() + m_aheadBegin : nullptr;
  }
  // Consumes n bytes that readAheadBytes handed out.
  void dropReadAhead(uint64_t n) {
    m_aheadBegin += n;
    addBytesRead(n);
  }

  // Puts the decrypting stream over the current wrapped stream.
  void enableDecryption(ZAESCryptorCBC* cryptor);

  int32_t waitForDataWithTimeout(double seconds) override;
  int32_t read(void* buffer, uint64_t size, uint64_t* count) override;
  void setTimeout(double seconds) override;
  void cancel() override;

 private:
  ~RFBNetworkSource() override = default;
  static int32_t reserve(std::vector<uint8_t>& buffer, uint64_t n);
  ZSmartPtr<ZInputStream> wrapped();
  uint64_t readAheadLength() const { return m_aheadEnd - m_aheadBegin; }
  // readExactly once the read-ahead bytes fall short.
  int32_t readExactlyThrough(void* buffer, uint64_t n);
  // Hands out up to n read-ahead bytes: their count.
  uint64_t takeReadAhead(uint8_t* to, uint64_t n);
  // The end of readAvailable once the wrapped stream was read: what came
  // counts, and an end or failure behind bytes is kept for later; drained
  // says the stream has nothing more for now.
  int32_t tookFromStream(int32_t result, bool drained, uint64_t got, uint64_t* count);
  // Waits for at least one byte like a blocking read and takes whatever else
  // has come with it into the empty read-ahead buffer: 0 or the read's code.
  int32_t fillReadAhead(ZInputStream* stream);
  // Waits as the stream's blocking read does until a read would give bytes:
  // 0, -2 when the time-out passes, -3 when cancelled, or the wait's code;
  // over a plain socket, until `watermark` bytes have come, for a moment.
  int32_t waitOn(ZInputStream* stream, uint64_t watermark = 1);
  // Asks the plain socket beneath, if that is what is read, to end waits
  // only once `bytes` have come: false when there is none to ask.
  static bool setLowWatermark(ZInputStream* stream, uint64_t bytes);

  ZSmartPtr<ZInputStream> m_wrapped;  // under the base's mutex
  std::vector<uint8_t> m_input;
  std::vector<uint8_t> m_work;
  // Session thread only, as every read is.
  std::vector<uint8_t> m_ahead;
  uint64_t m_aheadBegin = 0;
  uint64_t m_aheadEnd = 0;
  // The end or failure met while reading ahead: final.
  int32_t m_verdict = 0;
  // Set when a large payload emptied the read-ahead buffer.
  bool m_largeTookAhead = false;
  bool m_drained = false;
};
