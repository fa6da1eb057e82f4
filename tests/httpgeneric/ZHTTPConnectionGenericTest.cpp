#include <gtest/gtest.h>

#include <functional>

#include "http/ZHTTPRedirect.h"
#include "network/ZProxySettings.h"
#include "tests/httpgeneric/GenericTestSupport.h"

using namespace http_test;
using generic_test::connectionFor;

namespace {

std::string reply(const std::string& statusLine, const std::string& fields, const std::string& body) {
  return "HTTP/1.1 " + statusLine + "\r\n" + fields + "Content-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

std::string ok(const std::string& body) { return reply("200 OK", "", body); }

std::string redirect(int status, const std::string& location) {
  return reply(std::to_string(status) + " Moved", "Location: " + location + "\r\n", "redirect body");
}

std::string unauthorized(const std::string& challengeFields) {
  return reply("401 Unauthorized", challengeFields, "denied");
}

const std::string kDigestChallenge =
    "WWW-Authenticate: Digest realm=\"Calyra\", qop=\"auth\", nonce=\"abc123\", algorithm=MD5\r\n";

// Runs the connection to its end; false when it never ended.
bool runToEnd(ZHTTPConnection* connection, EventLog* log) {
  connection->start();
  return runMainLoopUntil([&] { return log->done(); });
}

// Whether anything at all follows in a while: for the cases that must stay
// silent.
void expectNothingMore(const EventLog& log, size_t count) {
  ZMainLoop::main()->runFor(1.0);
  EXPECT_EQ(log.events.size(), count);
}

// The redirect handler that follows every proposal, as the URL loader's does,
// counting how often it was asked.
ZSmartPtr<ZHTTPConnection::RedirectHandler> followAll(int* asked) {
  return ZHTTPConnection::RedirectHandler::createPlatform(
      asked, [asked](ZHTTPConnection*, ZHTTPRequest* proposed, ZHTTPResponse*) {
        ++*asked;
        return ZSmartPtr<ZHTTPRequest>(proposed);
      });
}

class GenericConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { ZProxySettings::setCurrent(nullptr); }
  void TearDown() override { ZProxySettings::setCurrent(nullptr); }
};

// A followed redirect keeps scheme, host and port, and the method and body,
// except that a 303 answer to a POST is followed with a GET without body.
TEST_F(GenericConnectionTest, FollowedRedirectsKeepOriginAndMethodExceptFor303) {
  struct Case {
    int status;
    const char* path;
    const char* location;
    const char* method;
    const char* target;
  };
  for (const Case& c : {Case{302, "/a?x=1", "/b", "POST", "/b"}, Case{307, "/a/form", "done", "POST", "/a/done"},
                        Case{303, "/a/form", "done", "GET", "/a/done"}}) {
    SCOPED_TRACE(c.status);
    ScriptedServer server({redirect(c.status, c.location), ok("landed")});
    const std::string body = "payload";
    ZSmartPtr<ZHTTPConnection> connection = connectionFor(request(server.url(c.path), "POST", &body).get());
    EventLog log;
    log.listenTo(connection.get());
    int asked = 0;
    connection->m_redirectHandler = followAll(&asked);
    ASSERT_TRUE(runToEnd(connection.get(), &log));
    EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_FALSE(log.offMainThread);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(log.responses[0]->statusCode(), 200);
    // The redirect's own body is never reported.
    EXPECT_EQ(log.body, "landed");
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].substr(0, requests[1].find("\r\n")), std::string(c.method) + " " + c.target + " HTTP/1.1");
    EXPECT_NE(requests[1].find("\r\nHost: 127.0.0.1:" + server.url("").substr(17) + "\r\n"), std::string::npos)
        << requests[1];
    EXPECT_EQ(server.bodies()[1], c.status == 303 ? "" : body);
    EXPECT_EQ(std::string(connection->currentRequest()->url()->absoluteString()->utf8String()), server.url(c.target));
  }
}

