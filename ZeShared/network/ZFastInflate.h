#pragma once
// Inflating through Intel's ISA-L (igzip), about twice as fast as zlib on the
// same streams, for the zlib helper's streams that keep no check sums: raw
// deflate, and zlib data. It answers as zlib's inflate does, with zlib's codes
// (Z_OK, Z_STREAM_END, Z_BUF_ERROR without progress, Z_DATA_ERROR for bad
// data, every later call too), the same output for the same space, and all
// the input it can take consumed, so a caller cannot tell the two apart.
//
// A zlib header that zlib treats in its own way (a window under 32 KiB, whose
// far distances zlib judges by where its calls split the output, or a preset
// dictionary) is handed back as kHandOver with the header kept, for zlib to
// run the whole stream.
//
// igzip is laxer than zlib about a block's Huffman code sets, so every block
// header is judged first as zlib judges it (ZDeflateBlockHeader), and igzip
// is run one block at a time: it is told each block is the last, so it stops
// at the block's end, where the next header is judged. A header cut off by
// the end of the input is kept here until the rest comes.
//
// igzip also takes input ahead of the room it has, holding what it decoded
// for the next call: when the room is full and all the input taken with
// output still held, the last input byte is reported as not taken, so that
// callers who step while input is left (as they must with zlib) come back for
// the rest; that byte, offered again, is skipped. One thread at a time uses
// an inflater.

#include <cstdint>
#include <memory>
#include <vector>

#include "network/ZDeflateBlockHeader.h"

struct inflate_state;

class ZFastInflate {
 public:
  // The answer of step for a header zlib must take over.
  static constexpr int kHandOver = 100;

  // Whether inflaters can be made: built with ISA-L, on a processor with the
  // AVX2 and BMI2 its fast decoder needs, and not switched off by the
  // environment (CALYRA_INFLATE=zlib) or by setEnabled.
  static bool available();
  // Switches making inflaters off or back on, for what is made afterwards.
  static void setEnabled(bool enabled);

  // Null when not available. zlibHeader says the data starts with one.
  static std::unique_ptr<ZFastInflate> create(bool zlibHeader);
  ~ZFastInflate();
  ZFastInflate(const ZFastInflate&) = delete;
  ZFastInflate& operator=(const ZFastInflate&) = delete;

  // One inflate step over the cursors, which are moved past what was
  // consumed and produced; a zlib code or kHandOver.
  int step(const uint8_t** input, uint32_t* inputLength, uint8_t** output, uint32_t* outputSpace);
  // The header bytes read so far, for zlib after kHandOver.
  const uint8_t* header() const { return m_header; }
  uint32_t headerLength() const { return m_headerLength; }

  // Starts afresh: what follows is a new stream.
  void reset();

 private:
  enum class Phase { kHeader, kBody, kTrailer, kEnded, kFailed };
  // What starting a block came to.
  enum class Start { kStarted, kWaiting, kBad };

  explicit ZFastInflate(bool zlibHeader);
  int run(const uint8_t** input, uint32_t* inputLength, uint8_t** output, uint32_t* outputSpace);
  int runBody(const uint8_t** input, uint32_t* inputLength, uint8_t** output, uint32_t* outputSpace);
  // Judges the next block's header and, when it passes, marks it the last
  // for igzip; a header cut short is kept whole in m_pendingHeader.
  Start startBlock(const uint8_t** input, uint32_t* inputLength);
  // One igzip call over the cursors: false on bad data.
  bool decode(const uint8_t** input, uint32_t* inputLength, uint8_t** output, uint32_t* outputSpace);
  // At a block's end: igzip's buffer of history brought up to date after a
  // call that made `made` bytes, ending at outputEnd.
  void keepHistory(uint32_t made, int32_t processedBefore, const uint8_t* outputEnd);
  // Before a call with `space` bytes of room: igzip's buffer cut back to the
  // last 32 KiB of history where the call could fill it.
  void trimHistory(uint32_t space);
  // After the block's end: the stream's end, or the next block to start.
  void endBlock(const uint8_t** input, uint32_t* inputLength, const uint8_t* stepStart);
  // Whether ISA-L (or this inflater) holds output or whole input bytes it has
  // not decoded.
  bool holdsMore() const;

  bool m_zlibHeader;
  Phase m_phase = Phase::kHeader;
  uint8_t m_header[2] = {};
  uint32_t m_headerLength = 0;
  // Bytes of the zlib trailer (its check value, which is not checked) still
  // to take.
  uint32_t m_trailerLeft = 4;
  // The last input byte was reported as not taken though ISA-L has it.
  bool m_byteHeldBack = false;
  // The next bits begin a block's header.
  bool m_atBlockStart = true;
  // The block being decoded is the stream's last.
  bool m_lastBlock = false;
  ZDeflateBlockHeader m_blockHeader;
  // A header's bytes, taken before all of it had come, and how many of them
  // igzip has had.
  std::vector<uint8_t> m_pendingHeader;
  size_t m_pendingTaken = 0;
  std::unique_ptr<inflate_state> m_state;
};
