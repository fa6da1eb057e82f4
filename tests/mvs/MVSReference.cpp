#include "tests/mvs/MVSReference.h"

#include "tests/fakerfb/FakeMVSTables.h"

#include <algorithm>
#include <cstring>

namespace {

const int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                         41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                         30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
using fakemvs::kBits;
using fakemvs::kChroma;
using fakemvs::kLuma;
using fakemvs::kValues;

int16_t w16(int v) { return static_cast<int16_t>(v & 0xFFFF); }
int16_t s16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }
int16_t M(int a, int c) {
  if (a == -32768 && c == -32768) return 32767;
  const long long p = static_cast<long long>(a) * c;
  long long q = p / 32768;
  if (p % 32768 != 0 && p < 0) --q;
  return static_cast<int16_t>(q);
}
int clampByte(int v) { return std::clamp(v, 0, 255); }
int channel(int v) {
  const int t = w16(v + 32);
  int q = (t + 32) / 64;
  if ((t + 32) % 64 != 0 && t + 32 < 0) --q;
  return clampByte(q);
}
int signOf(int v) { return v < 0 ? -1 : 1; }

}  // namespace

struct MVSReference::Bits {
  const uint8_t* data;
  size_t begin, end;  // bytes
  size_t at;          // bits from begin
  bool overrun = false;
  Bits(const std::vector<uint8_t>& p, size_t from, size_t to) : data(p.data()), begin(from), end(to), at(0) {}
  unsigned get(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) {
      const size_t byte = begin + at / 8;
      unsigned b = 0;
      if (byte < end) {
        b = (data[byte] >> (7 - at % 8)) & 1;
      } else {
        overrun = true;
      }
      ++at;
      v = v << 1 | b;
    }
    return v;
  }
  // -1 for the invalid value.
  int unary(int n) {
    for (int v = 1; v < n; ++v)
      if (get(1) == 0) return v;
    return -1;
  }
  bool level(int* out) {
    const int v = unary(40);
    if (v < 0) return false;
    if (v == 1) {
      *out = get(1) ? (get(1) ? -1 : 1) : 0;
      return true;
    }
    int f, m;
    if (v == 2) {
      f = get(2);
      m = (f >> 1) + 2;
    } else if (v == 3) {
      f = get(3);
      m = (f >> 1) + 4;
    } else {
      f = get(4);
      m = (f >> 1) + 8 * v - 24;
    }
    *out = (f & 1) ? -m : m;
    return true;
  }
};

MVSReference::MVSReference(int w, int h)
    : pixels(static_cast<size_t>(w * h), 0),
      width(w),
      height(h),
      m_stride((w + 7) / 8 * 8),
      m_rows((h + 7) / 8 * 8 + 8),
      m_memory(static_cast<size_t>(m_stride * m_rows), 0),
      m_cache(99, 0) {
  for (int i = 0; i < 64; ++i) {
    m_luma[i] = static_cast<uint16_t>(kLuma[i] * 16);
    m_chroma[i] = static_cast<uint16_t>(kChroma[i] * 16);
  }
  m_records.resize(static_cast<size_t>(((w + 7) / 8) * ((h + 7) / 8)));
  std::fill(std::begin(m_blockBuffer), std::end(m_blockBuffer), 0xFF000000u);
}

