#include "tests/fakerfb/FakeMVSEncoder.h"

#include "tests/fakerfb/FakeMVSTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// Zigzag position -> row-major index, built by walking the diagonals.
struct Zigzag {
  int natural[64];
  Zigzag() {
    int k = 0;
    for (int s = 0; s < 15; ++s) {
      for (int i = 0; i <= s; ++i) {
        const int v = (s % 2 == 0) ? s - i : i;
        const int u = s - v;
        if (v < 8 && u < 8) natural[k++] = v * 8 + u;
      }
    }
  }
};
const Zigzag kZigzag;

int sign(int32_t v) { return v < 0 ? -1 : 1; }

// A header and a body, one byte at a time.
std::vector<uint8_t> joined(std::initializer_list<uint8_t> head, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  out.reserve(head.size() + body.size());
  for (uint8_t b : head) out.push_back(b);
  for (uint8_t b : body) out.push_back(b);
  return out;
}

struct YCbCr {
  double y, cb, cr;
};
YCbCr toYCbCr(uint32_t rgb) {
  const double r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
  return {0.299 * r + 0.587 * g + 0.114 * b, -0.168736 * r - 0.331264 * g + 0.5 * b + 128,
          0.5 * r - 0.418688 * g - 0.081312 * b + 128};
}

int clampInt(double v, int low, int high) { return std::clamp(static_cast<int>(std::lround(v)), low, high); }

// The 3-byte flat colour code of a colour: Y, Cb / 4, Cr / 4.
uint32_t flatCode(uint32_t rgb) {
  const YCbCr c = toYCbCr(rgb);
  return static_cast<uint32_t>(clampInt(c.y, 0, 255)) << 12 | static_cast<uint32_t>(clampInt(c.cb / 4, 0, 63)) << 6 |
         static_cast<uint32_t>(clampInt(c.cr / 4, 0, 63));
}

}  // namespace

void FakeMVSBitWriter::bits(uint32_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    if (m_used == 8) {
      m_bytes.push_back(0);
      m_used = 0;
    }
    if ((value >> i) & 1) m_bytes.back() |= static_cast<uint8_t>(0x80 >> m_used);
    ++m_used;
  }
}

void FakeMVSBitWriter::unary(int count) {
  for (int i = 1; i < count; ++i) bit(1);
  bit(0);
}

void FakeMVSBitWriter::level(int32_t value) {
  const int32_t magnitude = std::abs(value);
  const uint32_t negative = value < 0 ? 1 : 0;
  if (magnitude <= 1) {
    unary(1);
    bit(magnitude);
    if (magnitude) bit(negative);
  } else if (magnitude <= 3) {
    unary(2);
    bits(static_cast<uint32_t>(magnitude - 2) << 1 | negative, 2);
  } else if (magnitude <= 7) {
    unary(3);
    bits(static_cast<uint32_t>(magnitude - 4) << 1 | negative, 3);
  } else {
    const int v = (magnitude + 24) / 8;
    unary(v);
    bits(static_cast<uint32_t>(magnitude + 24 - 8 * v) << 1 | negative, 4);
  }
}

std::vector<uint8_t> FakeMVSBitWriter::finish() {
  m_used = 8;
  return std::move(m_bytes);
}

FakeMVSEncoder::FakeMVSEncoder() {
  std::memcpy(m_luma, fakemvs::kLuma, 64);
  std::memcpy(m_chroma, fakemvs::kChroma, 64);
  uint32_t code = 0;
  int index = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int i = 0; i < fakemvs::kBits[length - 1]; ++i, ++index, ++code) {
      m_huffmanCode[fakemvs::kValues[index]] = code;
      m_huffmanLength[fakemvs::kValues[index]] = length;
    }
    code <<= 1;
  }
}

std::vector<uint8_t> FakeMVSEncoder::framed(const std::vector<uint8_t>& payload) {
  const auto n = static_cast<uint32_t>(payload.size());
  return joined({static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 8),
                 static_cast<uint8_t>(n)},
                payload);
}

