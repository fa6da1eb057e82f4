#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "foundation/ZDictionary.h"
#include "foundation/ZNumber.h"
#include "foundation/ZString.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"

namespace {

using Text = std::optional<std::string>;
using Port = std::optional<int64_t>;

Text textOf(const ZString* string) {
  if (!string) return std::nullopt;
  return std::string(string->utf8String());
}
template <class T>
Text textOf(const ZSmartPtr<T>& string) {
  return textOf(static_cast<const ZString*>(string.get()));
}
Text expected(const char* text) { return text ? Text(text) : std::nullopt; }

Port portOf(const ZURL* url) {
  ZSmartPtr<ZNumber> port = url->port();
  if (!port) return std::nullopt;
  return port->longLongValue();
}

ZSmartPtr<ZURL> parse(const char* text) { return ZURL::createWithString(zString(text).get()); }

// A dictionary of strings as a plain map, for comparing.
std::map<std::string, std::string> pairsOf(const ZDictionary* dictionary) {
  std::map<std::string, std::string> pairs;
  ZDictionaryIterator keys(dictionary, true);
  while (ZSmartPtr<ZString> key = keys.nextAs<ZString>())
    pairs[key->utf8String()] = dictionary->stringForKey(key.get())->utf8String();
  return pairs;
}

struct ParseCase {
  const char* text;
  const char* scheme;
  const char* user;
  const char* password;
  const char* host;
  Port port;
  const char* path;
  const char* rawPath;
  const char* query;
  const char* fragment;
  const char* absolute;
};

class ZURLParseTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ZURLParseTest, GivesTheFieldsAndBuildsBack) {
  const ParseCase& c = GetParam();
  ZSmartPtr<ZURL> url = parse(c.text);
  ASSERT_TRUE(url) << c.text;
  EXPECT_EQ(textOf(url->scheme()), expected(c.scheme));
  EXPECT_EQ(textOf(url->user()), expected(c.user));
  EXPECT_EQ(textOf(url->password()), expected(c.password));
  EXPECT_EQ(textOf(url->host()), expected(c.host));
  EXPECT_EQ(portOf(url.get()), c.port);
  EXPECT_EQ(textOf(url->path()), expected(c.path));
  EXPECT_EQ(textOf(url->rawPath()), expected(c.rawPath));
  EXPECT_EQ(textOf(url->query()), expected(c.query));
  EXPECT_EQ(textOf(url->fragment()), expected(c.fragment));
  EXPECT_EQ(textOf(url->absoluteString()), expected(c.absolute));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ZURLParseTest,
    testing::Values(
        // The path is decoded, but the URL text is built from the raw path.
        ParseCase{"ws://h/a%20b?x=1#y", "ws", nullptr, nullptr, "h", 80, "/a b", "/a%20b", "x=1", "y",
                  "ws://h/a%20b?x=1#y"},
        ParseCase{"vnc://h:5901", "vnc", nullptr, nullptr, "h", 5901, "", "", nullptr, nullptr, "vnc://h:5901"},
        ParseCase{"vnc://h:5900", "vnc", nullptr, nullptr, "h", 5900, "", "", nullptr, nullptr, "vnc://h"},
        ParseCase{"ws://h:80/", "ws", nullptr, nullptr, "h", 80, "/", "/", nullptr, nullptr, "ws://h/"},
        ParseCase{"rdp://u:secret@h:3390/x", "rdp", "u", "secret", "h", 3390, "/x", "/x", nullptr, nullptr,
                  "rdp://u:secret@h:3390/x"},
        ParseCase{"ssh://u@h/", "ssh", "u", nullptr, "h", 22, "/", "/", nullptr, nullptr, "ssh://u@h/"},
        ParseCase{"ssh://:@h", "ssh", "", "", "h", 22, "", "", nullptr, nullptr, "ssh://:@h"},
        // User information ends at the last "@"; the password may hold ":".
        ParseCase{"https://me@example.com:p:w@h/", "https", "me@example.com", "p:w", "h", 443, "/", "/", nullptr,
                  nullptr, "https://me@example.com:p:w@h/"},
        ParseCase{"wss://[fe80::1]:8443/x", "wss", nullptr, nullptr, "[fe80::1]", 8443, "/x", "/x", nullptr, nullptr,
                  "wss://[fe80::1]:8443/x"},
        ParseCase{"wss://[fe80::1]/x", "wss", nullptr, nullptr, "[fe80::1]", 443, "/x", "/x", nullptr, nullptr,
                  "wss://[fe80::1]/x"},
        ParseCase{"http://u:p@[::1]:8080", "http", "u", "p", "[::1]", 8080, "", "", nullptr, nullptr,
                  "http://u:p@[::1]:8080"},
        ParseCase{"foo://h", "foo", nullptr, nullptr, "h", std::nullopt, "", "", nullptr, nullptr, "foo://h"},
        ParseCase{"HTTP://h", "HTTP", nullptr, nullptr, "h", std::nullopt, "", "", nullptr, nullptr, "HTTP://h"},
        // The query starts at the first "?" and the fragment at the first "#".
        ParseCase{"ws://h/p?a=1?b=2", "ws", nullptr, nullptr, "h", 80, "/p", "/p", "a=1?b=2", nullptr,
                  "ws://h/p?a=1?b=2"},
        ParseCase{"ws://h/p#a#b", "ws", nullptr, nullptr, "h", 80, "/p", "/p", nullptr, "a#b", "ws://h/p#a#b"},
        ParseCase{"ws://h/p#f?x=1", "ws", nullptr, nullptr, "h", 80, "/p", "/p", nullptr, "f?x=1", "ws://h/p#f?x=1"},
        ParseCase{"ws://h?x=/y", "ws", nullptr, nullptr, "h", 80, "", "", "x=/y", nullptr, "ws://h?x=/y"},
        ParseCase{"ws://h/?", "ws", nullptr, nullptr, "h", 80, "/", "/", "", nullptr, "ws://h/"},
        ParseCase{"file:///tmp/x", "file", nullptr, nullptr, "", std::nullopt, "/tmp/x", "/tmp/x", nullptr, nullptr,
                  "file:///tmp/x"},
        ParseCase{"://h", "", nullptr, nullptr, "h", std::nullopt, "", "", nullptr, nullptr, "://h"},
        // Escaped line breaks are decoded in the path only; raw ones, spaces
        // and controls are escaped where a request target could carry them.
        ParseCase{"ws://h/a%0D%0Ab", "ws", nullptr, nullptr, "h", 80, "/a\r\nb", "/a%0D%0Ab", nullptr, nullptr,
                  "ws://h/a%0D%0Ab"},
        ParseCase{"ws://h/a b\r\nc?q= 1\t#f\n", "ws", nullptr, nullptr, "h", 80, "/a b\r\nc", "/a%20b%0D%0Ac",
                  "q=%201%09", "f%0A", "ws://h/a%20b%0D%0Ac?q=%201%09#f%0A"},
        ParseCase{"ws://h/%C3%A4", "ws", nullptr, nullptr, "h", 80, "/\xC3\xA4", "/%C3%A4", nullptr, nullptr,
                  "ws://h/%C3%A4"},
        // Escapes that do not decode leave the path as written.
        ParseCase{"ws://h/100%", "ws", nullptr, nullptr, "h", 80, "/100%", "/100%", nullptr, nullptr, "ws://h/100%"},
        ParseCase{"ws://h/%FF", "ws", nullptr, nullptr, "h", 80, "/%FF", "/%FF", nullptr, nullptr, "ws://h/%FF"},
        // A port is any run of digits from 0 to 65535, leading zeros too.
        ParseCase{"ws://h:65535", "ws", nullptr, nullptr, "h", 65535, "", "", nullptr, nullptr, "ws://h:65535"},
        ParseCase{"ssh://h:0/", "ssh", nullptr, nullptr, "h", 0, "/", "/", nullptr, nullptr, "ssh://h:0/"},
        ParseCase{"ssh://h:02222/", "ssh", nullptr, nullptr, "h", 2222, "/", "/", nullptr, nullptr, "ssh://h:2222/"}));

