#pragma once
// The scripted server's MVS encoder (RFB encoding 1011). It codes a picture
// the way a server would: white, copies of the previous block or of the one
// above, black-and-white and two-colour bitmaps, solid colours, DCT blocks
// (coded or repeating the previous one) and blocks drawn again from the
// client's cache, whose contents it follows as the client fills it. DCT
// blocks go out in two layers: basePayload gives the coarse luma levels and
// one chroma value, refinementPayload over the same rectangle the fine bits
// and the chroma detail.
//
// It is written from the format alone, apart from the client's decoder, with
// a floating-point forward DCT and its own bit writer and Huffman coder.

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// MSB-first bit fields.
class FakeMVSBitWriter {
 public:
  void bits(uint32_t value, int count);
  void bit(uint32_t value) { bits(value, 1); }
  // count - 1 one-bits and a zero.
  void unary(int count);
  // The signed level code.
  void level(int32_t value);
  // Pads the last byte with zero bits.
  std::vector<uint8_t> finish();

 private:
  std::vector<uint8_t> m_bytes;
  int m_used = 8;
};

class FakeMVSEncoder {
 public:
  // Pixels as 0xRRGGBB, rows of `width`.
  struct Picture {
    int64_t width = 0;
    int64_t height = 0;
    std::vector<uint32_t> rgb;
    uint32_t at(int64_t x, int64_t y) const { return rgb[static_cast<size_t>(y * width + x)]; }
  };
  struct Rect {
    int64_t x, y, width, height;
  };

  FakeMVSEncoder();

  // The two frequency splits the base payload's DCT blocks choose between
  // (alternately).
  void setSplits(uint8_t t0, uint8_t t1) {
    m_splits[0] = t0;
    m_splits[1] = t1;
  }
  // Whether blocks other than DCT blocks may be chosen (copies, fills,
  // bitmaps, cache hits); with it off every block is a coded DCT block.
  void setBlockKinds(bool all) { m_allKinds = all; }
  // A quantisation payload; its tables are used from then on.
  std::vector<uint8_t> quantizationPayload(const uint8_t* luma, const uint8_t* chroma);
  std::vector<uint8_t> basePayload(const Picture& picture, const Rect& rect);
  // The refinement of the last base payload's rectangle.
  std::vector<uint8_t> refinementPayload();
  // A payload with its 4-byte length in front, as a rectangle carries it.
  static std::vector<uint8_t> framed(const std::vector<uint8_t>& payload);

  // One symbol of the chroma detail's Huffman code.
  void writeSymbol(FakeMVSBitWriter& out, uint8_t symbol) const { out.bits(m_huffmanCode[symbol], m_huffmanLength[symbol]); }

  static constexpr int kCrCount = 14;
  static constexpr int kCbCount = 19;

 private:
  // The full levels of one block, zigzag order.
  struct Levels {
    int32_t y[64] = {};
    int32_t cb[64] = {};
    int32_t cr[64] = {};
  };
  // What the base payload did with a block, for its refinement.
  struct Block {
    int kind = 0;  // 0: nothing to refine; 1: DCT; 2: copy
    Levels full;
    Levels base;
    int split = 0;
  };

  Levels transform(const Picture& picture, int64_t x, int64_t y) const;
  void refineBlock(FakeMVSBitWriter& out, const Block& block);
  void huffmanPlane(FakeMVSBitWriter& out, const int32_t* zigzagLevels, int count);
  // The cache key of a block's levels as the client stores them.
  static std::vector<int8_t> cacheKey(const Levels& levels);

  uint8_t m_luma[64];
  uint8_t m_chroma[64];
  uint8_t m_splits[2] = {6, 20};
  bool m_allKinds = true;
  uint32_t m_huffmanCode[256] = {};
  int m_huffmanLength[256] = {};

  std::vector<Block> m_blocks;
  // The client's cache as the refinements fill it.
  std::map<std::vector<int8_t>, int32_t> m_cache;
  std::vector<std::vector<int8_t>> m_cacheKeys = std::vector<std::vector<int8_t>>(65000);
  int32_t m_cacheWriteIndex = 0;
  int32_t m_lastCacheIndex = 0;
};
