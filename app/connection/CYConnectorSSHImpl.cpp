#include "app/connection/CYConnectorSSHImpl.h"

#include <libssh2.h>

#include <string_view>

#include "foundation/ZClassFactory.h"
#include "foundation/ZLogger.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZSystemDirectories.h"
#include "security/ZSecurityResults.h"
#include "ssh/ZSSHChannel.h"

static ZClassRegistration<CYConnectorSSHImpl> s_registration(CYConnectorSSH::kClassName, 1);

namespace {

constexpr char kLogTag[] = "CYConnectorSSHImpl";
constexpr std::string_view kMethodPassword = "password";
constexpr std::string_view kMethodPublicKey = "publickey";
constexpr std::string_view kMethodKeyboardInteractive = "keyboard-interactive";
constexpr char kPasswordMarker[] = "password:";

bool offers(const ZArray* methods, std::string_view method) {
  for (uint64_t index = 0; index < methods->count(); ++index) {
    const ZSmartPtr<ZString> name = zCast<ZString>(methods->objectAtIndex(index));
    if (name && name->utf8String() == method) return true;
  }
  return false;
}

bool isEmpty(const ZString* text) { return !text || text->length() == 0; }

// The SSH server as the user named it: the record's host, or the computer's
// address when that is blank, and the record's port.
ZSmartPtr<ZHostEndpoint> namedServer(RFBServerSettings* settings, SSHServerSettings* server) {
  ZSmartPtr<ZString> host = server->host();
  const ZSmartPtr<ZString> trimmed = host ? host->stringByTrimmingWhitespace() : nullptr;
  if (isEmpty(trimmed.get())) host = settings->address();
  if (!host) return nullptr;
  return ZHostEndpoint::create(host.get(), server->port());
}

ZSmartPtr<ZSSHKnownHosts> knownHostsStore() {
  const ZSmartPtr<ZSystemDirectories> directories = ZSystemDirectories::create();
  const ZSmartPtr<ZString> support =
      directories ? directories->applicationSupportDirectory(zString(kZBundleIdentifier).get()) : nullptr;
  if (!support) return nullptr;
  return ZSSHKnownHosts::create(
      support->stringByAppendingPathComponent(zString(CYConnectorSSHImpl::kKnownHostsFolderName).get()).get());
}

}  // namespace

CYConnectorSSHImpl::~CYConnectorSSHImpl() {
  // The tunnel's thread reports into this connector; it ends first.
  if (m_socketTunnel) m_socketTunnel->stop();
}

int32_t CYConnectorSSHImpl::unlessStopped(int32_t result) const { return m_stopped ? kZResultCancelled : result; }

template <class Event, class... Args>
bool CYConnectorSSHImpl::askAndWait(Request request, Event& event, Args... args) {
  if (m_stopped) return false;
  if (event.count() == 0) {
    zLog(kLogTag, this, kZLogLevelNotice, "nobody to ask for a missing answer");
    return false;
  }
  // Set before firing: a listener may answer inline, before the wait.
  m_pending = request;
  m_answered = false;
  event.fire(this, args...);
  while (!m_stopped && !m_answered) m_condition->waitWithTimeout(m_mutex, -1);
  m_pending = Request::kNone;
  return !m_stopped;
}

int32_t CYConnectorSSHImpl::openSession(RFBServerSettings* settings, SSHServerSettings* server, ZSocket* socket,
                                        bool useRecord, bool quiet) {
  Lock lock(m_mutex);
  if (m_stopped) return kZResultCancelled;
  if (!settings || !server || !socket) return kZResultInvalidArguments;
  m_useRecord = useRecord;
  m_settings.reset(settings);
  m_server.reset(server);
  ZSmartPtr<ZString> user = server->username();
  if (!user) user = zString("");
  if (!quiet) establishingTunnel().fire(this);

  m_session = ZSSHSession::create(socket);
  if (!m_session) return kZResultSSHFailed;
  const ZSmartPtr<ZSSHSession> session = m_session;
  session->setBlocking(true);
  session->setTimeout(kSessionTimeout);

  lock.unlock();
  int32_t result = session->handshake();
  lock.lock();
  if (m_stopped) return kZResultCancelled;
  if (result < 0) return result;

  if ((result = checkHostKey(lock)) != 0) return result;

  lock.unlock();
  const ZSmartPtr<ZArray> methods = session->authMethods(user.get());
  lock.lock();
  if (m_stopped) return kZResultCancelled;
  if (!methods) {
    // libssh2 gives no list both when the server let the user in without
    // authentication and when asking failed.
    if (libssh2_userauth_authenticated(session->nativeSession())) return 0;
    const int code = libssh2_session_last_errno(session->nativeSession());
    return code ? ZSSHSession::mapError(code) : kZResultSSHFailed;
  }
  return authenticate(lock, user.get(), methods.get());
}