std::vector<uint8_t> FakeMVSEncoder::quantizationPayload(const uint8_t* luma, const uint8_t* chroma) {
  std::memcpy(m_luma, luma, 64);
  std::memcpy(m_chroma, chroma, 64);
  std::vector<uint8_t> tables(luma, luma + 64);
  tables.insert(tables.end(), chroma, chroma + 64);
  return joined({2}, tables);
}

FakeMVSEncoder::Levels FakeMVSEncoder::transform(const Picture& picture, int64_t x0, int64_t y0) const {
  double planes[3][64];
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 8; ++i) {
      // Pixels past the picture repeat its edge.
      const uint32_t rgb = picture.at(std::min(x0 + i, picture.width - 1), std::min(y0 + j, picture.height - 1));
      const YCbCr c = toYCbCr(rgb);
      planes[0][j * 8 + i] = c.y - 128;
      planes[1][j * 8 + i] = c.cb - 128;
      planes[2][j * 8 + i] = c.cr - 128;
    }
  }
  Levels out;
  int32_t* targets[3] = {out.y, out.cb, out.cr};
  for (int p = 0; p < 3; ++p) {
    const uint8_t* table = p == 0 ? m_luma : m_chroma;
    for (int k = 0; k < 64; ++k) {
      const int v = kZigzag.natural[k] / 8;
      const int u = kZigzag.natural[k] % 8;
      double sum = 0;
      for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 8; ++i) {
          sum += planes[p][j * 8 + i] * std::cos((2 * j + 1) * v * M_PI / 16) * std::cos((2 * i + 1) * u * M_PI / 16);
        }
      }
      const double cu = u == 0 ? std::sqrt(0.125) : 0.5;
      const double cv = v == 0 ? std::sqrt(0.125) : 0.5;
      const double q = std::max<int>(table[kZigzag.natural[k]], 1);
      targets[p][k] = clampInt(cu * cv * sum / q, -127, 127);
    }
  }
  // The chroma detail the refinement carries, and nothing past it.
  for (int k = kCrCount + 1; k < 64; ++k) out.cr[k] = 0;
  for (int k = kCbCount + 1; k < 64; ++k) out.cb[k] = 0;
  return out;
}

std::vector<int8_t> FakeMVSEncoder::cacheKey(const Levels& levels) {
  std::vector<int8_t> key;
  for (int k = 0; k < 64; ++k) key.push_back(static_cast<int8_t>(levels.y[k]));
  for (int k = 0; k <= kCrCount; ++k) key.push_back(static_cast<int8_t>(levels.cr[k]));
  for (int k = 0; k <= kCbCount; ++k) key.push_back(static_cast<int8_t>(levels.cb[k]));
  return key;
}

namespace {

// The base payload's DC predictors as the client keeps them.
struct Predictors {
  int32_t y = 0, cb = 0, cr = 0;
};

}  // namespace

