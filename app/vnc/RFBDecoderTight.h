#pragma once
// Tight (encoding 7). A rectangle is one colour, a JPEG image, or pixels
// passed through a filter (copy, palette or gradient) and, unless very short,
// deflated on one of four zlib streams that carry over from rectangle to
// rectangle until the server asks for a reset.
//
// The session thread reads each rectangle's bytes whole. With workers on, it
// queues each JPEG rectangle for the drawing lanes, which decode them side by
// side while it reads on; each lane takes the next job not yet taken, and the
// session thread, once it has read the update, takes those still waiting.
// Everything else is decoded on the session thread, in order: a stream's
// rectangles inflate one after another wherever they run, and handing the
// inflated rows to another core to filter costs about what it saves, since
// they must cross between the cores' caches, while each hand-off adds a
// wake-up.
// Small JPEG rectangles are decoded on the session thread too: they take
// less time than a hand-off. Rectangles that overlap one still being drawn
// wait for it, so the picture is the one a serial decode gives; a lane marks
// its rectangle dirty again once drawn. finish() waits for every lane, and
// the engine calls it before anything else touches the frame buffer and at
// the end of each update. A failure on a lane is answered by the next decode
// or finish.
//
// Buffers grow by powers of two and are kept: steady decoding allocates
// nothing but what libjpeg allocates for itself.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "app/vnc/RFBDecoder.h"
#include "app/vnc/RFBZlibStream.h"