int32_t CYConnectorSSHImpl::checkHostKey(Lock& lock) {
  const ZSmartPtr<ZHostEndpoint> server = namedServer(m_settings.get(), m_server.get());
  const ZSmartPtr<ZSSHKnownHosts> store = knownHostsStore();
  if (!server || !store) {
    zLog(kLogTag, this, kZLogLevelError, "no known-hosts store: the host key cannot be checked");
    return kZSSHResultHostKeyNotAccepted;
  }
  const ZSmartPtr<ZSSHHostKeyPrompt> prompt = ZSSHHostKeyPrompt::createPlatform(
      this, [this](ZHostEndpoint* named, ZString* fingerprint) { return answerHostKey(named, fingerprint); });
  const ZSmartPtr<ZSSHSession> session = m_session;
  lock.unlock();
  const int32_t result = session->checkHostKey(store.get(), server.get(), prompt.get());
  lock.lock();
  return unlessStopped(result);
}

bool CYConnectorSSHImpl::answerHostKey(ZHostEndpoint* server, ZString* fingerprint) {
  Lock lock(m_mutex);
  m_hostKeyTrusted = false;
  return askAndWait(Request::kHostKey, requestHostKeyTrust(), server, fingerprint) && m_hostKeyTrusted;
}

int32_t CYConnectorSSHImpl::authenticate(Lock& lock, const ZString* user, const ZArray* methods) {
  const ZSmartPtr<ZString> type = m_server->authType();
  const bool publicKeyType = type && type->utf8String() == std::string_view(SSHServerSettings::kAuthTypePublicKey);
  if (publicKeyType && offers(methods, kMethodPublicKey)) return authenticatePublicKey(lock, user);

  const bool password = offers(methods, kMethodPassword);
  if (!password && !offers(methods, kMethodKeyboardInteractive)) return kZResultSSHMethodNotSupported;
  if (!type || type->utf8String() != std::string_view(SSHServerSettings::kAuthTypePassword))
    return kZResultSSHMethodNotSupported;
  if (password) return authenticatePassword(lock, user);

  const ZSmartPtr<ZSSHKeyboardInteractiveResponder> responder = ZSSHKeyboardInteractiveResponder::createPlatform(
      this, [this](ZString* name, ZString* instruction, ZArray* prompts) {
        return answerKeyboardInteractive(name, instruction, prompts);
      });
  const ZSmartPtr<ZSSHSession> session = m_session;
  lock.unlock();
  const int32_t result = session->authKeyboardInteractive(user, responder.get());
  lock.lock();
  return unlessStopped(result);
}

int32_t CYConnectorSSHImpl::authenticatePublicKey(Lock& lock, const ZString* user) {
  const ZSmartPtr<ZData> key = m_server->privateKeyContent();
  if (!key) return kZResultSSHPrivateKeyNotSet;
  const ZSmartPtr<ZSSHSession> session = m_session;
  const auto attempt = [&](const ZString* passphrase) {
    lock.unlock();
    const int32_t result = session->authPublicKey(user, nullptr, key.get(), passphrase);
    lock.lock();
    return unlessStopped(result);
  };
  const ZSmartPtr<ZString> stored = m_server->publicKeyPassphrase();
  if (!isEmpty(stored.get())) return attempt(stored.get());

  const int32_t first = attempt(nullptr);
  // Only a key that cannot be read without a passphrase is helped by one; a
  // key the server refused, or a failed session, is not.
  if (first != kZResultSSHPrivateKeyUnreadable) return first;
  if (!askAndWait(Request::kPassphrase, requestPublicKeyPassphrase())) return unlessStopped(first);
  const ZSmartPtr<ZString> passphrase = m_answer ? m_answer : zString("");
  return attempt(passphrase.get());
}

int32_t CYConnectorSSHImpl::authenticatePassword(Lock& lock, const ZString* user) {
  ZSmartPtr<ZString> secret = password();
  if (m_stopped) return kZResultCancelled;
  // Without an answer the server hears an empty password and refuses it.
  if (!secret) secret = zString("");
  const ZSmartPtr<ZSSHSession> session = m_session;
  lock.unlock();
  const int32_t result = session->authPassword(user, secret.get());
  lock.lock();
  return unlessStopped(result);
}

ZSmartPtr<ZString> CYConnectorSSHImpl::password() {
  ZSmartPtr<ZString> stored = m_useRecord ? m_server->password() : nullptr;
  if (!isEmpty(stored.get())) return stored;
  if (!askAndWait(Request::kPassword, requestPassword())) return nullptr;
  return m_answer;
}

ZSmartPtr<ZArray> CYConnectorSSHImpl::answerKeyboardInteractive(ZString*, ZString*, ZArray* prompts) {
  Lock lock(m_mutex);
  if (!prompts || prompts->count() != 1) return nullptr;
  const ZSmartPtr<ZString> prompt = zCast<ZString>(prompts->objectAtIndex(0));
  if (!prompt ||
      prompt->rangeOfString(zString(kPasswordMarker).get(), kZStringCaseInsensitive).location == ZRange::kNotFound)
    return nullptr;
  const ZSmartPtr<ZString> secret = password();
  if (!secret || m_stopped) return nullptr;
  return ZArray::createWithObject(secret.get());
}

