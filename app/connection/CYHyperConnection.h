#pragma once
// The cloud link to a computer of the user's cloud account: set up from the
// cloud service's rendezvous reply, started on a run loop whose thread then
// hears all its events, and kept by the remote connector once it delivered
// the session's streams (how it travels, and its description for the
// statistics). The VELA transport implements it, registered under this name.

#include <cstdint>

#include "foundation/ZArray.h"
#include "foundation/ZCallback.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZStream.h"
#include "foundation/ZString.h"
#include "network/ZProxySettings.h"

// The options the link is made with; fixed once made.
class CYHyperSettings final : public ZObject {
 public:
  static constexpr char kClassName[] = "CYHyperSettings";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYHyperSettings, ZObject>(this, name); }

  CYHyperSettings(bool allowDirect, bool allowUDP, bool useTCPEntries, bool useWebSocketEntries,
                  ZProxySettings* proxySettings, ZString* cryptMethod, ZData* cryptKey)
      : m_allowDirect(allowDirect),
        m_allowUDP(allowUDP),
        m_useTCPEntries(useTCPEntries),
        m_useWebSocketEntries(useWebSocketEntries),
        m_proxySettings(proxySettings),
        m_cryptMethod(cryptMethod),
        m_cryptKey(cryptKey) {}

  // Direct TCP connections to or from the computer may be tried.
  bool allowDirect() const { return m_allowDirect; }
  // The reliable UDP transport ("zudp") may be used.
  bool allowUDP() const { return m_allowUDP; }
  // Rendezvous server entries of kind "tcp" may be used.
  bool useTCPEntries() const { return m_useTCPEntries; }
  // Rendezvous server entries of kind "ws" or "wss" may be used.
  bool useWebSocketEntries() const { return m_useWebSocketEntries; }
  ZSmartPtr<ZProxySettings> proxySettings() const { return m_proxySettings; }
  // Both may be null.
  ZSmartPtr<ZString> cryptMethod() const { return m_cryptMethod; }
  ZSmartPtr<ZData> cryptKey() const { return m_cryptKey; }

 private:
  const bool m_allowDirect;
  const bool m_allowUDP;
  const bool m_useTCPEntries;
  const bool m_useWebSocketEntries;
  const ZSmartPtr<ZProxySettings> m_proxySettings;
  const ZSmartPtr<ZString> m_cryptMethod;
  const ZSmartPtr<ZData> m_cryptKey;
};

class CYHyperConnection : public ZObject {
 public:
  static constexpr char kClassName[] = "CYHyperConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYHyperConnection, ZObject>(this, name); }

  // How the link reaches the peer.
  static constexpr int32_t kTransportTCP = 1;
  static constexpr int32_t kTransportUDP = 2;
  static constexpr int32_t kTransportRelay = 3;

  // A link of the registered implementation to the target computer, not yet
  // started, or null when none is registered. The rendezvous entries are
  // the cloud service's, as they came; the crypt key may be null.
  static ZSmartPtr<CYHyperConnection> create(ZString* rendezvousToken, ZArray* rendezvousEntries,
                                             ZString* cloudSessionID, ZString* ownMachineUID,
                                             ZString* targetMachineUID, CYHyperSettings* settings,
                                             ZData* cryptKey) {
    ZSmartPtr<CYHyperConnection> link = ZClassFactory::shared()->createInstanceOf<CYHyperConnection>();
    if (link) {
      link->setUp(rendezvousToken, rendezvousEntries, cloudSessionID, ownMachineUID, targetMachineUID, settings,
                  cryptKey);
    }
    return link;
  }

  // Starts the rendezvous on the loop; every event of the link fires on
  // that loop's thread. The link gives up after its own time limits with
  // `failed`.
  virtual void start(ZRunLoop* runLoop) = 0;
  virtual int32_t transportKind() = 0;
  // "mode" ("unknown", "tcp", "zudp", "tunnel", "wslocal") and, when the
  // link has it, "tunnel_info".
  virtual ZSmartPtr<ZDictionary> tunnelInfo() = 0;
  // Stops the link, once; later calls do nothing.
  virtual void close() = 0;

  ZCallback<CYHyperConnection*, ZInputStream*, ZOutputStream*>& connected() { return m_connected; }
  ZCallback<CYHyperConnection*, int32_t>& failed() { return m_failed; }

 protected:
  CYHyperConnection() = default;
  ~CYHyperConnection() override = default;

  virtual void setUp(ZString* rendezvousToken, ZArray* rendezvousEntries, ZString* cloudSessionID,
                     ZString* ownMachineUID, ZString* targetMachineUID, CYHyperSettings* settings,
                     ZData* cryptKey) = 0;

 private:
  ZCallback<CYHyperConnection*, ZInputStream*, ZOutputStream*> m_connected;
  ZCallback<CYHyperConnection*, int32_t> m_failed;
};
