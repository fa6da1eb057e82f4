#pragma once
// The screen's safe-area insets: the edges that a rounded corner, a sensor
// housing or the home indicator cover, in points. They are the device's, so
// every full-screen view has them; the host (or a test) sets them as the
// device turns. They are the host settings' own (UIHostSettings.h), read and
// changed here alone. Any thread may read them.

#include "platform/UIKit/UIDrawsContent.h"

namespace uisafearea {
// Zero until set.
UIEdgeInsets insets();
void setInsets(const UIEdgeInsets& insets);
// A device with a home indicator has a bottom inset.
inline bool hasBottomInset() { return insets().bottom > 0; }
}  // namespace uisafearea