void MVSReference::idct8(const int16_t* x, int16_t* y, bool sat) {
  const int C1 = -630, S1 = 6392, C2 = -2494, S2 = 12540, C3 = -5522, C5 = -14563, C4 = -9598;
  int s = s16(x[3] + x[5]), d = s16(x[3] - x[5]);
  const int p = s16(s + M(s, C4)), q = s16(d + M(d, C4));
  const int a = s16(x[7] - q), b = s16(x[1] - p), c = s16(x[7] + q), e = s16(x[1] + p);
  const int o1 = w16(s16(e + M(e, C1)) + M(c, S1));
  const int o7 = w16(s16(c + M(c, C1)) - M(e, S1));
  const int o3 = s16(s16(b + M(b, C3)) - s16(a + M(a, C5)));
  const int o5 = s16(s16(b + M(b, C5)) + s16(a + M(a, C3)));
  s = s16(x[0] + x[4]);
  d = s16(x[0] - x[4]);
  const int e0 = s16(s + M(s, C4)), e1 = s16(d + M(d, C4));
  const int r2 = s16(s16(x[2] + M(x[2], C2)) + M(x[6], S2));
  const int r6 = s16(s16(x[6] + M(x[6], C2)) - M(x[2], S2));
  const int E0 = s16(e0 + r2), E3 = s16(e0 - r2), E1 = s16(e1 - r6), E2 = s16(e1 + r6);
  const auto out = [&](int v) { return sat ? s16(v) : w16(v); };
  y[0] = out(E0 + o1);
  y[7] = out(E0 - o1);
  y[1] = out(E1 + o3);
  y[6] = out(E1 - o3);
  y[2] = out(E2 + o5);
  y[5] = out(E2 - o5);
  y[3] = out(E3 - o7);
  y[4] = out(E3 + o7);
}

void MVSReference::idct(const uint16_t* factors, const int16_t* levels, int16_t* samples) {
  int16_t deq[8][8], mid[8][8];
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) deq[v][u] = w16(levels[v * 8 + u] * factors[v * 8 + u]);
  // Rows: mid[v][h].
  for (int v = 0; v < 8; ++v) idct8(deq[v], mid[v], true);
  // Columns: for each h, inputs mid[0..7][h].
  for (int h = 0; h < 8; ++h) {
    int16_t in[8], out[8];
    for (int v = 0; v < 8; ++v) in[v] = mid[v][h];
    idct8(in, out, false);
    for (int j = 0; j < 8; ++j) samples[j * 8 + h] = out[j];
  }
}

std::vector<uint32_t> MVSReference::blockPixels(const int16_t* luma, const int16_t* cb, const int16_t* cr) {
  MVSReference one(8, 8);
  std::memcpy(one.m_planes[0], luma, 128);
  std::memcpy(one.m_planes[1], cb, 128);
  std::memcpy(one.m_planes[2], cr, 128);
  one.drawLevels(0, 0, 8, 8);
  return one.pixels;
}

void MVSReference::drawLevels(int x, int y, int w, int h) {
  int16_t s[3][64];
  idct(m_luma, m_planes[0], s[0]);
  idct(m_chroma, m_planes[1], s[1]);
  idct(m_chroma, m_planes[2], s[2]);
  uint32_t words[64];
  for (int i = 0; i < 64; ++i) {
    const int yy = w16(s[0][i] + 8192), cb = s[1][i], cr = s[2][i];
    const int B = w16(yy + cb + cb + M(cb, -7471));
    const int G = w16(yy + M(cb, -11277) + s16(M(cr, 9367) - cr));
    const int R = w16(yy + cr + M(cr, 13172));
    words[i] = static_cast<uint32_t>(channel(B) | channel(G) << 8 | channel(R) << 16);
  }
  // Whole blocks go straight to the picture; only the others pass through
  // the block buffer, which a later block may draw again.
  if (w < 8 || h < 8) std::memcpy(m_blockBuffer, words, sizeof words);
  drawWords(x, y, w, h, words);
}

void MVSReference::drawWords(int x, int y, int w, int h, const uint32_t* words) {
  for (int j = 0; j < std::min(h, 8); ++j) {
    for (int i = 0; i < std::min(w, 8); ++i) {
      pixels[static_cast<size_t>((y + j) * width + x + i)] = words[j * 8 + i];
      m_memory[static_cast<size_t>((y + j) * m_stride + x + i)] = words[j * 8 + i];
    }
  }
}

