// The token service's reply, case by case: only a JSON object whose
// "status" is the number 0 renews the tokens.

#include <gtest/gtest.h>

#include <string>

#include "app/serverlist/CYGSTokenReply.h"
#include "foundation/ZData.h"
#include "foundation/ZStringUTF8.h"

namespace {

using cy_gs_requests::TokenReplyKind;

struct ReplyCase {
  const char* label;
  std::string body;
  TokenReplyKind kind;
  const char* access;
  const char* refresh;
};

class TokenReplies : public testing::TestWithParam<ReplyCase> {};

TEST_P(TokenReplies, AreReadAsTheServiceMeantThem) {
  const ReplyCase& row = GetParam();
  const cy_gs_requests::TokenReply reply =
      cy_gs_requests::readTokenReply(ZData::createWithBytes(row.body.data(), row.body.size()).get());
  EXPECT_EQ(reply.kind, row.kind);
  EXPECT_EQ(reply.accessToken ? zUTF8(reply.accessToken.get()) : "(null)", row.access);
  EXPECT_EQ(reply.refreshToken ? zUTF8(reply.refreshToken.get()) : "(null)", row.refresh);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, TokenReplies,
    testing::Values(
        ReplyCase{"renewed", R"({"status":0,"access_token":"a2","refresh_token":"r2"})", TokenReplyKind::kRenewed, "a2",
                  "r2"},
        ReplyCase{"noRefreshToken", R"({"status":0,"access_token":"a2"})", TokenReplyKind::kRenewed, "a2", "(null)"},
        ReplyCase{"tokenNotAString", R"({"status":0,"access_token":7,"refresh_token":["r"]})", TokenReplyKind::kRenewed,
                  "(null)", "(null)"},
        ReplyCase{"refused", R"({"status":-1})", TokenReplyKind::kRefused, "(null)", "(null)"},
        ReplyCase{"statusMissing", R"({"access_token":"a2"})", TokenReplyKind::kRefused, "(null)", "(null)"},
        ReplyCase{"statusAsText", R"({"status":"0","access_token":"a2"})", TokenReplyKind::kRefused, "(null)",
                  "(null)"},
        ReplyCase{"statusTrue", R"({"status":true,"access_token":"a2"})", TokenReplyKind::kRefused, "(null)", "(null)"},
        ReplyCase{"statusFraction", R"({"status":0.5,"access_token":"a2"})", TokenReplyKind::kRefused, "(null)",
                  "(null)"},
        ReplyCase{"empty", "", TokenReplyKind::kUnreadable, "(null)", "(null)"},
        ReplyCase{"notJSON", "access_token=a2", TokenReplyKind::kUnreadable, "(null)", "(null)"},
        ReplyCase{"rootArray", R"([{"status":0,"access_token":"a2"}])", TokenReplyKind::kUnreadable, "(null)",
                  "(null)"},
        ReplyCase{"notUTF8", "{\"status\":0,\"access_token\":\"\xff\"}", TokenReplyKind::kUnreadable, "(null)",
                  "(null)"},
        ReplyCase{"truncated", R"({"status":0,"access_token":"a2")", TokenReplyKind::kUnreadable, "(null)", "(null)"}),
    [](const testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.label); });

}  // namespace
