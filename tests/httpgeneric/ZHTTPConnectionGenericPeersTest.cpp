// The connection that speaks HTTP itself against real servers: lighttpd for
// Digest authentication, nginx for redirects and TLS, tinyproxy, microsocks
// and dante for the user's own proxies.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "http/ZHTTPURLLoader.h"
#include "network/ZProxyInfo.h"
#include "network/ZProxySettings.h"
#include "network/ZProxySettingsCustom.h"
#include "platform/CFNetwork/ZHTTPConnectionCurl.h"
#include "tests/httpgeneric/GenericTestSupport.h"
#include "tests/tls/TrustedTestCA.h"

using namespace http_test;
using generic_test::connectionFor;

namespace {

ZSmartPtr<ZHTTPCredential> credential(const char* user, const char* password) {
  return ZHTTPCredential::create(zString(user).get(), zString(password).get());
}

// The space the connection files a request's credentials under.
ZSmartPtr<ZHTTPProtectionSpace> spaceFor(const std::string& url) {
  ZSmartPtr<ZURL> parsed = ZURL::createWithString(zString(url).get());
  return ZHTTPProtectionSpace::create(parsed->host().get(), static_cast<int32_t>(parsed->port()->longLongValue()),
                                      parsed->scheme().get(), parsed->stringWithoutScheme().get(),
                                      zString("httpdigest").get());
}

// Counts the challenges raised and answers each with the next answer.
struct Challenges {
  int raised = 0;
  std::vector<std::function<void(ZHTTPConnection*, ZHTTPAuthChallenge*)>> answers;

  void listenTo(ZHTTPConnection* connection) {
    connection->m_challengeListeners.addSelector(this, [this](ZHTTPConnection* from, ZHTTPAuthChallenge* challenge) {
      const size_t index = static_cast<size_t>(raised++);
      if (index < answers.size()) answers[index](from, challenge);
    });
  }
};

// A connection for the URL with the storage, its events and its challenges.
struct Exchange {
  explicit Exchange(const std::string& url, ZHTTPCredentialStorage* storage)
      : connection(connectionFor(request(url).get())) {
    connection->setCredentialStorage(storage);
    log.listenTo(connection.get());
    challenges.listenTo(connection.get());
  }
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;

  ZSmartPtr<ZHTTPConnection> connection;
  EventLog log;
  Challenges challenges;
};

auto answerWith(const char* user, const char* password) {
  return [user, password](ZHTTPConnection* from, ZHTTPAuthChallenge* challenge) {
    from->useCredential(credential(user, password).get(), challenge);
  };
}

class LighttpdTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_server = new generic_test::Lighttpd();
    s_started = !generic_test::Lighttpd::program().empty() && s_server->start();
  }
  static void TearDownTestSuite() {
    delete s_server;
    s_server = nullptr;
  }
  void SetUp() override {
    ZProxySettings::setCurrent(nullptr);
    ASSERT_TRUE(s_started) << s_server->output();
  }

  static generic_test::Lighttpd* s_server;
  static bool s_started;
};
generic_test::Lighttpd* LighttpdTest::s_server = nullptr;
bool LighttpdTest::s_started = false;

// MD5 alone, and SHA-256 offered first with MD5 beside it: the MD5 challenge
// is answered, from the storage without asking anybody, or by the listener,
// whose credential the storage then keeps.
TEST_F(LighttpdTest, DigestIsAnsweredFromTheStorageOrByTheListener) {
  for (const char* path : {"/md5/a.txt", "/both/a.txt"}) {
    for (bool stored : {true, false}) {
      SCOPED_TRACE(std::string(path) + (stored ? " stored" : " listener"));
      const std::string url = s_server->url(path);
      ZSmartPtr<ZHTTPCredentialStorage> storage = ZHTTPCredentialStorage::create();
      if (stored) storage->setCredential(credential("user", "pass").get(), spaceFor(url).get());
      Exchange exchange(url, storage.get());
      EventLog& log = exchange.log;
      Challenges& challenges = exchange.challenges;
      challenges.answers.push_back(answerWith("user", "pass"));
      exchange.connection->start();
      ASSERT_TRUE(runMainLoopUntil([&] { return log.done(); }));
      EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "finish"}));
      EXPECT_EQ(log.responses[0]->statusCode(), 200);
      EXPECT_EQ(log.body, "secret\n");
      EXPECT_EQ(challenges.raised, stored ? 0 : 1);
      ZSmartPtr<ZMutableDictionary> users = storage->credentialsForProtectionSpace(spaceFor(url).get());
      ASSERT_TRUE(users);
      EXPECT_TRUE(users->objectForKey(zString("user").get()));
    }
  }
}

