#include "PlusModules/SSLStream/OpenSSL/ZSSL.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLBIO.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLCertificate.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLContext.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLErrorQueueMark.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLVerification.h"
#include "foundation/ZArray.h"
#include "foundation/ZLogger.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZString.h"
#include "security/ZSSLSystemTrust.h"
#include "security/ZSecurityResults.h"

namespace {

constexpr char kWaitReadSourceName[] = "ZSSL wait read";
constexpr char kLogTag[] = "SSL";

// A certificate that carries only this DNS name, for matching a name on its
// own by the same rules as a server's certificate; null when OpenSSL fails.
X509* certificateNaming(const char* name) {
  X509* certificate = X509_new();
  GENERAL_NAMES* names = GENERAL_NAMES_new();
  GENERAL_NAME* entry = GENERAL_NAME_new();
  ASN1_IA5STRING* text = ASN1_IA5STRING_new();
  bool built = certificate && names && entry && text && ASN1_STRING_set(text, name, -1) == 1;
  if (built) {
    GENERAL_NAME_set0_value(entry, GEN_DNS, text);
    text = nullptr;
    built = sk_GENERAL_NAME_push(names, entry) > 0;
    if (built) entry = nullptr;
  }
  built = built && X509_add1_ext_i2d(certificate, NID_subject_alt_name, names, 0, X509V3_ADD_DEFAULT) == 1;
  ASN1_IA5STRING_free(text);
  GENERAL_NAME_free(entry);
  GENERAL_NAMES_free(names);
  if (!built) {
    X509_free(certificate);
    return nullptr;
  }
  return certificate;
}

// OpenSSL 3 reports a transport that ends without close_notify as a protocol
// error; callers take it for what it is, a connection cut short.
bool isUnexpectedEOF(unsigned long error) {
  return ERR_GET_LIB(error) == ERR_LIB_SSL && ERR_GET_REASON(error) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}

}  // namespace

ZSmartPtr<ZSSL> ZSSL::create(ZOpenSSLContext* context, ZOpenSSLBIO* bio, uint32_t options, bool client,
                             const ZString* hostName) {
  if (!context || !context->sslContext() || !bio) return nullptr;
  ZSmartPtr<ZSSL> session(new ZSSL(context, bio, options, client, hostName));
  if (!session->m_ssl) return nullptr;
  return session;
}

ZSSL::ZSSL(ZOpenSSLContext* context, ZOpenSSLBIO* bio, uint32_t options, bool client, const ZString* hostName)
    : m_client(client), m_bio(bio), m_context(context), m_hostName(const_cast<ZString*>(hostName)), m_options(options) {
  const ZOpenSSLErrorQueueMark mark;
  m_ssl = SSL_new(context->sslContext());
  if (!m_ssl) return;
  const char* name = hostName ? hostName->utf8String() : nullptr;
  if (name && *name) SSL_set_tlsext_host_name(m_ssl, name);
  BIO* transport = bio->createBIO();
  if (!transport) {
    SSL_free(m_ssl);
    m_ssl = nullptr;
    return;
  }
  // One BIO for both directions: SSL_set_bio takes over its one reference.
  SSL_set_bio(m_ssl, transport, transport);
}

ZSSL::~ZSSL() {
  stopWaitingForRead();
  // The SSL frees the BIO, which points at m_bio: it goes first.
  if (m_ssl) SSL_free(m_ssl);
}

bool ZSSL::shouldVerify() const { return m_client && !(m_options & kZSSLOptionNoVerification); }

int32_t ZSSL::finishHandshake(int32_t result) {
  m_handshakeDone = true;
  m_handshakeResult = result;
  // From now on every transport read is non-blocking, so OpenSSL may take
  // whatever has arrived at once instead of a record at a time.
  SSL_set_read_ahead(m_ssl, 1);
  return result;
}