void MVSReference::copy8(int sx, int sy, int dx, int dy) {
  if (sx < 0 || sy < 0 || dx < 0 || dy < 0) return;
  if (sx + 8 > m_stride || dx + 8 > m_stride || sy + 8 > m_rows || dy + 8 > m_rows) return;
  // Pixel by pixel in order, as overlapping blocks are copied.
  for (int j = 0; j < 8; ++j) {
    for (int i = 0; i < 8; ++i) {
      const uint32_t word = m_memory[static_cast<size_t>((sy + j) * m_stride + sx + i)];
      m_memory[static_cast<size_t>((dy + j) * m_stride + dx + i)] = word;
      if (dx + i < width && dy + j < height) pixels[static_cast<size_t>((dy + j) * width + dx + i)] = word;
    }
  }
}

int MVSReference::fetch(int index, uint32_t* words) {
  if (index > 64999 || index > m_count) return m_strict ? -1001 : 0;
  std::memset(m_planes, 0, sizeof m_planes);
  const int8_t* e = &m_cache[static_cast<size_t>(index) * 99];
  for (int k = 0; k < 64; ++k) m_planes[0][kZigzag[k]] = e[k];
  for (int k = 0; k < 15; ++k) m_planes[2][kZigzag[k]] = e[64 + k];
  for (int k = 0; k < 20; ++k) m_planes[1][kZigzag[k]] = e[79 + k];
  // Into the block buffer only; the caller writes it.
  drawLevels(0, 0, 0, 0);
  (void)words;
  m_last = index;
  return 0;
}

int MVSReference::decode(int x, int y, int w, int h, const std::vector<uint8_t>& p) {
  // The caller may have set the picture.
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column)
      m_memory[static_cast<size_t>(row * m_stride + column)] = pixels[static_cast<size_t>(row * width + column)];
  if (p.empty()) return -1001;
  if (p[0] == 2) {
    if (p.size() != 129) return -1001;
    for (int i = 0; i < 64; ++i) {
      m_luma[i] = static_cast<uint16_t>(p[static_cast<size_t>(1 + i)] * 16);
      m_chroma[i] = static_cast<uint16_t>(p[static_cast<size_t>(65 + i)] * 16);
    }
    return 0;
  }
  if (p[0] == 0) return base(x, y, w, h, p);
  if (p[0] == 1) return refine(x, y, w, h, p);
  return -1001;
}