TEST(ZURLTest, DefaultPortsByExactScheme) {
  const std::map<std::string, Port> ports = {
      {"http", 80}, {"ws", 80},    {"https", 443},       {"wss", 443},          {"vnc", 5900},
      {"ssh", 22},  {"rdp", 3389}, {"Ws", std::nullopt}, {"ftp", std::nullopt}, {"", std::nullopt}};
  for (const auto& [scheme, port] : ports) {
    ZSmartPtr<ZURL> url = parse((scheme + "://h/").c_str());
    ASSERT_TRUE(url);
    EXPECT_EQ(portOf(url.get()), port) << scheme;
  }
}

TEST(ZURLTest, MalformedTextsFail) {
  EXPECT_FALSE(ZURL::createWithString(nullptr));
  for (const char* text : {"", "mailto:someone", "no colon", "ws:/h", "ws:", "ws:?//h", "ssh://h:abc/", "ssh://h:/",
                           "wss://[fe80::1", "wss://[::1]:/", "wss://u@[::1:80/", "ws://h:99999999999999999999"})
    EXPECT_FALSE(parse(text)) << text;
}

// A port that is not a TCP port, or a second ":" that would make the first
// port part of the host, must not turn into a connection somewhere else; nor
// may a host split the lines it is written into.
TEST(ZURLTest, PortsOutOfRangeAndHostsThatSplitLinesFail) {
  for (const char* text :
       {"http://h:65536/", "http://h:99999999999/", "http://h:4294967376/", "http://h:-1/", "http://h:+80/",
        "http://h: 80/", "http://h:80 /", "http://h:8o/", "http://host:80:90/", "ws://a:b:80/", "http://[::1]:65536/",
        "http://[::1]x/", "http://[::1]x:80/", "http://u:p@h:80:90/",
        // Scheme and host reach a proxy's request line, the host the "Host"
        // field.
        "http://h\r\nX: y/", "http://h x/", "http://[::1\n]/", "http://h\x7f/", "ht\ntp://h/"})
    EXPECT_FALSE(parse(text)) << text;
  // The password's ":" is not a port's.
  ZSmartPtr<ZURL> withPassword = parse("http://u:p@h:8080/");
  ASSERT_TRUE(withPassword);
  EXPECT_EQ(textOf(withPassword->host()), "h");
  EXPECT_EQ(portOf(withPassword.get()), 8080);
}

