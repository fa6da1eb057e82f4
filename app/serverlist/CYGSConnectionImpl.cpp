#include "app/serverlist/CYGSConnectionImpl.h"

#include <algorithm>
#include <string>

#include "app/serverlist/CYGSRequestRules.h"
#include "foundation/ZClock.h"
#include "foundation/ZDeviceInfo.h"
#include "foundation/ZLogger.h"
#include "foundation/ZRandom.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPCookie.h"
#include "http/ZHTTPCookieManager.h"

namespace {

// Priority 2: a test's own session, registered at the usual priority,
// comes first.
ZClassRegistration<CYGSConnectionImpl> s_registration(CYGSConnection::kClassName, 2);

double now() { return ZRunLoop::mainLoop()->clock()->now(); }

ZSmartPtr<ZString> nonEmpty(const ZString* text) {
  return text && text->length() > 0 ? ZSmartPtr<ZString>(const_cast<ZString*>(text)) : nullptr;
}

template <class T>
ZSmartPtr<T> valueFor(const ZDictionary* dictionary, const char* key) {
  return zCast<T>(dictionary->objectForKey(zString(key).get()));
}

bool isIdleState(int32_t state) {
  return state == MCYGSSession::kStateIdle || state == MCYGSSession::kStateServerError ||
         state == MCYGSSession::kStateTLSError || state == MCYGSSession::kStateProxyError;
}

}  // namespace

CYGSConnectionImpl::CYGSConnectionImpl() : m_random(zRandom) {
  m_reachability = ZNetworkReachability::create();
  if (m_reachability) {
    m_reachability->m_changeListeners.addSelector(
        this, [this](ZNetworkReachability*, bool reachable) { reachabilityChanged(reachable); });
    m_reachability->start();
  }
}

CYGSConnectionImpl::~CYGSConnectionImpl() {
  cancelRequests();
  cancelRetry();
  ZRunLoop::mainLoop()->cancelPerforms(this);
  if (m_reachability) {
    m_reachability->m_changeListeners.removeTarget(this);
    m_reachability->stop();
  }
}

ZSmartPtr<CYGSMessage> CYGSConnectionImpl::createMessage(ZString* name, ZDictionary* body, uint32_t flags) {
  return CYGSMessageImpl::create(this, name, body, flags);
}

// --- Configuration and credentials

int32_t CYGSConnectionImpl::setServer(const ZURL* baseURL, const ZString* clientID, const ZString* productName,
                                      const ZString* productVersion, int32_t mode, const ZDictionary* registerExtra) {
  // Over http the tokens, the password hash and the session cookie would
  // cross the network in the clear.
  if (!cy_gs_requests::isAllowedBaseURL(baseURL)) return -1;
  m_baseURL.reset(const_cast<ZURL*>(baseURL));
  m_clientID.reset(const_cast<ZString*>(clientID));
  m_productName.reset(const_cast<ZString*>(productName));
  m_productVersion.reset(const_cast<ZString*>(productVersion));
  m_mode = mode;
  m_registerExtra.reset(const_cast<ZDictionary*>(registerExtra));
  rebuildUserAgent();
  return 0;
}

void CYGSConnectionImpl::setLoginCredentials(const ZString* login, const ZString* passwordMD5) {
  m_login.reset(const_cast<ZString*>(login));
  if (!nonEmpty(passwordMD5)) return;
  m_password.reset(const_cast<ZString*>(passwordMD5));
  if (m_enabled) connect();
}

void CYGSConnectionImpl::loginWithTokens(const ZString* accessToken, const ZString* refreshToken) {
  m_accessToken.reset(const_cast<ZString*>(accessToken));
  m_refreshToken.reset(const_cast<ZString*>(refreshToken));
  m_expiredAccessToken.reset();
  if (m_enabled) connect();
}

ZSmartPtr<ZString> CYGSConnectionImpl::userEmail() {
  if (m_userInfo) return valueFor<ZString>(m_userInfo.get(), "email");
  return m_login;
}

void CYGSConnectionImpl::rebuildUserAgent() {
  // A new object each time: a request keeps the text it was made with.
  std::string text;
  if (m_productName) {
    text = zUTF8(m_productName.get());
    if (m_productVersion) text += " " + zUTF8(m_productVersion.get());
  }
  if (m_machineUID) text += (text.empty() ? "" : " ") + zUTF8(m_machineUID.get());
  m_userAgent = text.empty() ? nullptr : zString(text);
}

// --- States

void CYGSConnectionImpl::setState(int32_t state, int32_t loginState) {
  const bool changed = state != m_state || loginState != m_loginState;
  m_state = state;
  m_loginState = loginState;
  if (changed) {
    ZSmartPtr<CYGSConnectionImpl> hold(this);
    m_stateChangedListeners.fire(this);
  }
}

