#pragma once
// What a session that asks for everything announces, for the tests and the
// fuzz targets that play such a session.

#include "app/wire/RFBWireNames.h"
#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"

namespace vnc_test {

// Every encoding and pseudo-encoding a session may announce, in the order of
// the encoding table (setEncodings adds the Apple display and user ones when
// asked for the Apple extensions).
inline ZSmartPtr<ZMutableArray> everyEncoding() {
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (const RFBEncodingEntry& entry : kRFBEncodings) {
    if (entry.painter != RFBPainter::kNone) list->addObject(ZNumber::numberWithInt(entry.number).get());
  }
  for (int32_t pseudo :
       {RFBPseudoEncoding::kDesktopSize, RFBPseudoEncoding::kLastRect, RFBPseudoEncoding::kPointerPosition,
        RFBPseudoEncoding::kRichCursor, RFBPseudoEncoding::kApplePointerPosition, RFBPseudoEncoding::kAppleCursor,
        RFBPseudoEncoding::kExtendedClipboard})
    list->addObject(ZNumber::numberWithInt(pseudo).get());
  return list;
}

}  // namespace vnc_test
