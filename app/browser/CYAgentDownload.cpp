#include "app/browser/CYAgentDownload.h"

#include "foundation/ZStringUTF8.h"

ZSmartPtr<ZString> CYAgentDownload::address(ZUserDefaults* defaults) {
  if (defaults) {
    ZSmartPtr<ZString> stored = zCast<ZString>(defaults->objectForKey(zString(kAddressKey).get()));
    if (stored && stored->length() > 0) return stored;
  }
  return zString(kDefaultAddress);
}
