#include "app/connection/CYRemoteConnector.h"

#include <string_view>

#include "app/discovery/ZARPQuery.h"
#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"
#include "network/ZNetworkResults.h"
#include "network/ZProxySettings.h"
#include "network/ZSocket.h"
#include "network/ZWakeOnLAN.h"

namespace {

constexpr char kConnectionTypeSSH[] = "connectionTypeSSH";
// The proxy scheme of remote connections.
constexpr char kProxyScheme[] = "tcp";

bool hasConnectionType(RFBServerSettings* settings, std::string_view type) {
  const ZSmartPtr<ZString> value = settings ? settings->connectionType() : nullptr;
  return value && value->utf8String() == type;
}

}  // namespace

// The cloud connector fires on its own thread; the relay posts each event to
// the main loop and hands it to the connector there, unless the connector
// has gone meanwhile.
class CYRemoteConnector::CloudRelay final : public ZObject {
 public:
  static constexpr char kClassName[] = "CYRemoteConnectorCloudRelay";
  ZClassName className() const override { return kClassName; }

  explicit CloudRelay(CYRemoteConnector* connector) : m_connector(connector) {}

  void linkReady(CYConnectorGS* cloud, ZInputStream* input, ZOutputStream* output) {
    ZRunLoop::perform(ZSelectorMethod<void()>::create(this, &CloudRelay::deliverReady, cloud, input, output).get(),
                      nullptr);
  }
  void linkFailed(CYConnectorGS* cloud, int32_t result) {
    ZRunLoop::perform(ZSelectorMethod<void()>::create(this, &CloudRelay::deliverFailure, cloud, result).get(), nullptr);
  }
  void detach() {
    std::lock_guard lock(m_mutex);
    m_connector = nullptr;
  }

 private:
  void deliverReady(CYConnectorGS* cloud, ZInputStream* input, ZOutputStream* output) {
    std::lock_guard lock(m_mutex);
    if (m_connector) m_connector->onCloudLinkReady(cloud, input, output);
  }
  void deliverFailure(CYConnectorGS* cloud, int32_t result) {
    std::lock_guard lock(m_mutex);
    if (m_connector) m_connector->onCloudLinkFailed(cloud, result);
  }

  ZMutexInline m_mutex;
  CYRemoteConnector* m_connector;
};

ZSmartPtr<CYRemoteConnector> CYRemoteConnector::create(RFBServerSettings* settings, SSHServerSettings* sshServer,
                                                       ZDictionary* options, uint32_t flags) {
  ZSmartPtr<CYRemoteConnector> connector(new CYRemoteConnector());
  connector->m_flags = flags;
  connector->m_settings.reset(settings);
  connector->m_sshServer.reset(sshServer);
  connector->m_options.reset(options);
  if (sshServer || hasConnectionType(settings, kConnectionTypeSSH))
    connector->m_sshConnector = ZClassFactory::shared()->createInstanceOf<CYConnectorSSH>();
  const ZSmartPtr<ZString> agentKind = settings ? settings->agentKind() : nullptr;
  if (agentKind && agentKind->utf8String() == std::string_view(RFBServerSettings::kAgentCloud)) {
    connector->m_cloudConnector = ZClassFactory::shared()->createInstanceOf<CYConnectorGS>();
    if (CYConnectorGS* cloud = connector->m_cloudConnector.get()) {
      connector->m_cloudRelay.reset(new CloudRelay(connector.get()));
      cloud->linkReady().addMethod(connector->m_cloudRelay.get(), &CloudRelay::linkReady);
      cloud->linkFailed().addMethod(connector->m_cloudRelay.get(), &CloudRelay::linkFailed);
    }
  }
  return connector;
}

CYRemoteConnector::~CYRemoteConnector() {
  stop();
  if (m_cloudRelay) m_cloudRelay->detach();
}

