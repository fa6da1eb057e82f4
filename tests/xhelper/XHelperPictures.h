#pragma once
// The pictures xhelper draws, as 0x00RRGGBB words, top row first: computed
// here from a seed alone, so a test can know what the screen shows without
// asking the X server.

#include <cstdint>
#include <string>
#include <vector>

namespace xhelper {

// Each component one of these three: such colours come back unchanged from a
// server that narrows them to 8 bpp (BGR233) or 16 bpp (RGB555/565), with
// rounding or truncation, and a client that widens them by shifting.
inline constexpr uint32_t kExactLevels[3] = {0x00, 0x40, 0x80};

inline bool isRoundTripExact(uint32_t rgb) {
  for (int shift : {16, 8, 0}) {
    const uint32_t component = (rgb >> shift) & 0xFF;
    if (component != 0x00 && component != 0x40 && component != 0x80) return false;
  }
  return true;
}

// A small fast generator whose sequence depends on the seed only.
class Random {
 public:
  explicit Random(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint64_t next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t bound) { return static_cast<uint32_t>(next() % bound); }
  uint32_t exactColor() {
    return (kExactLevels[below(3)] << 16) | (kExactLevels[below(3)] << 8) | kExactLevels[below(3)];
  }

 private:
  uint64_t m_state;
};

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  Picture(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h, 0) {}
  void fill(int x, int y, int w, int h, uint32_t color);
  uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The test pattern: blocks and text-like glyphs in round-trip-exact colours
// over most of the screen, a block of 256 distinct colours, gradients and a
// strip of noise.
Picture testPattern(int width, int height, uint64_t seed);

// One line of text-like glyphs (the height of a scroll step) across the width.
void drawTextLine(Picture* picture, int y, Random* random);
inline constexpr int kTextLineHeight = 16;

// A smooth noise image with gradients, as a photo would have.
void drawPhoto(Picture* picture, int x, int y, int w, int h, uint64_t seed, int shift);

// A tile whose pixels take only `colors` distinct values (2 to 256).
void drawPaletteTile(Picture* picture, int x, int y, int w, int h, int colors, Random* random);

}  // namespace xhelper
