#pragma once
// A hardware key as the toolkit sees it, from SDL's key events: the key's
// USB HID keyboard-page usage (SDL numbers its scancodes after that page, but
// the table says each one outright, so a renumbering cannot slip through),
// and the modifier flags of a hardware key event (UIHardwareEvents.h).

#include <SDL.h>

#include <cstdint>

#include "platform/UIKit/UIHardwareEvents.h"

// The usage of the key, or 0 for a key outside the keyboard page (the media
// and application keys) and for a number that is no scancode.
uint16_t uiSDLUsageForScancode(int32_t scancode);

// SDL's modifier state as flags: Caps Lock's state, either Shift, Control,
// Alt, and the GUI key as Command. Num Lock and AltGr's mode have no flag.
uint32_t uiSDLModifierFlags(uint16_t sdlModifiers);

// The toolkit's event for a key going down or up: its usage, its modifier
// flags (with the keypad's for a key on the keypad), from a real key. Its
// characters stay null: SDL delivers what a key types apart, as text input.
// Null for a key without a usage, and for SDL's own repeats of a held key,
// since the viewer repeats held keys itself.
ZSmartPtr<UIPhysicalKeyEvent> uiSDLKeyEvent(const SDL_KeyboardEvent& key);