// Without a handler, and for the statuses that are never followed, the
// redirect response is reported like any other.
TEST_F(GenericConnectionTest, RedirectsNotFollowedAreReportedAsResponses) {
  struct Case {
    int status;
    bool handler;
  };
  for (const Case& c : {Case{301, false}, Case{308, true}, Case{304, true}, Case{300, true}}) {
    SCOPED_TRACE(c.status);
    const bool bodyless = c.status == 304;
    ScriptedServer server(
        {bodyless ? reply("304 Not Modified", "Location: /b\r\n", "") : redirect(c.status, "/b"), ok("landed")});
    ZSmartPtr<ZHTTPConnection> connection = connectionFor(request(server.url("/a")).get());
    EventLog log;
    log.listenTo(connection.get());
    int asked = 0;
    if (c.handler) connection->m_redirectHandler = followAll(&asked);
    ASSERT_TRUE(runToEnd(connection.get(), &log));
    EXPECT_EQ(log.events, bodyless ? (std::vector<std::string>{"response", "finish"})
                                   : (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_EQ(log.responses[0]->statusCode(), c.status);
    EXPECT_EQ(log.body, bodyless ? "" : "redirect body");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

// A redirect that cannot be followed fails once the redirect's body was read,
// and none of it is reported. What the parser refuses fails with its own code,
// never with that of a failed redirect.
TEST_F(GenericConnectionTest, RedirectThatCannotBeFollowedFails) {
  struct Case {
    const char* name;
    std::string reply;
    bool handlerDeclines;
    int32_t error;
  };
  const Case cases[] = {
      {"handler returns null", redirect(302, "/b"), true, -606},
      {"no location", reply("302 Found", "", "redirect body"), false, -606},
      {"unusable location", redirect(302, "http://[broken/"), false, -606},
      {"to another scheme", redirect(302, "ftp://127.0.0.1/b"), false, -606},
      {"length out of range", "HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n", false, -603},
      {"line too long", "HTTP/1.1 302 Found\r\nX-Long: " + std::string(20000, 'x') + "\r\n\r\n", false, -602},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({c.reply, ok("landed")});
    ZSmartPtr<ZHTTPConnection> connection = connectionFor(request(server.url("/a")).get());
    EventLog log;
    log.listenTo(connection.get());
    int asked = 0;
    connection->m_redirectHandler = c.handlerDeclines ? ZHTTPConnection::RedirectHandler::createPlatform(
                                                            &asked,
                                                            [&asked](ZHTTPConnection*, ZHTTPRequest*, ZHTTPResponse*) {
                                                              ++asked;
                                                              return ZSmartPtr<ZHTTPRequest>();
                                                            })
                                                      : followAll(&asked);
    ASSERT_TRUE(runToEnd(connection.get(), &log));
    EXPECT_EQ(log.events, std::vector<std::string>{"error"});
    EXPECT_EQ(log.error, c.error);
    EXPECT_EQ(asked, c.handlerDeclines ? 1 : 0);
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST_F(GenericConnectionTest, EndlessRedirectsStopAfterTheMaximum) {
  ScriptedServer server({redirect(302, "/loop")});
  ZSmartPtr<ZHTTPConnection> connection = connectionFor(request(server.url("/loop")).get());
  EventLog log;
  log.listenTo(connection.get());
  int asked = 0;
  connection->m_redirectHandler = followAll(&asked);
  ASSERT_TRUE(runToEnd(connection.get(), &log));
  EXPECT_EQ(log.events, std::vector<std::string>{"error"});
  EXPECT_EQ(log.error, -606);
  EXPECT_EQ(asked, ZHTTPRedirect::kMaximumRedirects);
  EXPECT_EQ(server.requests().size(), static_cast<size_t>(ZHTTPRedirect::kMaximumRedirects + 1));
}

// Records the challenges raised and answers them as told.
struct ChallengeLog {
  std::vector<ZSmartPtr<ZHTTPAuthChallenge>> challenges;
  std::function<void(ZHTTPConnection*, ZHTTPAuthChallenge*)> answer;

  void listenTo(ZHTTPConnection* connection) {
    connection->m_challengeListeners.addSelector(this, [this](ZHTTPConnection* from, ZHTTPAuthChallenge* challenge) {
      challenges.emplace_back(challenge);
      if (answer) answer(from, challenge);
    });
  }
};

TEST_F(GenericConnectionTest, UnauthorizedWithoutChallengeListenerIsReported) {
  ScriptedServer server({unauthorized(kDigestChallenge)});
  ZSmartPtr<ZHTTPConnection> connection = connectionFor(request(server.url("/a")).get());
  EventLog log;
  log.listenTo(connection.get());
  ASSERT_TRUE(runToEnd(connection.get(), &log));
  EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "finish"}));
  EXPECT_EQ(log.responses[0]->statusCode(), 401);
  EXPECT_EQ(log.body, "denied");
}

// The Digest challenge is found whatever the letter case of its scheme and
// whatever challenge comes before it; the answer goes on a copy of the
// request, so the caller's own request never carries it.
TEST_F(GenericConnectionTest, DigestChallengeAnsweredByTheListenerSendsAuthorization) {
  for (const std::string& fields :
       {kDigestChallenge, std::string("WWW-Authenticate: digest realm=\"Calyra\", nonce=\"abc123\", qop=auth\r\n"),
        std::string("WWW-Authenticate: Basic realm=\"Calyra\"\r\n") + kDigestChallenge}) {
    SCOPED_TRACE(fields);
    ScriptedServer server({unauthorized(fields), ok("welcome")});
    ZSmartPtr<ZHTTPRequest> sent = request(server.url("/a/b?c=d"));
    ZSmartPtr<ZHTTPConnection> connection = connectionFor(sent.get());
    EventLog log;
    log.listenTo(connection.get());
    ChallengeLog challenges;
    challenges.listenTo(connection.get());
    challenges.answer = [](ZHTTPConnection* from, ZHTTPAuthChallenge* challenge) {
      from->useCredential(ZHTTPCredential::create(zString("user").get(), zString("pass").get()).get(), challenge);
    };
    ASSERT_TRUE(runToEnd(connection.get(), &log));
    EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_EQ(log.responses[0]->statusCode(), 200);
    EXPECT_EQ(log.body, "welcome");
    ASSERT_EQ(challenges.challenges.size(), 1u);
    auto* digest = zCastBorrowed<ZHTTPDigestAuthChallenge>(challenges.challenges[0].get());
    ASSERT_TRUE(digest);
    EXPECT_STREQ(digest->realm()->utf8String(), "Calyra");
    EXPECT_STREQ(digest->protectionSpace()->realm()->utf8String(), "/a/b?c=d");
    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
    const size_t field = requests[1].find("\r\nAuthorization: Digest ");
    ASSERT_NE(field, std::string::npos) << requests[1];
    const std::string authorization = requests[1].substr(field, requests[1].find("\r\n", field + 2) - field);
    EXPECT_NE(authorization.find("nc=00000001"), std::string::npos) << authorization;
    EXPECT_NE(authorization.find("uri=\"/a/b?c=d\""), std::string::npos) << authorization;
    EXPECT_NE(authorization.find("username=\"user\""), std::string::npos) << authorization;
    EXPECT_FALSE(sent->header()->valueForField("Authorization"));
    EXPECT_TRUE(connection->currentRequest()->header()->valueForField("Authorization"));
  }
}

// What nobody can answer ends with the 401 itself, its body and the finish.
TEST_F(GenericConnectionTest, ChallengeThatCannotBeAnsweredEndsWithTheResponse) {
  struct Case {
    const char* name;
    std::string fields;
    bool listenerAnswers;
  };
  const Case cases[] = {
      {"basic", "WWW-Authenticate: Basic realm=\"Calyra\"\r\n", false},
      {"no header", "", false},
      {"digest without nonce", "WWW-Authenticate: Digest realm=\"Calyra\", qop=\"auth\"\r\n", false},
      {"digest without realm", "WWW-Authenticate: Digest nonce=\"abc\"\r\n", false},
      {"only SHA-256", "WWW-Authenticate: Digest realm=\"C\", nonce=\"abc\", algorithm=SHA-256\r\n", false},
      // The answer cannot be computed: a credential without password.
      {"failed answer", kDigestChallenge, true},
      {"auth-int only", "WWW-Authenticate: Digest realm=\"C\", nonce=\"abc\", qop=\"auth-int\"\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({unauthorized(c.fields), ok("welcome")});
    ZSmartPtr<ZHTTPConnection> connection = connectionFor(request(server.url("/a")).get());
    EventLog log;
    log.listenTo(connection.get());
    ChallengeLog challenges;
    challenges.listenTo(connection.get());
    challenges.answer = [](ZHTTPConnection* from, ZHTTPAuthChallenge* challenge) {
      from->useCredential(ZHTTPCredential::create(zString("user").get(), nullptr).get(), challenge);
    };
    ASSERT_TRUE(runToEnd(connection.get(), &log));
    EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "finish"}));
    EXPECT_EQ(log.responses[0]->statusCode(), 401);
    EXPECT_EQ(log.body, "denied");
    EXPECT_EQ(challenges.challenges.size(), c.listenerAnswers ? 1u : 0u);
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

// Runs the connection to its end, sampling the heap on the way.
bool runToEndWatchingHeap(ZHTTPConnection* connection, EventLog* log, HeapWatch* heap) {
  connection->m_dataListeners.addSelector(heap, [heap](ZHTTPConnection*, ZData*) { heap->sample(); });
  connection->start();
  return runMainLoopUntil([&] {
    heap->sample();
    return log->done();
  });
}

TEST_F(GenericConnectionTest, BoundedBodyFailsPastTheBound) {
  for (const BoundCase& c : boundCases()) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({c.reply});
    ZSmartPtr<ZHTTPConnection> connection = connectionFor(request(server.url("/")).get());
    connection->setMaximumBodyLength(kBodyBound);
    EventLog log;
    log.listenTo(connection.get());
    HeapWatch heap;
    ASSERT_TRUE(runToEndWatchingHeap(connection.get(), &log, &heap));
    if (c.result == 0) {
      EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "finish"}));
      EXPECT_EQ(log.body, c.body);
    } else {
      EXPECT_EQ(log.events.back(), "error");
      EXPECT_EQ(log.error, c.result);
    }
    EXPECT_LT(heap.peak, kBoundSlack);
  }
}

