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
#include <string_view>
#include <vector>

#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLCertificate.h"
#include "PlusModules/SSLStream/OpenSSL/ZOpenSSLVerification.h"
#include "foundation/ZArray.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZData.h"
#include "foundation/ZRunLoop.h"
#include "foundation/ZSelector.h"
#include "foundation/ZStringUTF8.h"
#include "http/ZHTTPCookie.h"
#include "http/ZHTTPMessage.h"
#include "http/ZHTTPRedirect.h"
#include "network/ZNetworkResults.h"
#include "network/ZProxyInfo.h"
#include "network/ZProxySettings.h"
#include "network/ZZLibHelper.h"
#include "platform/CFNetwork/ZHTTPCurlHeadLine.h"
#include "platform/CFNetwork/ZHTTPCurlWorkers.h"
#include "security/ZSSLSystemTrust.h"
#include "security/ZSecurityResults.h"

namespace {

ZClassRegistration<ZHTTPConnectionCurl> s_registration(ZHTTPConnection::kClassName, 1);

constexpr long kReceiveBufferSize = 256 * 1024;

bool isRedirectStatus(int32_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A gzip or zlib body inflated here rather than by curl, which takes a
// compressed stream cut short for a complete body.
struct Inflater {
  ZSmartPtr<ZZLibHelper> zlib = ZZLibHelper::create();
  int32_t format = kZLibFormatGZip;
  // Whether the compressed data so far ended complete (for gzip, at the end
  // of a member; another may follow).
  bool ended = false;
  // Reused for every piece the connection receives.
  std::vector<uint8_t> out = std::vector<uint8_t>(kReceiveBufferSize);

  // Whether a compressed stream began and did not end: a body cut short.
  bool cutShort() const { return !ended && zlib->inflateStream().total_in > 0; }
};

// The zlib format of a content coding this connection inflates; -1 for any
// other coding, which is passed on as it came.
int32_t inflatedFormat(ZHTTPMessage::ContentCoding coding) {
  switch (coding) {
    case ZHTTPMessage::ContentCoding::kGZip: return kZLibFormatGZip;
    case ZHTTPMessage::ContentCoding::kDeflate: return kZLibFormatZLib;
    case ZHTTPMessage::ContentCoding::kIdentity:
    case ZHTTPMessage::ContentCoding::kOther: break;
  }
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
  // 0: no bound on the body.
  uint64_t maximumBodyLength = 0;
  std::string proxy;
  std::string proxyUser;
  std::string proxyPassword;
  // Hosts that go direct, in curl's notation, which is the variable's.
  std::string noProxy;
  // The system trust for an https exchange, made here on the main thread:
  // the anchors it reads (settings, files a caller names) may be gone by the
  // time the worker checks a certificate.
  ZSmartPtr<ZSSLSystemTrust> trust;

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
  // The workers' exit handler is installed after curl's global state, so it
  // runs first: no worker is left inside libcurl when that state is freed.
  static const CURLcode initialized = [] {
    const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    ZHTTPCurlWorkers::shared();
    return code;
  }();
  (void)initialized;
}

ZHTTPConnectionCurl::~ZHTTPConnectionCurl() { cancel(); }

int32_t ZHTTPConnectionCurl::resultForCurlCode(int curlCode, int osErrno) {
  switch (curlCode) {
    case CURLE_COULDNT_CONNECT: return osErrno == ENETUNREACH ? kZResultHTTPNoInternet : kZResultHostDown;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING: return kZResultConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_UNSUPPORTED_PROTOCOL: return kZResultHTTPBadServerResponse;
    default: return kZResultFail;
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
    Exchange::post(exchange, [](ZHTTPConnectionCurl* owner) { owner->fail(kZResultFail); });
    return;
  }
  auto exchange = std::make_shared<Exchange>();
  exchange->owner = this;
  const ZURL* url = request->url().get();
  exchange->url = zUTF8(url->absoluteString().get());
  exchange->method = request->method() ? zUTF8(request->method().get()) : "GET";
  exchange->host = zUTF8(url->host().get());
  exchange->keepAlive = m_keepAlive;
  exchange->timeout = m_timeout;
  exchange->maximumBodyLength = m_maximumBodyLength;

  // The request's own fields, without Host (curl writes the one of the URL),
  // and the jar's cookies for the host and path.
  ZSmartPtr<ZHTTPHeader> header =
      request->header() ? zCast<ZHTTPHeader>(request->header()->mutableCopy()) : ZHTTPHeader::create();
  const bool secure = ZString::compareObjects(url->scheme().get(), ZString::createWithUTF8String("https").get(),
                                              kZStringCaseInsensitive) == 0;
  if (m_cookieManager) {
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
    const std::string text = zUTF8(name);
    if (strcasecmp(text.c_str(), "host") == 0) continue;
    exchange->headerLines.push_back(text + ": " + zUTF8(header->valueForField(name).get()));
  }

  // The system's proxy, as the system's own URL loading would use it whatever
  // the application installed. curl must not read the environment itself.
  ZSmartPtr<ZProxySettings> settings = ZProxySettings::current();
  if (!settings || !settings->isSystem()) settings = ZProxySettings::create(0);
  if (settings) {
    if (ZSmartPtr<ZProxyInfo> proxy = settings->proxyForScheme(url->scheme().get())) {
      const std::string type = zUTF8(proxy->type());
      const bool socks = strncasecmp(type.c_str(), "socks", 5) == 0;
      exchange->proxy =
          std::string(socks ? "socks5h://" : "http://") + zUTF8(proxy->host()) + ":" + std::to_string(proxy->port());
      exchange->proxyUser = zUTF8(proxy->user());
      exchange->proxyPassword = zUTF8(proxy->password());
      const char* exempt = std::getenv("no_proxy");
      if (!exempt) exempt = std::getenv("NO_PROXY");
      exchange->noProxy = exempt ? exempt : "";
    }
  }

  if (secure) exchange->trust = ZSSLSystemTrust::create();

  m_exchange = exchange;
  if (!ZHTTPCurlWorkers::shared().start(&exchange->cancelled, [exchange] { perform(exchange); })) {
    Exchange::post(exchange, [](ZHTTPConnectionCurl* owner) { owner->fail(kZResultFail); });
  }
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
  if (!target || !target->host()) return fail(kZResultHTTPBadServerResponse);
  ZSmartPtr<ZHTTPRequest> proposed;
  if (ZHTTPRedirect::follow(m_currentRequest.get(), target.get(), response->statusCode(), m_redirects++, &proposed) <
      0) {
    return fail(kZResultFail);
  }
  ZSmartPtr<ZHTTPRequest> next = proposed;
  if (m_redirectHandler) {
    next = m_redirectHandler->invoke(this, proposed.get(), response);
    // The handler may have cancelled the exchange.
    if (m_exchange != exchange) return;
  }
  if (!next) return fail(kZResultFail);
  m_currentRequest = next;
  startExchange();
}

// One run of curl for an exchange, on the worker thread: the easy handle, the
// response head read through the message parser, and the body's decoding.
struct ZHTTPConnectionCurl::Transfer {
  explicit Transfer(std::shared_ptr<Exchange> exchange) : shared(std::move(exchange)), curl(curl_easy_init()) {}
  ~Transfer() {
    if (curl) curl_easy_cleanup(curl);
    curl_slist_free_all(lines);
  }
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  void setRequestOptions();
  void setTrustCheck();
  void setCallbacks();
  // Posts the outcome of curl_easy_perform to the main thread.
  void report(CURLcode code);

  size_t takeHeaderLine(const char* data, size_t length);
  void headComplete();
  size_t takeBody(const char* data, size_t length);
  // False, delivering nothing, when the piece would take the body past its
  // bound.
  bool deliver(const void* bytes, size_t count);
  static int verifyCertificate(X509_STORE_CTX* store, void* argument);

  const std::shared_ptr<Exchange> shared;
  CURL* const curl;
  curl_slist* lines = nullptr;
  // The head of the response being read; interim 1xx heads are dropped.
  ZSmartPtr<ZHTTPMessage> head;
  bool redirect = false;
  // The head could not be parsed.
  bool malformed = false;
  std::unique_ptr<Inflater> inflater;
  // The body could not be inflated.
  bool undecodable = false;
  // Body bytes delivered, after inflating.
  uint64_t delivered = 0;
  // The body went past the exchange's bound.
  bool tooLarge = false;
  // Why the server's certificate was refused (a TLS code), 0 while it was not.
  int32_t refusal = 0;
};

void ZHTTPConnectionCurl::Transfer::setRequestOptions() {
  const Exchange& exchange = *shared;
  curl_easy_setopt(curl, CURLOPT_URL, exchange.url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Offered, and inflated as it arrives by the write function.
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
  curl_easy_setopt(curl, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, exchange.keepAlive ? 0L : 1L);
  curl_easy_setopt(curl, CURLOPT_PROXY, exchange.proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_NOPROXY, exchange.noProxy.c_str());
  // The proxy's answer to a tunnel request is no response of the exchange:
  // its head must reach neither the listeners nor the cookie jar.
  curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (!exchange.proxyUser.empty()) {
    curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, exchange.proxyUser.c_str());
    curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, exchange.proxyPassword.c_str());
  }
  // The time-out is how long the exchange may go without progress, as with
  // the system's URL loading, so a long download is not cut off.
  const double timeout = exchange.timeout > 0 ? exchange.timeout : kDefaultTimeout;
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout * 1000));
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::ceil(timeout)));
  if (exchange.method == "HEAD") {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else if (exchange.method != "GET" || exchange.hasBody) {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, exchange.method.c_str());
  }
  if (exchange.hasBody) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, exchange.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(exchange.body.size()));
  }
  for (const std::string& line : exchange.headerLines) lines = curl_slist_append(lines, line.c_str());
  // The body goes at once; no waiting for "100 Continue".
  lines = curl_slist_append(lines, "Expect:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, lines);
}

