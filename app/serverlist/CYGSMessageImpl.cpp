#include "app/serverlist/CYGSMessageImpl.h"

#include "app/serverlist/CYGSRequestRules.h"
#include "app/serverlist/MCYGSSession.h"
#include "foundation/ZClock.h"
#include "foundation/ZError.h"
#include "foundation/ZLogger.h"
#include "foundation/ZNumber.h"
#include "foundation/ZPropertyList.h"
#include "foundation/ZPropertyListWriter.h"
#include "foundation/ZResultCodes.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPHeader.h"
#include "http/ZHTTPRequest.h"
#include "http/ZHTTPResponse.h"
#include "http/ZHTTPResults.h"
#include "network/ZSocket.h"

namespace {

double now() { return ZRunLoop::mainLoop()->clock()->now(); }

// A status is a whole number; a truth value or a fraction is no status.
bool isIntegerNumber(const ZNumber* number) {
  if (!number) return false;
  const ZNumberType type = number->type();
  return type != kZNumberBool && type != kZNumberFloat && type != kZNumberDouble;
}

}  // namespace

ZSmartPtr<CYGSMessageImpl> CYGSMessageImpl::create(MCYGSSession* session, const ZString* name, const ZDictionary* body,
                                                   uint32_t flags) {
  if (!session || !name) return nullptr;
  // Every request carries the session cookie and many a token or password
  // hash: none goes out in the clear beyond this machine.
  if (!cy_gs_requests::isAllowedBaseURL(session->messageBaseURL().get())) return nullptr;
  ZSmartPtr<CYGSMessageImpl> message(new CYGSMessageImpl(session, name, body, flags));
  return message->m_url ? message : nullptr;
}

CYGSMessageImpl::CYGSMessageImpl(MCYGSSession* session, const ZString* name, const ZDictionary* body, uint32_t flags)
    : m_session(session),
      m_reportTimeout((flags & kReportTimeout) != 0),
      m_url(cy_gs_requests::requestURL(session->messageBaseURL().get(), name)),
      m_data(ZMutableData::create()),
      m_name(const_cast<ZString*>(name)),
      m_body(const_cast<ZDictionary*>(body)),
      m_userAgent(session->userAgent()) {}

CYGSMessageImpl::~CYGSMessageImpl() { cancel(); }

void CYGSMessageImpl::send() {
  m_sent = true;
  m_sendTime = now();
  m_data = ZMutableData::create();
  m_response.reset();
  m_redirectRefused = false;
  dropExchange();

  ZSmartPtr<ZMutableHTTPRequest> request = ZMutableHTTPRequest::create(m_url.get());
  request->setMethod(zString("POST").get());
  if (m_body) {
    ZSmartPtr<ZMutableData> encoded = ZPropertyListWriter::dataWithObject(m_body.get());
    // A body that cannot be encoded is not sent as an empty request.
    if (!encoded) return postFailure(kZResultInvalidArguments);
    request->header()->setField(zString("Content-Type").get(), zString("application/x-plist").get());
    request->setBody(encoded.get());
  }
  if (m_userAgent) request->header()->setField(zString("User-Agent").get(), m_userAgent.get());

  m_exchange = ZHTTPConnection::create(request.get());
  if (!m_exchange) return postFailure(kZResultFail);
  m_exchange->setCookieManager(m_session->cookieJar().get());
  if (m_timeout > 0) m_exchange->setTimeout(m_timeout);
  m_exchange->setMaximumBodyLength(kMaximumReplyLength);
  listenTo(m_exchange.get());
  m_exchange->start();
}

void CYGSMessageImpl::postFailure(int32_t code) {
  // Never inside send: the caller may still be setting the message up.
  ZRunLoop::perform(ZSelectorMethod<void()>::create(this, &CYGSMessageImpl::fail, code).get(), nullptr);
}

void CYGSMessageImpl::cancel() {
  dropExchange();
  stopWaiting();
}

void CYGSMessageImpl::listenTo(ZHTTPConnection* exchange) {
  exchange->m_socketListeners.addSelector(this, [this](ZHTTPConnection*, ZSocket* socket) { m_socket.reset(socket); });
  exchange->m_responseListeners.addSelector(
      this, [this](ZHTTPConnection*, ZHTTPResponse* response) { m_response.reset(response); });
  exchange->m_dataListeners.addSelector(this, [this](ZHTTPConnection*, ZData* data) {
    if (data) m_data->appendData(data);
  });
  exchange->m_finishListeners.addSelector(this, [this](ZHTTPConnection*) {
    ZSmartPtr<CYGSMessageImpl> hold(this);
    finished();
  });
  exchange->m_errorListeners.addSelector(this, [this](ZHTTPConnection*, ZError* error) {
    ZSmartPtr<CYGSMessageImpl> hold(this);
    const int32_t code = error ? error->code() : kZResultFail;
    fail(m_redirectRefused || code == kZResultHTTPBodyTooLarge ? kZResultHTTPBadServerResponse : code);
  });
  exchange->m_challengeListeners.addSelector(this, [this](ZHTTPConnection*, ZHTTPAuthChallenge* challenge) {
    ZSmartPtr<CYGSMessageImpl> hold(this);
    m_authChallenge.reset(challenge);
    m_authChallenged.fire(this);
  });
  exchange->m_redirectHandler = ZHTTPConnection::RedirectHandler::createPlatform(
      this, [this](ZHTTPConnection*, ZHTTPRequest* proposed, ZHTTPResponse*) { return redirect(proposed); });
}