int32_t ZSSL::handshake() {
  std::lock_guard lock(m_mutex);
  if (m_handshakeDone) return m_handshakeResult;
  m_bio->setReadMode(true);
  m_bio->setWriteMode(ZOpenSSLBIO::WriteMode::synchronous);
  const int result = m_client ? SSL_connect(m_ssl) : SSL_accept(m_ssl);
  switch (SSL_get_error(m_ssl, result)) {
    case SSL_ERROR_NONE: return finishHandshake(shouldVerify() ? verifyPeer() : 0);
    case SSL_ERROR_WANT_READ: return kZResultWouldBlock;
    case SSL_ERROR_WANT_WRITE: return kZResultInProgress;
    default:
      logFailedHandshake();
      // A dead handshake stays dead: OpenSSL cannot resume it.
      return finishHandshake(kZSSLErrorNegotiationFailed);
  }
}

void ZSSL::logFailedHandshake() {
  const char* reason = ERR_reason_error_string(ERR_peek_error());
  zLog(kLogTag, this, 2, "handshake failed: %s", reason ? reason : "connection ended");
  ERR_clear_error();
}

int32_t ZSSL::verifyPeer() {
  const ZOpenSSLErrorQueueMark mark;
  int32_t result;
  X509* leaf = SSL_get0_peer_certificate(m_ssl);
  const long verified = SSL_get_verify_result(m_ssl);
  if (verified != X509_V_OK) {
    result = zOpenSSLRefusalForVerifyError(verified);
  } else if (!leaf) {
    // Nothing the system trust could judge either.
    return m_options & kZSSLOptionAnonymousDH ? 0 : kZSSLErrorNegotiationFailed;
  } else {
    result = zOpenSSLCheckHostName(leaf, m_hostName ? m_hostName->utf8String() : nullptr);
  }
  if (result < 0) result = askSystemTrust(result);
  if (result < 0) {
    zLog(kLogTag, this, 2, "certificate of %s refused: %d", m_hostName ? m_hostName->utf8String() : "(no name)",
         result);
  }
  return result;
}

int32_t ZSSL::askSystemTrust(int32_t result) {
  const ZSmartPtr<ZSSLSystemTrust> trust = ZSSLSystemTrust::create();
  STACK_OF(X509)* chain = SSL_get_peer_cert_chain(m_ssl);
  if (!trust || !chain || sk_X509_num(chain) == 0) return result;
  ZSmartPtr<ZMutableArray> certificates = ZMutableArray::create();
  for (int i = 0; i < sk_X509_num(chain); ++i) {
    certificates->addObject(ZOpenSSLCertificate::createWithX509(sk_X509_value(chain, i)));
  }
  int32_t verdict = ZSSLSystemTrust::kVerdictOther;
  int32_t refusal = kZSSLErrorRejectedBySystemTrust;
  if (trust->evaluateWithRefusal(certificates.get(), m_hostName.get(), &verdict, &refusal) != 0) {
    return kZSSLErrorRejectedBySystemTrust;
  }
  return ZSSLSystemTrust::accepts(verdict) ? 0 : refusal;
}

int32_t ZSSL::hostNameMatches(const ZString* certificateName, const ZString* hostName) {
  const char* pattern = certificateName ? certificateName->utf8String() : nullptr;
  if (!pattern || !*pattern || !hostName) return kZResultFail;
  const ZOpenSSLErrorQueueMark mark;
  X509* certificate = certificateNaming(pattern);
  if (!certificate) return kZResultFail;
  const int32_t result = zOpenSSLCheckHostName(certificate, hostName->utf8String());
  X509_free(certificate);
  return result == 0 ? 0 : kZResultFail;
}

// --- Asynchronous handshake.

void ZSSL::startAsyncHandshake(ZRunLoop* runLoop, ZSSLHandshakeCompletion* completion) {
  m_completion.reset(completion);
  m_runLoop.reset(runLoop);
  m_bio->setReadMode(false);
  m_bio->setWriteMode(ZOpenSSLBIO::WriteMode::asynchronous);
  m_bio->setAsyncWriteRunLoop(runLoop);
  m_bio->setAsyncWriteCompletion(ZOutputStreamAsyncCompletion::create(this, &ZSSL::onAsyncWriteDone).get());
  stepAsyncHandshake();
}

