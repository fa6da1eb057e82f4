#pragma once
// The SSH tunnel connector over libssh2 (ZSSHSession): handshake, the
// server's host key checked against the application's known-hosts store,
// one authentication by the record's type, then a direct-tcpip channel to
// the computer's address and protocol port.
//
// Authentication, in this order:
//   public key   when the record's type is public key and the server offers
//                it: with the stored passphrase (one attempt), else first
//                without one; a key that cannot be read without one asks
//                for the passphrase and tries once more with the answer.
//   password     when the server offers it (preferred to
//                keyboard-interactive); the stored password or the answer
//                to requestPassword.
//   keyboard-    one prompt containing "password:" gets the password, asked
//   interactive  for when none is stored; any other challenge gets empty
//                responses.
// A failed attempt is not repeated. Answers are written into the SSH server
// record when the caller asks for that (use record), so that the bridge can
// save them with it.
//
// Host keys: a server whose key the store does not know yet is announced
// with requestHostKeyTrust and let in only when the user trusts it (the key
// is then kept); a stored key that differs fails with -2117 before any
// credential is sent.
//
// Threads: openSession and openChannelStreams run on the session thread,
// which holds the connector's mutex except during each blocking SSH call and
// each wait for an answer; the answers and stop may come from any thread.
// stop is final: every wait ends and every operation answers -3 at its next
// check; it also cancels the SSH server's socket, so that a blocking SSH
// call in progress ends at once. A request nobody listens to is not waited
// for: the attempt goes on without the secret and fails.

#include <cstdint>
#include <mutex>

#include "app/connection/CYConnectorSSH.h"
#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZMutex.h"
#include "foundation/ZMutexInline.h"
#include "ssh/ZSSHKnownHosts.h"
#include "ssh/ZSSHSession.h"
#include "ssh/ZSSHSocketTunnel.h"

class CYConnectorSSHImpl final : public CYConnectorSSH {
 public:
  static constexpr char kClassName[] = "CYConnectorSSHImpl";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<CYConnectorSSHImpl, CYConnectorSSH>(this, name); }

  // The limit of each blocking SSH call.
  static constexpr double kSessionTimeout = 60.0;
  // How often a channel open that would block is asked again.
  static constexpr double kChannelRetryInterval = 0.01;
  // The known-hosts store's folder in the application-support folder.
  static constexpr char kKnownHostsFolderName[] = "SSH Known Hosts";

  int32_t openSession(RFBServerSettings* settings, SSHServerSettings* server, ZSocket* socket, bool useRecord,
                      bool quiet) override;
  int32_t openChannelStreams(ZSmartPtr<ZInputStream>* input, ZSmartPtr<ZOutputStream>* output) override;
  int32_t openLocalListener(ZSmartPtr<ZSocketEndpoint>* local) override;
  void removeAllListeners() override;
  void stop() override;
  void continueWithPassword(ZString* password) override;
  void continueWithPrivateKeyPassphrase(ZString* passphrase) override;
  void continueWithHostKeyTrust(bool trusted) override;

  // The session of openSession, or null.
  ZSmartPtr<ZSSHSession> session();
  // The last result the local listener reported; 0 before any.
  int32_t tunnelResultCode();

 private:
  friend class ZClassRegistration<CYConnectorSSHImpl>;
  CYConnectorSSHImpl() = default;
  ~CYConnectorSSHImpl() override;

  using Lock = std::unique_lock<ZMutexInline>;
  enum class Request { kNone, kPassword, kPassphrase, kHostKey };

  // Fires the request's event and waits for its answer: true once answered,
  // false when stopped or when nobody listens.
  template <class Event, class... Args>
  bool askAndWait(Request request, Event& event, Args... args);
  // Keeps the answer, in the record too when asked to, and ends the wait
  // for it.
  void storeAnswer(Request request, ZString* answer, void (SSHServerSettings::*store)(const ZString*));
  // -3 once stopped, else the result.
  int32_t unlessStopped(int32_t result) const;

  int32_t checkHostKey(Lock& lock);
  bool answerHostKey(ZHostEndpoint* server, ZString* fingerprint);
  int32_t authenticate(Lock& lock, const ZString* user, const ZArray* methods);
  int32_t authenticatePublicKey(Lock& lock, const ZString* user);
  int32_t authenticatePassword(Lock& lock, const ZString* user);
  ZSmartPtr<ZArray> answerKeyboardInteractive(ZString* name, ZString* instruction, ZArray* prompts);
  // The stored password, else the one asked for; null when none came.
  ZSmartPtr<ZString> password();
  void onTunnelResult(int32_t code);

  ZMutexInline m_mutex;
  const ZSmartPtr<ZCondition> m_condition = ZCondition::create();
  bool m_useRecord = false;
  ZSmartPtr<RFBServerSettings> m_settings;
  ZSmartPtr<SSHServerSettings> m_server;
  bool m_stopped = false;
  ZSmartPtr<ZSSHSocketTunnel> m_socketTunnel;
  ZSmartPtr<ZSSHSession> m_session;
  int32_t m_tunnelResult = 0;
  // The last password or passphrase given.
  ZSmartPtr<ZString> m_answer;
  // The request waiting for its answer, and whether it came.
  Request m_pending = Request::kNone;
  bool m_answered = false;
  bool m_hostKeyTrusted = false;
};
