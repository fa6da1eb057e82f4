#pragma once
// The cloud account session as its requests and the server list use it. The
// session registers under "CYGSConnection" and answers this interface
// through the cast by name; a request keeps a plain pointer to the session
// that made it, which outlives its requests.
//
// Everything runs on the main thread.

#include <cstdint>

#include "foundation/ZCallback.h"
#include "foundation/ZDictionary.h"
#include "foundation/ZObject.h"
#include "foundation/ZString.h"
#include "foundation/ZURL.h"
#include "http/ZHTTPCookieManager.h"

class MCYGSSession : public virtual MObject {
 public:
  static constexpr char kClassName[] = "MCYGSSession";
  using InterfaceParent = MObject;

  // What a failed request hands to handleNetworkError.
  static constexpr int32_t kFailureNetwork = 0;
  static constexpr int32_t kFailureTLS = 1;
  static constexpr int32_t kFailureProxy = 2;
  static constexpr int32_t kFailureServer = 3;

  // state(): 0 waiting for the network or idle, 1 connecting, 2 connected
  // (loginState() tells the login), 3 this client version is refused, 4 a
  // server failure, 5 a TLS failure, 6 a proxy failure.
  static constexpr int32_t kStateIdle = 0;
  static constexpr int32_t kStateConnecting = 1;
  static constexpr int32_t kStateConnected = 2;
  static constexpr int32_t kStateUpdateRequired = 3;
  static constexpr int32_t kStateServerError = 4;
  static constexpr int32_t kStateTLSError = 5;
  static constexpr int32_t kStateProxyError = 6;

  // loginState()
  static constexpr int32_t kLoginNone = 0;
  static constexpr int32_t kLoginWrong = 1;
  static constexpr int32_t kLoginInProgress = 2;
  static constexpr int32_t kLoginLoggedIn = 3;
  static constexpr int32_t kLoginLoggingOut = 4;

  // --- What its requests use

  // The URL request URLs are built from; null before setServer.
  virtual ZSmartPtr<ZURL> messageBaseURL() = 0;
  // The User-Agent text object of the moment; the session makes a new one
  // whenever the text changes, so a request keeps the one it was made with.
  virtual ZSmartPtr<ZString> userAgent() = 0;
  virtual int32_t state() = 0;
  // When the session was last confirmed, on the main loop's clock.
  virtual double confirmedTime() = 0;
  virtual void setConfirmedTime(double time) = 0;
  // False while stopped; true when the session was confirmed under 30
  // seconds ago; otherwise schedules a new registration and answers false.
  virtual bool renewSessionIfStale() = 0;
  // State 3 while enabled.
  virtual void setUpdateRequired() = 0;
  // One failure of the current attempt, by kind (kFailure...).
  virtual void handleNetworkError(int32_t kind) = 0;
  // The jar the requests keep and send the session cookie through: the
  // process's shared one unless the session keeps its own.
  virtual ZSmartPtr<ZHTTPCookieManager> cookieJar() { return ZHTTPCookieManager::shared(); }

  // --- What the server list uses

  // 0, or -1 with nothing changed for a URL the session does not accept.
  virtual int32_t setServer(const ZURL* baseURL, const ZString* clientID, const ZString* productName,
                            const ZString* productVersion, int32_t mode, const ZDictionary* registerExtra) = 0;
  virtual void setLoginCredentials(const ZString* login, const ZString* passwordMD5) = 0;
  virtual void loginWithTokens(const ZString* accessToken, const ZString* refreshToken) = 0;
  virtual void start() = 0;
  virtual void stop() = 0;
  virtual int32_t loginState() = 0;
  virtual ZSmartPtr<ZString> accessToken() = 0;
  virtual ZSmartPtr<ZString> refreshToken() = 0;
  // The user information's e-mail when there is user information, else the
  // login name.
  virtual ZSmartPtr<ZString> userEmail() = 0;
  virtual ZSmartPtr<ZString> passwordMD5() = 0;

  // --- What the cloud computer list and the account screens use

  bool isConnected() { return state() == kStateConnected; }
  // Logs the account out: the credentials go, and a connected session tells
  // the service, then registers again without them.
  virtual void logout() {}
  // "hub_info" and "user_info" of the last register reply; null without.
  virtual ZSmartPtr<ZDictionary> hubInfo() { return nullptr; }
  virtual ZSmartPtr<ZDictionary> userInfo() { return nullptr; }
  // The browser login page ("auth" of the register reply's "token_info").
  virtual ZSmartPtr<ZString> authURL() { return nullptr; }
  // The product id setServer was given ("product_id" of the register).
  virtual ZSmartPtr<ZString> clientID() { return nullptr; }
  // Whether the user may edit the account's groups and computers: true
  // unless the register reply listed rights without that one.
  virtual bool canEditGroups() { return true; }
  virtual bool canEditMachines() { return true; }
  // The device's push token as lower-case hexadecimal text (null when the
  // platform gave none) and the notification types; the service hears of it
  // once per process, when the session is connected.
  virtual void setPushToken(const ZString*, uint64_t) {}

  // After every change of the state or the login state.
  ZCallback<MCYGSSession*> m_stateChangedListeners;
  // After a token refresh gave new tokens.
  ZCallback<MCYGSSession*> m_credentialsChangedListeners;

 protected:
  MCYGSSession() = default;
};