void ZSSL::stepAsyncHandshake() {
  // The completion may let the last reference go.
  const ZSmartPtr<ZSSL> self(this);
  if (m_handshakeDone) return completeAsyncHandshake(m_handshakeResult);
  const int result = m_client ? SSL_connect(m_ssl) : SSL_accept(m_ssl);
  switch (SSL_get_error(m_ssl, result)) {
    case SSL_ERROR_NONE:
      finishHandshake(shouldVerify() ? verifyPeer() : 0);
      // The last handshake message may still be on its way out: data
      // written after the completion must not overtake it.
      if (m_handshakeResult == 0 && m_bio->asyncWriteInFlight()) {
        m_completionDeferred = true;
        return;
      }
      return completeAsyncHandshake(m_handshakeResult);
    case SSL_ERROR_WANT_READ: return waitForRead();
    default: logFailedHandshake(); return completeAsyncHandshake(finishHandshake(kZSSLErrorNegotiationFailed));
  }
}

void ZSSL::completeAsyncHandshake(int32_t result) {
  ZSmartPtr<ZSSLHandshakeCompletion> completion = std::move(m_completion);
  if (!completion) return;
  completion->retainTarget();
  completion->invoke(result);
  completion->releaseTarget();
}

void ZSSL::waitForRead() {
  if (m_waitingForRead || !m_runLoop) return;
  ZInputStream* input = m_bio->inputStream();
  ZSmartPtr<MRunLoopSource> source = input->runLoopSource();
  // A stream without a source of its own is polled by the loop.
  if (!source) source.reset(static_cast<MRunLoopSourcePoll*>(input));
  const ZSmartPtr<ZRunLoopSourceListener> listener = ZRunLoopSourceListener::create(this, &ZSSL::onReadable);
  if (m_runLoop->addSource(source.get(), listener.get(), kZRunLoopModeRead, kWaitReadSourceName) != 0) {
    completeAsyncHandshake(finishHandshake(kZSSLErrorNegotiationFailed));
    return;
  }
  m_readSource = std::move(source);
  m_waitingForRead = true;
}

void ZSSL::stopWaitingForRead() {
  if (!m_waitingForRead) return;
  m_waitingForRead = false;
  const ZSmartPtr<MRunLoopSource> source = std::move(m_readSource);
  if (m_runLoop) m_runLoop->removeSource(source.get(), kZRunLoopModeRead);
}

void ZSSL::onReadable(MRunLoopSource* source, int32_t events) {
  const ZSmartPtr<ZSSL> self(this);
  stopWaitingForRead();
  stepAsyncHandshake();
}

void ZSSL::onAsyncWriteDone(ZOutputStream* stream, int32_t result) {
  const ZSmartPtr<ZSSL> self(this);
  m_bio->asyncWriteFinished();
  if (m_completionDeferred) {
    m_completionDeferred = false;
    return completeAsyncHandshake(result < 0 ? finishHandshake(result) : m_handshakeResult);
  }
  // Success means nothing more: the handshake goes on when the peer answers.
  if (result >= 0 || m_handshakeDone) return;
  stopWaitingForRead();
  completeAsyncHandshake(finishHandshake(result));
}

void ZSSL::cancelAsync() {
  stopWaitingForRead();
  m_completion = nullptr;
  m_completionDeferred = false;
  m_bio->cancelAsyncWrites();
}

// --- Data.

int32_t ZSSL::read(void* buffer, uint64_t size, uint64_t* count) { return receive(buffer, size, count, false); }

int32_t ZSSL::peek() {
  uint8_t byte;
  return receive(&byte, 1, nullptr, true);
}