void CYRemoteConnector::resolveTarget(ZSmartPtr<ZString>* host, int64_t* port) {
  std::lock_guard lock(m_mutex);
  *host = nullptr;
  *port = -1;
  if (!m_settings) return;
  if (m_sshServer) {
    *host = m_sshServer->host();
    const ZSmartPtr<ZString> trimmed = *host ? (*host)->stringByTrimmingWhitespace() : nullptr;
    if (!trimmed || trimmed->length() == 0) *host = m_settings->address();
    *port = m_sshServer->port();
  } else if (hasConnectionType(m_settings.get(), RFBServerSettings::kConnectionTypeRDP) &&
             m_settings->boolForKey(zString("rdp.tsgEnabled").get())) {
    *host = m_settings->stringForKey(zString("rdp.tsgHost").get());
    *port = m_settings->intForKey(zString("rdp.tsgPort").get());
  } else {
    *host = m_settings->address();
    *port = m_settings->port();
  }
  if (!m_options || !*host) return;
  const ZSmartPtr<ZArray> aliases = m_options->objectForKeyAs<ZArray>(host->get());
  if (aliases && aliases->count() > 0) *host = zCast<ZString>(aliases->objectAtIndex(0));
}

void CYRemoteConnector::wakeTarget() {
  const ZSmartPtr<ZData> hardwareAddress = m_settings ? m_settings->macAddress() : nullptr;
  if (!hardwareAddress) return;
  ZWakeOnLAN::create()->wake(hardwareAddress.get(), nullptr);
}

void CYRemoteConnector::storePeerMacAddress(const ZSocketAddress* peer) {
  const ZSmartPtr<ZData> hardwareAddress = ZARPQuery::hardwareAddressOf(peer);
  if (!hardwareAddress) return;
  std::lock_guard lock(m_mutex);
  if (m_settings) m_settings->setMacAddress(hardwareAddress.get());
}

int32_t CYRemoteConnector::openSocket(std::unique_lock<ZMutexInline>& lock, bool useProxy, ZSocketFactory* factory) {
  if (m_stopped) return kZResultCancelled;
  const ZSmartPtr<ZSocketConnector> socketConnector = ZSocketConnector::create();
  m_socketConnector = socketConnector;
  if (useProxy) {
    const ZSmartPtr<ZProxySettings> proxies = ZProxySettings::current();
    const ZSmartPtr<ZProxyInfo> proxy = proxies ? proxies->proxyForScheme(zString(kProxyScheme).get()) : nullptr;
    if (proxy) socketConnector->setProxy(proxy.get());
  }
  ZSmartPtr<ZString> host;
  int64_t port = -1;
  resolveTarget(&host, &port);
  if (!host) return kZResultNoAddress;
  m_target = ZHostEndpoint::create(host.get(), port);
  const ZSmartPtr<ZHostEndpoint> target = m_target;
  // The wake packet takes about 0.1 s: a stop meanwhile cancels the socket
  // connector, whose connect then answers at once.
  lock.unlock();
  wakeTarget();
  const int32_t result = socketConnector->connect(target.get(), factory, kConnectTimeout);
  lock.lock();
  if (result < 0) return result;
  const ZSmartPtr<ZSocket> socket = socketConnector->socket();
  const ZSmartPtr<ZSocketEndpoint> peer = socket ? socket->remoteEndpoint() : nullptr;
  if (peer && peer->address()) storePeerMacAddress(peer->address());
  return result;
}

int32_t CYRemoteConnector::connect(bool quiet) {
  std::unique_lock lock(m_mutex);
  const ZSmartPtr<SSHServerSettings> sshServer = m_sshServer;
  int32_t result = openSocket(lock, !sshServer, nullptr);
  if (result < 0) return result;
  if (!sshServer) {
    m_inputStream = m_socketConnector->inputStream();
    m_outputStream = m_socketConnector->outputStream();
    return result;
  }
  const ZSmartPtr<CYConnectorSSH> ssh = m_sshConnector;
  if (!ssh) return kZResultFail;
  const ZSmartPtr<RFBServerSettings> settings = m_settings;
  const ZSmartPtr<ZSocket> socket = m_socketConnector->socket();
  lock.unlock();
  result = ssh->openSession(settings.get(), sshServer.get(), socket.get(), true, quiet);
  lock.lock();
  if (result < 0) return result;
  if (m_stopped) return kZResultCancelled;
  ZSmartPtr<ZInputStream> input;
  ZSmartPtr<ZOutputStream> output;
  lock.unlock();
  result = ssh->openChannelStreams(&input, &output);
  lock.lock();
  if (result >= 0) {
    m_inputStream = input;
    m_outputStream = output;
  }
  return result;
}

