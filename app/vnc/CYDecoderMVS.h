#pragma once
// The MVS codec (RFB encoding 1011): rectangles coded as 8×8 blocks in raster
// order. A block is white, a copy of the previous block or of the one above, a
// bitmap, a solid colour, a DCT block or a block drawn again from a cache of
// refined blocks. DCT blocks come in two layers: a base payload with coarse
// luma levels and one chroma value, and a later refinement payload over the
// same rectangle with the fine luma bits and the chroma detail, which draws
// the finished block and keeps it in the cache. A third payload kind replaces
// the quantisation tables.
//
// The codec keeps its state across rectangles: the tables, one record per 8×8
// cell of the frame buffer and the block cache. It runs on the session thread
// alone; a payload of kind 0 or 1 is decoded under the frame buffer's layer
// mutex, so drawing never meets a half-written payload.
//
// Everything in a payload comes from the server. The streams are bounded by
// the payload (a payload that runs out fails with -1001 before the block that
// needed the missing bits is drawn), rectangles must lie inside the frame
// buffer (-1), and cells, cache indices and references are checked before
// they index anything.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/screen/RFBFramebuffer.h"
#include "app/vnc/MVSBitReader.h"
#include "app/vnc/RFBDecodeResults.h"
#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"

// What the codec remembers of one 8×8 cell of the frame buffer.
struct MVSBlockRecord {
  uint8_t split = 0;
  // The luma levels of the cell's last DCT block, in zigzag order.
  int8_t levels[64] = {};
  uint8_t cbValid = 0;
  int8_t cbDC = 0;
  uint8_t crValid = 0;
  int8_t crDC = 0;
  int32_t payloadCounter = 0;
  // The cell this one copied in its last base payload, or -1.
  int32_t reference = 0;
  int16_t sourceX = 0;
  int16_t sourceY = 0;
};

// A refined block: 64 luma levels, then Cr at zigzag 0..14, then Cb at 0..19.
struct MVSCachedBlock {
  static constexpr int kCrLevels = 15;
  static constexpr int kCbLevels = 20;
  int8_t levels[64 + kCrLevels + kCbLevels];
};
static_assert(sizeof(MVSCachedBlock) == 99);