int32_t ZSSL::receive(void* buffer, uint64_t size, uint64_t* count, bool peek) {
  int32_t error;
  bool answered;
  {
    std::lock_guard lock(m_mutex);
    if (m_readFailure != SSL_ERROR_NONE) return m_readFailure;
    m_bio->setReadMode(false);
    m_bio->setWriteMode(ZOpenSSLBIO::WriteMode::collected);
    const uint64_t collected = m_bio->collectedLength();
    size_t done = 0;
    const int result = peek ? SSL_peek_ex(m_ssl, buffer, size, &done) : SSL_read_ex(m_ssl, buffer, size, &done);
    error = SSL_get_error(m_ssl, result);
    if (error == SSL_ERROR_SSL && isUnexpectedEOF(ERR_peek_error())) error = SSL_ERROR_SYSCALL;
    if (error == SSL_ERROR_NONE) {
      if (count) *count = done;
    } else {
      ERR_clear_error();
    }
    // The end, a broken transport or a protocol failure is reported again by
    // every later read: OpenSSL cannot go on after any of them.
    if (error != SSL_ERROR_NONE && error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) m_readFailure = error;
    answered = m_bio->collectedLength() > collected;
  }
  // Reading may have made OpenSSL answer the peer (a key update, an alert).
  // A reader never sends a writer's bytes: it must stay free to drain the
  // peer, which may be waiting for just that before it reads again.
  if (answered) sendCollected(false);
  return error;
}

int32_t ZSSL::write(const void* bytes, uint64_t length) {
  int32_t error;
  {
    std::lock_guard lock(m_mutex);
    m_bio->setWriteMode(ZOpenSSLBIO::WriteMode::collected);
    size_t done = 0;
    error = SSL_get_error(m_ssl, SSL_write_ex(m_ssl, bytes, length, &done));
  }
  sendCollected(true);
  if (error == SSL_ERROR_NONE && m_sendFailure.load() != 0) error = SSL_ERROR_SYSCALL;
  return error;
}

int32_t ZSSL::writeAsync(ZRunLoop* runLoop, const void* bytes, uint64_t length,
                         ZOutputStreamAsyncCompletion* completion) {
  std::lock_guard lock(m_mutex);
  m_bio->setAsyncWriteRunLoop(runLoop);
  m_bio->setAsyncWriteCompletion(completion);
  m_bio->setWriteMode(ZOpenSSLBIO::WriteMode::asynchronous);
  size_t done = 0;
  return SSL_get_error(m_ssl, SSL_write_ex(m_ssl, bytes, length, &done));
}

void ZSSL::sendCollected(bool wait) {
  for (;;) {
    std::unique_lock send(m_sendMutex, std::defer_lock);
    if (wait) {
      send.lock();
    } else if (!send.try_lock()) {
      return;
    }
    for (;;) {
      ZSmartPtr<ZMutableData> bytes;
      {
        std::lock_guard lock(m_mutex);
        bytes = m_bio->takeCollected();
      }
      if (!bytes) break;
      // After a failure the connection is broken: later records are dropped.
      if (m_sendFailure.load() != 0) continue;
      const int32_t result = m_bio->outputStream()->write(bytes->bytes(), bytes->length());
      if (result < 0) m_sendFailure.store(result);
    }
    send.unlock();
    // Bytes collected after the last look, by a thread that found the send
    // lock taken, must not be stranded.
    bool more;
    {
      std::lock_guard lock(m_mutex);
      more = m_bio->hasCollected();
    }
    if (!more) return;
    wait = false;
  }
}

// --- State.

bool ZSSL::isHandshakeDone() {
  std::lock_guard lock(m_mutex);
  return m_handshakeDone;
}

ZSmartPtr<ZOpenSSLCertificate> ZSSL::peerCertificate() {
  std::lock_guard lock(m_mutex);
  return ZOpenSSLCertificate::createAdoptingX509(SSL_get1_peer_certificate(m_ssl));
}
