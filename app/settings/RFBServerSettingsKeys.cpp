// The keys every computer record has whatever its protocol: the inline SSH
// tunnel, how the computer is reached, its addresses, the viewer's cursor
// choices, the clipboard capabilities of a session, the keyboard and the
// host OS.

#include <mutex>
#include <string>

#include "app/settings/CYPrivateKeyFile.h"
#include "app/settings/CYRecordDomains.h"
#include "app/settings/CYSharedKeys.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZStringUTF8.h"

namespace {

constexpr char kAddress[] = "address";
constexpr char kMacAddress[] = "macAddress";
constexpr char kTunnelUID[] = "ssh.tunnelUID";
constexpr char kTunnelHost[] = "ssh.tunnelHost";
constexpr char kTunnelPassword[] = "ssh.tunnelPassword";
constexpr char kTunnelPassphrase[] = "ssh.tunnelPublicKeyPassphrase";
constexpr char kHostOS[] = "hostOS";
constexpr char kDroidKeyboardType[] = "droid.keyboardType";
constexpr char kServerKeyboardLayout[] = "serverKeyboardLayout";
constexpr char kCloudConnectToken[] = "cloudConnectToken";
constexpr char kAppSpecificSettings[] = "generic.appSpecificSettings";
constexpr char kClipboardAutoSyncEnabled[] = "clipboard.isAutoSyncEnabled";

}  // namespace

// --- Flags read and written in the dictionary itself

bool RFBServerSettings::hideLocalCursor() const { return dictionaryFlag("hideLocalCursor"); }

bool RFBServerSettings::alwaysShowCursor() const { return dictionaryFlag("alwaysShowCursor"); }

bool RFBServerSettings::isClipboardAutoSyncAvailable() const { return dictionaryFlag("clipboard.isAutoSyncAvailable"); }

bool RFBServerSettings::clipboardCanUserRequest() const { return dictionaryFlag("clipboard.canUserRequest"); }

bool RFBServerSettings::clipboardCanUserSend() const { return dictionaryFlag("clipboard.canUserSend"); }

bool RFBServerSettings::clipboardCanSendPromises() const { return dictionaryFlag("clipboard.canSendPromises"); }

void RFBServerSettings::setUseTunnel(bool useTunnel) { setDictionaryFlag("ssh.useTunnel", useTunnel); }

void RFBServerSettings::setHideLocalCursor(bool hide) { setDictionaryFlag("hideLocalCursor", hide); }

void RFBServerSettings::setAlwaysShowCursor(bool show) { setDictionaryFlag("alwaysShowCursor", show); }

void RFBServerSettings::setClipboardAutoSyncAvailable(bool available) {
  setDictionaryFlag("clipboard.isAutoSyncAvailable", available);
}

void RFBServerSettings::setClipboardAutoSyncEnabled(bool enabled) {
  setDictionaryFlag(kClipboardAutoSyncEnabled, enabled);
}

void RFBServerSettings::setClipboardCanUserRequest(bool canRequest) {
  setDictionaryFlag("clipboard.canUserRequest", canRequest);
}

void RFBServerSettings::setClipboardCanUserSend(bool canSend) { setDictionaryFlag("clipboard.canUserSend", canSend); }

void RFBServerSettings::setClipboardCanSendPromises(bool canSendPromises) {
  setDictionaryFlag("clipboard.canSendPromises", canSendPromises);
}

// --- Values read and written in the dictionary itself

ZSmartPtr<ZString> RFBServerSettings::address() const { return dictionaryObjectAs<ZString>(cySharedKey<kAddress>()); }

ZSmartPtr<ZString> RFBServerSettings::droidKeyboardType() const {
  return dictionaryObjectAs<ZString>(cySharedKey<kDroidKeyboardType>());
}

ZSmartPtr<ZString> RFBServerSettings::serverKeyboardLayout() const {
  return dictionaryObjectAs<ZString>(cySharedKey<kServerKeyboardLayout>());
}

