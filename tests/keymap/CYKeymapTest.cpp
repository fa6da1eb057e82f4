#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/connection/CYKeymap.h"
#include "foundation/ZNumber.h"

namespace {

constexpr int32_t kShiftL = 0xFFE1;
constexpr int32_t kControlL = 0xFFE3;
constexpr int32_t kControlR = 0xFFE4;
constexpr int32_t kMetaL = 0xFFE7;
constexpr int32_t kAltL = 0xFFE9;
constexpr int32_t kAltR = 0xFFEA;
constexpr int32_t kOtherKind = 2;

using Combination = std::vector<int32_t>;

// An entry as plain values: one combination, or a list of them.
struct Entry {
  bool list = false;
  std::vector<Combination> combinations;
  bool operator==(const Entry&) const = default;
};

Entry single(Combination keys) { return {false, {std::move(keys)}}; }
Entry listOf(std::vector<Combination> combinations) { return {true, std::move(combinations)}; }

Combination combinationOf(const ZArray* array) {
  Combination keys;
  for (uint64_t i = 0; i < array->count(); ++i) {
    const ZNumber* number = zCastBorrowed<ZNumber>(array->objectAtIndexNoRetain(i));
    EXPECT_NE(number, nullptr);
    if (number) keys.push_back(number->intValue());
  }
  return keys;
}

// Null entries read as an empty combination list, so a missing entry fails
// every comparison with a real one.
Entry entryOf(const ZArray* array) {
  Entry entry;
  if (!array) return entry;
  entry.list = array->count() > 0 && zCastBorrowed<ZArray>(array->objectAtIndexNoRetain(0)) != nullptr;
  if (!entry.list) {
    entry.combinations.push_back(combinationOf(array));
    return entry;
  }
  for (uint64_t i = 0; i < array->count(); ++i) {
    const ZArray* combination = zCastBorrowed<ZArray>(array->objectAtIndexNoRetain(i));
    EXPECT_NE(combination, nullptr);
    if (combination) entry.combinations.push_back(combinationOf(combination));
  }
  return entry;
}

std::string describe(const Entry& entry) {
  if (entry.combinations.empty()) return "(none)";
  std::string text = entry.list ? "list:" : "";
  for (const Combination& keys : entry.combinations) {
    text += " [";
    for (int32_t key : keys) text += " " + std::to_string(key);
    text += " ]";
  }
  return text;
}

ZSmartPtr<ZString> str(const char* text) { return ZString::createWithUTF8String(text); }

class KeymapTest : public ::testing::Test {
 protected:
  Entry lookup(const char* name, const char* layout, int32_t kind) const {
    ZSmartPtr<ZString> layoutName = layout ? str(layout) : nullptr;
    ZSmartPtr<ZArray> entry = m_keymap->keySequenceForName(str(name).get(), layoutName.get(), kind);
    return entryOf(entry.get());
  }
  const ZDictionary* layout(const char* name) const {
    return zCastBorrowed<ZDictionary>(m_keymap->layouts()->objectForKey(str(name).get()).get());
  }
  Entry layoutEntry(const char* layoutName, const char* name) const {
    const ZDictionary* table = layout(layoutName);
    if (!table) return {};
    return entryOf(zCastBorrowed<ZArray>(table->objectForKey(str(name).get()).get()));
  }

