// The input operations of the VNC session. Until they are built, every one
// refuses (-1) and the keyboard counts as a PC keyboard.

#include "app/vnc/RFBConnection.h"
#include "foundation/ZResultCodes.h"

bool RFBConnection::usesPCKeyboard() { return true; }

int32_t RFBConnection::sendKeyEvent(uint32_t, bool, int32_t, int32_t) { return kZResultFail; }

int32_t RFBConnection::sendPointerEvent(uint32_t, int64_t, int64_t, bool) { return kZResultFail; }

int32_t RFBConnection::sendScroll(int64_t, int64_t, int32_t, float, float) { return kZResultFail; }

int32_t RFBConnection::sendText(ZString*, ZString*) { return kZResultFail; }

int32_t RFBConnection::typeKeysym(uint32_t, ZString*, bool, bool) { return kZResultFail; }
