#include "app/shell/CYServerConnection.h"

#include <algorithm>

#include "app/screen/MCYPRenderer.h"
#include "app/settings/RDPSettings.h"
#include "app/vnc/MCYScreenLocking.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIDevice.h"
#include "platform/UIKit/UIScreen.h"
#include "platform/UIKit/UIWeakCall.h"

namespace {

constexpr char kTag[] = "CYServerConnection";

}  // namespace

ZSmartPtr<CYServerConnection> CYServerConnection::create(RFBServerSettings* settings, uint32_t options,
                                                         CYServerList* serverList) {
  return ZSmartPtr<CYServerConnection>(new CYServerConnection(settings, options, serverList));
}

CYServerConnection::CYServerConnection(RFBServerSettings* settings, uint32_t options, CYServerList* serverList)
    : m_settings(settings), m_options(options), m_serverList(serverList) {}

CYServerConnection::~CYServerConnection() {
  zLog(kTag, nullptr, 2, "{%p} deallocating.", static_cast<const void*>(this));
  releaseConnection();
}

uint32_t CYServerConnection::connectionFlags(uint32_t options, CYAppSettings* appSettings) {
  uint32_t flags = options | CYRemoteConnection::kFlagClipboardAllowed;
  if (appSettings->isAutoreconnect()) flags |= kFlagAutoReconnect;
  if (!appSettings->uploadConnInfo()) flags |= CYRemoteConnection::kFlagNoConnectionInfo;
  if (!appSettings->enableHEVC()) flags |= kFlagNoHEVC;
  return flags;
}

void CYServerConnection::resolveSharedItems() {
  const ZSmartPtr<ZString> tunnelUID = m_settings->stringForKey(zString("ssh.tunnelUID").get());
  if (tunnelUID) {
    m_sshTunnel = m_serverList ? m_serverList->sshServerWithUID(tunnelUID.get()) : nullptr;
  } else {
    m_sshTunnel = m_settings->createSSHServerSettings();
  }
  const ZSmartPtr<ZString> gatewayUID = m_settings->stringForKey(zString("rdpTsg.UID").get());
  if (gatewayUID) {
    m_rdGateway = m_serverList ? m_serverList->rdGatewayWithUID(gatewayUID.get()) : nullptr;
  } else if (RDPSettings* rdp = zCastBorrowed<RDPSettings>(m_settings.get())) {
    m_rdGateway = rdp->createRDGServerSettings();
  }
  const ZSmartPtr<ZString> credentialUID = m_settings->stringForKey(zString("commonCredentialUID").get());
  if (credentialUID)
    m_commonCredential = m_serverList ? m_serverList->commonCredentialWithUID(credentialUID.get()) : nullptr;
}

void CYServerConnection::establish() {
  if (m_established) return;
  m_established = true;
  zLog(kTag, nullptr, 2, "establish.");
  const uint32_t flags = connectionFlags(m_options, CYAppSettings::appSettings().get());
  resolveSharedItems();
  const ZSmartPtr<CYRemoteConnectionInitArgs> args = CYRemoteConnectionInitArgs::create(
      m_settings.get(), m_commonCredential.get(), m_sshTunnel.get(), m_rdGateway.get(), nullptr, flags, nullptr);
  m_connection = CYRemoteConnection::createForSettings(args.get());
  if (!m_connection) {
    // Nothing would ever move the dispatcher on: tell it as a failure of
    // its own, without anything to retry.
    zLog(kTag, nullptr, 1, "no connection class takes \"%Z\".", m_settings->connectionType().get());
    m_error = kResultUnknownConnectionType;
    uiPerformOnMainThread(this, [](CYServerConnection* self) { self->announceConnectionStateChange(kStateError); });
    return;
  }
  m_connectionInfo = CYRemoteConnectionInfo::create(m_connection.get());
  connectCallbacks();
  if (CYAppSettings::appSettings()->isLockScreenByDefault()) {
    if (MCYScreenLocking* locking = zCastBorrowed<MCYScreenLocking>(m_connection.get()))
      locking->setScreenLocked(true, ZString::localized("Screen is locked by Calyra").get());
  }
  ZSmartPtr<MCYPRenderer> renderer = ZClassFactory::shared()->createInstanceOf<MCYPRenderer>();
  m_connection->setRenderer(renderer.get());
  m_connection->start();
}

void CYServerConnection::releaseConnection() {
  disconnectCallbacks();
  if (m_connection) m_connection->stop();
  m_connection = nullptr;
  m_rfbConnection = nullptr;
  m_rdpConnection = nullptr;
  m_cypConnection = nullptr;
  m_posConnection = nullptr;
  m_viewResize = nullptr;
  m_appleFeatures = nullptr;
  m_desktopSize = nullptr;
  m_sshConnector = nullptr;
  m_awaitingAnswer = false;
}

void CYServerConnection::drop() { releaseConnection(); }

void CYServerConnection::pause() {
  if (m_connectionState != kStateRunning || !m_connection) return;
  m_connection->pause();
  m_connectionState = kStatePaused;
}

void CYServerConnection::resume() {
  if (m_connectionState != kStatePaused || !m_connection) return;
  m_connection->resume();
  m_connectionState = kStateRunning;
}

double CYServerConnection::desktopScale() {
  if (UIDevice::currentDevice()->userInterfaceIdiom() == kUIUserInterfaceIdiomPad) return 1.0;
  return std::min(UIScreen::mainScreen()->scale(), 2.0);
}

ZSmartPtr<RFBServerSettings> CYServerConnection::activeSettingsCopy() {
  return m_connection ? m_connection->currentSettings() : nullptr;
}

ZSmartPtr<ZString> CYServerConnection::description() const {
  return ZString::createWithCFormat("CYServerConnection 0x%p, name = \"%Z\", address = \"%Z\", state = %d.",
                                    static_cast<const void*>(this),
                                    m_settings->stringForKey(zString("name").get()).get(),
                                    m_settings->stringForKey(zString("address").get()).get(), m_connectionState);
}