void CYGSConnectionImpl::start() {
  if (m_baseURL && isIdleState(m_state)) connect();
}

void CYGSConnectionImpl::connect() {
  cancelRetry();
  m_enabled = true;
  const bool credentials = m_accessToken || (m_login && m_password);
  setState(kStateConnecting, credentials ? kLoginInProgress : kLoginNone);
  m_errorHandled = false;
  dropMessage(&m_registerMessage);
  m_registerMessage = sendRequest("register", registerBody().get());
  // Without a base URL no request can be made: the attempt fails at once.
  if (!m_registerMessage) handleNetworkError(kFailureServer);
}

void CYGSConnectionImpl::stop() {
  cancelRequests();
  cancelRetry();
  // A renewal asked for before the stop would connect again.
  ZRunLoop::mainLoop()->cancelPerforms(this);
  m_enabled = false;
  m_state = kStateIdle;
  m_hasConnInfoTimeout = false;
}

void CYGSConnectionImpl::setUpdateRequired() {
  if (m_enabled) setState(kStateUpdateRequired, kLoginNone);
}

ZSmartPtr<ZMutableDictionary> CYGSConnectionImpl::registerBody() {
  ZSmartPtr<ZMutableDictionary> body = ZMutableDictionary::create();
  ZSmartPtr<ZDeviceInfo> device = ZDeviceInfo::shared();
  ZSmartPtr<ZString> name = device ? device->deviceName() : nullptr;
  body->setObjectForKey(name ? name.get() : zString("<unknown>").get(), zString("machinename").get());
  if (device) {
    ZSmartPtr<ZString> identifier = device->deviceIdentifier();
    ZSmartPtr<ZString> software = device->softwareIdentifier();
    if (identifier) body->setObjectForKey(identifier.get(), zString("deviceuid").get());
    if (software && !ZObject::isEqualObjects(software.get(), identifier.get())) {
      body->setObjectForKey(software.get(), zString("deviceuidsw").get());
    }
    if (ZSmartPtr<ZMutableDictionary> info = device->infoDictionary()) {
      body->setObjectForKey(info.get(), zString("deviceinfodict").get());
    }
  }
  if (m_clientID) body->setObjectForKey(m_clientID.get(), zString("product_id").get());
  if (m_productVersion) body->setObjectForKey(m_productVersion.get(), zString("product_version").get());
  if (m_accessToken) {
    body->setObjectForKey(m_accessToken.get(), zString("access_token").get());
  } else if (m_login && m_password) {
    body->setObjectForKey(m_login.get(), zString("login").get());
    body->setObjectForKey(m_password.get(), zString("password").get());
  }
  if (m_registerExtra) body->addEntriesFromDictionary(m_registerExtra.get());
  return body;
}

ZSmartPtr<CYGSMessageImpl> CYGSConnectionImpl::sendRequest(const char* name, ZDictionary* body) {
  ZSmartPtr<CYGSMessageImpl> message = CYGSMessageImpl::create(this, zString(name).get(), body, 0);
  if (!message) return nullptr;
  message->replied().addSelector(this, [this](CYGSMessage* sender, ZDictionary* reply) { handleReply(sender, reply); });
  message->send();
  return message;
}

void CYGSConnectionImpl::dropMessage(ZSmartPtr<CYGSMessageImpl>* message) {
  if (!*message) return;
  (*message)->cancel();
  message->reset();
}

void CYGSConnectionImpl::cancelRequests() {
  dropMessage(&m_registerMessage);
  cancelTokenRefresh();
  dropMessage(&m_pushMessage);
  dropMessage(&m_logoutMessage);
}

// --- Replies

void CYGSConnectionImpl::handleReply(CYGSMessage* message, ZDictionary* reply) {
  ZSmartPtr<CYGSConnectionImpl> hold(this);
  m_retryDelay = kFirstRetryDelay;
  if (message == m_registerMessage.get()) {
    registered(reply);
  } else if (message == m_logoutMessage.get()) {
    m_logoutMessage.reset();
    setState(kStateIdle, kLoginNone);
    start();
  }
}

