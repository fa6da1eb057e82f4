#include "http/ZHTTPConnectionGeneric.h"

#include <strings.h>

#include <string>
#include <utility>

#include "foundation/ZClassFactory.h"
#include "foundation/ZObjectExecutor.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPRedirect.h"
#include "network/ZSocket.h"

namespace {

// Ranked after the platform connection, which serves when no proxy of the
// user's own is set.
ZClassRegistration<ZHTTPConnectionGeneric> s_registration(ZHTTPConnection::kClassName, 1, 1);

bool isFollowedRedirect(int32_t status) { return status == 301 || status == 302 || status == 303 || status == 307; }

bool isAnswerableAlgorithm(const ZString* algorithm) {
  if (!algorithm || !algorithm->utf8String()) return !algorithm;
  return strcasecmp(algorithm->utf8String(), "md5") == 0 || strcasecmp(algorithm->utf8String(), "md5-sess") == 0;
}

// The first Digest challenge of the value that names a realm and a nonce and
// an algorithm this system computes; servers list the stronger ones first.
ZSmartPtr<ZHTTPDigestAuthChallenge> digestChallenge(const ZString* value, const ZHTTPProtectionSpace* space) {
  for (const ZHTTPAuthChallenge::ParsedChallenge& parsed : ZHTTPAuthChallenge::parseChallenges(value)) {
    if (!parsed.scheme->utf8String() || strcasecmp(parsed.scheme->utf8String(), "digest") != 0) continue;
    const ZMutableDictionary* parameters = parsed.parameters.get();
    ZSmartPtr<ZString> realm = parameters->objectForKeyAs<ZString>(zString("realm").get());
    ZSmartPtr<ZString> nonce = parameters->objectForKeyAs<ZString>(zString("nonce").get());
    ZSmartPtr<ZString> algorithm = parameters->objectForKeyAs<ZString>(zString("algorithm").get());
    if (!realm || !nonce || !isAnswerableAlgorithm(algorithm.get())) continue;
    return ZHTTPDigestAuthChallenge::create(
        space, realm.get(), parameters->objectForKeyAs<ZString>(zString("qop").get()).get(), nonce.get(),
        algorithm.get(), parameters->objectForKeyAs<ZString>(zString("opaque").get()).get());
  }
  return nullptr;
}

ZSmartPtr<ZString> methodOf(const ZHTTPRequest* request) {
  return request->method() ? request->method() : zString("GET");
}

}  // namespace

// What the simple connections' workers share with this connection: the main
// thread alone reads and clears `owner`, so an event posted before the
// connection went is dropped on arrival.
struct ZHTTPConnectionGeneric::Link {
  ZHTTPConnectionGeneric* owner = nullptr;

  // Runs the call on the main thread, later, unless the connection went, was
  // cancelled, or moved on to another simple connection meanwhile.
  template <class Call>
  static void post(const std::shared_ptr<Link>& link, ZHTTPSimpleConnection* simple, Call call) {
    ZSmartPtr<ZHTTPSimpleConnection> from(simple);
    ZObjectExecutor::performOnMainThread(
        ZSelectorMethod<void()>::createPlatform(link.get(), [link, from, call = std::move(call)]() {
          ZHTTPConnectionGeneric* owner = link->owner;
          if (!owner || owner->m_cancelled) return;
          if (owner->m_simpleConnection != from) return;
          // A listener may release the connection.
          ZSmartPtr<ZHTTPConnectionGeneric> hold(owner);
          call(owner);
        }).get());
  }
};

ZHTTPConnectionGeneric::ZHTTPConnectionGeneric() : m_link(std::make_shared<Link>()) { m_link->owner = this; }

ZHTTPConnectionGeneric::~ZHTTPConnectionGeneric() { cancel(); }

void ZHTTPConnectionGeneric::start() {
  if (m_started || m_cancelled) return;
  m_started = true;
  startSimpleConnection();
}

void ZHTTPConnectionGeneric::cancel() {
  if (m_cancelled) return;
  m_cancelled = true;
  m_link->owner = nullptr;
  if (m_simpleConnection) m_simpleConnection->cancel();
  m_simpleConnection.reset();
  m_raisedChallenge.reset();
  m_challengedResponse.reset();
  m_challengedData.reset();
}

void ZHTTPConnectionGeneric::setTimeout(double seconds) {
  if (seconds <= 0) return;
  m_timeout = seconds;
  if (m_simpleConnection) m_simpleConnection->setTimeout(seconds);
}

ZSmartPtr<ZHTTPRequest> ZHTTPConnectionGeneric::currentRequest() {
  return m_redirecting && m_redirectRequest ? m_redirectRequest : m_request;
}

