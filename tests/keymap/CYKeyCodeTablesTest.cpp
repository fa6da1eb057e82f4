#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "app/connection/CYKeyCodeTables.h"

namespace {

using Pairs = std::vector<std::pair<uint16_t, uint16_t>>;

// Written into the output before each call, to show that a key without a
// translation leaves it alone.
constexpr uint16_t kUntouched = 0xBEEF;

uint16_t parseNumber(std::string text) {
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.size() == 3 && text.front() == '\'') return static_cast<uint16_t>(text[1]);
  return static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 0));
}

// One side of a pair: a number, or "first to last".
std::pair<uint16_t, uint16_t> parseRange(const std::string& text) {
  const size_t to = text.find(" to ");
  if (to == std::string::npos) return {parseNumber(text), parseNumber(text)};
  return {parseNumber(text.substr(0, to)), parseNumber(text.substr(to + 4))};
}

// The items of a list, in order.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    items.push_back(text.substr(start, end - start));
    start = end + separator.size();
  }
  return items;
}

// A list such as "0x1E to 0x26→'1' to '9', 0x27→'0'": pairs in order, a range
// mapping onto an equally long range.
Pairs parsePairs(const std::string& text) {
  Pairs pairs;
  for (const std::string& item : split(text, ", ")) {
    const size_t arrow = item.find("→");
    const auto from = parseRange(item.substr(0, arrow));
    const auto to = parseRange(item.substr(arrow + std::string("→").size()));
    EXPECT_EQ(from.second - from.first, to.second - to.first) << item;
    for (int i = 0; i <= from.second - from.first; ++i) {
      pairs.emplace_back(static_cast<uint16_t>(from.first + i), static_cast<uint16_t>(to.first + i));
    }
  }
  return pairs;
}

// The first pair for each input, as an ordered search finds it.
std::map<uint16_t, uint16_t> firstMatches(const Pairs& pairs) {
  std::map<uint16_t, uint16_t> first;
  for (const auto& [from, to] : pairs) first.emplace(from, to);
  return first;
}

struct Translation {
  int result;
  uint16_t output;
};

template <typename Function>
Translation translate(Function function, uint16_t input) {
  uint16_t output = kUntouched;
  const int result = function(input, output);
  return {result, output};
}

void expectTranslation(Translation actual, uint16_t expected, uint16_t input) {
  EXPECT_EQ(actual.result, 0) << std::hex << input;
  EXPECT_EQ(actual.output, expected) << std::hex << input;
}

void expectNoTranslation(Translation actual, uint16_t input) {
  EXPECT_EQ(actual.result, -1) << std::hex << input;
  EXPECT_EQ(actual.output, kUntouched) << std::hex << input;
}

// Every 16-bit input: those in `expected` translate to their value, all others
// to nothing.
template <typename Function>
void expectEveryInput(Function function, const std::map<uint16_t, uint16_t>& expected) {
  for (int value = 0; value <= 0xFFFF; ++value) {
    const auto input = static_cast<uint16_t>(value);
    const auto found = expected.find(input);
    if (found == expected.end()) {
      expectNoTranslation(translate(function, input), input);
    } else {
      expectTranslation(translate(function, input), found->second, input);
    }
  }
}

