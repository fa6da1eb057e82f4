#include "platform/UIKitSDL/UISDLKeyboard.h"

#include <array>

#include "foundation/ZObject.h"

namespace {

struct ScancodeUsage {
  SDL_Scancode scancode;
  uint16_t usage;
};

// Every scancode of the keyboard page with its usage: the letters, the
// digits, Return, Escape, Backspace, Tab, space and the punctuation, Caps
// Lock, F1 to F24, the navigation keys and arrows, the keypad, the
// international and language keys, and the modifiers 0xE0 to 0xE7. SDL's
// mode key and its media and application keys belong to other pages.
constexpr ScancodeUsage kScancodeUsages[] = {
    {SDL_SCANCODE_A, 0x04},
    {SDL_SCANCODE_B, 0x05},
    {SDL_SCANCODE_C, 0x06},
    {SDL_SCANCODE_D, 0x07},
    {SDL_SCANCODE_E, 0x08},
    {SDL_SCANCODE_F, 0x09},
    {SDL_SCANCODE_G, 0x0A},
    {SDL_SCANCODE_H, 0x0B},
    {SDL_SCANCODE_I, 0x0C},
    {SDL_SCANCODE_J, 0x0D},
    {SDL_SCANCODE_K, 0x0E},
    {SDL_SCANCODE_L, 0x0F},
    {SDL_SCANCODE_M, 0x10},
    {SDL_SCANCODE_N, 0x11},
    {SDL_SCANCODE_O, 0x12},
    {SDL_SCANCODE_P, 0x13},
    {SDL_SCANCODE_Q, 0x14},
    {SDL_SCANCODE_R, 0x15},
    {SDL_SCANCODE_S, 0x16},
    {SDL_SCANCODE_T, 0x17},
    {SDL_SCANCODE_U, 0x18},
    {SDL_SCANCODE_V, 0x19},
    {SDL_SCANCODE_W, 0x1A},
    {SDL_SCANCODE_X, 0x1B},
    {SDL_SCANCODE_Y, 0x1C},
    {SDL_SCANCODE_Z, 0x1D},
    {SDL_SCANCODE_1, 0x1E},
    {SDL_SCANCODE_2, 0x1F},
    {SDL_SCANCODE_3, 0x20},
    {SDL_SCANCODE_4, 0x21},
    {SDL_SCANCODE_5, 0x22},
    {SDL_SCANCODE_6, 0x23},
    {SDL_SCANCODE_7, 0x24},
    {SDL_SCANCODE_8, 0x25},
    {SDL_SCANCODE_9, 0x26},
    {SDL_SCANCODE_0, 0x27},
    {SDL_SCANCODE_RETURN, 0x28},
    {SDL_SCANCODE_ESCAPE, 0x29},
    {SDL_SCANCODE_BACKSPACE, 0x2A},
    {SDL_SCANCODE_TAB, 0x2B},
    {SDL_SCANCODE_SPACE, 0x2C},
    {SDL_SCANCODE_MINUS, 0x2D},
    {SDL_SCANCODE_EQUALS, 0x2E},
    {SDL_SCANCODE_LEFTBRACKET, 0x2F},
    {SDL_SCANCODE_RIGHTBRACKET, 0x30},
    {SDL_SCANCODE_BACKSLASH, 0x31},
    {SDL_SCANCODE_NONUSHASH, 0x32},
    {SDL_SCANCODE_SEMICOLON, 0x33},
    {SDL_SCANCODE_APOSTROPHE, 0x34},
    {SDL_SCANCODE_GRAVE, 0x35},
    {SDL_SCANCODE_COMMA, 0x36},
    {SDL_SCANCODE_PERIOD, 0x37},
    {SDL_SCANCODE_SLASH, 0x38},
    {SDL_SCANCODE_CAPSLOCK, 0x39},
    {SDL_SCANCODE_F1, 0x3A},
    {SDL_SCANCODE_F2, 0x3B},
    {SDL_SCANCODE_F3, 0x3C},
    {SDL_SCANCODE_F4, 0x3D},
    {SDL_SCANCODE_F5, 0x3E},
    {SDL_SCANCODE_F6, 0x3F},
    {SDL_SCANCODE_F7, 0x40},
    {SDL_SCANCODE_F8, 0x41},
    {SDL_SCANCODE_F9, 0x42},
    {SDL_SCANCODE_F10, 0x43},
    {SDL_SCANCODE_F11, 0x44},
    {SDL_SCANCODE_F12, 0x45},
    {SDL_SCANCODE_PRINTSCREEN, 0x46},
    {SDL_SCANCODE_SCROLLLOCK, 0x47},
    {SDL_SCANCODE_PAUSE, 0x48},
    {SDL_SCANCODE_INSERT, 0x49},
    {SDL_SCANCODE_HOME, 0x4A},
    {SDL_SCANCODE_PAGEUP, 0x4B},
    {SDL_SCANCODE_DELETE, 0x4C},
    {SDL_SCANCODE_END, 0x4D},
    {SDL_SCANCODE_PAGEDOWN, 0x4E},
    {SDL_SCANCODE_RIGHT, 0x4F},
    {SDL_SCANCODE_LEFT, 0x50},
    {SDL_SCANCODE_DOWN, 0x51},
    {SDL_SCANCODE_UP, 0x52},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x53},
    {SDL_SCANCODE_KP_DIVIDE, 0x54},
    {SDL_SCANCODE_KP_MULTIPLY, 0x55},
    {SDL_SCANCODE_KP_MINUS, 0x56},
    {SDL_SCANCODE_KP_PLUS, 0x57},
    {SDL_SCANCODE_KP_ENTER, 0x58},
    {SDL_SCANCODE_KP_1, 0x59},
    {SDL_SCANCODE_KP_2, 0x5A},
    {SDL_SCANCODE_KP_3, 0x5B},
    {SDL_SCANCODE_KP_4, 0x5C},
    {SDL_SCANCODE_KP_5, 0x5D},
    {SDL_SCANCODE_KP_6, 0x5E},
    {SDL_SCANCODE_KP_7, 0x5F},
    {SDL_SCANCODE_KP_8, 0x60},
    {SDL_SCANCODE_KP_9, 0x61},
    {SDL_SCANCODE_KP_0, 0x62},
    {SDL_SCANCODE_KP_PERIOD, 0x63},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x64},
    {SDL_SCANCODE_APPLICATION, 0x65},
    {SDL_SCANCODE_POWER, 0x66},
    {SDL_SCANCODE_KP_EQUALS, 0x67},
    {SDL_SCANCODE_F13, 0x68},
    {SDL_SCANCODE_F14, 0x69},
    {SDL_SCANCODE_F15, 0x6A},
    {SDL_SCANCODE_F16, 0x6B},
    {SDL_SCANCODE_F17, 0x6C},
    {SDL_SCANCODE_F18, 0x6D},
    {SDL_SCANCODE_F19, 0x6E},
    {SDL_SCANCODE_F20, 0x6F},
    {SDL_SCANCODE_F21, 0x70},
    {SDL_SCANCODE_F22, 0x71},
    {SDL_SCANCODE_F23, 0x72},
    {SDL_SCANCODE_F24, 0x73},
    {SDL_SCANCODE_EXECUTE, 0x74},
    {SDL_SCANCODE_HELP, 0x75},
    {SDL_SCANCODE_MENU, 0x76},
    {SDL_SCANCODE_SELECT, 0x77},
    {SDL_SCANCODE_STOP, 0x78},
    {SDL_SCANCODE_AGAIN, 0x79},
    {SDL_SCANCODE_UNDO, 0x7A},
    {SDL_SCANCODE_CUT, 0x7B},
    {SDL_SCANCODE_COPY, 0x7C},
    {SDL_SCANCODE_PASTE, 0x7D},
    {SDL_SCANCODE_FIND, 0x7E},
    {SDL_SCANCODE_MUTE, 0x7F},
    {SDL_SCANCODE_VOLUMEUP, 0x80},
    {SDL_SCANCODE_VOLUMEDOWN, 0x81},
    {SDL_SCANCODE_KP_COMMA, 0x85},
    {SDL_SCANCODE_KP_EQUALSAS400, 0x86},
    {SDL_SCANCODE_INTERNATIONAL1, 0x87},
    {SDL_SCANCODE_INTERNATIONAL2, 0x88},
    {SDL_SCANCODE_INTERNATIONAL3, 0x89},
    {SDL_SCANCODE_INTERNATIONAL4, 0x8A},
    {SDL_SCANCODE_INTERNATIONAL5, 0x8B},
    {SDL_SCANCODE_INTERNATIONAL6, 0x8C},
    {SDL_SCANCODE_INTERNATIONAL7, 0x8D},
    {SDL_SCANCODE_INTERNATIONAL8, 0x8E},
    {SDL_SCANCODE_INTERNATIONAL9, 0x8F},
    {SDL_SCANCODE_LANG1, 0x90},
    {SDL_SCANCODE_LANG2, 0x91},
    {SDL_SCANCODE_LANG3, 0x92},
    {SDL_SCANCODE_LANG4, 0x93},
    {SDL_SCANCODE_LANG5, 0x94},
    {SDL_SCANCODE_LANG6, 0x95},
    {SDL_SCANCODE_LANG7, 0x96},
    {SDL_SCANCODE_LANG8, 0x97},
    {SDL_SCANCODE_LANG9, 0x98},
    {SDL_SCANCODE_ALTERASE, 0x99},
    {SDL_SCANCODE_SYSREQ, 0x9A},
    {SDL_SCANCODE_CANCEL, 0x9B},
    {SDL_SCANCODE_CLEAR, 0x9C},
    {SDL_SCANCODE_PRIOR, 0x9D},
    {SDL_SCANCODE_RETURN2, 0x9E},
    {SDL_SCANCODE_SEPARATOR, 0x9F},
    {SDL_SCANCODE_OUT, 0xA0},
    {SDL_SCANCODE_OPER, 0xA1},
    {SDL_SCANCODE_CLEARAGAIN, 0xA2},
    {SDL_SCANCODE_CRSEL, 0xA3},
    {SDL_SCANCODE_EXSEL, 0xA4},
    {SDL_SCANCODE_KP_00, 0xB0},
    {SDL_SCANCODE_KP_000, 0xB1},
    {SDL_SCANCODE_THOUSANDSSEPARATOR, 0xB2},
    {SDL_SCANCODE_DECIMALSEPARATOR, 0xB3},
    {SDL_SCANCODE_CURRENCYUNIT, 0xB4},
    {SDL_SCANCODE_CURRENCYSUBUNIT, 0xB5},
    {SDL_SCANCODE_KP_LEFTPAREN, 0xB6},
    {SDL_SCANCODE_KP_RIGHTPAREN, 0xB7},
    {SDL_SCANCODE_KP_LEFTBRACE, 0xB8},
    {SDL_SCANCODE_KP_RIGHTBRACE, 0xB9},
    {SDL_SCANCODE_KP_TAB, 0xBA},
    {SDL_SCANCODE_KP_BACKSPACE, 0xBB},
    {SDL_SCANCODE_KP_A, 0xBC},
    {SDL_SCANCODE_KP_B, 0xBD},
    {SDL_SCANCODE_KP_C, 0xBE},
    {SDL_SCANCODE_KP_D, 0xBF},
    {SDL_SCANCODE_KP_E, 0xC0},
    {SDL_SCANCODE_KP_F, 0xC1},
    {SDL_SCANCODE_KP_XOR, 0xC2},
    {SDL_SCANCODE_KP_POWER, 0xC3},
    {SDL_SCANCODE_KP_PERCENT, 0xC4},
    {SDL_SCANCODE_KP_LESS, 0xC5},
    {SDL_SCANCODE_KP_GREATER, 0xC6},
    {SDL_SCANCODE_KP_AMPERSAND, 0xC7},
    {SDL_SCANCODE_KP_DBLAMPERSAND, 0xC8},
    {SDL_SCANCODE_KP_VERTICALBAR, 0xC9},
    {SDL_SCANCODE_KP_DBLVERTICALBAR, 0xCA},
    {SDL_SCANCODE_KP_COLON, 0xCB},
    {SDL_SCANCODE_KP_HASH, 0xCC},
    {SDL_SCANCODE_KP_SPACE, 0xCD},
    {SDL_SCANCODE_KP_AT, 0xCE},
    {SDL_SCANCODE_KP_EXCLAM, 0xCF},
    {SDL_SCANCODE_KP_MEMSTORE, 0xD0},
    {SDL_SCANCODE_KP_MEMRECALL, 0xD1},
    {SDL_SCANCODE_KP_MEMCLEAR, 0xD2},
    {SDL_SCANCODE_KP_MEMADD, 0xD3},
    {SDL_SCANCODE_KP_MEMSUBTRACT, 0xD4},
    {SDL_SCANCODE_KP_MEMMULTIPLY, 0xD5},
    {SDL_SCANCODE_KP_MEMDIVIDE, 0xD6},
    {SDL_SCANCODE_KP_PLUSMINUS, 0xD7},
    {SDL_SCANCODE_KP_CLEAR, 0xD8},
    {SDL_SCANCODE_KP_CLEARENTRY, 0xD9},
    {SDL_SCANCODE_KP_BINARY, 0xDA},
    {SDL_SCANCODE_KP_OCTAL, 0xDB},
    {SDL_SCANCODE_KP_DECIMAL, 0xDC},
    {SDL_SCANCODE_KP_HEXADECIMAL, 0xDD},
    {SDL_SCANCODE_LCTRL, 0xE0},
    {SDL_SCANCODE_LSHIFT, 0xE1},
    {SDL_SCANCODE_LALT, 0xE2},
    {SDL_SCANCODE_LGUI, 0xE3},
    {SDL_SCANCODE_RCTRL, 0xE4},
    {SDL_SCANCODE_RSHIFT, 0xE5},
    {SDL_SCANCODE_RALT, 0xE6},
    {SDL_SCANCODE_RGUI, 0xE7},
};

