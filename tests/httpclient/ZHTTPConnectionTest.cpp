#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <optional>

#include "foundation/ZClassFactory.h"
#include "http/ZHTTPConnection.h"
#include "http/ZHTTPCookie.h"
#include "http/ZHTTPURLLoader.h"
#include "network/ZProxyInfo.h"
#include "network/ZProxySettings.h"
#include "network/ZProxySettingsCustom.h"
#include "platform/CFNetwork/ZHTTPConnectionCurl.h"
#include "tests/foundation/ScopedEnvironment.h"
#include "tests/http/ProxyTestSupport.h"
#include "tests/httpclient/HTTPClientTestSupport.h"
#include "tests/tls/TrustedTestCA.h"

using namespace http_test;

namespace {

// Stands in for the connection that speaks HTTP itself, so creation has both
// kinds to choose from.
class OwnProxyConnection final : public ZHTTPConnection {
 public:
  static constexpr char kClassName[] = "OwnProxyConnection";
  ZClassName className() const override { return kClassName; }
  void* castTo(ZClassName name) override { return zCastChain<OwnProxyConnection, ZHTTPConnection>(this, name); }
  void setRequest(ZHTTPRequest* request) override { m_request.reset(request); }
  void setKeepAlive(bool) override {}
  void setCookieManager(ZHTTPCookieManager*) override {}
  void setCredentialStorage(ZHTTPCredentialStorage*) override {}
  void setUseProxy(bool) override {}
  void setValidatesCertificate(bool) override {}
  void start() override {}
  void cancel() override {}
  void setTimeout(double) override {}
  ZSmartPtr<ZHTTPRequest> currentRequest() override { return m_request; }
  void cancelAuthenticationChallenge() override {}
  void continueWithoutCredential() override {}
  void useCredential(ZHTTPCredential*, ZHTTPAuthChallenge*) override {}

 private:
  ZSmartPtr<ZHTTPRequest> m_request;
};
ZClassRegistration<OwnProxyConnection> s_ownProxy(ZHTTPConnection::kClassName, 1, 100);

ZSmartPtr<ZProxySettings> userProxy(const char* type) {
  ZSmartPtr<ZProxySettingsCustom> settings = ZProxySettingsCustom::create();
  settings->addProxy(ZProxyInfo::create(zString(type).get(), zString("127.0.0.1").get(), 3128, nullptr, nullptr).get());
  return settings;
}

class HTTPConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { ZProxySettings::setCurrent(nullptr); }
  void TearDown() override { ZProxySettings::setCurrent(nullptr); }
};

TEST_F(HTTPConnectionTest, CreationPicksTheKindByTheProxySettings) {
  ZSmartPtr<ZHTTPRequest> get = request("http://127.0.0.1/");
  ZSmartPtr<ZHTTPConnection> connection = ZHTTPConnection::create(get.get());
  ASSERT_TRUE(connection);
  EXPECT_TRUE(zCast<ZHTTPConnectionCurl>(connection));
  EXPECT_EQ(connection->currentRequest().get(), get.get());

  for (const char* type : {"HTTP", "SOCKS"}) {
    ZProxySettings::setCurrent(userProxy(type).get());
    connection = ZHTTPConnection::create(get.get());
    ASSERT_TRUE(connection) << type;
    EXPECT_TRUE(zCast<OwnProxyConnection>(connection)) << type;
    EXPECT_EQ(connection->currentRequest().get(), get.get());
  }
}

