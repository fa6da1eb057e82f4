#pragma once
// What the viewer on screen takes from a hardware keyboard and a scroll
// wheel, and the one process-wide reference to that viewer: the viewer sets
// it to itself when it comes on screen and clears it when it leaves; the
// application object hands it the keys and wheel movements of the hardware
// events. Main thread only; nothing is locked.

#include <cstdint>

#include "foundation/ZGeometry.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"

class MCYPhysicalKeyboardDelegate : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYPhysicalKeyboardDelegate";
  using InterfaceParent = MObject;

  // A key going down or up: its HID usage code, modifier flags and the
  // characters it types with its modifiers, without them and with Shift
  // only. Whether the viewer consumed it; a key it leaves goes to the
  // toolkit.
  virtual bool didReceivePhysicalKeyboardEvent(bool keyDown, uint32_t keyCode, uint32_t flags,
                                               const ZString* charsWithModifiers, const ZString* charsWithoutModifiers,
                                               const ZString* charsWithShift) = 0;
  // A wheel movement, accelerated and not (dx, dy); the toolkit gets the
  // event too.
  virtual void didReceiveScrollEvent(ZPoint acceleratedDelta, ZPoint nonAcceleratedDelta) = 0;
};

// The viewer on screen, held strongly while it is there.
class CYCurrentViewer {
 public:
  static ZSmartPtr<MCYPhysicalKeyboardDelegate> current() { return slot(); }
  static void set(MCYPhysicalKeyboardDelegate* viewer) { slot() = ZSmartPtr<MCYPhysicalKeyboardDelegate>(viewer); }
  // Only when it still holds that viewer: with two windows, or one viewer
  // taking another's place, the one that leaves last must not take the
  // keys from the one that came on screen after it.
  static void clear(MCYPhysicalKeyboardDelegate* viewer) {
    if (slot().get() == viewer) slot() = nullptr;
  }

 private:
  // Never destroyed, so no viewer is released while the process ends.
  static ZSmartPtr<MCYPhysicalKeyboardDelegate>& slot() {
    static auto* const viewer = new ZSmartPtr<MCYPhysicalKeyboardDelegate>;
    return *viewer;
  }
};