  ZSmartPtr<CYKeymap> m_keymap = CYKeymap::create();
};

TEST_F(KeymapTest, TheClassRegistryCreatesTheKeymapByItsName) {
  ASSERT_TRUE(m_keymap);
  EXPECT_STREQ(m_keymap->className(), "CYKeymap");
  EXPECT_EQ(zCastBorrowed<CYKeymap>(static_cast<ZObject*>(m_keymap.get())), m_keymap.get());
  EXPECT_NE(CYKeymap::create().get(), m_keymap.get());
  EXPECT_EQ(m_keymap->layouts()->count(), kCYKeymapLayoutCount);
}

struct LookupCase {
  const char* name;
  const char* layout;
  int32_t kind;
  Entry expected;
};

void PrintTo(const LookupCase& c, std::ostream* out) {
  *out << '"' << c.name << "\" in " << (c.layout ? c.layout : "no layout") << ", kind " << c.kind;
}

class KeymapLookupTest : public KeymapTest, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(KeymapLookupTest, GivesTheEntry) {
  const LookupCase& c = GetParam();
  Entry found = lookup(c.name, c.layout, c.kind);
  EXPECT_EQ(found, c.expected) << c.name << " in " << (c.layout ? c.layout : "(no layout)") << " kind " << c.kind
                               << ": " << describe(found);
}

INSTANTIATE_TEST_SUITE_P(
    Names, KeymapLookupTest,
    ::testing::Values(
        // Commands follow the keyboard kind; another kind has only the common
        // table, and no layout has "copy".
        LookupCase{"copy", nullptr, kCYKeyboardKindPC, single({kControlL, 'c'})},
        LookupCase{"copy", nullptr, kCYKeyboardKindMac, single({kAltL, 'c'})},
        LookupCase{"copy", nullptr, kOtherKind, {}}, LookupCase{"copy", "de-DE", kOtherKind, {}},
        LookupCase{"ctrlaltdel", nullptr, kCYKeyboardKindPC, single({kAltL, kControlL, 0xFFFF})},
        LookupCase{"prev_window", nullptr, kCYKeyboardKindPC, single({kAltL, kShiftL, 0xFF09})},
        LookupCase{"force_quit", nullptr, kCYKeyboardKindMac, single({kMetaL, kAltL, 0xFF1B})},
        LookupCase{"eject", nullptr, kCYKeyboardKindMac, listOf({{kAltL, 'e'}})},
        LookupCase{"windowsMinimize", nullptr, kCYKeyboardKindMac, listOf({{kAltL, ' '}, {kShiftL, 'N'}})},
        LookupCase{"modifier_alt", nullptr, kCYKeyboardKindPC, single({kAltL})},
        LookupCase{"modifier_alt", nullptr, kCYKeyboardKindMac, single({kMetaL})},
        LookupCase{"modifier_shift_right", nullptr, kCYKeyboardKindMac, single({kShiftL})},
        LookupCase{"modifier_fn", nullptr, kCYKeyboardKindMac, single({0xFFED})},
        LookupCase{"modifier_fn", nullptr, kCYKeyboardKindPC, {}},
        // The common table, for every kind.
        LookupCase{"F5", "de-DE", kOtherKind, single({0xFFC2})},
        LookupCase{"F19", nullptr, kCYKeyboardKindPC, single({0xFFD0})},
        LookupCase{"BACK", nullptr, kCYKeyboardKindPC, single({kAltL, '['})},
        LookupCase{"XK_KP_Page_Up", nullptr, kCYKeyboardKindMac, single({0xFF9A})},
        LookupCase{"XK_Print", nullptr, kCYKeyboardKindPC, single({0xFF61})},
        LookupCase{"XK_Num_Lock", nullptr, kCYKeyboardKindPC, single({0xFF7F})},
        LookupCase{"delete", nullptr, kCYKeyboardKindPC, single({0xFFFF})},
        LookupCase{" ", nullptr, kCYKeyboardKindPC, single({0x20})},
        // Layouts: the Windows table for a PC keyboard, the Mac one otherwise.
        LookupCase{"@", "de-DE", kCYKeyboardKindPC, single({kControlR, kAltR, '@'})},
        LookupCase{"@", "de_DE", kCYKeyboardKindPC, single({kControlR, kAltR, '@'})},
        LookupCase{"@", "tr-TR", kCYKeyboardKindPC, single({kControlR, kAltR, '@'})},
        LookupCase{"#", "tr-TR", kCYKeyboardKindMac, single({kShiftL, '#'})},
        LookupCase{"#", "en-GB", kCYKeyboardKindPC, single({'#'})},
        LookupCase{"#", "en-GB", kCYKeyboardKindMac, listOf({{kMetaL, '3'}})},
        // A layout without the character, or unknown, falls back to "en_US".
        LookupCase{"é", "xx-XX", kCYKeyboardKindMac, listOf({{kMetaL, 'e'}, {'e'}})},
        LookupCase{"é", "en-GB", kCYKeyboardKindPC, listOf({{kMetaL, 'e'}, {'e'}})},
        LookupCase{"!", nullptr, kCYKeyboardKindPC, single({kShiftL, '!'})},
        // The named keys only "en_US" has.
        LookupCase{"XK_space", nullptr, kCYKeyboardKindPC, single({0x20})},
        LookupCase{"space", "fr-FR", kCYKeyboardKindMac, single({0x20})},
        // Last, a single character's own keysym; nothing for other names.
        LookupCase{"ж", "xx-XX", kCYKeyboardKindPC, single({0x06D6})},
        LookupCase{"€", nullptr, kCYKeyboardKindPC, single({kShiftL, kMetaL, '2'})},
        LookupCase{"☃", nullptr, kCYKeyboardKindPC, {}}, LookupCase{"zz", "de-DE", kCYKeyboardKindPC, {}},
        LookupCase{"", nullptr, kCYKeyboardKindPC, {}}));

TEST_F(KeymapTest, NamedKeysComeFromTheCommonTableBeforeAnyLayout) {
  ZArray* common = m_keymap->keysForName(str("F5").get(), kOtherKind);
  ASSERT_NE(common, nullptr);
  ZSmartPtr<ZArray> found = m_keymap->keySequenceForName(str("F5").get(), str("en-US").get(), kCYKeyboardKindMac);
  EXPECT_EQ(found.get(), common);
  // "en_US" has its own "F5" entry, a different object.
  const ZDictionary* us = layout("en_US");
  ASSERT_NE(us, nullptr);
  EXPECT_NE(us->objectForKey(str("F5").get()).get(), static_cast<ZObject*>(common));
}

TEST_F(KeymapTest, SpaceAndXKSpaceAreOnlyInTheUSLayout) {
  for (int32_t kind : {kCYKeyboardKindPC, kCYKeyboardKindMac, kOtherKind}) {
    EXPECT_EQ(m_keymap->keysForName(str("XK_space").get(), kind), nullptr);
    EXPECT_EQ(m_keymap->keysForName(str("space").get(), kind), nullptr);
  }
}

TEST_F(KeymapTest, TextGivesOneEntryForEachCharacterThatHasOne) {
  ZSmartPtr<ZMutableArray> two = m_keymap->keySequencesForNames(str("ab").get(), nullptr, kCYKeyboardKindPC);
  ASSERT_TRUE(two);
  ASSERT_EQ(two->count(), 2u);
  EXPECT_EQ(entryOf(zCastBorrowed<ZArray>(two->objectAtIndexNoRetain(0))), single({'a'}));
  EXPECT_EQ(entryOf(zCastBorrowed<ZArray>(two->objectAtIndexNoRetain(1))), single({'b'}));

  // Characters without a keysym are skipped.
  ZSmartPtr<ZMutableArray> skipped = m_keymap->keySequencesForNames(str("a\x01☃b").get(), nullptr, kCYKeyboardKindPC);
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->count(), 2u);

