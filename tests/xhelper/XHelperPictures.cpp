#include "tests/xhelper/XHelperPictures.h"

#include <algorithm>
#include <cmath>

namespace xhelper {

void Picture::fill(int x, int y, int w, int h, uint32_t color) {
  const int right = std::min(width, x + w), bottom = std::min(height, y + h);
  for (int row = std::max(0, y); row < bottom; ++row)
    for (int column = std::max(0, x); column < right; ++column) at(column, row) = color;
}

namespace {

// A glyph of 8×16 cells: a few strokes of a 5×9 grid, one pixel wide, as a
// font at small sizes draws them.
void drawGlyph(Picture* picture, int x, int y, uint32_t ink, Random* random) {
  const uint32_t strokes = random->below(1u << 12);
  auto dot = [&](int column, int row) {
    if (x + column < picture->width && y + row < picture->height) picture->at(x + column, y + row) = ink;
  };
  for (int bit = 0; bit < 12; ++bit) {
    if (!(strokes & (1u << bit))) continue;
    if (bit < 6) {  // horizontal strokes at three heights, left or right half
      const int row = 3 + (bit / 2) * 4, from = (bit % 2) * 2;
      for (int c = from; c < from + 4; ++c) dot(1 + c, row);
    } else {  // vertical strokes at three columns, upper or lower half
      const int column = 1 + ((bit - 6) / 2) * 2 + (bit > 9 ? 1 : 0), from = 3 + ((bit - 6) % 2) * 4;
      for (int r = from; r <= from + 4; ++r) dot(column, r);
    }
  }
}

}  // namespace

void drawTextLine(Picture* picture, int y, Random* random) {
  const uint32_t paper = random->exactColor();
  uint32_t ink = random->exactColor();
  if (ink == paper) ink = paper ^ 0x808080;
  picture->fill(0, y, picture->width, kTextLineHeight, paper);
  // Words of 2 to 9 glyphs with a space between.
  int x = 4;
  while (x + 8 <= picture->width) {
    const int letters = 2 + static_cast<int>(random->below(8));
    for (int i = 0; i < letters && x + 8 <= picture->width; ++i, x += 8) drawGlyph(picture, x, y, ink, random);
    x += 8;
  }
}

void drawPhoto(Picture* picture, int x, int y, int w, int h, uint64_t seed, int shift) {
  // A sum of a few waves of random direction and phase, plus a gradient.
  Random random(seed);
  double fx[4], fy[4], phase[4];
  for (int i = 0; i < 4; ++i) {
    fx[i] = (static_cast<double>(random.below(1000)) / 1000.0 - 0.5) * 0.08;
    fy[i] = (static_cast<double>(random.below(1000)) / 1000.0 - 0.5) * 0.08;
    phase[i] = static_cast<double>(random.below(6283)) / 1000.0;
  }
  for (int row = 0; row < h && y + row < picture->height; ++row) {
    for (int column = 0; column < w && x + column < picture->width; ++column) {
      const double u = column + shift, v = row;
      uint32_t rgb = 0;
      for (int channel = 0; channel < 3; ++channel) {
        double value = 0.5 * (u / std::max(1, w)) + 0.25;
        value += 0.2 * std::sin(u * fx[channel] + v * fy[channel] + phase[channel]);
        value += 0.1 * std::sin(u * fx[3] * (channel + 1) + v * fy[3] + phase[3]);
        const int level = std::clamp(static_cast<int>(value * 255.0), 0, 255);
        rgb = (rgb << 8) | static_cast<uint32_t>(level);
      }
      picture->at(x + column, y + row) = rgb;
    }
  }
}

void drawPaletteTile(Picture* picture, int x, int y, int w, int h, int colors, Random* random) {
  std::vector<uint32_t> palette;
  for (int i = 0; i < colors; ++i) palette.push_back(static_cast<uint32_t>(random->next()) & 0xFFFFFF);
  // Runs of one colour, as in a user interface, rather than single pixels.
  for (int row = 0; row < h && y + row < picture->height; ++row) {
    int column = 0;
    while (column < w) {
      const uint32_t color = palette[random->below(static_cast<uint32_t>(colors))];
      const int run = 1 + static_cast<int>(random->below(6));
      for (int i = 0; i < run && column < w; ++i, ++column)
        if (x + column < picture->width) picture->at(x + column, y + row) = color;
    }
  }
  // Every palette entry at least once, so the count is what was asked for.
  for (int i = 0; i < colors && i < w * h; ++i) {
    const int px = x + i % w, py = y + i / w;
    if (px < picture->width && py < picture->height) picture->at(px, py) = palette[i];
  }
}

Picture testPattern(int width, int height, uint64_t seed) {
  Picture picture(width, height);
  Random random(seed);
  // Blocks of round-trip-exact colours, 32×32, over the whole screen.
  for (int y = 0; y < height; y += 32)
    for (int x = 0; x < width; x += 32) picture.fill(x, y, 32, 32, random.exactColor());
  // Lines of text in the middle third.
  for (int y = height / 3; y + kTextLineHeight <= 2 * height / 3; y += kTextLineHeight)
    drawTextLine(&picture, y, &random);
  // 256 distinct colours in 8×8 cells, a 128×128 block near the top right.
  const int blockX = std::max(0, width - 160), blockY = 16;
  const uint32_t blue = random.below(256);
  for (int i = 0; i < 256; ++i) {
    const uint32_t color = (static_cast<uint32_t>(i & 15) * 17 << 16) | (static_cast<uint32_t>(i >> 4) * 17 << 8) |
                           ((blue + static_cast<uint32_t>(i)) & 0xFF);
    picture.fill(blockX + (i % 16) * 8, blockY + (i / 16) * 8, 8, 8, color);
  }
  // Red, green, blue and grey ramps across the width, 8 rows each.
  const int rampY = std::max(0, height - 48);
  for (int x = 0; x < width; ++x) {
    const uint32_t level = static_cast<uint32_t>(x * 255 / std::max(1, width - 1));
    picture.fill(x, rampY, 1, 8, level << 16);
    picture.fill(x, rampY + 8, 1, 8, level << 8);
    picture.fill(x, rampY + 16, 1, 8, level);
    picture.fill(x, rampY + 24, 1, 8, level * 0x010101);
  }
  // A strip of noise, which no run-length scheme compresses.
  for (int y = rampY + 32; y < std::min(height, rampY + 40); ++y)
    for (int x = 0; x < width; ++x) picture.at(x, y) = static_cast<uint32_t>(random.next()) & 0xFFFFFF;
  return picture;
}

}  // namespace xhelper