// Servers are checked by the system trust, which knows the anchors the user
// installed beside Debian's roots; names are decided as the TLS session
// decides them. A refusal keeps its reason for the failure event.
int ZHTTPConnectionCurl::Transfer::verifyCertificate(X509_STORE_CTX* store, void* argument) {
  auto* transfer = static_cast<Transfer*>(argument);
  X509* leaf = X509_STORE_CTX_get0_cert(store);
  // An IPv6 address is checked without the brackets the URL wraps it in.
  std::string_view host = transfer->shared->host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const std::string hostName(host);
  if (X509_verify_cert(store) == 1) {
    transfer->refusal = zOpenSSLCheckHostName(leaf, hostName.c_str());
    if (transfer->refusal == 0) return 1;
    X509_STORE_CTX_set_error(store, X509_V_ERR_HOSTNAME_MISMATCH);
    return 0;
  }
  transfer->refusal = zOpenSSLRefusalForVerifyError(X509_STORE_CTX_get_error(store));
  ZSSLSystemTrust* const trust = transfer->shared->trust.get();
  STACK_OF(X509)* untrusted = X509_STORE_CTX_get0_untrusted(store);
  if (!trust || !leaf) return 0;
  ZSmartPtr<ZMutableArray> certificates = ZMutableArray::create();
  certificates->addObject(ZOpenSSLCertificate::createWithX509(leaf));
  for (int i = 0; untrusted && i < sk_X509_num(untrusted); ++i) {
    X509* certificate = sk_X509_value(untrusted, i);
    if (certificate != leaf) certificates->addObject(ZOpenSSLCertificate::createWithX509(certificate));
  }
  int32_t verdict = ZSSLSystemTrust::kVerdictOther;
  transfer->refusal = kZSSLErrorRejectedBySystemTrust;
  if (trust->evaluateWithRefusal(certificates.get(), zString(hostName).get(), &verdict, &transfer->refusal) != 0 ||
      !ZSSLSystemTrust::accepts(verdict)) {
    return 0;
  }
  transfer->refusal = 0;
  X509_STORE_CTX_set_error(store, X509_V_OK);
  return 1;
}