// The Apple table by key code: the keysym each key produces, 0 for none.
const char kMacTable[] =
    "0: 0x61; 1: 0x73; 2: 0x64; 3: 0x66; 4: 0x68; 5: 0x67; 6: 0x7A; 7: 0x78; 8: 0x63; 9: 0x76; 10: 0xA4; 11: 0x62; "
    "12: 0x71; 13: 0x77; 14: 0x65; 15: 0x72; 16: 0x79; 17: 0x74; 18: 0x31; 19: 0x32; 20: 0x33; 21: 0x34; 22: 0x36; "
    "23: 0x35; 24: 0x3D; 25: 0x39; 26: 0x37; 27: 0x2D; 28: 0x38; 29: 0x30; 30: 0x5D; 31: 0x6F; 32: 0x75; 33: 0x5B; "
    "34: 0x69; 35: 0x70; 36: 0xFF0D; 37: 0x6C; 38: 0x6A; 39: 0x27; 40: 0x6B; 41: 0x3B; 42: 0x5C; 43: 0x2C; 44: "
    "0x2F; 45: 0x6E; 46: 0x6D; 47: 0x2E; 48: 0xFF09; 49: 0x20; 50: 0x60; 51: 0xFF08; 52: 0x03; 53: 0xFF1B; 54: 0; "
    "55: 0xFFE9; 56: 0xFFE1; 57: 0xFFE5; 58: 0xFFE7; 59: 0xFFE3; 60 to 62: 0; 63: 0xFFED; 64: 0xFFCE; 65: 0xFFAE; "
    "66: 0x1D; 67: 0xFFAA; 68: 0; 69: 0xFFAB; 70: 0x1C; 71: 0xFF0B; 72: 0x1F; 73: 0xFF50; 74: 0; 75: 0xFFAF; 76: "
    "0xFF8D; 77: 0x1E; 78: 0xFFAD; 79: 0xFFCF; 80: 0xFFD0; 81: 0xFFBD; 82: 0xFFB0; 83: 0xFFB1; 84: 0xFFB2; 85: "
    "0xFFB3; 86: 0xFFB4; 87: 0xFFB5; 88: 0xFFB6; 89: 0xFFB7; 90: 0; 91: 0xFFB8; 92: 0xFFB9; 93 to 95: 0; 96: "
    "0xFFC2; 97: 0xFFC3; 98: 0xFFC4; 99: 0xFFC0; 100: 0xFFC5; 101: 0xFFC6; 102: 0xFF24; 103: 0xFFC8; 104: 0xFF25; "
    "105: 0xFFCA; 106: 0xFFCD; 107: 0xFFCB; 108: 0x10; 109: 0xFFC7; 110: 0xFF67; 111: 0xFFC9; 112: 0x10; 113: "
    "0xFFCC; 114: 0xFF6A; 115: 0xFF58; 116: 0xFF55; 117: 0xFFFF; 118: 0xFFC1; 119: 0xFF57; 120: 0xFFBF; 121: "
    "0xFF56; 122: 0xFFBE; 123: 0xFF51; 124: 0xFF53; 125: 0xFF54; 126: 0xFF52; 127: 0";

// key code → keysym, in key-code order.
Pairs macTable() {
  Pairs pairs;
  for (const std::string& item : split(kMacTable, "; ")) {
    const size_t colon = item.find(':');
    const auto codes = parseRange(item.substr(0, colon));
    for (int code = codes.first; code <= codes.second; ++code) {
      pairs.emplace_back(static_cast<uint16_t>(code), parseNumber(item.substr(colon + 1)));
    }
  }
  return pairs;
}

const char kMacFixedKeys[] =
    "0x1001→145, 0x1002→144, 0x1003→160, 0x1004→130, 0xFF50→115, 0xFF95→115, 0xFF96→123, 0xFF97→126, 0xFF98→124, "
    "0xFF99→125, 0xFF9A→116, 0xFF9B→121, 0xFF9C→119, 0xFF9E→114, 0xFF9F→51";

const char kWindowsKeypad[] =
    "0xFFB7→103, 0xFF95→36, 0xFFB8→104, 0xFF97→38, 0xFFB9→105, 0xFF9A→33, 0xFFB4→100, 0xFF96→37, 0xFFB6→102, "
    "0xFF98→39, 0xFFB1→97, 0xFF9C→35, 0xFFB2→98, 0xFF99→40, 0xFFB3→99, 0xFF9B→34, 0xFFB0→96, 0xFF9E→45, "
    "0xFFAE→110, 0xFF9F→46";

