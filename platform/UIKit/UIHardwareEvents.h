#pragma once
// The events a hardware keyboard and a scroll wheel deliver, as the host
// makes them from the desktop's input: a key with its HID usage code, its
// modifier flags and the characters it types (with the modifiers, without
// them, with Shift only), and a wheel movement with its accelerated and
// non-accelerated deltas. Both classes register by name, so the
// application finds them through the class registry.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "foundation/ZString.h"
#include "platform/UIKit/UIObject.h"

// The bits of a key event's modifier flags; the viewer reads bit 16 as the
// caps-lock state.
inline constexpr uint32_t kUIKeyModifierAlphaShift = 1u << 16;
inline constexpr uint32_t kUIKeyModifierShift = 1u << 17;
inline constexpr uint32_t kUIKeyModifierControl = 1u << 18;
inline constexpr uint32_t kUIKeyModifierAlternate = 1u << 19;
inline constexpr uint32_t kUIKeyModifierCommand = 1u << 20;
// The key lies on the numeric keypad.
inline constexpr uint32_t kUIKeyModifierNumericPad = 1u << 21;

class UIPhysicalKeyEvent : public UIObject {
 public:
  static constexpr char kClassName[] = "UIPhysicalKeyEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIPhysicalKeyEvent, UIObject>(this, name); }

  bool isKeyDown = false;
  uint32_t keyCode = 0;
  uint32_t modifierFlags = 0;
  ZSmartPtr<ZString> charactersWithModifiers;
  ZSmartPtr<ZString> charactersWithoutModifiers;
  ZSmartPtr<ZString> charactersWithShift;
  // Whether the host made it from a real key (events it makes up itself
  // stay with the toolkit).
  bool hasSystemEvent = false;
};

class UIScrollWheelEvent : public UIObject {
 public:
  static constexpr char kClassName[] = "UIScrollWheelEvent";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<UIScrollWheelEvent, UIObject>(this, name); }

  ZPoint acceleratedDelta{0, 0};
  ZPoint nonAcceleratedDelta{0, 0};
};
