#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <map>
#include <string>
#include <vector>

#include "app/connection/CYKeyCodeTables.h"
#include "app/connection/CYKeymap.h"
#include "foundation/ZNumber.h"

namespace {

constexpr int32_t kShiftL = 0xFFE1;
constexpr int32_t kControlR = 0xFFE4;
constexpr int32_t kAltR = 0xFFEA;

ZSmartPtr<ZString> str(const std::string& text) { return ZString::createWithUTF8String(text.c_str()); }

// An entry written as text: keysyms of one combination separated by spaces,
// combinations of a list separated by " | ", a list of one ending in " |".
std::string describe(const ZArray* entry) {
  if (!entry) return "(none)";
  auto combination = [](const ZArray* keys) {
    std::string text;
    for (uint64_t i = 0; i < keys->count(); ++i) {
      const ZNumber* number = zCastBorrowed<ZNumber>(keys->objectAtIndexNoRetain(i));
      char buffer[16];
      snprintf(buffer, sizeof buffer, "%s%X", i ? " " : "", number ? number->unsignedIntValue() : 0xDEAD);
      text += buffer;
    }
    return text;
  };
  if (entry->count() == 0 || !zCastBorrowed<ZArray>(entry->objectAtIndexNoRetain(0))) return combination(entry);
  std::string text;
  for (uint64_t i = 0; i < entry->count(); ++i) {
    text += combination(zCastBorrowed<ZArray>(entry->objectAtIndexNoRetain(i)));
    if (i + 1 < entry->count() || entry->count() == 1) text += " |";
    if (i + 1 < entry->count()) text += " ";
  }
  return text;
}

std::string keys(const std::vector<int32_t>& values) {
  std::string text;
  for (int32_t value : values) {
    char buffer[16];
    snprintf(buffer, sizeof buffer, "%s%X", text.empty() ? "" : " ", value);
    text += buffer;
  }
  return text;
}

class KeymapLayoutsTest : public ::testing::Test {
 protected:
  const ZDictionary* layout(const std::string& name) const {
    return zCastBorrowed<ZDictionary>(m_keymap->layouts()->objectForKey(str(name).get()).get());
  }
  std::string entry(const std::string& layoutName, const std::string& name) const {
    const ZDictionary* table = layout(layoutName);
    if (!table) return "(no layout)";
    return describe(zCastBorrowed<ZArray>(table->objectForKey(str(name).get()).get()));
  }

  ZSmartPtr<CYKeymap> m_keymap = CYKeymap::create();
};

// The Windows keyboards that hold only what differs from a US keyboard, as
// their tables are written out: each character typed as its own keysym with
// the modifiers named.
const char* const kWindowsLayouts[] = {
    R"w(de_DE_win (16): alone "#", "+", "<", "^"; with Shift_L apostrophe, "/", ";", "="; with AltGr "@", "[", backslash, "]", "{", "|", "}", "~".)w",
    R"w(en_GB_win (1): alone "#".)w",
    R"w(es_ES_win (19): with AltGr "#", "@", "[", backslash, "]", "{", "|", "}", "~"; with Shift_L asterisk, ".", "/", ";", "=", "^", underscore, "£"; alone "+", "<".)w",
    R"w(fr_CA_win (13): alone "#", "<"; with Shift_L apostrophe, "/"; with AltGr "@", "[", backslash, "]", "{", "}", "~", "¢", "£".)w",
    R"w(fr_CH_win (15): with AltGr "#", "@", "[", backslash, "]", "{", "|", "}", "~"; alone "$", "<", "^"; with Shift_L "/", ";", "=".)w",
    R"w(fr_FR_win (33): alone "!", double quote, "$", "&", "(", ")", asterisk, ":", "<", underscore; with AltGr "#", "@", "[", backslash, "]", "{", "|", "}"; with Shift_L ".", "/", the digits "0" to "9", "^", "~", "£".)w",
    R"w(it_IT_win (19): with AltGr "#", "@", "[", "]"; with AltGr and Shift_L "{", "}"; with Shift_L asterisk, ".", "/", ";", "=", "^", "~", "£"; alone "+", "<", backslash, underscore, "|".)w",
    R"w(sv_SE_win (17): with Shift_L "#", "/", ";", "=", "^"; with AltGr "$", "@", "[", backslash, "]", "{", "|", "}", "~"; alone apostrophe, "+", "<".)w",
    R"w(tr_TR (17): with Shift_L "#", "/", ";", "=", "^"; with AltGr "$", "@", "[", backslash, "]", "{", "|", "}", "~"; alone apostrophe, "+", "<".)w",
};

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    items.push_back(text.substr(start, end - start));
    start = end + separator.size();
  }
  return items;
}

