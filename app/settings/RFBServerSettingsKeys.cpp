// The keys every computer record has whatever its protocol: the inline SSH
// tunnel, how the computer is reached, its addresses, the viewer's cursor
// choices, the clipboard capabilities of a session, the keyboard and the
// host OS.

#include <mutex>

#include "app/settings/RFBServerSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kAddress[] = "address";
constexpr char kMacAddress[] = "macAddress";
constexpr char kTunnelUID[] = "ssh.tunnelUID";
constexpr char kTunnelPassword[] = "ssh.tunnelPassword";
constexpr char kTunnelPassphrase[] = "ssh.tunnelPublicKeyPassphrase";

}  // namespace

bool RFBServerSettings::hideLocalCursor() const { return false; }

bool RFBServerSettings::alwaysShowCursor() const { return false; }

bool RFBServerSettings::isClipboardAutoSyncAvailable() const { return false; }

bool RFBServerSettings::clipboardCanUserRequest() const { return false; }

bool RFBServerSettings::clipboardCanUserSend() const { return false; }

bool RFBServerSettings::clipboardCanSendPromises() const { return false; }

void RFBServerSettings::setUseTunnel(bool useTunnel) {}

void RFBServerSettings::setHideLocalCursor(bool hide) {}

void RFBServerSettings::setAlwaysShowCursor(bool show) {}

void RFBServerSettings::setClipboardAutoSyncAvailable(bool available) {}

void RFBServerSettings::setClipboardAutoSyncEnabled(bool enabled) {}

void RFBServerSettings::setClipboardCanUserRequest(bool canRequest) {}

void RFBServerSettings::setClipboardCanUserSend(bool canSend) {}

void RFBServerSettings::setClipboardCanSendPromises(bool canSendPromises) {}

ZSmartPtr<ZString> RFBServerSettings::address() const { return dictionaryObjectAs<ZString>(zString(kAddress).get()); }

ZSmartPtr<ZString> RFBServerSettings::droidKeyboardType() const { return nullptr; }

ZSmartPtr<ZString> RFBServerSettings::serverKeyboardLayout() const { return nullptr; }

ZSmartPtr<ZString> RFBServerSettings::cloudConnectToken() const { return nullptr; }

ZSmartPtr<ZData> RFBServerSettings::macAddress() const { return nullptr; }

ZSmartPtr<ZDictionary> RFBServerSettings::appSpecificSettings() const { return nullptr; }

void RFBServerSettings::setTunnelPort(ZNumber* port) {}

void RFBServerSettings::setTunnelUsername(const ZString* username) {}

void RFBServerSettings::setTunnelAuthType(const ZString* authType) {}

void RFBServerSettings::setMacAddress(ZData* macAddress) {}

void RFBServerSettings::setDroidKeyboardType(const ZString* keyboardType) {}

void RFBServerSettings::setAppSpecificSettings(ZDictionary* settings) {}

void RFBServerSettings::setServerKeyboardLayout(const ZString* layout) {}

void RFBServerSettings::setTunnelPassword(const ZString* password) {
  std::lock_guard lock(recordMutex());
  markSecretsChanged();
  setDictionaryObject(const_cast<ZString*>(password), zString(kTunnelPassword).get());
}

void RFBServerSettings::setTunnelPublicKeyPassphrase(const ZString* passphrase) {
  std::lock_guard lock(recordMutex());
  markSecretsChanged();
  setDictionaryObject(const_cast<ZString*>(passphrase), zString(kTunnelPassphrase).get());
}

ZSmartPtr<ZString> RFBServerSettings::agentKind() { return stringForKey(zString(kAgentKindKey).get()); }

ZSmartPtr<ZString> RFBServerSettings::sshTunnelUID() { return stringForKey(zString(kTunnelUID).get()); }

bool RFBServerSettings::isClipboardAutoSyncEnabled() { return false; }

bool RFBServerSettings::isCloudAgent() {
  ZSmartPtr<ZString> kind = agentKind();
  return kind && kind->compareWithCString(kAgentCloud, kZStringEncodingUTF8) == 0;
}

void RFBServerSettings::setAgentKind(const ZString* agentKind) {
  setObjectForKey(const_cast<ZString*>(agentKind), zString(kAgentKindKey).get());
}

void RFBServerSettings::setCloudConnectToken(const ZString* token) {}

void RFBServerSettings::setAddress(const ZString* address) {
  const bool namesStoredTunnel = sshTunnelUID() != nullptr;
  std::lock_guard lock(recordMutex());
  ZSmartPtr<ZString> key = zString(kAddress);
  // The hardware address belongs to the computer at the old address.
  ZSmartPtr<ZString> previous = dictionaryObjectAs<ZString>(key.get());
  if (!namesStoredTunnel && previous && !ZObject::isEqualObjects(previous.get(), address)) {
    setDictionaryObject(nullptr, zString(kMacAddress).get());
  }
  setDictionaryObject(const_cast<ZString*>(address), key.get());
}

void RFBServerSettings::setTunnelHost(const ZString* host) {}

ZSmartPtr<ZString> RFBServerSettings::hostOS() const { return nullptr; }

ZSmartPtr<ZString> RFBServerSettings::agentAddressText() { return nullptr; }

bool RFBServerSettings::hasICloudAddress() { return false; }

ZSmartPtr<ZString> RFBServerSettings::iCloudHostName() { return nullptr; }

ZSmartPtr<ZNumber> RFBServerSettings::boolFromLegacyValue(ZObject* value) { return ZNumber::falseNumber(); }
