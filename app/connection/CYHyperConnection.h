#pragma once
// The cloud link to a computer of the user's cloud account, as the remote
// connector holds it once it delivered the session's streams: how it
// travels, and its description for the statistics. The VELA transport
// implements it.

#include <cstdint>

#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"

class CYHyperConnection : public ZObject {
 public:
  static constexpr char kClassName[] = "CYHyperConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYHyperConnection, ZObject>(this, name); }

  // How the link reaches the peer.
  static constexpr int32_t kTransportTCP = 1;
  static constexpr int32_t kTransportUDP = 2;
  static constexpr int32_t kTransportRelay = 3;

  virtual int32_t transportKind() = 0;
  // "mode" ("unknown", "tcp", "zudp", "tunnel", "wslocal") and, when the
  // link has it, "tunnel_info".
  virtual ZSmartPtr<ZDictionary> tunnelInfo() = 0;
  // Stops the link, once.
  virtual void close() = 0;

 protected:
  CYHyperConnection() = default;
  ~CYHyperConnection() override = default;
};
