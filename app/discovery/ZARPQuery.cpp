#include "app/discovery/ZARPQuery.h"

#include "foundation/ZClassFactory.h"

ZSmartPtr<ZARPQuery> ZARPQuery::create() { return ZClassFactory::shared()->createInstanceOf<ZARPQuery>(); }

ZSmartPtr<ZData> ZARPQuery::hardwareAddressOf(const ZSocketAddress* peer) {
  ZSmartPtr<ZARPQuery> query = create();
  ZSmartPtr<ZData> hardwareAddress;
  if (!query || query->lookupMacAddress(peer, &hardwareAddress) != 0) return nullptr;
  return hardwareAddress;
}