  // None at all gives null, not an empty array.
  EXPECT_FALSE(m_keymap->keySequencesForNames(str("\x01\x05☃").get(), nullptr, kCYKeyboardKindPC));
  EXPECT_FALSE(m_keymap->keySequencesForNames(str("").get(), nullptr, kCYKeyboardKindPC));
  EXPECT_FALSE(m_keymap->keySequencesForNames(nullptr, nullptr, kCYKeyboardKindPC));
}

TEST_F(KeymapTest, TextIsLookedUpInTheLayout) {
  ZSmartPtr<ZMutableArray> text = m_keymap->keySequencesForNames(str("@#").get(), str("de-DE").get(), kCYKeyboardKindPC);
  ASSERT_TRUE(text);
  ASSERT_EQ(text->count(), 2u);
  EXPECT_EQ(entryOf(zCastBorrowed<ZArray>(text->objectAtIndexNoRetain(0))), single({kControlR, kAltR, '@'}));
  EXPECT_EQ(entryOf(zCastBorrowed<ZArray>(text->objectAtIndexNoRetain(1))), single({'#'}));
}

// Lookups only read the map, so threads share one without a lock.
TEST_F(KeymapTest, ThreadsLookUpInOneMapAtOnce) {
  ZSmartPtr<ZString> text = str("Hello, wörld € ж @#");
  ZSmartPtr<ZString> layouts[] = {str("de-DE"), str("fr-FR"), str("ru-RU"), nullptr};
  const uint64_t expected = m_keymap->keySequencesForNames(text.get(), nullptr, kCYKeyboardKindPC)->count();
  std::vector<std::thread> threads;
  std::vector<uint64_t> counts(8);
  for (size_t t = 0; t < counts.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        const ZString* layoutName = layouts[(t + round) % std::size(layouts)].get();
        const int32_t kind = static_cast<int32_t>((t + round) % 3);
        ZSmartPtr<ZMutableArray> keys = m_keymap->keySequencesForNames(text.get(), layoutName, kind);
        if (!layoutName && kind == kCYKeyboardKindPC) counts[t] = keys ? keys->count() : 0;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (uint64_t count : counts) {
    if (count) EXPECT_EQ(count, expected);
  }
}

// --- building tables -------------------------------------------------------

TEST(KeymapTableTest, RecordsBecomeCombinationsAndLists) {
  const CYKeymapRecord records[] = {
      {"one", {kShiftL, 'a'}},
      {"values after the end", {'a', 0, 'b', -1, 'c'}},
      {"trailing", {kMetaL, 'e', -1}},
      {"two", {kMetaL, '`', -1, 'A'}},
      {"three", {'a', -1, 'b', -1, 'c'}},
      {"full", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"", {'x'}},
      {"\xC3(", {'x'}},  // not UTF-8
      {"one", {'z'}},    // replaces the first "one"
      {nullptr, {}},
  };
  ZSmartPtr<ZMutableDictionary> table = CYKeymap::buildLayoutTable(records);
  ASSERT_TRUE(table);
  auto entry = [&](const char* name) { return entryOf(zCastBorrowed<ZArray>(table->objectForKey(str(name).get()).get())); };
  EXPECT_EQ(table->count(), 6u);
  EXPECT_EQ(entry("one"), single({'z'}));
  EXPECT_EQ(entry("values after the end"), single({'a'}));
  EXPECT_EQ(entry("trailing"), listOf({{kMetaL, 'e'}}));
  EXPECT_EQ(entry("two"), listOf({{kMetaL, '`'}, {'A'}}));
  EXPECT_EQ(entry("three"), listOf({{'a'}, {'b'}, {'c'}}));
  EXPECT_EQ(entry("full"), single({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(table->objectForKey(str("").get()), nullptr);
}

TEST(KeymapTableTest, AnEmptyArrayGivesAnEmptyTable) {
  const CYKeymapRecord records[] = {{nullptr, {}}};
  ZSmartPtr<ZMutableDictionary> table = CYKeymap::buildLayoutTable(records);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->count(), 0u);
}

// --- helpers ---------------------------------------------------------------

TEST(KeymapHelpersTest, ShiftedCharactersOfAUSKeyboard) {
  const std::u16string unshifted = u"`1234567890-=abcdefghijklmnopqrstuvwxyz[]\\;',./";
  const std::u16string shifted = u"~!@#$%^&*()_+ABCDEFGHIJKLMNOPQRSTUVWXYZ{}|:\"<>?";
  ASSERT_EQ(unshifted.size(), 47u);
  for (size_t i = 0; i < unshifted.size(); ++i) {
    char16_t out = 0;
    EXPECT_EQ(shiftedCharacterUS(unshifted[i], &out), 0) << static_cast<char>(unshifted[i]);
    EXPECT_EQ(out, shifted[i]) << static_cast<char>(unshifted[i]);
  }
  for (char16_t c : std::u16string(u"A~ \0é\x7F", 6)) {
    char16_t out = u'?';
    EXPECT_EQ(shiftedCharacterUS(c, &out), -1) << static_cast<int>(c);
    EXPECT_EQ(out, u'?');
  }
  EXPECT_EQ(shiftedCharacterUS(u'/', nullptr), 0);
}

struct UnicodeCase {
  char16_t unit;
  int result;
  uint16_t keysym;
};

void PrintTo(const UnicodeCase& c, std::ostream* out) {
  char text[16];
  snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c.unit));
  *out << text;
}

class UnicodeToKeysymTest : public ::testing::TestWithParam<UnicodeCase> {};

TEST_P(UnicodeToKeysymTest, GivesTheKeysym) {
  const UnicodeCase& c = GetParam();
  uint16_t keysym = 0xBEEF;
  EXPECT_EQ(unicodeToKeysym(c.unit, &keysym), c.result);
  EXPECT_EQ(keysym, c.result == 0 ? c.keysym : 0xBEEF);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, UnicodeToKeysymTest,
    ::testing::Values(UnicodeCase{0x00E9, 0, 0x00E9}, UnicodeCase{0x0020, 0, 0x0020}, UnicodeCase{0x007E, 0, 0x007E},
                      UnicodeCase{0x00A0, 0, 0x00A0}, UnicodeCase{0x00FF, 0, 0x00FF}, UnicodeCase{0x000D, 0, 0xFF0D},
                      UnicodeCase{0x0008, 0, 0xFF08}, UnicodeCase{0x0009, 0, 0xFF09}, UnicodeCase{0x000A, 0, 0xFF0A},
                      UnicodeCase{0x0005, -1, 0}, UnicodeCase{0x007F, -1, 0}, UnicodeCase{0x009F, -1, 0},
                      UnicodeCase{0x2603, -1, 0}, UnicodeCase{0x0104, 0, 0x01A1}, UnicodeCase{0x0416, 0, 0x06F6},
                      UnicodeCase{0x0436, 0, 0x06D6},
                      // Where keysyms share a character, the lower one wins.
                      UnicodeCase{0x20AC, 0, 0x13A4}, UnicodeCase{0x2227, 0, 0x08DE}, UnicodeCase{0x2228, 0, 0x08DF},
                      UnicodeCase{0x2229, 0, 0x08DC}, UnicodeCase{0x222A, 0, 0x08DD}, UnicodeCase{0x2282, 0, 0x08DA},
                      UnicodeCase{0x2283, 0, 0x08DB}, UnicodeCase{0x2500, 0, 0x08A3}, UnicodeCase{0x2502, 0, 0x08A6},
                      UnicodeCase{0x250C, 0, 0x08A2}, UnicodeCase{0x25CB, 0, 0x0ACE}, UnicodeCase{0x039B, 0, 0x07CB}));

TEST(KeymapHelpersTest, EveryCharacterOfTheTableGivesItsFirstKeysym) {
  for (size_t i = 0; i < kCYKeysymCharacterCount; ++i) {
    const CYKeysymCharacter& pair = kCYKeysymCharacters[i];
    uint16_t keysym = 0;
    ASSERT_EQ(unicodeToKeysym(pair.unit, &keysym), 0) << std::hex << pair.unit;
    const bool latin1 = (pair.unit >= 32 && pair.unit <= 126) || (pair.unit >= 160 && pair.unit <= 255);
    if (latin1) {
      EXPECT_EQ(keysym, pair.unit);
      continue;
    }
    size_t first = 0;
    while (kCYKeysymCharacters[first].unit != pair.unit) ++first;
    EXPECT_EQ(keysym, kCYKeysymCharacters[first].keysym) << std::hex << pair.unit;
    EXPECT_LE(keysym, pair.keysym) << std::hex << pair.unit;
  }
}

}  // namespace
