#pragma once
// Doubles for the request tests: an HTTP exchange the test answers by hand
// (registered above the real ones; while a FakeExchange::Use lives every
// request the code under test makes lands here, otherwise the real
// connection carries it), and a cloud session that records what its
// requests hand it.

#include <string>
#include <vector>

#include "app/serverlist/MCYGSSession.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZError.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPConnection.h"
#include "http/ZHTTPRedirect.h"
#include "tests/support/NullGSSession.h"

namespace cloud_request_test {

class FakeExchange final : public ZHTTPConnection {
 public:
  static constexpr char kClassName[] = "FakeExchange";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeExchange, ZHTTPConnection>(this, name); }

  // Requests go to fake exchanges while one lives.
  struct Use {
    Use() { active() = true; }
    ~Use() {
      active() = false;
      forget();
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
  };

  FakeExchange() {
    if (active()) made().emplace_back(this);
  }

  static bool& active() {
    static bool inUse = false;
    return inUse;
  }

  // Every exchange made since the last forget(), in order.
  static std::vector<ZSmartPtr<FakeExchange>>& made() {
    static std::vector<ZSmartPtr<FakeExchange>> exchanges;
    return exchanges;
  }
  static void forget() { made().clear(); }
  static FakeExchange* last() { return made().empty() ? nullptr : made().back().get(); }

  // Chosen only while in use: the real connection answers the same.
  bool usesSystemProxy() override { return active(); }
  void setRequest(ZHTTPRequest* request) override { m_request.reset(request); }
  void setKeepAlive(bool) override {}
  void setCookieManager(ZHTTPCookieManager*) override {}
  void setCredentialStorage(ZHTTPCredentialStorage*) override {}
  void setUseProxy(bool) override {}
  void setValidatesCertificate(bool) override {}
  void start() override { m_started = true; }
  void cancel() override { m_cancelled = true; }
  void setTimeout(double seconds) override { m_timeout = seconds; }
  ZSmartPtr<ZHTTPRequest> currentRequest() override { return m_request; }
  void cancelAuthenticationChallenge() override {}
  void continueWithoutCredential() override {}
  void useCredential(ZHTTPCredential*, ZHTTPAuthChallenge*) override {}

  // A complete answer: head, body, finish.
  void respond(int32_t status, const std::string& body, ZHTTPHeader* header = nullptr) {
    ZSmartPtr<FakeExchange> hold(this);
    ZSmartPtr<ZHTTPResponse> response = ZHTTPResponse::create(status, nullptr, nullptr, header);
    m_responseListeners.fire(this, response.get());
    if (!body.empty()) m_dataListeners.fire(this, ZData::createWithBytes(body.data(), body.size()).get());
    m_finishListeners.fire(this);
  }
  void failWith(int32_t code) {
    ZSmartPtr<FakeExchange> hold(this);
    m_errorListeners.fire(this, ZError::create(code, nullptr).get());
  }
  // A redirect as a real connection follows one: the shared rules propose
  // the next request, the handler decides, a refusal fails the exchange.
  // Whether the redirect was followed.
  bool redirect(int32_t status, const std::string& location) {
    ZSmartPtr<FakeExchange> hold(this);
    ZSmartPtr<ZURL> target = ZHTTPRedirect::resolveLocation(m_request->url().get(), zString(location).get());
    ZSmartPtr<ZHTTPRequest> proposed;
    if (ZHTTPRedirect::follow(m_request.get(), target.get(), status, 0, &proposed) < 0) {
      failWith(-1);
      return false;
    }
    ZSmartPtr<ZHTTPRequest> next =
        m_redirectHandler ? m_redirectHandler->invoke(this, proposed.get(), ZHTTPResponse::create(status).get())
                          : proposed;
    if (!next) {
      failWith(-1);
      return false;
    }
    m_request = next;
    return true;
  }

  ZSmartPtr<ZHTTPRequest> request() const { return m_request; }
  bool started() const { return m_started; }
  bool cancelled() const { return m_cancelled; }
  double timeout() const { return m_timeout; }

 private:
  ZSmartPtr<ZHTTPRequest> m_request;
  bool m_started = false;
  bool m_cancelled = false;
  double m_timeout = -1;
};

class FakeSession final : public ZObject, public NullGSSession {
 public:
  static constexpr char kClassName[] = "FakeSession";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<FakeSession, ZObject, MCYGSSession>(this, name); }

  static ZSmartPtr<FakeSession> create(const char* baseURL) {
    ZSmartPtr<FakeSession> session = zNew<FakeSession>();
    session->m_baseURL = ZURL::createWithString(zString(baseURL).get());
    return session;
  }

  ZSmartPtr<ZURL> messageBaseURL() override { return m_baseURL; }
  ZSmartPtr<ZString> userAgent() override { return m_userAgent; }
  int32_t state() override { return m_state; }
  double confirmedTime() override { return m_confirmedTime; }
  void setConfirmedTime(double time) override { m_confirmedTime = time; }
  bool renewSessionIfStale() override {
    ++m_renewals;
    return m_fresh;
  }
  void setUpdateRequired() override { ++m_updateRequired; }
  void handleNetworkError(int32_t kind) override { m_failures.push_back(kind); }

  int32_t setServer(const ZURL* url, const ZString*, const ZString*, const ZString*, int32_t,
                    const ZDictionary*) override {
    m_baseURL.reset(const_cast<ZURL*>(url));
    return 0;
  }

  void moveTo(int32_t state) {
    m_state = state;
    m_stateChangedListeners.fire(this);
  }

  ZSmartPtr<ZURL> m_baseURL;
  ZSmartPtr<ZString> m_userAgent;
  int32_t m_state = 2;
  double m_confirmedTime = 0;
  bool m_fresh = false;
  int m_renewals = 0;
  int m_updateRequired = 0;
  std::vector<int32_t> m_failures;
};

}  // namespace cloud_request_test