void ZHTTPConnectionGeneric::startSimpleConnection() {
  // The previous exchange is over; the new one replaces it.
  m_simpleConnection = ZHTTPSimpleConnection::create(m_request.get(), m_keepAlive);
  if (!m_simpleConnection) {
    Link::post(m_link, nullptr, [](ZHTTPConnectionGeneric* owner) { owner->fail(kZResultFail); });
    return;
  }
  ZHTTPSimpleConnection* simple = m_simpleConnection.get();
  simple->setTimeout(m_timeout);
  simple->setMaximumBodyLength(m_maximumBodyLength);
  simple->setCookieManager(m_cookieManager.get());
  simple->setUseProxy(m_useProxy);
  simple->setValidatesCertificate(m_validatesCertificate);
  // The entries run on the simple connection's worker and only post; they
  // hold the link, never this connection.
  const std::shared_ptr<Link> link = m_link;
  simple->m_socketListeners.addSelector(link.get(), [link](ZHTTPSimpleConnection* from, ZSocket* socket) {
    Link::post(link, from, [socket = ZSmartPtr<ZSocket>(socket)](ZHTTPConnectionGeneric* owner) {
      owner->simpleConnectionDidConnect(socket.get());
    });
  });
  simple->m_responseListeners.addSelector(link.get(), [link](ZHTTPSimpleConnection* from, ZHTTPResponse* response) {
    Link::post(link, from, [response = ZSmartPtr<ZHTTPResponse>(response)](ZHTTPConnectionGeneric* owner) {
      owner->simpleConnectionDidReceiveResponse(response.get());
    });
  });
  simple->m_dataListeners.addSelector(link.get(), [link](ZHTTPSimpleConnection* from, ZData* data) {
    Link::post(link, from, [data = ZSmartPtr<ZData>(data)](ZHTTPConnectionGeneric* owner) {
      owner->simpleConnectionDidReceiveData(data.get());
    });
  });
  simple->m_finishListeners.addSelector(link.get(), [link](ZHTTPSimpleConnection* from) {
    Link::post(link, from, [](ZHTTPConnectionGeneric* owner) { owner->simpleConnectionDidFinish(); });
  });
  simple->m_failListeners.addSelector(link.get(), [link](ZHTTPSimpleConnection* from, ZError* error) {
    Link::post(link, from, [error = ZSmartPtr<ZError>(error)](ZHTTPConnectionGeneric* owner) {
      owner->simpleConnectionDidFail(error.get());
    });
  });
  simple->start();
}

void ZHTTPConnectionGeneric::releaseSimpleConnection() { m_simpleConnection.reset(); }

void ZHTTPConnectionGeneric::fail(int32_t code) {
  releaseSimpleConnection();
  m_errorListeners.fire(this, ZError::create(code, nullptr).get());
}

void ZHTTPConnectionGeneric::simpleConnectionDidConnect(ZSocket* socket) { m_socketListeners.fire(this, socket); }

void ZHTTPConnectionGeneric::simpleConnectionDidReceiveResponse(ZHTTPResponse* response) {
  m_redirecting = false;
  m_challengePending = false;
  const int32_t status = response->statusCode();
  if (m_redirectHandler && isFollowedRedirect(status)) {
    proposeRedirect(response);
    return;
  }
  if (status == 401 && m_challengeListeners.count() > 0) {
    m_challengePending = true;
    m_challengedResponse.reset(response);
    m_challengedData = ZMutableArray::create();
    m_challengedLength = 0;
    return;
  }
  m_responseListeners.fire(this, response);
}

void ZHTTPConnectionGeneric::proposeRedirect(ZHTTPResponse* response) {
  m_redirecting = true;
  m_redirectRequest.reset();
  ZSmartPtr<ZString> location = response->header() ? response->header()->valueForField("location") : nullptr;
  ZSmartPtr<ZURL> target = ZHTTPRedirect::resolveLocation(m_request->url().get(), location.get());
  if (!target) return;
  ZSmartPtr<ZHTTPRequest> proposed;
  if (ZHTTPRedirect::follow(m_request.get(), target.get(), response->statusCode(), m_redirects, &proposed) < 0) return;
  // Held, since the handler may replace itself.
  ZSmartPtr<RedirectHandler> handler = m_redirectHandler;
  ZSmartPtr<ZHTTPRequest> next = handler->invoke(this, proposed.get(), response);
  // The handler may have cancelled the connection.
  if (!m_cancelled) m_redirectRequest = next;
}

void ZHTTPConnectionGeneric::simpleConnectionDidReceiveData(ZData* data) {
  if (m_redirecting) return;
  if (m_challengePending) {
    const uint64_t bound = m_maximumBodyLength > 0 ? m_maximumBodyLength : kMaximumKeptBodyLength;
    if (!zHTTPBodyFits(bound, m_challengedLength, data->length())) {
      m_challengePending = false;
      m_challengedResponse.reset();
      m_challengedData.reset();
      // The exchange is still reading the body: stop it.
      m_simpleConnection->cancel();
      return fail(kZResultHTTPBodyTooLarge);
    }
    m_challengedLength += data->length();
    m_challengedData->addObject(data);
    return;
  }
  m_dataListeners.fire(this, data);
}

