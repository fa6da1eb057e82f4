#pragma once
// The local tunnel connector: a listening socket on 127.0.0.1 and a thread
// of its own ("CYConnectorTunnelImpl") whose run loop accepts connections
// and relays each one (ZIORelay) through its own port channel of the VELA
// client.
//
// Only the user running this process may use the port: a connection from
// any other local user is closed before a channel is opened for it, and
// listening goes on.
//
// A failed accept or a port channel the client refuses is reported through
// tunnelFailed and ends listening; the relays already running go on. stop
// ends the run loop, drops every relay (closing its connection) and waits for
// the thread.

#include <cstdint>
#include <mutex>
#include <vector>

#include "app/connection/CYConnectorTunnel.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZMutexInline.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZThread.h"
#include "network/ZIORelay.h"
#include "network/ZSocket.h"

class CYConnectorTunnelImpl final : public CYConnectorTunnel {
 public:
  static constexpr char kClassName[] = "CYConnectorTunnelImpl";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYConnectorTunnelImpl, CYConnectorTunnel>(this, name); }

  static constexpr char kThreadName[] = "CYConnectorTunnelImpl";
  static constexpr char kAcceptName[] = "CYConnectorTunnel entry listener";
  static constexpr char kRelayName[] = "CYConnectorGSTunnel";

  int32_t start(CYPClient* client, ZObject* target) override;
  void stop() override;
  ZSmartPtr<ZSocketEndpoint> localEndpoint() override;

  // The connections being relayed now.
  uint64_t relayCount();

 private:
  friend class ZClassRegistration<CYConnectorTunnelImpl>;
  CYConnectorTunnelImpl() = default;
  ~CYConnectorTunnelImpl() override;

  using Lock = std::unique_lock<ZMutexInline>;

  // One relayed connection and the accepted socket it serves.
  struct Relay {
    ZSmartPtr<ZIORelay> relay;
    ZSmartPtr<ZSocket> socket;
  };

  // On the listener thread.
  void runListener();
  void onAccept(ZServerSocket* listener, int32_t result, ZSocket* accepted);
  void onRelayFinished(ZIORelay* relay);
  // Arms the next accept: false, after telling the listeners, when the run
  // loop refuses it.
  bool armAccept();
  // Closes the listening socket and tells the listeners why.
  void endListening(int32_t code);
  // Closes the connections and lets their relays go.
  void dropRelays();

  ZMutexInline m_mutex;
  ZSmartPtr<ZRunLoop> m_runLoop;
  ZSmartPtr<ZServerSocket> m_listener;
  ZSmartPtr<ZSocketEndpoint> m_localEndpoint;
  ZSmartPtr<ZThread> m_thread;
  ZSmartPtr<CYPClient> m_client;
  ZSmartPtr<ZObject> m_target;
  int64_t m_targetPort = 0;
  std::vector<Relay> m_relays;
  bool m_stopped = false;
  ZSmartPtr<ZSocketAcceptCompletion> m_acceptCompletion;
};
