#pragma once
// Translations between the key code spaces of the viewer and the protocols.
// Keys travel through the system as X11 keysyms (the RFB key-event codes); a
// hardware keyboard reports USB HID usages, an Apple Screen Sharing server
// wants macOS virtual key codes and an RDP server Windows virtual keys.
//
// Each function returns 0 and writes the translation, or returns -1 and
// leaves the output as it was when the key has none. The tables are constant,
// so any thread may call them.

#include <cstdint>

int keysymToMacKeyCode(uint16_t keysym, uint16_t& keyCode);
int keysymToWindowsVirtualKey(uint16_t keysym, uint16_t& virtualKey);
int hidUsageToKeysym(uint16_t usage, uint16_t& keysym);