void ZHTTPConnectionGeneric::simpleConnectionDidFinish() {
  if (m_redirecting) {
    if (!m_redirectRequest) return fail(kZResultHTTPRedirectFailed);
    m_request = std::move(m_redirectRequest);
    m_redirecting = false;
    ++m_redirects;
    startSimpleConnection();
    return;
  }
  if (m_challengePending) {
    handleAuthenticationChallenge();
    return;
  }
  releaseSimpleConnection();
  m_finishListeners.fire(this);
}

void ZHTTPConnectionGeneric::simpleConnectionDidFail(ZError* error) {
  m_redirecting = false;
  m_challengePending = false;
  fail(error->code());
}

void ZHTTPConnectionGeneric::handleAuthenticationChallenge() {
  ZSmartPtr<ZHTTPHeader> header = m_challengedResponse->header();
  ZSmartPtr<ZString> value = header ? header->valueForField("www-authenticate") : nullptr;
  // Another 401 after a credential was sent: it was refused.
  if (m_credential && m_protectionSpace && m_credentialStorage) {
    m_credentialStorage->removeCredentials(m_protectionSpace.get());
    m_credential.reset();
  }
  const ZURL* url = m_request->url().get();
  m_protectionSpace = ZHTTPProtectionSpace::create(
      url->host().get(), url->port() ? static_cast<int32_t>(url->port()->longLongValue()) : 0, url->scheme().get(),
      url->stringWithoutScheme().get(), zString("httpdigest").get());

  ZSmartPtr<ZHTTPDigestAuthChallenge> challenge = digestChallenge(value.get(), m_protectionSpace.get());
  if (!challenge) return reportChallengedResponse();

  if (m_credentialStorage) {
    ZSmartPtr<ZMutableDictionary> users = m_credentialStorage->credentialsForProtectionSpace(m_protectionSpace.get());
    ZSmartPtr<ZArray> stored = users ? users->allValues() : nullptr;
    if (stored && stored->count() > 0) {
      m_credential = zCast<ZHTTPCredential>(stored->objectAtIndex(0));
      ZSmartPtr<ZString> authorization;
      if (m_credential &&
          challenge->authorizationHeader(methodOf(m_request.get()).get(), url->requestTarget(false).get(),
                                         m_credential.get(), &authorization) == 0) {
        return resendWithAuthorization(authorization.get());
      }
    }
  }
  m_raisedChallenge = challenge;
  m_challengeListeners.fire(this, challenge.get());
}

void ZHTTPConnectionGeneric::continueWithoutCredential() {
  if (m_cancelled || !m_raisedChallenge) return;
  m_raisedChallenge.reset();
  m_challengePending = false;
  m_challengedResponse.reset();
  m_challengedData.reset();
  startSimpleConnection();
}

void ZHTTPConnectionGeneric::useCredential(ZHTTPCredential* credential, ZHTTPAuthChallenge* challenge) {
  if (m_cancelled || !m_raisedChallenge) return;
  m_credential.reset(credential);
  if (m_credentialStorage && m_protectionSpace && credential && credential->user()) {
    m_credentialStorage->setCredential(credential, m_protectionSpace.get());
  }
  ZSmartPtr<ZString> authorization;
  int32_t result = kZResultFail;
  if (auto* digest = zCastBorrowed<ZHTTPDigestAuthChallenge>(challenge)) {
    result = digest->authorizationHeader(methodOf(m_request.get()).get(), m_request->url()->requestTarget(false).get(),
                                         credential, &authorization);
  } else if (zCastBorrowed<ZHTTPBasicAuthChallenge>(challenge)) {
    result = ZHTTPBasicAuthChallenge::authorizationHeader(credential, &authorization);
  }
  if (result < 0) return reportChallengedResponse();
  resendWithAuthorization(authorization.get());
}

void ZHTTPConnectionGeneric::resendWithAuthorization(const ZString* value) {
  m_raisedChallenge.reset();
  m_challengePending = false;
  m_challengedResponse.reset();
  m_challengedData.reset();
  // A copy, so the caller's request is never changed; later redirects carry
  // the field as far as they may.
  auto request = zMutableCopyAs<ZMutableHTTPRequest>(m_request.get());
  request->header()->setField(zString("Authorization").get(), value);
  m_request = request;
  startSimpleConnection();
}

void ZHTTPConnectionGeneric::reportChallengedResponse() {
  ZSmartPtr<ZHTTPResponse> response = std::move(m_challengedResponse);
  ZSmartPtr<ZMutableArray> pieces = std::move(m_challengedData);
  m_raisedChallenge.reset();
  m_challengePending = false;
  releaseSimpleConnection();
  // Listeners may cancel at any point.
  m_responseListeners.fire(this, response.get());
  for (uint64_t index = 0; pieces && index < pieces->count() && !m_cancelled; ++index) {
    m_dataListeners.fire(this, zCastBorrowed<ZData>(pieces->objectAtIndexNoRetain(index)));
  }
  if (!m_cancelled) m_finishListeners.fire(this);
}