int32_t CYRemoteConnector::connectDirect(ZSocketFactory* factory) {
  std::unique_lock lock(m_mutex);
  const int32_t result = openSocket(lock, false, factory);
  if (result < 0) return result;
  m_inputStream = m_socketConnector->inputStream();
  m_outputStream = m_socketConnector->outputStream();
  return result;
}

int32_t CYRemoteConnector::connectViaCloud() {
  std::unique_lock lock(m_mutex);
  const ZSmartPtr<CYConnectorGS> cloud = m_cloudConnector;
  // Only cloud computers have a cloud connector; anything else has no way
  // there.
  if (!cloud) return kZResultFail;
  m_cloudResult.reset();
  if (!m_stopped) {
    cloud->start(m_settings->agentMachineUID().get(), m_settings->cloudConnectToken().get(),
                 !(m_flags & kFlagNoCloudDirect), !(m_flags & kFlagNoCloudUDP));
  }
  while (!m_stopped && !m_cloudResult) m_condition->waitWithTimeout(m_mutex, -1);
  return m_stopped ? kZResultCancelled : *m_cloudResult;
}

void CYRemoteConnector::onCloudLinkReady(CYConnectorGS* cloud, ZInputStream* input, ZOutputStream* output) {
  std::lock_guard lock(m_mutex);
  m_cloudResult = kZResultOK;
  m_inputStream.reset(input);
  m_outputStream.reset(output);
  m_cloudLink = cloud->hyperConnection();
  m_condition->broadcast();
}

void CYRemoteConnector::onCloudLinkFailed(CYConnectorGS*, int32_t result) {
  std::lock_guard lock(m_mutex);
  m_cloudResult = result;
  m_condition->broadcast();
}

void CYRemoteConnector::stop() {
  std::lock_guard lock(m_mutex);
  if (!m_stopped) {
    m_stopped = true;
    if (m_sshConnector) m_sshConnector->removeAllListeners();
    if (m_cloudConnector) m_cloudConnector->removeAllListeners();
    if (m_socketConnector) m_socketConnector->cancel();
    if (m_cloudConnector) m_cloudConnector->stop();
    if (m_sshConnector) m_sshConnector->stop();
  }
  m_condition->broadcast();
}

ZSmartPtr<CYConnectorSSH> CYRemoteConnector::sshConnector() {
  std::lock_guard lock(m_mutex);
  return m_sshConnector;
}

ZSmartPtr<CYConnectorGS> CYRemoteConnector::cloudConnector() {
  std::lock_guard lock(m_mutex);
  return m_cloudConnector;
}

ZSmartPtr<ZDictionary> CYRemoteConnector::cloudTransportInfo() {
  std::lock_guard lock(m_mutex);
  const ZSmartPtr<CYHyperConnection> link = m_cloudConnector ? m_cloudConnector->hyperConnection() : nullptr;
  return link ? link->tunnelInfo() : nullptr;
}

ZSmartPtr<ZInputStream> CYRemoteConnector::inputStream() {
  std::lock_guard lock(m_mutex);
  return m_inputStream;
}

ZSmartPtr<ZOutputStream> CYRemoteConnector::outputStream() {
  std::lock_guard lock(m_mutex);
  return m_outputStream;
}

ZSmartPtr<CYHyperConnection> CYRemoteConnector::cloudLink() {
  std::lock_guard lock(m_mutex);
  return m_cloudLink;
}

ZSmartPtr<ZSocketConnector> CYRemoteConnector::socketConnector() {
  std::lock_guard lock(m_mutex);
  return m_socketConnector;
}

bool CYRemoteConnector::reconnecting() {
  std::lock_guard lock(m_mutex);
  return m_reconnecting;
}

void CYRemoteConnector::setReconnecting(bool reconnecting) {
  std::lock_guard lock(m_mutex);
  m_reconnecting = reconnecting;
}
