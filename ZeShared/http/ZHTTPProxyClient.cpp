#include "http/ZHTTPProxyClient.h"

#include "foundation/ZClassFactory.h"
#include "foundation/ZNumber.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPAuthentication.h"
#include "http/ZHTTPMessage.h"
#include "http/ZHTTPRequest.h"
#include "http/ZHTTPResults.h"
#include "network/ZNetworkResults.h"

namespace {

constexpr int32_t kStatusOK = 200;

bool isType(const ZString* type, const char* name) {
  return type && type->compareWithCString(name, kZStringEncodingUTF8) == 0;
}

// A host goes into the request line and the "Host" field as it is: a blank or
// a line break would let it add fields or requests of its own.
bool canStandInRequest(const ZString* host) {
  if (!host || host->length() == 0) return false;
  for (int64_t index = 0; index < host->length(); ++index) {
    const char16_t unit = host->characterAtIndex(index);
    if (unit <= u' ' || unit == 0x7F) return false;
  }
  return true;
}

}  // namespace

static ZClassRegistration<ZHTTPProxyClient> s_registration(ZProxyClient::kClassName);

bool ZHTTPProxyClient::accepts(const ZProxyInfo* proxy) {
  return proxy && (isType(proxy->type(), "http") || isType(proxy->type(), "https"));
}

ZSmartPtr<ZData> ZHTTPProxyClient::connectRequest(const ZHostEndpoint* target, const ZString* user,
                                                  const ZString* password) {
  if (!target || !canStandInRequest(target->host())) return nullptr;
  const ZSmartPtr<ZURL> url =
      ZURL::create(zString("http").get(), target->host(), ZNumber::numberWithLongLong(target->port()).get(), nullptr,
                   nullptr, nullptr, nullptr);
  const ZSmartPtr<ZHTTPRequest> request = ZHTTPRequest::create(url.get(), zString("CONNECT").get());
  if (user && user->length() > 0) {
    const ZSmartPtr<ZString> empty = zString("");
    const ZSmartPtr<ZHTTPCredential> credential = ZHTTPCredential::create(user, password ? password : empty.get());
    ZSmartPtr<ZString> authorization;
    if (ZHTTPBasicAuthChallenge::authorizationHeader(credential.get(), &authorization) < 0) return nullptr;
    request->header()->setField(zString("Proxy-Authorization").get(), authorization.get());
  }
  return request->serialize(false);
}

int32_t ZHTTPProxyClient::connect(const ZString* type, ZInputStream* input, ZOutputStream* output,
                                  const ZHostEndpoint* target, const ZString* user, const ZString* password) {
  Lock lock(m_mutex);
  m_input.reset(input);
  m_output.reset(output);
  if (!isType(type, "https")) return 0;
  if (!input || !output) return kZResultFail;
  const ZSmartPtr<ZData> request = connectRequest(target, user, password);
  if (!request) return kZResultFail;
  const double deadline = handshakeDeadline();

  // The streams are used without the mutex, so a cancel from another thread
  // reaches a wait in progress.
  lock.unlock();
  if (const int32_t written = output->write(request->bytes(), request->length()); written < 0) return written;
  // One byte at a time: nothing behind the head is taken from the stream.
  const ZSmartPtr<ZHTTPMessage> reply = ZHTTPMessage::createIncomingResponse();
  const int32_t read = reply->readHeadFromStream(input, deadline);
  if (read < 0) return read;
  return reply->statusCode() == kStatusOK ? read : kZResultProxyInvalidResponse;
}

int32_t ZHTTPProxyClient::connectAsync(ZIOLoop* runLoop, const ZString* type, ZInputStream* input,
                                       ZOutputStream* output, const ZHostEndpoint* target, const ZString* user,
                                       const ZString* password, ZProxyClientCompletion* completion) {
  Lock lock(m_mutex);
  if (!runLoop || !input || !output || !completion || m_selfWhileAsync) return kZResultFail;
  m_runLoop.reset(runLoop);
  m_input.reset(input);
  m_output.reset(output);
  if (isType(type, "http")) {
    lock.unlock();
    completion->invoke(this, 0);
    return 0;
  }
  if (!isType(type, "https")) return kZResultFail;
  auto* writer = zCastBorrowed<MOutputStreamAsyncWrite>(output);
  const ZSmartPtr<ZData> request = connectRequest(target, user, password);
  if (!writer || !request) return kZResultFail;

  const ZSmartPtr<ZOutputStreamAsyncCompletion> written =
      ZOutputStreamAsyncCompletion::create(this, &ZHTTPProxyClient::writeDone);
  // The completion is posted to the loop, so the mutex may stay held.
  if (const int32_t started = writer->writeAsync(runLoop, request->bytes(), request->length(), written.get());
      started < 0)
    return started;
  m_completion.reset(completion);
  m_selfWhileAsync.reset(this);
  return 0;
}