void ZHTTPConnectionCurl::Transfer::setTrustCheck() {
  curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this);
  curl_easy_setopt(
      curl, CURLOPT_SSL_CTX_FUNCTION, +[](CURL*, void* sslContext, void* user) -> CURLcode {
        SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(sslContext), &Transfer::verifyCertificate, user);
        return CURLE_OK;
      });
}

void ZHTTPConnectionCurl::Transfer::setCallbacks() {
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
  curl_easy_setopt(
      curl, CURLOPT_HEADERFUNCTION, +[](char* data, size_t size, size_t count, void* user) -> size_t {
        return static_cast<Transfer*>(user)->takeHeaderLine(data, size * count);
      });
  // Every piece crosses to the main thread as one event: larger pieces mean
  // fewer crossings on a fast link (curl's default is 16 KiB).
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* data, size_t size, size_t count, void* user) -> size_t {
        return static_cast<Transfer*>(user)->takeBody(data, size * count);
      });
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, shared.get());
  curl_easy_setopt(
      curl, CURLOPT_XFERINFOFUNCTION, +[](void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
        return static_cast<Exchange*>(user)->cancelled ? 1 : 0;
      });
}

size_t ZHTTPConnectionCurl::Transfer::takeHeaderLine(const char* data, size_t length) {
  const ZHTTPCurlHeadLine taken = zTakeCurlHeadLine(data, length, shared->method.c_str(), &head);
  if (taken.started) {
    redirect = false;
    inflater.reset();
    delivered = 0;
  }
  if (taken.malformed) {
    malformed = true;
    return 0;
  }
  if (taken.completed) headComplete();
  return length;
}

void ZHTTPConnectionCurl::Transfer::headComplete() {
  const int32_t status = head->statusCode();
  if (status >= 100 && status < 200) {
    head.reset();
    return;
  }
  redirect = isRedirectStatus(status) && head->header()->valueForField("Location");
  if (redirect) return;
  if (const int32_t format = inflatedFormat(head->contentCoding()); format >= 0) {
    inflater = std::make_unique<Inflater>();
    inflater->format = format;
  }
  ZSmartPtr<ZHTTPResponse> response = ZHTTPResponse::createWithMessage(head.get());
  Exchange::post(shared, [response, cookies = head->setCookieValues()](ZHTTPConnectionCurl* owner) {
    owner->storeCookies(response.get(), cookies);
    owner->m_responseListeners.fire(owner, response.get());
  });
}

