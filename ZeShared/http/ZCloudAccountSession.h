#pragma once
// The shared cloud account session as the cloud storage and the settings see
// it: its connection and login states, the service's base URL, and a way to
// make sure the session cookie is still fresh. The account service registers
// the one implementation under this name; everything else takes the shared
// instance.

#include <cstdint>

#include "foundation/ZCallback.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZObject.h"
#include "foundation/ZSmartPtr.h"

class ZURL;

class ZCloudAccountSession : public ZObject {
 public:
  static constexpr char kClassName[] = "ZCloudAccountSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZCloudAccountSession, ZObject>(this, name); }

  // state()
  static constexpr int32_t kStateWaitingForNetwork = 0;
  static constexpr int32_t kStateConnecting = 1;
  static constexpr int32_t kStateConnected = 2;
  static constexpr int32_t kStateUpdateRequired = 3;
  static constexpr int32_t kStateServerError = 4;
  static constexpr int32_t kStateTLSError = 5;
  static constexpr int32_t kStateProxyError = 6;

  // loginState(), meaningful while connected
  static constexpr int32_t kLoginStateNotLoggedIn = 0;
  static constexpr int32_t kLoginStateWrongLogin = 1;
  static constexpr int32_t kLoginStateLoggingIn = 2;
  static constexpr int32_t kLoginStateLoggedIn = 3;
  static constexpr int32_t kLoginStateLoggingOut = 4;

  // The name of the cookie that carries the session id for the base URL's
  // host and the path "/".
  static constexpr char kSessionCookieName[] = "sessionid";

  // The process's shared session, or null when none is registered.
  static ZSmartPtr<ZCloudAccountSession> create() {
    return ZClassFactory::shared()->sharedInstanceOf<ZCloudAccountSession>();
  }

  virtual int32_t state() = 0;
  virtual int32_t loginState() = 0;
  // The cloud service's URL; the storage joins its method paths onto it.
  virtual ZSmartPtr<ZURL> baseURL() = 0;
  // False while stopped; true when the session id is under 30 seconds old;
  // otherwise schedules a new registration on the main thread and answers
  // false.
  virtual bool renewSessionIfStale() = 0;

  bool isConnectedAndLoggedIn() { return state() == kStateConnected && loginState() == kLoginStateLoggedIn; }

  // Called on the main thread after every change of the state or the login
  // state (never when a value is set to what it was).
  ZCallback<ZCloudAccountSession*> m_stateListeners;

 protected:
  ZCloudAccountSession() = default;
};
