// The keys every computer record has whatever its protocol: the inline SSH
// tunnel, how the computer is reached, its addresses, the viewer's cursor
// choices, the clipboard capabilities of a session, the keyboard and the
// host OS.

#include <mutex>
#include <string>

#include "app/settings/CYPrivateKeyFile.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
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

ZSmartPtr<SSHServerSettings> RFBServerSettings::createSSHServerSettings() {
  if (!boolForKey(zString("ssh.useTunnel").get())) return nullptr;
  ZSmartPtr<SSHServerSettings> server = SSHServerSettings::create(ZKeychain::shared().get());
  ZSmartPtr<ZString> host = stringForKey(zString("ssh.tunnelHost").get());
  if (!host) host = stringForKey(zString(kAddress).get());
  server->setHost(host.get());
  server->setPort(numberForKey(zString("ssh.tunnelPort").get()).get());
  server->setUsername(stringForKey(zString("ssh.tunnelUsername").get()).get());
  // Without a type the server keeps its own.
  ZSmartPtr<ZString> authType = stringForKey(zString("ssh.tunnelAuthType").get());
  if (!authType) return server;
  server->setAuthType(authType.get());
  const std::string type = zUTF8(authType.get());
  if (type == SSHServerSettings::kAuthTypePassword) {
    server->setPassword(stringForKey(zString(kTunnelPassword).get()).get());
  } else if (type == SSHServerSettings::kAuthTypePublicKey) {
    server->setPublicKeyPassphrase(stringForKey(zString(kTunnelPassphrase).get()).get());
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
