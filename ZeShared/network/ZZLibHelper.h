#pragma once
// Compression through zlib. A helper keeps one inflate and one deflate stream,
// each set up on first use and kept for the helper's life, so a protocol whose
// compressed data runs as one stream across messages can feed it piece by
// piece. One thread at a time uses a helper; it has no lock.
//
// Format codes, used by the helper, the streams and zInflateData:
//   0 raw deflate, 1 zlib (also every code other than 0 and 2), 2 gzip.
// Result codes: -130 zlib failed (set-up or bad data), -131 zlib could make no
// progress (more input or more output space needed), -103 the compressed
// stream's end.
//
// gzip data may hold several members one after another, each inflated in
// turn, as gzip itself does; zero bytes after a member are padding. Anything
// else after a member is bad data (-130), never silently dropped.
//
// A helper without check sums inflates raw deflate and zlib data through
// ZFastInflate (ISA-L) where that is available, with the same output, caps
// and results as zlib; gzip data and helpers with check sums use zlib.
// Whether a helper may use it is settled when the helper is made.

#include <zlib.h>

#include <cstdint>
#include <memory>

#include "foundation/ZData.h"
#include "foundation/ZObject.h"
#include "network/ZFastInflate.h"

inline constexpr int32_t kZLibFormatRaw = 0;
inline constexpr int32_t kZLibFormatZLib = 1;
inline constexpr int32_t kZLibFormatGZip = 2;

// zlib's window bits for a format code: -15, 15 or 31.
int zLibWindowBits(int32_t format);

class ZZLibHelper : public ZObject {
 public:
  static constexpr char kClassName[] = "ZZLibHelper";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZZLibHelper, ZObject>(this, name); }

  // Without check sums, inflate keeps no running Adler-32 or CRC-32 over its
  // output: for streams that last a connection's life and never reach the
  // check value at their end, the sum is pure cost. Bad data before the end
  // fails exactly as it does with them.
  static ZSmartPtr<ZZLibHelper> create(bool checkSums = true);

  // Inflates zlib data with a sync flush into the destination: 0 when zlib
  // answered Z_OK, -130 for anything else, the stream's end included (the
  // protocols that use it never end their stream). What was consumed and
  // produced is read from inflateStream().
  int32_t decompressBuffer(const void* source, uint32_t sourceLength, void* destination, uint32_t capacity);
  // One inflate step over the caller's cursors, which are moved past what was
  // consumed and produced: 0, -103 at the stream's end, -131 without progress,
  // -130 on failure. The format takes effect when the stream is set up. For
  // gzip, -103 says the input so far ends where a member does: all of it has
  // been taken, and more input starts the next member.
  int32_t decompressBufferPart(const uint8_t** source, uint32_t* sourceLength, uint8_t** destination,
                               uint32_t* destinationSpace, bool syncFlush, int32_t format);
  // One deflate step with zlib's flush mode; a null source gives no input.
  // Format and level take effect when the stream is set up. Results as above.
  int32_t compressBufferPart(const uint8_t** source, uint32_t* sourceLength, uint8_t** destination,
                             uint32_t* destinationSpace, int32_t flushMode, int32_t format, int32_t level);
  // zlib's one-shot uncompress of zlib data: 0 with the length produced, -131
  // when the destination is too small, -1 for any other failure.
  static int32_t uncompress(const void* source, uint64_t sourceLength, void* destination, uint64_t* destinationLength);

  // Starts the inflate stream afresh, keeping what it has set up: the bytes
  // that follow begin a new stream, which refers to nothing inflated before,
  // and a failure before is forgotten.
  void resetInflate();

  // The inflate stream's cursors and counters after the last step.
  const z_stream& inflateStream() const { return m_inflate; }

 private:
  explicit ZZLibHelper(bool checkSums)
      : m_checkSums(checkSums), m_fastAllowed(!checkSums && ZFastInflate::available()) {}
  ~ZZLibHelper() override;

  int32_t setUpInflate(int32_t format, const char* caller);
  int32_t setUpZLibInflate(int windowBits, const char* caller);
  // One inflate step over m_inflate's cursors through whichever engine runs
  // the stream: zlib's code.
  int inflateStep(int flush);
  int fastStep();
  // The fast inflater saw a header only zlib treats right: zlib takes the
  // stream over, the header first.
  int handOver();

  bool m_checkSums = true;
  // Chosen when the helper is made, so a switch later leaves it as it was.
  bool m_fastAllowed = false;
  // m_inflate holds the cursors and counters of either engine.
  z_stream m_inflate{};
  bool m_inflateReady = false;
  std::unique_ptr<ZFastInflate> m_fast;
  // The stream runs through m_fast (until a reset after a hand-over).
  bool m_fastRunning = false;
  // A gzip member has ended; what follows is the next one or padding.
  bool m_memberEnded = false;
  z_stream m_deflate{};
  bool m_deflateReady = false;
};

// Inflates the whole of data, which must hold one complete compressed stream
// of the format (bytes after its end are ignored, except for gzip, where they
// must be further members or zero padding), into a new data of at most
// maximumLength bytes. Null on failure with the code in result: -5 for null
// data, -130 for data that is not of the format, -1 when the data ends before
// the compressed stream does, -4 when the output would exceed maximumLength.
ZSmartPtr<ZMutableData> zInflateData(const ZData* data, int32_t format, uint64_t maximumLength,
                                     int32_t* result = nullptr);
