#include "app/discovery/MCYNetScannerOwner.h"

#include "app/discovery/ZNetIfaceList.h"
#include "foundation/ZStringUTF8.h"

ZSmartPtr<ZDictionary> MCYNetScannerOwner::interfaceNamed(const ZString* name) {
  const ZSmartPtr<ZNetIfaceList> list = ZNetIfaceList::create();
  const ZSmartPtr<ZMutableArray> interfaces = list ? list->interfaces(false) : nullptr;
  for (uint64_t index = 0; name && interfaces && index < interfaces->count(); ++index) {
    const ZSmartPtr<ZDictionary> record = interfaces->objectAtIndexAs<ZDictionary>(index);
    const ZSmartPtr<ZString> own = record ? record->stringForKey(zString("name").get()) : nullptr;
    if (own && own->isEqual(name)) return record;
  }
  return nullptr;
}

uint64_t MCYNetScannerOwner::storedServerCount() {
  const ZSmartPtr<ZMutableArray> all = serversInGroup(zString(kAllServersGroupUID).get());
  return all ? all->count() : 0;
}
