#pragma once
// The HTTP connection that speaks HTTP itself over the system's sockets,
// proxy clients and TLS: the one creation picks when the user's own proxy is
// in force. Each request it sends runs on a ZHTTPSimpleConnection of its own,
// whose events (on that connection's worker) are carried to the main thread,
// where all of this class's logic runs; no lock guards it.
//
// On top of the single exchange it
// - follows 301, 302, 303 and 307 when a redirect handler is set, as
//   ZHTTPRedirect allows; without a handler the redirect is reported as any
//   response. The redirect's own body is never reported, and a redirect that
//   cannot be followed (no usable "Location", refused, one too many, or the
//   handler returning null) fails with kZResultHTTPRedirectFailed; every
//   other failure of the exchange is reported with its own code;
// - keeps a 401 back while anybody listens for challenges and answers a Digest
//   challenge with a stored credential or hands it to the listeners. A 401 it
//   cannot answer (no Digest challenge it can compute, or an answer that
//   cannot be computed) is reported after all: the response, its body, then
//   the finish. A credential that is refused is forgotten by the credential
//   storage when the next 401 arrives. The body of a 401 kept back is held in
//   memory up to the maximum body length, or kMaximumKeptBodyLength when none
//   is set; past it the exchange fails with kZResultHTTPBodyTooLarge.
// After cancel, and once the connection is released, no event comes.

#include <cstdint>
#include <memory>

#include "foundation/ZArray.h"
#include "http/ZHTTPConnection.h"
#include "http/ZHTTPResults.h"
#include "http/ZHTTPSimpleConnection.h"

class ZHTTPConnectionGeneric : public ZHTTPConnection {
 public:
  static constexpr char kClassName[] = "ZHTTPConnectionGeneric";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPConnectionGeneric, ZHTTPConnection>(this, name); }

  static constexpr double kDefaultTimeout = 60.0;
  // An error page's worth: a 401 kept back is no download.
  static constexpr uint64_t kMaximumKeptBodyLength = 1024 * 1024;

  ZHTTPConnectionGeneric();

  bool usesSystemProxy() override { return false; }
  void setRequest(ZHTTPRequest* request) override { m_request.reset(request); }
  void setKeepAlive(bool keepAlive) override { m_keepAlive = keepAlive; }
  void setCookieManager(ZHTTPCookieManager* cookieManager) override { m_cookieManager.reset(cookieManager); }
  void setCredentialStorage(ZHTTPCredentialStorage* storage) override { m_credentialStorage.reset(storage); }
  void setUseProxy(bool useProxy) override { m_useProxy = useProxy; }
  void setValidatesCertificate(bool validates) override { m_validatesCertificate = validates; }
  // Once; later calls do nothing.
  void start() override;
  // Final: no event follows.
  void cancel() override;
  // Also reaches the exchange already running.
  void setTimeout(double seconds) override;
  ZSmartPtr<ZHTTPRequest> currentRequest() override;
  void cancelAuthenticationChallenge() override { cancel(); }
  // These two act only while a raised challenge waits for its answer.
  void continueWithoutCredential() override;
  void useCredential(ZHTTPCredential* credential, ZHTTPAuthChallenge* challenge) override;

 protected:
  ~ZHTTPConnectionGeneric() override;

 private:
  struct Link;

  void startSimpleConnection();
  void releaseSimpleConnection();
  void fail(int32_t code);

  void simpleConnectionDidConnect(ZSocket* socket);
  void simpleConnectionDidReceiveResponse(ZHTTPResponse* response);
  void simpleConnectionDidReceiveData(ZData* data);
  void simpleConnectionDidFinish();
  void simpleConnectionDidFail(ZError* error);

  void proposeRedirect(ZHTTPResponse* response);
  void handleAuthenticationChallenge();
  // Sends the request again with this "Authorization" value.
  void resendWithAuthorization(const ZString* value);
  // The 401 kept back, its body and the finish, for a challenge that gets no
  // answer it could send.
  void reportChallengedResponse();

  std::shared_ptr<Link> m_link;
  ZSmartPtr<ZHTTPSimpleConnection> m_simpleConnection;
  ZSmartPtr<ZHTTPRequest> m_request;
  ZSmartPtr<ZHTTPRequest> m_redirectRequest;
  bool m_redirecting = false;
  int32_t m_redirects = 0;
  bool m_challengePending = false;
  ZSmartPtr<ZHTTPResponse> m_challengedResponse;
  // The body of that response, in the pieces it came in, and its length.
  ZSmartPtr<ZMutableArray> m_challengedData;
  uint64_t m_challengedLength = 0;
  // The challenge raised to the listeners and not answered yet.
  ZSmartPtr<ZHTTPAuthChallenge> m_raisedChallenge;
  ZSmartPtr<ZHTTPCredential> m_credential;
  ZSmartPtr<ZHTTPProtectionSpace> m_protectionSpace;
  double m_timeout = kDefaultTimeout;
  bool m_started = false;
  bool m_keepAlive = true;
  bool m_cancelled = false;
  ZSmartPtr<ZHTTPCredentialStorage> m_credentialStorage;
  ZSmartPtr<ZHTTPCookieManager> m_cookieManager = ZHTTPCookieManager::shared();
  bool m_validatesCertificate = true;
  bool m_useProxy = true;
};
