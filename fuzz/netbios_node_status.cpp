// The NetBIOS node-status reply parser on arbitrary datagrams: it never
// reads outside them, stops within them, and every part it gives is whole.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/discovery/ZNetScannerNetBIOS.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ZNetBIOSNodeStatus reply = ZNetScannerNetBIOS::parseNodeStatusReply(data, size);
  if (reply.stop > size) std::abort();
  if (reply.names) {
    if (!reply.nameCount || reply.names->size() != *reply.nameCount) std::abort();
    for (const ZNetBIOSNodeStatus::Name& name : *reply.names) {
      if (name.name.size() != 15) std::abort();
    }
  }
  if (reply.unitID && (reply.unitID->size() != 6 || !reply.names)) std::abort();
  if (reply.header && !reply.transactionID) std::abort();
  return 0;
}
