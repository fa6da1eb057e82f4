#include "app/settings/CYErrorMessages.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

namespace {

std::string textOf(const ZString* string) { return string ? string->utf8String() : std::string("(null)"); }

std::string translated(const char* english) { return textOf(ZString::localized(english).get()); }

std::string messageFor(int32_t code, const char* detail = nullptr) {
  ZSmartPtr<ZString> detailText = detail ? ZString::createWithUTF8String(detail) : nullptr;
  return textOf(localizedErrorMessageForCode(code, detailText.get()).get());
}

std::string fallbackFor(int32_t code) { return translated("Unknown error") + " " + std::to_string(code); }

// What a row shows when no detail comes with the code.
std::string plainTextOf(const CYErrorMessageRow& row) {
  if (!row.text) return "(null)";
  std::string text = translated(row.text);
  if (row.address) text += std::string(" ") + row.address;
  return text;
}

constexpr char kDetail[] =
    "The server says: account \xE2\x80\x9C"
    "bob\xE2\x80\x9D is not allowed";

TEST(CYErrorMessagesTest, EveryCodeGivesItsTextWithoutDetail) {
  for (const CYErrorMessageRow& row : cyErrorMessageRows()) {
    EXPECT_EQ(messageFor(row.code), plainTextOf(row)) << row.code;
  }
}

TEST(CYErrorMessagesTest, EveryCodeUsesADetailAsItsRowSays) {
  for (const CYErrorMessageRow& row : cyErrorMessageRows()) {
    std::string expected;
    switch (row.detail) {
      case CYErrorDetail::kIgnored: expected = plainTextOf(row); break;
      case CYErrorDetail::kReplacesText: expected = kDetail; break;
      case CYErrorDetail::kAfterPrefix: expected = translated(row.detailPrefix) + kDetail; break;
    }
    EXPECT_EQ(messageFor(row.code, kDetail), expected) << row.code;
  }
}

// Only a missing detail selects a row's own text; an empty one is a detail.
TEST(CYErrorMessagesTest, AnEmptyDetailIsStillADetail) {
  for (const CYErrorMessageRow& row : cyErrorMessageRows()) {
    std::string expected;
    switch (row.detail) {
      case CYErrorDetail::kIgnored: expected = plainTextOf(row); break;
      case CYErrorDetail::kReplacesText: expected = ""; break;
      case CYErrorDetail::kAfterPrefix: expected = translated(row.detailPrefix); break;
    }
    EXPECT_EQ(messageFor(row.code, ""), expected) << row.code;
  }
}

// Codes are matched exactly: a code next to one with a text has none of its
// own unless the table lists it.
TEST(CYErrorMessagesTest, CodesWithoutARowGiveUnknownErrorAndTheNumber) {
  std::set<int32_t> listed;
  for (const CYErrorMessageRow& row : cyErrorMessageRows()) listed.insert(row.code);
  for (int32_t code : listed) {
    for (int32_t neighbour : {code - 1, code + 1}) {
      if (listed.contains(neighbour)) continue;
      EXPECT_EQ(messageFor(neighbour), fallbackFor(neighbour)) << neighbour;
      EXPECT_EQ(messageFor(neighbour, kDetail), fallbackFor(neighbour)) << neighbour;
    }
  }
  for (int32_t code : {0, -3, -131, 1, 42, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(messageFor(code), fallbackFor(code)) << code;
  }
  EXPECT_EQ(messageFor(-131), "Unknown error -131");
  EXPECT_EQ(messageFor(0), "Unknown error 0");
  EXPECT_EQ(messageFor(INT32_MIN), "Unknown error -2147483648");
}

TEST(CYErrorMessagesTest, TableHoldsEachCodeOnce) {
  std::set<int32_t> codes;
  for (const CYErrorMessageRow& row : cyErrorMessageRows()) {
    EXPECT_LT(row.code, 0);
    EXPECT_TRUE(codes.insert(row.code).second) << row.code << " is listed twice";
    if (row.detail == CYErrorDetail::kAfterPrefix) {
      EXPECT_NE(row.detailPrefix, nullptr) << row.code;
    }
    if (row.detail != CYErrorDetail::kReplacesText) {
      EXPECT_NE(row.text, nullptr) << row.code;
    }
  }
  EXPECT_EQ(codes.size(), 127u);
}

TEST(CYErrorMessagesTest, DetailFormsOfTheFailureReasons) {
  EXPECT_EQ(messageFor(-1), "Unknown error");
  EXPECT_EQ(messageFor(-1, "Boom"), "Boom");
  EXPECT_EQ(messageFor(-2050), "Authentication failed");
  EXPECT_EQ(messageFor(-2050, ""), "");
  EXPECT_EQ(messageFor(-3034, "Access denied"), "RD Gateway Error: Access denied");
  EXPECT_EQ(messageFor(-3034), "RD Gateway RPC Error.");
  EXPECT_EQ(messageFor(-104, "whatever"), "Connection refused");
  EXPECT_EQ(messageFor(-2003, "Too many security failures"), "Too many security failures");
  EXPECT_FALSE(localizedErrorMessageForCode(-2003, nullptr));
}

TEST(CYErrorMessagesTest, TextsWithAnAddressOrALineBreak) {
  const std::string capture = messageFor(-10133);
  EXPECT_TRUE(capture.starts_with("Display capture failed to start on the remote Mac.")) << capture;
  EXPECT_NE(capture.find("permission.\nSee https://"), std::string::npos) << capture;
  EXPECT_TRUE(capture.ends_with("/help/catalina-permissions/")) << capture;
  EXPECT_EQ(messageFor(-10133, "ignored"), capture);

  const std::string update = messageFor(-3201);
  EXPECT_TRUE(
      update.starts_with("You need to update Microsoft Remote Desktop Control to the latest version. "
                         "Please go to https://"))
      << update;
  EXPECT_TRUE(update.ends_with(" for details.")) << update;

  EXPECT_EQ(messageFor(-10142),
            "There are currently no logon servers available to check user authentication.\n"
            "If computer is in domain, check domain controller availability.");
}

TEST(CYErrorMessagesTest, CodesThatShareOneText) {
  EXPECT_EQ(messageFor(-108), messageFor(-109));
  EXPECT_EQ(messageFor(-130), messageFor(-1002));
  EXPECT_EQ(messageFor(-3012), messageFor(-3210));
  EXPECT_NE(messageFor(-103), messageFor(-108));
}

// A changed host key must tell the user what it may mean, not only that SSH
// failed.
TEST(CYErrorMessagesTest, HostKeyResultsHaveTextsOfTheirOwn) {
  EXPECT_NE(messageFor(-2116), messageFor(-2105));
  EXPECT_NE(messageFor(-2117).find("changed"), std::string::npos);
  EXPECT_NE(messageFor(-2117).find("intercepting"), std::string::npos);
}

TEST(CYErrorMessagesTest, ARecordNoConnectionClassTakesHasATextOfItsOwn) {
  EXPECT_EQ(messageFor(-1505), translated("Unknown connection type"));
}

}  // namespace
