#include "ssh/ZSSHSession.h"

#include <libssh2.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/ZClassFactory.h"
#include "foundation/ZClock.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "security/ZBase64.h"
#include "security/ZSHA.h"
#include "security/ZSecureWipe.h"
#include "security/ZSecurityResults.h"
#include "ssh/ZSSHChannel.h"

namespace {

constexpr char kLogTag[] = "ZSSHSession";

// How libssh2's messages begin when it cannot read a private key text: it
// tries the PEM forms, then the OpenSSH form, whose parser has the last word.
constexpr const char* kUnreadableKeyMessages[] = {"Unable to extract public key", "Error parsing PEM"};

// libssh2's text for a channel open that the server refused by policy.
constexpr char kProhibitedMessage[] = "administratively prohibited";

bool lastErrorContains(LIBSSH2_SESSION* session, const char* text) {
  char* message = nullptr;
  int length = 0;
  libssh2_session_last_error(session, &message, &length, 0);
  return message && strstr(message, text) != nullptr;
}

bool isUnreadableKey(LIBSSH2_SESSION* session, int code) {
  // A sealed OpenSSH key with a wrong or missing passphrase has its own code.
  if (code == LIBSSH2_ERROR_KEYFILE_AUTH_FAILED) return true;
  if (code != LIBSSH2_ERROR_PROTO && code != LIBSSH2_ERROR_FILE) return false;
  char* message = nullptr;
  int length = 0;
  libssh2_session_last_error(session, &message, &length, 0);
  if (!message) return false;
  for (const char* prefix : kUnreadableKeyMessages) {
    if (strncmp(message, prefix, strlen(prefix)) == 0) return true;
  }
  return false;
}

ZSSHSession* sessionOf(void** abstract) { return static_cast<ZSSHSession*>(*abstract); }

// Non-blocking, errno-style as libssh2 expects it.
ssize_t receiveFrom(ZSocket* socket, void* buffer, size_t length) {
  uint64_t received = 0;
  const int32_t result = socket->receive(buffer, length, &received, nullptr);
  if (result == 0) return static_cast<ssize_t>(received);
  if (result == kZResultWouldBlock) return -EAGAIN;
  if (result == kZResultEndOfStream) return 0;
  return -ECONNRESET;
}

// How the server's identification line begins.
constexpr std::string_view kIdentification = "SSH-";
// A server may send lines of text before that line; more than these is no
// SSH server worth waiting for.
constexpr uint32_t kMaxGreetingLines = 1024;
constexpr uint64_t kMaxGreetingBytes = 65536;

// The handshake's time when the session was given none.
constexpr double kDefaultHandshakeTimeout = 60;

}  // namespace

struct ZSSHSessionCallbacks {
  // Non-blocking moves through the socket; errno-style results as libssh2
  // expects them.
  static ssize_t send(libssh2_socket_t, const void* buffer, size_t length, int, void** abstract) {
    uint64_t sent = 0;
    const int32_t result = sessionOf(abstract)->m_socket->send(buffer, length, &sent, nullptr);
    if (result == 0) return static_cast<ssize_t>(sent);
    if (result == kZResultInProgress) return -EAGAIN;
    return -EPIPE;
  }

  static ssize_t receive(libssh2_socket_t, void* buffer, size_t length, int, void** abstract) {
    return sessionOf(abstract)->receiveFromServer(buffer, length);
  }

  static void keyboardInteractive(const char* name, int nameLength, const char* instruction, int instructionLength,
                                  int promptCount, const LIBSSH2_USERAUTH_KBDINT_PROMPT* prompts,
                                  LIBSSH2_USERAUTH_KBDINT_RESPONSE* responses, void** abstract) {
    if (promptCount <= 0) return;
    for (int index = 0; index < promptCount; ++index) responses[index] = {nullptr, 0};
    ZSSHSession* session = sessionOf(abstract);
    if (!session->m_responder) return;
    ZSmartPtr<ZMutableArray> texts = ZMutableArray::create();
    for (int index = 0; index < promptCount; ++index) {
      ZSmartPtr<ZString> text = zString(std::string_view(prompts[index].text, prompts[index].length));
      texts->addObject(text ? text : zString(""));
    }
    // A name or instruction the server did not send stays null.
    ZSmartPtr<ZString> nameText = nameLength > 0 ? zString(std::string_view(name, nameLength)) : nullptr;
    ZSmartPtr<ZString> instructionText =
        instructionLength > 0 ? zString(std::string_view(instruction, instructionLength)) : nullptr;
    ZSmartPtr<ZArray> answers = session->m_responder->invoke(nameText.get(), instructionText.get(), texts.get());
    if (!answers) return;
    const uint64_t count = std::min<uint64_t>(answers->count(), static_cast<uint64_t>(promptCount));
    for (uint64_t index = 0; index < count; ++index) {
      ZSmartPtr<ZString> answer = answers->objectAtIndexAs<ZString>(index);
      if (!answer) continue;
      const char* text = answer->utf8String();
      // libssh2 frees each response with the C library's free.
      responses[index].text = strdup(text);
      responses[index].length = responses[index].text ? static_cast<unsigned int>(strlen(text)) : 0;
    }
  }
};