// The characters of one item: a quoted character, a named one, or a range.
std::vector<std::string> charactersOf(const std::string& item) {
  static const std::map<std::string, std::string> kNamed = {{"apostrophe", "'"},   {"backslash", "\\"},
                                                            {"asterisk", "*"},     {"underscore", "_"},
                                                            {"double quote", "\""}};
  if (auto named = kNamed.find(item); named != kNamed.end()) return {named->second};
  if (item == R"w(the digits "0" to "9")w") return {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  EXPECT_TRUE(item.size() >= 3 && item.front() == '"' && item.back() == '"') << item;
  return {item.substr(1, item.size() - 2)};
}

TEST_F(KeymapLayoutsTest, WindowsLayoutsHoldExactlyTheirListedCharacters) {
  const std::vector<std::pair<std::string, std::vector<int32_t>>> kModifiers = {
      {"with AltGr and Shift_L ", {kControlR, kAltR, kShiftL}},
      {"with AltGr ", {kControlR, kAltR}},
      {"with Shift_L ", {kShiftL}},
      {"alone ", {}},
  };
  for (std::string text : kWindowsLayouts) {
    const std::string name = text.substr(0, text.find(" ("));
    const size_t count = std::stoul(text.substr(text.find('(') + 1));
    text = text.substr(text.find("): ") + 3);
    text.pop_back();  // the full stop
    size_t listed = 0;
    for (std::string group : split(text, "; ")) {
      std::vector<int32_t> modifiers;
      bool matched = false;
      for (const auto& [prefix, keys] : kModifiers) {
        if (group.rfind(prefix, 0) == 0) {
          modifiers = keys;
          group = group.substr(prefix.size());
          matched = true;
          break;
        }
      }
      ASSERT_TRUE(matched) << group;
      for (const std::string& item : split(group, ", ")) {
        for (const std::string& character : charactersOf(item)) {
          ZSmartPtr<ZString> unit = str(character);
          ASSERT_EQ(unit->length(), 1) << character;
          std::vector<int32_t> expected = modifiers;
          expected.push_back(unit->characterAtIndex(0));
          EXPECT_EQ(entry(name, character), keys(expected)) << name << " " << character;
          ++listed;
        }
      }
    }
    EXPECT_EQ(listed, count) << name;
    ASSERT_NE(layout(name), nullptr) << name;
    EXPECT_EQ(layout(name)->count(), count) << name;
  }
}

TEST_F(KeymapLayoutsTest, BritishMacLayoutHoldsFourOptionCharacters) {
  ASSERT_NE(layout("en_GB"), nullptr);
  EXPECT_EQ(layout("en_GB")->count(), 4u);
  EXPECT_EQ(entry("en_GB", "#"), "FFE7 33 |");
  EXPECT_EQ(entry("en_GB", "£"), "FFE1 33 |");
  EXPECT_EQ(entry("en_GB", "‰"), "FFE1 FFE7 65 |");
  EXPECT_EQ(entry("en_GB", "€"), "FFE7 32 |");
}

TEST_F(KeymapLayoutsTest, EveryLocaleHasItsLayout) {
  const char* const kLocales[] = {"ar_AR",     "cs_CZ",     "da_DK",     "de_CH",     "de_DE_mac", "de_DE_win",
                                  "el_GR",     "en_DV",     "en_GB",     "en_GB_win", "en_IE_mac", "en_US",
                                  "es_ES_mac", "es_ES_win", "fi_FI",     "fr_BE",     "fr_CA_mac", "fr_CA_win",
                                  "fr_CH_mac", "fr_CH_win", "fr_FR_mac", "fr_FR_win", "he_IL",     "hu_HU",
                                  "it_IT_mac", "it_IT_win", "jp_JP",     "ko_KO",     "nb_NO_mac", "nb_NO_win",
                                  "nl_NL",     "ru_RU",     "sv_SE_mac", "sv_SE_win", "tr_TR"};
  EXPECT_EQ(m_keymap->layouts()->count(), std::size(kLocales));
  for (const char* locale : kLocales) {
    const ZDictionary* table = layout(locale);
    ASSERT_NE(table, nullptr) << locale;
    EXPECT_GT(table->count(), 0u) << locale;
  }
}

// Rows that tell whether a generated layout places its characters on the
// right keys of a US keyboard.
struct Row {
  const char* layout;
  const char* name;
  const char* keys;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.layout << " \"" << row.name << '"'; }

class GeneratedLayoutTest : public KeymapLayoutsTest, public ::testing::WithParamInterface<Row> {};

TEST_P(GeneratedLayoutTest, PlacesTheCharacter) {
  const Row& row = GetParam();
  EXPECT_EQ(entry(row.layout, row.name), row.keys) << row.layout << " " << row.name;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, GeneratedLayoutTest,
    ::testing::Values(
        // US Mac: Shift with the character itself, Option with the key, dead
        // keys as the accent key and then the letter.
        Row{"en_US", "!", "FFE1 21"}, Row{"en_US", "å", "FFE7 61"}, Row{"en_US", "À", "FFE7 60 | 41"},
        Row{"en_US", "é", "FFE7 65 | 65"}, Row{"en_US", "a", "61"}, Row{"en_US", "BACK", "FFE9 5B"},
        Row{"en_US", "F1", "FFBE"}, Row{"en_US", "F19", "FFD0"}, Row{"en_US", "XK_space", "20"},
        Row{"en_US", "space", "20"}, Row{"en_US", "tab", "FF09"},
        // Other keyboards: keys at the US positions.
        Row{"ru_RU", "в", "64"}, Row{"ru_RU", "!", "FFE7 31"}, Row{"ko_KO", "ㄱ", "72"}, Row{"ko_KO", "ㄲ", "FFE1 72"},
        Row{"fr_FR_mac", "a", "71"}, Row{"fr_FR_mac", "q", "61"}, Row{"fr_BE", "a", "71"},
        Row{"de_DE_mac", "z", "79"}, Row{"en_DV", ",", "77"}, Row{"he_IL", "ש", "61"}, Row{"el_GR", "α", "61"},
        Row{"jp_JP", "@", "5B"}, Row{"cs_CZ", "ě", "32"}, Row{"hu_HU", "ö", "30"}, Row{"da_DK", "æ", "3B"},
        Row{"sv_SE_mac", "ö", "3B"}, Row{"nb_NO_mac", "ø", "3B"}, Row{"fi_FI", "ä", "27"},
        Row{"ar_AR", "ش", "61"},
        // Arabic lam-alef ligatures are named by their two characters.
        Row{"ar_AR", "لا", "62"}, Row{"ar_AR", "لأ", "FFE1 67"}, Row{"ar_AR", "لإ", "FFE1 74"},
        Row{"ar_AR", "لآ", "FFE1 62"},
        // The whole Norwegian Windows keyboard: own keysyms, AltGr as
        // Control_R with Alt_R.
        Row{"nb_NO_win", "ø", "F8"}, Row{"nb_NO_win", "Ø", "FFE1 D8"}, Row{"nb_NO_win", "@", "FFE4 FFEA 40"},
        Row{"nb_NO_win", "a", "61"}));

// Every generated entry is usable: non-empty combinations of real keysyms.
TEST_F(KeymapLayoutsTest, EveryEntryIsAKeyCombinationOrAListOfThem) {
  for (const CYKeymapLayoutRecords& records : kCYKeymapLayouts) {
    const ZDictionary* table = layout(records.locale);
    ASSERT_NE(table, nullptr) << records.locale;
    size_t named = 0;
    for (const CYKeymapRecord* record = records.records; record->name; ++record) {
      ++named;
      ZSmartPtr<ZArray> found = zCast<ZArray>(table->objectForKey(str(record->name).get()));
      ASSERT_TRUE(found) << records.locale << " " << record->name;
      const std::string text = describe(found.get());
      EXPECT_EQ(text.find("DEAD"), std::string::npos) << records.locale << " " << record->name;
      EXPECT_EQ(text.find("||"), std::string::npos) << records.locale << " " << record->name;
      EXPECT_FALSE(text.empty() || text.front() == '|') << records.locale << " " << record->name;
    }
    // No record is dropped or shadowed by another of the same name.
    EXPECT_EQ(table->count(), named) << records.locale;
  }
}

// --- Android keys ----------------------------------------------------------

struct CodeRange {
  int32_t from;
  int32_t fromLast;
  int32_t to;
};

// Linux scan code → Android key code, in the table's order; the Equal key
// gives KEYCODE_EQUALS (70).
const CodeRange kScanCodes[] = {
    {28, 28, 66},   {1, 1, 111},    {14, 14, 67},   {15, 15, 61},   {57, 57, 62},   {12, 12, 69},   {13, 13, 70},
    {26, 26, 71},   {27, 27, 72},   {43, 43, 73},   {39, 39, 74},   {40, 40, 75},   {41, 41, 68},   {51, 51, 55},
    {52, 52, 56},   {53, 53, 76},   {58, 58, 115},  {59, 68, 131},  {87, 87, 141},  {88, 88, 142},  {104, 104, 92},
    {109, 109, 93}, {111, 111, 112}, {106, 106, 22}, {105, 105, 21}, {108, 108, 20}, {103, 103, 19}, {82, 82, 144},
    {79, 79, 145},  {80, 80, 146},  {81, 81, 147},  {75, 75, 148},  {76, 76, 149},  {77, 77, 150},  {71, 71, 151},
    {72, 72, 152},  {73, 73, 153},  {78, 78, 157},  {121, 121, 159}, {98, 98, 154},  {83, 83, 158},  {96, 96, 160},
    {117, 117, 161}, {179, 179, 162}, {55, 55, 155}, {180, 180, 163}, {74, 74, 156}, {69, 69, 143},
};

// Android key code → keysym; the keypad's decimal point gives KP_Decimal.
const CodeRange kAndroidKeys[] = {
    {29, 54, 'a'},     {7, 7, '0'},       {8, 16, '1'},      {131, 142, 0xFFBE}, {144, 153, 0xFFB0},
    {66, 66, 0xFF0D},  {111, 111, 0xFF1B}, {112, 112, 0xFFFF}, {61, 61, 0xFF09},  {62, 62, ' '},
    {70, 70, '='},     {69, 69, '-'},     {81, 81, '+'},     {71, 71, '['},      {72, 72, ']'},
    {73, 73, '\\'},    {74, 74, ';'},     {75, 75, '\''},    {68, 68, '`'},      {55, 55, ','},
    {56, 56, '.'},     {76, 76, '/'},     {115, 115, 0xFFE5}, {122, 122, 0xFF50}, {92, 92, 0xFF55},
    {123, 123, 0xFF57}, {93, 93, 0xFF56}, {67, 67, 0xFF08},  {22, 22, 0xFF53},   {21, 21, 0xFF51},
    {20, 20, 0xFF54},  {19, 19, 0xFF52},  {157, 157, 0xFFAB}, {159, 159, 0xFFAC}, {154, 154, 0xFFAF},
    {158, 158, 0xFFAE}, {160, 160, 0xFF8D}, {161, 161, 0xFFBD}, {162, 162, '('},   {155, 155, 0xFFAA},
    {163, 163, ')'},   {156, 156, 0xFFAD}, {143, 143, 0xFF7F},
};

std::map<int32_t, int32_t> expand(const CodeRange* begin, const CodeRange* end) {
  std::map<int32_t, int32_t> pairs;
  for (const CodeRange* range = begin; range != end; ++range) {
    for (int32_t code = range->from; code <= range->fromLast; ++code) pairs.emplace(code, range->to + code - range->from);
  }
  return pairs;
}

TEST(AndroidKeysTest, EveryKeyCodeGivesItsKeysymWhateverTheScanCode) {
  const std::map<int32_t, int32_t> keys = expand(std::begin(kAndroidKeys), std::end(kAndroidKeys));
  EXPECT_EQ(keys.size(), 96u);
  for (int32_t code = -1; code < 300; ++code) {
    uint16_t keysym = 0xBEEF;
    const auto expected = keys.find(code);
    if (code == 0) continue;
    if (expected == keys.end()) {
      EXPECT_EQ(androidKeyToKeysym(code, 28, &keysym), -1) << code;
      EXPECT_EQ(keysym, 0xBEEF);
    } else {
      EXPECT_EQ(androidKeyToKeysym(code, 28, &keysym), 0) << code;
      EXPECT_EQ(keysym, expected->second) << code;
    }
  }
  uint16_t keysym = 0;
  EXPECT_EQ(androidKeyToKeysym(66, 1, &keysym), 0);
  EXPECT_EQ(keysym, 0xFF0D);
}

TEST(AndroidKeysTest, KeyCodeZeroTakesTheKeyOfTheScanCode) {
  const std::map<int32_t, int32_t> scanCodes = expand(std::begin(kScanCodes), std::end(kScanCodes));
  const std::map<int32_t, int32_t> keys = expand(std::begin(kAndroidKeys), std::end(kAndroidKeys));
  EXPECT_EQ(scanCodes.size(), 57u);
  for (int32_t scan = -1; scan < 300; ++scan) {
    uint16_t keysym = 0xBEEF;
    const auto code = scanCodes.find(scan);
    if (code == scanCodes.end()) {
      EXPECT_EQ(androidKeyToKeysym(0, scan, &keysym), -1) << scan;
      EXPECT_EQ(keysym, 0xBEEF);
      continue;
    }
    ASSERT_TRUE(keys.count(code->second)) << scan;
    EXPECT_EQ(androidKeyToKeysym(0, scan, &keysym), 0) << scan;
    EXPECT_EQ(keysym, keys.at(code->second)) << scan;
  }
}

TEST(AndroidKeysTest, TheEqualKeyTypesEqualsAndEnterIsReturn) {
  uint16_t keysym = 0;
  EXPECT_EQ(androidKeyToKeysym(0, 13, &keysym), 0);
  EXPECT_EQ(keysym, '=');
  EXPECT_EQ(androidKeyToKeysym(0, 28, &keysym), 0);
  EXPECT_EQ(keysym, 0xFF0D);
  EXPECT_EQ(androidKeyToKeysym(0, 2, &keysym), -1);
}

// The keypad's decimal point must reach Apple and Windows servers, which
// translate keysyms into their own key codes.
TEST(AndroidKeysTest, TheKeypadDecimalPointIsAKeyOfAppleAndWindowsKeyboards) {
  for (int32_t scan : {83, 0}) {
    uint16_t keysym = 0;
    ASSERT_EQ(androidKeyToKeysym(scan ? 0 : 158, scan, &keysym), 0);
    EXPECT_EQ(keysym, 0xFFAE);
    uint16_t code = 0;
    EXPECT_EQ(keysymToMacKeyCode(keysym, code), 0);
    EXPECT_EQ(keysymToWindowsVirtualKey(keysym, code), 0);
  }
}

}  // namespace