bool ZHTTPConnectionCurl::Transfer::deliver(const void* bytes, size_t count) {
  // Checked here, as the bytes come out of the inflater, so a small
  // compressed body that inflates to gigabytes stops at the bound instead of
  // filling the main loop's queue first.
  if (!zHTTPBodyFits(shared->maximumBodyLength, delivered, count)) {
    tooLarge = true;
    return false;
  }
  delivered += count;
  ZSmartPtr<ZData> piece = ZData::createWithBytes(bytes, count);
  Exchange::post(shared, [piece](ZHTTPConnectionCurl* owner) { owner->m_dataListeners.fire(owner, piece.get()); });
  return true;
}

size_t ZHTTPConnectionCurl::Transfer::takeBody(const char* data, size_t length) {
  if (shared->cancelled) return 0;
  if (redirect || length == 0) return length;
  if (!inflater) return deliver(data, length) ? length : 0;
  // Bytes after a zlib stream's end are not part of the body; after a gzip
  // member they are the next member, or bad data.
  if (inflater->ended && inflater->format != kZLibFormatGZip) return length;
  const uint8_t* source = reinterpret_cast<const uint8_t*>(data);
  uint32_t sourceLength = static_cast<uint32_t>(length);
  std::vector<uint8_t>& out = inflater->out;
  for (;;) {
    uint8_t* destination = out.data();
    uint32_t space = static_cast<uint32_t>(out.size());
    const int32_t result =
        inflater->zlib->decompressBufferPart(&source, &sourceLength, &destination, &space, false, inflater->format);
    if (destination != out.data() && !deliver(out.data(), static_cast<size_t>(destination - out.data()))) return 0;
    inflater->ended = result == kZResultEndOfStream;
    if (inflater->ended) break;
    if (result == kZResultZLibError) {
      undecodable = true;
      return 0;
    }
    // Everything taken and no output held back: wait for more input.
    if (result == kZResultZLibNoProgress || (sourceLength == 0 && space > 0)) break;
  }
  return length;
}

void ZHTTPConnectionCurl::Transfer::report(CURLcode code) {
  long osErrno = 0;
  curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osErrno);
  char* redirectURL = nullptr;
  curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirectURL);
  const std::string location = redirectURL ? redirectURL : "";

  if (shared->cancelled) return;
  if (tooLarge) {
    Exchange::post(shared, [](ZHTTPConnectionCurl* owner) { owner->fail(kZResultHTTPBodyTooLarge); });
  } else if (undecodable || malformed) {
    Exchange::post(shared, [](ZHTTPConnectionCurl* owner) { owner->fail(kZResultHTTPBadServerResponse); });
  } else if (code != CURLE_OK) {
    const int32_t result = refusal != 0 ? refusal : resultForCurlCode(code, static_cast<int>(osErrno));
    Exchange::post(shared, [result](ZHTTPConnectionCurl* owner) { owner->fail(result); });
  } else if (head && redirect) {
    // A "Location" curl could make no URL of (empty, malformed) fails there
    // as a bad answer; the redirect's body was not kept for a response.
    ZSmartPtr<ZHTTPResponse> response = ZHTTPResponse::createWithMessage(head.get());
    Exchange::post(shared, [exchange = shared, response, target = zString(location),
                            cookies = head->setCookieValues()](ZHTTPConnectionCurl* owner) {
      owner->storeCookies(response.get(), cookies);
      owner->handleRedirect(response.get(), target.get(), exchange);
    });
  } else if (!head || !head->isHeadComplete()) {
    Exchange::post(shared, [](ZHTTPConnectionCurl* owner) { owner->fail(kZResultHTTPBadServerResponse); });
  } else if (inflater && inflater->cutShort()) {
    // The compressed body was cut short: not a complete body.
    Exchange::post(shared, [](ZHTTPConnectionCurl* owner) { owner->fail(kZResultConnectionLost); });
  } else {
    Exchange::post(shared, [](ZHTTPConnectionCurl* owner) {
      owner->stopExchange();
      owner->m_finishListeners.fire(owner);
    });
  }
}

void ZHTTPConnectionCurl::perform(std::shared_ptr<Exchange> exchange) {
  Transfer transfer(std::move(exchange));
  if (!transfer.curl) {
    Exchange::post(transfer.shared, [](ZHTTPConnectionCurl* owner) { owner->fail(kZResultFail); });
    return;
  }
  transfer.setRequestOptions();
  transfer.setTrustCheck();
  transfer.setCallbacks();
  transfer.report(curl_easy_perform(transfer.curl));
}