TEST(HTTPCredentialStorageTest, KeepsUsersOfASpaceApartAndRemovesThemTogether) {
  ZSmartPtr<ZHTTPCredentialStorage> storage = ZHTTPCredentialStorage::create();
  ZSmartPtr<ZHTTPProtectionSpace> space = ZHTTPProtectionSpace::create(
      zString("example.test").get(), 443, zString("https").get(), zString("realm").get(), nullptr);
  ZSmartPtr<ZHTTPProtectionSpace> same = ZHTTPProtectionSpace::create(
      zString("example.test").get(), 443, zString("https").get(), zString("realm").get(), nullptr);
  EXPECT_FALSE(storage->credentialsForProtectionSpace(space.get()));

  storage->setCredential(ZHTTPCredential::create(zString("ann").get(), zString("one").get()).get(), space.get());
  storage->setCredential(ZHTTPCredential::create(zString("bob").get(), zString("two").get()).get(), same.get());
  storage->setCredential(ZHTTPCredential::create(zString("ann").get(), zString("three").get()).get(), space.get());
  ZSmartPtr<ZMutableDictionary> users = storage->credentialsForProtectionSpace(same.get());
  ASSERT_TRUE(users);
  EXPECT_EQ(users->count(), 2u);
  EXPECT_STREQ(users->objectForKeyAs<ZHTTPCredential>(zString("ann").get())->password()->utf8String(), "three");
  EXPECT_STREQ(users->objectForKeyAs<ZHTTPCredential>(zString("bob").get())->password()->utf8String(), "two");

  storage->removeCredentials(space.get());
  EXPECT_FALSE(storage->credentialsForProtectionSpace(same.get()));
}

// Loads the URL with a loader and waits for its completion.
struct Completion {
  bool done = false;
  int32_t result = 1;
  ZSmartPtr<ZHTTPResponse> response;
  ZSmartPtr<ZData> body;
  bool offMainThread = false;
};

// bound: the loader's maximum body length, 0 for its default; heap: sampled
// while the loader runs and at its completion.
Completion load(ZHTTPRequest* request, uint64_t bound = 0, HeapWatch* heap = nullptr) {
  Completion completion;
  const std::thread::id mainThread = std::this_thread::get_id();
  ZSmartPtr<ZHTTPURLLoader> loader = ZHTTPURLLoader::create(request);
  if (bound > 0) loader->setMaximumBodyLength(bound);
  loader->m_completionListeners.addSelector(&completion,
                                            [&](ZHTTPURLLoader*, int32_t result, ZHTTPResponse* response, ZData* body) {
                                              if (heap) heap->sample();
                                              completion.done = true;
                                              completion.result = result;
                                              completion.response.reset(response);
                                              completion.body.reset(body);
                                              completion.offMainThread = std::this_thread::get_id() != mainThread;
                                            });
  loader->start(60);
  EXPECT_TRUE(runMainLoopUntil([&] {
    if (heap) heap->sample();
    return completion.done;
  }));
  EXPECT_FALSE(completion.offMainThread);
  return completion;
}

class NginxTest : public NginxSuite {};

TEST_F(NginxTest, LoaderCompletesWithStatusAndBody) {
  struct Case {
    const char* path;
    int32_t status;
    const char* body;
  };
  for (const Case& c : {Case{"/hello.txt", 200, "hello world\n"}, Case{"/missing", 404, "404 Not Found"},
                        Case{"/private/secret.txt", 401, "401 Authorization Required"}}) {
    Completion completion = load(request(s_nginx->url(c.path)).get());
    EXPECT_EQ(completion.result, 0) << c.path;
    ASSERT_TRUE(completion.response) << c.path;
    EXPECT_EQ(completion.response->statusCode(), c.status) << c.path;
    ASSERT_TRUE(completion.body) << c.path;
    EXPECT_NE(string(completion.body.get()).find(c.body), std::string::npos) << c.path;
  }
}

TEST_F(NginxTest, BasicAuthorizationFromTheRequestIsSent) {
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  ZSmartPtr<ZString> value;
  ASSERT_EQ(ZHTTPBasicAuthChallenge::authorizationHeader(
                ZHTTPCredential::create(zString("user").get(), zString("secret").get()).get(), &value),
            0);
  header->setField(zString("Authorization").get(), value.get());
  Completion completion = load(request(s_nginx->url("/private/secret.txt"), nullptr, nullptr, header.get()).get());
  ASSERT_TRUE(completion.response);
  EXPECT_EQ(completion.response->statusCode(), 200);
  EXPECT_EQ(string(completion.body.get()), "secret\n");
}