void CYGSMessageImpl::dropExchange() {
  if (!m_exchange) return;
  ZSmartPtr<ZHTTPConnection> exchange = std::move(m_exchange);
  exchange->m_socketListeners.removeTarget(this);
  exchange->m_responseListeners.removeTarget(this);
  exchange->m_dataListeners.removeTarget(this);
  exchange->m_finishListeners.removeTarget(this);
  exchange->m_errorListeners.removeTarget(this);
  exchange->m_challengeListeners.removeTarget(this);
  exchange->m_redirectHandler.reset();
  exchange->cancel();
}

ZSmartPtr<ZHTTPRequest> CYGSMessageImpl::redirect(ZHTTPRequest* proposed) {
  if (!proposed || !cy_gs_requests::isSameOrigin(m_url.get(), proposed->url().get())) {
    m_redirectRefused = true;
    return nullptr;
  }
  // Later resends go where the service moved the request.
  m_url = proposed->url();
  return ZSmartPtr<ZHTTPRequest>(proposed);
}

void CYGSMessageImpl::finished() {
  m_result = kZResultHTTPBadServerResponse;
  if (!m_response || m_response->statusCode() != 200) return fail(kZResultHTTPBadServerResponse);
  ZSmartPtr<ZDictionary> reply;
  if (m_data->length() > 0) reply = zCast<ZDictionary>(ZPropertyList::readBinaryData(m_data.get()));
  if (!reply) {
    logUnreadableReply();
    return fail(kZResultHTTPBadServerResponse);
  }
  ZSmartPtr<ZNumber> status = zCast<ZNumber>(reply->objectForKey(zString("status").get()));
  if (!isIntegerNumber(status.get())) return fail(kZResultHTTPBadServerResponse);
  m_result = status->intValue();
  handleStatus(m_result, reply.get());
}

void CYGSMessageImpl::handleStatus(int32_t status, ZDictionary* reply) {
  if (status == kStatusOK) {
    m_session->setConfirmedTime(m_sendTime);
    replied().fire(this, reply);
  } else if (status == kStatusSessionExpired) {
    sessionExpired();
  } else if (status == kStatusUpdateRequired) {
    m_session->setUpdateRequired();
  } else {
    // A positive status is no answer the caller could act on.
    fail(status > 0 ? kZResultHTTPBadServerResponse : status);
  }
}

void CYGSMessageImpl::sessionExpired() {
  if (m_session->renewSessionIfStale()) {
    const double confirmation = m_session->confirmedTime();
    if (m_resentOnce && m_resentForConfirmation == confirmation) {
      // The same fresh session refused it again: a service that keeps
      // doing so is failing, and resending would only loop.
      return fail(kZResultHTTPBadServerResponse);
    }
    m_resentOnce = true;
    m_resentForConfirmation = confirmation;
    return send();
  }
  if (m_waitingForSession) return;
  m_waitingForSession = true;
  m_session->m_stateChangedListeners.addSelector(this, [this](MCYGSSession*) {
    ZSmartPtr<CYGSMessageImpl> hold(this);
    sessionStateChanged();
  });
}

void CYGSMessageImpl::sessionStateChanged() {
  if (!m_waitingForSession) return;
  switch (m_session->state()) {
    case MCYGSSession::kStateConnected:
      stopWaiting();
      send();
      break;
    case MCYGSSession::kStateUpdateRequired:
      stopWaiting();
      giveUp(kStatusUpdateRequired);
      break;
    case MCYGSSession::kStateServerError:
      stopWaiting();
      giveUp(kStatusSessionGaveUp);
      break;
    default: break;
  }
}

void CYGSMessageImpl::stopWaiting() {
  if (!m_waitingForSession) return;
  m_waitingForSession = false;
  m_session->m_stateChangedListeners.removeTarget(this);
}

void CYGSMessageImpl::giveUp(int32_t code) {
  // The session already knows why it cannot serve the request: handing it
  // the failure as well would turn "update required" into a retry.
  m_result = code;
  failed().fire(this, code);
}

void CYGSMessageImpl::fail(int32_t code) {
  m_result = code;
  if (failed().count() > 0) {
    failed().fire(this, code);
  } else if (code == kZResultTimeout && m_reportTimeout) {
    m_timedOut.fire(this);
  } else {
    m_session->handleNetworkError(cy_gs_requests::failureKindForResult(code));
  }
}

void CYGSMessageImpl::logUnreadableReply() {
  ZSmartPtr<ZString> type = m_response->header() ? m_response->header()->contentType() : nullptr;
  zLog(kLogTag, this, kZLogLevelNotice, "unreadable reply to %s: HTTP %d, %s, %llu bytes.", zUTF8(m_name.get()).c_str(),
       m_response->statusCode(), type ? zUTF8(type.get()).c_str() : "no content type",
       static_cast<unsigned long long>(m_data->length()));
}
