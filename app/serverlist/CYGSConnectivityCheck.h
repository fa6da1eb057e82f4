#pragma once
// Whether a cloud account service answers at a URL, and if not why, for the
// screen where the user types a custom cloud URL: one register attempt with a
// session of the check's own, apart from the shared one, which keeps serving
// the configured service with its state, tokens and session cookie
// untouched (the private session keeps its cookie in a jar of its own, since
// cookies tell no ports apart).
//
// m_onResult fires once per start with the state the attempt ended in:
// 2 the service answered the register (the device registered anonymously),
// 3 the service wants a newer client, 4 a server failure (an HTTP error or no
// "sessionid" cookie), 5 a TLS failure (an untrusted chain, a certificate for
// another host name), 6 a proxy failure, 0 a network failure. The private
// session is stopped from inside its state change, before its failure
// handling could schedule a retry, and the network's return does not start
// it again, so a check never goes on talking to the service.
//
// Created directly, not through the class registry; main thread only, like
// the session.

#include <cstdint>

#include "app/serverlist/CYGSConnectionImpl.h"
#include "foundation/ZCallback.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"
#include "foundation/ZURL.h"

class CYGSConnectivityCheck final : public ZObject {
 public:
  static constexpr char kClassName[] = "CYGSConnectivityCheck";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYGSConnectivityCheck, ZObject>(this, name); }

  CYGSConnectivityCheck() = default;

  // A fresh private session (any earlier one stopped and released)
  // configured with the arguments: 0, or -1 for a URL the session refuses
  // (none, neither http nor https, or http beyond this machine).
  int32_t setup(const ZURL* url, const ZString* clientID, const ZString* productName, const ZString* productVersion,
                int32_t mode, const ZDictionary* registerExtra);
  // Starts one attempt: 0, or -1 when no setup succeeded, in which case
  // nothing will be reported. Starting while an attempt runs changes
  // nothing; starting after a report runs a new attempt on the same session.
  int32_t start();
  // Whether an attempt runs that has not been reported yet.
  bool isRunning() const { return m_running; }
  // The private session, for a look at what the attempt learnt.
  ZSmartPtr<CYGSConnectionImpl> session() const { return m_session; }

  // The state an attempt ended in; subscribe before starting.
  ZCallback<int32_t> m_onResult;

 private:
  ~CYGSConnectivityCheck() override;

  void sessionStateChanged();
  void dropSession();

  ZSmartPtr<CYGSConnectionImpl> m_session;
  bool m_configured = false;
  bool m_running = false;
};