ZSmartPtr<ZSSHSession> ZSSHSession::create(ZSocket* socket) {
  if (!socket) return nullptr;
  ZSmartPtr<ZSSHSession> session(new ZSSHSession(socket));
  if (!session->m_session) return nullptr;
  return session;
}

ZSSHSession::ZSSHSession(ZSocket* socket) : m_socket(socket) {
  m_helper = ZClassFactory::shared()->createInstanceOf<ZSSHHelper>();
  m_session = libssh2_session_init_ex(nullptr, nullptr, nullptr, this);
  if (!m_session) return;
  libssh2_session_callback_set(m_session, LIBSSH2_CALLBACK_SEND, reinterpret_cast<void*>(&ZSSHSessionCallbacks::send));
  libssh2_session_callback_set(m_session, LIBSSH2_CALLBACK_RECV,
                               reinterpret_cast<void*>(&ZSSHSessionCallbacks::receive));
}

ZSSHSession::~ZSSHSession() {
  if (!m_session) return;
  // A short, bounded goodbye: a server that is gone costs at most the time-out.
  libssh2_session_set_timeout(m_session, 2000);
  libssh2_session_set_blocking(m_session, 1);
  if (m_socket->nativeDescriptor() >= 0) libssh2_session_disconnect(m_session, "Normal Shutdown");
  libssh2_session_free(m_session);
}

int32_t ZSSHSession::handshake() {
  const int descriptor = m_socket->nativeDescriptor();
  if (descriptor < 0) return kZResultNotReady;
  // Non-blocking, the caller paces the steps and their waits.
  if (!libssh2_session_get_blocking(m_session))
    return handshakeResult(libssh2_session_handshake(m_session, descriptor));
  // Blocking, libssh2 would give each wait the whole time-out, and a server
  // that sends a little now and then would never be timed out: the steps
  // run non-blocking here, each wait with what is left of one deadline.
  const double deadline = ZClock::monotonic()->now() + (m_timeout > 0 ? m_timeout : kDefaultHandshakeTimeout);
  libssh2_session_set_blocking(m_session, 0);
  int32_t result = 0;
  int code;
  while ((code = libssh2_session_handshake(m_session, descriptor)) == LIBSSH2_ERROR_EAGAIN) {
    const double left = deadline - ZClock::monotonic()->now();
    if (left <= 0) {
      zLog(kLogTag, this, kZLogLevelNotice, "handshake timed out");
      result = kZResultTimeout;
      break;
    }
    const int32_t waited = libssh2_session_block_directions(m_session) & LIBSSH2_SESSION_BLOCK_OUTBOUND
                               ? m_socket->waitWritable(left)
                               : m_socket->waitReadable(left);
    // The waits' own time-outs (-101, -102) leave the deadline to the loop.
    if (waited < 0 && waited != kZResultInProgress && waited != kZResultWouldBlock) {
      result = waited;
      break;
    }
  }
  libssh2_session_set_blocking(m_session, 1);
  return result < 0 ? result : handshakeResult(code);
}

int32_t ZSSHSession::handshakeResult(int code) const {
  // libssh2 knows only that receiving failed; the reason is this session's.
  if (m_greetingFailure < 0) return m_greetingFailure;
  return mapError(code);
}

ssize_t ZSSHSession::receiveFromServer(void* buffer, size_t length) {
  if (!m_identified) {
    if (const ssize_t greeted = readGreeting(); greeted <= 0) return greeted;
  }
  // The start of the identification line goes to libssh2 before the rest.
  if (!m_greetingLine.empty()) {
    const size_t count = std::min(length, m_greetingLine.size());
    memcpy(buffer, m_greetingLine.data(), count);
    m_greetingLine.erase(0, count);
    return static_cast<ssize_t>(count);
  }
  return receiveFrom(m_socket.get(), buffer, length);
}

ssize_t ZSSHSession::readGreeting() {
  for (;;) {
    char byte = 0;
    if (const ssize_t received = receiveFrom(m_socket.get(), &byte, 1); received <= 0) return received;
    m_greetingLine.push_back(byte);
    if (m_greetingLine == kIdentification) {
      m_identified = true;
      return 1;
    }
    const bool lineEnded = byte == '\n';
    if (lineEnded) m_greetingLine.clear();
    if (++m_greetingBytes > kMaxGreetingBytes || (lineEnded && ++m_greetingLines > kMaxGreetingLines)) {
      zLog(kLogTag, this, kZLogLevelNotice, "no identification after %llu bytes of text",
           static_cast<unsigned long long>(m_greetingBytes));
      m_greetingFailure = kZResultSSHNegotiationFailed;
      return -EPROTO;
    }
  }
}