TEST_F(NginxTest, GzipAndChunkedBodiesArriveWhole) {
  Completion gzip = load(request(s_nginx->url("/big.txt")).get());
  ASSERT_TRUE(gzip.response);
  EXPECT_STREQ(gzip.response->header()->valueForField("Content-Encoding")->utf8String(), "gzip");
  EXPECT_EQ(string(gzip.body.get()), s_nginx->bigText());

  Completion chunked = load(request(s_nginx->url("/chunked.txt")).get());
  ASSERT_TRUE(chunked.response);
  ASSERT_TRUE(chunked.response->header()->valueForField("Transfer-Encoding"));
  EXPECT_STREQ(chunked.response->header()->valueForField("Transfer-Encoding")->utf8String(), "chunked");
  EXPECT_EQ(string(chunked.body.get()), s_nginx->bigText());
}

TEST_F(NginxTest, HTTPSWithTheTrustedTestCA) {
  {
    tls_test::TrustTestCA trust;
    Completion completion = load(request(s_nginx->tlsURL("/hello.txt")).get());
    EXPECT_EQ(completion.result, 0);
    ASSERT_TRUE(completion.response);
    EXPECT_EQ(string(completion.body.get()), "hello world\n");
    // An address is matched by the certificate's address entry.
    Completion byAddress =
        load(request("https://127.0.0.1:" + std::to_string(s_nginx->tlsPort()) + "/hello.txt").get());
    EXPECT_EQ(byAddress.result, 0);
    EXPECT_EQ(string(byAddress.body.get()), "hello world\n");
  }
  // A refusal says why, and nothing of the server's answer is passed on.
  const struct {
    const char* what;
    bool trustCA;
    bool wrongName;
    int32_t result;
  } refusals[] = {
      {"CA not trusted", false, false, -12001},
      {"wrong name", true, true, -12004},
      {"wrong name, CA not trusted", false, true, -12001},
  };
  for (const auto& c : refusals) {
    std::optional<tls_test::TrustTestCA> trust;
    if (c.trustCA) trust.emplace();
    const std::string url = c.wrongName ? s_nginx->wrongNameURL("/hello.txt") : s_nginx->tlsURL("/hello.txt");
    Completion refused = load(request(url).get());
    EXPECT_EQ(refused.result, c.result) << c.what;
    EXPECT_FALSE(refused.response) << c.what;
    EXPECT_FALSE(refused.body) << c.what;
  }
}

TEST_F(NginxTest, RedirectsKeepOrChangeTheMethod) {
  for (const RedirectCase& c : kRedirectCases) {
    ZSmartPtr<ZHTTPRequest> sent = request(s_nginx->url(c.path), c.method, &kRedirectBody);
    Completion completion = load(sent.get());
    EXPECT_EQ(completion.result, 0) << c.path;
    ASSERT_TRUE(completion.response) << c.path;
    EXPECT_EQ(completion.response->statusCode(), 200) << c.path;
    // Only the final body.
    EXPECT_EQ(string(completion.body.get()), c.answer) << c.path;
  }
}

TEST_F(NginxTest, CredentialsStayWithTheirOrigin) {
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  header->setField(zString("Authorization").get(), zString("Basic dXNlcjpzZWNyZXQ=").get());
  header->setField(zString("Cookie").get(), zString("session=1").get());
  Completion same = load(request(s_nginx->url("/same"), nullptr, nullptr, header.get()).get());
  EXPECT_EQ(string(same.body.get()), "auth=[Basic dXNlcjpzZWNyZXQ=] cookie=[session=1]");
  Completion cross = load(request(s_nginx->url("/cross"), nullptr, nullptr, header.get()).get());
  EXPECT_EQ(cross.result, 0);
  EXPECT_EQ(string(cross.body.get()), "auth=[] cookie=[]");
}

TEST_F(NginxTest, UnsafeOrEndlessRedirectsFail) {
  tls_test::TrustTestCA trust;
  for (const std::string& url : {s_nginx->tlsURL("/tohttp"), s_nginx->url("/loop")}) {
    Completion completion = load(request(url).get());
    EXPECT_EQ(completion.result, -1) << url;
    EXPECT_FALSE(completion.body) << url;
  }
}

