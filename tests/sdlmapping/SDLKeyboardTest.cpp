// SDL's keys as the toolkit's hardware keys: the scancode table against the
// USB HID keyboard page's own numbers, typed here apart from the code's
// table, the modifier flags and the key events.

#include "platform/UIKitSDL/UISDLKeyboard.h"

#include <gtest/gtest.h>

#include <map>

namespace {

struct KeyCase {
  SDL_Scancode scancode;
  uint16_t usage;  // decimal, as the HID usage tables number the page
  const char* name;
};

// Every key the viewer's hardware key table knows, the modifiers, and the
// rest of the page's corners.
const KeyCase kKeys[] = {
    {SDL_SCANCODE_A, 4, "a"},
    {SDL_SCANCODE_B, 5, "b"},
    {SDL_SCANCODE_C, 6, "c"},
    {SDL_SCANCODE_D, 7, "d"},
    {SDL_SCANCODE_E, 8, "e"},
    {SDL_SCANCODE_F, 9, "f"},
    {SDL_SCANCODE_G, 10, "g"},
    {SDL_SCANCODE_H, 11, "h"},
    {SDL_SCANCODE_I, 12, "i"},
    {SDL_SCANCODE_J, 13, "j"},
    {SDL_SCANCODE_K, 14, "k"},
    {SDL_SCANCODE_L, 15, "l"},
    {SDL_SCANCODE_M, 16, "m"},
    {SDL_SCANCODE_N, 17, "n"},
    {SDL_SCANCODE_O, 18, "o"},
    {SDL_SCANCODE_P, 19, "p"},
    {SDL_SCANCODE_Q, 20, "q"},
    {SDL_SCANCODE_R, 21, "r"},
    {SDL_SCANCODE_S, 22, "s"},
    {SDL_SCANCODE_T, 23, "t"},
    {SDL_SCANCODE_U, 24, "u"},
    {SDL_SCANCODE_V, 25, "v"},
    {SDL_SCANCODE_W, 26, "w"},
    {SDL_SCANCODE_X, 27, "x"},
    {SDL_SCANCODE_Y, 28, "y"},
    {SDL_SCANCODE_Z, 29, "z"},
    {SDL_SCANCODE_1, 30, "1"},
    {SDL_SCANCODE_2, 31, "2"},
    {SDL_SCANCODE_3, 32, "3"},
    {SDL_SCANCODE_4, 33, "4"},
    {SDL_SCANCODE_5, 34, "5"},
    {SDL_SCANCODE_6, 35, "6"},
    {SDL_SCANCODE_7, 36, "7"},
    {SDL_SCANCODE_8, 37, "8"},
    {SDL_SCANCODE_9, 38, "9"},
    {SDL_SCANCODE_0, 39, "0"},
    {SDL_SCANCODE_RETURN, 40, "Return"},
    {SDL_SCANCODE_ESCAPE, 41, "Escape"},
    {SDL_SCANCODE_BACKSPACE, 42, "BackSpace"},
    {SDL_SCANCODE_TAB, 43, "Tab"},
    {SDL_SCANCODE_SPACE, 44, "space"},
    {SDL_SCANCODE_MINUS, 45, "-"},
    {SDL_SCANCODE_EQUALS, 46, "="},
    {SDL_SCANCODE_LEFTBRACKET, 47, "["},
    {SDL_SCANCODE_RIGHTBRACKET, 48, "]"},
    {SDL_SCANCODE_BACKSLASH, 49, "backslash"},
    {SDL_SCANCODE_NONUSHASH, 50, "non-US #"},
    {SDL_SCANCODE_SEMICOLON, 51, ";"},
    {SDL_SCANCODE_APOSTROPHE, 52, "'"},
    {SDL_SCANCODE_GRAVE, 53, "`"},
    {SDL_SCANCODE_COMMA, 54, ","},
    {SDL_SCANCODE_PERIOD, 55, "."},
    {SDL_SCANCODE_SLASH, 56, "/"},
    {SDL_SCANCODE_CAPSLOCK, 57, "Caps Lock"},
    {SDL_SCANCODE_F1, 58, "F1"},
    {SDL_SCANCODE_F2, 59, "F2"},
    {SDL_SCANCODE_F3, 60, "F3"},
    {SDL_SCANCODE_F4, 61, "F4"},
    {SDL_SCANCODE_F5, 62, "F5"},
    {SDL_SCANCODE_F6, 63, "F6"},
    {SDL_SCANCODE_F7, 64, "F7"},
    {SDL_SCANCODE_F8, 65, "F8"},
    {SDL_SCANCODE_F9, 66, "F9"},
    {SDL_SCANCODE_F10, 67, "F10"},
    {SDL_SCANCODE_F11, 68, "F11"},
    {SDL_SCANCODE_F12, 69, "F12"},
    {SDL_SCANCODE_PRINTSCREEN, 70, "Print Screen"},
    {SDL_SCANCODE_SCROLLLOCK, 71, "Scroll Lock"},
    {SDL_SCANCODE_PAUSE, 72, "Pause"},
    {SDL_SCANCODE_INSERT, 73, "Insert"},
    {SDL_SCANCODE_HOME, 74, "Home"},
    {SDL_SCANCODE_PAGEUP, 75, "Page Up"},
    {SDL_SCANCODE_DELETE, 76, "Delete"},
    {SDL_SCANCODE_END, 77, "End"},
    {SDL_SCANCODE_PAGEDOWN, 78, "Page Down"},
    {SDL_SCANCODE_RIGHT, 79, "Right"},
    {SDL_SCANCODE_LEFT, 80, "Left"},
    {SDL_SCANCODE_DOWN, 81, "Down"},
    {SDL_SCANCODE_UP, 82, "Up"},
    {SDL_SCANCODE_NUMLOCKCLEAR, 83, "Num Lock"},
    {SDL_SCANCODE_KP_DIVIDE, 84, "KP /"},
    {SDL_SCANCODE_KP_MULTIPLY, 85, "KP *"},
    {SDL_SCANCODE_KP_MINUS, 86, "KP -"},
    {SDL_SCANCODE_KP_PLUS, 87, "KP +"},
    {SDL_SCANCODE_KP_ENTER, 88, "KP Enter"},
    {SDL_SCANCODE_KP_1, 89, "KP 1"},
    {SDL_SCANCODE_KP_2, 90, "KP 2"},
    {SDL_SCANCODE_KP_3, 91, "KP 3"},
    {SDL_SCANCODE_KP_4, 92, "KP 4"},
    {SDL_SCANCODE_KP_5, 93, "KP 5"},
    {SDL_SCANCODE_KP_6, 94, "KP 6"},
    {SDL_SCANCODE_KP_7, 95, "KP 7"},
    {SDL_SCANCODE_KP_8, 96, "KP 8"},
    {SDL_SCANCODE_KP_9, 97, "KP 9"},
    {SDL_SCANCODE_KP_0, 98, "KP 0"},
    {SDL_SCANCODE_KP_PERIOD, 99, "KP ."},
    {SDL_SCANCODE_NONUSBACKSLASH, 100, "non-US backslash"},
    {SDL_SCANCODE_APPLICATION, 101, "Application"},
    {SDL_SCANCODE_KP_EQUALS, 103, "KP ="},
    {SDL_SCANCODE_F13, 104, "F13"},
    {SDL_SCANCODE_F24, 115, "F24"},
    {SDL_SCANCODE_MUTE, 127, "Mute"},
    {SDL_SCANCODE_VOLUMEDOWN, 129, "Volume Down"},
    {SDL_SCANCODE_KP_COMMA, 133, "KP ,"},
    {SDL_SCANCODE_INTERNATIONAL1, 135, "International 1"},
    {SDL_SCANCODE_LANG1, 144, "Lang 1"},
    {SDL_SCANCODE_EXSEL, 164, "ExSel"},
    {SDL_SCANCODE_KP_00, 176, "KP 00"},
    {SDL_SCANCODE_KP_HEXADECIMAL, 221, "KP Hexadecimal"},
    {SDL_SCANCODE_LCTRL, 224, "Left Control"},
    {SDL_SCANCODE_LSHIFT, 225, "Left Shift"},
    {SDL_SCANCODE_LALT, 226, "Left Alt"},
    {SDL_SCANCODE_LGUI, 227, "Left GUI"},
    {SDL_SCANCODE_RCTRL, 228, "Right Control"},
    {SDL_SCANCODE_RSHIFT, 229, "Right Shift"},
    {SDL_SCANCODE_RALT, 230, "Right Alt"},
    {SDL_SCANCODE_RGUI, 231, "Right GUI"},
};

TEST(SDLKeyboard, ScancodesGiveTheirHIDUsages) {
  for (const KeyCase& key : kKeys) EXPECT_EQ(uiSDLUsageForScancode(key.scancode), key.usage) << key.name;
}

TEST(SDLKeyboard, KeysOffTheKeyboardPageAndNumbersThatAreNoScancodeHaveNoUsage) {
  const int32_t kNone[] = {SDL_SCANCODE_UNKNOWN,
                           1,
                           3,
                           130,
                           165,
                           175,
                           222,
                           223,
                           232,
                           SDL_SCANCODE_MODE,
                           SDL_SCANCODE_AUDIONEXT,
                           SDL_SCANCODE_AC_BACK,
                           SDL_SCANCODE_SLEEP,
                           SDL_SCANCODE_ENDCALL,
                           SDL_NUM_SCANCODES - 1,
                           SDL_NUM_SCANCODES,
                           100000,
                           -1};
  for (const int32_t scancode : kNone) EXPECT_EQ(uiSDLUsageForScancode(scancode), 0) << scancode;
}

TEST(SDLKeyboard, NoTwoScancodesShareAUsage) {
  std::map<uint16_t, int32_t> seen;
  for (int32_t scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    const uint16_t usage = uiSDLUsageForScancode(scancode);
    if (usage == 0) continue;
    const auto [it, fresh] = seen.emplace(usage, scancode);
    EXPECT_TRUE(fresh) << "usage " << usage << " from " << it->second << " and " << scancode;
  }
}

TEST(SDLKeyboard, ModifierStateGivesTheToolkitsFlags) {
  const struct {
    uint16_t sdl;
    uint32_t flags;
  } kCases[] = {
      {KMOD_NONE, 0},
      {KMOD_CAPS, 1u << 16},
      {KMOD_LSHIFT, 1u << 17},
      {KMOD_RSHIFT, 1u << 17},
      {KMOD_LCTRL, 1u << 18},
      {KMOD_RCTRL, 1u << 18},
      {KMOD_LALT, 1u << 19},
      {KMOD_RALT, 1u << 19},
      {KMOD_LGUI, 1u << 20},
      {KMOD_RGUI, 1u << 20},
      {KMOD_NUM, 0},
      {KMOD_MODE, 0},
      {KMOD_SCROLL, 0},
      {uint16_t(KMOD_LSHIFT | KMOD_RCTRL | KMOD_CAPS), (1u << 16) | (1u << 17) | (1u << 18)},
      {uint16_t(KMOD_LALT | KMOD_RGUI | KMOD_NUM), (1u << 19) | (1u << 20)},
  };
  for (const auto& c : kCases) EXPECT_EQ(uiSDLModifierFlags(c.sdl), c.flags) << std::hex << c.sdl;
}

SDL_KeyboardEvent keyEvent(uint32_t type, SDL_Scancode scancode, uint16_t modifiers, uint8_t repeat = 0) {
  SDL_KeyboardEvent key{};
  key.type = type;
  key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  key.repeat = repeat;
  key.keysym.scancode = scancode;
  key.keysym.mod = modifiers;
  return key;
}

TEST(SDLKeyboard, AKeyGoingDownAndUpIsAHardwareKeyEventFromARealKey) {
  const ZSmartPtr<UIPhysicalKeyEvent> down = uiSDLKeyEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_Q, KMOD_LSHIFT));
  ASSERT_TRUE(down);
  EXPECT_TRUE(down->isKeyDown);
  EXPECT_EQ(down->keyCode, 20u);
  EXPECT_EQ(down->modifierFlags, kUIKeyModifierShift);
  EXPECT_TRUE(down->hasSystemEvent);
  EXPECT_FALSE(down->charactersWithModifiers);
  const ZSmartPtr<UIPhysicalKeyEvent> up = uiSDLKeyEvent(keyEvent(SDL_KEYUP, SDL_SCANCODE_Q, KMOD_NONE));
  ASSERT_TRUE(up);
  EXPECT_FALSE(up->isKeyDown);
  EXPECT_EQ(up->keyCode, 20u);
  EXPECT_EQ(up->modifierFlags, 0u);
}