void ZHTTPProxyClient::writeDone(ZOutputStream* stream, int32_t result) {
  Lock lock(m_mutex);
  if (!m_selfWhileAsync) return;
  // However the closed socket made the step end.
  if (m_cancelled) return finish(lock, kZResultCancelled);
  if (result < 0) return finish(lock, result);
  m_reader = ZHTTPMessageInputStream::create(m_input.get(), false);
  m_reader->headListeners().addMethod(this, &ZHTTPProxyClient::headReceived);
  const ZSmartPtr<ZHTTPMessageInputStream> reader = m_reader;
  const ZSmartPtr<ZIOLoop> loop = m_runLoop;
  // Without the mutex: a reader that cannot start reports at once.
  lock.unlock();
  reader->start(loop.get());
}

void ZHTTPProxyClient::headReceived(ZHTTPMessageInputStream* reader, int32_t result) {
  Lock lock(m_mutex);
  if (!m_selfWhileAsync || reader != m_reader.get()) return;
  if (m_cancelled) return finish(lock, kZResultCancelled);
  if (result < 0) return finish(lock, result);
  const ZSmartPtr<ZHTTPResponse> response = reader->response();
  if (!response || response->statusCode() != kStatusOK) return finish(lock, kZResultProxyInvalidResponse);
  // The reader holds the bytes that came with the head: they are the
  // tunnel's first.
  m_input = m_reader;
  finish(lock, result);
}

void ZHTTPProxyClient::cancelledOnLoop() {
  Lock lock(m_mutex);
  if (m_selfWhileAsync) finish(lock, kZResultCancelled);
}

void ZHTTPProxyClient::finish(Lock& lock, int32_t result) {
  abandonAsyncLocked();
  const ZSmartPtr<ZProxyClientCompletion> completion = std::move(m_completion);
  // Keeps the client alive through the call, whoever held it before.
  const ZSmartPtr<ZHTTPProxyClient> self = std::move(m_selfWhileAsync);
  lock.unlock();
  if (completion) completion->invoke(this, result);
}

void ZHTTPProxyClient::abandonAsyncLocked() {
  if (auto* writer = zCastBorrowed<MOutputStreamAsyncWrite>(m_output.get())) writer->cancelAsyncWrite();
  if (m_reader) {
    m_reader->stop();
    // The reader's listener entry holds the client.
    m_reader->headListeners().removeTarget(this);
  }
}

void ZHTTPProxyClient::stopConnect() {
  ZSmartPtr<ZProxyClientCompletion> completion;
  ZSmartPtr<ZHTTPProxyClient> self;
  Lock lock(m_mutex);
  abandonAsyncLocked();
  completion = std::move(m_completion);
  self = std::move(m_selfWhileAsync);
  lock.unlock();
}

ZSmartPtr<ZInputStream> ZHTTPProxyClient::inputStream() {
  Lock lock(m_mutex);
  return m_input;
}

ZSmartPtr<ZOutputStream> ZHTTPProxyClient::outputStream() {
  Lock lock(m_mutex);
  return m_output;
}

void ZHTTPProxyClient::cancel() {
  ZSmartPtr<ZInputStream> input;
  ZSmartPtr<ZOutputStream> output;
  ZSmartPtr<ZIOLoop> loop;
  {
    Lock lock(m_mutex);
    m_cancelled = true;
    input = m_input;
    output = m_output;
    if (m_selfWhileAsync) loop = m_runLoop;
  }
  if (input) input->cancel();
  if (output) output->cancel();
  // A cancelled socket leaves the loop without a word: the handshake is ended
  // there instead.
  if (loop) loop->perform(ZSelectorMethod<void()>::create(this, &ZHTTPProxyClient::cancelledOnLoop).get());
}