// The main Windows table in search order: its lists with the letter rows
// between them, each letter lower case then upper case.
Pairs windowsTable() {
  Pairs pairs = parsePairs(
      "0xFF1B→27, 0x3B→186, 0x3A→186, 0x2F→191, 0x3F→191, 0x60→192, 0x5B→219, 0x7B→219, 0x5C→220, 0x7C→220, "
      "0x5D→221, 0x7D→221, 0x27→222, 0x22→222, 0xA4→226, 0x7E→226, 0x31→49, 0x21→49, 0x32→50, 0x40→50, 0x33→51, "
      "0x23→51, 0x34→52, 0x24→52, 0x35→53, 0x25→53, 0x36→54, 0x5E→54, 0x37→55, 0x26→55, 0x38→56, 0x2A→56, "
      "0x39→57, 0x28→57, 0x30→48, 0x29→48, 0x2D→189, 0x5F→189, 0x3D→187, 0x2B→187, 0xFF08→8, 0xFF09→9");
  const auto letters = [&pairs](const std::string& row) {
    for (const char letter : row) {
      const auto upper = static_cast<uint16_t>(letter - 'a' + 'A');
      pairs.emplace_back(static_cast<uint16_t>(letter), upper);
      pairs.emplace_back(upper, upper);
    }
  };
  letters("qwertyuiop");
  pairs.emplace_back(0xFFE5, 20);
  letters("asdfghjkl");
  pairs.emplace_back(0xFF0D, 13);
  letters("zxcvbnm");
  const Pairs rest = parsePairs(
      "0x2C→188, 0x3C→188, 0x2E→190, 0x3E→190, 0x20→32, 0xFFE3→162, 0xFFE9→164, 0xFFE1→160, 0xFFE4→163, "
      "0xFFEA→165, 0xFFE2→161, 0xFFEB→91, 0xFFEC→92, 0xFFBE to 0xFFC9→112 to 123, 0xFFCD to 0xFFD5→127 to 135, "
      "0xFF50→36, 0xFF58→36, 0xFFFF→46, 0xFF55→33, 0xFF56→34, 0xFF57→35, 0xFF52→38, 0xFF51→37, 0xFF54→40, "
      "0xFF53→39, 0xFFAF→111, 0xFFAA→106, 0xFF9E→45, 0xFF63→45, 0xFF6A→45, 0xFFB7→103, 0xFFB8→104, 0xFFB9→105, "
      "0xFFAD→109, 0xFFB4→100, 0xFFB5→101, 0xFFB6→102, 0xFFAB→107, 0xFFB1→97, 0xFFB2→98, 0xFFB3→99, 0xFFB0→96, "
      "0xFFAE→110, 0xFF0B→144, 0xFF7F→144, 0xFFCA→44, 0xFF61→44, 0xFFCB→145, 0xFF14→145, 0xFFCC→19, 0xFF13→19, "
      "0xFF8D→13, 0xFF67→93");
  pairs.insert(pairs.end(), rest.begin(), rest.end());
  return pairs;
}

// usage → keysym in search order, with the keypad Enter and decimal point as
// this system sends them (see HardwareKeypadKeysReachAppleAndWindowsServers).
Pairs hidTable() {
  Pairs pairs = parsePairs(
      "0x04 to 0x1D→'a' to 'z', 0x1E to 0x26→'1' to '9', 0x27→'0', 0x28→0xFF0D, 0x29→0xFF1B, 0x2A→0xFF08, "
      "0x2B→0xFF09, 0x2C→0x20, 0x2D→'-', 0x2E→'=', 0x2F→'[', 0x30→']', 0x31→0x5C, 0x33→';', 0x34→0x27, 0x35→'`', "
      "0x36→',', 0x37→'.', 0x38→'/', 0x39→0xFFE5, 0x3A to 0x45→0xFFBE to 0xFFC9, 0x4A→0xFF50, 0x4B→0xFF55, "
      "0x4D→0xFF57, 0x4E→0xFF56, 0x4C→0xFFFF, 0x4F→0xFF53, 0x50→0xFF51, 0x51→0xFF54, 0x52→0xFF52, 0x58→0xFF8D, "
      "0x64→0xA4, 0x53→0xFF7F, 0x54→0xFFAF, 0x55→0xFFAA, 0x56→0xFFAD, 0x57→0xFFAB, 0x59→0xFFB1, 0x5A→0xFFB2, "
      "0x5B→0xFFB3, 0x5C→0xFFB4, 0x5D→0xFFB5, 0x5E→0xFFB6, 0x5F→0xFFB7, 0x60→0xFFB8, 0x61→0xFFB9, 0x62→0xFFB0, "
      "0x63→0xFFAE");
  return pairs;
}

}  // namespace

TEST(CYKeyCodeTablesTest, TablesHaveTheirSizes) {
  EXPECT_EQ(macTable().size(), 128u);
  EXPECT_EQ(parsePairs(kWindowsKeypad).size(), 20u);
  EXPECT_EQ(windowsTable().size(), 168u);
  EXPECT_EQ(hidTable().size(), 92u);
}

TEST(CYKeyCodeTablesTest, MacKeyCodesOfSingleKeys) {
  struct Case {
    uint16_t keysym;
    uint16_t keyCode;
  };
  for (const Case c : {Case{0x61, 0}, Case{0xFF0D, 36}, Case{0xFF50, 115}, Case{0xFF95, 115}, Case{0xFF9F, 51},
                       Case{0x1004, 130}, Case{0x10, 108}, Case{0xFF52, 126}, Case{0xFFBE, 122}}) {
    expectTranslation(translate(keysymToMacKeyCode, c.keysym), c.keyCode, c.keysym);
  }
  for (const uint16_t keysym : {0xFF61, 0x41, 0xFF0A, 0xFFFE, 0x1005}) {
    expectNoTranslation(translate(keysymToMacKeyCode, keysym), keysym);
  }
}

