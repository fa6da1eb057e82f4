// The storage API message over a real connection to scripted loopback
// servers: what goes on the wire, how replies and failures complete, and
// cancellation.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/cloudapi/MessageTestSupport.h"

using namespace cloudapi_test;
using http_test::ScriptedServer;

namespace {

std::string reply(int status, const std::string& fields, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\n" + fields + "Content-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + body;
}

const std::string kJSONReply = reply(200, "Content-Type: application/json\r\n", "{\"status\":0}");

// The head's lines after the request line, without the fields curl adds on
// its own (Host, Accept, Accept-Encoding, Content-Length).
std::vector<std::string> messageFields(const std::string& head) {
  std::vector<std::string> lines;
  size_t start = head.find("\r\n") + 2;
  for (size_t end; (end = head.find("\r\n", start)) != std::string::npos && end > start; start = end + 2) {
    const std::string line = head.substr(start, end - start);
    if (line.rfind("Host: ", 0) == 0 || line.rfind("Accept: ", 0) == 0 || line.rfind("Accept-Encoding: ", 0) == 0 ||
        line.rfind("Content-Length: ", 0) == 0)
      continue;
    lines.push_back(line);
  }
  return lines;
}

// The URL of the scripted server under a host name that names Dropbox; curl
// resolves every name under "localhost" to loopback.
std::string dropboxURL(const ScriptedServer& server, const std::string& path) {
  std::string url = server.url(path);
  return url.replace(url.find("127.0.0.1"), 9, "dropbox.localhost");
}

struct WireCase {
  const char* name;
  bool dropbox;
  int32_t style;
  const char* token;
  const char* upload;
  std::vector<std::string> fields;
  std::string body;
};

const char kArgs[] = "{\"path\":\"/n\"}";

class WireRequest : public ::testing::TestWithParam<WireCase> {};

TEST_P(WireRequest, CarriesExactlyTheDialectsFields) {
  const WireCase& c = GetParam();
  ScriptedServer server({kJSONReply});
  const std::string url = c.dropbox ? dropboxURL(server, "/2/files/m") : server.url("/base/storage/m");
  ZSmartPtr<ZHTTPJSONMessage> call = message(url, kArgs, c.style, c.token);
  if (c.upload) call->setUploadData(ZData::createWithBytes(c.upload, strlen(c.upload)).get());
  run(call.get());
  ASSERT_EQ(server.requests().size(), 1u);
  const std::string head = server.requests()[0];
  EXPECT_EQ(head.substr(0, head.find("\r\n")),
            c.dropbox ? "POST /2/files/m HTTP/1.1" : "POST /base/storage/m HTTP/1.1");
  EXPECT_EQ(messageFields(head), c.fields) << head;
  EXPECT_EQ(server.bodies()[0], c.body);
}

INSTANTIATE_TEST_SUITE_P(
    BothDialects, WireRequest,
    ::testing::Values(
        WireCase{"CloudCall", false, 2, nullptr, nullptr, {"Content-Type: application/json"}, kArgs},
        WireCase{"CloudCallWithToken",
                 false,
                 2,
                 "tok",
                 nullptr,
                 {"Authorization: Bearer tok", "Content-Type: application/json"},
                 kArgs},
        WireCase{"CloudUpload",
                 false,
                 0,
                 nullptr,
                 "DATA",
                 {"Arg-Type: application/json", std::string("Calyra-API-Arg: ") + kArgs,
                  "Content-Type: application/octet-stream"},
                 "DATA"},
        WireCase{"CloudDownload",
                 false,
                 1,
                 nullptr,
                 nullptr,
                 {"Arg-Type: application/json", std::string("Calyra-API-Arg: ") + kArgs},
                 ""},
        WireCase{"DropboxCall",
                 true,
                 2,
                 "tok",
                 nullptr,
                 {"Authorization: Bearer tok", "Content-Type: application/json"},
                 kArgs},
        WireCase{"DropboxCallWithoutToken", true, 2, nullptr, nullptr, {"Content-Type: application/json"}, kArgs},
        WireCase{"DropboxUpload",
                 true,
                 0,
                 "tok",
                 "DATA",
                 {"Authorization: Bearer tok", std::string("Dropbox-API-Arg: ") + kArgs,
                  "Content-Type: application/octet-stream"},
                 "DATA"},
        WireCase{"DropboxDownload",
                 true,
                 1,
                 "tok",
                 nullptr,
                 {"Authorization: Bearer tok", std::string("Dropbox-API-Arg: ") + kArgs},
                 ""}),
    [](const ::testing::TestParamInfo<WireCase>& info) { return std::string(info.param.name); });

TEST(ZHTTPJSONMessageWire, Cloud500WithStatusZeroSucceeds) {
  ScriptedServer server({reply(500, "Content-Type: application/json\r\n", "{\"status\":0,\"cursor\":\"c1\"}")});
  auto done = run(message(server.url("/storage/list_folder"), "{}", 2).get());
  EXPECT_EQ(done->status, 0);
  EXPECT_EQ(done->error, 0);
  EXPECT_EQ(done->string("cursor"), "c1");
}

TEST(ZHTTPJSONMessageWire, Cloud500WithoutStatusFails) {
  ScriptedServer server({reply(500, "Content-Type: text/html; charset=utf-8\r\n", "<p>down</p>")});
  auto done = run(message(server.url("/storage/upload"), "{}", 0).get());
  EXPECT_EQ(done->status, ZHTTPJSONMessage::kStatusRequestFailed);
  EXPECT_EQ(done->error, 0);
}

TEST(ZHTTPJSONMessageWire, Dropbox409FailsWithTheBodyParsed) {
  ScriptedServer server(
      {reply(409, "Content-Type: application/json\r\n", "{\"error_summary\":\"path/not_found/..\"}")});
  auto done = run(message(dropboxURL(server, "/2/files/delete"), "{\"path\":\"/x\"}", 2, "tok").get());
  EXPECT_EQ(done->status, ZHTTPJSONMessage::kStatusRequestFailed);
  EXPECT_EQ(done->error, 0);
  EXPECT_EQ(done->string("error_summary"), "path/not_found/..");
}

TEST(ZHTTPJSONMessageWire, DownloadWithoutResultFieldHasNoResult) {
  ScriptedServer server({reply(200, "Content-Type: application/octet-stream\r\n", "the content")});
  ZSmartPtr<ZHTTPJSONMessage> download = message(server.url("/storage/download"), "{\"path\":\"/a\"}", 1);
  download->setUserTag(7);
  auto done = run(download.get());
  EXPECT_FALSE(done->result);
  EXPECT_EQ(done->status, 0);
  EXPECT_EQ(done->error, 0);
  EXPECT_EQ(done->userTag, 7);
  EXPECT_EQ(bytes(download->responseData().get()), "the content");
}

TEST(ZHTTPJSONMessageWire, DownloadReadsTheResultField) {
  ScriptedServer server({reply(200, "Dropbox-API-Result: {\"path_display\":\"/A b\"}\r\n", "content")});
  ZSmartPtr<ZHTTPJSONMessage> download = message(dropboxURL(server, "/2/files/download"), "{}", 1, "t");
  auto done = run(download.get());
  EXPECT_EQ(done->string("path_display"), "/A b");
  EXPECT_EQ(done->status, 0);
  EXPECT_EQ(bytes(download->responseData().get()), "content");
}

TEST(ZHTTPJSONMessageWire, MalformedJSONGivesErrorMinusOne) {
  ScriptedServer server({reply(200, "Content-Type: application/json; charset=utf-8\r\n", "{\"status\": 0,")});
  auto done = run(message(server.url("/storage/list_folder"), "{}", 2).get());
  EXPECT_FALSE(done->result);
  EXPECT_EQ(done->error, -1);
  EXPECT_EQ(done->status, 0);
}

TEST(ZHTTPJSONMessageWire, NoServerFailsWithTheConnectionsError) {
  int64_t port = 0;
  const int listener = http_test::listenOnLoopbackPort(&port);
  close(listener);  // nothing listens there any more
  auto done = run(message("http://127.0.0.1:" + std::to_string(port) + "/storage/x", "{}", 2).get());
  EXPECT_FALSE(done->result);
  EXPECT_EQ(done->status, ZHTTPJSONMessage::kStatusRequestFailed);
  EXPECT_LT(done->error, 0);
}

TEST(ZHTTPJSONMessageWire, ErrorAfterTheHeadUsesItsStatus) {
  // The body is cut short: the exchange fails after a 401 head arrived.
  ScriptedServer server({"HTTP/1.1 401 X\r\nContent-Type: application/json\r\nContent-Length: 100\r\n\r\n{\"st"});
  auto done = run(message(dropboxURL(server, "/2/files/list_folder"), "{}", 2, "t").get());
  EXPECT_FALSE(done->result);
  EXPECT_EQ(done->status, ZHTTPJSONMessage::kStatusAuthenticationFailed);
  EXPECT_LT(done->error, 0);
}

TEST(ZHTTPJSONMessageWire, UnusableRequestCompletesFromTheMainLoop) {
  ZSmartPtr<ZHTTPJSONMessage> call =
      ZHTTPJSONMessage::create(zString("http://[::1").get(), json("{}").get(), nullptr, 2);
  std::shared_ptr<Completion> completion = Completion::listenTo(call.get());
  call->start();
  EXPECT_EQ(completion->count, 0) << "completed inside start";
  ASSERT_TRUE(runMainLoopUntil([&] { return completion->count > 0; }));
  EXPECT_EQ(completion->status, ZHTTPJSONMessage::kStatusRequestFailed);
  EXPECT_LT(completion->error, 0);
}

TEST(ZHTTPJSONMessageWire, ReleasedUnusableRequestNeverCompletes) {
  ZSmartPtr<ZHTTPJSONMessage> call =
      ZHTTPJSONMessage::create(zString("http://[::1").get(), json("{}").get(), nullptr, 2);
  std::shared_ptr<Completion> completion = Completion::listenTo(call.get());
  call->start();
  call.reset();
  ZMainLoop::main()->runFor(0.3);
  EXPECT_EQ(completion->count, 0);
}

TEST(ZHTTPJSONMessageWire, TimeoutReachesTheConnection) {
  // A listener that never accepts: the kernel completes the handshake, and
  // nothing is ever answered.
  int64_t port = 0;
  const int listener = http_test::listenOnLoopbackPort(&port);
  ZSmartPtr<ZHTTPJSONMessage> call = message("http://127.0.0.1:" + std::to_string(port) + "/storage/x", "{}", 2);
  call->setTimeout(1);
  auto done = run(call.get());
  EXPECT_EQ(done->status, ZHTTPJSONMessage::kStatusRequestFailed);
  EXPECT_LT(done->error, 0);
  close(listener);
}

// Waits, without running the main loop, until the scripted server has read
// the request, and a moment more so that the reply's events are likely queued
// on the main loop already; then `act`, then runs the main loop so that any
// queued event would be delivered.
template <class Act>
void cancelWhileAnswered(ScriptedServer& server, Act act) {
  for (int i = 0; i < 3000 && server.requests().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(server.requests().empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  act();
  ZMainLoop::main()->runFor(0.3);
}

TEST(ZHTTPJSONMessageWire, CancelledMessageNeverCompletes) {
  ScriptedServer server({kJSONReply});
  ZSmartPtr<ZHTTPJSONMessage> call = message(server.url("/storage/x"), "{}", 2);
  std::shared_ptr<Completion> completion = Completion::listenTo(call.get());
  call->start();
  cancelWhileAnswered(server, [&] {
    call->cancel();
    call->start();  // a cancelled message stays cancelled
  });
  EXPECT_EQ(completion->count, 0);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(ZHTTPJSONMessageWire, DestroyedMessageNeverCompletes) {
  ScriptedServer server({kJSONReply});
  ZSmartPtr<ZHTTPJSONMessage> call = message(server.url("/storage/x"), "{}", 2);
  std::shared_ptr<Completion> completion = Completion::listenTo(call.get());
  call->start();
  cancelWhileAnswered(server, [&] { call.reset(); });
  EXPECT_EQ(completion->count, 0);
}

TEST(ZHTTPJSONMessageWire, CompletesOnceAndMayBeReleasedByItsListener) {
  ScriptedServer server({kJSONReply});
  ZSmartPtr<ZHTTPJSONMessage> call = message(server.url("/storage/x"), "{}", 2);
  int completions = 0;
  call->m_completionListeners.addSelector(&completions, [&](ZHTTPJSONMessage* sender, ZObject*, int32_t, int32_t) {
    ++completions;
    sender->start();  // a finished message does not start again
    call.reset();     // the owner lets go from inside the completion
  });
  call->start();
  call->start();
  ASSERT_TRUE(runMainLoopUntil([&] { return completions > 0; }));
  ZMainLoop::main()->runFor(0.3);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST(ZHTTPJSONMessageWire, CloudSessionCookieTravelsWithTheCall) {
  ScriptedServer server({kJSONReply});
  const std::string url = server.url("/storage/list_folder");
  const ZSmartPtr<ZURL> target = ZURL::createWithString(zString(url).get());
  ZHTTPCookieManager::shared()->setCookiesFromFields({"sessionid=s3ss; Path=/"}, target.get());
  run(message(url, "{}", 2).get());
  ZHTTPCookieManager::shared()->setCookiesFromFields({"sessionid=; Path=/; Max-Age=0"}, target.get());
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_NE(server.requests()[0].find("\r\nCookie: sessionid=s3ss\r\n"), std::string::npos) << server.requests()[0];
}

}  // namespace