void CYGSConnectionImpl::registered(ZDictionary* reply) {
  if (ZSmartPtr<ZString> machine = valueFor<ZString>(reply, "machineuid")) {
    m_machineUID = machine;
    zLog(kLogTag, this, kZLogLevelNotice, "Computer ID: %s", zUTF8(machine.get()).c_str());
    rebuildUserAgent();
  }
  if (ZSmartPtr<ZString> name = valueFor<ZString>(reply, "machine_name")) m_machineName = name;
  m_sessionID.reset();
  m_confirmedTime = 0;
  m_loginStatus.reset();

  ZSmartPtr<ZURL> url = m_registerMessage->url();
  const bool secure = url->scheme() && ZString::compareObjects(url->scheme().get(), zString("https").get(),
                                                               kZStringCaseInsensitive) == 0;
  ZSmartPtr<ZHTTPCookie> cookie = m_cookieJar->cookieForHost(url->host().get(), zString("/").get(), secure);
  ZSmartPtr<ZString> session =
      cookie && cookie->values() ? nonEmpty(valueFor<ZString>(cookie->values().get(), "sessionid").get()) : nullptr;
  if (!session) return handleNetworkError(kFailureServer);

  m_sessionID = session;
  m_confirmedTime = now();
  m_loginStatus = valueFor<ZNumber>(reply, "login_status");
  m_hubInfo = valueFor<ZDictionary>(reply, "hub_info");
  m_validatedACL = valueFor<ZArray>(reply, "validated_acl");
  m_permissions = valueFor<ZDictionary>(reply, "permissions");
  m_tokenInfo = valueFor<ZDictionary>(reply, "token_info");
  m_userInfo = valueFor<ZDictionary>(reply, "user_info");
  m_userPermissions = valueFor<ZArray>(reply, "user_permissions");
  if (ZSmartPtr<ZNumber> timeout = valueFor<ZNumber>(reply, "conninfo_timeout")) {
    m_connInfoTimeout = timeout->intValue();
    m_hasConnInfoTimeout = true;
  }
  updateLoginState();
  sendPushTokenIfDue();
}

void CYGSConnectionImpl::updateLoginState() {
  if (!m_loginStatus) return setState(kStateConnected, kLoginNone);
  if (m_loginStatus->intValue() == 1) return setState(kStateConnected, kLoginLoggedIn);
  if (m_accessToken && m_refreshToken) {
    m_expiredAccessToken = std::move(m_accessToken);
    return refreshTokens();
  }
  setState(kStateConnected, m_expiredAccessToken ? kLoginWrong : kLoginNone);
}

// --- Failures, retries and renewal

void CYGSConnectionImpl::handleNetworkError(int32_t kind) {
  if (m_errorHandled) return;
  m_errorHandled = true;
  ZSmartPtr<CYGSConnectionImpl> hold(this);
  switch (kind) {
    case kFailureTLS: setState(kStateTLSError, kLoginNone); break;
    case kFailureProxy: setState(kStateProxyError, kLoginNone); break;
    case kFailureServer: {
      setState(kStateServerError, kLoginNone);
      const double wait = 30 + m_random() % 60;
      m_retryDelay = std::max(m_retryDelay, wait);
      break;
    }
    default: setState(kStateIdle, kLoginNone); break;
  }
  m_hubInfo.reset();
  m_hasConnInfoTimeout = false;
  if (!m_enabled) return;
  scheduleRetry();
  if (kind != kFailureNetwork || m_mode == 1 || m_mode == 2) {
    m_retryDelay = std::min(m_retryDelay * 2, kLongestRetryDelay);
  }
}

void CYGSConnectionImpl::scheduleRetry() {
  cancelRetry();
  m_scheduledRetryDelay = m_retryDelay;
  ZSmartPtr<CYGSConnectionImpl> self(this);
  ZRunLoop::performAfterDelay(
      ZSelectorMethod<void()>::createPlatform(&m_retryTarget, [self] { self->retryFired(); }).get(), nullptr,
      m_retryDelay);
}

void CYGSConnectionImpl::cancelRetry() {
  if (m_scheduledRetryDelay < 0) return;
  m_scheduledRetryDelay = -1;
  ZRunLoop::mainLoop()->cancelPerforms(&m_retryTarget);
}

void CYGSConnectionImpl::retryFired() {
  m_scheduledRetryDelay = -1;
  start();
}

void CYGSConnectionImpl::reachabilityChanged(bool reachable) {
  if (reachable && m_connectsWhenReachable && m_errorHandled) start();
}

bool CYGSConnectionImpl::renewSessionIfStale() {
  if (!m_enabled) return false;
  if (now() - m_confirmedTime < kFreshSessionSeconds) return true;
  // Never inside the caller's reply handling.
  ZRunLoop::perform(ZSelectorMethod<void()>::create(this, &CYGSConnectionImpl::connect).get(), nullptr);
  return false;
}

// --- Logout

void CYGSConnectionImpl::logout() {
  cancelRequests();
  m_login.reset();
  m_password.reset();
  m_accessToken.reset();
  m_expiredAccessToken.reset();
  m_refreshToken.reset();
  m_tokenInfo.reset();
  m_hasConnInfoTimeout = false;
  if (m_state != kStateConnected) return;
  setState(kStateConnected, kLoginLoggingOut);
  m_logoutMessage = sendRequest("logout", nullptr);
}
