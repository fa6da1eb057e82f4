#pragma once
// The HTTP connection that relies on the system's networking: libcurl does
// the transfer on a worker thread, one easy handle per request sent, and every
// event is posted to the main loop. The system proxy comes from the process
// proxy settings; TLS servers are checked against the system trust. Cookies
// and redirects stay with this class: curl's cookie engine and redirect
// following are off.
//
// Redirects are followed (after asking the redirect handler when one is set)
// as ZHTTPRedirect allows: credentials stay with their origin, https to http
// is refused, 303 becomes GET, and the one after the maximum fails.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "http/ZHTTPConnection.h"
#include "http/ZHTTPResults.h"

class ZHTTPConnectionCurl : public ZHTTPConnection {
 public:
  static constexpr char kClassName[] = "ZHTTPConnectionCurl";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<ZHTTPConnectionCurl, ZHTTPConnection>(this, name); }

  // Seconds without progress before an exchange fails, unless set.
  static constexpr double kDefaultTimeout = 60.0;

  // The result code of a libcurl result and the errno of the failed call
  // (http/ZHTTPResults.h): kZResultHTTPNoInternet, kZResultHostDown,
  // kZResultConnectionLost, kZResultHTTPBadServerResponse or kZResultFail.
  static int32_t resultForCurlCode(int curlCode, int osErrno);

  ZHTTPConnectionCurl();

  bool usesSystemProxy() override { return true; }
  void setRequest(ZHTTPRequest* request) override { m_currentRequest.reset(request); }
  void setKeepAlive(bool keepAlive) override { m_keepAlive = keepAlive; }
  void setCookieManager(ZHTTPCookieManager* cookieManager) override { m_cookieManager.reset(cookieManager); }
  void setCredentialStorage(ZHTTPCredentialStorage*) override {}
  void setUseProxy(bool) override {}
  void setValidatesCertificate(bool) override {}
  void start() override;
  void cancel() override;
  void setTimeout(double seconds) override { m_timeout = seconds; }
  ZSmartPtr<ZHTTPRequest> currentRequest() override { return m_currentRequest; }
  void cancelAuthenticationChallenge() override {}
  void continueWithoutCredential() override {}
  void useCredential(ZHTTPCredential*, ZHTTPAuthChallenge*) override {}

 protected:
  ~ZHTTPConnectionCurl() override;

 private:
  struct Exchange;
  struct Transfer;

  void startExchange();
  // Ends the exchange under way, if any, without a report.
  void stopExchange();
  void storeCookies(ZHTTPResponse* response, const std::vector<std::string>& setCookies);
  void handleRedirect(ZHTTPResponse* response, ZString* location, const std::shared_ptr<Exchange>& exchange);
  void fail(int32_t code);
  static void perform(std::shared_ptr<Exchange> exchange);

  std::shared_ptr<Exchange> m_exchange;
  ZSmartPtr<ZHTTPRequest> m_currentRequest;
  bool m_keepAlive = true;
  ZSmartPtr<ZHTTPCookieManager> m_cookieManager = ZHTTPCookieManager::shared();
  double m_timeout = -1.0;
  int32_t m_redirects = 0;
  bool m_cancelled = false;
};
