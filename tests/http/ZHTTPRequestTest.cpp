#include <gtest/gtest.h>

#include <string>

#include "HTTPTestSupport.h"
#include "foundation/ZNumber.h"
#include "http/ZHTTPMessage.h"
#include "http/ZHTTPRequest.h"
#include "http/ZHTTPResponse.h"
#include "http/ZMIMENode.h"

namespace {

using http_test::bytes;
using http_test::text;

ZSmartPtr<ZURL> url(const char* text) { return ZURL::createWithString(zString(text).get()); }

ZSmartPtr<ZURL> urlFromParts(const char* host, const ZNumber* port) {
  return ZURL::create(zString("http").get(), zString(host).get(), port, zString("/").get(), nullptr, nullptr, nullptr);
}

TEST(ZHTTPRequestTest, HostFieldFollowsTheURL) {
  struct Case {
    ZSmartPtr<ZURL> url;
    const char* host;
  };
  const Case cases[] = {
      {url("http://h/"), "h:80"},
      {url("http://h:80/"), "h:80"},
      {url("https://h"), "h:443"},
      {url("foo://h/x"), "h"},
      {url("http://[::1]:8080/"), "[::1]:8080"},
      {urlFromParts("h", nullptr), "h"},
      {urlFromParts("fe80::1", ZNumber::numberWithInt(81).get()), "[fe80::1]:81"},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZHTTPRequest> request = ZHTTPRequest::create(c.url.get());
    EXPECT_EQ(text(request->header()->valueForField("Host").get()), c.host) << text(c.url->absoluteString().get());
  }
}

TEST(ZHTTPRequestTest, SerialisesTargetsByteForByte) {
  struct Case {
    const char* url;
    const char* method;
    bool absolute;
    const char* firstLine;
  };
  const Case cases[] = {
      {"http://example:8080/path?x=1", "GET", false, "GET /path?x=1 HTTP/1.1\r\n"},
      {"http://example", "GET", false, "GET / HTTP/1.1\r\n"},
      {"http://example", "GET", true, "GET http://example HTTP/1.1\r\n"},
      {"http://example:8080", "GET", true, "GET http://example:8080 HTTP/1.1\r\n"},
      // The fragment is the client's own: it never goes on the request line.
      {"http://u:secret@example/a?b#c", "GET", true, "GET http://example/a?b HTTP/1.1\r\n"},
      {"http://example/a?q=1#section", "GET", false, "GET /a?q=1 HTTP/1.1\r\n"},
      {"http://example#top", "GET", false, "GET / HTTP/1.1\r\n"},
      {"http://example#top", "GET", true, "GET http://example HTTP/1.1\r\n"},
      {"https://h:443/", "connect", false, "connect h:443 HTTP/1.1\r\n"},
      {"https://[2001:db8::1]:443/", "CONNECT", true, "CONNECT [2001:db8::1]:443 HTTP/1.1\r\n"},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZHTTPRequest> request = ZHTTPRequest::create(url(c.url).get(), zString(c.method).get());
    const std::string wire = bytes(request->serialize(c.absolute).get());
    EXPECT_EQ(wire.substr(0, wire.find('\n') + 1), c.firstLine) << c.url;
  }
}

TEST(ZHTTPRequestTest, SerialisesTheWholeRequest) {
  ZSmartPtr<ZHTTPRequest> request = ZHTTPRequest::create(url("http://example:8080/path?x=1").get());
  EXPECT_EQ(bytes(request->serialize(false).get()), "GET /path?x=1 HTTP/1.1\r\nHost: example:8080\r\n\r\n");

  ZSmartPtr<ZMutableHTTPRequest> post = ZMutableHTTPRequest::create(url("http://h/up").get());
  post->setMethod(zString("POST").get());
  post->header()->setContentType(zString("text/plain").get());
  post->setBody(http_test::data("12345").get());
  EXPECT_EQ(bytes(post->serialize(false).get()),
            "POST /up HTTP/1.1\r\nHost: h:80\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\n12345");
  // Serialising leaves the request's own header alone.
  EXPECT_EQ(post->header()->valueForField("Content-Length"), nullptr);
}

// Without method or version a request goes out as GET and HTTP/1.1, never
// with a request line a server must refuse.
TEST(ZHTTPRequestTest, MissingMethodAndVersionGoOutAsTheDefaults) {
  ZSmartPtr<ZHTTPRequest> request =
      ZHTTPRequest::createWithParts(url("http://h/").get(), nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(bytes(request->serialize(false).get()), "GET / HTTP/1.1\r\nHost: h:80\r\n\r\n");
}

TEST(ZHTTPRequestTest, GivenHeaderKeepsItsHostUnlessMutable) {
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  header->setField(zString("Host").get(), zString("other").get());
  ZSmartPtr<ZHTTPRequest> request = ZHTTPRequest::createWithParts(url("http://h/").get(), zString("GET").get(),
                                                                  zString("HTTP/1.1").get(), header.get(), nullptr);
  EXPECT_EQ(text(request->header()->valueForField("Host").get()), "other");
  ZSmartPtr<ZHTTPRequest> withoutHost = ZHTTPRequest::createWithParts(
      url("http://h/").get(), zString("GET").get(), zString("HTTP/1.1").get(), ZHTTPHeader::create().get(), nullptr);
  EXPECT_EQ(withoutHost->header()->valueForField("Host"), nullptr);

  ZSmartPtr<ZMutableHTTPRequest> mutableCopy = zMutableCopyAs<ZMutableHTTPRequest>(request.get());
  ASSERT_NE(mutableCopy, nullptr);
  EXPECT_EQ(text(mutableCopy->header()->valueForField("Host").get()), "h:80");
  ZSmartPtr<ZHTTPRequest> copy = zCopyAs<ZHTTPRequest>(request.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(zCastBorrowed<ZMutableHTTPRequest>(copy.get()), nullptr);
  EXPECT_EQ(text(copy->header()->valueForField("Host").get()), "other");
}

std::string fieldOf(const std::string& wire, const std::string& name) {
  const size_t start = wire.find("\r\n" + name + ": ");
  if (start == std::string::npos) return "<none>";
  const size_t valueStart = start + name.size() + 4;
  return wire.substr(valueStart, wire.find("\r\n", valueStart) - valueStart);
}

TEST(ZHTTPRequestTest, FormPartsBecomeAMultipartBody) {
  ZSmartPtr<ZMutableHTTPRequest> request = ZMutableHTTPRequest::create(url("http://h/up").get());
  request->setMethod(zString("POST").get());
  request->setBody(http_test::data("replaced").get());
  request->addFormPart(ZMIMENode::createTextPart(zString("a").get(), zString("1").get()).get());
  request->addFormPart(ZMIMENode::createTextPart(zString("b").get(), zString("2").get()).get());
  const std::string wire = bytes(request->serialize(false).get());
  const std::string type = fieldOf(wire, "Content-Type");
  const std::string prefix = "multipart/form-data; boundary=";
  ASSERT_EQ(type.substr(0, prefix.size()), prefix) << wire;
  const std::string boundary = type.substr(prefix.size());
  const std::string body = wire.substr(wire.find("\r\n\r\n") + 4);
  EXPECT_EQ(fieldOf(wire, "Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(body.substr(0, boundary.size() + 2), "--" + boundary);
  EXPECT_EQ(body.find("replaced"), std::string::npos);
  ZSmartPtr<ZMutableArray> parts =
      ZMIMENode::parseMultipart(http_test::data(body).get(), zString(boundary.c_str()).get());
  ASSERT_TRUE(parts);
  ASSERT_EQ(parts->count(), 2u);
  EXPECT_EQ(text(parts->objectAtIndexAs<ZMIMENode>(1)->name().get()), "b");
  EXPECT_EQ(bytes(parts->objectAtIndexAs<ZMIMENode>(1)->data().get()), "2");
  // The request's own header and parts are untouched, and copies keep the parts.
  EXPECT_EQ(request->header()->valueForField("Content-Type"), nullptr);
  EXPECT_EQ(zCopyAs<ZHTTPRequest>(request.get())->formParts()->count(), 2u);
  EXPECT_EQ(zMutableCopyAs<ZMutableHTTPRequest>(request.get())->formParts()->count(), 2u);

  ZSmartPtr<ZHTTPRequest> empty =
      ZHTTPRequest::createWithParts(url("http://h/").get(), zString("POST").get(), zString("HTTP/1.1").get(), nullptr,
                                    nullptr, ZArray::create().get());
  const std::string emptyWire = bytes(empty->serialize(false).get());
  const std::string emptyBoundary = fieldOf(emptyWire, "Content-Type").substr(prefix.size());
  EXPECT_EQ(emptyWire.substr(emptyWire.find("\r\n\r\n") + 4), "\r\n--" + emptyBoundary + "--\r\n\r\n");
  EXPECT_EQ(fieldOf(emptyWire, "Content-Length"), std::to_string(emptyBoundary.size() + 10));
}

TEST(ZHTTPRequestTest, MultipartBodySetsTheFormParts) {
  const std::string body = "--xyz\r\nContent-Disposition: form-data; name=\"n\"\r\n\r\nv\r\n--xyz--\r\n";
  struct Case {
    const char* contentType;  // null: none
    bool parsed;
  };
  const Case cases[] = {
      {"multipart/form-data; boundary=xyz", true},  {"multipart/form-data;boundary=xyz \r\n", true},
      {"Multipart/form-data; boundary=xyz", false}, {"multipart/form-data; boundary=other", false},
      {"multipart/form-data; boundary=", false},    {"multipart/form-data", false},
      {"text/plain; boundary=xyz", false},          {nullptr, false},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZMutableHTTPRequest> request = ZMutableHTTPRequest::create(url("http://h/").get());
    request->addFormPart(ZMIMENode::createTextPart(zString("old").get(), zString("o").get()).get());
    if (c.contentType) request->header()->setContentType(zString(c.contentType).get());
    request->setBody(http_test::data(body).get());
    EXPECT_EQ(bytes(request->body().get()), body);
    ASSERT_EQ(request->formParts()->count(), 1u);
    EXPECT_EQ(text(request->formParts()->objectAtIndexAs<ZMIMENode>(0)->name().get()), c.parsed ? "n" : "old")
        << (c.contentType ? c.contentType : "none");
  }
  ZSmartPtr<ZMutableHTTPRequest> cleared = ZMutableHTTPRequest::create(url("http://h/").get());
  cleared->header()->setContentType(zString("multipart/form-data; boundary=xyz").get());
  cleared->setBody(nullptr);
  EXPECT_FALSE(cleared->body());
  EXPECT_FALSE(cleared->formParts());
}

TEST(ZHTTPRequestTest, DescriptionHidesCredentialsCookiesAndTheBody) {
  ZSmartPtr<ZMutableHTTPRequest> request =
      ZMutableHTTPRequest::create(url("http://h/p?page=2&access_token=t0k3n").get());
  request->header()->setField(zString("Authorization").get(), zString("Basic dXNlcjpwYXNz").get());
  request->header()->setField(zString("cookie").get(), zString("sessionid=abc123").get());
  request->header()->setField(zString("X-Api-Key").get(), zString("k3y").get());
  request->setBody(http_test::data("user=me&password=hunter2").get());
  const std::string shown = text(request->description().get());
  EXPECT_EQ(shown.find("dXNlcjpwYXNz"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("abc123"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("hunter2"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("t0k3n"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("k3y"), std::string::npos) << shown;
  EXPECT_NE(shown.find("GET /p?page=2&access_token=*** HTTP/1.1\r\n"), std::string::npos) << shown;
  EXPECT_NE(shown.find("X-Api-Key: ***\r\n"), std::string::npos) << shown;
  EXPECT_EQ(shown.substr(shown.find("\r\n\r\n")), "\r\n\r\n<body: 24 bytes>") << shown;

  // A body that is not text is still described by its length.
  request->setBody(http_test::data("\xff\xfe").get());
  const std::string binary = text(request->description().get());
  EXPECT_EQ(binary.substr(binary.find("\r\n\r\n")), "\r\n\r\n<body: 2 bytes>") << binary;

  // A form's parts are a body too.
  ZSmartPtr<ZMutableHTTPRequest> form = ZMutableHTTPRequest::create(url("http://h/").get());
  form->addFormPart(ZMIMENode::createTextPart(zString("password").get(), zString("hunter2").get()).get());
  const std::string formShown = text(form->description().get());
  EXPECT_EQ(formShown.find("hunter2"), std::string::npos) << formShown;
  EXPECT_NE(formShown.find("<body: "), std::string::npos) << formShown;
}

TEST(ZHTTPRequestTest, MadeFromAParsedMessage) {
  struct Case {
    const char* wire;
    const char* url;  // null: no request
  };
  const Case cases[] = {
      {"GET /x HTTP/1.1\r\nhost: a\r\n\r\n", "http://a/x"},
      {"GET /x HTTP/1.1\r\n\r\n", nullptr},
      {"GET https://b:444/y HTTP/1.1\r\n\r\n", "https://b:444/y"},
      {"GET /x HTTP/1.1\r\nHost: [::1\r\n\r\n", nullptr},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingRequest();
    const std::string wire = c.wire;
    ASSERT_EQ(message->appendBytes(wire.data(), wire.size(), nullptr, false), 0) << c.wire;
    ZSmartPtr<ZHTTPRequest> request = ZHTTPRequest::createWithMessage(message.get());
    if (!c.url) {
      EXPECT_EQ(request, nullptr) << c.wire;
      continue;
    }
    ASSERT_NE(request, nullptr) << c.wire;
    EXPECT_EQ(text(request->url()->absoluteString().get()), c.url);
    EXPECT_EQ(text(request->method().get()), "GET");
  }
  ZSmartPtr<ZHTTPMessage> response = ZHTTPMessage::createIncomingResponse();
  EXPECT_EQ(ZHTTPRequest::createWithMessage(response.get()), nullptr);
}

TEST(ZHTTPResponseTest, ReasonPhrases) {
  struct Case {
    int32_t code;
    const char* phrase;
  };
  const Case cases[] = {{101, "Switching Protocols"},        {200, "OK"},        {206, "Partial Content"},
                        {307, "Temporary Redirect"},         {404, "Not Found"}, {411, "Length Required"},
                        {505, "HTTP Version Not Supported"}, {418, "Unknown"},   {0, "Unknown"}};
  for (const Case& c : cases) EXPECT_EQ(text(ZHTTPResponse::reasonPhraseForStatus(c.code).get()), c.phrase) << c.code;
}

TEST(ZHTTPResponseTest, CreatesWithDefaultsAndDescribesWithTheTablePhrase) {
  ZSmartPtr<ZHTTPResponse> notFound = ZHTTPResponse::create(404);
  EXPECT_EQ(text(notFound->reasonPhrase().get()), "Not Found");
  EXPECT_EQ(text(notFound->version().get()), "HTTP/1.1");

  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  header->setField(zString("Set-Cookie").get(), zString("sessionid=s3cret").get());
  ZSmartPtr<ZHTTPResponse> own =
      ZHTTPResponse::create(200, zString("Fine").get(), zString("HTTP/1.0").get(), header.get());
  EXPECT_EQ(text(own->reasonPhrase().get()), "Fine");
  EXPECT_EQ(text(own->description().get()), "HTTP/1.0 200 OK\r\nSet-Cookie: ***\r\n\r\n");
}

TEST(ZHTTPResponseTest, MadeFromAParsedMessage) {
  EXPECT_EQ(ZHTTPResponse::createWithMessage(nullptr), nullptr);
  ZSmartPtr<ZHTTPMessage> message = ZHTTPMessage::createIncomingResponse();
  const std::string wire = "HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\n\r\n";
  ASSERT_EQ(message->appendBytes(wire.data(), wire.size(), nullptr, true), 0);
  ZSmartPtr<ZHTTPResponse> response = ZHTTPResponse::createWithMessage(message.get());
  EXPECT_EQ(response->statusCode(), 407);
  EXPECT_EQ(text(response->reasonPhrase().get()), "Proxy Authentication Required");
  EXPECT_EQ(text(response->version().get()), "HTTP/1.0");
  EXPECT_EQ(text(response->header()->valueForField("proxy-authenticate").get()), "Basic");
}

}  // namespace
