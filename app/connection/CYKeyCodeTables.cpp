#include "app/connection/CYKeyCodeTables.h"

#include <array>
#include <cstddef>

namespace {

struct KeyPair {
  uint16_t from;
  uint16_t to;
};

// Indexed by macOS virtual key code: the keysym each key produces, 0 where a
// code has none.
constexpr std::array<uint16_t, 128> kMacKeysyms = {
    0x61,   0x73,   0x64,   0x66,   0x68,   0x67,   0x7A,   0x78,    // 0
    0x63,   0x76,   0xA4,   0x62,   0x71,   0x77,   0x65,   0x72,    // 8
    0x79,   0x74,   0x31,   0x32,   0x33,   0x34,   0x36,   0x35,    // 16
    0x3D,   0x39,   0x37,   0x2D,   0x38,   0x30,   0x5D,   0x6F,    // 24
    0x75,   0x5B,   0x69,   0x70,   0xFF0D, 0x6C,   0x6A,   0x27,    // 32
    0x6B,   0x3B,   0x5C,   0x2C,   0x2F,   0x6E,   0x6D,   0x2E,    // 40
    0xFF09, 0x20,   0x60,   0xFF08, 0x03,   0xFF1B, 0,      0xFFE9,  // 48
    0xFFE1, 0xFFE5, 0xFFE7, 0xFFE3, 0,      0,      0,      0xFFED,  // 56
    0xFFCE, 0xFFAE, 0x1D,   0xFFAA, 0,      0xFFAB, 0x1C,   0xFF0B,  // 64
    0x1F,   0xFF50, 0,      0xFFAF, 0xFF8D, 0x1E,   0xFFAD, 0xFFCF,  // 72
    0xFFD0, 0xFFBD, 0xFFB0, 0xFFB1, 0xFFB2, 0xFFB3, 0xFFB4, 0xFFB5,  // 80
    0xFFB6, 0xFFB7, 0,      0xFFB8, 0xFFB9, 0,      0,      0,       // 88
    0xFFC2, 0xFFC3, 0xFFC4, 0xFFC0, 0xFFC5, 0xFFC6, 0xFF24, 0xFFC8,  // 96
    0xFF25, 0xFFCA, 0xFFCD, 0xFFCB, 0x10,   0xFFC7, 0xFF67, 0xFFC9,  // 104
    0x10,   0xFFCC, 0xFF6A, 0xFF58, 0xFF55, 0xFFFF, 0xFFC1, 0xFF57,  // 112
    0xFFBF, 0xFF56, 0xFFBE, 0xFF51, 0xFF53, 0xFF54, 0xFF52, 0,       // 120
};

// Keys the table would miss or find at the wrong code, looked at first: the
// viewer's own codes above the keysym space, Home, and the keypad's navigation
// keys, which go to the dedicated navigation keys of an Apple keyboard.
constexpr KeyPair kMacFixedKeys[] = {
    {0x1001, 145}, {0x1002, 144}, {0x1003, 160}, {0x1004, 130}, {0xFF50, 115},
    {0xFF95, 115}, {0xFF96, 123}, {0xFF97, 126}, {0xFF98, 124}, {0xFF99, 125},
    {0xFF9A, 116}, {0xFF9B, 121}, {0xFF9C, 119}, {0xFF9E, 114}, {0xFF9F, 51},
};

// keysym → Windows virtual key. The keypad rows come first, so a keypad keysym
// gives its keypad key whatever the main table holds.
constexpr KeyPair kWindowsKeypadKeys[] = {
    {0xFFB7, 103}, {0xFF95, 36},  {0xFFB8, 104}, {0xFF97, 38}, {0xFFB9, 105}, {0xFF9A, 33}, {0xFFB4, 100},
    {0xFF96, 37},  {0xFFB6, 102}, {0xFF98, 39},  {0xFFB1, 97}, {0xFF9C, 35},  {0xFFB2, 98}, {0xFF99, 40},
    {0xFFB3, 99},  {0xFF9B, 34},  {0xFFB0, 96},  {0xFF9E, 45}, {0xFFAE, 110}, {0xFF9F, 46},
};

// Searched in order; the first pair with the keysym wins.
constexpr KeyPair kWindowsKeys[] = {
    {0xFF1B, 27},  {0x3B, 186},   {0x3A, 186},   {0x2F, 191},   {0x3F, 191},   {0x60, 192},   {0x5B, 219},
    {0x7B, 219},   {0x5C, 220},   {0x7C, 220},   {0x5D, 221},   {0x7D, 221},   {0x27, 222},   {0x22, 222},
    {0xA4, 226},   {0x7E, 226},   {0x31, 49},    {0x21, 49},    {0x32, 50},    {0x40, 50},    {0x33, 51},
    {0x23, 51},    {0x34, 52},    {0x24, 52},    {0x35, 53},    {0x25, 53},    {0x36, 54},    {0x5E, 54},
    {0x37, 55},    {0x26, 55},    {0x38, 56},    {0x2A, 56},    {0x39, 57},    {0x28, 57},    {0x30, 48},
    {0x29, 48},    {0x2D, 189},   {0x5F, 189},   {0x3D, 187},   {0x2B, 187},   {0xFF08, 8},   {0xFF09, 9},
    {'q', 'Q'},    {'Q', 'Q'},    {'w', 'W'},    {'W', 'W'},    {'e', 'E'},    {'E', 'E'},    {'r', 'R'},
    {'R', 'R'},    {'t', 'T'},    {'T', 'T'},    {'y', 'Y'},    {'Y', 'Y'},    {'u', 'U'},    {'U', 'U'},
    {'i', 'I'},    {'I', 'I'},    {'o', 'O'},    {'O', 'O'},    {'p', 'P'},    {'P', 'P'},    {0xFFE5, 20},
    {'a', 'A'},    {'A', 'A'},    {'s', 'S'},    {'S', 'S'},    {'d', 'D'},    {'D', 'D'},    {'f', 'F'},
    {'F', 'F'},    {'g', 'G'},    {'G', 'G'},    {'h', 'H'},    {'H', 'H'},    {'j', 'J'},    {'J', 'J'},
    {'k', 'K'},    {'K', 'K'},    {'l', 'L'},    {'L', 'L'},    {0xFF0D, 13},  {'z', 'Z'},    {'Z', 'Z'},
    {'x', 'X'},    {'X', 'X'},    {'c', 'C'},    {'C', 'C'},    {'v', 'V'},    {'V', 'V'},    {'b', 'B'},
    {'B', 'B'},    {'n', 'N'},    {'N', 'N'},    {'m', 'M'},    {'M', 'M'},    {0x2C, 188},   {0x3C, 188},
    {0x2E, 190},   {0x3E, 190},   {0x20, 32},    {0xFFE3, 162}, {0xFFE9, 164}, {0xFFE1, 160}, {0xFFE4, 163},
    {0xFFEA, 165}, {0xFFE2, 161}, {0xFFEB, 91},  {0xFFEC, 92},  {0xFFBE, 112}, {0xFFBF, 113}, {0xFFC0, 114},
    {0xFFC1, 115}, {0xFFC2, 116}, {0xFFC3, 117}, {0xFFC4, 118}, {0xFFC5, 119}, {0xFFC6, 120}, {0xFFC7, 121},
    {0xFFC8, 122}, {0xFFC9, 123}, {0xFFCD, 127}, {0xFFCE, 128}, {0xFFCF, 129}, {0xFFD0, 130}, {0xFFD1, 131},
    {0xFFD2, 132}, {0xFFD3, 133}, {0xFFD4, 134}, {0xFFD5, 135}, {0xFF50, 36},  {0xFF58, 36},  {0xFFFF, 46},
    {0xFF55, 33},  {0xFF56, 34},  {0xFF57, 35},  {0xFF52, 38},  {0xFF51, 37},  {0xFF54, 40},  {0xFF53, 39},
    {0xFFAF, 111}, {0xFFAA, 106}, {0xFF9E, 45},  {0xFF63, 45},  {0xFF6A, 45},  {0xFFB7, 103}, {0xFFB8, 104},
    {0xFFB9, 105}, {0xFFAD, 109}, {0xFFB4, 100}, {0xFFB5, 101}, {0xFFB6, 102}, {0xFFAB, 107}, {0xFFB1, 97},
    {0xFFB2, 98},  {0xFFB3, 99},  {0xFFB0, 96},  {0xFFAE, 110}, {0xFF0B, 144}, {0xFF7F, 144}, {0xFFCA, 44},
    {0xFF61, 44},  {0xFFCB, 145}, {0xFF14, 145}, {0xFFCC, 19},  {0xFF13, 19},  {0xFF8D, 13},  {0xFF67, 93},
};

// HID keyboard-page usage → keysym. Usage 0x32 (the non-US hash key) and the
// modifier usages have no entry: the viewer reads modifiers as flags. The
// keypad's Enter and decimal point give KP_Enter and KP_Decimal, the keysyms
// the Apple and Windows tables know: Linefeed and KP_Separator would reach
// neither kind of server.
constexpr KeyPair kHidKeys[] = {
    {0x04, 'a'},    {0x05, 'b'},    {0x06, 'c'},    {0x07, 'd'},    {0x08, 'e'},    {0x09, 'f'},    {0x0A, 'g'},
    {0x0B, 'h'},    {0x0C, 'i'},    {0x0D, 'j'},    {0x0E, 'k'},    {0x0F, 'l'},    {0x10, 'm'},    {0x11, 'n'},
    {0x12, 'o'},    {0x13, 'p'},    {0x14, 'q'},    {0x15, 'r'},    {0x16, 's'},    {0x17, 't'},    {0x18, 'u'},
    {0x19, 'v'},    {0x1A, 'w'},    {0x1B, 'x'},    {0x1C, 'y'},    {0x1D, 'z'},    {0x1E, '1'},    {0x1F, '2'},
    {0x20, '3'},    {0x21, '4'},    {0x22, '5'},    {0x23, '6'},    {0x24, '7'},    {0x25, '8'},    {0x26, '9'},
    {0x27, '0'},    {0x28, 0xFF0D}, {0x29, 0xFF1B}, {0x2A, 0xFF08}, {0x2B, 0xFF09}, {0x2C, 0x20},   {0x2D, '-'},
    {0x2E, '='},    {0x2F, '['},    {0x30, ']'},    {0x31, 0x5C},   {0x33, ';'},    {0x34, 0x27},   {0x35, '`'},
    {0x36, ','},    {0x37, '.'},    {0x38, '/'},    {0x39, 0xFFE5}, {0x3A, 0xFFBE}, {0x3B, 0xFFBF}, {0x3C, 0xFFC0},
    {0x3D, 0xFFC1}, {0x3E, 0xFFC2}, {0x3F, 0xFFC3}, {0x40, 0xFFC4}, {0x41, 0xFFC5}, {0x42, 0xFFC6}, {0x43, 0xFFC7},
    {0x44, 0xFFC8}, {0x45, 0xFFC9}, {0x4A, 0xFF50}, {0x4B, 0xFF55}, {0x4D, 0xFF57}, {0x4E, 0xFF56}, {0x4C, 0xFFFF},
    {0x4F, 0xFF53}, {0x50, 0xFF51}, {0x51, 0xFF54}, {0x52, 0xFF52}, {0x58, 0xFF8D}, {0x64, 0xA4},   {0x53, 0xFF7F},
    {0x54, 0xFFAF}, {0x55, 0xFFAA}, {0x56, 0xFFAD}, {0x57, 0xFFAB}, {0x59, 0xFFB1}, {0x5A, 0xFFB2}, {0x5B, 0xFFB3},
    {0x5C, 0xFFB4}, {0x5D, 0xFFB5}, {0x5E, 0xFFB6}, {0x5F, 0xFFB7}, {0x60, 0xFFB8}, {0x61, 0xFFB9}, {0x62, 0xFFB0},
    {0x63, 0xFFAE},
};

static_assert(std::size(kWindowsKeypadKeys) == 20);
static_assert(std::size(kWindowsKeys) == 168);
static_assert(std::size(kHidKeys) == 92);

template <size_t N>
int lookUp(const KeyPair (&table)[N], uint16_t from, uint16_t& to) {
  for (const KeyPair& pair : table) {
    if (pair.from == from) {
      to = pair.to;
      return 0;
    }
  }
  return -1;
}

}  // namespace

int keysymToMacKeyCode(uint16_t keysym, uint16_t& keyCode) {
  if (lookUp(kMacFixedKeys, keysym, keyCode) == 0) return 0;
  // 0 marks the codes without a keysym; keysym 0 (no symbol) must not find
  // one of them and press a real key.
  if (keysym == 0) return -1;
  for (size_t code = 0; code < kMacKeysyms.size(); ++code) {
    if (kMacKeysyms[code] == keysym) {
      keyCode = static_cast<uint16_t>(code);
      return 0;
    }
  }
  return -1;
}

int keysymToWindowsVirtualKey(uint16_t keysym, uint16_t& virtualKey) {
  if (lookUp(kWindowsKeypadKeys, keysym, virtualKey) == 0) return 0;
  return lookUp(kWindowsKeys, keysym, virtualKey);
}

int hidUsageToKeysym(uint16_t usage, uint16_t& keysym) { return lookUp(kHidKeys, usage, keysym); }
