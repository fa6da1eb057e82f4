#pragma once
// One HTTP exchange, whatever carries it: a caller hands it a request, adds
// its listeners to the event lists, starts it and receives the response head,
// the body in pieces, and then either a finish or an error. Every event is
// fired on the main thread. After cancel no event comes.
//
// create chooses among the registered implementations of "ZHTTPConnection" by
// the process proxy settings: one relying on the system's networking when no
// proxy or the system proxy is set, one speaking HTTP itself otherwise.

#include <cstdint>

#include "foundation/ZCallback.h"
#include "foundation/ZError.h"
#include "foundation/ZObject.h"
#include "foundation/ZSelector.h"
#include "http/ZHTTPAuthentication.h"
#include "http/ZHTTPCookieManager.h"
#include "http/ZHTTPRequest.h"
#include "http/ZHTTPResponse.h"

class ZData;
class ZHTTPCredentialStorage;
class ZSocket;

// Whether count more body bytes fit under a bound of maximum (0: none) once
// taken have been kept; every connection and the loader refuse the same byte.
constexpr bool zHTTPBodyFits(uint64_t maximum, uint64_t taken, uint64_t count) {
  return maximum == 0 || count <= maximum - taken;
}

class ZHTTPConnection : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPConnection, ZObject>(this, name); }

  // Asked before a redirect is followed with the proposed request and the
  // redirect response; returns the request to send instead, or null to fail.
  using RedirectHandler = ZSelectorMethod<ZSmartPtr<ZHTTPRequest>(ZHTTPConnection*, ZHTTPRequest*, ZHTTPResponse*)>;

  // A configured, unstarted connection for the request, or null when no
  // registered implementation fits the proxy settings.
  static ZSmartPtr<ZHTTPConnection> create(ZHTTPRequest* request);

  // The socket carrying the exchange, once per exchange after the response
  // head (only implementations that own their socket fire it).
  ZCallback<ZHTTPConnection*, ZSocket*> m_socketListeners;
  // The final response head, before any body data of it.
  ZCallback<ZHTTPConnection*, ZHTTPResponse*> m_responseListeners;
  ZCallback<ZHTTPConnection*, ZData*> m_dataListeners;
  ZCallback<ZHTTPConnection*> m_finishListeners;
  // Instead of the finish; the error's code is a result code.
  ZCallback<ZHTTPConnection*, ZError*> m_errorListeners;
  ZSmartPtr<RedirectHandler> m_redirectHandler;
  // Credentials the connection cannot answer itself.
  ZCallback<ZHTTPConnection*, ZHTTPAuthChallenge*> m_challengeListeners;

  virtual bool usesSystemProxy() { return false; }
  virtual void setRequest(ZHTTPRequest* request) = 0;
  virtual void setKeepAlive(bool keepAlive) = 0;
  virtual void setCookieManager(ZHTTPCookieManager* cookieManager) = 0;
  virtual void setCredentialStorage(ZHTTPCredentialStorage* storage) = 0;
  virtual void setUseProxy(bool useProxy) = 0;
  virtual void setValidatesCertificate(bool validates) = 0;
  virtual void start() = 0;
  virtual void cancel() = 0;
  // Seconds; 0 or less keeps the implementation's default.
  virtual void setTimeout(double seconds) = 0;
  // The most body bytes, after decoding, an exchange may deliver before it
  // fails with kZResultHTTPBodyTooLarge; set before start. 0, the default,
  // sets no bound: a caller that passes the body on as it comes needs none.
  void setMaximumBodyLength(uint64_t length) { m_maximumBodyLength = length; }
  uint64_t maximumBodyLength() const { return m_maximumBodyLength; }
  virtual ZSmartPtr<ZHTTPRequest> currentRequest() = 0;
  virtual void cancelAuthenticationChallenge() = 0;
  virtual void continueWithoutCredential() = 0;
  virtual void useCredential(ZHTTPCredential* credential, ZHTTPAuthChallenge* challenge) = 0;

 protected:
  ZHTTPConnection() = default;

  uint64_t m_maximumBodyLength = 0;
};

// Credentials by protection space and then by user name.
class ZHTTPCredentialStorage : public ZObject {
 public:
  static constexpr char kClassName[] = "ZHTTPCredentialStorage";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPCredentialStorage, ZObject>(this, name); }

  static ZSmartPtr<ZHTTPCredentialStorage> create();

  // User name to ZHTTPCredential, or null.
  ZSmartPtr<ZMutableDictionary> credentialsForProtectionSpace(const ZHTTPProtectionSpace* space) const;
  // Replaces a credential of the same user; other users of the space stay.
  void setCredential(ZHTTPCredential* credential, ZHTTPProtectionSpace* space);
  void removeCredentials(const ZHTTPProtectionSpace* space);

 private:
  ZHTTPCredentialStorage() = default;

  ZSmartPtr<ZMutableDictionary> m_credentials = ZMutableDictionary::create();
};
