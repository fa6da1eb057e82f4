#pragma once
// Makes a port of a cloud computer reachable as a local TCP port: it listens
// on 127.0.0.1, on a port the system chooses, and relays each connection it
// accepts there both ways through a port channel of an established VELA
// client. Created through the class registry by this name; the local tunnel
// connector implements it.

#include <cstdint>

#include "app/connection/CYEventList.h"
#include "app/connection/CYPClient.h"
#include "foundation/ZObject.h"
#include "network/ZSocketEndpoint.h"

class CYConnectorTunnel : public ZObject {
 public:
  static constexpr char kClassName[] = "CYConnectorTunnel";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYConnectorTunnel, ZObject>(this, name); }

  using FailureEvent = CYEventList<CYConnectorTunnel*, int32_t>;

  // Starts listening; the target is a ZSocketEndpoint or a ZHostEndpoint of
  // which only the port counts: the port of the remote computer to reach.
  // 0, or -1 when no listening socket could be made.
  virtual int32_t start(CYPClient* client, ZObject* target) = 0;
  // Ends listening and every relay; may come from any thread.
  virtual void stop() = 0;
  // Where to connect: 127.0.0.1 and the port the system chose; null before
  // start.
  virtual ZSmartPtr<ZSocketEndpoint> localEndpoint() = 0;

  // Accepting a connection or opening its port channel failed, with the
  // code; no further connection is accepted. Fired on the listener thread.
  FailureEvent& tunnelFailed() { return m_tunnelFailed; }

 protected:
  CYConnectorTunnel() = default;
  ~CYConnectorTunnel() override = default;

 private:
  FailureEvent m_tunnelFailed;
};
