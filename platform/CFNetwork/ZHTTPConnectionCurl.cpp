#include "platform/CFNetwork/ZHTTPConnectionCurl.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <strings.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "http/ZHTTPCookie.h"
#include "http/ZHTTPRedirect.h"
#include "network/ZProxyInfo.h"
#include "network/ZProxySettings.h"
#include "network/ZZLibHelper.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLCertificate.h"
#include "security/ZSSLSystemTrust.h"

namespace {

ZClassRegistration<ZHTTPConnectionCurl> s_registration(ZHTTPConnection::kClassName, 1);

constexpr long kReceiveBufferSize = 256 * 1024;

std::string utf8(const ZString* text) { return text ? text->utf8String() : ""; }

bool isRedirectStatus(int32_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A gzip or zlib body inflated here rather than by curl, which takes a
// compressed stream cut short for a complete body.
struct Inflater {
  ZSmartPtr<ZZLibHelper> zlib = ZZLibHelper::create();
  int32_t format = kZLibFormatGZip;
  // Whether the compressed stream ended.
  bool ended = false;
  // Reused for every piece the connection receives.
  std::vector<uint8_t> out = std::vector<uint8_t>(kReceiveBufferSize);

  // Whether a compressed stream began and did not end: a body cut short.
  bool cutShort() const { return !ended && zlib->inflateStream().total_in > 0; }
};

// The zlib format of a content coding this connection inflates; -1 for any
// other coding.
int32_t inflatedFormat(const ZString* coding) {
  const char* text = coding ? coding->utf8String() : nullptr;
  if (!text) return -1;
  if (strcasecmp(text, "gzip") == 0 || strcasecmp(text, "x-gzip") == 0) return kZLibFormatGZip;
  if (strcasecmp(text, "deflate") == 0) return kZLibFormatZLib;
  return -1;
}

}  // namespace

// What one request sent shares between the main thread and its worker. The
// main thread alone reads and clears `owner`; the worker sees only
// `cancelled`.
struct ZHTTPConnectionCurl::Exchange {
  ZHTTPConnectionCurl* owner = nullptr;
  std::atomic<bool> cancelled{false};

  // Set on the main thread before the worker starts.
  std::string url;
  std::string method;
  std::string host;
  std::vector<std::string> headerLines;
  std::string body;
  bool hasBody = false;
  bool keepAlive = true;
  double timeout = -1.0;
  std::string proxy;
  std::string proxyUser;
  std::string proxyPassword;
  // Hosts that go direct, in curl's notation, which is the variable's.
  std::string noProxy;

  // Runs the call on the main thread unless the exchange was cancelled or
  // replaced meanwhile.
  template <class Call>
  static void post(const std::shared_ptr<Exchange>& exchange, Call call) {
    ZRunLoop::perform(ZSelectorMethod<void()>::createPlatform(exchange.get(),
                                                               [exchange, call = std::move(call)]() {
                                                                 ZHTTPConnectionCurl* owner = exchange->owner;
                                                                 if (!owner || owner->m_exchange != exchange) return;
                                                                 // A listener may release the connection.
                                                                 ZSmartPtr<ZHTTPConnectionCurl> hold(owner);
                                                                 call(owner);
                                                               })
                          .get(),
                      nullptr);
  }
};

ZHTTPConnectionCurl::ZHTTPConnectionCurl() {
  static const CURLcode initialized = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)initialized;
}

ZHTTPConnectionCurl::~ZHTTPConnectionCurl() { cancel(); }

int32_t ZHTTPConnectionCurl::resultForCurlCode(int curlCode, int osErrno) {
  switch (curlCode) {
    case CURLE_COULDNT_CONNECT:
      return osErrno == ENETUNREACH ? kResultNoInternet : kResultHostDown;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return kResultConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return kResultBadServerResponse;
    default:
      return kResultFail;
  }
}

void ZHTTPConnectionCurl::start() {
  if (m_cancelled) return;
  m_redirects = 0;
  startExchange();
}

void ZHTTPConnectionCurl::cancel() {
  // Final: a later start sends nothing.
  m_cancelled = true;
  stopExchange();
}

void ZHTTPConnectionCurl::stopExchange() {
  if (!m_exchange) return;
  m_exchange->owner = nullptr;
  m_exchange->cancelled = true;
  m_exchange.reset();
}

void ZHTTPConnectionCurl::fail(int32_t code) {
  stopExchange();
  ZSmartPtr<ZHTTPConnectionCurl> hold(this);
  m_errorListeners.fire(this, ZError::create(code, nullptr).get());
}