TEST_F(NginxTest, RedirectHandlerDecides) {
  ZSmartPtr<ZHTTPConnection> connection = ZHTTPConnection::create(request(s_nginx->url("/r301")).get());
  EventLog log;
  log.listenTo(connection.get());
  int asked = 0;
  connection->m_redirectHandler = ZHTTPConnection::RedirectHandler::createPlatform(
      &log, [&](ZHTTPConnection*, ZHTTPRequest* proposed, ZHTTPResponse* response) {
        ++asked;
        EXPECT_EQ(response->statusCode(), 301);
        EXPECT_NE(std::string(proposed->url()->absoluteString()->utf8String()).find("/hello.txt"), std::string::npos);
        return ZSmartPtr<ZHTTPRequest>();
      });
  connection->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return log.done(); }));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(log.events, std::vector<std::string>{"error"});
  EXPECT_FALSE(log.offMainThread);
}

// Runs the exchange, which must end with one 200 answer carrying the test
// file's text, and nothing else.
void expectOnlyTheHelloFile(ZHTTPConnection* connection) {
  EventLog log;
  log.listenTo(connection);
  connection->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return log.done(); }));
  EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "finish"}));
  ASSERT_EQ(log.responses.size(), 1u);
  EXPECT_EQ(log.responses[0]->statusCode(), 200);
  EXPECT_EQ(log.body, "hello world\n");
}

TEST_F(NginxTest, WithoutHandlerRedirectsAreFollowedAsProposed) {
  ZSmartPtr<ZHTTPConnection> connection = ZHTTPConnection::create(request(s_nginx->url("/r301")).get());
  expectOnlyTheHelloFile(connection.get());
  EXPECT_NE(std::string(connection->currentRequest()->url()->absoluteString()->utf8String()).find("/hello.txt"),
            std::string::npos);
}

TEST_F(NginxTest, EventsComeInOrderOnTheMainThread) {
  ZSmartPtr<ZHTTPConnection> connection = ZHTTPConnection::create(request(s_nginx->url("/big.txt")).get());
  EventLog log;
  log.listenTo(connection.get());
  connection->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return log.done(); }));
  EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "finish"}));
  EXPECT_FALSE(log.offMainThread);
}

// Cancels in one phase and checks that nothing follows.
TEST_F(NginxTest, CancelInEveryPhaseEndsTheEvents) {
  enum Phase { kBeforeStart, kAfterStart, kOnResponse, kOnData, kOnRedirect };
  for (Phase phase : {kBeforeStart, kAfterStart, kOnResponse, kOnData, kOnRedirect}) {
    SCOPED_TRACE(phase);
    const std::string path = phase == kOnRedirect ? "/r301" : "/big.txt";
    ZSmartPtr<ZHTTPConnection> connection = ZHTTPConnection::create(request(s_nginx->url(path)).get());
    EventLog log;
    log.listenTo(connection.get());
    bool cancelled = false;
    ZHTTPConnection* raw = connection.get();
    auto cancel = [&] {
      if (cancelled) return;
      cancelled = true;
      log.events.push_back("cancel");
      raw->cancel();
    };
    if (phase == kOnResponse)
      connection->m_responseListeners.addSelector(&cancelled, [&](ZHTTPConnection*, ZHTTPResponse*) { cancel(); });
    if (phase == kOnData)
      connection->m_dataListeners.addSelector(&cancelled, [&](ZHTTPConnection*, ZData*) { cancel(); });
    if (phase == kOnRedirect) {
      connection->m_redirectHandler = ZHTTPConnection::RedirectHandler::createPlatform(
          &cancelled, [&](ZHTTPConnection*, ZHTTPRequest* proposed, ZHTTPResponse*) {
            cancel();
            return ZSmartPtr<ZHTTPRequest>(proposed);
          });
    }
    // A cancelled connection stays cancelled: a later start sends nothing.
    if (phase == kBeforeStart) cancel();
    connection->start();
    if (phase == kAfterStart) cancel();
    ASSERT_TRUE(runMainLoopUntil([&] { return cancelled; }));
    const std::vector<std::string> before = log.events;
    ZMainLoop::main()->runFor(1.0);
    EXPECT_EQ(log.events, before);
    EXPECT_EQ(log.events.back(), "cancel");
  }
}

