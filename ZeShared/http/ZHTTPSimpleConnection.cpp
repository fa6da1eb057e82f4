#include "http/ZHTTPSimpleConnection.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <string>

#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"
#include "http/ZHTTPChunkedInputStream.h"
#include "http/ZHTTPConnection.h"
#include "http/ZHTTPCookie.h"
#include "http/ZHTTPResults.h"
#include "network/ZGUnZipStream.h"
#include "network/ZProxySettings.h"
#include "network/ZZLibHelper.h"
#include "security/ZSSLStream.h"

namespace {

bool isExactly(const ZString* value, const char* expected) { return zUTF8(value) == expected; }

// Schemes are case-insensitive: "HTTPS" (as a redirect may write it) is TLS
// all the same, never plain text.
bool isHTTPS(const ZURL* url) {
  ZSmartPtr<ZString> scheme = url->scheme();
  return scheme && scheme->utf8String() && strcasecmp(scheme->utf8String(), "https") == 0;
}

}  // namespace

ZHTTPSimpleConnection::ZHTTPSimpleConnection(ZHTTPRequest* request, bool keepAlive, ZHTTPConnectionManager* pool)
    : m_request(request),
      m_keepAlive(keepAlive),
      m_pool(pool ? ZSmartPtr<ZHTTPConnectionManager>(pool) : ZHTTPConnectionManager::shared()) {}

ZSmartPtr<ZHTTPSimpleConnection> ZHTTPSimpleConnection::create(ZHTTPRequest* request, bool keepAlive,
                                                               ZHTTPConnectionManager* pool) {
  if (!request || !request->url()) return nullptr;
  return ZSmartPtr<ZHTTPSimpleConnection>(new ZHTTPSimpleConnection(request, keepAlive, pool));
}

void ZHTTPSimpleConnection::setUseProxy(bool useProxy) {
  std::lock_guard<ZMutexInline> lock(m_mutex);
  m_useProxy = useProxy;
}

void ZHTTPSimpleConnection::setValidatesCertificate(bool validates) {
  std::lock_guard<ZMutexInline> lock(m_mutex);
  m_validatesCertificate = validates;
}

void ZHTTPSimpleConnection::setCookieManager(ZHTTPCookieManager* cookieManager) {
  std::lock_guard<ZMutexInline> lock(m_mutex);
  m_cookieManager.reset(cookieManager);
}

void ZHTTPSimpleConnection::setTimeout(double seconds) {
  std::lock_guard<ZMutexInline> lock(m_mutex);
  m_timeout = seconds;
}

void ZHTTPSimpleConnection::setMaximumBodyLength(uint64_t length) {
  std::lock_guard<ZMutexInline> lock(m_mutex);
  m_maximumBodyLength = length;
}

void ZHTTPSimpleConnection::start() {
  std::lock_guard<ZMutexInline> lock(m_mutex);
  if (m_started) return;
  m_started = true;
  // The thread keeps this object alive until the exchange is over.
  m_worker = ZThread::create(ZSelectorMethod<void()>::create(this, &ZHTTPSimpleConnection::threadMain).get(),
                             kClassName, true);
  m_worker->start();
}

void ZHTTPSimpleConnection::cancel() {
  std::lock_guard<ZMutexInline> lock(m_mutex);
  if (m_entry) {
    m_entry->inputStream()->cancel();
    m_entry->outputStream()->cancel();
  }
  if (m_connector) m_connector->cancel();
  m_cancelled = true;
}

void ZHTTPSimpleConnection::threadMain() {
  std::unique_lock<ZMutexInline> lock(m_mutex);
  const int32_t result = run(lock);
  m_entry.reset();
  m_connector.reset();
  if (m_cancelled) return;
  if (result < 0) {
    m_failListeners.fire(this, ZError::create(result, nullptr).get());
  } else {
    m_finishListeners.fire(this);
  }
}

ZSmartPtr<ZHTTPConnectionKey> ZHTTPSimpleConnection::makeKey() {
  ZSmartPtr<ZURL> url = m_request->url();
  if (!url->port() || !url->host() || !url->scheme()) return nullptr;
  if (m_useProxy) {
    if (ZSmartPtr<ZProxySettings> settings = ZProxySettings::current())
      m_proxy = settings->proxyForScheme(url->scheme().get());
  }
  ZSmartPtr<ZHostEndpoint> endpoint = ZHostEndpoint::create(url->host().get(), url->port()->longLongValue());
  return ZHTTPConnectionKey::create(url->scheme().get(), endpoint.get(), m_proxy.get(), m_validatesCertificate);
}

