#include "websocket/ZWebSocketClientGeneric.h"

#include <cstring>
#include <string>

#include "foundation/ZClassFactory.h"
#include "foundation/ZLogger.h"
#include "foundation/ZRandom.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPMessage.h"
#include "http/ZHTTPRequest.h"
#include "network/ZNetworkResults.h"
#include "security/ZBase64.h"
#include "security/ZSHA.h"
#include "security/ZSSLStream.h"

namespace {

ZClassRegistration<ZWebSocketClientGeneric> s_registration(ZWebSocketClient::kClassName, 1);

constexpr char kTag[] = "ZWebSocketClientGeneric";
constexpr char kAcceptSuffix[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

// 16 bytes from the secure generator in base64, new for every client.
ZSmartPtr<ZString> makeKey() {
  uint8_t bytes[16] = {};
  zRandomBytes(bytes, sizeof bytes);
  return encodeBase64(ZData::createWithBytes(bytes, sizeof bytes).get());
}

bool fieldIs(const ZHTTPHeader* header, const char* name, const char* expected) {
  const ZSmartPtr<ZString> value = header->valueForField(name);
  return value && value->lowercaseString()->compareWithCString(expected, kZStringEncodingUTF8) == 0;
}

}  // namespace

ZWebSocketClientGeneric::ZWebSocketClientGeneric() : m_key(makeKey()) {}

ZWebSocketClientGeneric::~ZWebSocketClientGeneric() = default;

int32_t ZWebSocketClientGeneric::target(const ZURL* url, ZSmartPtr<ZString>* host, int64_t* port) {
  if (!url || !url->host() || !url->port()) return kZResultFail;
  *host = url->host();
  *port = url->port()->longLongValue();
  return 0;
}

int32_t ZWebSocketClientGeneric::checkAnswer(const ZHTTPResponse* response, const ZString* key) {
  if (!response || !key || response->statusCode() != 101) return kZResultFail;
  const ZSmartPtr<ZHTTPHeader> header = response->header();
  if (!header || !fieldIs(header.get(), "connection", "upgrade") || !fieldIs(header.get(), "upgrade", "websocket")) {
    return kZResultFail;
  }
  const ZSmartPtr<ZString> accept = header->valueForField("sec-websocket-accept");
  if (!accept) return kZResultFail;
  const std::string proof = zUTF8(key) + kAcceptSuffix;
  const ZSmartPtr<ZMutableData> expected = shaDigest(160, proof.data(), proof.size());
  const ZSmartPtr<ZMutableData> received = decodeBase64(accept.get());
  if (!expected || !received || received->length() != expected->length()) return kZResultFail;
  return std::memcmp(received->bytes(), expected->bytes(), expected->length()) == 0 ? 0 : kZResultFail;
}

ZSmartPtr<ZData> ZWebSocketClientGeneric::upgradeRequestLocked() const {
  const ZSmartPtr<ZMutableHTTPRequest> request = ZMutableHTTPRequest::create(m_url.get());
  if (!request) return nullptr;
  const ZSmartPtr<ZHTTPHeader> header = request->header();
  header->setField(zString("Upgrade").get(), zString("websocket").get());
  header->setField(zString("Sec-WebSocket-Key").get(), m_key.get());
  header->setField(zString("Sec-WebSocket-Version").get(), zString("13").get());
  header->setField(zString("Connection").get(), zString("Upgrade").get());
  if (m_headers) {
    ZDictionaryIterator names(m_headers.get(), true);
    while (const ZSmartPtr<ZString> name = names.nextAs<ZString>()) {
      if (const ZSmartPtr<ZString> value = m_headers->objectForKeyAs<ZString>(name.get())) {
        header->setField(name.get(), value.get());
      }
    }
  }
  return request->serialize(false);
}

int32_t ZWebSocketClientGeneric::startTLSLocked() {
  if (!m_secure) return 0;
  const ZSmartPtr<ZSSLStream> tls = ZSSLStream::createImplementation(0);
  if (!tls) {
    zLog(kTag, this, 2, "SSL requested, but failed to create SSL stream");
    return kZResultFail;
  }
  const ZSmartPtr<ZString> host = m_url->host();
  if (const int32_t started = tls->startClient(m_rawInput.get(), m_rawOutput.get(), host.get(), m_tlsOptions);
      started < 0) {
    return started;
  }
  m_rawInput = tls->inputStream();
  m_rawOutput = tls->outputStream();
  return 0;
}

int32_t ZWebSocketClientGeneric::connect(const ZURL* url, double seconds) {
  std::unique_lock lock(m_mutex);
  m_url.reset(const_cast<ZURL*>(url));
  ZSmartPtr<ZString> host;
  int64_t port = 0;
  if (target(url, &host, &port) < 0) return kZResultFail;
  m_secure = url->scheme() && url->scheme()->lowercaseString()->compareWithCString("wss", kZStringEncodingUTF8) == 0;
  const ZSmartPtr<ZSocketConnector> connector = ZSocketConnector::create();
  connector->setProxy(m_proxy.get());
  m_connector = connector;
  // A cancel that came before the connector existed still stops this connect.
  if (m_cancelled) connector->cancel();
  lock.unlock();
  const int32_t connected = connector->connect(ZHostEndpoint::create(host.get(), port).get(), nullptr, seconds);
  if (connected < 0) return connected;

  lock.lock();
  m_rawInput = connector->inputStream();
  m_rawOutput = connector->outputStream();
  if (const int32_t started = startTLSLocked(); started < 0) return started;
  const ZSmartPtr<ZData> request = upgradeRequestLocked();
  const ZSmartPtr<ZInputStream> input = m_rawInput;
  const ZSmartPtr<ZOutputStream> output = m_rawOutput;
  lock.unlock();
  if (!request) return kZResultFail;
  int32_t result = output->write(request->bytes(), request->length());
  const ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
  // Reads the head byte by byte, so the first frame stays in the stream.
  if (result == 0) result = message->readHeadFromStream(input.get());

  lock.lock();
  if (m_cancelled) return kZResultCancelled;
  if (result < 0) return result;
  result = checkAnswer(ZHTTPResponse::createWithMessage(message.get()).get(), m_key.get());
  if (result < 0) return result;
  m_inputStream = ZWebSocketInputStream::create(input.get());
  m_outputStream = ZWebSocketOutputStream::create(output.get(), true);
  return 0;
}

void ZWebSocketClientGeneric::cancel() {
  std::lock_guard lock(m_mutex);
  m_cancelled = true;
  if (m_connector) m_connector->cancel();
}

int32_t ZWebSocketClientGeneric::connectAsync(ZIOLoop* runLoop, const ZURL* url,
                                              ZWebSocketClientCompletion* completion) {
  std::unique_lock lock(m_mutex);
  ZSmartPtr<ZString> host;
  int64_t port = 0;
  if (!runLoop || target(url, &host, &port) < 0) return kZResultFail;
  m_url.reset(const_cast<ZURL*>(url));
  m_completion.reset(completion);
  m_secure = url->scheme() && url->scheme()->lowercaseString()->compareWithCString("wss", kZStringEncodingUTF8) == 0;
  m_connector = ZSocketConnector::create();
  m_connector->setProxy(m_proxy.get());
  m_runLoop.reset(runLoop);
  m_selfWhileAsync.reset(this);
  const int32_t started = m_connector->connectAsync(
      runLoop, host.get(), port, ZSocketConnectorCompletion::create(this, &ZWebSocketClientGeneric::connected).get(),
      nullptr);
  if (started < 0) {
    m_completion = nullptr;
    m_selfWhileAsync = nullptr;
  }
  return started;
}

void ZWebSocketClientGeneric::connected(ZSocketConnector* connector, int32_t result) {
  std::unique_lock lock(m_mutex);
  if (m_closed) return;
  if (result < 0) return finish(lock, result);
  m_rawInput = connector->inputStream();
  m_rawOutput = connector->outputStream();
  if (const int32_t started = startTLSLocked(); started < 0) return finish(lock, started);
  m_rawOutputAsync = zCastBorrowed<MOutputStreamAsyncWrite>(m_rawOutput.get());
  const ZSmartPtr<ZData> request = upgradeRequestLocked();
  if (!m_rawOutputAsync || !request) return finish(lock, kZResultFail);
  const int32_t written =
      m_rawOutputAsync->writeAsync(m_runLoop.get(), request->bytes(), request->length(),
                                   ZOutputStreamAsyncCompletion::create(this, &ZWebSocketClientGeneric::written).get());
  if (written < 0) finish(lock, written);
}

void ZWebSocketClientGeneric::written(ZOutputStream* stream, int32_t result) {
  std::unique_lock lock(m_mutex);
  if (m_closed) return;
  if (result < 0) return finish(lock, result);
  m_reader = ZHTTPMessageInputStream::create(m_rawInput.get(), false);
  m_reader->headListeners().addMethod(this, &ZWebSocketClientGeneric::answered);
  m_reader->start(m_runLoop.get());
}

void ZWebSocketClientGeneric::answered(ZHTTPMessageInputStream* reader, int32_t result) {
  std::unique_lock lock(m_mutex);
  if (m_closed) return;
  if (result < 0) return finish(lock, result);
  result = checkAnswer(reader->response().get(), m_key.get());
  if (result == 0) {
    // The reader holds whatever arrived after the head: the first frames.
    m_inputStream = ZWebSocketInputStream::create(reader);
    m_outputStream = ZWebSocketOutputStream::create(m_rawOutput.get(), true);
  }
  finish(lock, result);
}

void ZWebSocketClientGeneric::finish(std::unique_lock<ZMutexInline>& lock, int32_t result) {
  const ZSmartPtr<ZWebSocketClientCompletion> completion = std::move(m_completion);
  const ZSmartPtr<ZWebSocketClientGeneric> self = std::move(m_selfWhileAsync);
  // The listener entry holds this client; the reader stays as the input's
  // source.
  if (m_reader) m_reader->headListeners().removeTarget(this);
  lock.unlock();
  if (completion) completion->invoke(this, result);
}

void ZWebSocketClientGeneric::close() {
  std::lock_guard lock(m_mutex);
  m_closed = true;
  if (m_connector) m_connector->cancelConnectAsync();
  if (m_reader) {
    m_reader->stop();
    m_reader->headListeners().removeTarget(this);
  }
  if (m_rawOutputAsync) m_rawOutputAsync->cancelAsyncWrite();
  if (m_outputStream) m_outputStream->cancelAsyncWrite();
  m_completion = nullptr;
  // A step the loop has already picked up may still be on its way in; the
  // hold is let go on the loop's thread, after whatever it is running now.
  if (m_selfWhileAsync && m_runLoop) {
    ZSmartPtr<ZWebSocketClientGeneric> self = std::move(m_selfWhileAsync);
    m_runLoop->perform(ZSelectorMethod<void()>::createPlatform(nullptr, [self] {}).get());
  }
}

void ZWebSocketClientGeneric::setProxy(ZProxyInfo* proxy) {
  std::lock_guard lock(m_mutex);
  m_proxy.reset(proxy);
}

void ZWebSocketClientGeneric::setHeaders(ZDictionary* headers) {
  std::lock_guard lock(m_mutex);
  m_headers.reset(headers);
}

void ZWebSocketClientGeneric::setTLSOptions(uint32_t options) {
  std::lock_guard lock(m_mutex);
  m_tlsOptions = options;
}

ZSmartPtr<ZURL> ZWebSocketClientGeneric::url() {
  std::lock_guard lock(m_mutex);
  return m_url;
}

ZSmartPtr<ZWebSocketInputStream> ZWebSocketClientGeneric::inputStream() {
  std::lock_guard lock(m_mutex);
  return m_inputStream;
}

ZSmartPtr<ZWebSocketOutputStream> ZWebSocketClientGeneric::outputStream() {
  std::lock_guard lock(m_mutex);
  return m_outputStream;
}