// A 401 kept back for its challenge is held in memory, so its body is bounded
// even when the caller set no bound: up to kMaximumKeptBodyLength it is
// reported whole, past it the exchange fails.
TEST_F(GenericConnectionTest, KeptBackUnauthorizedBodyIsBounded) {
  const std::string challenge = "WWW-Authenticate: Basic realm=\"Calyra\"\r\n";
  const std::string page(ZHTTPConnectionGeneric::kMaximumKeptBodyLength, 'd');
  const std::string bomb = gzipBomb(kBombSize);
  struct Case {
    const char* name;
    std::string reply;
    int32_t error;
  };
  const Case cases[] = {
      {"page of the bound", reply("401 Unauthorized", challenge, page), 0},
      {"gzip bomb",
       "HTTP/1.1 401 Unauthorized\r\n" + challenge + "Content-Encoding: gzip\r\nContent-Length: " +
           std::to_string(bomb.size()) + "\r\nConnection: close\r\n\r\n" + bomb,
       -608},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server({c.reply});
    ZSmartPtr<ZHTTPConnection> connection = connectionFor(request(server.url("/a")).get());
    EventLog log;
    log.listenTo(connection.get());
    ChallengeLog challenges;
    challenges.listenTo(connection.get());
    HeapWatch heap;
    ASSERT_TRUE(runToEndWatchingHeap(connection.get(), &log, &heap));
    if (c.error == 0) {
      EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "finish"}));
      EXPECT_EQ(log.body, page);
    } else {
      EXPECT_EQ(log.events, std::vector<std::string>{"error"});
      EXPECT_EQ(log.error, c.error);
    }
    EXPECT_LT(heap.peak, kBoundSlack);
  }
}