ZSmartPtr<ZString> ZSSHSession::hostKeyFingerprint() const {
  size_t length = 0;
  int type = 0;
  const char* key = libssh2_session_hostkey(m_session, &length, &type);
  if (!key || length == 0) return nullptr;
  ZSmartPtr<ZMutableData> digest = shaDigest(256, key, length);
  ZSmartPtr<ZMutableString> text = encodeBase64(digest.get());
  // The familiar form of the fingerprint drops the padding.
  ZSmartPtr<ZMutableString> result = ZMutableString::createWithCString("SHA256:", kZStringEncodingUTF8);
  std::string encoded = text->utf8String();
  while (!encoded.empty() && encoded.back() == '=') encoded.pop_back();
  result->appendUTF8String(encoded.c_str());
  return result;
}

int32_t ZSSHSession::checkHostKey(ZSSHKnownHosts* store, ZHostEndpoint* server, ZSSHHostKeyPrompt* prompt) {
  m_hostTrusted = false;
  if (!store || !server) return kZResultInvalidArguments;
  ZSmartPtr<ZString> fingerprint = hostKeyFingerprint();
  if (!fingerprint) return kZResultSSHNegotiationFailed;
  ZSmartPtr<ZString> stored;
  const int32_t result = store->fingerprintFor(server, &stored);
  if (result == 0) {
    if (!stored->isEqual(fingerprint.get())) {
      zLog(kLogTag, this, kZLogLevelError, "host key of %Z changed: stored %Z, offered %Z", server, stored.get(),
           fingerprint.get());
      return kZSSHResultHostKeyChanged;
    }
    m_hostTrusted = true;
    return 0;
  }
  if (result != kZResultNotFound) return result;
  if (!prompt || !prompt->invoke(server, fingerprint.get())) return kZSSHResultHostKeyNotAccepted;
  const int32_t storeResult = store->setFingerprint(server, fingerprint.get());
  // The user trusted the key for this connection; a store that cannot keep it
  // only means being asked again next time.
  if (storeResult != 0) zLog(kLogTag, this, kZLogLevelError, "host key of %Z not stored: %d", server, storeResult);
  m_hostTrusted = true;
  return 0;
}

int32_t ZSSHSession::requireTrustedHost() const { return m_hostTrusted ? 0 : kZSSHResultHostKeyNotAccepted; }

ZSmartPtr<ZArray> ZSSHSession::authMethods(const ZString* user) {
  if (!user || requireTrustedHost() != 0) return nullptr;
  const char* name = user->utf8String();
  const char* list = libssh2_userauth_list(m_session, name, static_cast<unsigned int>(strlen(name)));
  if (!list) return nullptr;
  ZSmartPtr<ZString> text = zString(list);
  ZSmartPtr<ZString> comma = zString(",");
  return text->componentsSeparatedByString(comma.get());
}

int32_t ZSSHSession::authPassword(const ZString* user, const ZString* password) {
  if (!user || !password) return kZResultInvalidArguments;
  if (const int32_t result = requireTrustedHost()) return result;
  const char* name = user->utf8String();
  const char* secret = password->utf8String();
  return mapError(libssh2_userauth_password_ex(m_session, name, static_cast<unsigned int>(strlen(name)), secret,
                                               static_cast<unsigned int>(strlen(secret)), nullptr));
}

int32_t ZSSHSession::authPublicKey(const ZString* user, const ZData* publicKey, const ZData* privateKey,
                                   const ZString* passphrase) {
  if (!user) return kZResultInvalidArguments;
  if (!privateKey) return kZResultSSHPrivateKeyNotSet;
  if (const int32_t result = requireTrustedHost()) return result;
  const char* name = user->utf8String();
  // The key text with a terminating zero, wiped before it is freed.
  std::vector<char> key(privateKey->length() + 1, '\0');
  if (privateKey->length() > 0) memcpy(key.data(), privateKey->bytes(), privateKey->length());
  const int code = libssh2_userauth_publickey_frommemory(
      m_session, name, strlen(name), publicKey ? reinterpret_cast<const char*>(publicKey->bytes()) : nullptr,
      publicKey ? publicKey->length() : 0, key.data(), privateKey->length(),
      passphrase ? passphrase->utf8String() : nullptr);
  zWipeBytes(key.data(), key.size());
  // libssh2 reports a key it cannot read (a wrong or missing passphrase, text
  // that is no key) as a protocol error; it is the key's fault, and the user
  // must hear so rather than that SSH failed.
  if (isUnreadableKey(m_session, code)) {
    zLog(kLogTag, this, kZLogLevelNotice, "ssh err %d: private key cannot be read", code);
    return kZResultSSHPrivateKeyUnreadable;
  }
  return mapError(code);
}