TEST(CYKeyCodeTablesTest, MacKeyCodesFollowTheFixedKeysThenTheFirstTableEntry) {
  const auto fixed = firstMatches(parsePairs(kMacFixedKeys));
  std::map<uint16_t, uint16_t> expected = fixed;
  for (const auto& [code, keysym] : macTable()) {
    if (keysym != 0) expected.emplace(keysym, code);
  }
  expectEveryInput(keysymToMacKeyCode, expected);
}

TEST(CYKeyCodeTablesTest, NoSymbolPressesNoMacKey) {
  // 0 marks the key codes that produce no keysym; keysym 0 must not pick the
  // first of them (54, the right Command key) and press it.
  expectNoTranslation(translate(keysymToMacKeyCode, 0), 0);
}

TEST(CYKeyCodeTablesTest, WindowsVirtualKeysOfSingleKeys) {
  struct Case {
    uint16_t keysym;
    uint16_t virtualKey;
  };
  for (const Case c : {Case{0xFFB0, 96}, Case{0xFF9E, 45}, Case{'Q', 81}, Case{'q', 81}, Case{0xFFCA, 44},
                       Case{0xFFCB, 145}, Case{0xFFCC, 19}, Case{0xFFC9, 123}, Case{0xFFCD, 127}, Case{0xFFD5, 135},
                       Case{0xFF95, 36}, Case{0xFF9F, 46}, Case{0xFFE5, 20}, Case{0xFF0D, 13}}) {
    expectTranslation(translate(keysymToWindowsVirtualKey, c.keysym), c.virtualKey, c.keysym);
  }
  for (const uint16_t keysym : {0, 0xFF0A, 0xFFAC, 0xFFE7, 0x1001}) {
    expectNoTranslation(translate(keysymToWindowsVirtualKey, keysym), keysym);
  }
}

TEST(CYKeyCodeTablesTest, WindowsVirtualKeysFollowTheKeypadRowsThenTheFirstPair) {
  std::map<uint16_t, uint16_t> expected = firstMatches(parsePairs(kWindowsKeypad));
  for (const auto& [keysym, virtualKey] : windowsTable()) expected.emplace(keysym, virtualKey);
  expectEveryInput(keysymToWindowsVirtualKey, expected);
}

TEST(CYKeyCodeTablesTest, HidUsagesOfSingleKeys) {
  struct Case {
    uint16_t usage;
    uint16_t keysym;
  };
  for (const Case c : {Case{0x04, 'a'}, Case{0x1D, 'z'}, Case{0x27, '0'}, Case{0x31, 0x5C}, Case{0x45, 0xFFC9},
                       Case{0x64, 0xA4}, Case{0x62, 0xFFB0}}) {
    expectTranslation(translate(hidUsageToKeysym, c.usage), c.keysym, c.usage);
  }
  // The non-US hash key and the modifiers (0xE0 to 0xE7) have no keysym here.
  for (const uint16_t usage : {0x32, 0x00, 0x03, 0x65, 0xE0, 0xE3, 0xE7, 0xFFFF}) {
    expectNoTranslation(translate(hidUsageToKeysym, usage), usage);
  }
}

TEST(CYKeyCodeTablesTest, HidUsagesFollowTheFirstPair) { expectEveryInput(hidUsageToKeysym, firstMatches(hidTable())); }

TEST(CYKeyCodeTablesTest, HardwareKeypadKeysReachAppleAndWindowsServers) {
  // Keypad Enter (0x58) and the keypad decimal point (0x63) give KP_Enter and
  // KP_Decimal: as Linefeed and KP_Separator neither an Apple nor an RDP server
  // would get the key.
  struct Case {
    uint16_t usage;
    uint16_t keysym;
    uint16_t macKeyCode;
    uint16_t virtualKey;
  };
  for (const Case c : {Case{0x58, 0xFF8D, 76, 13}, Case{0x63, 0xFFAE, 65, 110}}) {
    const Translation keysym = translate(hidUsageToKeysym, c.usage);
    expectTranslation(keysym, c.keysym, c.usage);
    expectTranslation(translate(keysymToMacKeyCode, keysym.output), c.macKeyCode, keysym.output);
    expectTranslation(translate(keysymToWindowsVirtualKey, keysym.output), c.virtualKey, keysym.output);
  }
  // Every key of a hardware keyboard reaches an RDP server.
  for (const auto& [usage, keysym] : hidTable()) {
    EXPECT_EQ(translate(keysymToWindowsVirtualKey, keysym).result, 0) << std::hex << usage;
  }
}
