// The storage API message without a network: the request it builds, byte for
// byte, and how it reads a reply.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/ZPropertyListWriter.h"
#include "http/ZHTTPRequest.h"
#include "http/ZHTTPResponse.h"
#include "tests/cloudapi/MessageTestSupport.h"

using namespace cloudapi_test;

namespace {

struct RequestCase {
  const char* name;
  const char* url;
  int32_t style;
  const char* token;
  std::optional<std::string> upload;
  // The request as serialised, without the Content-Length line.
  std::string expected;
};

std::string withoutContentLength(std::string request) {
  const size_t start = request.find("\r\nContent-Length: ");
  if (start == std::string::npos) return request;
  return request.erase(start, request.find("\r\n", start + 2) - start);
}

const char kArguments[] = "{\"path\":\"/b\\u00e4r/x\",\"mode\":{\".tag\":\"overwrite\"},\"mute\":true}";
// ZJSON's writer escapes everything above 127 and writes no white space; the
// dictionary's keys come out sorted.
const char kArgumentText[] = "{\"mode\":{\".tag\":\"overwrite\"},\"mute\":true,\"path\":\"/b\\u00E4r/x\"}";

class RequestBytes : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestBytes, AreExact) {
  const RequestCase& c = GetParam();
  ZSmartPtr<ZHTTPJSONMessage> message = cloudapi_test::message(c.url, kArguments, c.style, c.token);
  if (c.upload) message->setUploadData(ZData::createWithBytes(c.upload->data(), c.upload->size()).get());
  const ZSmartPtr<ZHTTPRequest> request = message->createRequest();
  ASSERT_TRUE(request);
  const std::string wire = bytes(request->serialize(false).get());
  EXPECT_EQ(withoutContentLength(wire), c.expected);
  const ZSmartPtr<ZData> body = request->body();
  if (body) {
    EXPECT_NE(wire.find("\r\nContent-Length: " + std::to_string(body->length()) + "\r\n"), std::string::npos);
  }
}

const std::string kCloudHead = "POST /api/storage/upload HTTP/1.1\r\nHost: cloud.example.com:443\r\n";
const std::string kDropboxHead = "POST /2/files/upload HTTP/1.1\r\nHost: content.dropboxapi.com:443\r\n";
const std::string kCloudArgs = std::string("Arg-Type: application/json\r\nCalyra-API-Arg: ") + kArgumentText + "\r\n";
const std::string kDropboxArgs = std::string("Dropbox-API-Arg: ") + kArgumentText + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    BothDialects, RequestBytes,
    ::testing::Values(
        RequestCase{"CloudCallWithToken", "https://cloud.example.com/api/storage/upload", 2, "T0k", std::nullopt,
                    kCloudHead + "Authorization: Bearer T0k\r\nContent-Type: application/json\r\n\r\n" + kArgumentText},
        RequestCase{"CloudCallWithoutToken", "https://cloud.example.com/api/storage/upload", 2, nullptr, std::nullopt,
                    kCloudHead + "Content-Type: application/json\r\n\r\n" + kArgumentText},
        RequestCase{"CloudUpload", "https://cloud.example.com/api/storage/upload", 0, nullptr, "file bytes",
                    kCloudHead + kCloudArgs + "Content-Type: application/octet-stream\r\n\r\nfile bytes"},
        RequestCase{"CloudUploadWithoutData", "https://cloud.example.com/api/storage/upload", 0, nullptr, std::nullopt,
                    kCloudHead + kCloudArgs + "\r\n"},
        RequestCase{"CloudDownload", "https://cloud.example.com/api/storage/upload", 1, "T0k", std::nullopt,
                    kCloudHead + "Authorization: Bearer T0k\r\n" + kCloudArgs + "\r\n"},
        RequestCase{"DropboxUpload", "https://content.dropboxapi.com/2/files/upload", 0, "T0k", "file bytes",
                    kDropboxHead + "Authorization: Bearer T0k\r\n" + kDropboxArgs +
                        "Content-Type: application/octet-stream\r\n\r\nfile bytes"},
        RequestCase{"DropboxDownloadWithoutToken", "https://content.dropboxapi.com/2/files/upload", 1, nullptr,
                    std::nullopt, kDropboxHead + kDropboxArgs + "\r\n"},
        RequestCase{
            "DropboxCall", "https://content.dropboxapi.com/2/files/upload", 2, "T0k", std::nullopt,
            kDropboxHead + "Authorization: Bearer T0k\r\nContent-Type: application/json\r\n\r\n" + kArgumentText}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

TEST(ZHTTPJSONMessage, DialectFollowsTheHostName) {
  struct Case {
    const char* url;
    bool cloud;
  } cases[] = {
      {"https://api.dropboxapi.com/2/files/list_folder", false},       {"http://dropbox.localhost:8080/x", false},
      {"https://cloud.example.com/dropbox/storage/list_folder", true},  // only the host counts
      {"https://api.DROPBOX.com/2/files/list_folder", true},            // case-sensitive test
      {"https://cloud.example.com/storage/list_folder", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message(c.url, "{}", 2)->isCloudService(), c.cloud) << c.url;
  }
}

TEST(ZHTTPJSONMessage, UnusableRequestsAreNotBuilt) {
  // A URL that does not parse, and arguments with no JSON text.
  EXPECT_FALSE(ZHTTPJSONMessage::create(zString("http://[::1").get(), json("{}").get(), nullptr, 2)->createRequest());
  EXPECT_FALSE(
      ZHTTPJSONMessage::create(zString("http://h/x").get(), ZMutableData::create().get(), nullptr, 2)->createRequest());
}

// A reply to read: the HTTP status, the header fields and the body.
struct ReplyCase {
  const char* name;
  bool cloud;
  int32_t style;
  int32_t httpStatus;
  std::vector<std::pair<std::string, std::string>> fields;
  std::string body;
  int32_t status;
  int32_t error;
  // "null", "data" (the body itself), "string:<text>" or the JSON text the
  // result must equal.
  std::string result;
};

ZSmartPtr<ZHTTPResponse> response(const ReplyCase& c) {
  ZSmartPtr<ZHTTPHeader> header = ZHTTPHeader::create();
  for (const auto& [name, value] : c.fields) header->addField(zString(name).get(), zString(value).get());
  return ZHTTPResponse::create(c.httpStatus, nullptr, nullptr, header.get());
}

std::string plist(const std::string& jsonText) {
  return bytes(ZPropertyListWriter::dataWithObject(json(jsonText).get()).get());
}

class ReplyReading : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyReading, GivesResultStatusAndError) {
  const ReplyCase& c = GetParam();
  const ZSmartPtr<ZData> body = ZData::createWithBytes(c.body.data(), c.body.size());
  const ZHTTPJSONMessage::Reply reply = ZHTTPJSONMessage::readReply(c.cloud, c.style, response(c).get(), body.get());
  EXPECT_EQ(reply.status, c.status);
  EXPECT_EQ(reply.error, c.error);
  if (c.result == "null") {
    EXPECT_FALSE(reply.result);
  } else if (c.result == "data") {
    const ZSmartPtr<ZData> data = zCast<ZData>(reply.result);
    ASSERT_TRUE(data);
    EXPECT_EQ(bytes(data.get()), c.body);
  } else if (c.result.rfind("string:", 0) == 0) {
    const ZSmartPtr<ZString> string = zCast<ZString>(reply.result);
    ASSERT_TRUE(string);
    EXPECT_EQ(std::string(string->utf8String()), c.result.substr(7));
  } else {
    ASSERT_TRUE(reply.result);
    EXPECT_TRUE(reply.result->isEqual(json(c.result).get())) << ZJSON::serialize(reply.result.get())->utf8String();
  }
}