// The system's proxy comes from the environment, whatever the application
// installed, and hosts listed in no_proxy go direct.
TEST_F(NginxTest, SystemProxyFromTheEnvironment) {
  proxy_test::Tinyproxy tinyproxy;
  ASSERT_TRUE(tinyproxy.start()) << tinyproxy.output();
  const std::string proxy = "http://127.0.0.1:" + std::to_string(tinyproxy.port());
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(closedPort(kZSocketFamilyIPv4));
  struct Case {
    const std::string* proxy;
    const char* noProxy;
    int32_t result;
  };
  for (const Case& c :
       {Case{&proxy, nullptr, 0}, Case{&nowhere, nullptr, -107}, Case{&nowhere, "localhost,127.0.0.1", 0}}) {
    ScopedEnvironment environment;
    environment.set("http_proxy", c.proxy->c_str());
    environment.set("no_proxy", c.noProxy);
    environment.set("NO_PROXY", nullptr);
    Completion completion = load(request(s_nginx->url("/hello.txt")).get());
    EXPECT_EQ(completion.result, c.result) << *c.proxy;
    if (c.result == 0) {
      EXPECT_EQ(string(completion.body.get()), "hello world\n");
    }
  }
}

// Through the system's HTTP proxy an https request is tunnelled: the proxy's
// own answer to the tunnel is no response of the exchange.
TEST_F(NginxTest, TunnelThroughTheSystemProxyReportsOnlyTheServersResponse) {
  tls_test::TrustTestCA trust;
  proxy_test::Tinyproxy tinyproxy;
  ASSERT_TRUE(tinyproxy.start()) << tinyproxy.output();
  ScopedEnvironment environment;
  environment.set("https_proxy", ("http://127.0.0.1:" + std::to_string(tinyproxy.port())).c_str());
  environment.set("no_proxy", nullptr);
  environment.set("NO_PROXY", nullptr);
  ZSmartPtr<ZHTTPConnection> connection = ZHTTPConnection::create(request(s_nginx->tlsURL("/hello.txt")).get());
  expectOnlyTheHelloFile(connection.get());
}

TEST_F(NginxTest, ReleasedLoaderNeverCompletes) {
  bool completed = false;
  {
    ZSmartPtr<ZHTTPURLLoader> loader = ZHTTPURLLoader::create(request(s_nginx->url("/big.txt")).get());
    loader->m_completionListeners.addSelector(
        &completed, [&](ZHTTPURLLoader*, int32_t, ZHTTPResponse*, ZData*) { completed = true; });
    loader->start(60);
  }
  ZMainLoop::main()->runFor(1.0);
  EXPECT_FALSE(completed);
}

TEST(HTTPConnectionFailureTest, FailureBeforeAnyResponseCompletesWithoutResponseOrBody) {
  Completion completion =
      load(request("http://127.0.0.1:" + std::to_string(closedPort(kZSocketFamilyIPv4)) + "/").get());
  EXPECT_EQ(completion.result, -107);
  EXPECT_FALSE(completion.response);
  EXPECT_FALSE(completion.body);
}

TEST(HTTPConnectionFailureTest, SilentServerTimesOut) {
  // Connections complete in the backlog, and nothing ever answers.
  ZSmartPtr<ZSocketEndpoint> endpoint;
  ZSmartPtr<ZServerSocket> silent = listenOnLoopback(kZSocketFamilyIPv4, &endpoint);
  ASSERT_TRUE(silent);
  ZSmartPtr<ZHTTPConnection> connection =
      ZHTTPConnection::create(request("http://127.0.0.1:" + std::to_string(endpoint->port()) + "/").get());
  connection->setTimeout(1);
  EventLog log;
  log.listenTo(connection.get());
  connection->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return log.done(); }, 60));
  EXPECT_EQ(log.events, std::vector<std::string>{"error"});
  EXPECT_EQ(log.error, -1);
}

