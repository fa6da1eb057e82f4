#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "HTTPTestSupport.h"
#include "http/ZHTTPCookie.h"

namespace {

using http_test::text;

ZSmartPtr<ZHTTPCookie> parse(const char* field, const char* host = "www.example.com", const char* path = "/a/b") {
  return ZHTTPCookie::createWithSetCookie(zString(field).get(), host ? zString(host).get() : nullptr,
                                          path ? zString(path).get() : nullptr);
}

std::string valueOf(const ZHTTPCookie* cookie, const char* name) {
  return text(cookie->values()->objectForKeyAs<ZString>(zString(name).get()).get());
}

TEST(ZHTTPCookieTest, ReadsNameValueAndAttributes) {
  struct Case {
    const char* field;
    const char* name;
    const char* value;
    const char* domain;
    const char* path;
    bool hostOnly;
    bool secure;
    bool httpOnly;
  };
  const Case cases[] = {
      {"a=1", "a", "1", "www.example.com", "/a", true, false, false},
      {" a = 1 ; Path=/p", "a", "1", "www.example.com", "/p", true, false, false},
      {"a=1; path=relative", "a", "1", "www.example.com", "/a", true, false, false},
      {"a=1; Domain=.Example.COM; Secure; HttpOnly", "a", "1", "example.com", "/a", false, true, true},
      {"a=1;secure;httponly", "a", "1", "www.example.com", "/a", true, true, true},
      {"a=1; domain=", "a", "1", "www.example.com", "/a", true, false, false},
      {"a=1; domain=www.example.com", "a", "1", "www.example.com", "/a", false, false, false},
      // Values are opaque: kept as sent, escapes and commas included.
      {"a=%41", "a", "%41", "www.example.com", "/a", true, false, false},
      {"a=1,b=2", "a", "1,b=2", "www.example.com", "/a", true, false, false},
      {"a=x==y", "a", "x==y", "www.example.com", "/a", true, false, false},
      // An empty value is how a server clears a cookie.
      {"sessionid=; Max-Age=0", "sessionid", "", "www.example.com", "/a", true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ZSmartPtr<ZHTTPCookie> cookie = parse(c.field);
    ASSERT_NE(cookie, nullptr);
    EXPECT_EQ(cookie->values()->count(), 1u);
    EXPECT_EQ(valueOf(cookie.get(), c.name), c.value);
    EXPECT_EQ(text(cookie->domain().get()), c.domain);
    EXPECT_EQ(text(cookie->path().get()), c.path);
    EXPECT_EQ(cookie->isHostOnly(), c.hostOnly);
    EXPECT_EQ(cookie->isSecure(), c.secure);
    EXPECT_EQ(cookie->isHttpOnly(), c.httpOnly);
  }
}

TEST(ZHTTPCookieTest, RefusesFieldsThatSetNoCookieForThisHost) {
  const char* cases[] = {
      "",
      "a",
      "=1",
      " =1",
      "a\r\n=1",
      "a=1\r\nX-Injected: 1",
      "a=\x01",
      // A Domain must cover the request host: no siblings, no other sites,
      // no names that only end with the same letters.
      "a=1; Domain=other.com",
      "a=1; Domain=ww.example.com",
      "a=1; Domain=mple.com",
      "a=1; Domain=sub.www.example.com",
  };
  for (const char* field : cases) {
    SCOPED_TRACE(field);
    EXPECT_EQ(parse(field), nullptr);
  }
}

// A Domain anyone can register names under would hand the cookie to every
// site there; only the host that is itself such a name may set one for itself.
TEST(ZHTTPCookieTest, RefusesADomainThatIsAPublicSuffix) {
  struct Case {
    const char* field;
    const char* host;
    const char* domain;  // null when refused
    bool hostOnly;
  };
  const Case cases[] = {
      {"a=1; Domain=co.uk", "www.example.co.uk", nullptr, false},
      {"a=1; Domain=.CO.UK", "www.example.co.uk", nullptr, false},
      {"a=1; Domain=uk", "www.example.co.uk", nullptr, false},
      {"a=1; Domain=com", "www.example.com", nullptr, false},
      {"a=1; Domain=.com", "www.example.com", nullptr, false},
      {"a=1; Domain=github.io", "someone.github.io", nullptr, false},
      // Under a wildcard rule ("*.ck") the next label is a suffix as well.
      {"a=1; Domain=example.ck", "www.example.ck", nullptr, false},
      {"a=1; Domain=github.io", "github.io", "github.io", true},
      {"a=1; Domain=.co.uk", "co.uk", "co.uk", true},
      {"a=1; Domain=example.co.uk", "www.example.co.uk", "example.co.uk", false},
      {"a=1; Domain=someone.github.io", "a.someone.github.io", "someone.github.io", false},
      {"a=1; Domain=www.example.ck", "www.example.ck", "www.example.ck", false},
      {"a=1; Domain=10.0.0.1", "10.0.0.1", "10.0.0.1", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " from " + c.host);
    ZSmartPtr<ZHTTPCookie> cookie = parse(c.field, c.host);
    if (!c.domain) {
      EXPECT_EQ(cookie, nullptr);
      continue;
    }
    ASSERT_NE(cookie, nullptr);
    EXPECT_EQ(text(cookie->domain().get()), c.domain);
    EXPECT_EQ(cookie->isHostOnly(), c.hostOnly);
  }
}

TEST(ZHTTPCookieTest, ADomainAttributeOnAnIPAddressMustBeTheAddress) {
  EXPECT_EQ(parse("a=1; Domain=0.0.1", "10.0.0.1"), nullptr);
  ZSmartPtr<ZHTTPCookie> same = parse("a=1; Domain=10.0.0.1", "10.0.0.1");
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(text(same->domain().get()), "10.0.0.1");
}

TEST(ZHTTPCookieTest, WithoutARequestHostACookieHasNoDomain) {
  ZSmartPtr<ZHTTPCookie> cookie = parse("a=1", nullptr, nullptr);
  ASSERT_NE(cookie, nullptr);
  EXPECT_EQ(cookie->domain(), nullptr);
  EXPECT_EQ(text(cookie->path().get()), "/");
}

TEST(ZHTTPCookieTest, DefaultPathIsTheRequestPathUpToItsLastSlash) {
  struct Case {
    const char* requestPath;
    const char* path;
  };
  const Case cases[] = {{"", "/"}, {"x", "/"}, {"/", "/"}, {"/a", "/"}, {"/a/", "/a"}, {"/a/b/c", "/a/b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requestPath);
    EXPECT_EQ(ZHTTPCookie::defaultPath(c.requestPath), c.path);
  }
}

TEST(ZHTTPCookieTest, ReadsExpiryDatesInTheFormsServersSend) {
  struct Case {
    const char* text;
    double seconds;  // since 1970; -1 for no date
  };
  const double june9 = 1623233894;  // 2021-06-09 10:18:14 UTC
  const Case cases[] = {
      {"Wed, 09 Jun 2021 10:18:14 GMT", june9},
      {"Wed, 09-Jun-2021 10:18:14 GMT", june9},
      {"Wednesday, 09-JUN-21 10:18:14 GMT", june9},
      {"Wed Jun  9 10:18:14 2021", june9},
      {"wed, 9 june 2021 10:18:14", june9},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Wed, 09 Jun 2021 24:00:00 GMT", -1},
      {"Wed, 09 Jun 2021 10:60:00 GMT", -1},
      {"Wed, 31 Apr 2021 10:18:14 GMT", -1},
      {"Wed, 32 Jun 2021 10:18:14 GMT", -1},
      {"Wed, 09 Foo 2021 10:18:14 GMT", -1},
      {"Wed, 09 Jun 1600 10:18:14 GMT", -1},
      {"Wed, 09 Jun 2021", -1},
      {"", -1},
      {"soon", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ZSmartPtr<ZDate> date = ZHTTPCookie::parseExpiryDate(zString(c.text).get());
    if (c.seconds < 0) {
      EXPECT_EQ(date, nullptr);
    } else {
      ASSERT_NE(date, nullptr);
      EXPECT_DOUBLE_EQ(date->secondsSince1970(), c.seconds);
    }
  }
}

TEST(ZHTTPCookieTest, MaxAgeWinsOverExpiresAndInvalidAttributesAreSkipped) {
  const double received = 1000000;
  struct Case {
    const char* field;
    double expiry;
  };
  const double never = std::numeric_limits<double>::infinity();
  const double past = -std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"a=1", never},
      {"a=1; Max-Age=60", received + 60},
      {"a=1; max-age=60; Expires=Thu, 01 Jan 1970 00:00:00 GMT", received + 60},
      {"a=1; Expires=Thu, 01 Jan 1970 00:00:10 GMT", 10},
      {"a=1; Max-Age=0", past},
      {"a=1; Max-Age=-5", past},
      {"a=1; Max-Age=60; Max-Age=1x", received + 60},
      {"a=1; Max-Age= ", never},
      {"a=1; Max-Age=-", never},
      {"a=1; Max-Age=99999999999999999999", received + std::numeric_limits<int32_t>::max()},
      // A bad date leaves an earlier good one in place.
      {"a=1; Expires=Thu, 01 Jan 1970 00:00:10 GMT; Expires=tomorrow", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ZSmartPtr<ZHTTPCookie> cookie = parse(c.field);
    ASSERT_NE(cookie, nullptr);
    EXPECT_EQ(cookie->expiryTime(received), c.expiry);
  }
}

TEST(ZHTTPCookieTest, DomainAndPathMatching) {
  struct Case {
    const char* request;
    const char* cookie;
    bool matches;
  };
  const Case domains[] = {{"example.com", "example.com", true},
                          {"a.b.example.com", "example.com", true},
                          {"badexample.com", "example.com", false},
                          {"example.com", "www.example.com", false},
                          {"1.2.3.4", "2.3.4", false},
                          {"", "", false}};
  for (const Case& c : domains) {
    SCOPED_TRACE(std::string(c.request) + " ~ " + c.cookie);
    EXPECT_EQ(ZHTTPCookie::domainMatches(c.request, c.cookie), c.matches);
  }
  const Case paths[] = {{"/", "/", true},      {"/a/b", "/", true},  {"/a/b", "/a", true},
                        {"/a/b", "/a/", true}, {"/ab", "/a", false}, {"/a", "/a/b", false}};
  for (const Case& c : paths) {
    SCOPED_TRACE(std::string(c.request) + " ~ " + c.cookie);
    EXPECT_EQ(ZHTTPCookie::pathMatches(c.request, c.cookie), c.matches);
  }
}

TEST(ZHTTPCookieTest, DescriptionNamesCookiesButHidesTheirValues) {
  ZSmartPtr<ZHTTPCookie> cookie = parse("sessionid=s3cr3t; Secure; Max-Age=5");
  ASSERT_NE(cookie, nullptr);
  std::string description = text(cookie->description().get());
  EXPECT_EQ(description.find("s3cr3t"), std::string::npos) << description;
  EXPECT_NE(description.find("sessionid"), std::string::npos) << description;
  EXPECT_NE(description.find("www.example.com"), std::string::npos) << description;
  EXPECT_NE(description.find("secure"), std::string::npos) << description;
}

TEST(ZHTTPCookieTest, HeaderValueJoinsPairsAsSent) {
  ZSmartPtr<ZMutableDictionary> values = ZMutableDictionary::create();
  values->setObjectForKey(zString("b c/d"), zString("a"));
  values->setObjectForKey(zString("y"), zString("x"));
  std::string header = text(ZHTTPCookie::createWithValues(values.get())->cookieHeaderValue().get());
  EXPECT_TRUE(header == "a=b c/d; x=y" || header == "x=y; a=b c/d") << header;
  EXPECT_EQ(text(parse("a=1")->cookieHeaderValue().get()), "a=1");
}

}  // namespace
