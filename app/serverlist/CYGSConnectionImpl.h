#pragma once
// The device's session with the cloud account service, one for the process
// (the registry's shared "CYGSConnection"): it registers the device, logs in
// with OAuth tokens or a login and password hash, keeps what the register
// reply says about the account, and retries on its own.
//
// States (MCYGSSession::kState...) and login sub-states (kLogin...):
// connect sends "register" in state 1, with sub-state 2 when it carries
// credentials. Its reply gives state 2 with sub-state 0 (no "login_status"),
// 3 ("login_status" 1), or 1 (refused) unless a refresh token is at hand,
// which renews the access token first (still in state 1). A failure of the
// attempt is handled once: network 0, TLS 5, proxy 6, server 4, sub-state 0,
// and while enabled a retry follows after the current delay, which starts at
// 5 seconds, is raised to a random 30 to 89 by a server failure, doubles (at
// most 120) after every failure but a plain network one, and drops back to 5
// with every answered request of the session. -10009 gives state 3 with no
// retry. A reported return of the network connects at once after a failure.
//
// Only one retry is ever pending: a connect (by whatever cause) or a stop
// drops the one scheduled, and a stop drops a renewal not yet run, so a
// stopped session stays quiet and back-off never runs two timers at once.
//
// The account's secrets never reach a log: the token refresh's URL, which
// carries the refresh token in its query, is not written anywhere, and the
// token URL must be https or the refresh counts as refused.
//
// Main thread only, like the requests and the HTTP layer it drives.

#include <cstdint>
#include <functional>

#include "app/connection/CYGSConnection.h"
#include "app/serverlist/CYGSMessageImpl.h"
#include "app/serverlist/MCYGSSession.h"
#include "foundation/ZArray.h"
#include "foundation/ZData.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "foundation/ZURL.h"
#include "http/ZHTTPResponse.h"
#include "http/ZHTTPURLLoader.h"
#include "platform/SystemConfiguration/ZNetworkReachability.h"

class CYGSConnectionImpl final : public CYGSConnection, public MCYGSSession {
 public:
  static constexpr char kClassName[] = "CYGSConnectionImpl";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override {
    return zCastChain<CYGSConnectionImpl, CYGSConnection, MCYGSSession>(this, name);
  }

  static constexpr char kLogTag[] = "CYGSConnection";
  static constexpr double kFirstRetryDelay = 5;
  static constexpr double kLongestRetryDelay = 120;
  // A session confirmed this recently is taken as alive.
  static constexpr double kFreshSessionSeconds = 30;
  static constexpr double kTokenRefreshTimeout = 60;

  // A session of its own, apart from the shared one (the connectivity check
  // and tests).
  static ZSmartPtr<CYGSConnectionImpl> createPrivate() { return zNew<CYGSConnectionImpl>(); }
  CYGSConnectionImpl();

  // --- CYGSConnection
  ZSmartPtr<ZString> sessionID() override { return m_sessionID; }
  ZSmartPtr<ZString> machineUID() override { return m_machineUID; }
  ZSmartPtr<CYGSMessage> createMessage(ZString* name, ZDictionary* body, uint32_t flags) override;

  // --- MCYGSSession
  ZSmartPtr<ZURL> messageBaseURL() override { return m_baseURL; }
  ZSmartPtr<ZString> userAgent() override { return m_userAgent; }
  int32_t state() override { return m_state; }
  double confirmedTime() override { return m_confirmedTime; }
  void setConfirmedTime(double time) override { m_confirmedTime = time; }
  bool renewSessionIfStale() override;
  void setUpdateRequired() override;
  void handleNetworkError(int32_t kind) override;
  ZSmartPtr<ZHTTPCookieManager> cookieJar() override { return m_cookieJar; }
  // -1 and nothing changed for a null URL, another scheme than http or
  // https, or http to another host than this machine.
  int32_t setServer(const ZURL* baseURL, const ZString* clientID, const ZString* productName,
                    const ZString* productVersion, int32_t mode, const ZDictionary* registerExtra) override;
  void setLoginCredentials(const ZString* login, const ZString* passwordMD5) override;
  void loginWithTokens(const ZString* accessToken, const ZString* refreshToken) override;
  // Connects when a base URL is set and the state is 0, 4, 5 or 6.
  void start() override;
  // Cancels the pending requests and the retry; state 0 without an event.
  void stop() override;
  int32_t loginState() override { return m_loginState; }
  ZSmartPtr<ZString> accessToken() override { return m_accessToken; }
  ZSmartPtr<ZString> refreshToken() override { return m_refreshToken; }
  ZSmartPtr<ZString> userEmail() override;
  ZSmartPtr<ZString> passwordMD5() override { return m_password; }
  void logout() override;
  ZSmartPtr<ZDictionary> hubInfo() override { return m_hubInfo; }
  ZSmartPtr<ZDictionary> userInfo() override { return m_userInfo; }
  ZSmartPtr<ZString> authURL() override;
  ZSmartPtr<ZString> clientID() override { return m_clientID; }
  bool canEditGroups() override;
  bool canEditMachines() override;
  void setPushToken(const ZString* token, uint64_t notificationTypes) override;