ZSmartPtr<ZString> RFBServerSettings::cloudConnectToken() const {
  return dictionaryObjectAs<ZString>(cySharedKey<kCloudConnectToken>());
}

ZSmartPtr<ZData> RFBServerSettings::macAddress() const { return dictionaryObjectAs<ZData>(cySharedKey<kMacAddress>()); }

ZSmartPtr<ZDictionary> RFBServerSettings::appSpecificSettings() const {
  return dictionaryObjectAs<ZDictionary>(cySharedKey<kAppSpecificSettings>());
}

void RFBServerSettings::setTunnelPort(ZNumber* port) { setDictionaryObject(port, zString("ssh.tunnelPort").get()); }

void RFBServerSettings::setTunnelUsername(const ZString* username) {
  setDictionaryObject(const_cast<ZString*>(username), zString("ssh.tunnelUsername").get());
}

void RFBServerSettings::setTunnelAuthType(const ZString* authType) {
  setDictionaryObject(const_cast<ZString*>(authType), zString("ssh.tunnelAuthType").get());
}

void RFBServerSettings::setMacAddress(ZData* macAddress) {
  setDictionaryObject(macAddress, cySharedKey<kMacAddress>());
}

void RFBServerSettings::setDroidKeyboardType(const ZString* keyboardType) {
  setDictionaryObject(const_cast<ZString*>(keyboardType), cySharedKey<kDroidKeyboardType>());
}

void RFBServerSettings::setAppSpecificSettings(ZDictionary* settings) {
  setDictionaryObject(settings, cySharedKey<kAppSpecificSettings>());
}

void RFBServerSettings::setServerKeyboardLayout(const ZString* layout) {
  setDictionaryObject(const_cast<ZString*>(layout), cySharedKey<kServerKeyboardLayout>());
}

void RFBServerSettings::setTunnelPassword(const ZString* password) {
  std::lock_guard lock(recordMutex());
  markSecretsChanged();
  setDictionaryObject(const_cast<ZString*>(password), cySharedKey<kTunnelPassword>());
}

void RFBServerSettings::setTunnelPublicKeyPassphrase(const ZString* passphrase) {
  std::lock_guard lock(recordMutex());
  markSecretsChanged();
  setDictionaryObject(const_cast<ZString*>(passphrase), cySharedKey<kTunnelPassphrase>());
}

// --- Through the key lookup

ZSmartPtr<ZString> RFBServerSettings::agentKind() { return stringForKey(cySharedKey<kAgentKindKey>()); }

ZSmartPtr<ZString> RFBServerSettings::sshTunnelUID() { return stringForKey(cySharedKey<kTunnelUID>()); }

bool RFBServerSettings::isClipboardAutoSyncEnabled() { return boolForKey(cySharedKey<kClipboardAutoSyncEnabled>()); }

bool RFBServerSettings::isCloudAgent() { return zIsText(agentKind().get(), kAgentCloud); }

void RFBServerSettings::setAgentKind(const ZString* agentKind) {
  setObjectForKey(const_cast<ZString*>(agentKind), cySharedKey<kAgentKindKey>());
}

void RFBServerSettings::setCloudConnectToken(const ZString* token) {
  setObjectForKey(const_cast<ZString*>(token), cySharedKey<kCloudConnectToken>());
}

// --- The address and the hardware address behind it

void RFBServerSettings::setHostForgettingMacAddress(const char* key, const ZString* host,
                                                    bool forgetsWithStoredTunnel) {
  // The check and the store are one step, so no other thread's store slips
  // between them.
  std::lock_guard lock(recordMutex());
  const bool namesStoredTunnel = sshTunnelUID() != nullptr;
  ZSmartPtr<ZString> hostKey = zString(key);
  // The hardware address belongs to the computer at the old host; a first
  // host replaces nothing.
  ZSmartPtr<ZString> previous = dictionaryObjectAs<ZString>(hostKey.get());
  if (namesStoredTunnel == forgetsWithStoredTunnel && previous && !ZObject::isEqualObjects(previous.get(), host)) {
    setDictionaryObject(nullptr, cySharedKey<kMacAddress>());
  }
  setDictionaryObject(const_cast<ZString*>(host), hostKey.get());
}