int32_t CYConnectorSSHImpl::openChannelStreams(ZSmartPtr<ZInputStream>* input, ZSmartPtr<ZOutputStream>* output) {
  if (!input || !output) return kZResultInvalidArguments;
  Lock lock(m_mutex);
  if (m_stopped) return kZResultCancelled;
  if (!m_session || !m_settings) return kZResultFail;
  const ZSmartPtr<ZSSHSession> session = m_session;
  const ZSmartPtr<ZString> host = m_settings->address();
  if (!host) return kZResultInvalidArguments;
  const int64_t port = m_settings->port();
  session->setBlocking(false);
  ZSmartPtr<ZSSHChannel> channel;
  int32_t result = kZResultInProgress;
  while (!m_stopped) {
    result = session->openDirectTcpip(host.get(), port, &channel);
    if (result != kZResultInProgress) break;
    // The stop flag is set under the mutex and wakes this wait.
    m_condition->waitWithTimeout(m_mutex, kChannelRetryInterval);
  }
  if (m_stopped) return kZResultCancelled;
  if (result < 0) return result;
  *input = ZSSHInputStream::create(channel.get());
  *output = ZSSHOutputStream::create(channel.get());
  return 0;
}

int32_t CYConnectorSSHImpl::openLocalListener(ZSmartPtr<ZSocketEndpoint>* local) {
  if (!local) return kZResultInvalidArguments;
  Lock lock(m_mutex);
  if (m_stopped) return kZResultCancelled;
  if (!m_session || !m_settings) return kZResultFail;
  const ZSmartPtr<ZString> host = m_settings->address();
  if (!host) return kZResultFail;
  const ZSmartPtr<ZSSHSession> session = m_session;
  const ZSmartPtr<ZHostEndpoint> target = ZHostEndpoint::create(host.get(), m_settings->port());
  const ZSmartPtr<ZSocketEndpoint> loopback = ZSocketEndpoint::createWithString(zString("127.0.0.1").get(), 0);
  // The tunnel reports on its thread with its own mutex held and then takes
  // this connector's, so the tunnel is never called with this one held.
  lock.unlock();
  const ZSmartPtr<ZSSHSocketTunnel> tunnel = ZSSHSocketTunnel::create(session.get(), target.get(), loopback.get());
  if (!tunnel) return kZResultFail;
  // The listener holds nothing (the connector owns the tunnel); the tunnel
  // is stopped, which ends its reports, before the connector goes.
  tunnel->listeners().addSelector(this, [this](int32_t code) { onTunnelResult(code); });
  const ZSmartPtr<ZSocketEndpoint> bound = tunnel->localEndpoint();
  tunnel->start();
  lock.lock();
  // A stop that came meanwhile did not see this tunnel.
  const bool stopped = m_stopped;
  const ZSmartPtr<ZSSHSocketTunnel> replaced = stopped ? tunnel : std::move(m_socketTunnel);
  if (!stopped) m_socketTunnel = tunnel;
  lock.unlock();
  if (replaced) replaced->stop();
  if (stopped) return kZResultCancelled;
  *local = bound;
  return 0;
}

void CYConnectorSSHImpl::onTunnelResult(int32_t code) {
  Lock lock(m_mutex);
  m_tunnelResult = code;
  if (!m_stopped) tunnelResult().fire(this, ZResultValue(code));
}

int32_t CYConnectorSSHImpl::tunnelResultCode() {
  Lock lock(m_mutex);
  return m_tunnelResult;
}

ZSmartPtr<ZSSHSession> CYConnectorSSHImpl::session() {
  Lock lock(m_mutex);
  return m_session;
}

void CYConnectorSSHImpl::removeAllListeners() {
  Lock lock(m_mutex);
  removeEventListeners();
}

void CYConnectorSSHImpl::stop() {
  ZSmartPtr<ZSSHSocketTunnel> tunnel;
  {
    Lock lock(m_mutex);
    m_stopped = true;
    m_condition->broadcast();
    tunnel = m_socketTunnel;
    // Ends a blocking SSH call in progress rather than waiting out its time
    // limit; the session is of no use once stopped.
    if (m_session && m_session->socket()) m_session->socket()->cancel();
  }
  if (tunnel) tunnel->stop();
}

void CYConnectorSSHImpl::continueWithPassword(ZString* password) {
  storeAnswer(Request::kPassword, password, &SSHServerSettings::setPassword);
}

void CYConnectorSSHImpl::continueWithPrivateKeyPassphrase(ZString* passphrase) {
  storeAnswer(Request::kPassphrase, passphrase, &SSHServerSettings::setPublicKeyPassphrase);
}

void CYConnectorSSHImpl::storeAnswer(Request request, ZString* answer,
                                     void (SSHServerSettings::*store)(const ZString*)) {
  Lock lock(m_mutex);
  m_answer.reset(answer);
  if (m_useRecord && m_server) (m_server.get()->*store)(answer);
  if (m_pending == request) m_answered = true;
  m_condition->broadcast();
}

void CYConnectorSSHImpl::continueWithHostKeyTrust(bool trusted) {
  Lock lock(m_mutex);
  m_hostKeyTrusted = trusted;
  if (m_pending == Request::kHostKey) m_answered = true;
  m_condition->broadcast();
}
