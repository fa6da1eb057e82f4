#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "foundation/ZDeviceInfo.h"
#include "foundation/ZLogger.h"
#include "http/ZLogSender.h"
#include "network/ZProxySettings.h"
#include "platform/CFNetwork/ZHTTPConnectionCurl.h"
#include "tests/httpclient/HTTPClientTestSupport.h"

using namespace http_test;

namespace {

constexpr char kOK[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

// The multipart body a form of text parts must arrive as, byte for byte.
std::string multipart(const std::string& boundary, const std::vector<std::pair<std::string, std::string>>& parts) {
  std::string body;
  for (const auto& [name, value] : parts) {
    if (!body.empty()) body += "\r\n";
    body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
            "\"\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n" + value;
  }
  return body + "\r\n--" + boundary + "--\r\n\r\n";
}

std::string boundaryOf(const std::string& head) {
  const std::string marker = "multipart/form-data; boundary=";
  const size_t start = head.find(marker);
  if (start == std::string::npos) return {};
  return head.substr(start + marker.size(), head.find("\r\n", start) - start - marker.size());
}

class LogSenderTest : public ::testing::Test {
 protected:
  void SetUp() override { ZProxySettings::setCurrent(nullptr); }

  // Sends to the URL and waits for the one result.
  std::optional<int32_t> send(const std::string& url, const char* product, const char* version, const char* email) {
    ZSmartPtr<ZLogSender> sender = ZLogSender::create(ZURL::createWithString(zString(url).get()).get());
    std::vector<int32_t> results;
    sender->m_onSent.addSelector(&results, [&](int32_t result) { results.push_back(result); });
    EXPECT_EQ(sender->send(product ? zString(product).get() : nullptr, version ? zString(version).get() : nullptr,
                           email ? zString(email).get() : nullptr),
              0);
    if (!runMainLoopUntil([&] { return !results.empty(); }, 60)) return std::nullopt;
    ZMainLoop::main()->runFor(0.2);
    EXPECT_EQ(results.size(), 1u);
    return results.front();
  }
};

TEST_F(LogSenderTest, FormPartsArriveInOrderByteForByte) {
  ZSmartPtr<ZDeviceInfo> device = ZDeviceInfo::shared();
  ASSERT_TRUE(device);
  const std::string identifier = utf8(device->deviceIdentifier().get());
  const std::string hardware = utf8(device->descriptionLine().get());
  struct Case {
    const char* product;
    const char* version;
    const char* email;
    std::vector<std::pair<std::string, std::string>> parts;
  };
  const Case cases[] = {
      {"Calyra",
       "1.2.3",
       "user@example.com",
       {{"email", "user@example.com"}, {"product", "Calyra"}, {"product-version", "1.2.3"}}},
      {"Calyra", "1.2.3", nullptr, {{"product", "Calyra"}, {"product-version", "1.2.3"}}},
      {nullptr, nullptr, "\xc3\xa9t\xc3\xa9@example.com", {{"email", "\xc3\xa9t\xc3\xa9@example.com"}}},
  };
  for (const Case& c : cases) {
    ScriptedServer server({kOK});
    EXPECT_EQ(send(server.url("/push-logs"), c.product, c.version, c.email), 0) << c.email;
    const std::vector<std::string> heads = server.requests();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].rfind("POST /push-logs HTTP/1.1\r\n", 0), 0u) << heads[0];
    std::vector<std::pair<std::string, std::string>> parts = c.parts;
    parts.emplace_back("UUID", identifier);
    parts.emplace_back("hardware-info", hardware);
    // The logger keeps no lines, so the report is present and empty.
    parts.emplace_back("report", "");
    EXPECT_EQ(server.bodies()[0], multipart(boundaryOf(heads[0]), parts)) << heads[0];
  }
}

