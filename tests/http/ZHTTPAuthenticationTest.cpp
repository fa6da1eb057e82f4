#include "http/ZHTTPAuthentication.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "HTTPTestSupport.h"
#include "foundation/ZArray.h"

namespace {

using http_test::text;

std::map<std::string, std::string> asMap(const ZDictionary* dictionary) {
  std::map<std::string, std::string> result;
  ZSmartPtr<ZMutableArray> keys = dictionary->allKeys();
  for (uint64_t i = 0; i < keys->count(); ++i) {
    const ZString* key = zCastBorrowed<ZString>(keys->objectAtIndexNoRetain(i));
    result[text(key)] = text(zCastBorrowed<ZString>(dictionary->objectForKey(key).get()));
  }
  return result;
}

std::map<std::string, std::string> parsed(const char* value) {
  return asMap(ZHTTPAuthChallenge::parseParameters(zString(value).get()).get());
}

ZSmartPtr<ZString> nullableStr(const char* value) { return value ? zString(value) : nullptr; }

ZSmartPtr<ZHTTPProtectionSpace> space() {
  return ZHTTPProtectionSpace::create(zString("example.com").get(), 443, zString("https").get(),
                                      zString("/dir/index.html").get(), zString("httpdigest").get());
}

ZSmartPtr<ZHTTPDigestAuthChallenge> challengeFrom(const char* header) {
  ZSmartPtr<ZMutableDictionary> p = ZHTTPAuthChallenge::parseParameters(zString(header).get());
  auto get = [&](const char* name) { return zCastBorrowed<ZString>(p->objectForKey(zString(name).get()).get()); };
  return ZHTTPDigestAuthChallenge::create(space().get(), get("realm"), get("qop"), get("nonce"), get("algorithm"),
                                          get("opaque"));
}

ZSmartPtr<ZHTTPCredential> credential(const char* user, const char* password) {
  return ZHTTPCredential::create(nullableStr(user).get(), nullableStr(password).get());
}

constexpr char kRFCChallenge[] =
    "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
    "opaque=\"5ccc069c403ebae9f0171e9517f40e41\"";

struct ParseCase {
  const char* name;
  const char* value;
  std::map<std::string, std::string> expected;
};

TEST(ZHTTPAuthenticationTest, ParsesChallengeParameters) {
  const std::vector<ParseCase> cases = {
      {"quoted, comma and blank",
       "Digest realm=\"r\", nonce=\"n\", qop=\"auth\"",
       {{"realm", "r"}, {"nonce", "n"}, {"qop", "auth"}}},
      {"quoted list keeps its comma",
       kRFCChallenge,
       {{"realm", "testrealm@host.com"},
        {"qop", "auth,auth-int"},
        {"nonce", "dcd98b7102dd2f0e8b11d0f600bfb0c093"},
        {"opaque", "5ccc069c403ebae9f0171e9517f40e41"}}},
      {"blank inside quotes", "Digest realm=\"my realm\" , nonce=abc", {{"realm", "my realm"}, {"nonce", "abc"}}},
      {"base64 padding in nonce", "Digest nonce=\"YWJjZA==\", realm=x", {{"nonce", "YWJjZA=="}, {"realm", "x"}}},
      {"unquoted padding in nonce", "Digest nonce=YWJjZA==, realm=x", {{"nonce", "YWJjZA=="}, {"realm", "x"}}},
      {"escapes", "Digest realm=\"a \\\"b\\\" \\\\c\"", {{"realm", "a \"b\" \\c"}}},
      {"names ignore case", "Digest Realm=r, NONCE=n", {{"realm", "r"}, {"nonce", "n"}}},
      {"later duplicate wins", "Digest realm=a, realm=b", {{"realm", "b"}}},
      {"blanks around =", "digest  realm = \"r\" ,nonce= n", {{"realm", "r"}, {"nonce", "n"}}},
      {"stops at the next challenge",
       "Digest realm=\"r\", nonce=n, Basic realm=\"other\"",
       {{"realm", "r"}, {"nonce", "n"}}},
      {"unterminated quote dropped", "Digest realm=r, nonce=\"abc", {{"realm", "r"}}},
      {"garbage after value stops", "Digest realm=r x, nonce=n", {}},
      {"empty value", "Digest realm=\"\", nonce=n", {{"realm", ""}, {"nonce", "n"}}},
      {"scheme only", "Digest", {}},
      {"empty", "", {}},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(parsed(c.value), c.expected) << c.name;
  EXPECT_EQ(ZHTTPAuthChallenge::parseParameters(nullptr)->count(), 0u);
}

TEST(ZHTTPAuthenticationTest, AnswersTheRFC2617Example) {
  ZSmartPtr<ZHTTPDigestAuthChallenge> challenge = challengeFrom(kRFCChallenge);
  ZSmartPtr<ZString> value;
  ASSERT_EQ(challenge->authorizationHeaderWithClientNonce(zString("GET").get(), zString("/dir/index.html").get(),
                                                          credential("Mufasa", "Circle Of Life").get(),
                                                          zString("0a4f113b").get(), &value),
            0);
  EXPECT_EQ(text(value.get()),
            "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
            "uri=\"/dir/index.html\", cnonce=\"0a4f113b\", nc=00000001, qop=\"auth\", "
            "response=\"6629fae49393a05397450978507c4ef1\", opaque=\"5ccc069c403ebae9f0171e9517f40e41\"");
  EXPECT_EQ(challenge->nonceCount(), 2);
}

TEST(ZHTTPAuthenticationTest, EachAnswerCountsAndHasItsOwnClientNonce) {
  ZSmartPtr<ZHTTPDigestAuthChallenge> challenge = challengeFrom(kRFCChallenge);
  ZSmartPtr<ZHTTPCredential> user = credential("Mufasa", "Circle Of Life");
  std::vector<std::map<std::string, std::string>> answers;
  for (int i = 0; i < 10; ++i) {
    ZSmartPtr<ZString> value;
    ASSERT_EQ(challenge->authorizationHeader(zString("GET").get(), zString("/").get(), user.get(), &value), 0);
    answers.push_back(asMap(ZHTTPAuthChallenge::parseParameters(value.get()).get()));
  }
  EXPECT_EQ(answers[0]["nc"], "00000001");
  EXPECT_EQ(answers[1]["nc"], "00000002");
  EXPECT_EQ(answers[9]["nc"], "0000000a");  // hexadecimal, as servers read it
  EXPECT_NE(answers[0]["cnonce"], answers[1]["cnonce"]);
  EXPECT_EQ(answers[0]["cnonce"].size(), 36u);
  EXPECT_NE(answers[0]["response"], answers[1]["response"]);
}

TEST(ZHTTPAuthenticationTest, OlderFormWithoutQop) {
  ZSmartPtr<ZHTTPDigestAuthChallenge> challenge = challengeFrom("Digest realm=\"old\", nonce=\"abc\"");
  ZSmartPtr<ZString> value;
  ASSERT_EQ(
      challenge->authorizationHeader(zString("GET").get(), zString("/x").get(), credential("u", "p").get(), &value), 0);
  const std::map<std::string, std::string> fields = asMap(ZHTTPAuthChallenge::parseParameters(value.get()).get());
  EXPECT_EQ(fields.count("cnonce") + fields.count("nc") + fields.count("qop"), 0u) << text(value.get());
  EXPECT_TRUE(
      value->hasPrefix(zString("Digest username=\"u\", realm=\"old\", nonce=\"abc\", uri=\"/x\", response=\"").get()));
}

TEST(ZHTTPAuthenticationTest, QuotesAndEscapesTheUserName) {
  ZSmartPtr<ZHTTPDigestAuthChallenge> challenge = challengeFrom("Digest realm=\"r\", nonce=\"n\"");
  ZSmartPtr<ZString> value;
  ASSERT_EQ(
      challenge->authorizationHeader(zString("GET").get(), zString("/").get(), credential("a\"b\\", "p").get(), &value),
      0);
  EXPECT_TRUE(value->hasPrefix(zString("Digest username=\"a\\\"b\\\\\", realm").get())) << text(value.get());
  EXPECT_EQ(asMap(ZHTTPAuthChallenge::parseParameters(value.get()).get())["username"], "a\"b\\");
}

struct RefusalCase {
  const char* name;
  const char* realm;
  const char* qop;
  const char* nonce;
  const char* algorithm;
  const char* user;
  const char* password;
};

TEST(ZHTTPAuthenticationTest, RefusesWhatItCannotAnswer) {
  const std::vector<RefusalCase> cases = {
      {"no realm", nullptr, "auth", "n", nullptr, "u", "p"},
      {"no nonce", "r", "auth", nullptr, nullptr, "u", "p"},
      {"no user", "r", "auth", "n", nullptr, nullptr, "p"},
      {"no password", "r", "auth", "n", nullptr, "u", nullptr},
      {"auth-int only", "r", "auth-int", "n", nullptr, "u", "p"},
      {"qop in other case", "r", "AUTH", "n", nullptr, "u", "p"},
      {"SHA-256", "r", "auth", "n", "SHA-256", "u", "p"},
      {"MD5-sess without qop", "r", nullptr, "n", "MD5-sess", "u", "p"},
      {"line break in user", "r", "auth", "n", nullptr, "u\r\nX-Evil: 1", "p"},
      {"line break in nonce", "r", "auth", "n\n", nullptr, "u", "p"},
  };
  for (const RefusalCase& c : cases) {
    ZSmartPtr<ZHTTPDigestAuthChallenge> challenge =
        ZHTTPDigestAuthChallenge::create(space().get(), nullableStr(c.realm).get(), nullableStr(c.qop).get(),
                                         nullableStr(c.nonce).get(), nullableStr(c.algorithm).get());
    ZSmartPtr<ZString> value;
    EXPECT_EQ(challenge->authorizationHeader(zString("GET").get(), zString("/").get(),
                                             credential(c.user, c.password).get(), &value),
              -1)
        << c.name;
    EXPECT_FALSE(value) << c.name;
    EXPECT_EQ(challenge->nonceCount(), 1) << c.name;
  }
}

// Recomputes every response with hashlib, and the MD5 ones also with the
// standard library's own digest handler, given our client nonce and count.
constexpr char kPythonCheck[] = R"PY(
import hashlib, sys, urllib.request

def H(text):
    return hashlib.md5(text.encode("utf-8")).hexdigest()

failures = 0
for line in open(sys.argv[1], encoding="utf-8"):
    user, password, method, uri, challenge, answer = line.rstrip("\n").split("\t")
    chal = urllib.request.parse_keqv_list(urllib.request.parse_http_list(challenge.split(" ", 1)[1]))
    got = urllib.request.parse_keqv_list(urllib.request.parse_http_list(answer.split(" ", 1)[1]))
    algorithm = chal.get("algorithm", "MD5")
    ha1 = H("%s:%s:%s" % (user, chal["realm"], password))
    if algorithm.lower() == "md5-sess":
        ha1 = H("%s:%s:%s" % (ha1, chal["nonce"], got["cnonce"]))
    ha2 = H("%s:%s" % (method, uri))
    if "qop" in chal:
        expected = H(":".join([ha1, chal["nonce"], got["nc"], got["cnonce"], "auth", ha2]))
    else:
        expected = H(":".join([ha1, chal["nonce"], ha2]))
    if got["response"] != expected:
        print("hashlib differs:", answer); failures += 1
    if algorithm.lower() == "md5":
        passwords = urllib.request.HTTPPasswordMgrWithDefaultRealm()
        passwords.add_password(None, "http://example.com/", user, password)
        handler = urllib.request.AbstractDigestAuthHandler(passwords)
        handler.get_cnonce = lambda nonce: got.get("cnonce")
        handler.last_nonce = chal["nonce"]
        handler.nonce_count = int(got.get("nc", "1"), 16) - 1
        request = urllib.request.Request("http://example.com" + uri, method=method)
        theirs = urllib.request.parse_keqv_list(urllib.request.parse_http_list(
            handler.get_authorization(request, chal).split(" ", 1)[1]))
        if theirs["response"] != got["response"]:
            print("urllib differs:", answer); failures += 1
sys.exit(1 if failures else 0)
)PY";

TEST(ZHTTPAuthenticationTest, PythonComputesTheSameResponses) {
  struct Case {
    const char* challenge;
    const char* user;
    const char* password;
    const char* method;
    const char* uri;
    int answers;
  };
  const std::vector<Case> cases = {
      {kRFCChallenge, "Mufasa", "Circle Of Life", "GET", "/dir/index.html", 1},
      {"Digest realm=\"r\", nonce=\"YWJjZA==\", qop=auth, algorithm=MD5", "user", "pass", "POST", "/a?b=c", 11},
      {"Digest realm=\"files\", nonce=\"xyz\", qop=\"auth\", algorithm=MD5-sess", "Jörg", "pässwörd", "GET", "/f", 2},
      {"Digest realm=\"old\", nonce=\"abc\"", "u", "", "PUT", "/x", 1},
  };
  char pattern[] = "/tmp/zhttpauth-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  {
    std::ofstream lines(folder / "cases.txt");
    for (const Case& c : cases) {
      ZSmartPtr<ZHTTPDigestAuthChallenge> challenge = challengeFrom(c.challenge);
      for (int i = 0; i < c.answers; ++i) {
        ZSmartPtr<ZString> value;
        ASSERT_EQ(challenge->authorizationHeader(zString(c.method).get(), zString(c.uri).get(),
                                                 credential(c.user, c.password).get(), &value),
                  0)
            << c.challenge;
        lines << c.user << '\t' << c.password << '\t' << c.method << '\t' << c.uri << '\t' << c.challenge << '\t'
              << text(value.get()) << '\n';
      }
    }
  }
  std::ofstream(folder / "check.py") << kPythonCheck;
  const std::string command = "python3 " + (folder / "check.py").string() + " " + (folder / "cases.txt").string();
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::filesystem::remove_all(folder);
}