TEST(HTTPConnectionFailureTest, TruncatedBodiesAreErrorsNeverSuccess) {
  std::string text;
  for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + " of " + std::to_string(i * 7919 % 1013) + "\n";
  const std::string gzipped = compressed(text, 31);
  // A compressed body cut short, whether its length announces the cut or the
  // server's close ends it.
  const std::string cutGzip = gzipped.substr(0, gzipped.size() / 2);
  const std::string gzipHead = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n";
  for (const std::string& reply :
       {std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nshort"),
        std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"),
        std::string("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel"),
        gzipHead + "Content-Length: " + std::to_string(cutGzip.size()) + "\r\n\r\n" + cutGzip,
        gzipHead + "Connection: close\r\n\r\n" + cutGzip}) {
    ScriptedServer server({reply});
    ZSmartPtr<ZHTTPConnection> connection = ZHTTPConnection::create(request(server.url("/")).get());
    EventLog log;
    log.listenTo(connection.get());
    connection->start();
    ASSERT_TRUE(runMainLoopUntil([&] { return log.done(); })) << reply.substr(0, 80);
    EXPECT_EQ(log.events.back(), "error") << reply.substr(0, 80);
    EXPECT_EQ(log.error, -109) << reply.substr(0, 80);
    EXPECT_FALSE(log.offMainThread);
  }
}

// A redirect whose "Location" names no URL to go to is a bad answer, not a
// finished exchange without any response.
TEST(HTTPConnectionFailureTest, RedirectWithoutAUsableLocationIsAnError) {
  for (const std::string location : {"", "http://[broken/"}) {
    for (bool handler : {false, true}) {
      SCOPED_TRACE(location + (handler ? " with handler" : " without handler"));
      ScriptedServer server(
          {"HTTP/1.1 302 Found\r\nLocation: " + location + "\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody"});
      ZSmartPtr<ZHTTPConnection> connection = ZHTTPConnection::create(request(server.url("/")).get());
      EventLog log;
      log.listenTo(connection.get());
      if (handler) {
        connection->m_redirectHandler = ZHTTPConnection::RedirectHandler::createPlatform(
            &log,
            [](ZHTTPConnection*, ZHTTPRequest* proposed, ZHTTPResponse*) { return ZSmartPtr<ZHTTPRequest>(proposed); });
      }
      connection->start();
      ASSERT_TRUE(runMainLoopUntil([&] { return log.done(); }));
      EXPECT_EQ(log.events, std::vector<std::string>{"error"});
      EXPECT_EQ(log.error, -601);
      EXPECT_EQ(server.requests().size(), 1u);
    }
  }
}

// The loader keeps the body in memory, so a body past its bound fails with
// the response, and a small compressed body that inflates to hundreds of
// megabytes stops near the bound, in the libcurl connection's inflater.
TEST(HTTPURLLoaderBoundTest, BodyPastTheBoundFailsAndMemoryStaysNearIt) {
  for (const BoundCase& c : boundCases()) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({c.reply});
    HeapWatch heap;
    Completion completion = load(request(server.url("/")).get(), kBodyBound, &heap);
    EXPECT_EQ(completion.result, c.result);
    ASSERT_TRUE(completion.response);
    EXPECT_EQ(completion.response->statusCode(), 200);
    EXPECT_EQ(string(completion.body.get()), c.body);
    EXPECT_EQ(static_cast<bool>(completion.body), c.result == 0);
    EXPECT_LT(heap.peak, kBoundSlack);
  }
}

// Without a bound of the caller's the loader keeps at most its default.
TEST(HTTPURLLoaderBoundTest, DefaultBoundStopsABomb) {
  ScriptedServer server({gzipReply(gzipBomb(kBombSize))});
  HeapWatch heap;
  Completion completion = load(request(server.url("/")).get(), 0, &heap);
  EXPECT_EQ(completion.result, -608);
  EXPECT_FALSE(completion.body);
  EXPECT_LT(heap.peak, static_cast<int64_t>(2 * ZHTTPURLLoader::kDefaultMaximumBodyLength) + kBoundSlack);
}