TEST(ZURLTest, RequestTargetHoldsPathQueryAndFragmentOnly) {
  const std::map<std::string, std::string> targets = {
      {"ws://h", "/"},
      {"ws://u:p@h:81/p?q", "/p?q"},
      {"ws://h?x", "/?x"},
      {"ws://h/a%20b?x=1#y", "/a%20b?x=1#y"},
      {"ws://h/a%0D%0A%20HTTP/1.1", "/a%0D%0A%20HTTP/1.1"},
      {"ws://h/a\r\nHost: evil", "/a%0D%0AHost:%20evil"},
  };
  for (const auto& [text, target] : targets) {
    ZSmartPtr<ZURL> url = parse(text.c_str());
    ASSERT_TRUE(url) << text;
    EXPECT_EQ(textOf(url->stringWithoutScheme()), target) << text;
  }
}

// What a request line carries: never the fragment, nor user information.
TEST(ZURLTest, RequestTargetLeavesTheFragmentOut) {
  struct Case {
    const char* url;
    const char* origin;
    const char* absolute;
  };
  for (const Case& c :
       {Case{"http://h/a?q=1#section", "/a?q=1", "http://h/a?q=1"}, Case{"http://h#f", "/", "http://h"},
        Case{"http://u:p@h:81/p#f?x", "/p", "http://h:81/p"}, Case{"https://[::1]:443/?#", "/", "https://[::1]/"}}) {
    ZSmartPtr<ZURL> url = parse(c.url);
    ASSERT_TRUE(url) << c.url;
    EXPECT_EQ(textOf(url->requestTarget(false)), c.origin) << c.url;
    EXPECT_EQ(textOf(url->requestTarget(true)), c.absolute) << c.url;
  }
}

struct CreatePathCase {
  std::u16string path;
  const char* decoded;
  const char* raw;
};