// A server that offers SHA-256 alone cannot be answered here: its 401 is the
// result.
TEST_F(LighttpdTest, ChallengeOfAnUnsupportedAlgorithmEndsWithThe401) {
  Exchange exchange(s_server->url("/sha/a.txt"), nullptr);
  EventLog& log = exchange.log;
  exchange.connection->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return log.done(); }));
  EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "finish"}));
  EXPECT_EQ(log.responses[0]->statusCode(), 401);
  EXPECT_FALSE(log.body.empty());
  EXPECT_EQ(exchange.challenges.raised, 0);
}

// A stored password the server refuses is forgotten and the challenge goes to
// the listener, whose answer is kept instead.
TEST_F(LighttpdTest, RefusedStoredCredentialIsForgottenAndTheListenerAsked) {
  const std::string url = s_server->url("/md5/a.txt");
  ZSmartPtr<ZHTTPCredentialStorage> storage = ZHTTPCredentialStorage::create();
  storage->setCredential(credential("user", "wrong").get(), spaceFor(url).get());
  Exchange exchange(url, storage.get());
  EventLog& log = exchange.log;
  Challenges& challenges = exchange.challenges;
  challenges.answers.push_back([&](ZHTTPConnection* from, ZHTTPAuthChallenge* challenge) {
    // The refused one is gone by now.
    EXPECT_FALSE(storage->credentialsForProtectionSpace(spaceFor(url).get()));
    from->useCredential(credential("user", "pass").get(), challenge);
  });
  exchange.connection->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return log.done(); }));
  EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "finish"}));
  EXPECT_EQ(log.body, "secret\n");
  EXPECT_EQ(challenges.raised, 1);
  ZSmartPtr<ZMutableDictionary> users = storage->credentialsForProtectionSpace(spaceFor(url).get());
  ASSERT_TRUE(users);
  EXPECT_EQ(users->count(), 1u);
  EXPECT_STREQ(users->objectForKeyAs<ZHTTPCredential>(zString("user").get())->password()->utf8String(), "pass");
}

// A wrong password from the listener brings the challenge back; giving up
// then ends the connection without a further event, and nothing wrong stays
// stored.
TEST_F(LighttpdTest, WrongPasswordRaisesTheChallengeAgainUntilTheListenerGivesUp) {
  const std::string url = s_server->url("/md5/a.txt");
  ZSmartPtr<ZHTTPCredentialStorage> storage = ZHTTPCredentialStorage::create();
  Exchange exchange(url, storage.get());
  EventLog& log = exchange.log;
  Challenges& challenges = exchange.challenges;
  challenges.answers.push_back(answerWith("user", "wrong"));
  challenges.answers.push_back(
      [](ZHTTPConnection* from, ZHTTPAuthChallenge*) { from->cancelAuthenticationChallenge(); });
  exchange.connection->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return challenges.raised == 2; }));
  ZMainLoop::main()->runFor(1.0);
  EXPECT_TRUE(log.events.empty());
  EXPECT_FALSE(storage->credentialsForProtectionSpace(spaceFor(url).get()));
}

class NginxGenericTest : public NginxSuite {
 protected:
  // Runs a request on a connection that follows every redirect.
  static EventLog load(ZHTTPConnection* connection) {
    EventLog log;
    log.listenTo(connection);
    connection->m_redirectHandler = ZHTTPConnection::RedirectHandler::createPlatform(
        &log,
        [](ZHTTPConnection*, ZHTTPRequest* proposed, ZHTTPResponse*) { return ZSmartPtr<ZHTTPRequest>(proposed); });
    connection->start();
    EXPECT_TRUE(runMainLoopUntil([&] { return log.done(); }));
    EXPECT_FALSE(log.offMainThread);
    return log;
  }
};

TEST_F(NginxGenericTest, RedirectsKeepTheMethodExceptFor303) {
  for (const RedirectCase& c : kRedirectCases) {
    SCOPED_TRACE(c.path);
    ZSmartPtr<ZHTTPConnection> connection =
        connectionFor(request(s_nginx->url(c.path), c.method, &kRedirectBody).get());
    EventLog log = load(connection.get());
    EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "finish"}));
    ASSERT_FALSE(log.responses.empty());
    EXPECT_EQ(log.responses[0]->statusCode(), 200);
    EXPECT_EQ(log.body, c.answer);
  }
}

TEST_F(NginxGenericTest, CredentialsStayWithTheirOrigin) {
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  header->setField(zString("Authorization").get(), zString("Basic dXNlcjpzZWNyZXQ=").get());
  header->setField(zString("Cookie").get(), zString("session=1").get());
  EventLog same = load(connectionFor(request(s_nginx->url("/same"), nullptr, nullptr, header.get()).get()).get());
  EXPECT_EQ(same.body, "auth=[Basic dXNlcjpzZWNyZXQ=] cookie=[session=1]");
  EventLog cross = load(connectionFor(request(s_nginx->url("/cross"), nullptr, nullptr, header.get()).get()).get());
  EXPECT_EQ(cross.events, (std::vector<std::string>{"response", "data", "finish"}));
  EXPECT_EQ(cross.body, "auth=[] cookie=[]");
}