TEST_F(GenericConnectionTest, ContinueWithoutCredentialSendsTheRequestAgain) {
  ScriptedServer server({unauthorized(kDigestChallenge), ok("open now")});
  ZSmartPtr<ZHTTPConnection> connection = connectionFor(request(server.url("/a")).get());
  EventLog log;
  log.listenTo(connection.get());
  ChallengeLog challenges;
  challenges.listenTo(connection.get());
  challenges.answer = [](ZHTTPConnection* from, ZHTTPAuthChallenge*) { from->continueWithoutCredential(); };
  ASSERT_TRUE(runToEnd(connection.get(), &log));
  EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "finish"}));
  EXPECT_EQ(log.body, "open now");
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].find("Authorization"), std::string::npos);
  // Answers count only while a challenge waits for one.
  connection->continueWithoutCredential();
  expectNothingMore(log, 3);
  EXPECT_EQ(server.requests().size(), 2u);
}

// Cancelling while a redirect is being followed or a challenge waits for its
// answer ends every event, and so does releasing the connection.
TEST_F(GenericConnectionTest, CancelDuringRedirectOrPendingChallengeEndsTheEvents) {
  enum Phase { kInRedirectHandler, kOnChallenge, kLaterWhileChallengeWaits, kReleasedWhileChallengeWaits };
  for (Phase phase : {kInRedirectHandler, kOnChallenge, kLaterWhileChallengeWaits, kReleasedWhileChallengeWaits}) {
    SCOPED_TRACE(phase);
    ScriptedServer server(
        {phase == kInRedirectHandler ? redirect(302, "/b") : unauthorized(kDigestChallenge), ok("landed")});
    ZSmartPtr<ZHTTPConnection> connection = connectionFor(request(server.url("/a")).get());
    EventLog log;
    log.listenTo(connection.get());
    ChallengeLog challenges;
    challenges.listenTo(connection.get());
    bool reached = false;
    if (phase == kInRedirectHandler) {
      connection->m_redirectHandler = ZHTTPConnection::RedirectHandler::createPlatform(
          &reached, [&reached](ZHTTPConnection* from, ZHTTPRequest* proposed, ZHTTPResponse*) {
            reached = true;
            from->cancel();
            return ZSmartPtr<ZHTTPRequest>(proposed);
          });
    }
    challenges.answer = [&](ZHTTPConnection* from, ZHTTPAuthChallenge*) {
      reached = true;
      if (phase == kOnChallenge) from->cancelAuthenticationChallenge();
    };
    connection->start();
    ASSERT_TRUE(runMainLoopUntil([&] { return reached; }));
    if (phase == kLaterWhileChallengeWaits) connection->cancel();
    if (phase == kReleasedWhileChallengeWaits) connection.reset();
    expectNothingMore(log, 0);
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST_F(GenericConnectionTest, CancelRightAfterStartReportsNothing) {
  ScriptedServer server({ok("hello")});
  ZSmartPtr<ZHTTPConnection> connection = connectionFor(request(server.url("/a")).get());
  EventLog log;
  log.listenTo(connection.get());
  connection->start();
  connection->cancel();
  expectNothingMore(log, 0);
}

// The time-out set once the exchange runs applies to its next wait for body
// bytes: the server stops sending after the second piece, and the exchange
// fails instead of waiting for the default minute.
TEST_F(GenericConnectionTest, TimeoutSetAfterStartReachesTheRunningExchange) {
  generic_test::GatedServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst", "second");
  ZSmartPtr<ZHTTPConnection> connection = connectionFor(request(server.url("/slow")).get());
  EventLog log;
  log.listenTo(connection.get());
  connection->m_dataListeners.addSelector(&server, [&](ZHTTPConnection* from, ZData*) {
    if (log.body != "first") return;
    from->setTimeout(0.5);
    server.release();
  });
  connection->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return log.done(); }, 50));
  EXPECT_EQ(log.events, (std::vector<std::string>{"response", "data", "error"}));
  EXPECT_EQ(log.body, "firstsecond");
  EXPECT_EQ(log.error, -102);
}

TEST_F(GenericConnectionTest, SocketEventAndFailuresComeFromTheExchange) {
  ScriptedServer server({ok("hello")});
  ZSmartPtr<ZHTTPConnection> connection = connectionFor(request(server.url("/a")).get());
  EventLog log;
  log.listenTo(connection.get());
  int sockets = 0;
  connection->m_socketListeners.addSelector(&sockets, [&sockets](ZHTTPConnection*, ZSocket* socket) {
    if (socket) ++sockets;
  });
  ASSERT_TRUE(runToEnd(connection.get(), &log));
  EXPECT_EQ(sockets, 1);

  // Nobody listens on a closed port.
  ZSmartPtr<ZHTTPConnection> refused =
      connectionFor(request("http://127.0.0.1:" + std::to_string(closedPort(kZSocketFamilyIPv4)) + "/").get());
  EventLog failed;
  failed.listenTo(refused.get());
  ASSERT_TRUE(runToEnd(refused.get(), &failed));
  EXPECT_EQ(failed.events, std::vector<std::string>{"error"});
  EXPECT_LT(failed.error, 0);
}

}  // namespace
