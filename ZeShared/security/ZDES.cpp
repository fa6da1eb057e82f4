#include "security/ZDES.h"

#include <array>
#include <bit>

namespace {

// The published tables, bit positions counted from 1 at the most significant
// bit, as FIPS 46-3 prints them.
constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
                              35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
                              46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// Left rotations of the key halves before each round, counted from the start.
constexpr uint8_t kTotalRotations[16] = {1, 2, 4, 6, 8, 10, 12, 14, 15, 17, 19, 21, 23, 25, 27, 28};

constexpr uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
                             14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
                             27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr uint8_t kS[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8, 14, 6,  11, 3,  4, 9, 7, 2,  13, 12, 0, 5, 10, 3,  13, 4,  7, 15, 2,  8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0,  14, 7, 11, 10, 4,  13, 1, 5, 8, 12, 6,  9,  3, 2, 15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6, 7, 12, 0, 5, 14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0, 8, 13, 3,  12, 9, 7, 5, 10, 6, 1, 13, 0,  11, 7, 4, 9, 1,  10, 14, 3, 5, 12, 2,  15, 8, 6,
     1, 4,  11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5,  9, 2, 6,  11, 13, 8, 1, 4, 10, 7,  9,  5, 0, 15, 14, 2,  3, 12},
    {13, 2,  8, 4, 6, 15, 11, 1, 10, 9, 3,  14, 5,  0, 12, 7, 1, 15, 13, 8, 10, 3,  7, 4,  12, 5,  6, 11, 0, 14, 9, 2,
     7,  11, 4, 1, 9, 12, 14, 2, 0,  6, 10, 13, 15, 3, 5,  8, 2, 1,  14, 7, 4,  10, 8, 13, 15, 12, 9, 0,  3, 5,  6, 11},
};

// Bit `position` (from 1 at the top) of a value `width` bits wide.
constexpr uint64_t bitAt(uint64_t value, int width, int position) { return (value >> (width - position)) & 1; }

// The bits the table names, in its order, gathered into a value.
template <class Table>
constexpr uint64_t permute(uint64_t value, int width, const Table& table) {
  uint64_t result = 0;
  for (uint8_t position : table) result = result << 1 | bitAt(value, width, position);
  return result;
}

constexpr std::array<uint8_t, 64> inverse(const uint8_t (&table)[64]) {
  std::array<uint8_t, 64> result{};
  for (uint8_t i = 0; i < 64; ++i) result[table[i] - 1] = static_cast<uint8_t>(i + 1);
  return result;
}
constexpr std::array<uint8_t, 64> kFP = inverse(kIP);

// Each S-box with the P permutation folded in: entry x of table i is P of S-box
// i's output for the 6-bit input x, in S-box i's place among the 32 bits.
using SPTables = std::array<std::array<uint32_t, 64>, 8>;
constexpr SPTables makeSPTables() {
  SPTables tables{};
  for (int box = 0; box < 8; ++box) {
    for (int x = 0; x < 64; ++x) {
      const int row = ((x >> 4) & 2) | (x & 1);
      const int column = (x >> 1) & 15;
      const uint64_t placed = uint64_t{kS[box][row * 16 + column]} << (28 - 4 * box);
      tables[box][x] = static_cast<uint32_t>(permute(placed, 32, kP));
    }
  }
  return tables;
}
constexpr SPTables kSP = makeSPTables();

// The cipher function of one round: the expansion of R taken six bits at a
// time, each group XORed with its key group and looked up.
uint32_t roundFunction(uint32_t right, const uint32_t* key) {
  uint32_t result = 0;
  for (int group = 0; group < 8; ++group) {
    // Group g of the expansion is bits 4g to 4g+5 of R, counted from 0 at the
    // bit before the top one, around the word.
    const uint32_t expanded = std::rotl(right, (4 * group + 31) % 32) >> 26;
    const uint32_t keyGroup = (key[group & 1] >> (24 - 8 * (group >> 1))) & 63;
    result |= kSP[group][expanded ^ keyGroup];
  }
  return result;
}

uint64_t readBigEndian(const uint8_t bytes[8]) {
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = value << 8 | bytes[i];
  return value;
}

}  // namespace

void desSetKey(ZDESKeySchedule* schedule, const uint8_t key[8], int mode) {
  // Key bit j (from 0) is bit 1 << (j % 8) of byte j / 8: the low bit first.
  uint64_t selected = 0;
  for (uint8_t position : kPC1) {
    const int j = position - 1;
    selected = selected << 1 | ((key[j / 8] >> (j % 8)) & 1);
  }
  const auto c = static_cast<uint32_t>(selected >> 28);
  const auto d = static_cast<uint32_t>(selected & 0xFFFFFFF);
  auto rotate28 = [](uint32_t half, int count) { return ((half << count) | (half >> (28 - count))) & 0xFFFFFFF; };
  for (int round = 0; round < 16; ++round) {
    const int count = kTotalRotations[round] % 28;
    const uint64_t halves = uint64_t{rotate28(c, count)} << 28 | rotate28(d, count);
    const uint64_t roundKey = permute(halves, 56, kPC2);
    const int slot = mode == kZDESDecrypt ? 15 - round : round;
    uint32_t* words = schedule->m_words + 2 * slot;
    words[0] = words[1] = 0;
    for (int group = 0; group < 8; ++group) {
      const auto bits = static_cast<uint32_t>((roundKey >> (42 - 6 * group)) & 63);
      words[group & 1] |= bits << (24 - 8 * (group >> 1));
    }
  }
}

void desCryptBlock(const ZDESKeySchedule* schedule, const uint8_t input[8], uint8_t output[8]) {
  const uint64_t permuted = permute(readBigEndian(input), 64, kIP);
  auto left = static_cast<uint32_t>(permuted >> 32);
  auto right = static_cast<uint32_t>(permuted);
  for (int round = 0; round < 16; ++round) {
    const uint32_t next = left ^ roundFunction(right, schedule->m_words + 2 * round);
    left = right;
    right = next;
  }
  const uint64_t result = permute(uint64_t{right} << 32 | left, 64, kFP);
  for (int i = 0; i < 8; ++i) output[i] = static_cast<uint8_t>(result >> (56 - 8 * i));
}
