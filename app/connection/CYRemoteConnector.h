#pragma once
// Opens the byte streams of one remote session, from the session thread,
// before the protocol handshake:
//   connect         TCP to the computer (through the process's proxy when one
//                   is set, to the RD gateway for an RDP computer that uses
//                   one) or to the SSH server, then through an SSH channel;
//   connectDirect   the socket to the computer without proxy, over the
//                   transport the caller's socket factory makes;
//   connectViaCloud the cloud connector's link to a computer of the account.
// Before a direct connection it sends a Wake-on-LAN packet when the settings
// hold the computer's hardware address; after a successful one it learns the
// peer's hardware address from the ARP table and stores it in the settings.
//
// stop, from any thread, cancels whatever is under way and is final: every
// connect that is running or comes later answers -3 (cancelled). It never
// waits for a blocked connect: the connect operations release the mutex
// while they block.
//
// The connector keeps the streams it opened; the owner takes them after a
// successful call.

#include <cstdint>
#include <mutex>
#include <optional>

#include "app/connection/CYConnectorGS.h"
#include "app/connection/CYConnectorSSH.h"
#include "app/connection/CYHyperConnection.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZMutex.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZObject.h"
#include "foundation/ZStream.h"
#include "foundation/ZString.h"
#include "network/ZSocketConnector.h"
#include "network/ZSocketEndpoint.h"

class CYRemoteConnector : public ZObject {
 public:
  static constexpr char kClassName[] = "CYRemoteConnector";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYRemoteConnector, ZObject>(this, name); }

  // Flags of the connection's word read here: the cloud link may not go
  // over UDP (bit 20), may not connect directly (bit 21).
  static constexpr uint32_t kFlagNoCloudUDP = 1u << 20;
  static constexpr uint32_t kFlagNoCloudDirect = 1u << 21;
  // Each socket connection's limit per address.
  static constexpr double kConnectTimeout = 30.0;

  // Writes "macAddress" into the settings it is given. The SSH connector is
  // made when there is an SSH record (or the record is an SSH one), the
  // cloud connector for a computer of the cloud account.
  static ZSmartPtr<CYRemoteConnector> create(RFBServerSettings* settings, SSHServerSettings* sshServer,
                                             ZDictionary* options, uint32_t flags);

  // quiet: a repeat after a lost link.
  int32_t connect(bool quiet);
  int32_t connectDirect(ZSocketFactory* factory);
  int32_t connectViaCloud();
  void stop();

  // Where a socket connection goes: the SSH server (its host, else the
  // computer's address; its port, 22 by default), the RD gateway of an RDP
  // computer without SSH, else the computer's address and protocol port; a
  // host alias of the options replaces the host. The host is null when an
  // alias is no string.
  void resolveTarget(ZSmartPtr<ZString>* host, int64_t* port);

  ZSmartPtr<CYConnectorSSH> sshConnector();
  ZSmartPtr<CYConnectorGS> cloudConnector();
  ZSmartPtr<ZDictionary> cloudTransportInfo();
  ZSmartPtr<ZInputStream> inputStream();
  ZSmartPtr<ZOutputStream> outputStream();
  ZSmartPtr<CYHyperConnection> cloudLink();
  ZSmartPtr<ZSocketConnector> socketConnector();
  bool reconnecting();
  void setReconnecting(bool reconnecting);

 private:
  CYRemoteConnector() = default;
  ~CYRemoteConnector() override;

  // The caller holds the lock, which is released while connecting.
  int32_t openSocket(std::unique_lock<ZMutexInline>& lock, bool useProxy, ZSocketFactory* factory);
  void wakeTarget();
  void storePeerMacAddress(const ZSocketAddress* address);
  class CloudRelay;

  void onCloudLinkReady(CYConnectorGS* cloud, ZInputStream* input, ZOutputStream* output);
  void onCloudLinkFailed(CYConnectorGS* cloud, int32_t result);

  ZMutexInline m_mutex;
  ZSmartPtr<ZCondition> m_condition = ZCondition::create();
  bool m_stopped = false;
  uint32_t m_flags = 0;
  ZSmartPtr<RFBServerSettings> m_settings;
  ZSmartPtr<SSHServerSettings> m_sshServer;
  ZSmartPtr<ZDictionary> m_options;
  ZSmartPtr<ZHostEndpoint> m_target;
  ZSmartPtr<CYConnectorGS> m_cloudConnector;
  // Listens to the cloud connector for this connector without holding it,
  // so that a connector its owner lets go of is destroyed.
  ZSmartPtr<CloudRelay> m_cloudRelay;
  ZSmartPtr<CYConnectorSSH> m_sshConnector;
  ZSmartPtr<CYHyperConnection> m_cloudLink;
  ZSmartPtr<ZInputStream> m_inputStream;
  ZSmartPtr<ZOutputStream> m_outputStream;
  // Empty while connectViaCloud waits for the cloud connector.
  std::optional<int32_t> m_cloudResult;
  ZSmartPtr<ZSocketConnector> m_socketConnector;
  bool m_reconnecting = false;
};