TEST_F(NginxGenericTest, RedirectFromHTTPSToHTTPIsRefused) {
  tls_test::TrustTestCA trust;
  EventLog log = load(connectionFor(request(s_nginx->tlsURL("/tohttp")).get()).get());
  EXPECT_EQ(log.events, std::vector<std::string>{"error"});
  EXPECT_EQ(log.error, -606);
}

// With the user's own proxy in the process settings, creation yields this
// connection and its requests go through that proxy: they fail once the proxy
// is gone. Without settings the platform connection serves.
TEST_F(NginxGenericTest, UsersProxyCarriesTheRequests) {
  EXPECT_TRUE(zCast<ZHTTPConnectionCurl>(ZHTTPConnection::create(request(s_nginx->url("/hello.txt")).get())));

  struct Case {
    const char* name;
    const char* type;
    bool tls;
  };
  tls_test::TrustTestCA trust;
  for (const Case& c :
       {Case{"tinyproxy absolute form", "http", false}, Case{"tinyproxy CONNECT", "https", true},
        Case{"microsocks", "socks", false}, Case{"microsocks TLS", "socks", true}, Case{"dante", "socks", false}}) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    std::unique_ptr<proxy_test::LoopbackDaemon> proxy;
    const char* user = nullptr;
    const char* password = nullptr;
    if (name.rfind("tinyproxy", 0) == 0) {
      proxy = std::make_unique<proxy_test::Tinyproxy>();
    } else if (name.rfind("microsocks", 0) == 0) {
      proxy = std::make_unique<proxy_test::Microsocks>("calyra", "secret12");
      user = "calyra";
      password = "secret12";
    } else {
      proxy = std::make_unique<proxy_test::Dante>();
    }
    ASSERT_TRUE(proxy->start()) << proxy->output();
    ZSmartPtr<ZProxySettingsCustom> settings = ZProxySettingsCustom::create();
    settings->addProxy(ZProxyInfo::create(zString(c.type).get(), zString("127.0.0.1").get(), proxy->port(),
                                          user ? zString(user).get() : nullptr,
                                          password ? zString(password).get() : nullptr)
                           .get());
    ZProxySettings::setCurrent(settings.get());

    const std::string url = c.tls ? s_nginx->tlsURL("/hello.txt") : s_nginx->url("/hello.txt");
    ZSmartPtr<ZHTTPConnection> connection = ZHTTPConnection::create(request(url).get());
    ASSERT_TRUE(zCast<ZHTTPConnectionGeneric>(connection));
    EventLog log = load(connection.get());
    EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_EQ(log.body, "hello world\n");

    // A new connection (a tunnel already open may outlive the proxy's main
    // process).
    proxy->stop();
    ZSmartPtr<ZHTTPConnection> again = ZHTTPConnection::create(request(url).get());
    again->setKeepAlive(false);
    EventLog without = load(again.get());
    EXPECT_EQ(without.events, std::vector<std::string>{"error"});
    ZProxySettings::setCurrent(nullptr);
  }
}

// Through the user's own proxy the URL loader runs on this connection, and a
// gzip bomb stops at the loader's bound all the same.
TEST(GenericLoaderTest, BombThroughTheUsersProxyStopsAtTheBound) {
  proxy_test::Tinyproxy proxy;
  ASSERT_TRUE(proxy.start()) << proxy.output();
  ZSmartPtr<ZProxySettingsCustom> settings = ZProxySettingsCustom::create();
  settings->addProxy(
      ZProxyInfo::create(zString("http").get(), zString("127.0.0.1").get(), proxy.port(), nullptr, nullptr).get());
  ZProxySettings::setCurrent(settings.get());
  ScriptedServer server({gzipReply(gzipBomb(kBombSize))});
  ZSmartPtr<ZHTTPURLLoader> loader = ZHTTPURLLoader::create(request(server.url("/")).get());
  loader->setMaximumBodyLength(kBodyBound);
  int32_t result = 1;
  ZSmartPtr<ZHTTPResponse> response;
  ZSmartPtr<ZData> body;
  HeapWatch heap;
  loader->m_completionListeners.addSelector(&result, [&](ZHTTPURLLoader*, int32_t code, ZHTTPResponse* r, ZData* b) {
    heap.sample();
    result = code;
    response.reset(r);
    body.reset(b);
  });
  loader->start(60);
  EXPECT_TRUE(zCast<ZHTTPConnectionGeneric>(loader->connection()));
  EXPECT_TRUE(runMainLoopUntil([&] {
    heap.sample();
    return result != 1;
  }));
  ZProxySettings::setCurrent(nullptr);
  EXPECT_EQ(result, -608);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->statusCode(), 200);
  EXPECT_FALSE(body);
  EXPECT_LT(heap.peak, kBoundSlack);
}

}  // namespace