std::vector<uint8_t> FakeMVSEncoder::basePayload(const Picture& picture, const Rect& rect) {
  FakeMVSBitWriter commands;
  FakeMVSBitWriter data;
  commands.bit(0);
  m_blocks.clear();

  // Block kinds and their runs, merged into commands at the end.
  std::vector<uint32_t> types;
  Predictors predicted;
  bool haveDCT = false;
  Levels previousFull;
  Levels previousBase;
  int previousSplit = 0;
  uint32_t c0 = 0xFFFFFFFF, c1 = 0xFFFFFFFF, c2 = 0xFFFFFFFF;  // flat codes; none yet
  int blockIndex = 0;

  const auto sameBlock = [&](int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    for (int j = 0; j < 8; ++j)
      for (int i = 0; i < 8; ++i)
        if (picture.at(ax + i, ay + j) != picture.at(bx + i, by + j)) return false;
    return true;
  };

  int64_t previousX = -1, previousY = -1;
  bool previousWhole = false;
  for (int64_t by = 0; by < rect.height; by += 8) {
    for (int64_t bx = 0; bx < rect.width; bx += 8, ++blockIndex) {
      const int64_t x = rect.x + bx;
      const int64_t y = rect.y + by;
      const bool whole = bx + 8 <= rect.width && by + 8 <= rect.height;
      Block block;
      uint32_t type = 5;
      std::set<uint32_t> colours;
      if (whole)
        for (int j = 0; j < 8; ++j)
          for (int i = 0; i < 8; ++i) colours.insert(picture.at(x + i, y + j));
      const Levels full = transform(picture, x, y);
      if (m_allKinds && whole) {
        if (colours.size() == 1 && *colours.begin() == 0xFFFFFF) {
          type = 0;
        } else if (previousWhole && sameBlock(x, y, rect.x + previousX, rect.y + previousY)) {
          type = 1;
        } else if (by >= 8 && sameBlock(x, y, x, y - 8)) {
          type = 2;
        } else if (colours.size() == 2 && colours.count(0xFFFFFF) && colours.count(0)) {
          type = 3;
        } else if (colours.size() <= 2) {
          type = 4;
        } else if (m_cache.count(cacheKey(full))) {
          type = 6;
        }
      }
      switch (type) {
        case 1:
        case 2:
          block.kind = 2;
          break;
        case 3: {
          uint32_t mask = 0;
          std::vector<uint32_t> rows;
          for (int j = 0; j < 8; ++j) {
            uint32_t row = 0;
            for (int i = 0; i < 8; ++i) row = row << 1 | (picture.at(x + i, y + j) == 0xFFFFFF ? 1 : 0);
            if (row == 0xFF) mask |= 0x80 >> j;
            rows.push_back(row);
          }
          data.bits(mask, 8);
          for (int j = 0; j < 8; ++j)
            if (!(mask & (0x80 >> j))) data.bits(rows[j], 8);
          break;
        }
        case 4: {
          if (colours.size() == 1) {
            const uint32_t code = flatCode(*colours.begin());
            data.bit(0);
            data.bit(code == c0);
            if (code != c0) data.bits(code, 20);
            c0 = code;
            break;
          }
          const uint32_t first = *colours.begin();
          const uint32_t second = *colours.rbegin();
          const uint32_t code1 = flatCode(first), code2 = flatCode(second);
          data.bit(1);
          const bool keep = code1 == c1 && code2 == c2;
          data.bit(keep);
          if (!keep) {
            data.bits(code1, 20);
            data.bits(code2, 20);
          }
          c1 = code1;
          c2 = code2;
          uint32_t mask = 0;
          std::vector<uint32_t> rows;
          for (int j = 0; j < 8; ++j) {
            uint32_t row = 0;
            for (int i = 0; i < 8; ++i) row = row << 1 | (picture.at(x + i, y + j) == first ? 1 : 0);
            if (row == 0xFF) mask |= 0x80 >> j;
            rows.push_back(row);
          }
          data.bits(mask, 8);
          for (int j = 0; j < 8; ++j)
            if (!(mask & (0x80 >> j))) data.bits(rows[j], 8);
          break;
        }
        case 6: {
          const int32_t index = m_cache[cacheKey(full)];
          if (index == m_lastCacheIndex + 1) {
            type = 7;
          } else {
            data.bits(static_cast<uint32_t>(index) >> 8, 8);
            data.bits(static_cast<uint32_t>(index) & 255, 8);
          }
          m_lastCacheIndex = index;
          break;
        }
        case 5: {
          block.kind = 1;
          block.full = full;
          if (haveDCT && std::memcmp(&full, &previousFull, sizeof full) == 0) {
            data.bit(1);
            block.base = previousBase;
            block.split = previousSplit;
            break;
          }
          data.bit(0);
          const int choice = blockIndex & 1;
          const int split = m_splits[choice];
          Levels base;
          // Chroma DC in steps of 2, the odd bit left to the refinement.
          base.cb[0] = sign(full.cb[0]) * (std::abs(full.cb[0]) / 2 * 2);
          base.cr[0] = sign(full.cr[0]) * (std::abs(full.cr[0]) / 2 * 2);
          const bool keepChroma = base.cb[0] == predicted.cb && base.cr[0] == predicted.cr;
          data.bits((keepChroma ? 2u : 0u) | static_cast<uint32_t>(choice), 2);
          if (!keepChroma) {
            data.level(predicted.cb / 2 - base.cb[0] / 2);
            data.level(predicted.cr / 2 - base.cr[0] / 2);
          }
          base.y[0] = full.y[0];
          data.level(predicted.y - base.y[0]);
          const int fine = split <= 14 ? 8 : 2;
          const int coarse = split <= 14 ? 16 : 8;
          int last = 0;
          for (int k = 1; k < 64; ++k) {
            const int step = k < split ? fine : coarse;
            base.y[k] = sign(full.y[k]) * (std::abs(full.y[k]) / step * step);
            if (base.y[k]) last = k;
          }
          int k = 1;
          while (k <= last) {
            int run = 0;
            while (base.y[k + run] == 0) ++run;
            if (run >= 3) {
              data.bits(1, 3);  // 0, escape
              data.bit(1);
              if (run < 6) {
                data.bits(static_cast<uint32_t>(run - 3), 2);
              } else {
                data.bits(3, 2);
                int rest = run - 6;
                while (rest >= 7) {
                  data.bits(7, 3);
                  rest -= 7;
                }
                data.bits(static_cast<uint32_t>(rest), 3);
              }
              k += run;
              continue;
            }
            if (run > 0) {
              data.bits(0, 3);
              ++k;
              continue;
            }
            const int step = k < split ? fine : coarse;
            const int32_t magnitude = std::abs(base.y[k]) / step;
            const uint32_t negative = base.y[k] < 0 ? 1 : 0;
            if (magnitude == 1) {
              data.bits(negative ? 3 : 2, 3);
            } else {
              data.bit(1);
              if (k < 6) {
                if (magnitude <= 17) {
                  const int m = (magnitude + 2) / 4;
                  data.unary(m);
                  data.bits(static_cast<uint32_t>(magnitude - (4 * m - 2)) << 1 | negative, 3);
                } else {
                  const int m = (magnitude + 22) / 8;
                  data.unary(m);
                  data.bits(static_cast<uint32_t>(magnitude + 22 - 8 * m) << 1 | negative, 4);
                }
              } else if (magnitude <= 3) {
                data.unary(1);
                data.bits(static_cast<uint32_t>(magnitude - 2) << 1 | negative, 2);
              } else if (magnitude <= 7) {
                data.unary(2);
                data.bits(static_cast<uint32_t>(magnitude - 4) << 1 | negative, 3);
              } else {
                const int m = (magnitude + 16) / 8;
                data.unary(m);
                data.bits(static_cast<uint32_t>(magnitude + 16 - 8 * m) << 1 | negative, 4);
              }
            }
            ++k;
          }
          if (k < 64) data.bits(2, 4);  // 0, escape, end
          block.base = base;
          block.split = split;
          break;
        }
        default:
          break;
      }
      if (type == 5) {
        haveDCT = true;
        previousFull = block.full;
        previousBase = block.base;
        previousSplit = block.split;
        predicted = {block.base.y[0], block.base.cb[0], block.base.cr[0]};
      }
      types.push_back(type);
      m_blocks.push_back(block);
      previousX = bx;
      previousY = by;
      previousWhole = whole;
    }
  }

  // Runs of equal types as commands.
  for (size_t i = 0; i < types.size();) {
    size_t run = 1;
    while (i + run < types.size() && types[i + run] == types[i]) ++run;
    commands.bits(types[i], 3);
    if (run == 1) {
      commands.bit(0);
    } else if (run <= 16) {
      commands.bit(1);
      commands.bits(static_cast<uint32_t>(run - 2), 4);
    } else {
      commands.bit(1);
      commands.bits(15, 4);
      const auto v = static_cast<uint32_t>(std::min<size_t>(run - 17, 4194303));
      run = v + 17;
      if (v < 128) {
        commands.bits(v, 8);
      } else if (v < 16384) {
        commands.bits(128 + (v & 127), 8);
        commands.bits(v >> 7, 8);
      } else {
        commands.bits(128 + (v & 127), 8);
        commands.bits(128 + ((v >> 7) & 127), 8);
        commands.bits(v >> 14, 8);
      }
    }
    i += run;
  }

  const std::vector<uint8_t> commandBytes = commands.finish();
  const std::vector<uint8_t> dataBytes = data.finish();
  const auto offset = static_cast<uint32_t>(6 + commandBytes.size());
  std::vector<uint8_t> streams = commandBytes;
  streams.insert(streams.end(), dataBytes.begin(), dataBytes.end());
  return joined({0, m_splits[0], m_splits[1], static_cast<uint8_t>(offset >> 16), static_cast<uint8_t>(offset >> 8),
                 static_cast<uint8_t>(offset)},
                streams);
}