class CYDecoderMVS : public ZObject, public RFBDecodeResults {
 public:
  static constexpr char kClassName[] = "CYDecoderMVS";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYDecoderMVS, ZObject>(this, name); }

  static constexpr int kCacheEntries = 65000;
  static constexpr int kLargestCacheIndex = kCacheEntries - 1;
  static constexpr uint32_t kQuantizationPayloadBytes = 129;
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;
  static constexpr uint32_t kBlack = 0xFF000000u;

  // The sample plane layout: 64 values, row-major, 16-byte aligned.
  struct alignas(16) Plane {
    int16_t v[64];
  };
  // Converts the three sample planes into pixels. Converters write the 8×8
  // block buffer (rows of 32 bytes); writers write frame-buffer memory.
  using BlockConverter = void (*)(const Plane* samples, uint32_t* block);
  using BlockWriter = void (*)(const Plane* samples, uint8_t* base, uint32_t bytesPerRow, uint16_t x, uint16_t y);
  // An inverse DCT of one plane with its table.
  using Transform = void (*)(const uint16_t* factors, const int16_t* levels, int16_t* samples);

  CYDecoderMVS();

  // One payload of `length` bytes for the rectangle, drawn into the frame
  // buffer. 0 or a negative code.
  int32_t decode(const ZIntRect& rect, const uint8_t* payload, uint64_t length, RFBFramebuffer* frameBuffer);
  void setStrictReferences(bool strict) { m_strictReferences = strict; }

  // --- The pixel stage, public for the tests and the benchmark.
  // Both dequantise with the table and transform; the vector form computes
  // exactly what the scalar one does.
  static void inverseDCTScalar(const uint16_t* factors, const int16_t* levels, int16_t* samples);
  static void inverseDCTVector(const uint16_t* factors, const int16_t* levels, int16_t* samples);
  // Two planes with the same table: at once where the processor has AVX2.
  static void inverseDCTPair(const uint16_t* factors, const int16_t* first, const int16_t* second,
                             int16_t* firstSamples, int16_t* secondSamples);
  static void convertBlockRGBX(const Plane* samples, uint32_t* block);
  static void convertBlockBGRX(const Plane* samples, uint32_t* block);
  static void convertBlockRGBXScalar(const Plane* samples, uint32_t* block);
  static void convertBlockBGRXScalar(const Plane* samples, uint32_t* block);
  static void writeBlockRGBX(const Plane* samples, uint8_t* base, uint32_t bytesPerRow, uint16_t x, uint16_t y);
  static void writeBlockBGRX(const Plane* samples, uint8_t* base, uint32_t bytesPerRow, uint16_t x, uint16_t y);
  static void writeBlockRGB555(const Plane* samples, uint8_t* base, uint32_t bytesPerRow, uint16_t x, uint16_t y);
  static void writeBlockRGB565(const Plane* samples, uint8_t* base, uint32_t bytesPerRow, uint16_t x, uint16_t y);
  // The flat colours of fills and bitmaps; each argument 0..255.
  uint32_t colourRGBX(uint32_t y, uint32_t cb, uint32_t cr) const;
  uint32_t colourBGRX(uint32_t y, uint32_t cb, uint32_t cr) const;
  // Chooses the transform: the vector one by default.
  void useScalarTransform(bool scalar);
  // The natural position of each zigzag position, then 16 entries of 63 so
  // that positions a little past the end still land inside the block.
  static constexpr uint8_t kZigzagTable[80] = {
      0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13,
      6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51, 58, 59, 52, 45, 38, 31,
      39, 46, 53, 60, 61, 54, 47, 55, 62, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63, 63,
  };
  // The natural position of zigzag position k (k up to 79; 64..79 give 63).
  static int zigzag(int k) { return kZigzagTable[k < 0 ? 0 : k > 79 ? 79 : k]; }

 protected:
  ~CYDecoderMVS() override;

 private:
  struct BasePayloadState;

  int32_t selectPixelPaths();
  void prepareBlockRecords();
  void setQuantizationTables(const uint8_t* bytes);
  int32_t decodeBasePayload(const ZIntRect& rect, const uint8_t* payload, uint64_t length);
  int32_t decodeRefinementPayload(const ZIntRect& rect, const uint8_t* payload, uint64_t length);
  int32_t drawCachedBlock(int32_t index);
  void decodeChromaDetail(MVSBitReader& reader, int16_t* plane, int count);
  // The level code L; sets *invalid for its invalid value.
  static int32_t readLevel(MVSBitReader& reader, bool* invalid);
  void buildHuffmanTable();
  void clearLevelPlanes();
  void transformBlock();
  // A transformed block at (x, y) with rw columns and rh rows of the
  // rectangle left: straight into memory when it lies inside, else clipped
  // through the block buffer.
  void writeTransformedBlock(int64_t x, int64_t y, int64_t rw, int64_t rh);
  void writeBlockBuffer(int64_t x, int64_t y, int64_t rw, int64_t rh);
  void fillBlockBuffer(uint32_t colour);
  uint32_t colour(uint32_t y, uint32_t cb, uint32_t cr) const {
    return m_redFirst ? colourRGBX(y, cb, cr) : colourBGRX(y, cb, cr);
  }
  void storeCacheEntry();

  ZSmartPtr<RFBFramebuffer> m_frameBuffer;

  // Quantisation factors in natural order: table byte × 16.
  uint16_t m_lumaFactors[64];
  uint16_t m_chromaFactors[64];
  // The colour terms of the flat colours and their clamp.
  int32_t m_crToRed[256];
  int32_t m_cbToBlue[256];
  int32_t m_crToGreen[256];
  int32_t m_cbToGreen[256];

  // The chroma detail's Huffman table in decoding form.
  struct Huffman {
    int32_t largestCode[18];
    int32_t valueOffset[18];
    uint8_t values[256];
    // For every 8-bit prefix: the code length (0 when longer than 8) and value.
    uint8_t lookaheadLength[256];
    uint8_t lookaheadValue[256];
  } m_huffman;

  std::vector<MVSBlockRecord> m_records;
  int64_t m_recordsWidth = 0;
  int64_t m_recordsHeight = 0;
  // From calloc, whose large blocks come as untouched zero pages: a
  // session that never refines a block never pays for the whole cache.
  struct FreeCache {
    void operator()(MVSCachedBlock* cache) const { std::free(cache); }
  };
  std::unique_ptr<MVSCachedBlock[], FreeCache> m_cache;
  int32_t m_lastCacheIndex = 0;
  int32_t m_cacheWriteIndex = 0;
  int32_t m_cacheCount = 0;
  int32_t m_basePayloadCounter = 0;
  bool m_strictReferences = true;

  // Levels (natural order) and samples (row-major) of Y, Cb, Cr.
  Plane m_levels[3];
  Plane m_samples[3];
  alignas(16) uint32_t m_blockBuffer[64];

  Transform m_transform = inverseDCTVector;
  BlockConverter m_converter = nullptr;
  BlockWriter m_writer = nullptr;
  bool m_redFirst = false;
  uint8_t* m_pixelBase = nullptr;
  uint32_t m_bytesPerRow = 0;
};