int32_t ZHTTPSimpleConnection::run(std::unique_lock<ZMutexInline>& lock) {
  m_key = makeKey();
  if (!m_key) return kZResultFail;
  bool reused = false;
  if (m_keepAlive) {
    m_entry = m_pool->takeConnection(m_key.get());
    reused = static_cast<bool>(m_entry);
    if (reused) {
      m_entry->inputStream()->setTimeout(m_timeout);
      m_entry->outputStream()->setTimeout(m_timeout);
    }
  }
  for (;;) {
    if (m_cancelled) return kZResultCancelled;
    if (!m_entry) {
      const int32_t opened = openConnection(lock);
      if (m_cancelled) return kZResultCancelled;
      if (opened < 0) return opened;
    }
    int32_t result = sendRequest(lock);
    if (m_cancelled) return kZResultCancelled;
    bool received = false;
    if (result >= 0) result = readHead(lock, &received);
    if (m_cancelled) return kZResultCancelled;
    if (result >= 0) break;
    // A pooled connection the server has closed meanwhile fails before any
    // byte of the answer; only then can the request go again without the
    // server having acted on it twice.
    if (!reused || received) return result;
    reused = false;
    m_entry.reset();
  }
  bool reusable = false;
  const int32_t result = readResponse(lock, &reusable);
  if (result < 0) return result;
  // A cancel leaves the body unread and the streams cancelled for good.
  if (m_keepAlive && reusable && !m_cancelled) m_pool->returnConnection(m_entry.get());
  return 0;
}

int32_t ZHTTPSimpleConnection::openConnection(std::unique_lock<ZMutexInline>& lock) {
  ZSmartPtr<ZURL> url = m_request->url();
  m_connector = ZSocketConnector::create();
  m_connector->setProxy(m_proxy.get());
  ZSmartPtr<ZSocketConnector> connector = m_connector;
  const double timeout = m_timeout;
  lock.unlock();
  const int32_t connected = connector->connect(m_key->endpoint(), nullptr, timeout);
  lock.lock();
  if (connected < 0) return connected;
  ZSmartPtr<ZInputStream> input = connector->inputStream();
  ZSmartPtr<ZOutputStream> output = connector->outputStream();
  // The TLS handshake waits on the transport's own streams.
  input->setTimeout(m_timeout);
  output->setTimeout(m_timeout);
  if (isHTTPS(url.get())) {
    ZSmartPtr<ZSSLStream> tls = ZSSLStream::createImplementation(0);
    if (!tls) return kZResultFail;
    // The handshake runs with the first write, whose result carries its
    // failure.
    const int32_t started = tls->startClient(input.get(), output.get(), url->host().get(),
                                             m_validatesCertificate ? 0 : kZSSLOptionNoVerification);
    if (started < 0) return started;
    input = tls->inputStream();
    output = tls->outputStream();
  }
  input->setTimeout(m_timeout);
  output->setTimeout(m_timeout);
  m_entry = ZHTTPConnectionEntry::create(m_key.get(), input.get(), output.get());
  return m_entry ? 0 : kZResultFail;
}

int32_t ZHTTPSimpleConnection::sendRequest(std::unique_lock<ZMutexInline>& lock) {
  ZSmartPtr<ZURL> url = m_request->url();
  auto request = zMutableCopyAs<ZMutableHTTPRequest>(m_request.get());
  ZSmartPtr<ZHTTPHeader> header = request->header();
  header->setField(zString("Host").get(), ZHTTPRequest::hostValue(url.get()).get());
  header->setField(zString("Accept-Encoding").get(), zString("gzip").get());
  header->setField(zString("Connection").get(), zString(m_keepAlive ? "Keep-Alive" : "Close").get());
  if (m_cookieManager) {
    const bool secure = isHTTPS(url.get());
    if (ZSmartPtr<ZHTTPCookie> cookie = m_cookieManager->cookieForHost(url->host().get(), url->path().get(), secure)) {
      header->setField(zString("Cookie").get(), cookie->cookieHeaderValue().get());
    }
  }
  ZSmartPtr<ZMutableData> bytes = request->serialize(m_entry->viaHTTPProxy());
  if (!bytes) return kZResultFail;
  ZSmartPtr<ZOutputStream> output(m_entry->outputStream());
  lock.unlock();
  const int32_t written = output->write(bytes->bytes(), bytes->length());
  lock.lock();
  return written;
}

int32_t ZHTTPSimpleConnection::readHead(std::unique_lock<ZMutexInline>& lock, bool* received) {
  ZSmartPtr<ZBufferedInputStream> input(m_entry->inputStream());
  const uint64_t before = input->totalBytesRead();
  int32_t result = 0;
  // Interim answers (1xx, such as 103 Early Hints) come before the final
  // answer on the same connection; they are not the answer.
  do {
    m_responseMessage = ZHTTPMessage::createIncomingResponse();
    m_responseMessage->setRequestMethod(m_request->method().get());
    ZSmartPtr<ZHTTPMessage> message = m_responseMessage;
    lock.unlock();
    result = message->readHeadFromStream(input.get());
    lock.lock();
  } while (result >= 0 && !m_cancelled && m_responseMessage->statusCode() >= 100 &&
           m_responseMessage->statusCode() < 200);
  // Bytes the parser refused stay in the buffer, yet they came all the same.
  *received = input->totalBytesRead() != before || input->bufferedLength() > 0;
  return result;
}

