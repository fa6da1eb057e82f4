#include <gtest/gtest.h>

#include "http/ZHTTPRedirect.h"
#include "tests/httpclient/HTTPClientTestSupport.h"

namespace {

std::string resolved(const char* base, const char* location) {
  ZSmartPtr<ZURL> url = ZHTTPRedirect::resolveLocation(ZURL::createWithString(zString(base).get()).get(),
                                                       location ? zString(location).get() : nullptr);
  return url ? url->absoluteString()->utf8String() : "(none)";
}

TEST(HTTPRedirectTest, LocationsResolveAgainstTheRedirectedURL) {
  struct Case {
    const char* base;
    const char* location;
    const char* expected;
  };
  const Case cases[] = {
      // An absolute path keeps scheme, host and port and drops the query.
      {"http://example.test:8080/a?x=1", "/b", "http://example.test:8080/b"},
      {"http://example.test/a/b", "c", "http://example.test/a/c"},
      {"http://example.test/a/", "c", "http://example.test/a/c"},
      {"http://example.test", "c", "http://example.test/c"},
      {"http://example.test/a/b/c", "../d?e=1", "http://example.test/a/d?e=1"},
      {"http://example.test/a/b", "./", "http://example.test/a/"},
      {"http://example.test/a/b?x=1", "?y=2", "http://example.test/a/b?y=2"},
      {"http://example.test/a", "https://other.test/x", "https://other.test/x"},
      {"https://example.test/a", "//other.test:81/y", "https://other.test:81/y"},
      {"http://[::1]:8080/a", "/b", "http://[::1]:8080/b"},
      // The empty reference is the redirected URL itself.
      {"http://example.test:8080/a?x=1", "", "http://example.test:8080/a?x=1"},
      {"http://example.test/a", nullptr, "(none)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolved(c.base, c.location), c.expected) << c.base << " + " << (c.location ? c.location : "null");
  }
}

TEST(HTTPRedirectTest, CredentialsStayWithTheirOriginAndUnsafeTargetsAreRefused) {
  struct Case {
    const char* from;
    const char* to;
    int32_t status;
    int32_t result;
    bool keepsCredentials;
  };
  const Case cases[] = {
      {"http://a.test/x", "http://a.test/y", 302, 0, true},
      {"http://a.test/x", "http://b.test/y", 302, 0, false},
      {"http://a.test/x", "http://a.test:8080/y", 307, 0, false},
      {"http://a.test/x", "https://a.test/y", 301, 0, false},
      {"https://a.test/x", "http://a.test/y", 302, -1, false},
      {"http://a.test/x", "ftp://a.test/y", 302, -1, false},
  };
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  header->setField(zString("Authorization").get(), zString("Basic dXNlcjpzZWNyZXQ=").get());
  header->setField(zString("Cookie").get(), zString("session=1").get());
  header->setField(zString("X-Kept").get(), zString("yes").get());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    ZSmartPtr<ZHTTPRequest> request = http_test::request(c.from, "GET", nullptr, header.get());
    ZSmartPtr<ZHTTPRequest> next;
    ASSERT_EQ(
        ZHTTPRedirect::follow(request.get(), ZURL::createWithString(zString(c.to).get()).get(), c.status, 0, &next),
        c.result);
    if (c.result < 0) {
      EXPECT_FALSE(next);
      continue;
    }
    ASSERT_TRUE(next);
    EXPECT_EQ(static_cast<bool>(next->header()->valueForField("Authorization")), c.keepsCredentials);
    EXPECT_EQ(static_cast<bool>(next->header()->valueForField("Cookie")), c.keepsCredentials);
    EXPECT_TRUE(next->header()->valueForField("X-Kept"));
    // Host follows the target.
    EXPECT_EQ(std::string(next->header()->valueForField("Host")->utf8String()),
              ZHTTPRequest::hostValue(next->url().get())->utf8String());
  }
}

TEST(HTTPRedirectTest, Only303TurnsTheRequestIntoAGet) {
  const std::string body = "12345";
  for (int32_t status : {301, 302, 303, 307}) {
    SCOPED_TRACE(status);
    ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
    header->setField(zString("Content-Type").get(), zString("text/plain").get());
    ZSmartPtr<ZHTTPRequest> post = http_test::request("http://a.test/x", "POST", &body, header.get());
    ZSmartPtr<ZHTTPRequest> next;
    ASSERT_EQ(ZHTTPRedirect::follow(post.get(), ZURL::createWithString(zString("http://a.test/y").get()).get(), status,
                                    0, &next),
              0);
    EXPECT_STREQ(next->method()->utf8String(), status == 303 ? "GET" : "POST");
    EXPECT_EQ(static_cast<bool>(next->body()), status != 303);
    EXPECT_EQ(static_cast<bool>(next->header()->valueForField("Content-Type")), status != 303);
  }
}

TEST(HTTPRedirectTest, TheRedirectAfterTheMaximumIsRefused) {
  ZSmartPtr<ZHTTPRequest> get = http_test::request("http://a.test/x");
  ZSmartPtr<ZURL> target = ZURL::createWithString(zString("http://a.test/y").get());
  ZSmartPtr<ZHTTPRequest> next;
  EXPECT_EQ(ZHTTPRedirect::follow(get.get(), target.get(), 302, ZHTTPRedirect::kMaximumRedirects - 1, &next), 0);
  EXPECT_EQ(ZHTTPRedirect::follow(get.get(), target.get(), 302, ZHTTPRedirect::kMaximumRedirects, &next), -607);
  EXPECT_FALSE(next);
}

}  // namespace