class ZURLCreatePathTest : public testing::TestWithParam<CreatePathCase> {};

// A decoded path gets a raw form that reads back as the same path and never
// carries a line break into a request.
TEST_P(ZURLCreatePathTest, EscapesWhatAPathCannotHold) {
  const CreatePathCase& c = GetParam();
  ZSmartPtr<ZMutableString> path = ZMutableString::create();
  path->appendCharacters(c.path.data(), static_cast<int64_t>(c.path.size()));
  ZSmartPtr<ZURL> url =
      ZURL::create(zString("ws").get(), zString("h").get(), nullptr, path.get(), nullptr, nullptr, nullptr);
  EXPECT_EQ(textOf(url->rawPath()), c.raw);
  EXPECT_EQ(textOf(url->stringWithoutScheme()), std::string(*c.raw ? c.raw : "/"));
  if (c.decoded) {
    EXPECT_EQ(textOf(url->path()), c.decoded);
    ZSmartPtr<ZURL> parsed = ZURL::createWithString(url->absoluteString().get());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(textOf(parsed->path()), c.decoded);
    EXPECT_EQ(textOf(parsed->host()), "h");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ZURLCreatePathTest,
    testing::Values(
        CreatePathCase{u"", "", ""}, CreatePathCase{u"/", "/", "/"}, CreatePathCase{u"/a b", "/a b", "/a%20b"},
        CreatePathCase{u"/100%", "/100%", "/100%25"}, CreatePathCase{u"/a%20b", "/a%20b", "/a%2520b"},
        CreatePathCase{u"/a\r\n b", "/a\r\n b", "/a%0D%0A%20b"}, CreatePathCase{u"/x?y#z", "/x?y#z", "/x%3Fy%23z"},
        CreatePathCase{u"/a:b@c;d=e/f~g!$&'()*+,-._", "/a:b@c;d=e/f~g!$&'()*+,-._", "/a:b@c;d=e/f~g!$&'()*+,-._"},
        CreatePathCase{u"/\u00E4\U0001F600", "/\xC3\xA4\xF0\x9F\x98\x80", "/%C3%A4%F0%9F%98%80"},
        // Relative text would run into the host.
        CreatePathCase{u"rel/x", "/rel/x", "/rel/x"},
        // A lone surrogate has no UTF-8 form.
        CreatePathCase{u"/\xD800x", nullptr, "/%EF%BF%BDx"}));

TEST(ZURLTest, CreateTakesPartsAsGiven) {
  ZSmartPtr<ZURL> url = ZURL::create(zString("ws").get(), zString("h").get(), nullptr, zString("/p").get(),
                                     zString("a=1").get(), zString("u").get(), zString("pw").get());
  EXPECT_EQ(portOf(url.get()), std::nullopt);
  EXPECT_EQ(textOf(url->fragment()), std::nullopt);
  EXPECT_EQ(textOf(url->absoluteString()), "ws://u:pw@h/p?a=1");

  ZSmartPtr<ZNumber> port80 = ZNumber::numberWithInt(80);
  ZSmartPtr<ZNumber> port8080 = ZNumber::numberWithInt(8080);
  EXPECT_EQ(
      textOf(ZURL::create(zString("ws").get(), zString("h").get(), port80.get(), nullptr, nullptr, nullptr, nullptr)
                 ->absoluteString()),
      "ws://h");
  EXPECT_EQ(
      textOf(ZURL::create(zString("ws").get(), zString("h").get(), port8080.get(), nullptr, nullptr, nullptr, nullptr)
                 ->absoluteString()),
      "ws://h:8080");
  // Nothing but the host.
  EXPECT_EQ(
      textOf(ZURL::create(nullptr, zString("h").get(), nullptr, nullptr, nullptr, nullptr, nullptr)->absoluteString()),
      "://h");
}

TEST(ZURLTest, CreatedQueryCannotBreakTheRequestLine) {
  ZSmartPtr<ZURL> url = ZURL::create(zString("http").get(), zString("h").get(), nullptr, zString("/p").get(),
                                     zString("a=1 2\r\nX: y#z").get(), nullptr, nullptr);
  EXPECT_EQ(textOf(url->query()), "a=1%202%0D%0AX:%20y%23z");
  EXPECT_EQ(textOf(url->stringWithoutScheme()), "/p?a=1%202%0D%0AX:%20y%23z");
}

TEST(ZURLTest, CreateKeepsItsOwnCopiesOfMutableParts) {
  ZSmartPtr<ZMutableString> host = ZMutableString::createWithString(zString("h").get());
  ZSmartPtr<ZMutableString> path = ZMutableString::createWithString(zString("/p").get());
  ZSmartPtr<ZURL> url = ZURL::create(zString("ws").get(), host.get(), nullptr, path.get(), nullptr, nullptr, nullptr);
  host->appendUTF8String("ost");
  path->appendUTF8String("ath");
  EXPECT_EQ(textOf(url->absoluteString()), "ws://h/p");
}

TEST(ZURLTest, EqualityFollowsTheAbsoluteString) {
  ZSmartPtr<ZURL> explicitPort = parse("ws://h:80/");
  ZSmartPtr<ZURL> defaultPort = parse("ws://h/");
  EXPECT_TRUE(explicitPort->isEqual(defaultPort.get()));
  EXPECT_EQ(explicitPort->hash(), defaultPort->hash());

  // Made from parts without a port: the same text, so equal, and equal URLs
  // hash equally although one has a port and the other none.
  ZSmartPtr<ZURL> made =
      ZURL::create(zString("ws").get(), zString("h").get(), nullptr, zString("/").get(), nullptr, nullptr, nullptr);
  EXPECT_TRUE(made->isEqual(defaultPort.get()));
  EXPECT_EQ(made->hash(), defaultPort->hash());
  EXPECT_TRUE(parse("ws://h/?")->isEqual(defaultPort.get()));
  EXPECT_EQ(parse("ws://h/?")->hash(), defaultPort->hash());

  EXPECT_FALSE(parse("ws://H/")->isEqual(defaultPort.get()));
  EXPECT_FALSE(parse("ws://h:81/")->isEqual(defaultPort.get()));
  EXPECT_FALSE(parse("ws://h/%41")->isEqual(parse("ws://h/A").get()));
  EXPECT_FALSE(defaultPort->isEqual(zString("ws://h/").get()));
  EXPECT_FALSE(defaultPort->isEqual(nullptr));
}

TEST(ZURLTest, BaseOperations) {
  ZSmartPtr<ZURL> url = parse("ws://u:secret@h/a%20b");
  EXPECT_STREQ(url->className(), "ZURL");
  EXPECT_EQ(zCastBorrowed<ZURL>(static_cast<ZObject*>(url.get())), url.get());
  EXPECT_EQ(url->mutableCopy(), nullptr);
  EXPECT_EQ(url->cocoaObject(), nullptr);
  // The password stays out of descriptions and logs.
  EXPECT_EQ(textOf(url->description()), "<url: ws://u:***@h/a%20b>");
  EXPECT_EQ(textOf(parse("vnc://h:5901/x")->description()), "<url: vnc://h:5901/x>");
  // So do a link's query and fragment, which carry its passwords.
  EXPECT_EQ(textOf(parse("vnc://h/x?vncPassword=s#token=t")->description()), "<url: vnc://h/x?***#***>");
  EXPECT_EQ(textOf(parse("https://h/?")->description()), "<url: https://h/>");

  ZSmartPtr<ZURL> copy = zCast<ZURL>(url->copy());
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.get(), url.get());
  EXPECT_TRUE(copy->isEqual(url.get()));
  EXPECT_EQ(textOf(copy->password()), "secret");

  // A copy is parsed, so a URL made without a port gets its default one.
  ZSmartPtr<ZURL> made =
      ZURL::create(zString("wss").get(), zString("h").get(), nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(portOf(zCast<ZURL>(made->copy()).get()), 443);
  // One whose text does not read back is its own copy rather than none.
  ZSmartPtr<ZURL> unreadable =
      ZURL::create(zString("ws").get(), zString("[h:1").get(), nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(unreadable->copy().get(), unreadable.get());
}

struct QueryCase {
  const char* query;
  std::map<std::string, std::string> pairs;
};

class ZURLQueryStringTest : public testing::TestWithParam<QueryCase> {};

TEST_P(ZURLQueryStringTest, ReadsPairs) {
  const QueryCase& c = GetParam();
  ZSmartPtr<ZMutableDictionary> pairs = ZURL::parseQueryString(c.query ? zString(c.query).get() : nullptr);
  ASSERT_TRUE(pairs);
  EXPECT_EQ(pairsOf(pairs.get()), c.pairs);
}

INSTANTIATE_TEST_SUITE_P(Queries, ZURLQueryStringTest,
                         testing::Values(QueryCase{"a=1&b&c=x+y%2B", {{"a", "1"}, {"c", "x y+"}}},
                                         QueryCase{nullptr, {}}, QueryCase{"", {}}, QueryCase{"a=1&a=2", {{"a", "2"}}},
                                         QueryCase{"&&a=1&", {{"a", "1"}}}, QueryCase{"=v&k=", {{"", "v"}, {"k", ""}}},
                                         QueryCase{"k=a=b", {{"k", "a=b"}}},
                                         QueryCase{"n%20m=%E2%82%AC", {{"n m", "\xE2\x82\xAC"}}},
                                         // Escapes that do not decode are kept as written.
                                         QueryCase{"q=100%&r=%FF+x", {{"q", "100%"}, {"r", "%FF x"}}}));

TEST(ZURLTest, QueryParametersMergeQueryAndFragment) {
  EXPECT_EQ(pairsOf(parse("ws://h/?a=1#a=2&b=3")->queryParameters().get()),
            (std::map<std::string, std::string>{{"a", "2"}, {"b", "3"}}));
  EXPECT_EQ(pairsOf(parse("ws://h/#x=1")->queryParameters().get()), (std::map<std::string, std::string>{{"x", "1"}}));
  EXPECT_EQ(pairsOf(parse("ws://h/?x=1")->queryParameters().get()), (std::map<std::string, std::string>{{"x", "1"}}));
  EXPECT_EQ(pairsOf(parse("ws://h/?")->queryParameters().get()), (std::map<std::string, std::string>{}));
  EXPECT_FALSE(parse("ws://h/")->queryParameters());
}

TEST(ZURLTest, QueryStringFromDictionary) {
  EXPECT_EQ(textOf(ZURL::queryStringFromDictionary(nullptr)), "");
  EXPECT_EQ(textOf(ZURL::queryStringFromDictionary(ZDictionary::create().get())), "");
  EXPECT_EQ(textOf(ZURL::queryStringFromDictionary(
                ZDictionary::createWithObjectForKey(zString("c/d e?").get(), zString("a b").get()).get())),
            "a%20b=c%2Fd%20e?");
  // A name whose value is empty or not a string is written alone.
  EXPECT_EQ(textOf(ZURL::queryStringFromDictionary(
                ZDictionary::createWithObjectForKey(zString("").get(), zString("k").get()).get())),
            "k");
  EXPECT_EQ(textOf(ZURL::queryStringFromDictionary(
                ZDictionary::createWithObjectForKey(ZNumber::numberWithInt(5).get(), zString("flag").get()).get())),
            "flag");
}

// "&", "=" and "+" inside names and values must not split pairs or turn
// into spaces when the text is read back.
TEST(ZURLTest, QueryStringReadsBackAsTheSamePairs) {
  const std::map<std::string, std::string> pairs = {
      {"token", "a+b/c=="}, {"q", "x&y=z"}, {"name with space", "\xC3\xA4\xE2\x82\xAC"}, {"k+1", "v?w#x%"}};
  ZSmartPtr<ZMutableDictionary> dictionary = ZMutableDictionary::create();
  for (const auto& [name, value] : pairs) dictionary->setObjectForKey(zString(value.c_str()), zString(name.c_str()));
  ZSmartPtr<ZMutableString> query = ZURL::queryStringFromDictionary(dictionary.get());
  const std::string text = *textOf(query);
  EXPECT_EQ(std::count(text.begin(), text.end(), '&'), 3);
  EXPECT_EQ(pairsOf(ZURL::parseQueryString(query.get()).get()), pairs);
}

}  // namespace