void FakeMVSEncoder::huffmanPlane(FakeMVSBitWriter& out, const int32_t* levels, int count) {
  int last = 0;
  for (int k = 1; k <= count; ++k)
    if (levels[k]) last = k;
  int run = 0;
  for (int k = 1; k <= last; ++k) {
    if (levels[k] == 0) {
      ++run;
      continue;
    }
    while (run > 15) {
      out.bits(m_huffmanCode[0xF0], m_huffmanLength[0xF0]);
      run -= 16;
    }
    const int32_t value = levels[k];
    int size = 0;
    while ((std::abs(value) >> size) != 0) ++size;
    const auto symbol = static_cast<uint32_t>(run << 4 | size);
    out.bits(m_huffmanCode[symbol], m_huffmanLength[symbol]);
    out.bits(static_cast<uint32_t>(value > 0 ? value : value + (1 << size) - 1), size);
    run = 0;
  }
  if (last < count) out.bits(m_huffmanCode[0], m_huffmanLength[0]);
}

void FakeMVSEncoder::refineBlock(FakeMVSBitWriter& out, const Block& block) {
  const Levels& full = block.full;
  const Levels& base = block.base;
  const int split = block.split;
  int n = 1;
  for (int k = 1; k < 64; ++k)
    if (full.y[k]) n = k + 1;
  out.bits(static_cast<uint32_t>(n - 1), 6);
  for (int k = 1; k < std::min(split, n); ++k) {
    const int32_t a = base.y[k];
    if (split <= 14) {
      if (a)
        out.bits(static_cast<uint32_t>(std::abs(full.y[k]) - std::abs(a)), 3);
      else
        out.level(full.y[k]);
    } else if (a) {
      out.bit(static_cast<uint32_t>(std::abs(full.y[k]) - std::abs(a)));
    } else {
      out.bit(full.y[k] != 0);
      if (full.y[k]) out.bit(full.y[k] < 0);
    }
  }
  for (int k = std::max(split, 1); k < n; ++k) {
    const int32_t a = base.y[k];
    if (a)
      out.bits(static_cast<uint32_t>(std::abs(full.y[k]) - std::abs(a)), split <= 14 ? 4 : 3);
    else
      out.level(full.y[k]);
  }
  const auto dc = [&](int32_t stored, int32_t value) {
    if (stored) {
      out.bit(static_cast<uint32_t>(std::abs(value) - std::abs(stored)));
    } else {
      out.bit(value != 0);
      if (value) out.bit(value < 0);
    }
  };
  dc(base.cr[0], full.cr[0]);
  huffmanPlane(out, full.cr, kCrCount);
  dc(base.cb[0], full.cb[0]);
  huffmanPlane(out, full.cb, kCbCount);
}

std::vector<uint8_t> FakeMVSEncoder::refinementPayload() {
  FakeMVSBitWriter out;
  for (const Block& block : m_blocks) {
    out.bits(static_cast<uint32_t>(block.kind), 2);
    if (block.kind != 1) continue;
    refineBlock(out, block);
    m_cacheWriteIndex = m_cacheWriteIndex > 64998 ? 1 : m_cacheWriteIndex + 1;
    std::vector<int8_t>& slot = m_cacheKeys[static_cast<size_t>(m_cacheWriteIndex)];
    if (auto it = m_cache.find(slot); it != m_cache.end() && it->second == m_cacheWriteIndex) m_cache.erase(it);
    slot = cacheKey(block.full);
    m_cache[slot] = m_cacheWriteIndex;
  }
  out.bits(0, 24);
  return joined({1, kCrCount, kCbCount}, out.finish());
}