int32_t ZHTTPSimpleConnection::readResponse(std::unique_lock<ZMutexInline>& lock, bool* reusable) {
  ZSmartPtr<ZURL> url = m_request->url();
  ZSmartPtr<ZHTTPMessage> message = m_responseMessage;
  ZSmartPtr<ZHTTPHeader> header = message->header();
  m_socketListeners.fire(this, m_entry->socket().get());
  ZSmartPtr<ZHTTPResponse> response = ZHTTPResponse::createWithMessage(message.get());

  if (m_cookieManager) m_cookieManager->setCookiesFromFields(message->setCookieValues(), url.get());

  // HTTP/1.0 connections are never kept, whatever they say.
  bool close = isExactly(message->version().get(), "HTTP/1.0");
  if (ZSmartPtr<ZString> connection = header->valueForField("Connection"); connection && connection->utf8String()) {
    std::string value = connection->utf8String();
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (value == "close") close = true;
  }

  // The parser framed the body when it read the head; an answer without one
  // (to HEAD, a 204, a 304) ends here.
  const ZHTTPMessage::Framing framing = message->framing();
  if (framing == ZHTTPMessage::Framing::kNone) {
    if (!m_cancelled) m_responseListeners.fire(this, response.get());
    *reusable = !close;
    return kZResultOK;
  }

  ZSmartPtr<ZInputStream> body(m_entry->inputStream());
  const int64_t contentLength = message->contentLength();
  bool lengthKnown = framing == ZHTTPMessage::Framing::kLength;
  ZSmartPtr<ZHTTPChunkedInputStream> dechunked;
  if (framing == ZHTTPMessage::Framing::kChunked) {
    dechunked = ZHTTPChunkedInputStream::create();
    const int32_t set = dechunked->setSourceStream(body.get());
    if (set < 0) return set;
    body = dechunked;
  }
  const bool chunked = static_cast<bool>(dechunked);
  // A body that runs to the server's close spends the connection.
  if (framing == ZHTTPMessage::Framing::kUntilClose) close = true;
  const ZHTTPMessage::ContentCoding coding = message->contentCoding();
  if (coding == ZHTTPMessage::ContentCoding::kGZip || coding == ZHTTPMessage::ContentCoding::kDeflate) {
    const bool gzip = coding == ZHTTPMessage::ContentCoding::kGZip;
    ZSmartPtr<ZGUnZipStream> inflater = ZGUnZipStream::create(gzip ? kZLibFormatGZip : kZLibFormatZLib);
    const int32_t set = inflater->setSourceStream(body.get());
    if (set < 0) return set;
    inflater->setCompressedLength(lengthKnown ? contentLength : -1);
    body = inflater;
    lengthKnown = false;
  }

  if (!m_cancelled) m_responseListeners.fire(this, response.get());

  if (const int32_t read = readBody(lock, body.get(), lengthKnown ? contentLength : -1, true); read < 0) return read;
  // The answer ends with its last chunk, not with the compressed data inside:
  // the chunks' end may come after the compressed end, and must not be left
  // for the next exchange on this connection to take as its answer.
  if (chunked && body.get() != dechunked.get()) {
    if (const int32_t read = readBody(lock, dechunked.get(), -1, false); read < 0) return read;
  }
  *reusable = !close;
  return kZResultOK;
}

int32_t ZHTTPSimpleConnection::readBody(std::unique_lock<ZMutexInline>& lock, ZInputStream* body, int64_t length,
                                        bool deliver) {
  const bool lengthKnown = length >= 0;
  uint64_t received = 0;
  while (length != 0 && !m_cancelled) {
    uint64_t size = kReadSize;
    if (lengthKnown) {
      const uint64_t missing = static_cast<uint64_t>(length) - received;
      if (missing == 0) break;
      size = std::min<uint64_t>(size, missing);
    }
    ZSmartPtr<ZMutableData> buffer = ZMutableData::createWithCapacity(kReadSize);
    buffer->setLength(size);
    const double timeout = m_timeout;
    lock.unlock();
    int32_t result = body->waitForDataWithTimeout(timeout);
    uint64_t count = 0;
    bool waited = result >= 0;
    if (waited) result = body->read(buffer->mutableBytes(), size, &count);
    lock.lock();
    if (m_cancelled) return kZResultCancelled;
    if (result == kZResultEndOfStream) {
      // A body cut short of its announced length is an error, never a
      // complete body.
      if (lengthKnown) return kZResultEndOfStream;
      break;
    }
    // Only the read's "nothing yet" is another round; the wait's is its time-out.
    if (waited && result == kZResultWouldBlock && count == 0) continue;
    if (result < 0) return result;
    // Checked on the inflated bytes, so a small compressed body cannot grow
    // past the bound in the receiver's memory.
    if (deliver && !zHTTPBodyFits(m_maximumBodyLength, received, count)) {
      return kZResultHTTPBodyTooLarge;
    }
    if (count > 0) {
      buffer->setLength(count);
      if (deliver) m_dataListeners.fire(this, buffer.get());
      received += count;
    }
  }
  return 0;
}
