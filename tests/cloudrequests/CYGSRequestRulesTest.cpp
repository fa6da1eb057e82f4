#include <gtest/gtest.h>

#include <string>

#include "app/serverlist/CYGSRequestRules.h"
#include "app/serverlist/MCYGSSession.h"
#include "foundation/ZStringUTF8.h"
#include "foundation/ZURL.h"

namespace {

ZSmartPtr<ZURL> url(const char* text) { return ZURL::createWithString(zString(text).get()); }

struct JoinCase {
  const char* base;
  const char* name;
  const char* expected;
};

class RequestURLTest : public testing::TestWithParam<JoinCase> {};

TEST_P(RequestURLTest, JoinsTheNameOntoTheBasePathAsItIs) {
  const JoinCase& join = GetParam();
  ZSmartPtr<ZURL> joined = cy_gs_requests::requestURL(url(join.base).get(), zString(join.name).get());
  ASSERT_TRUE(joined);
  EXPECT_EQ(zUTF8(joined->absoluteString().get()), join.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RequestURLTest,
    testing::Values(
        JoinCase{"https://cloud.example", "register", "https://cloud.example/register"},
        JoinCase{"https://cloud.example/api/", "register", "https://cloud.example/api/register"},
        JoinCase{"https://cloud.example/api", "register", "https://cloud.example/apiregister"},
        JoinCase{"https://cloud.example", "/updatemachine", "https://cloud.example//updatemachine"},
        JoinCase{"https://cloud.example/api/", "/updateusergroup", "https://cloud.example/api//updateusergroup"},
        // The port stays; query, fragment and user information of
        // the base never reach a request.
        JoinCase{"https://alice:pw@127.0.0.1:8443/api/?x=1#f", "logout", "https://127.0.0.1:8443/api/logout"},
        JoinCase{"http://localhost:9000/", "register", "http://localhost:9000/register"}));

TEST(RequestURLTest, NeedsABaseAndAName) {
  EXPECT_FALSE(cy_gs_requests::requestURL(nullptr, zString("register").get()));
  EXPECT_FALSE(cy_gs_requests::requestURL(url("https://cloud.example/").get(), nullptr));
}

struct BaseCase {
  const char* url;
  bool allowed;
};

class AllowedBaseURLTest : public testing::TestWithParam<BaseCase> {};

TEST_P(AllowedBaseURLTest, TakesHTTPOnlyOnLoopback) {
  EXPECT_EQ(cy_gs_requests::isAllowedBaseURL(url(GetParam().url).get()), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, AllowedBaseURLTest,
    testing::Values(BaseCase{"https://cloud.example/api/", true}, BaseCase{"HTTPS://cloud.example/api/", true},
                    BaseCase{"http://cloud.example/api/", false}, BaseCase{"http://10.0.0.1/api/", false},
                    BaseCase{"http://127.0.0.1:8080/api/", true}, BaseCase{"http://127.8.9.10/", true},
                    BaseCase{"http://localhost/", true}, BaseCase{"http://LocalHost:81/", true},
                    BaseCase{"http://[::1]:8080/", true}, BaseCase{"http://[::2]/", false},
                    BaseCase{"http://localhost.example/", false}, BaseCase{"http://127.0.0.1.example/", false},
                    BaseCase{"ftp://cloud.example/", false}, BaseCase{"ws://127.0.0.1/", false}));

TEST(AllowedBaseURLTest, RefusesNoURL) { EXPECT_FALSE(cy_gs_requests::isAllowedBaseURL(nullptr)); }

struct OriginCase {
  const char* first;
  const char* second;
  bool same;
};

class SameOriginTest : public testing::TestWithParam<OriginCase> {};

TEST_P(SameOriginTest, ComparesSchemeHostAndPort) {
  EXPECT_EQ(cy_gs_requests::isSameOrigin(url(GetParam().first).get(), url(GetParam().second).get()), GetParam().same)
      << GetParam().first << " " << GetParam().second;
}

INSTANTIATE_TEST_SUITE_P(Origins, SameOriginTest,
                         testing::Values(OriginCase{"https://a.example/api/x", "https://a.example/other?q", true},
                                         OriginCase{"https://a.example/x", "HTTPS://A.EXAMPLE:443/y", true},
                                         OriginCase{"https://a.example/x", "https://b.example/x", false},
                                         OriginCase{"https://a.example/x", "http://a.example/x", false},
                                         OriginCase{"https://127.0.0.1:8443/x", "https://127.0.0.1:8444/x", false},
                                         OriginCase{"https://a.example/x", "https://a.example.evil/x", false}));

struct KindCase {
  int32_t result;
  int32_t kind;
};

class FailureKindTest : public testing::TestWithParam<KindCase> {};

TEST_P(FailureKindTest, SortsResultsForTheSession) {
  EXPECT_EQ(cy_gs_requests::failureKindForResult(GetParam().result), GetParam().kind) << GetParam().result;
}

// A certificate for another host, by its common name or its alternative
// names, and an expired one are certificate problems.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FailureKindTest,
    testing::Values(KindCase{-12000, MCYGSSession::kFailureTLS}, KindCase{-12001, MCYGSSession::kFailureTLS},
                    KindCase{-12002, MCYGSSession::kFailureTLS}, KindCase{-12003, MCYGSSession::kFailureTLS},
                    KindCase{-12004, MCYGSSession::kFailureTLS}, KindCase{-12005, MCYGSSession::kFailureTLS},
                    KindCase{-700, MCYGSSession::kFailureProxy}, KindCase{-701, MCYGSSession::kFailureProxy},
                    KindCase{-702, MCYGSSession::kFailureProxy}, KindCase{-601, MCYGSSession::kFailureServer},
                    KindCase{-2, MCYGSSession::kFailureNetwork}, KindCase{-104, MCYGSSession::kFailureNetwork},
                    KindCase{-12006, MCYGSSession::kFailureNetwork}, KindCase{-10051, MCYGSSession::kFailureNetwork}));

}  // namespace