void ZHTTPConnectionCurl::startExchange() {
  stopExchange();
  const ZHTTPRequest* request = m_currentRequest.get();
  if (!request || !request->url()) {
    auto exchange = std::make_shared<Exchange>();
    exchange->owner = this;
    m_exchange = exchange;
    Exchange::post(exchange, [](ZHTTPConnectionCurl* owner) { owner->fail(kResultFail); });
    return;
  }
  auto exchange = std::make_shared<Exchange>();
  exchange->owner = this;
  const ZURL* url = request->url().get();
  exchange->url = utf8(url->absoluteString().get());
  exchange->method = request->method() ? utf8(request->method().get()) : "GET";
  exchange->host = utf8(url->host().get());
  exchange->keepAlive = m_keepAlive;
  exchange->timeout = m_timeout;

  // The request's own fields, without Host (curl writes the one of the URL),
  // and the jar's cookies for the host and path.
  ZSmartPtr<ZHTTPHeader> header =
      request->header() ? zCast<ZHTTPHeader>(request->header()->mutableCopy()) : ZHTTPHeader::create();
  if (m_cookieManager) {
    const bool secure = ZString::compareObjects(url->scheme().get(), ZString::createWithUTF8String("https").get(),
                                                kZStringCaseInsensitive) == 0;
    ZSmartPtr<ZHTTPCookie> cookie = m_cookieManager->cookieForHost(url->host().get(), url->path().get(), secure);
    if (cookie) header->setField(ZString::createWithUTF8String("Cookie").get(), cookie->cookieHeaderValue().get());
  }
  if (ZSmartPtr<ZData> body = request->body()) {
    exchange->body.assign(reinterpret_cast<const char*>(body->bytes()), body->length());
    exchange->hasBody = true;
  } else if (request->formParts() && request->formParts()->count() > 0) {
    ZSmartPtr<ZString> boundary;
    ZSmartPtr<ZMutableData> multipart = ZMIMENode::serializeMultipart(request->formParts().get(), &boundary);
    exchange->body.assign(reinterpret_cast<const char*>(multipart->bytes()), multipart->length());
    exchange->hasBody = true;
    header->setField(ZString::createWithUTF8String("Content-Type").get(),
                     ZString::createWithCFormat("multipart/form-data; boundary=%@", boundary.get()).get());
    header->setField(ZString::createWithUTF8String("Content-Length").get(),
                     ZString::createWithCFormat("%lu", static_cast<unsigned long>(multipart->length())).get());
  }
  ZSmartPtr<ZArray> names = header->names();
  for (uint64_t index = 0; index < names->count(); ++index) {
    const auto* name = zCastBorrowed<ZString>(names->objectAtIndexNoRetain(index));
    const std::string text = utf8(name);
    if (strcasecmp(text.c_str(), "host") == 0) continue;
    exchange->headerLines.push_back(text + ": " + utf8(header->valueForField(name).get()));
  }

  // The system's proxy, as the system's own URL loading would use it whatever
  // the application installed. curl must not read the environment itself.
  ZSmartPtr<ZProxySettings> settings = ZProxySettings::current();
  if (!settings || !settings->isSystem()) settings = ZProxySettings::create(0);
  if (settings) {
    if (ZSmartPtr<ZProxyInfo> proxy = settings->proxyForScheme(url->scheme().get())) {
      const std::string type = utf8(proxy->type());
      const bool socks = strncasecmp(type.c_str(), "socks", 5) == 0;
      exchange->proxy = std::string(socks ? "socks5h://" : "http://") + utf8(proxy->host()) + ":" +
                        std::to_string(proxy->port());
      exchange->proxyUser = utf8(proxy->user());
      exchange->proxyPassword = utf8(proxy->password());
      const char* exempt = std::getenv("no_proxy");
      if (!exempt) exempt = std::getenv("NO_PROXY");
      exchange->noProxy = exempt ? exempt : "";
    }
  }

  m_exchange = exchange;
  std::thread(perform, exchange).detach();
}

void ZHTTPConnectionCurl::storeCookies(ZHTTPResponse*, const std::vector<std::string>& setCookies) {
  if (!m_cookieManager || !m_currentRequest) return;
  // Every Set-Cookie line on its own: joined lines cannot be told apart from
  // the comma of an Expires date.
  m_cookieManager->setCookiesFromFields(setCookies, m_currentRequest->url().get());
}

void ZHTTPConnectionCurl::handleRedirect(ZHTTPResponse* response, ZString* location,
                                         const std::shared_ptr<Exchange>& exchange) {
  ZSmartPtr<ZURL> target = ZURL::createWithString(location);
  if (!target || !target->host()) return fail(kResultBadServerResponse);
  ZSmartPtr<ZHTTPRequest> proposed;
  if (ZHTTPRedirect::follow(m_currentRequest.get(), target.get(), response->statusCode(), m_redirects++, &proposed) < 0) {
    return fail(kResultFail);
  }
  ZSmartPtr<ZHTTPRequest> next = proposed;
  if (m_redirectHandler) {
    next = m_redirectHandler->invoke(this, proposed.get(), response);
    // The handler may have cancelled the exchange.
    if (m_exchange != exchange) return;
  }
  if (!next) return fail(kResultFail);
  m_currentRequest = next;
  startExchange();
}