class RFBDecoderTight : public RFBDecoder {
 public:
  static constexpr char kClassName[] = "RFBDecoderTight";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<RFBDecoderTight, RFBDecoder>(this, name); }

  static constexpr int kStreamCount = 4;
  static constexpr uint32_t kStagingBytes = 409600;
  // Filtered data shorter than this is sent as it is.
  static constexpr uint32_t kMinimumToCompress = 12;
  static constexpr int kMaxJpegLanes = 4;
  // JPEG rectangles of at most this many pixels are decoded on the session
  // thread: they take less time than handing them to a lane.
  static constexpr int64_t kInlinePixels = 4096;

  // The paths counted by paintedPixels. Palette pixels drawn from a palette
  // of all 256 colours count under both palette paths.
  static constexpr int kPathCopy = 0;
  static constexpr int kPathFill = 1;
  static constexpr int kPathPalette = 2;
  static constexpr int kPathGradient = 3;
  static constexpr int kPathJpeg = 4;
  static constexpr int kPathPalette256 = 5;
  static_assert(kPathPalette256 < kPathCount);

  // Workers on when the machine has more than one core, unless a default
  // was set.
  RFBDecoderTight();

  int32_t decode(const ZIntRect& rect, const RFBPixelFormat& format) override;
  int32_t finish() override;

  // 0 decodes every rectangle on the session thread; n > 0 runs n drawing
  // lanes, which decode the JPEG rectangles (at most kMaxJpegLanes). Only
  // between rectangles, from the session thread.
  void setJpegLanes(int lanes);
  int jpegLanes() const { return m_jpegLanes; }
  // The JPEG lanes of decoders made from now on; -1 for as many as the cores
  // allow. For tools that compare serial and parallel decoding.
  static void setDefaultJpegLanes(int lanes);

  // The TPIXEL of a rectangle's pixel format.
  struct TPixel {
    int32_t bits = 32;
    int32_t bytes = 4;
    // For 16-bit TPIXELs: the frame buffer is RGB555.
    bool is555 = false;
  };
  TPixel setPixelFormat(const RFBPixelFormat& format);
  // One to three bytes of a length: 0 or the read's code.
  int32_t readCompactLength(uint32_t* length);

  enum class Filter : uint8_t { kCopy, kPalette, kGradient };

  // A rectangle's bytes as read and what they say, drawn by a lane.
  struct Job {
    enum class Kind : uint8_t { kBasic, kJpeg };
    Kind kind = Kind::kBasic;
    ZIntRect rect;
    TPixel tpixel;
    Filter filter = Filter::kCopy;
    int32_t stream = 0;
    // Bits per pixel of the filtered data.
    int32_t dataBits = 0;
    uint32_t paletteCount = 0;
    uint32_t palette[256] = {};
    // Compressed, JPEG or (short) filtered bytes.
    std::vector<uint8_t> data;
    uint32_t dataLength = 0;
    // Drawn on a worker: mark the rectangle dirty again after drawing.
    bool markDirty = false;
    // The frame buffer stores blue first: the filters write its own order
    // and the rows are copied, not converted.
    bool bgra = false;
  };

  // The filters: rows of filtered data from `in` as opaque colours into
  // `out`, red first (RGBA words) or, with bgra, blue first, with the job's
  // palette (already in that order) and the previous row. Row y goes to
  // out + y * outStride, so that the rows of a chunk go into the frame
  // buffer's rows in one call.
  static void copyFilter8(const uint8_t* in, uint32_t* out, int64_t outStride, int64_t rows, int64_t width, bool bgra);
  static void copyFilter16(const uint8_t* in, uint32_t* out, int64_t outStride, int64_t rows, int64_t width, bool is555,
                           bool bgra);
  static void copyFilter24(const uint8_t* in, uint32_t* out, int64_t outStride, int64_t rows, int64_t width, bool bgra);
  static void copyFilter32(const uint8_t* in, uint32_t* out, int64_t outStride, int64_t rows, int64_t width, bool bgra);
  static void paletteFilter(const Job& job, const uint8_t* in, uint32_t* out, int64_t outStride, int64_t rows,
                            int64_t width);
  static void gradientFilter24(uint32_t* previous, const uint8_t* in, uint32_t* out, int64_t outStride, int64_t rows,
                               int64_t width, bool bgra);
  static void gradientFilter565(uint32_t* previous, const uint8_t* in, uint32_t* out, int64_t outStride, int64_t rows,
                                int64_t width, bool bgra);
  static void gradientFilter555(uint32_t* previous, const uint8_t* in, uint32_t* out, int64_t outStride, int64_t rows,
                                int64_t width, bool bgra);

 private:
  ~RFBDecoderTight() override;
  int32_t decodeFill(const ZIntRect& rect, const TPixel& tpixel);
  int32_t decodeJpeg(const ZIntRect& rect);
  int32_t decodeBasic(const ZIntRect& rect, const TPixel& tpixel, uint8_t control);
  int32_t readPalette(Job& job, uint32_t count);
  // What a JPEG rectangle is decoded with, on a drawing lane or the session
  // thread.
  struct Lane;
  // The session thread's lane, which alone inflates and filters.
  struct InlineLane;
  struct DrawQueue;
  // Whether the session thread's read rectangle is drawn by a lane: false
  // draws it here, as serially.
  bool drawsOnLane(const Job& job) const;
  // Runs the session thread's read rectangle, here or through the queue.
  void submit();
  // Waits for lanes whose rectangles overlap rect; finish() when the list of
  // rectangles in flight is full.
  void waitForOverlap(const ZIntRect& rect);
  // Keeps the first failure for the next decode or finish to answer.
  void keepFailure(int32_t failure);
  // Draws a rectangle: the inline lane's own, inflated and filtered, or a JPEG
  // one on any lane's buffers. 0 or a result code.
  int32_t runBasic(InlineLane& lane);
  int32_t runJpeg(Lane& lane, Job& job);
  // Hands the job's rectangle to the drawing lanes, its data buffer in
  // exchange for the slot's; the session thread draws queued jobs while the
  // queue is full.
  void publish(Job& job);
  void drawRows(const Job& job, const uint32_t* colours, int64_t y, int64_t rows, int path);
  // Counts rows drawn by a path and, from a worker, marks them dirty.
  void markDrawn(const Job& job, const ZIntRect& band, int path);
  // Marks the first rows of the rectangle dirty: those a failure left
  // written, which the engine never marks, since it marks only what decodes.
  void markWritten(const Job& job, int64_t rows);
  void stopLanes();
  void startLanes();
  void startDrawingLanes();
  void drawWorker(Lane* lane);
  // Takes the queue's next published job no one has taken and runs it on
  // the lane's buffers: false when there is none.
  bool runQueued(Lane& lane);
  int32_t takeLaneFailure();

  // The zlib streams, used only by the session thread.
  RFBZlibStream m_streams[kStreamCount];
  int m_jpegLanes = 0;
  // The drawing lanes and their threads; the inline lane serves the session
  // thread.
  std::vector<std::unique_ptr<Lane>> m_lanes;
  std::vector<std::thread> m_threads;
  std::unique_ptr<InlineLane> m_inline;
  std::unique_ptr<DrawQueue> m_drawQueue;
  // Rectangles handed to lanes since the last finish.
  std::vector<ZIntRect> m_inFlight;
  std::atomic<int32_t> m_laneFailure{0};
};
