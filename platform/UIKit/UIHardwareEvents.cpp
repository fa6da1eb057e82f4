#include "platform/UIKit/UIHardwareEvents.h"

#include "foundation/ZClassFactory.h"

namespace {

ZClassRegistration<UIPhysicalKeyEvent> s_keyRegistration;
ZClassRegistration<UIScrollWheelEvent> s_scrollRegistration;

}  // namespace
