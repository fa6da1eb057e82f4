#pragma once
// What a session announces before the server's messages start: every
// encoding the engine paints and every pseudo-encoding it reads, so that
// the engine takes what the fuzzer's server sends instead of refusing it
// as unannounced (a target that wants the refusals leaves this out).

#include "app/vnc/RFBClient.h"
#include "app/wire/RFBWireNames.h"
#include "foundation/ZArray.h"
#include "foundation/ZNumber.h"

namespace fuzz_rfb {

inline int32_t announceEverything(RFBClient* client, bool appleExtensions) {
  ZSmartPtr<ZMutableArray> list = ZMutableArray::create();
  for (const RFBEncodingEntry& entry : kRFBEncodings) {
    if (entry.painter != RFBPainter::kNone) list->addObject(ZNumber::numberWithInt(entry.number).get());
  }
  for (const int32_t pseudo :
       {RFBPseudoEncoding::kDesktopSize, RFBPseudoEncoding::kLastRect, RFBPseudoEncoding::kPointerPosition,
        RFBPseudoEncoding::kRichCursor, RFBPseudoEncoding::kApplePointerPosition,
        RFBPseudoEncoding::kAppleDisplayInformation, RFBPseudoEncoding::kAppleUserNameAndIcon,
        RFBPseudoEncoding::kAppleEncryptionKey, RFBPseudoEncoding::kAppleCursor,
        RFBPseudoEncoding::kAppleDisplayConfiguration, RFBPseudoEncoding::kExtendedClipboard})
    list->addObject(ZNumber::numberWithInt(pseudo).get());
  return client->setEncodings(list.get(), appleExtensions);
}

}  // namespace fuzz_rfb