int MVSReference::base(int x, int y, int w, int h, const std::vector<uint8_t>& p) {
  if (p.size() < 6) return -1001;
  const size_t D = static_cast<size_t>(p[3]) << 16 | static_cast<size_t>(p[4]) << 8 | p[5];
  if (D < 6 || D > p.size()) return -1001;
  ++m_counter;
  const int perRow = (width + 7) / 8;
  Bits cmd(p, 6, D), dat(p, D, p.size());
  uint32_t c0 = 0xFF000000u, c1 = 0xFFFFFFFFu, c2 = 0xFFB5D5FEu;
  int PY = 0, PCb = 0, PCr = 0;
  int16_t savedY[64] = {};
  int prevCell = -1;
  int px = 0, py = 0;
  cmd.get(1);
  unsigned type = 0;
  long long left = 0;
  const auto colourWord = [&](int Y, int Cb, int Cr) {
    const int R = clampByte(Y + ((91881 * Cr - 11728000) >> 16));
    const int B = clampByte(Y + ((116130 * Cb - 14831872) >> 16));
    const int G = clampByte(Y + ((2919680 - 22554 * Cb + 5990656 - 46802 * Cr) >> 16));
    return static_cast<uint32_t>(B | G << 8 | R << 16) | 0xFF000000u;
  };
  const auto readColour = [&] {
    const int Y = static_cast<int>(dat.get(8));
    const int Cb = static_cast<int>(dat.get(6)) * 4;
    const int Cr = static_cast<int>(dat.get(6)) * 4;
    return colourWord(Y, Cb, Cr);
  };
  const auto bitmap = [&](uint32_t on, uint32_t off) {
    const unsigned mask = dat.get(8);
    for (int r = 0; r < 8; ++r) {
      const unsigned row = (mask & (0x80u >> r)) ? 0xFFu : dat.get(8);
      for (int c = 0; c < 8; ++c) m_blockBuffer[r * 8 + c] = (row & (0x80u >> c)) ? on : off;
    }
  };
  for (int by = 0; by < h; by += 8) {
    for (int bx = 0; bx < w; bx += 8) {
      if (left == 0) {
        type = cmd.get(3);
        left = 1;
        if (cmd.get(1)) {
          const unsigned r = cmd.get(4);
          if (r < 15) {
            left = r + 2;
          } else {
            const long long b0 = cmd.get(8);
            long long V = b0;
            if (b0 >= 128) {
              const long long b1 = cmd.get(8);
              if (b1 < 128)
                V = (b0 - 128) + 128 * b1;
              else
                V = (b0 - 128) + 128 * (b1 - 128) + 16384 * static_cast<long long>(cmd.get(8));
            }
            left = V + 17;
          }
        }
        if (cmd.overrun) return -1001;
      }
      --left;
      const int cell = (x / 8 + bx / 8) + (y / 8 + by / 8) * perRow;
      Record& rec = m_records[static_cast<size_t>(cell)];
      rec.counter = m_counter;
      rec.reference = -1;
      rec.sourceX = rec.sourceY = 0;
      const int X = x + bx, Y = y + by, rw = w - bx, rh = h - by;
      if (type == 0) {
        std::fill(std::begin(m_blockBuffer), std::end(m_blockBuffer), 0xFFFFFFFFu);
        drawWords(X, Y, rw, rh, m_blockBuffer);
      } else if (type == 1) {
        rec.reference = cell - 1;
        rec.sourceX = x + px;
        rec.sourceY = y + py;
        copy8(x + px, y + py, X, Y);
      } else if (type == 2) {
        rec.reference = cell - perRow;
        rec.sourceX = X;
        rec.sourceY = Y - 8;
        copy8(X, Y - 8, X, Y);
      } else if (type == 3) {
        bitmap(0xFFFFFFFFu, 0xFF000000u);
        if (dat.overrun) return -1001;
        drawWords(X, Y, rw, rh, m_blockBuffer);
      } else if (type == 4) {
        const unsigned A = dat.get(1), Bk = dat.get(1);
        if (A == 0) {
          if (Bk == 0) c0 = readColour();
          std::fill(std::begin(m_blockBuffer), std::end(m_blockBuffer), c0);
        } else {
          if (Bk == 0) {
            c1 = readColour();
            c2 = readColour();
          }
          bitmap(c1, c2);
        }
        if (dat.overrun) return -1001;
        drawWords(X, Y, rw, rh, m_blockBuffer);
      } else if (type == 5) {
        std::memset(m_planes, 0, sizeof m_planes);
        if (dat.get(1)) {
          if (prevCell >= 0) {
            std::memcpy(m_planes[0], savedY, sizeof savedY);
            m_planes[0][0] = static_cast<int16_t>(PY);
            m_planes[1][0] = static_cast<int16_t>(PCb);
            m_planes[2][0] = static_cast<int16_t>(PCr);
            rec = m_records[static_cast<size_t>(prevCell)];
          }
        } else {
          const unsigned f = dat.get(2);
          if (!(f & 2)) {
            int dCb = 0, dCr = 0;
            if (!dat.level(&dCb) || !dat.level(&dCr)) return -1001;
            m_planes[1][0] = w16(2 * (PCb / 2 - dCb));
            m_planes[2][0] = w16(2 * (PCr / 2 - dCr));
          } else {
            m_planes[1][0] = static_cast<int16_t>(PCb);
            m_planes[2][0] = static_cast<int16_t>(PCr);
          }
          int dY = 0;
          if (!dat.level(&dY)) return -1001;
          m_planes[0][0] = w16(PY - dY);
          const int T = (f & 1) ? p[2] : p[1];
          const auto step = [&](int k) { return T <= 14 ? (k < T ? 8 : 16) : (k < T ? 2 : 8); };
          int k = 1;
          bool store = true;
          while (k < 64) {
            if (dat.get(1)) {
              int mag, F;
              if (k <= 5) {
                const int m = dat.unary(34);
                if (m < 0) return -1001;
                if (m <= 4) {
                  F = static_cast<int>(dat.get(3));
                  mag = 4 * m - 2 + (F >> 1);
                } else {
                  F = static_cast<int>(dat.get(4));
                  mag = 8 * m - 22 + (F >> 1);
                }
              } else {
                const int m = dat.unary(20);
                if (m < 0) return -1001;
                if (m == 1) {
                  F = static_cast<int>(dat.get(2));
                  mag = (F >> 1) + 2;
                } else if (m == 2) {
                  F = static_cast<int>(dat.get(3));
                  mag = (F >> 1) + 4;
                } else {
                  F = static_cast<int>(dat.get(4));
                  mag = 8 * m - 16 + (F >> 1);
                }
              }
              m_planes[0][kZigzag[k]] = w16((F & 1) ? -step(k) * mag : step(k) * mag);
              ++k;
              continue;
            }
            const unsigned c = dat.get(2);
            if (c == 0) {
              ++k;
            } else if (c == 2) {
              m_planes[0][kZigzag[k]] = static_cast<int16_t>(step(k));
              ++k;
            } else if (c == 3) {
              m_planes[0][kZigzag[k]] = static_cast<int16_t>(-step(k));
              ++k;
            } else {
              if (dat.get(1) == 0) break;
              const unsigned wr = dat.get(2);
              if (wr < 3) {
                k += static_cast<int>(wr) + 3;
              } else {
                int sum = 6;
                for (;;) {
                  const int b = static_cast<int>(dat.get(3));
                  sum += b;
                  if (b != 7 || k + sum >= 64) break;
                }
                if (k + sum > 63) {
                  store = false;
                  break;
                }
                k += sum;
              }
            }
          }
          if (dat.overrun) return -1001;
          if (store) {
            rec.split = T;
            for (int i = 0; i < 64; ++i) rec.levels[i] = static_cast<int8_t>(m_planes[0][kZigzag[i]]);
            rec.cbValid = rec.crValid = true;
            rec.cbDC = static_cast<int8_t>(m_planes[1][0]);
            rec.crDC = static_cast<int8_t>(m_planes[2][0]);
          }
        }
        if (dat.overrun) return -1001;
        PY = m_planes[0][0];
        PCb = m_planes[1][0];
        PCr = m_planes[2][0];
        std::memcpy(savedY, m_planes[0], sizeof savedY);
        prevCell = cell;
        drawLevels(X, Y, rw, rh);
      } else {
        int index;
        if (type == 6) {
          index = static_cast<int>(dat.get(8)) * 256;
          index += static_cast<int>(dat.get(8));
        } else {
          index = m_last + 1;
        }
        if (dat.overrun) return -1001;
        if (const int r = fetch(index, m_blockBuffer); r < 0) return r;
        drawWords(X, Y, rw, rh, m_blockBuffer);
      }
      px = bx;
      py = by;
    }
  }
  return 0;
}