  // Registers now.
  void connect();
  // "token" of the register reply's "token_info".
  ZSmartPtr<ZString> tokenURL();
  ZSmartPtr<ZString> expiredAccessToken() const { return m_expiredAccessToken; }
  ZSmartPtr<ZString> login() const { return m_login; }
  ZSmartPtr<ZString> machineName() const { return m_machineName; }
  ZSmartPtr<ZNumber> loginStatus() const { return m_loginStatus; }
  ZSmartPtr<ZDictionary> permissions() const { return m_permissions; }
  ZSmartPtr<ZArray> validatedACL() const { return m_validatedACL; }
  ZSmartPtr<ZArray> userPermissions() const { return m_userPermissions; }
  bool hasConnInfoTimeout() const { return m_hasConnInfoTimeout; }
  double connInfoTimeout() const { return m_connInfoTimeout; }
  bool isEnabled() const { return m_enabled; }
  double retryDelay() const { return m_retryDelay; }
  // The delay of the retry that is pending, or -1 when none is.
  double scheduledRetryDelay() const { return m_scheduledRetryDelay; }

  // A jar of the session's own: its session cookie then never replaces,
  // nor is replaced by, another session's for the same host (cookies tell
  // no ports apart). Set before the session starts.
  void setCookieJar(ZHTTPCookieManager* jar) { m_cookieJar.reset(jar); }
  // Whether the network's return connects a session that had failed (yes
  // unless told); a one-off attempt (the connectivity check's) says no, so
  // that once stopped it stays stopped.
  void setConnectsWhenReachable(bool connects) { m_connectsWhenReachable = connects; }

  // Where the random part of a server failure's delay comes from (zRandom
  // unless a test gives its own).
  void setRandomSource(std::function<int32_t()> random) { m_random = std::move(random); }

 private:
  ~CYGSConnectionImpl() override;

  void setState(int32_t state, int32_t loginState);
  void rebuildUserAgent();
  ZSmartPtr<ZMutableDictionary> registerBody();
  ZSmartPtr<CYGSMessageImpl> sendRequest(const char* name, ZDictionary* body);
  void handleReply(CYGSMessage* message, ZDictionary* reply);
  void registered(ZDictionary* reply);
  void updateLoginState();
  void scheduleRetry();
  void cancelRetry();
  void retryFired();
  void reachabilityChanged(bool reachable);
  void cancelRequests();
  static void dropMessage(ZSmartPtr<CYGSMessageImpl>* message);

  // Token refresh and push (CYGSConnectionAccount.cpp).
  void refreshTokens();
  void tokenRefreshFinished(int32_t result, ZHTTPResponse* response, ZData* body);
  void refreshRefused();
  void sendPushTokenIfDue();
  void cancelTokenRefresh();

  ZSmartPtr<ZURL> m_baseURL;
  ZSmartPtr<CYGSMessageImpl> m_registerMessage;
  ZSmartPtr<ZHTTPURLLoader> m_tokenLoader;
  ZSmartPtr<CYGSMessageImpl> m_pushMessage;
  ZSmartPtr<CYGSMessageImpl> m_logoutMessage;
  int32_t m_mode = 0;
  ZSmartPtr<ZString> m_clientID;
  ZSmartPtr<ZString> m_productName;
  ZSmartPtr<ZString> m_productVersion;
  ZSmartPtr<ZString> m_machineUID;
  ZSmartPtr<ZString> m_machineName;
  ZSmartPtr<ZDictionary> m_registerExtra;
  bool m_hasPushToken = false;
  ZSmartPtr<ZString> m_pushToken;
  uint64_t m_notificationTypes = 0;
  bool m_pushSent = false;
  ZSmartPtr<ZString> m_sessionID;
  double m_confirmedTime = 0;
  ZSmartPtr<ZNumber> m_loginStatus;
  double m_retryDelay = kFirstRetryDelay;
  bool m_enabled = false;
  int32_t m_state = kStateIdle;
  bool m_errorHandled = false;
  int32_t m_loginState = kLoginNone;
  ZSmartPtr<ZString> m_login;
  ZSmartPtr<ZString> m_password;
  ZSmartPtr<ZArray> m_validatedACL;
  ZSmartPtr<ZDictionary> m_permissions;
  ZSmartPtr<ZDictionary> m_hubInfo;
  ZSmartPtr<ZDictionary> m_tokenInfo;
  ZSmartPtr<ZString> m_accessToken;
  ZSmartPtr<ZString> m_expiredAccessToken;
  ZSmartPtr<ZString> m_refreshToken;
  ZSmartPtr<ZDictionary> m_userInfo;
  ZSmartPtr<ZArray> m_userPermissions;
  ZSmartPtr<ZNetworkReachability> m_reachability;
  ZSmartPtr<ZString> m_userAgent;
  bool m_hasConnInfoTimeout = false;
  double m_connInfoTimeout = -1;
  // What the pending retry is found by when it is cancelled.
  char m_retryTarget = 0;
  double m_scheduledRetryDelay = -1;
  std::function<int32_t()> m_random;
  ZSmartPtr<ZHTTPCookieManager> m_cookieJar = ZHTTPCookieManager::shared();
  bool m_connectsWhenReachable = true;
};