using Fields = std::vector<std::pair<std::string, std::string>>;
const Fields kJSON = {{"Content-Type", "application/json"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyReading,
    ::testing::Values(
        ReplyCase{"CloudSuccess", true, 2, 200, kJSON, "{\"status\":0,\"cursor\":\"c\"}", 0, 0,
                  "{\"status\":0,\"cursor\":\"c\"}"},
        ReplyCase{"CloudOwnStatusWins", true, 2, 200, kJSON, "{\"status\":-40001}", -40001, 0, "{\"status\":-40001}"},
        ReplyCase{"Cloud500WithStatusZero", true, 2, 500, kJSON, "{\"status\":0}", 0, 0, "{\"status\":0}"},
        ReplyCase{"Cloud200WithoutStatus", true, 2, 200, kJSON, "{\"x\":1}", 0, 0, "{\"x\":1}"},
        // Without its own status a failing HTTP status is a failure.
        ReplyCase{"Cloud500WithoutStatus",
                  true,
                  2,
                  500,
                  {{"Content-Type", "text/html"}},
                  "<h1>oops</h1>",
                  -600,
                  0,
                  "string:<h1>oops</h1>"},
        ReplyCase{"Cloud401WithoutStatus", true, 2, 401, kJSON, "{}", -604, 0, "{}"},
        ReplyCase{"Cloud400WithoutStatus", true, 0, 400, kJSON, "[1]", -603, 0, "[1]"},
        ReplyCase{"Cloud502EmptyBody", true, 2, 502, {}, "", -600, 0, "data"},
        ReplyCase{"CloudStatusNotANumber", true, 2, 200, kJSON, "{\"status\":\"-5\"}", 0, 0, "{\"status\":\"-5\"}"},
        ReplyCase{"CloudMalformedJSON", true, 2, 200, kJSON, "{\"status\":", 0, -1, "null"},
        ReplyCase{"CloudMalformedJSONOn500", true, 2, 500, kJSON, "{oops", -600, -1, "null"},
        ReplyCase{"DropboxSuccess", false, 2, 200, kJSON, "{\"changes\":true}", 0, 0, "{\"changes\":true}"},
        ReplyCase{"Dropbox409ParsesBody", false, 2, 409, kJSON, "{\"error_summary\":\"path/not_found/\",\"status\":7}",
                  -600, 0, "{\"error_summary\":\"path/not_found/\",\"status\":7}"},
        ReplyCase{"Dropbox401", false, 2, 401, kJSON, "{}", -604, 0, "{}"},
        ReplyCase{"Dropbox400",
                  false,
                  2,
                  400,
                  {{"Content-Type", "text/plain; charset=utf-8"}},
                  "bad call",
                  -603,
                  0,
                  "string:bad call"},
        ReplyCase{"Dropbox201", false, 0, 201, kJSON, "{}", -600, 0, "{}"},
        // Media types are compared without parameters and letter case, and
        // the field name is matched like any received field.
        ReplyCase{"JSONWithCharset",
                  true,
                  2,
                  200,
                  {{"Content-Type", "application/json; charset=utf-8"}},
                  "{\"status\":-3}",
                  -3,
                  0,
                  "{\"status\":-3}"},
        ReplyCase{"JSONInCapitals",
                  false,
                  2,
                  200,
                  {{"Content-Type", " Application/JSON ;charset=UTF-8"}},
                  "[true]",
                  0,
                  0,
                  "[true]"},
        ReplyCase{"LowerCaseFieldName",
                  true,
                  2,
                  200,
                  {{"content-type", "application/json"}},
                  "{\"status\":-9}",
                  -9,
                  0,
                  "{\"status\":-9}"},
        ReplyCase{
            "OtherJSONLikeTypeIsText", true, 2, 200, {{"Content-Type", "application/jsonx"}}, "{}", 0, 0, "string:{}"},
        ReplyCase{"TextBody", true, 0, 200, {{"Content-Type", "text/plain"}}, "fine", 0, 0, "string:fine"},
        ReplyCase{"NoContentTypeGivesData", true, 2, 200, {}, "raw\x01", 0, 0, "data"},
        ReplyCase{"Plist",
                  true,
                  2,
                  200,
                  {{"Content-Type", "application/x-plist"}},
                  plist("{\"status\":-30000}"),
                  -30000,
                  0,
                  "{\"status\":-30000}"},
        ReplyCase{"PlistOtherName",
                  false,
                  2,
                  200,
                  {{"Content-Type", "application/plist"}},
                  plist("{\"a\":[1,2]}"),
                  0,
                  0,
                  "{\"a\":[1,2]}"},
        // A property list that does not read is a malformed reply.
        ReplyCase{"MalformedPlist",
                  true,
                  2,
                  200,
                  {{"Content-Type", "application/x-plist"}},
                  "bplist00 broken",
                  0,
                  -1,
                  "null"},
        // Downloads: the result comes from the dialect's result field, in any
        // letter case; the body is content.
        ReplyCase{"CloudDownload",
                  true,
                  1,
                  200,
                  {{"Content-Type", "application/octet-stream"},
                   {"Calyra-API-Result", "{\"path_display\":\"/a\",\"status\":0}"}},
                  "{\"not\":\"read\"}",
                  0,
                  0,
                  "{\"path_display\":\"/a\",\"status\":0}"},
        ReplyCase{"CloudDownloadRefused",
                  true,
                  1,
                  200,
                  {{"calyra-api-result", "{\"status\":-40001}"}},
                  "",
                  -40001,
                  0,
                  "{\"status\":-40001}"},
        ReplyCase{"CloudDownloadWithoutResult", true, 1, 200, kJSON, "{\"status\":-5}", 0, 0, "null"},
        ReplyCase{"DropboxDownload",
                  false,
                  1,
                  200,
                  {{"dropbox-api-result", "{\"path_display\":\"/b\"}"}},
                  "bytes",
                  0,
                  0,
                  "{\"path_display\":\"/b\"}"},
        ReplyCase{
            "DropboxDownloadIgnoresCloudField", false, 1, 200, {{"calyra-api-result", "{}"}}, "bytes", 0, 0, "null"},
        ReplyCase{"DropboxDownload409", false, 1, 409, kJSON, "{\"error_summary\":\"path/not_found/\"}", -600, 0,
                  "null"},
        ReplyCase{"MalformedResultField", false, 1, 200, {{"dropbox-api-result", "{\"path"}}, "x", 0, -1, "null"}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

TEST(ZHTTPJSONMessage, ReplyWithoutResponseFails) {
  const ZHTTPJSONMessage::Reply cloud = ZHTTPJSONMessage::readReply(true, 2, nullptr, nullptr);
  EXPECT_EQ(cloud.status, ZHTTPJSONMessage::kStatusRequestFailed);
  const ZHTTPJSONMessage::Reply dropbox = ZHTTPJSONMessage::readReply(false, 1, nullptr, nullptr);
  EXPECT_EQ(dropbox.status, ZHTTPJSONMessage::kStatusRequestFailed);
  EXPECT_FALSE(dropbox.result);
}

}  // namespace
