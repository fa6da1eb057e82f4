// A link opened on the device, as the link handler passes it on: the URL's
// text parsed and turned into a one-off record, and the same parameters
// applied to a stored computer. Besides running clean under the sanitizers:
// a link gives a record or an error, never both or neither; a failed link
// asks for no connect option; no link turns certificate checking off; and a
// link applied to a stored computer changes neither where it connects, nor
// its tunnel or gateway, nor its secrets.
//
// Input: the URL's text as UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/settings/RFBServerSettings.h"
#include "foundation/ZError.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"

namespace {

ZSmartPtr<RFBServerSettings> storedComputer(const char* connectionType) {
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithType(
      zString(connectionType).get(), zString("Office").get(), zString("office.example.test").get(), nullptr);
  record->setObjectForKey(zString("vault.example.test").get(), zString("rdp.tsgHost").get());
  return record;
}

// The keys a stored computer's link must leave as they were.
constexpr const char* kGuardedKeys[] = {
    "address",
    "port",
    "rdp.port",
    "cyp.port",
    "ssh.useTunnel",
    "ssh.tunnelHost",
    "ssh.tunnelUsername",
    "rdp.tsgEnabled",
    "rdp.tsgHost",
    "rdp.tsgUseSameCredentials",
    "rdp.ignoreCert",
    "rdp.redirectPrinters",
    "rdp.redirectFilesMode",
    "rdp.remoteAppMode",
    "securityType",
    "cyp.authType",
    "kiosk.masterPassword",
};

bool sameValue(const ZObject* a, const ZObject* b) { return a == b || (a && b && a->isEqual(b)); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZSmartPtr<ZString> text = ZString::createWithBytes(data, size, kZStringEncodingUTF8);
  ZSmartPtr<ZURL> url = text ? ZURL::createWithString(text.get()) : nullptr;
  if (!url) return 0;

  ZSmartPtr<ZError> error;
  uint32_t options = 0xFFFFFFFF;
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithURL(url.get(), &error, &options, nullptr);
  if (!record == !error) abort();
  if (!record && options != 0) abort();
  if (record) {
    if (record->boolForKey(zString("rdp.ignoreCert").get())) abort();
    record->description();
  }

  ZSmartPtr<ZMutableDictionary> parameters = RFBServerSettings::dictionaryFromURL(url.get());
  for (const char* type : {RFBServerSettings::kConnectionTypeVNC, RFBServerSettings::kConnectionTypeRDP,
                           RFBServerSettings::kConnectionTypeCYP}) {
    ZSmartPtr<RFBServerSettings> stored = storedComputer(type);
    ZSmartPtr<RFBServerSettings> copy = stored->copyForStoredLink(parameters.get());
    if (!copy || copy->secretsChanged()) abort();
    for (const char* name : kGuardedKeys) {
      ZSmartPtr<ZString> key = zString(name);
      if (!sameValue(stored->objectForKey(key.get()).get(), copy->objectForKey(key.get()).get())) abort();
    }
  }
  return 0;
}
