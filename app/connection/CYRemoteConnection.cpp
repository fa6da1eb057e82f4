#include "app/connection/CYRemoteConnection.h"

#include <mutex>

#include "app/discovery/ZARPQuery.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZSocketStream.h"

namespace {

// The interface name of the optional connection-info reporter.
constexpr char kConnectionInfoReporterName[] = "CYConnInfoGS";

}  // namespace

ZSmartPtr<CYRemoteConnectionInitArgs> CYRemoteConnectionInitArgs::create(
    RFBServerSettings* settings, CYCommonCredential* credential, SSHServerSettings* sshServer,
    RDGServerSettings* gateway, ZDictionary* options, uint32_t flags, ZObject* extra) {
  ZSmartPtr<CYRemoteConnectionInitArgs> args(new CYRemoteConnectionInitArgs());
  args->m_settings.reset(settings);
  args->m_credential.reset(credential);
  args->m_sshServer.reset(sshServer);
  args->m_gateway.reset(gateway);
  args->m_options.reset(options);
  args->m_flags = flags;
  args->m_extra.reset(extra);
  return args;
}

void* CYRemoteConnection::castTo(ZClassName name) {
  if (name == kClassName) return this;
  if (void* found = ZObject::castTo(name)) return found;
  if (name == MCYRemoteConnectionInfo::kClassName) return static_cast<MCYRemoteConnectionInfo*>(this);
  return nullptr;
}

ZSmartPtr<CYRemoteConnection> CYRemoteConnection::createImplementation(uint64_t index) {
  return ZClassFactory::shared()->createInstanceOf<CYRemoteConnection>(index);
}

ZSmartPtr<CYRemoteConnection> CYRemoteConnection::createForSettings(CYRemoteConnectionInitArgs* args) {
  if (!args) return nullptr;
  const uint64_t count = ZClassFactory::shared()->implementationCount(kZClassFactoryByPointer, kClassName);
  for (uint64_t index = 0; index < count; ++index) {
    ZSmartPtr<CYRemoteConnection> connection = createImplementation(index);
    if (!connection || !connection->canHandleSettings(args->settings())) continue;
    connection->setup(args);
    return connection;
  }
  return nullptr;
}

void CYRemoteConnection::setup(CYRemoteConnectionInitArgs* args) {
  std::lock_guard lock(m_mutex);
  m_flags = args->flags();
  m_settings = args->settings() ? zCast<RFBServerSettings>(args->settings()->copy()) : nullptr;
  m_credential.reset(args->credential());
  m_sshServer.reset(args->sshServer());
  m_gateway.reset(args->gateway());
  m_options.reset(args->options());
  m_extra.reset(args->extra());
  m_connector = CYRemoteConnector::create(m_settings.get(), m_sshServer.get(), m_options.get(), m_flags);
  if (m_flags & kFlagNoConnectionInfo) return;
  const ZSmartPtr<ZString> type = m_settings ? m_settings->connectionType() : nullptr;
  if (type && type->utf8String() == std::string_view(RFBServerSettings::kConnectionTypeCYP)) return;
  m_connectionInfoReporter = ZClassFactory::shared()->createInstance(0, kConnectionInfoReporterName, 0);
}

void CYRemoteConnection::disconnectCallbacks() {
  std::lock_guard lock(m_mutex);
  m_error.removeAllListeners();
  m_authResult.removeAllListeners();
  m_framebufferProgress.removeAllListeners();
  m_didValidateFramebuffer.removeAllListeners();
  m_didChangeDisplayConfig.removeAllListeners();
  m_didChangePointerPosition.removeAllListeners();
  m_didUpdateCursorBitmap.removeAllListeners();
  m_cursorStateChanged.removeAllListeners();
  m_settingsChanged.removeAllListeners();
  m_didReceiveBell.removeAllListeners();
  m_willReconnect.removeAllListeners();
  m_didReconnect.removeAllListeners();
  m_fileClientReady.removeAllListeners();
}