int MVSReference::refine(int x, int y, int w, int h, const std::vector<uint8_t>& p) {
  if (p.size() < 3) return -1001;
  const int crCount = std::min<int>(p[1], 64), cbCount = std::min<int>(p[2], 64);
  Bits in(p, 3, p.size());
  const int perRow = (width + 7) / 8;
  // Bit-by-bit canonical decoding of the AC table.
  const auto symbol = [&] {
    int code = 0, first = 0, index = 0;
    for (int length = 1; length <= 16; ++length) {
      code = code << 1 | static_cast<int>(in.get(1));
      const int count = kBits[length - 1];
      if (code - first < count) return static_cast<int>(kValues[index + code - first]);
      index += count;
      first = (first + count) << 1;
    }
    return 0;
  };
  const auto chroma = [&](int16_t* plane, int count) {
    int j = 0;
    while (j < count && !in.overrun) {
      const int rs = symbol();
      const int r = rs >> 4, s = rs & 15;
      if (s == 0) {
        if (r != 15) return;
        j += 16;
        continue;
      }
      j += r;
      int v = static_cast<int>(in.get(s));
      if (v < (1 << (s - 1))) v = v - (1 << s) + 1;
      plane[kZigzag[std::min(j + 1, 63)]] = static_cast<int16_t>(v);
      j += 1;
    }
  };
  const auto small = [&] { return in.get(1) ? (in.get(1) ? -1 : 1) : 0; };
  for (int by = 0; by < h; by += 8) {
    for (int bx = 0; bx < w; bx += 8) {
      const int cell = (x / 8 + bx / 8) + (y / 8 + by / 8) * perRow;
      const Record& rec = m_records[static_cast<size_t>(cell)];
      const int X = x + bx, Y = y + by;
      std::memset(m_planes, 0, sizeof m_planes);
      const unsigned mode = in.get(2);
      if (mode == 1) {
        const int T = rec.split;
        m_planes[0][0] = rec.levels[0];
        const int n = static_cast<int>(in.get(6)) + 1;
        for (int k = 1; k < std::min(T, n); ++k) {
          const int A = rec.levels[k];
          int v;
          if (T <= 14) {
            if (A) {
              v = A + signOf(A) * static_cast<int>(in.get(3));
            } else if (!in.level(&v)) {
              return -1001;
            }
          } else {
            v = A ? A + signOf(A) * static_cast<int>(in.get(1)) : small();
          }
          m_planes[0][kZigzag[k]] = w16(v);
        }
        for (int k = std::max(T, 1); k < n; ++k) {
          const int A = rec.levels[k];
          int v;
          if (A) {
            v = A + signOf(A) * static_cast<int>(in.get(T <= 14 ? 4 : 3));
          } else if (!in.level(&v)) {
            return -1001;
          }
          m_planes[0][kZigzag[k]] = w16(v);
        }
        if (!rec.crValid) return -1001;
        m_planes[2][0] = w16(rec.crDC ? rec.crDC + signOf(rec.crDC) * static_cast<int>(in.get(1)) : small());
        chroma(m_planes[2], crCount);
        if (!rec.cbValid) return -1001;
        m_planes[1][0] = w16(rec.cbDC ? rec.cbDC + signOf(rec.cbDC) * static_cast<int>(in.get(1)) : small());
        chroma(m_planes[1], cbCount);
        if (in.overrun) return -1001;
        m_write = m_write >= 64999 ? 1 : m_write + 1;
        ++m_count;
        if (m_cache.size() < static_cast<size_t>(m_write + 1) * 99)
          m_cache.resize(static_cast<size_t>(m_write + 1) * 99);
        int8_t* e = &m_cache[static_cast<size_t>(m_write) * 99];
        for (int k = 0; k < 64; ++k) e[k] = static_cast<int8_t>(m_planes[0][kZigzag[k]]);
        for (int k = 0; k < 15; ++k) e[64 + k] = static_cast<int8_t>(m_planes[2][kZigzag[k]]);
        for (int k = 0; k < 20; ++k) e[79 + k] = static_cast<int8_t>(m_planes[1][kZigzag[k]]);
        drawLevels(X, Y, w - bx, h - by);
      } else if (mode == 2) {
        if (in.overrun) return -1001;
        if (rec.reference >= 0 && m_records[static_cast<size_t>(rec.reference)].counter == rec.counter)
          copy8(rec.sourceX, rec.sourceY, X, Y);
      } else if (mode == 3) {
        int index;
        if (in.get(1)) {
          index = m_last + 1;
        } else {
          index = static_cast<int>(in.get(8)) * 256;
          index += static_cast<int>(in.get(8));
        }
        if (in.overrun) return -1001;
        if (const int r = fetch(index, m_blockBuffer); r < 0) return r;
        drawWords(X, Y, w - bx, h - by, m_blockBuffer);
      } else if (in.overrun) {
        return -1001;
      }
    }
  }
  in.get(8);
  in.get(8);
  in.get(8);
  return in.overrun ? -1001 : 0;
}
