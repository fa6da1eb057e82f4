#pragma once
// Opens the streams to a computer of the user's cloud account, known by its
// machine identifier: asks the cloud service for a rendezvous and starts
// the cloud link, then announces the link's streams (linkReady) or a result
// code (linkFailed), on the firing thread. Created through the class
// registry by this name; the cloud connector implements it.

#include <cstdint>

#include "app/connection/CYHyperConnection.h"
#include "foundation/ZCallback.h"
#include "foundation/ZObject.h"
#include "foundation/ZStream.h"
#include "foundation/ZString.h"

class CYConnectorGS : public ZObject {
 public:
  static constexpr char kClassName[] = "CYConnectorGS";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYConnectorGS, ZObject>(this, name); }

  // linkFailed codes of the cloud connector itself: the reply lacks the
  // rendezvous servers or token; the cloud server cannot be reached; the
  // agent on the remote computer is outdated.
  static constexpr int32_t kResultNoTunnels = -10003;
  static constexpr int32_t kResultServerUnreachable = -10054;
  static constexpr int32_t kResultAgentOutdated = -10117;

  // Returns at once; one of the two events follows.
  virtual void start(ZString* machineUID, ZString* connectToken, bool allowDirect, bool allowUDP) = 0;
  // Fires no event.
  virtual void stop() = 0;
  // The link once it exists, else null.
  virtual ZSmartPtr<CYHyperConnection> hyperConnection() = 0;

  // After it returns, neither event reaches a listener.
  virtual void removeAllListeners() {
    m_linkReady.removeAllListeners();
    m_linkFailed.removeAllListeners();
  }

  ZCallback<CYConnectorGS*, ZInputStream*, ZOutputStream*>& linkReady() { return m_linkReady; }
  ZCallback<CYConnectorGS*, int32_t>& linkFailed() { return m_linkFailed; }

 protected:
  CYConnectorGS() = default;
  ~CYConnectorGS() override = default;

 private:
  ZCallback<CYConnectorGS*, ZInputStream*, ZOutputStream*> m_linkReady;
  ZCallback<CYConnectorGS*, int32_t> m_linkFailed;
};