// Without a stored SSH server the address is the computer the hardware
// address was learnt from; with one, the tunnel's host is.
void RFBServerSettings::setAddress(const ZString* address) { setHostForgettingMacAddress(kAddress, address, false); }

void RFBServerSettings::setTunnelHost(const ZString* host) { setHostForgettingMacAddress(kTunnelHost, host, true); }

ZSmartPtr<ZString> RFBServerSettings::hostOS() const {
  if (zIsText(connectionType().get(), kConnectionTypeRDP)) return zString("windows");
  return dictionaryObjectAs<ZString>(cySharedKey<kHostOS>());
}

ZSmartPtr<ZString> RFBServerSettings::agentAddressText() {
  if (ZSmartPtr<ZString> relayHost = iCloudHostName())
    return relayHost->stringByAppendingString(zString(" (iCloud)").get());
  ZSmartPtr<ZString> kind = agentKind();
  if (zIsText(kind.get(), kAgentNone)) {
    ZSmartPtr<ZString> shown = address();
    return shown ? shown : zString("<unknown address>");
  }
  if (zIsText(kind.get(), kAgentLocal)) return address();
  if (zIsText(kind.get(), kAgentCloud)) return agentMachineUID();
  return zString("");
}

bool RFBServerSettings::hasICloudAddress() { return iCloudHostName() != nullptr; }

ZSmartPtr<ZString> RFBServerSettings::iCloudHostName() {
  return CYRecordDomains::nameUnderSuffix(address().get(), CYRecordDomains::relayDomainSuffix().get());
}

ZSmartPtr<ZNumber> RFBServerSettings::boolFromLegacyValue(ZObject* value) {
  if (ZSmartPtr<ZNumber> number = zCast<ZNumber>(value)) return number;
  return ZNumber::numberWithBool(zIsText(zCastBorrowed<ZString>(value), "1"));
}

ZSmartPtr<SSHServerSettings> RFBServerSettings::createSSHServerSettings() {
  if (!boolForKey(zString("ssh.useTunnel").get())) return nullptr;
  ZSmartPtr<SSHServerSettings> server = SSHServerSettings::create(ZKeychain::shared().get());
  ZSmartPtr<ZString> host = stringForKey(zString("ssh.tunnelHost").get());
  if (!host) host = stringForKey(cySharedKey<kAddress>());
  server->setHost(host.get());
  server->setPort(numberForKey(zString("ssh.tunnelPort").get()).get());
  server->setUsername(stringForKey(zString("ssh.tunnelUsername").get()).get());
  // Without a type the server keeps its own.
  ZSmartPtr<ZString> authType = stringForKey(zString("ssh.tunnelAuthType").get());
  if (!authType) return server;
  server->setAuthType(authType.get());
  const std::string type = zUTF8(authType.get());
  if (type == SSHServerSettings::kAuthTypePassword) {
    server->setPassword(stringForKey(cySharedKey<kTunnelPassword>()).get());
  } else if (type == SSHServerSettings::kAuthTypePublicKey) {
    server->setPublicKeyPassphrase(stringForKey(cySharedKey<kTunnelPassphrase>()).get());
    // The contents win over the path, the path over the second path; a
    // first path that gives nothing does not fall back to the second.
    ZSmartPtr<ZData> key = dataForKey(zString("ssh.tunnelPrivateKeyPathContent").get());
    if (!key) {
      ZSmartPtr<ZString> path = stringForKey(zString("ssh.tunnelPrivateKeyPath").get());
      if (!path) path = stringForKey(zString("ssh.tunnelPrivateKeyPathSandbox").get());
      if (path) key = cyReadPrivateKeyFile(path.get());
    }
    if (key) server->setPrivateKeyContent(key.get());
  }
  return server;
}
