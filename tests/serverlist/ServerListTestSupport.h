#pragma once
// Records and files the server-list tests share.

#include <string>
#include <vector>

#include "app/serverlist/CYServerList.h"
#include "app/settings/CYCommonCredential.h"
#include "app/settings/RDGServerSettings.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZData.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZStringUTF8.h"
#include "cloudkeychain/ZKeychainCloud.h"

namespace serverlist_test {

inline ZSmartPtr<ZString> str(const std::string& text) { return zString(text); }
inline std::string text(const ZString* string) { return string ? zUTF8(string) : std::string("(null)"); }

inline void set(CYSettingsModel* record, const char* key, ZObject* value) {
  record->setObjectForKey(value, zString(key).get());
}
inline void setText(CYSettingsModel* record, const char* key, const std::string& value) {
  set(record, key, zString(value).get());
}
inline void setFlag(CYSettingsModel* record, const char* key, bool flag) {
  set(record, key, ZNumber::numberWithBool(flag).get());
}

// A stored computer of the type, on the list's keychain.
inline ZSmartPtr<RFBServerSettings> computer(CYServerList* list, const char* type, const std::string& uid,
                                             const std::string& name, const std::string& address) {
  ZSmartPtr<RFBServerSettings> record = RFBServerSettings::createWithType(
      zString(type).get(), zString(name).get(), zString(address).get(), list ? list->cloudKeychain().get() : nullptr);
  record->setServerUid(zString(uid).get());
  return record;
}

inline ZSmartPtr<RFBServerSettings> vnc(CYServerList* list, const std::string& uid, const std::string& name = "Mac",
                                        const std::string& address = "mac.local") {
  return computer(list, RFBServerSettings::kConnectionTypeVNC, uid, name, address);
}

// A VNC computer with a password, kept as the protocols keep credentials by
// default.
inline ZSmartPtr<RFBServerSettings> vncWithPassword(CYServerList* list, const std::string& uid,
                                                    const std::string& password) {
  ZSmartPtr<RFBServerSettings> record = vnc(list, uid);
  set(record.get(), "securityType", ZNumber::numberWithInt(2).get());
  setText(record.get(), "vncPassword", password);
  return record;
}

inline ZSmartPtr<RFBServerSettings> rdpWithPassword(CYServerList* list, const std::string& uid,
                                                    const std::string& password) {
  ZSmartPtr<RFBServerSettings> record =
      computer(list, RFBServerSettings::kConnectionTypeRDP, uid, "Windows", "win.example");
  setText(record.get(), "rdp.username", "alice");
  setText(record.get(), "rdp.password", password);
  return record;
}

inline ZSmartPtr<RFBServerSettings> velaWithPassword(CYServerList* list, const std::string& uid,
                                                     const std::string& password) {
  ZSmartPtr<RFBServerSettings> record =
      computer(list, RFBServerSettings::kConnectionTypeCYP, uid, "Studio", "studio.example");
  set(record.get(), "cyp.authType", ZNumber::numberWithInt(6).get());
  setText(record.get(), "cyp.username", "bob");
  setText(record.get(), "cyp.password", password);
  return record;
}

inline ZSmartPtr<ZData> data(const std::string& bytes) { return ZData::createWithBytes(bytes.data(), bytes.size()); }

inline std::string plistBytes(const ZObject* object) {
  ZSmartPtr<ZData> encoded = ZPropertyListWriter::dataWithObject(object);
  return encoded ? std::string(reinterpret_cast<const char*>(encoded->bytes()), encoded->length()) : std::string();
}

// The uids of the list's computers, in order.
inline std::vector<std::string> serverUIDs(CYServerList* list) {
  std::vector<std::string> uids;
  ZSmartPtr<ZMutableArray> servers = list->servers();
  for (uint64_t index = 0; index < servers->count(); ++index) {
    uids.push_back(text(servers->objectAtIndexAs<CYCommonSettings>(index)->serverUid().get()));
  }
  return uids;
}

}  // namespace serverlist_test