void ZHTTPConnectionCurl::perform(std::shared_ptr<Exchange> exchange) {
  // The head of the response being read: interim 1xx heads are dropped.
  struct Head {
    int32_t status = 0;
    ZSmartPtr<ZHTTPHeader> header;
    std::vector<std::string> setCookies;
    bool redirect = false;
    bool complete = false;
    std::unique_ptr<Inflater> inflater;
  } head;
  struct Context {
    Exchange* exchange;
    std::shared_ptr<Exchange> shared;
    Head* head;
    // The body could not be inflated.
    bool undecodable = false;
  } context{exchange.get(), exchange, &head};

  CURL* curl = curl_easy_init();
  if (!curl) {
    Exchange::post(exchange, [](ZHTTPConnectionCurl* owner) { owner->fail(kResultFail); });
    return;
  }
  curl_easy_setopt(curl, CURLOPT_URL, exchange->url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Offered, and inflated as it arrives by the write function.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, exchange->keepAlive ? 0L : 1L);
  curl_easy_setopt(curl, CURLOPT_PROXY, exchange->proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, exchange->noProxy.c_str());
  // The proxy's answer to a tunnel request is no response of the exchange:
  // its head must reach neither the listeners nor the cookie jar.
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!exchange->proxyUser.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, exchange->proxyUser.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, exchange->proxyPassword.c_str());
  }
  // The time-out is how long the exchange may go without progress, as with
  // the system's URL loading, so a long download is not cut off.
  const double timeout = exchange->timeout > 0 ? exchange->timeout : kDefaultTimeout;
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout * 1000));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::ceil(timeout)));
  if (exchange->method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (exchange->method != "GET" || exchange->hasBody) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, exchange->method.c_str());
  }
  if (exchange->hasBody) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, exchange->body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange->body.size()));
  }
  curl_slist* lines = nullptr;
  for (const std::string& line : exchange->headerLines) lines = curl_slist_append(lines, line.c_str());
  // The body goes at once; no waiting for "100 Continue".
  lines = curl_slist_append(lines, "Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lines);

  // Servers are checked by the system trust, which knows the anchors the user
  // installed beside Debian's roots.
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, &context);
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, +[](CURL*, void* sslContext, void* user) -> CURLcode {
    SSL_CTX_set_cert_verify_callback(
        static_cast<SSL_CTX*>(sslContext),
        [](X509_STORE_CTX* store, void* argument) -> int {
          if (X509_verify_cert(store) == 1) return 1;
          auto* context = static_cast<Context*>(argument);
          const ZSmartPtr<ZSSLSystemTrust> trust = ZSSLSystemTrust::create();
          STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(store);
          X509* leaf = X509_STORE_CTX_get0_cert(store);
          if (!trust || !leaf) return 0;
          ZSmartPtr<ZMutableArray> certificates = ZMutableArray::create();
          certificates->addObject(ZOpenSSLCertificate::createWithX509(leaf));
          for (int i = 0; untrusted && i < sk_X509_num(untrusted); ++i) {
            X509* certificate = sk_X509_value(untrusted, i);
            if (certificate != leaf) certificates->addObject(ZOpenSSLCertificate::createWithX509(certificate));
          }
          int32_t verdict = ZSSLSystemTrust::kVerdictOther;
          const ZSmartPtr<ZString> host = ZString::createWithUTF8String(context->exchange->host.c_str());
          if (trust->evaluate(certificates.get(), host.get(), &verdict) != 0) return 0;
          if (verdict != ZSSLSystemTrust::kVerdictProceed && verdict != ZSSLSystemTrust::kVerdictUnspecified) return 0;
          X509_STORE_CTX_set_error(store, X509_V_OK);
          return 1;
        },
        user);
    return CURLE_OK;
  });

  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &context);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t count, void* user) -> size_t {
    auto* context = static_cast<Context*>(user);
    Head& head = *context->head;
    const size_t length = size * count;
    std::string line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.rfind("HTTP/", 0) == 0) {
      head = Head();
      head.header = ZHTTPHeader::create();
      const size_t space = line.find(' ');
      head.status = space == std::string::npos ? 0 : std::atoi(line.c_str() + space + 1);
      return length;
    }
    if (!head.header || head.complete) return length;
    if (!line.empty()) {
      const size_t colon = line.find(':');
      if (colon == std::string::npos) return length;
      std::string name = line.substr(0, colon);
      size_t start = line.find_first_not_of(" \t", colon + 1);
      std::string value = start == std::string::npos ? "" : line.substr(start);
      if (strcasecmp(name.c_str(), "set-cookie") == 0) head.setCookies.push_back(value);
      head.header->addField(ZString::createWithUTF8String(name.c_str()).get(),
                            ZString::createWithUTF8String(value.c_str()).get());
      return length;
    }
    if (head.status >= 100 && head.status < 200) {
      head = Head();
      return length;
    }
    head.complete = true;
    head.redirect = isRedirectStatus(head.status) && head.header->valueForField("Location");
    if (head.redirect) return length;
    if (const int32_t format = inflatedFormat(head.header->valueForField("Content-Encoding").get()); format >= 0) {
      head.inflater = std::make_unique<Inflater>();
      head.inflater->format = format;
    }
    ZSmartPtr<ZHTTPResponse> response = ZHTTPResponse::create(head.status, nullptr, nullptr, head.header.get());
    Exchange::post(context->shared, [response, cookies = head.setCookies](ZHTTPConnectionCurl* owner) {
      owner->storeCookies(response.get(), cookies);
      owner->m_responseListeners.fire(owner, response.get());
    });
    return length;
  });

  // Every piece crosses to the main thread as one event: larger pieces mean
  // fewer crossings on a fast link (curl's default is 16 KiB).
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &context);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) -> size_t {
    auto* context = static_cast<Context*>(user);
    const size_t length = size * count;
    if (context->exchange->cancelled) return 0;
    if (context->head->redirect || length == 0) return length;
    auto deliver = [context](const void* bytes, size_t count) {
      ZSmartPtr<ZData> piece = ZData::createWithBytes(bytes, count);
      Exchange::post(context->shared,
                     [piece](ZHTTPConnectionCurl* owner) { owner->m_dataListeners.fire(owner, piece.get()); });
    };
    Inflater* inflater = context->head->inflater.get();
    if (!inflater) {
      deliver(data, length);
      return length;
    }
    // Bytes after the compressed stream's end are not part of the body.
    if (inflater->ended) return length;
    const uint8_t* source = reinterpret_cast<const uint8_t*>(data);
    uint32_t sourceLength = static_cast<uint32_t>(length);
    std::vector<uint8_t>& out = inflater->out;
    for (;;) {
      uint8_t* destination = out.data();
      uint32_t space = static_cast<uint32_t>(out.size());
      const int32_t result =
          inflater->zlib->decompressBufferPart(&source, &sourceLength, &destination, &space, false, inflater->format);
      if (destination != out.data()) deliver(out.data(), static_cast<size_t>(destination - out.data()));
      if (result == -103) {
        inflater->ended = true;
        break;
      }
      if (result == -130) {
        context->undecodable = true;
        return 0;
      }
      // Everything taken and no output held back: wait for more input.
      if (result == -131 || (sourceLength == 0 && space > 0)) break;
    }
    return length;
  });

  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, exchange.get());
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION,
                   +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                     return static_cast<Exchange*>(user)->cancelled ? 1 : 0;
                   });

  const CURLcode code = curl_easy_perform(curl);
  long osErrno = 0;
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
  char* redirectURL = nullptr;
  curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirectURL);
  const std::string location = redirectURL ? redirectURL : "";
  curl_easy_cleanup(curl);
  curl_slist_free_all(lines);

  if (exchange->cancelled) return;
  if (context.undecodable) {
    Exchange::post(exchange, [](ZHTTPConnectionCurl* owner) { owner->fail(kResultBadServerResponse); });
  } else if (code != CURLE_OK) {
    const int32_t result = resultForCurlCode(code, static_cast<int>(osErrno));
    Exchange::post(exchange, [result](ZHTTPConnectionCurl* owner) { owner->fail(result); });
  } else if (head.redirect) {
    // A "Location" curl could make no URL of (empty, malformed) fails there
    // as a bad answer; the redirect's body was not kept for a response.
    ZSmartPtr<ZHTTPResponse> response = ZHTTPResponse::create(head.status, nullptr, nullptr, head.header.get());
    ZSmartPtr<ZString> target = ZString::createWithUTF8String(location.c_str());
    Exchange::post(exchange, [exchange, response, target, cookies = head.setCookies](ZHTTPConnectionCurl* owner) {
      owner->storeCookies(response.get(), cookies);
      owner->handleRedirect(response.get(), target.get(), exchange);
    });
  } else if (!head.complete) {
    Exchange::post(exchange, [](ZHTTPConnectionCurl* owner) { owner->fail(kResultBadServerResponse); });
  } else if (head.inflater && head.inflater->cutShort()) {
    // The compressed body was cut short: not a complete body.
    Exchange::post(exchange, [](ZHTTPConnectionCurl* owner) { owner->fail(kResultConnectionLost); });
  } else {
    Exchange::post(exchange, [](ZHTTPConnectionCurl* owner) {
      owner->stopExchange();
      owner->m_finishListeners.fire(owner);
    });
  }
}
