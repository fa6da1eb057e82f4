// The session's services beside its register cycle: renewing a refused
// access token, telling the service the push token, the user's rights and
// the account's addresses.

#include "app/serverlist/CYGSConnectionImpl.h"
#include "app/serverlist/CYGSTokenReply.h"
#include "foundation/ZLocale.h"
#include "foundation/ZLogger.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPRequest.h"

namespace {

ZSmartPtr<ZString> tokenInfoValue(const ZDictionary* tokenInfo, const char* key) {
  return tokenInfo ? zCast<ZString>(tokenInfo->objectForKey(zString(key).get())) : nullptr;
}

// Rights are granted unless the service listed them without this one.
bool isGranted(const ZArray* rights, const char* right) {
  return !rights || rights->containsObject(zString(right).get());
}

}  // namespace

ZSmartPtr<ZString> CYGSConnectionImpl::tokenURL() { return tokenInfoValue(m_tokenInfo.get(), "token"); }

ZSmartPtr<ZString> CYGSConnectionImpl::authURL() { return tokenInfoValue(m_tokenInfo.get(), "auth"); }

bool CYGSConnectionImpl::canEditGroups() { return isGranted(m_userPermissions.get(), "edit_groups"); }

bool CYGSConnectionImpl::canEditMachines() { return isGranted(m_userPermissions.get(), "edit_machines"); }

// --- Token refresh

void CYGSConnectionImpl::refreshTokens() {
  ZSmartPtr<ZString> token = tokenURL();
  ZSmartPtr<ZMutableDictionary> query = ZMutableDictionary::create();
  if (m_clientID) query->setObjectForKey(m_clientID.get(), zString("client_id").get());
  query->setObjectForKey(m_expiredAccessToken.get(), zString("access_token").get());
  query->setObjectForKey(m_refreshToken.get(), zString("refresh_token").get());
  query->setObjectForKey(zString("refresh_token").get(), zString("grant_type").get());
  ZSmartPtr<ZURL> url;
  if (token) {
    url = ZURL::createWithString(token->stringByAppendingString(zString("?").get())
                                     ->stringByAppendingString(ZURL::queryStringFromDictionary(query.get()).get())
                                     .get());
  }
  // The refresh token travels in the URL's query, which the service expects:
  // only https keeps it off the network in the clear (the address comes from
  // a server reply, so not even this machine is trusted with it over http).
  // Without such a URL there is no refresh, only a refused login.
  if (!url || !url->scheme() ||
      ZString::compareObjects(url->scheme().get(), zString("https").get(), kZStringCaseInsensitive) != 0) {
    zLog(kLogTag, this, kZLogLevelNotice, "no usable token address: the login counts as refused.");
    return refreshRefused();
  }
  cancelTokenRefresh();
  m_tokenLoader = ZHTTPURLLoader::create(ZMutableHTTPRequest::create(url.get()).get());
  m_tokenLoader->m_completionListeners.addSelector(
      this, [this](ZHTTPURLLoader*, int32_t result, ZHTTPResponse* response, ZData* body) {
        ZSmartPtr<CYGSConnectionImpl> hold(this);
        tokenRefreshFinished(result, response, body);
      });
  m_tokenLoader->start(kTokenRefreshTimeout);
}

void CYGSConnectionImpl::cancelTokenRefresh() {
  if (!m_tokenLoader) return;
  ZSmartPtr<ZHTTPURLLoader> loader = std::move(m_tokenLoader);
  loader->m_completionListeners.removeTarget(this);
  loader->cancel();
}

void CYGSConnectionImpl::tokenRefreshFinished(int32_t result, ZHTTPResponse* response, ZData* body) {
  if (m_tokenLoader) m_tokenLoader->m_completionListeners.removeTarget(this);
  m_tokenLoader.reset();
  if (result != 0 || !response || response->statusCode() != 200) return handleNetworkError(kFailureNetwork);
  cy_gs_requests::TokenReply reply = cy_gs_requests::readTokenReply(body);
  switch (reply.kind) {
    case cy_gs_requests::TokenReplyKind::kUnreadable: return handleNetworkError(kFailureNetwork);
    case cy_gs_requests::TokenReplyKind::kRefused: return refreshRefused();
    case cy_gs_requests::TokenReplyKind::kRenewed: break;
  }
  m_accessToken = reply.accessToken;
  m_expiredAccessToken.reset();
  m_refreshToken = reply.refreshToken;
  m_credentialsChangedListeners.fire(this);
  connect();
}

void CYGSConnectionImpl::refreshRefused() { setState(kStateConnected, kLoginWrong); }

// --- Push token

void CYGSConnectionImpl::setPushToken(const ZString* token, uint64_t notificationTypes) {
  m_hasPushToken = true;
  m_pushToken.reset(const_cast<ZString*>(token));
  m_notificationTypes = notificationTypes;
  sendPushTokenIfDue();
}

void CYGSConnectionImpl::sendPushTokenIfDue() {
  if (m_pushSent || !m_hasPushToken || m_state != kStateConnected) return;
  m_pushSent = true;
  ZSmartPtr<ZMutableDictionary> body = ZMutableDictionary::create();
  if (m_pushToken) {
    body->setObjectForKey(m_pushToken.get(), zString("push_token").get());
    body->setObjectForKey(ZNumber::numberWithUnsignedLongLong(m_notificationTypes).get(),
                          zString("notification_types").get());
    if (ZSmartPtr<ZString> language = ZLocale::currentLanguage()) {
      body->setObjectForKey(language.get(), zString("locale").get());
    }
  }
  dropMessage(&m_pushMessage);
  m_pushMessage = sendRequest("pushtokenupdate", body.get());
}