TEST(ZHTTPAuthenticationTest, BasicValues) {
  struct Case {
    const char* user;
    const char* password;
    int32_t result;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"Aladdin", "open sesame", 0, "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
      {"test", "123\xC2\xA3", 0, "Basic dGVzdDoxMjPCow=="},  // UTF-8, as RFC 7617's example
      {"user", "", 0, "Basic dXNlcjo="},
      {"", "", 0, "Basic Og=="},
      {nullptr, "p", -1, nullptr},
      {"u", nullptr, -1, nullptr},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZString> value;
    EXPECT_EQ(ZHTTPBasicAuthChallenge::authorizationHeader(credential(c.user, c.password).get(), &value), c.result);
    EXPECT_EQ(text(value.get()), c.expected ? c.expected : "<null>");
  }
}

TEST(ZHTTPAuthenticationTest, ProtectionSpacesAreKeys) {
  auto make = [](const char* host, int32_t port, const char* protocol, const char* realm, const char* method) {
    return ZHTTPProtectionSpace::create(zString(host).get(), port, zString(protocol).get(), zString(realm).get(),
                                        zString(method).get());
  };
  ZSmartPtr<ZHTTPProtectionSpace> base = make("h", 80, "http", "/r", "httpdigest");
  ZSmartPtr<ZHTTPProtectionSpace> same = make("h", 80, "http", "/r", "httpdigest");
  EXPECT_TRUE(base->isEqual(same.get()));
  EXPECT_EQ(base->hash(), same->hash());
  const std::vector<ZSmartPtr<ZHTTPProtectionSpace>> different = {
      make("g", 80, "http", "/r", "httpdigest"), make("h", 81, "http", "/r", "httpdigest"),
      make("h", 80, "https", "/r", "httpdigest"), make("h", 80, "http", "/s", "httpdigest"),
      make("h", 80, "http", "/r", "httpbasic")};
  for (const auto& other : different) EXPECT_FALSE(base->isEqual(other.get())) << text(other->description().get());
  EXPECT_FALSE(base->isEqual(zString("h").get()));

  ZSmartPtr<ZMutableDictionary> store = ZMutableDictionary::create();
  store->setObjectForKey(zString("found").get(), base.get());
  EXPECT_EQ(text(zCastBorrowed<ZString>(store->objectForKey(same.get()).get())), "found");

  EXPECT_EQ(text(base->description().get()),
            "<ZHTTPProtectionSpace host: h port: 80 proto: http realm: /r auth: httpdigest>");
}

TEST(ZHTTPAuthenticationTest, DescriptionsNeverShowCredentials) {
  ZSmartPtr<ZHTTPCredential> secret = credential("alice", "hunter2");
  EXPECT_EQ(text(secret->description().get()), "<ZHTTPCredential>");
  EXPECT_EQ(text(secret->user().get()), "alice");
  EXPECT_EQ(text(secret->password().get()), "hunter2");
}

TEST(ZHTTPAuthenticationTest, ChallengesCastByName) {
  ZSmartPtr<ZHTTPDigestAuthChallenge> digest = challengeFrom(kRFCChallenge);
  EXPECT_NE(zCastBorrowed<ZHTTPAuthChallenge>(digest.get()), nullptr);
  EXPECT_TRUE(digest->protectionSpace()->isEqual(space().get()));
  ZSmartPtr<ZHTTPBasicAuthChallenge> basic = ZHTTPBasicAuthChallenge::create(space().get());
  EXPECT_NE(zCastBorrowed<ZHTTPAuthChallenge>(basic.get()), nullptr);
  EXPECT_EQ(zCastBorrowed<ZHTTPDigestAuthChallenge>(basic.get()), nullptr);
}

}  // namespace
