#pragma once
// An SSH client session over a TCP socket already connected to the server:
// handshake, the server's host key checked against the application's
// known-hosts store, user authentication (password, keyboard-interactive,
// public key from memory) and "direct-tcpip" channels. There is no shell,
// command execution, file transfer or remote forwarding.
//
// The usual order: create, setBlocking(true) with a time-out, handshake,
// checkHostKey, authMethods, one authentication, setBlocking(false), then
// channels. No user name or secret leaves for a server whose key has not been
// checked: the authentication calls answer kZSSHResultHostKeyNotAccepted
// until checkHostKey succeeded.
//
// libssh2 moves its bytes through the ZSocket, never through the bare
// descriptor, so a socket cancelled from another thread cannot have a later
// write land on a descriptor that the system has handed out again.
//
// Results: the codes of mapError, and the two host-key codes of
// ZSSHKnownHosts.h. Passwords, passphrases and keys are never logged.
//
// The session has no lock: one thread at a time makes its calls.

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZObject.h"
#include "foundation/ZSelector.h"
#include "foundation/ZString.h"
#include "network/ZSocket.h"
#include "network/ZSocketEndpoint.h"
#include "security/ZSecurityResults.h"
#include "ssh/ZSSHHelper.h"
#include "ssh/ZSSHKnownHosts.h"

typedef struct _LIBSSH2_SESSION LIBSSH2_SESSION;

class ZSSHChannel;

// Asked with (server, fingerprint "SHA256:...") when the store has no key for
// the server; true trusts the key and stores it.
using ZSSHHostKeyPrompt = ZSelectorMethod<bool(ZHostEndpoint*, ZString*)>;
// Asked with (name or null, instruction or null, prompt texts); answers the
// responses in the prompts' order, or null for none.
using ZSSHKeyboardInteractiveResponder = ZSelectorMethod<ZSmartPtr<ZArray>(ZString*, ZString*, ZArray*)>;

class ZSSHSession : public ZObject {
 public:
  static constexpr char kClassName[] = "ZSSHSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZSSHSession, ZObject>(this, name); }

  // Null for a null socket or when libssh2 cannot make a session.
  static ZSmartPtr<ZSSHSession> create(ZSocket* socket);

  // Blocking, the whole handshake ends by the time-out (60 s when none was
  // set) with -2, however the server paces its bytes. Lines of text the
  // server sends before its identification line are skipped; past 1,024
  // lines or 64 KiB of them the handshake fails with -2106.
  int32_t handshake();
  // "SHA256:" and the unpadded base64 of the SHA-256 of the server's key
  // blob; null before the handshake.
  ZSmartPtr<ZString> hostKeyFingerprint() const;
  // 0 when the store holds the server's key or the prompt accepted it (it is
  // then stored); kZSSHResultHostKeyChanged when the store holds another key;
  // kZSSHResultHostKeyNotAccepted when the prompt declined or there is none;
  // -2106 before a handshake; the store's failure to read.
  int32_t checkHostKey(ZSSHKnownHosts* store, ZHostEndpoint* server, ZSSHHostKeyPrompt* prompt);

  // The methods the server offers the user; null when libssh2 gives none (a
  // failure, or a server that let the user in without authentication).
  ZSmartPtr<ZArray> authMethods(const ZString* user);
  int32_t authPassword(const ZString* user, const ZString* password);
  // The private key as text (PEM or OpenSSH); the public key may be null.
  int32_t authPublicKey(const ZString* user, const ZData* publicKey, const ZData* privateKey,
                        const ZString* passphrase);
  int32_t authKeyboardInteractive(const ZString* user, ZSSHKeyboardInteractiveResponder* responder);

  void setBlocking(bool blocking);
  void setTimeout(double seconds);

  // A channel to the host and port as the server sees them. Non-blocking,
  // -101 while the open would block; the next call must then ask for the
  // same host and port (libssh2 goes on with the open under way): another
  // target gives -2105 until that open is done.
  int32_t openDirectTcpip(const ZString* host, int64_t port, ZSmartPtr<ZSSHChannel>* channel);

  // 0 when the text carries the begin marker of a PEM RSA, PEM encrypted
  // PKCS #8, PEM PKCS #8 or OpenSSH private key (any letter case); -1
  // otherwise and for null.
  static int32_t isSupportedPrivateKey(const ZString* keyText);
  // A libssh2 result as a result code (logged unless it is would-block).
  static int32_t mapError(int code);

  ZSocket* socket() const { return m_socket.get(); }
  LIBSSH2_SESSION* nativeSession() const { return m_session; }

 private:
  explicit ZSSHSession(ZSocket* socket);
  ~ZSSHSession() override;

  // libssh2's callbacks, which reach the session through its abstract pointer.
  friend struct ZSSHSessionCallbacks;

  int32_t requireTrustedHost() const;
  int32_t handshakeResult(int code) const;
  // What libssh2 receives: from the server's identification line on.
  ssize_t receiveFromServer(void* buffer, size_t length);
  // Drops the server's lines before its identification: 1 once the line's
  // start has come (held in m_greetingLine), else what receiving gave.
  ssize_t readGreeting();

  LIBSSH2_SESSION* m_session = nullptr;
  ZSmartPtr<ZSocket> m_socket;
  ZSmartPtr<ZSSHHelper> m_helper;
  ZSmartPtr<ZSSHKeyboardInteractiveResponder> m_responder;
  bool m_hostTrusted = false;
  // The target of a channel open that would have blocked, until it ends.
  std::string m_pendingHost;
  int64_t m_pendingPort = -1;
  double m_timeout = 0;
  // The server's text before its identification line: the line so far, what
  // was dropped, and the failure it caused.
  bool m_identified = false;
  std::string m_greetingLine;
  uint32_t m_greetingLines = 0;
  uint64_t m_greetingBytes = 0;
  int32_t m_greetingFailure = 0;
};
