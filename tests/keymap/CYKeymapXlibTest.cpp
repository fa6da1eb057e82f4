// The key map's keysym tables against Xlib's own keysym names and the
// published keysym list they come from (keysymdef.h).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "app/connection/CYKeymap.h"
#include "foundation/ZNumber.h"

// Xlib's own keysym names (libX11). Xlib.h itself is left out: its macros
// (None, Bool, Status) clash with the test framework's names.
using KeySym = unsigned long;
extern "C" char* XKeysymToString(KeySym keysym);
extern "C" KeySym XStringToKeysym(const char* name);

namespace {

// Keysym name → the Unicode character the published list gives it.
std::map<std::string, uint32_t> publishedCharacters() {
  std::map<std::string, uint32_t> characters;
  std::ifstream file(CALYRA_KEYSYMDEF);
  const std::regex define(R"(#define XK_(\w+)\s+0x[0-9a-fA-F]+\s*/\*\s*\(?U\+([0-9A-Fa-f]{4,6}))");
  std::string line;
  std::smatch match;
  while (std::getline(file, line)) {
    if (std::regex_search(line, match, define)) characters.emplace(match[1], std::stoul(match[2], nullptr, 16));
  }
  return characters;
}

TEST(KeymapXlibTest, EveryKeysymOfTheTableIsAnXKeysymForItsCharacter) {
  const std::map<std::string, uint32_t> published = publishedCharacters();
  ASSERT_GT(published.size(), 1000u) << CALYRA_KEYSYMDEF;
  for (size_t i = 0; i < kCYKeysymCharacterCount; ++i) {
    const CYKeysymCharacter& pair = kCYKeysymCharacters[i];
    // X names the Latin-9 Euro sign only at 0x20AC.
    if (pair.keysym == 0x13A4) {
      EXPECT_EQ(XKeysymToString(pair.keysym), nullptr);
      EXPECT_EQ(pair.unit, 0x20AC);
      continue;
    }
    const char* name = XKeysymToString(pair.keysym);
    ASSERT_NE(name, nullptr) << std::hex << pair.keysym;
    EXPECT_EQ(XStringToKeysym(name), pair.keysym) << name;
    if (i < 4) continue;  // the control keys, named but with no character in the list
    const auto character = published.find(name);
    ASSERT_NE(character, published.end()) << name;
    EXPECT_EQ(character->second, pair.unit) << name;
  }
}

TEST(KeymapXlibTest, TheTableStartsWithTheControlKeysThenRisesThroughTheKeysymBlocks) {
  const CYKeysymCharacter controls[] = {{0xFF08, 0x08}, {0xFF09, 0x09}, {0xFF0D, 0x0D}, {0xFF0A, 0x0A}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(kCYKeysymCharacters[i].keysym, controls[i].keysym);
    EXPECT_EQ(kCYKeysymCharacters[i].unit, controls[i].unit);
  }
  EXPECT_EQ(kCYKeysymCharacters[4].keysym, 0x01A1);
  EXPECT_EQ(kCYKeysymCharacters[4].unit, 0x0104);
  EXPECT_EQ(kCYKeysymCharacters[kCYKeysymCharacterCount - 1].keysym, 0x20AC);
  for (size_t i = 5; i < kCYKeysymCharacterCount; ++i)
    EXPECT_LT(kCYKeysymCharacters[i - 1].keysym, kCYKeysymCharacters[i].keysym) << i;
}

// The named keys of the common table are the X keysyms of those names.
TEST(KeymapXlibTest, XKNamesAreTheirXKeysyms) {
  ZSmartPtr<CYKeymap> keymap = CYKeymap::create();
  ASSERT_TRUE(keymap);
  const char* const kNames[] = {
      "Down",   "End",      "Home",        "KP_0",     "KP_1",          "KP_2",         "KP_3",      "KP_4",
      "KP_5",   "KP_6",     "KP_7",        "KP_8",     "KP_9",          "KP_Add",       "KP_Decimal", "KP_Divide",
      "KP_Down", "KP_End",  "KP_Enter",    "KP_Equal", "KP_Home",       "KP_Insert",    "KP_Left",   "KP_Multiply",
      "KP_Page_Down", "KP_Page_Up", "KP_Right", "KP_Subtract", "KP_Up", "Left",     "Num_Lock",  "Page_Down",
      "Page_Up", "Pause",   "Print",       "Right",    "Scroll_Lock",   "Up"};
  for (const char* name : kNames) {
    ZSmartPtr<ZString> key = ZString::createWithUTF8String((std::string("XK_") + name).c_str());
    ZArray* entry = keymap->keysForName(key.get(), 2);
    ASSERT_NE(entry, nullptr) << name;
    ASSERT_EQ(entry->count(), 1u) << name;
    ZSmartPtr<ZNumber> keysym = entry->objectAtIndexAs<ZNumber>(0);
    ASSERT_TRUE(keysym) << name;
    EXPECT_EQ(static_cast<KeySym>(keysym->intValue()), XStringToKeysym(name)) << name;
  }
}

}  // namespace