TEST(SDLKeyboard, KeypadKeysCarryTheKeypadFlagAndNoOthersDo) {
  const struct {
    SDL_Scancode scancode;
    bool keypad;
  } kCases[] = {{SDL_SCANCODE_KP_ENTER, true},          {SDL_SCANCODE_KP_0, true},
                {SDL_SCANCODE_KP_PERIOD, true},         {SDL_SCANCODE_NUMLOCKCLEAR, true},
                {SDL_SCANCODE_KP_EQUALS, true},         {SDL_SCANCODE_KP_00, true},
                {SDL_SCANCODE_RETURN, false},           {SDL_SCANCODE_0, false},
                {SDL_SCANCODE_DECIMALSEPARATOR, false}, {SDL_SCANCODE_LCTRL, false}};
  for (const auto& c : kCases) {
    const ZSmartPtr<UIPhysicalKeyEvent> event = uiSDLKeyEvent(keyEvent(SDL_KEYDOWN, c.scancode, KMOD_CAPS));
    ASSERT_TRUE(event) << c.scancode;
    EXPECT_EQ(event->modifierFlags, kUIKeyModifierAlphaShift | (c.keypad ? kUIKeyModifierNumericPad : 0)) << c.scancode;
  }
}

TEST(SDLKeyboard, RepeatsKeysWithoutAUsageAndOtherEventsMakeNoKeyEvent) {
  // The viewer repeats a held key on its own clock.
  EXPECT_FALSE(uiSDLKeyEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_A, KMOD_NONE, 1)));
  EXPECT_FALSE(uiSDLKeyEvent(keyEvent(SDL_KEYDOWN, SDL_SCANCODE_AUDIOPLAY, KMOD_NONE)));
  EXPECT_FALSE(uiSDLKeyEvent(keyEvent(SDL_KEYDOWN, SDL_Scancode(SDL_NUM_SCANCODES + 7), KMOD_NONE)));
  EXPECT_FALSE(uiSDLKeyEvent(keyEvent(SDL_TEXTINPUT, SDL_SCANCODE_A, KMOD_NONE)));
}

}  // namespace
