#pragma once
// A plain scalar MVS decoder for the tests, written from the format apart
// from the client's codec: one function per rule, no tables beyond the ones
// the format names, no vector code. It decodes into a BGRA picture of its
// own (blue in byte 0, as the session's frame buffer holds it).

#include <cstdint>
#include <vector>

class MVSReference {
 public:
  MVSReference(int width, int height);

  // 0, -1001 for a malformed payload (one that runs out included).
  int decode(int x, int y, int w, int h, const std::vector<uint8_t>& payload);
  void setStrict(bool strict) { m_strict = strict; }

  std::vector<uint32_t> pixels;
  int width;
  int height;

  // One 8-point pass; `saturate` for the row pass.
  static void idct8(const int16_t* in, int16_t* out, bool saturate);
  // A whole plane, levels in natural order, samples row-major.
  static void idct(const uint16_t* factors, const int16_t* levels, int16_t* samples);
  // The BGRA pixels (fourth byte 0) of a block of levels in natural order
  // with the default tables.
  static std::vector<uint32_t> blockPixels(const int16_t* luma, const int16_t* cb, const int16_t* cr);

 private:
  struct Record {
    int split = 0;
    int8_t levels[64] = {};
    bool cbValid = false, crValid = false;
    int8_t cbDC = 0, crDC = 0;
    int counter = 0;
    int reference = 0;
    int sourceX = 0, sourceY = 0;
  };
  struct Bits;

  int base(int x, int y, int w, int h, const std::vector<uint8_t>& p);
  int refine(int x, int y, int w, int h, const std::vector<uint8_t>& p);
  // Draws the three level planes (natural order) at (x, y), clipped to w×h.
  void drawLevels(int x, int y, int w, int h);
  void drawWords(int x, int y, int w, int h, const uint32_t* words);
  void copy8(int sx, int sy, int dx, int dy);
  int fetch(int index, uint32_t* words);

  // The picture as the frame buffer's memory holds it: rows padded to a
  // multiple of 8 pixels and 8 rows more than a whole number of block rows,
  // which block copies may reach. The padding starts as zeros.
  int m_stride;
  int m_rows;
  std::vector<uint32_t> m_memory;
  uint16_t m_luma[64];
  uint16_t m_chroma[64];
  int16_t m_planes[3][64];
  uint32_t m_blockBuffer[64];
  std::vector<Record> m_records;
  // Entries of 99 levels, up to 65,000, grown as they are written: only
  // written entries and entry 0 (all zeros) can be read.
  std::vector<int8_t> m_cache;
  int m_last = 0, m_write = 0, m_count = 0, m_counter = 0;
  bool m_strict = true;
};
