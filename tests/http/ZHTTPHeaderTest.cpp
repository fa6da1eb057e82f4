#include <gtest/gtest.h>

#include <string>

#include "HTTPTestSupport.h"
#include "http/ZHTTPHeader.h"

namespace {

using http_test::text;

TEST(ZHTTPHeaderTest, ValueForFieldIgnoresCaseButContentLengthDoesNot) {
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  header->setField(zString("content-length").get(), zString("12").get());
  EXPECT_EQ(text(header->valueForField("Content-Length").get()), "12");
  EXPECT_EQ(header->contentLength(), -1);
  EXPECT_EQ(header->valueForField("Content-Type"), nullptr);

  header->setField(zString("Content-Length").get(), zString("7").get());
  EXPECT_EQ(header->contentLength(), 7);
}

TEST(ZHTTPHeaderTest, ReadsContentLengthValues) {
  struct Case {
    const char* value;
    int64_t length;
  };
  const Case cases[] = {
      {" 42 ", 42}, {"42a", -1}, {"", -1}, {"4 2", -1}, {"-5", -5}, {"+8", 8}, {"99999999999999999999", -1},
      {"0x10", -1}};
  for (const Case& c : cases) {
    ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
    header->setField(zString("Content-Length").get(), zString(c.value).get());
    EXPECT_EQ(header->contentLength(), c.length) << '"' << c.value << '"';
  }
}

TEST(ZHTTPHeaderTest, AddFieldJoinsRepeatedValues) {
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  header->addField(zString("Set-Cookie").get(), zString("a=1").get());
  header->addField(zString("Set-Cookie").get(), zString("b=2").get());
  EXPECT_EQ(header->count(), 1u);
  EXPECT_EQ(text(header->valueForField("set-cookie").get()), "a=1, b=2");
}

TEST(ZHTTPHeaderTest, KeepsTheOrderFieldsWereFirstSet) {
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  const char* names[] = {"Host", "Accept", "accept", "User-Agent", "X-1", "X-2", "X-3"};
  for (const char* name : names) header->setField(zString(name).get(), zString(name).get());
  header->setField(zString("Accept").get(), zString("replaced").get());
  ZSmartPtr<ZArray> order = header->names();
  ASSERT_EQ(order->count(), std::size(names));
  for (size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(text(order->objectAtIndexAs<ZString>(i).get()), names[i]);
  // The first in order wins the case-blind lookup.
  EXPECT_EQ(text(header->valueForField("ACCEPT").get()), "replaced");
}

TEST(ZHTTPHeaderTest, MutableCopyIsIndependent) {
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  header->setContentType(zString("text/plain").get());
  ZSmartPtr<ZHTTPHeader> copy = zMutableCopyAs<ZHTTPHeader>(header.get());
  ASSERT_NE(copy, nullptr);
  copy->setContentType(zString("text/html").get());
  copy->setField(zString("X").get(), zString("y").get());
  EXPECT_EQ(text(header->contentType().get()), "text/plain");
  EXPECT_EQ(header->count(), 1u);
  EXPECT_EQ(text(copy->contentType().get()), "text/html");
}

TEST(ZHTTPHeaderTest, CreatesFromADictionary) {
  ZSmartPtr<ZDictionary> fields = ZDictionary::createWithObjectsAndKeys(zString("a").get(), zString("A").get());
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create(fields.get());
  EXPECT_EQ(text(header->valueForField("a").get()), "a");
  EXPECT_EQ(header->fields()->count(), 1u);
}

TEST(ZHTTPHeaderTest, DescriptionHidesCredentialsAndCookies) {
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  header->setField(zString("authorization").get(), zString("Basic dXNlcjpwYXNz").get());
  header->setField(zString("Proxy-Authorization").get(), zString("Basic c2VjcmV0").get());
  header->setField(zString("Cookie").get(), zString("sessionid=topsecret").get());
  header->setField(zString("Set-Cookie").get(), zString("sessionid=topsecret2").get());
  header->setField(zString("X-Api-Key").get(), zString("k3y").get());
  header->setField(zString("Accept").get(), zString("*/*").get());
  const std::string shown = text(header->description().get());
  EXPECT_EQ(shown.find("k3y"), std::string::npos) << shown;
  EXPECT_NE(shown.find("X-Api-Key: ***"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("dXNlcjpwYXNz"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("c2VjcmV0"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("topsecret"), std::string::npos) << shown;
  EXPECT_NE(shown.find("authorization: ***"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Accept: */*"), std::string::npos) << shown;
}

// A field is secret when its name says it carries a credential.
TEST(ZHTTPHeaderTest, SecretFieldNamesSayTheyCarryACredentialInAnyCase) {
  struct Case {
    const char* name;
    bool secret;
  };
  const Case cases[] = {
      {"Authorization", true},
      {"AUTHORIZATION", true},
      {"authorization", true},
      {"PROXY-AUTHORIZATION", true},
      {"SET-COOKIE", true},
      {"cOOKIE", true},
      {"Authorizatio", true},
      {"Authorizations", true},
      {"Cookie2", true},
      {"X-Api-Key", true},
      {"x-api-key", true},
      {"X-Auth-Token", true},
      {"X-CSRF-TOKEN", true},
      {"Api-Secret", true},
      {"X-Password", true},
      {"X-Session-Id", true},
      {"WWW-Authenticate", true},
      {"Dropbox-API-Select-User", false},
      {"Accept", false},
      {"Content-Type", false},
      {"Host", false},
      {"User-Agent", false},
      {"Keep-Alive", false},
      {"Content-Length", false},
      {"Tok-en", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ZHTTPHeader::isSecretField(zString(c.name).get()), c.secret);
  }
  EXPECT_FALSE(ZHTTPHeader::isSecretField(nullptr));
}

}  // namespace