int32_t ZSSHSession::authKeyboardInteractive(const ZString* user, ZSSHKeyboardInteractiveResponder* responder) {
  if (!user) return kZResultInvalidArguments;
  if (const int32_t result = requireTrustedHost()) return result;
  m_responder.reset(responder);
  const char* name = user->utf8String();
  return mapError(libssh2_userauth_keyboard_interactive_ex(m_session, name, static_cast<unsigned int>(strlen(name)),
                                                           &ZSSHSessionCallbacks::keyboardInteractive));
}

void ZSSHSession::setBlocking(bool blocking) { libssh2_session_set_blocking(m_session, blocking ? 1 : 0); }

void ZSSHSession::setTimeout(double seconds) {
  m_timeout = seconds;
  libssh2_session_set_timeout(m_session, static_cast<long>(seconds * 1000));
}

int32_t ZSSHSession::openDirectTcpip(const ZString* host, int64_t port, ZSmartPtr<ZSSHChannel>* channel) {
  if (!host || !channel) return kZResultInvalidArguments;
  const char* hostText = host->utf8String();
  if (m_pendingPort >= 0 && (m_pendingHost != hostText || m_pendingPort != port)) {
    zLog(kLogTag, this, kZLogLevelNotice, "a channel open to another target is still under way");
    return kZResultSSHFailed;
  }
  LIBSSH2_CHANNEL* native =
      libssh2_channel_direct_tcpip_ex(m_session, hostText, static_cast<int>(port), "127.0.0.1", 22);
  const int code = native ? 0 : libssh2_session_last_errno(m_session);
  if (code == LIBSSH2_ERROR_EAGAIN) {
    m_pendingHost = hostText;
    m_pendingPort = port;
  } else {
    m_pendingPort = -1;
  }
  if (!native) {
    // libssh2 gives every refused open the same code; the server's reason
    // tells a policy refusal (forwarding not allowed) from an unreachable
    // destination, and the user needs to know which.
    if (code == LIBSSH2_ERROR_CHANNEL_FAILURE && lastErrorContains(m_session, kProhibitedMessage)) {
      zLog(kLogTag, this, kZLogLevelNotice, "ssh err %d: channel administratively prohibited", code);
      return kZResultSSHChannelRequestDenied;
    }
    return mapError(code);
  }
  *channel = ZSSHChannel::create(native, this);
  return 0;
}

int32_t ZSSHSession::isSupportedPrivateKey(const ZString* keyText) {
  if (!keyText) return kZResultFail;
  static const char* const kMarkers[] = {"BEGIN RSA PRIVATE KEY", "BEGIN ENCRYPTED PRIVATE KEY", "BEGIN PRIVATE KEY",
                                         "BEGIN OPENSSH PRIVATE KEY"};
  for (const char* marker : kMarkers) {
    ZSmartPtr<ZString> text = zString(marker);
    if (keyText->rangeOfString(text.get(), kZStringCaseInsensitive).location != ZRange::kNotFound) return 0;
  }
  return kZResultFail;
}

int32_t ZSSHSession::mapError(int code) {
  if (code == 0) return 0;
  if (code == LIBSSH2_ERROR_EAGAIN) return kZResultInProgress;
  zLog(kLogTag, nullptr, kZLogLevelNotice, "ssh err %d", code);
  switch (code) {
    case LIBSSH2_ERROR_KEX_FAILURE: return kZResultSSHKeyExchangeFailed;
    case LIBSSH2_ERROR_SOCKET_SEND: return kZResultFail;
    case LIBSSH2_ERROR_TIMEOUT: return kZResultTimeout;
    case LIBSSH2_ERROR_SOCKET_DISCONNECT: return kZResultEndOfStream;
    case LIBSSH2_ERROR_PASSWORD_EXPIRED: return kZResultSSHPasswordExpired;
    case LIBSSH2_ERROR_FILE: return kZResultSSHPrivateKeyUnreadable;
    case LIBSSH2_ERROR_AUTHENTICATION_FAILED: return kZResultSSHAuthenticationFailed;
    case LIBSSH2_ERROR_PUBLICKEY_UNVERIFIED: return kZResultSSHPublicKeyUnverified;
    case LIBSSH2_ERROR_CHANNEL_FAILURE: return kZResultSSHDestinationUnreachable;
    case LIBSSH2_ERROR_CHANNEL_REQUEST_DENIED: return kZResultSSHChannelRequestDenied;
    case LIBSSH2_ERROR_CHANNEL_CLOSED: return kZResultEndOfStream;
    default: return kZResultSSHFailed;
  }
}