TEST_F(LogSenderTest, OnlyA2xxStatusIsSuccess) {
  struct Case {
    const char* status;
    int32_t result;
  };
  for (const Case& c : {Case{"200 OK", 0}, Case{"204 No Content", 0}, Case{"404 Not Found", -601},
                        Case{"500 Internal Server Error", -601}, Case{"301 Moved Permanently", -601}}) {
    ScriptedServer server({std::string("HTTP/1.1 ") + c.status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"});
    EXPECT_EQ(send(server.url("/push-logs"), "Calyra", "1.0", "user@example.com"), c.result) << c.status;
  }
}

TEST_F(LogSenderTest, NothingOfTheUploadIsLogged) {
  // Every level, so a debug line of the connection would show too.
  ZSmartPtr<ZMutableData> logged = ZMutableData::create();
  ZSmartPtr<ZLoggerOutputStream> output =
      ZLoggerOutputStream::create(ZDataOutputStream::create(logged.get()).get(), 100, ZLoggerOutputStream::Columns{});
  ZLogger::shared()->addOutput(output.get());
  for (const char* reply : {kOK, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"}) {
    ScriptedServer server({reply});
    EXPECT_TRUE(send(server.url("/push-logs"), "Calyra", "1.0", "private.person@example.com").has_value());
  }
  ZLogger::shared()->removeOutput(output.get());
  EXPECT_EQ(string(logged.get()).find("private.person"), std::string::npos) << string(logged.get());
}

TEST_F(LogSenderTest, RefusedConnectionIsAFailure) {
  const std::string url = "http://127.0.0.1:" + std::to_string(closedPort(kZSocketFamilyIPv4)) + "/push-logs";
  EXPECT_EQ(send(url, "Calyra", "1.0", "user@example.com"), -107);
}

TEST_F(LogSenderTest, ReleasedSenderReportsNothing) {
  ScriptedServer server({kOK});
  bool called = false;
  {
    ZSmartPtr<ZLogSender> sender = ZLogSender::create(ZURL::createWithString(zString(server.url("/")).get()).get());
    sender->m_onSent.addSelector(&called, [&](int32_t) { called = true; });
    EXPECT_EQ(sender->send(zString("Calyra").get(), zString("1.0").get(), nullptr), 0);
  }
  ZMainLoop::main()->runFor(1.0);
  EXPECT_FALSE(called);
}

TEST_F(LogSenderTest, ASecondSendReplacesTheFirst) {
  ScriptedServer server({kOK});
  ZSmartPtr<ZLogSender> sender = ZLogSender::create(ZURL::createWithString(zString(server.url("/")).get()).get());
  std::vector<int32_t> results;
  sender->m_onSent.addSelector(&results, [&](int32_t result) { results.push_back(result); });
  EXPECT_EQ(sender->send(zString("Calyra").get(), zString("1.0").get(), nullptr), 0);
  EXPECT_EQ(sender->send(zString("Calyra").get(), zString("1.0").get(), nullptr), 0);
  ASSERT_TRUE(runMainLoopUntil([&] { return !results.empty(); }, 60));
  ZMainLoop::main()->runFor(1.0);
  EXPECT_EQ(results, std::vector<int32_t>{0});
}

TEST(LogSenderReportTest, HeaderAndLines) {
  ZSmartPtr<ZArray> twoLines = ZArray::createWithObjects(zString("X").get(), zString("Y").get());
  ZSmartPtr<ZArray> noLines = ZArray::createWithObjects();
  struct Case {
    const char* product;
    const char* version;
    const char* email;
    const ZArray* lines;
    std::string report;
  };
  const Case cases[] = {
      {"P", "V", "E", twoLines.get(), "Product: P V\nE-mail: E\n\nX\nY\n"},
      {"P", "V", nullptr, twoLines.get(), "Product: P V\nX\nY\n"},
      {nullptr, nullptr, nullptr, twoLines.get(), "Product:  \nX\nY\n"},
      {"P", "V", "E", noLines.get(), "Product: P V\nE-mail: E\n\n"},
      {"P", "V", "E", nullptr, ""},
  };
  for (const Case& c : cases) {
    ZSmartPtr<ZString> report = ZLogSender::reportText(c.product ? zString(c.product).get() : nullptr,
                                                       c.version ? zString(c.version).get() : nullptr,
                                                       c.email ? zString(c.email).get() : nullptr, c.lines);
    EXPECT_EQ(utf8(report.get()), c.report);
  }
}

}  // namespace
