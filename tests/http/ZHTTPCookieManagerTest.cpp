#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "HTTPTestSupport.h"
#include "foundation/ZURL.h"
#include "http/ZHTTPCookieManager.h"

namespace {

using http_test::text;

// A jar on a clock the test moves.
class CookieJarTest : public ::testing::Test {
 protected:
  void receive(const char* field, const char* host, const char* path) {
    ZSmartPtr<ZHTTPCookie> cookie =
        ZHTTPCookie::createWithSetCookie(zString(field).get(), zString(host).get(), zString(path).get());
    ASSERT_NE(cookie, nullptr) << field;
    m_jar->setCookie(cookie.get());
  }
  // The "Cookie" value for a request, "" when nothing is sent.
  std::string sent(const char* host, const char* path, bool secure = false) {
    ZSmartPtr<ZHTTPCookie> cookie = m_jar->cookieForHost(zString(host).get(), zString(path).get(), secure);
    return cookie ? text(cookie->cookieHeaderValue().get()) : std::string();
  }

  double m_now = 1700000000;
  ZSmartPtr<ZHTTPCookieManager> m_jar = ZHTTPCookieManager::create([this] { return m_now; });
};

TEST_F(CookieJarTest, EmptyJarSendsNothing) {
  EXPECT_EQ(m_jar->cookieForHost(zString("h").get(), zString("/").get(), true), nullptr);
  EXPECT_EQ(m_jar->cookieForHost(nullptr, nullptr, false), nullptr);
}

TEST_F(CookieJarTest, ChoosesCookiesByHostPathAndChannel) {
  receive("host=1", "www.example.com", "/a/b");  // host-only, path /a
  receive("wide=2; Domain=example.com; Path=/", "www.example.com", "/");
  receive("deep=3; Path=/a/b", "www.example.com", "/");
  receive("safe=4; Secure; Path=/", "www.example.com", "/");
  struct Case {
    const char* host;
    const char* path;
    bool secure;
    std::vector<std::string> pairs;
  };
  const Case cases[] = {
      {"www.example.com", "/a", false, {"host=1", "wide=2"}},
      {"www.example.com", "/a/b/c", false, {"host=1", "wide=2", "deep=3"}},
      {"WWW.Example.com", "/a/x", true, {"host=1", "wide=2", "safe=4"}},
      {"www.example.com", "/ab", false, {"wide=2"}},
      {"www.example.com", "", false, {"wide=2"}},
      {"example.com", "/a", false, {"wide=2"}},
      {"sub.www.example.com", "/a", false, {"wide=2"}},
      {"badexample.com", "/a", true, {}},
      {"other.org", "/", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + c.path + (c.secure ? " secure" : ""));
    std::string header = sent(c.host, c.path, c.secure);
    for (const std::string& pair : c.pairs) EXPECT_NE(header.find(pair), std::string::npos) << header;
    size_t expectedLength = 0;
    for (const std::string& pair : c.pairs) expectedLength += pair.size() + 2;
    EXPECT_EQ(header.size() + (c.pairs.empty() ? 0 : 2), expectedLength) << header;
  }
}

TEST_F(CookieJarTest, APublicSuffixHostKeepsItsCookieToItself) {
  receive("own=1; Domain=github.io; Path=/", "github.io", "/");
  receive("site=2; Domain=someone.github.io; Path=/", "someone.github.io", "/");
  EXPECT_EQ(sent("github.io", "/"), "own=1");
  EXPECT_EQ(sent("someone.github.io", "/"), "site=2");
  EXPECT_EQ(sent("a.someone.github.io", "/"), "site=2");
  EXPECT_EQ(sent("other.github.io", "/"), "");

  ZSmartPtr<ZURL> url = ZURL::createWithString(zString("https://www.example.co.uk/").get());
  m_jar->setCookiesFromFields({"wide=3; Domain=co.uk; Path=/"}, url.get());
  EXPECT_EQ(sent("www.example.co.uk", "/"), "");
  EXPECT_EQ(sent("www.other.co.uk", "/"), "");
}

// Every field of a response is stored against the URL that answered; one
// that does not parse takes nothing from the others.
TEST_F(CookieJarTest, StoresEachSetCookieFieldOfAResponse) {
  ZSmartPtr<ZURL> url = ZURL::createWithString(zString("https://www.example.com/a/page").get());
  m_jar->setCookiesFromFields({"first=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT; Path=/", "=", "second=2"}, url.get());
  EXPECT_EQ(sent("www.example.com", "/a"), "first=1; second=2");
  m_jar->setCookiesFromFields({"third=3"}, nullptr);
  EXPECT_EQ(sent("www.example.com", "/a"), "first=1; second=2");
}

TEST_F(CookieJarTest, SessionCookieIsFoundForItsHostAndRoot) {
  receive("sessionid=abc123; Path=/; Secure; HttpOnly", "cloud.example.net", "/api/login");
  receive("csrftoken=t; Path=/", "cloud.example.net", "/api/login");
  ZSmartPtr<ZHTTPCookie> cookie = m_jar->cookieForHost(zString("cloud.example.net").get(), zString("/").get(), true);
  ASSERT_NE(cookie, nullptr);
  EXPECT_EQ(text(cookie->values()->objectForKeyAs<ZString>(zString("sessionid").get()).get()), "abc123");

  ZSmartPtr<ZURL> url = ZURL::createWithString(zString("https://cloud.example.net/api/items").get());
  ZSmartPtr<ZHTTPCookie> forURL = m_jar->cookieForURL(url.get());
  ASSERT_NE(forURL, nullptr);
  EXPECT_EQ(forURL->values()->count(), 2u);
  ZSmartPtr<ZURL> plain = ZURL::createWithString(zString("http://cloud.example.net/").get());
  EXPECT_EQ(text(m_jar->cookieForURL(plain.get())->cookieHeaderValue().get()), "csrftoken=t");
}

TEST_F(CookieJarTest, ALaterCookieReplacesOnlyTheSameNameDomainAndPath) {
  receive("a=1; Path=/", "h.example", "/");
  receive("b=1; Path=/", "h.example", "/");
  receive("a=2; Path=/", "h.example", "/");
  receive("a=3; Path=/x", "h.example", "/");
  EXPECT_EQ(sent("h.example", "/").size(), std::string("a=2; b=1").size());
  EXPECT_NE(sent("h.example", "/").find("a=2"), std::string::npos);
  // The cookie with the longer path wins for its name.
  EXPECT_NE(sent("h.example", "/x").find("a=3"), std::string::npos);
  EXPECT_EQ(sent("h.example", "/x").find("a=2"), std::string::npos);
}

TEST_F(CookieJarTest, ExpiredCookiesAreNeitherSentNorKept) {
  receive("short=1; Max-Age=10; Path=/", "h.example", "/");
  receive("dated=1; Expires=Wed, 09 Jun 2100 10:18:14 GMT; Path=/", "h.example", "/");
  receive("gone=1; Expires=Wed, 09 Jun 2021 10:18:14 GMT; Path=/", "h.example", "/");
  EXPECT_EQ(sent("h.example", "/").find("gone"), std::string::npos);
  EXPECT_NE(sent("h.example", "/").find("short=1"), std::string::npos);
  m_now += 10;
  EXPECT_EQ(sent("h.example", "/"), "dated=1");
  // A server clears a cookie by setting it again already expired.
  receive("dated=; Max-Age=0; Path=/", "h.example", "/");
  EXPECT_EQ(sent("h.example", "/"), "");
}

TEST_F(CookieJarTest, CookiesWithoutDomainOrGatheredRequestCookiesAreNotStored) {
  m_jar->setCookie(ZHTTPCookie::createWithSetCookie(zString("a=1").get(), nullptr, nullptr).get());
  m_jar->setCookie(nullptr);
  EXPECT_EQ(sent("", "/"), "");
  receive("a=1; Path=/", "h.example", "/");
  receive("b=1; Path=/", "h.example", "/");
  m_jar->setCookie(m_jar->cookieForHost(zString("h.example").get(), zString("/").get(), false).get());
  EXPECT_EQ(sent("h.example", "/").size(), std::string("a=1; b=1").size());
}

TEST_F(CookieJarTest, ConcurrentUseKeepsTheJarWhole) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([this, t] {
      for (int i = 0; i < 200; ++i) {
        std::string field = "c" + std::to_string(t) + "=" + std::to_string(i) + "; Path=/";
        m_jar->setCookie(ZHTTPCookie::createWithSetCookie(zString(field.c_str()).get(), zString("h.example").get(),
                                                          zString("/").get())
                             .get());
        m_jar->cookieForHost(zString("h.example").get(), zString("/").get(), false);
      }
    });
  for (std::thread& thread : threads) thread.join();
  ZSmartPtr<ZHTTPCookie> cookie = m_jar->cookieForHost(zString("h.example").get(), zString("/").get(), false);
  ASSERT_NE(cookie, nullptr);
  EXPECT_EQ(cookie->values()->count(), 4u);
  EXPECT_EQ(text(cookie->values()->objectForKeyAs<ZString>(zString("c0").get()).get()), "199");
}

TEST(ZHTTPCookieManagerTest, SharedJarIsOneInstance) {
  ZSmartPtr<ZHTTPCookieManager> first = ZHTTPCookieManager::shared();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first.get(), ZHTTPCookieManager::shared().get());
}

}  // namespace
