#include "http/ZHTTPURLLoader.h"

#include "foundation/ZResultCodes.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "http/ZHTTPResults.h"

ZSmartPtr<ZHTTPURLLoader> ZHTTPURLLoader::create(ZHTTPRequest* request) {
  return ZSmartPtr<ZHTTPURLLoader>(new ZHTTPURLLoader(request));
}

ZHTTPURLLoader::ZHTTPURLLoader(ZHTTPRequest* request) : m_request(request) {}

ZHTTPURLLoader::~ZHTTPURLLoader() { detach(); }

void ZHTTPURLLoader::setMaximumBodyLength(uint64_t length) {
  if (length > 0) m_maximumBodyLength = length;
}

void ZHTTPURLLoader::start(double timeoutSeconds) {
  detach();
  // Each start is a new exchange: nothing of an earlier one counts.
  m_body = ZMutableData::create();
  m_response.reset();
  m_connection = ZHTTPConnection::create(m_request.get());
  if (!m_connection) {
    // Reported from the main loop like every other completion, never from
    // inside start.
    ZRunLoop::perform(ZSelectorMethod<void()>::create(this, &ZHTTPURLLoader::completeWithoutConnection).get(), nullptr);
    return;
  }
  // The loader owns the connection, so its entries hold the loader without a
  // reference; detach removes them before the loader goes.
  m_connection->m_responseListeners.addSelector(
      this, [this](ZHTTPConnection*, ZHTTPResponse* response) { m_response.reset(response); });
  m_connection->m_dataListeners.addSelector(this, [this](ZHTTPConnection*, ZData* data) { takeData(data); });
  m_connection->m_finishListeners.addSelector(
      this, [this](ZHTTPConnection*) { complete(0, m_response.get(), m_body.get()); });
  m_connection->m_errorListeners.addSelector(
      this, [this](ZHTTPConnection*, ZError* error) { complete(error->code(), m_response.get(), nullptr); });
  m_connection->m_redirectHandler = ZHTTPConnection::RedirectHandler::createPlatform(
      this, [](ZHTTPConnection*, ZHTTPRequest* proposed, ZHTTPResponse*) { return ZSmartPtr<ZHTTPRequest>(proposed); });
  m_connection->setTimeout(timeoutSeconds);
  // The connection stops where the bytes are made, before they queue up for
  // this loader; the check in takeData holds for any connection.
  m_connection->setMaximumBodyLength(m_maximumBodyLength);
  m_connection->start();
}

void ZHTTPURLLoader::cancel() {
  m_cancelled = true;
  ZRunLoop::mainLoop()->cancelPerforms(this);
  detach();
}

void ZHTTPURLLoader::detach() {
  if (!m_connection) return;
  ZSmartPtr<ZHTTPConnection> connection = std::move(m_connection);
  connection->cancel();
  connection->m_responseListeners.removeTarget(this);
  connection->m_dataListeners.removeTarget(this);
  connection->m_finishListeners.removeTarget(this);
  connection->m_errorListeners.removeTarget(this);
  connection->m_redirectHandler.reset();
}

void ZHTTPURLLoader::takeData(ZData* data) {
  if (!zHTTPBodyFits(m_maximumBodyLength, m_body->length(), data->length())) {
    detach();
    complete(kZResultHTTPBodyTooLarge, m_response.get(), nullptr);
    return;
  }
  m_body->appendBytes(data->bytes(), data->length());
}

void ZHTTPURLLoader::complete(int32_t result, ZHTTPResponse* response, ZData* body) {
  // A listener may drop the last other reference to the loader.
  ZSmartPtr<ZHTTPURLLoader> self(this);
  m_completionListeners.fire(this, result, response, body);
}

void ZHTTPURLLoader::completeWithoutConnection() {
  if (m_cancelled) return;
  complete(kZResultFail, nullptr, nullptr);
}