void CYRemoteConnection::setRenderer(MCYPRenderer* renderer) {
  std::lock_guard lock(m_mutex);
  m_renderer.reset(renderer);
}

ZSmartPtr<MCYPRenderer> CYRemoteConnection::renderer() {
  std::lock_guard lock(m_mutex);
  return m_renderer;
}

int32_t CYRemoteConnection::click(uint32_t buttonMask, int64_t x, int64_t y) {
  std::lock_guard lock(m_mutex);
  return sendPointerEvent(buttonMask, x, y, true);
}

ZSmartPtr<ZBitmap> CYRemoteConnection::cursorBitmap() {
  std::lock_guard lock(m_mutex);
  return m_cursorBitmap;
}

ZIntPoint CYRemoteConnection::cursorPosition() {
  std::lock_guard lock(m_mutex);
  return m_cursorPosition;
}

ZIntPoint CYRemoteConnection::cursorHotspot() {
  std::lock_guard lock(m_mutex);
  return m_cursorHotspot;
}

double CYRemoteConnection::cursorScale() {
  std::lock_guard lock(m_mutex);
  return m_cursorScale;
}

bool CYRemoteConnection::hasFlag(uint32_t bit) {
  std::lock_guard lock(m_mutex);
  return (m_flags & bit) != 0;
}

bool CYRemoteConnection::isClipboardAllowed() { return hasFlag(kFlagClipboardAllowed); }
bool CYRemoteConnection::hasFlagBit1() { return hasFlag(kFlagBit1); }
bool CYRemoteConnection::isFileTransferAllowed() { return hasFlag(kFlagFileTransferAllowed); }
bool CYRemoteConnection::isClipboardAutoSyncAvailable() { return !hasFlag(kFlagNoClipboardAutoSync); }
bool CYRemoteConnection::hasNoFlagBit9() { return !hasFlag(kFlagBit9); }

uint32_t CYRemoteConnection::flags() {
  std::lock_guard lock(m_mutex);
  return m_flags;
}

ZSmartPtr<RFBServerSettings> CYRemoteConnection::settings() {
  std::lock_guard lock(m_mutex);
  return m_settings;
}

ZSmartPtr<CYRemoteConnector> CYRemoteConnection::connector() {
  std::lock_guard lock(m_mutex);
  return m_connector;
}

ZSmartPtr<ZObject> CYRemoteConnection::connectionInfoReporter() {
  std::lock_guard lock(m_mutex);
  return m_connectionInfoReporter;
}

void CYRemoteConnection::storePeerMacAddress(const ZSocketAddress* peer) {
  const ZSmartPtr<ZData> hardwareAddress = ZARPQuery::hardwareAddressOf(peer);
  if (!hardwareAddress) return;
  std::lock_guard lock(m_mutex);
  if (m_settings) m_settings->setMacAddress(hardwareAddress.get());
}

ZSmartPtr<ZString> CYRemoteConnection::transportName() {
  ZSmartPtr<CYRemoteConnector> connector = this->connector();
  ZSmartPtr<CYHyperConnection> link = connector ? connector->cloudLink() : nullptr;
  if (!link) return nullptr;
  switch (link->transportKind()) {
    case CYHyperConnection::kTransportTCP:
      return zString("TCP");
    case CYHyperConnection::kTransportUDP:
      return zString("UDP");
    case CYHyperConnection::kTransportRelay:
      return zString("Relay");
    default:
      return nullptr;
  }
}

ZSmartPtr<ZSocket> CYRemoteConnection::findSocketInputStream(ZInputStream* stream) {
  ZSmartPtr<ZInputStream> current(stream);
  while (current) {
    if (ZSocketInputStream* socketStream = zCastBorrowed<ZSocketInputStream>(current.get()))
      return socketStream->socket();
    MSubstreamInfo* layered = zCastBorrowed<MSubstreamInfo>(current.get());
    if (!layered) return nullptr;
    current = zCast<ZInputStream>(layered->substream());
  }
  return nullptr;
}
