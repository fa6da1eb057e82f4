#pragma once
// Carries a remote session through an SSH tunnel: over a socket already
// connected to the SSH server it opens and authenticates a session, then a
// channel to the computer, whose two ends become the session's streams.
// Created through the class registry by this name; the SSH connector
// implements it.
//
// When a secret is missing, or the server's host key is not yet trusted, the
// connector fires a request event and the session thread waits until the
// matching answer (continueWith...) or stop. The connection bridge binds the
// events and answers on the main thread; a listener may also answer inline,
// from within the event.

#include <cstdint>

#include "app/connection/CYEventList.h"
#include "app/settings/RFBServerSettings.h"
#include "app/settings/SSHServerSettings.h"
#include "foundation/ZObject.h"
#include "foundation/ZResult.h"
#include "foundation/ZStream.h"
#include "foundation/ZString.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"

class CYConnectorSSH : public ZObject {
 public:
  static constexpr char kClassName[] = "CYConnectorSSH";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYConnectorSSH, ZObject>(this, name); }

  using PlainEvent = CYEventList<CYConnectorSSH*>;
  using ResultEvent = CYEventList<CYConnectorSSH*, ZResultValue>;
  // The SSH server as the user named it, and the fingerprint of the key it
  // offers ("SHA256:...").
  using HostKeyEvent = CYEventList<CYConnectorSSH*, ZHostEndpoint*, ZString*>;

  // Blocks until the session is authenticated or failed; quiet: a repeat
  // after a lost link, announced to nobody.
  virtual int32_t openSession(RFBServerSettings* settings, SSHServerSettings* server, ZSocket* socket, bool useRecord,
                              bool quiet) = 0;
  // The two ends of a channel to the computer's address and port.
  virtual int32_t openChannelStreams(ZSmartPtr<ZInputStream>* input, ZSmartPtr<ZOutputStream>* output) = 0;
  // A loopback port (127.0.0.1, chosen by the system) whose connections are
  // forwarded to the computer's address and port: 0 with the endpoint, -1
  // when no listener can be made.
  virtual int32_t openLocalListener(ZSmartPtr<ZSocketEndpoint>* local) = 0;
  // No more prompts reach the screens.
  virtual void removeAllListeners() = 0;
  // Ends every wait, a prompt waiting for its answer included.
  virtual void stop() = 0;
  // The answers to the request events.
  virtual void continueWithPassword(ZString* password) = 0;
  virtual void continueWithPrivateKeyPassphrase(ZString* passphrase) = 0;
  // true trusts the offered host key from now on.
  virtual void continueWithHostKeyTrust(bool trusted) = 0;

  // An SSH session is about to be opened (not on a quiet repeat).
  PlainEvent& establishingTunnel() { return m_establishingTunnel; }
  // The private key needs a passphrase the record does not hold.
  PlainEvent& requestPublicKeyPassphrase() { return m_requestPublicKeyPassphrase; }
  // A password is needed that the record does not hold.
  PlainEvent& requestPassword() { return m_requestPassword; }
  // The local listener's result for one forwarded connection or itself.
  ResultEvent& tunnelResult() { return m_tunnelResult; }
  // The server's host key is not in the known-hosts store yet.
  HostKeyEvent& requestHostKeyTrust() { return m_requestHostKeyTrust; }

 protected:
  CYConnectorSSH() = default;
  ~CYConnectorSSH() override = default;

  void removeEventListeners() {
    m_establishingTunnel.removeAllListeners();
    m_requestPassword.removeAllListeners();
    m_requestPublicKeyPassphrase.removeAllListeners();
    m_tunnelResult.removeAllListeners();
    m_requestHostKeyTrust.removeAllListeners();
  }

 private:
  PlainEvent m_establishingTunnel;
  PlainEvent m_requestPublicKeyPassphrase;
  PlainEvent m_requestPassword;
  ResultEvent m_tunnelResult;
  HostKeyEvent m_requestHostKeyTrust;
};