constexpr std::array<uint16_t, SDL_NUM_SCANCODES> usageTable() {
  std::array<uint16_t, SDL_NUM_SCANCODES> table{};
  for (const ScancodeUsage& entry : kScancodeUsages) table[size_t(entry.scancode)] = entry.usage;
  return table;
}

constexpr std::array<uint16_t, SDL_NUM_SCANCODES> kUsages = usageTable();

// The usages the HID tables name "Keypad ...".
constexpr bool isKeypadUsage(uint16_t usage) {
  return (usage >= 0x53 && usage <= 0x63) || usage == 0x67 || usage == 0x85 || usage == 0x86 || usage == 0xB0 ||
         usage == 0xB1 || (usage >= 0xB6 && usage <= 0xDD);
}

}  // namespace

uint16_t uiSDLUsageForScancode(int32_t scancode) {
  return scancode >= 0 && scancode < SDL_NUM_SCANCODES ? kUsages[size_t(scancode)] : 0;
}

uint32_t uiSDLModifierFlags(uint16_t sdlModifiers) {
  uint32_t flags = 0;
  if (sdlModifiers & KMOD_CAPS) flags |= kUIKeyModifierAlphaShift;
  if (sdlModifiers & KMOD_SHIFT) flags |= kUIKeyModifierShift;
  if (sdlModifiers & KMOD_CTRL) flags |= kUIKeyModifierControl;
  if (sdlModifiers & KMOD_ALT) flags |= kUIKeyModifierAlternate;
  if (sdlModifiers & KMOD_GUI) flags |= kUIKeyModifierCommand;
  return flags;
}

ZSmartPtr<UIPhysicalKeyEvent> uiSDLKeyEvent(const SDL_KeyboardEvent& key) {
  if (key.repeat != 0 || (key.type != SDL_KEYDOWN && key.type != SDL_KEYUP)) return nullptr;
  const uint16_t usage = uiSDLUsageForScancode(key.keysym.scancode);
  if (usage == 0) return nullptr;
  ZSmartPtr<UIPhysicalKeyEvent> event = zNew<UIPhysicalKeyEvent>();
  event->isKeyDown = key.type == SDL_KEYDOWN;
  event->keyCode = usage;
  event->modifierFlags = uiSDLModifierFlags(key.keysym.mod) | (isKeypadUsage(usage) ? kUIKeyModifierNumericPad : 0);
  event->hasSystemEvent = true;
  return event;
}