// A listener that passes the body on as it comes gets all of it.
TEST(HTTPURLLoaderBoundTest, StreamingListenerGetsEveryByte) {
  constexpr size_t kSize = 64u << 20;
  ScriptedServer server({gzipReply(gzipBomb(kSize))});
  ZSmartPtr<ZHTTPConnection> connection = ZHTTPConnection::create(request(server.url("/")).get());
  EventLog log;
  log.listenTo(connection.get());
  size_t received = 0;
  bool onlyZeros = true;
  connection->m_dataListeners.addSelector(&received, [&](ZHTTPConnection*, ZData* data) {
    received += data->length();
    const auto* bytes = static_cast<const uint8_t*>(data->bytes());
    onlyZeros = onlyZeros && std::all_of(bytes, bytes + data->length(), [](uint8_t b) { return b == 0; });
  });
  connection->m_dataListeners.removeTarget(&log);
  connection->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return log.done(); }, 120));
  EXPECT_EQ(log.events, (std::vector<std::string>{"response", "finish"}));
  EXPECT_EQ(received, kSize);
  EXPECT_TRUE(onlyZeros);
}

TEST(HTTPConnectionFailureTest, CurlResultsMapOntoResultCodes) {
  struct Case {
    int curl;
    int os;
    int32_t result;
  };
  for (const Case& c : {Case{7, ECONNREFUSED, -107}, Case{7, ENETUNREACH, -605}, Case{18, 0, -109}, Case{56, 0, -109},
                        Case{8, 0, -601}, Case{28, 0, -1}, Case{6, 0, -1}, Case{60, 0, -1}}) {
    EXPECT_EQ(ZHTTPConnectionCurl::resultForCurlCode(c.curl, c.os), c.result) << c.curl;
  }
}

TEST(HTTPConnectionCookieTest, SetCookieOfARedirectIsSentToItsTarget) {
  ScriptedServer server(
      {"HTTP/1.1 302 Found\r\nLocation: /next\r\nSet-Cookie: a=1; Path=/\r\n"
       "Set-Cookie: b=2; Path=/; Expires=Wed, 21 Oct 2099 07:28:00 GMT\r\n"
       "Content-Length: 0\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"});
  ZSmartPtr<ZHTTPConnection> connection = ZHTTPConnection::create(request(server.url("/start")).get());
  ZSmartPtr<ZHTTPCookieManager> jar = ZHTTPCookieManager::create();
  connection->setCookieManager(jar.get());
  EventLog log;
  log.listenTo(connection.get());
  connection->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return log.done(); }));
  EXPECT_EQ(log.events.back(), "finish");
  EXPECT_EQ(log.body, "ok");
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[1].find("GET /next "), std::string::npos);
  EXPECT_NE(requests[1].find("a=1"), std::string::npos) << requests[1];
  EXPECT_NE(requests[1].find("b=2"), std::string::npos) << requests[1];
}

TEST(HTTPConnectionRequestTest, OwnHostFieldIsReplacedAndFormPartsGoAsMultipart) {
  ScriptedServer server({"HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  header->setField(zString("Host").get(), zString("elsewhere.test").get());
  ZSmartPtr<ZMutableHTTPRequest> sent =
      ZMutableHTTPRequest::createWithParts(ZURL::createWithString(zString(server.url("/upload")).get()).get(),
                                           zString("POST").get(), nullptr, header.get(), nullptr);
  sent->addFormPart(ZMIMENode::createTextPart(zString("field").get(), zString("value").get()).get());
  ZSmartPtr<ZHTTPConnection> connection = ZHTTPConnection::create(sent.get());
  EventLog log;
  log.listenTo(connection.get());
  connection->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return log.done(); }));
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].find("elsewhere.test"), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find("Host: 127.0.0.1"), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find("Content-Type: multipart/form-data; boundary="), std::string::npos) << requests[0];
  EXPECT_NE(requests[0].find("Content-Length: "), std::string::npos) << requests[0];
}

}  // namespace
